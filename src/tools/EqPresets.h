#pragma once
// The equaliser's preset library: up to 999 named settings kept in the settings
// file (section "EQProPresets", keys "Preset0".."Preset998", one preset a line),
// the 18 instrument categories that choose which presets the list shows
// ("EQProCategories", key "CategoriesPicked"), sorting, and the built-in presets,
// which can be applied but neither overwritten nor deleted. No widget here: the
// equaliser window shows the list and asks the questions.
#include "engine/EqSettings.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vl4::sys {
class IniDocument;
}

inline constexpr int kEqMaxPresets = 999;
inline constexpr int kEqCategoryCount = 18;
inline constexpr int kEqCustomCategory = 17;  // every preset that is not built-in
inline constexpr const char* kEqPresetsSection = "EQProPresets";
inline constexpr const char* kEqCategoriesSection = "EQProCategories";
inline constexpr const char* kEqCategoriesKey = "CategoriesPicked";
inline constexpr const char* kEqDefaultPresetName = "Flat";
inline constexpr const char* kEqCustomPresetName = "- Custom -";  // the loop editor's "no preset"
inline constexpr const char* kEqUnknownPresetName = "PresetUnknown";

struct SEqPresetRecord {
    SEqPresetRecord() { values.Init(CEqSettings::kKindEq); }
    std::string name;
    int builtIn = 0;  // non-zero: read-only
    int visible = 1;  // non-zero: listed
    CEqSettings values;
};

// kBuiltInEqPresets: the names of the factory presets with their category (0..16).
struct SBuiltInEqPreset {
    const char* name;
    int category;
};
extern const std::array<SBuiltInEqPreset, 71> kBuiltInEqPresets;
// Category names as the categories dialog shows them; check box 9402 + c.
extern const std::array<const char*, kEqCategoryCount> kEqCategoryNames;

// One preset as its settings-file line: "%d %d \"%s\" %f %f" (flags, name, preamps with six
// decimals) and " %.2f" for each of the 62 band gains, always with a decimal point.
std::string FormatEqPresetLine(const SEqPresetRecord& preset);
// Reads a line. False (record untouched) for a line that begins with "<" or that does
// not split into exactly 67 tokens. Band gains are held to -60..+30; preamps are kept.
bool ParseEqPresetLine(std::string_view line, SEqPresetRecord& preset);

// Result of checking a name typed for a new preset.
enum class EqNameCheck {
    Ok,
    Empty,     // empty or blank: beep, the dialog stays open
    Exists,    // a preset of that name exists (letter case ignored)
    HasQuote,  // a double quote cannot be stored in a preset line: beep, the dialog stays open
};

class CEqPresetLibrary {
public:
    CEqPresetLibrary();

    // --- Settings file ---
    // The category string: replaced only by a stored value of exactly 18 characters.
    void ReadCategories(const vl4::sys::IniDocument& doc);
    // The presets of keys Preset0..Preset998 in key order, numbered again from 0; lines
    // that cannot be read are dropped. The sort mode goes back to 0.
    void ReadPresets(const vl4::sys::IniDocument& doc);
    // Both from the file; false when the file exists but cannot be read (library unchanged).
    bool Load(const std::string& path);
    bool LoadCategories(const std::string& path);
    bool LoadPresets(const std::string& path);
    // The section "EQProPresets" rewritten: "Preset0=x" when empty, else one key per preset.
    void WritePresets(vl4::sys::IniDocument& doc) const;
    void WriteCategories(vl4::sys::IniDocument& doc) const;
    // Writes presets and categories into the file through a new file that replaces it.
    // False when the file cannot be read or written; the file is then as it was.
    bool Save(const std::string& path) const;

    // --- Look-ups ---
    int Count() const { return static_cast<int>(m_presets.size()); }
    const SEqPresetRecord& At(int index) const { return m_presets[static_cast<std::size_t>(index)]; }
    // Index of the first preset whose name equals `name` ignoring letter case, or -1.
    int FindPresetByName(std::string_view name) const;
    // The built-in flag of that preset; a name not in the library counts as read-only (1).
    int IsPresetReadOnly(std::string_view name) const;
    static const char* GetDefaultPresetName() { return kEqDefaultPresetName; }
    // Name of the first preset, "PresetUnknown" when the library is empty.
    std::string GetFirstPresetName() const;
    // What copying a preset into a loop needs: false for "- Custom -" and unknown names;
    // otherwise the preset's values are copied into `out`.
    bool CopyPresetValues(std::string_view name, CEqSettings& out) const;
    // The list's rows: the library index of each visible preset, in library order.
    std::vector<int> VisibleIndices() const;
    // The index of the first visible preset whose name equals `name` exactly (case-sensitive), or -1.
    int FindVisibleExact(std::string_view name) const;

    // --- Changes (each one is an unsaved change for the window) ---
    // Stores slider readings into a preset unless it is built-in (Save with a row selected).
    // Returns true when the values were stored.
    bool StoreReadings(int index, const CEqSettings& readings);
    // 1 ascending, 2 descending by lower-cased name; stays in force for new presets.
    void Sort(int mode);
    int SortMode() const { return m_sortMode; }
    void ShowAll();
    void ToggleVisible(int index);
    // The category string in force: 18 characters, '1' = chosen.
    const std::string& Categories() const { return m_categories; }
    // The string the categories dialog starts with (18 ones unless the current one has 18 characters).
    std::string CategoriesForDialog() const;
    // After the dialog's OK: the string is taken, every preset hidden, then the presets of each
    // chosen category shown (built-in names of categories 0..16 exactly; 17: every non-built-in).
    void ApplyCategories(const std::string& picked);
    void ShowPresetsNamed(int category);
    // Checks a typed name: trailing then leading white space removed into `trimmed`.
    EqNameCheck CheckNewName(std::string_view typed, std::string* trimmed = nullptr) const;
    // Adds a user preset (visible), sorted in when a sort mode is in force. Returns its index,
    // or -1 when the library already holds 999 presets. Characters a line cannot keep (double
    // quote, line breaks) are replaced.
    int Add(std::string name, const CEqSettings& values);
    // Removes a preset. Refused (false) for a bad index, a built-in preset, or the only preset.
    bool Delete(int index);

    // Direct access for tests and the window's own bookkeeping.
    std::vector<SEqPresetRecord>& Presets() { return m_presets; }

private:
    std::vector<SEqPresetRecord> m_presets;
    int m_sortMode = 0;
    std::string m_categories;
};
