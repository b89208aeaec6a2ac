#pragma once
// The settings file: Windows profile-file rules (sections and keys matched
// without regard to case, first match wins, values trimmed and one pair of
// surrounding quotes removed, defaults for missing keys). Lines end in CR LF
// on write; CR LF and LF are read. A write goes to a new file that then
// replaces the old one, so a failed write never loses the settings.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vl4::sys {

// The section that a line opens, as every read here takes it: a line whose first
// character after blanks is "[" names the section up to the "]", or up to the
// line's end when the "]" is missing; blanks around the name do not count.
// Nothing for any other line.
std::optional<std::string> SectionOfLine(const std::string& line);

// Reads a value; `def` when the file, section or key is missing.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def,
                             const std::string& path);
// Reads a whole number as Windows does: leading digits (sign allowed), `def` when missing.
int GetProfileInt(const std::string& section, const std::string& key, int def, const std::string& path);
// Writes key=value into the section, creating section and file as needed.
// A null value removes the key. Returns false when the file could not be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::optional<std::string>& value,
                        const std::string& path);

// The most a settings file may hold: a larger file, or an endless one (a link
// to /dev/zero), is not read past it and counts as unreadable.
inline constexpr std::size_t kMaxSettingsBytes = 4u << 20;

enum class SettingsRead { Ok, Missing, Unreadable, TooLarge };
// The whole text of a settings file of at most kMaxSettingsBytes.
SettingsRead ReadSettingsText(const std::string& path, std::string& text);

// The file's lines as kept in memory, for readers and writers that need more than one value.
class IniDocument {
public:
    // Loads the file (a missing file is an empty document). Returns false when it exists but cannot be read
    // (too large among them: the document is then empty and a Save would lose the file, so callers do not save).
    bool Load(const std::string& path);
    void Parse(const std::string& text);

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::optional<std::string>& value);
    std::vector<std::string> Keys(const std::string& section) const;

    // The text with CR LF after every line.
    std::string Text() const;
    // Writes the text through a new file that replaces `path`.
    bool Save(const std::string& path) const;

    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    // Index range [first, last) of the section's lines after its header; nullopt when absent.
    std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::string& section) const;
    std::vector<std::string> m_lines;
};

// Writes `data` to a new file beside `path` and renames it over `path`.
// Nothing is left behind on failure; the old file stays as it was.
bool ReplaceFileContents(const std::string& path, const std::string& data);

}  // namespace vl4::sys
