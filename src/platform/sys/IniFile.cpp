/*
 * Keeps a settings file as a list of raw lines and interprets them anew at each lookup, so that
 * comments, blank lines and unknown text survive a change. Load reads bounded text and Parse
 * splits it; Get, Keys and Set find the section's line range first and then look at the key lines
 * inside it. Save joins the lines and replaces the file through a temporary one. The profile
 * functions load the file afresh on each call and hold nothing between calls.
 */
#include "platform/sys/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl4::sys {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const std::string& b) {
    // The sizes are compared first because strncasecmp looks only at the first a.size()
    // characters: "Key" would otherwise match "Keys".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Key and value of a key line.
std::optional<std::pair<std::string, std::string>> KeyValueOf(const std::string& line) {
    // The first "=" splits the line, so a value may hold more of them: "a = b=c" gives "a" and
    // "b=c".
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string value = Trim(line.substr(eq + 1));
    // Quotes come off after the trim, so blanks inside them are kept. A lone quote character is
    // too short to be a pair and stays.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::make_pair(Trim(line.substr(0, eq)), value);
}

}  // namespace

std::optional<std::string> SectionOfLine(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    std::size_t close = t.find(']');
    // The name starts at index 1, so its length is close - 1: in "[Ab]" the bracket is at 3 and
    // two characters are taken.
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

SettingsRead ReadSettingsText(const std::string& path, std::string& text) {
    text.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Tells why the open failed: a file that stat still finds is there but cannot be read,
        // which callers must not treat as an empty document.
        struct stat st {};
        return ::stat(path.c_str(), &st) != 0 ? SettingsRead::Missing : SettingsRead::Unreadable;
    }
    // Read in blocks up to one byte past the bound, whatever size the file claims.
    SettingsRead result = SettingsRead::Ok;
    char block[65536];
    for (;;) {
        // At exactly 4194304 bytes this still asks for one more: end of file then means the text
        // fits, and a byte means it is too large. The size never passes the bound by more than
        // one, so the request is never zero.
        const std::size_t want = std::min(sizeof block, kMaxSettingsBytes + 1 - text.size());
        const ssize_t n = ::read(fd, block, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = SettingsRead::Unreadable;
            break;
        }
        if (n == 0) break;
        text.append(block, static_cast<std::size_t>(n));
        if (text.size() > kMaxSettingsBytes) {
            result = SettingsRead::TooLarge;
            break;
        }
    }
    ::close(fd);
    // A partly read text is never handed out.
    if (result != SettingsRead::Ok) text.clear();
    return result;
}

bool IniDocument::Load(const std::string& path) {
    m_lines.clear();
    std::string text;
    const SettingsRead read = ReadSettingsText(path, text);
    if (read == SettingsRead::Missing) return true;  // an empty document
    if (read != SettingsRead::Ok) return false;
    Parse(text);
    return true;
}

void IniDocument::Parse(const std::string& text) {
    m_lines.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Line ends are dropped here and put back by Text, so a file with bare LF comes out with
        // CR LF once saved.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        // The last line may lack a line end. Text that does end in one adds no empty line, so
        // repeated loads and saves do not make the file grow.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> IniDocument::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        auto name = SectionOfLine(m_lines[i]);
        // Only the first section of a given name counts; a later one with the same name is not
        // merged in.
        if (!name || !SameName(*name, section)) continue;
        std::size_t j = i + 1;
        while (j < m_lines.size() && !SectionOfLine(m_lines[j])) ++j;
        // For the lines "[A]", "x=1", "[B]", section A gives 1 and 2: the header is left out and
        // the end is the next header's index.
        return std::make_pair(i + 1, j);
    }
    return std::nullopt;
}

std::optional<std::string> IniDocument::Get(const std::string& section, const std::string& key) const {
    auto range = FindSection(section);
    if (!range) return std::nullopt;
    for (std::size_t i = range->first; i < range->second; ++i) {
        auto kv = KeyValueOf(m_lines[i]);
        if (kv && SameName(kv->first, key)) return kv->second;
    }
    return std::nullopt;
}

std::vector<std::string> IniDocument::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    auto range = FindSection(section);
    if (!range) return keys;
    for (std::size_t i = range->first; i < range->second; ++i)
        if (auto kv = KeyValueOf(m_lines[i]); kv && !kv->first.empty()) keys.push_back(kv->first);
    return keys;
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::optional<std::string>& value) {
    auto range = FindSection(section);
    if (!range) {
        if (!value) return;
        // A blank line sets the new section apart, unless the document is empty or already ends in
        // one.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.push_back("");
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(key + "=" + *value);
        return;
    }
    for (std::size_t i = range->first; i < range->second; ++i) {
        auto kv = KeyValueOf(m_lines[i]);
        if (!kv || !SameName(kv->first, key)) continue;
        // The key keeps the spelling it has in the file, whatever case the caller used; blanks
        // around "=" and quotes around the old value are not kept.
        if (value)
            m_lines[i] = kv->first + "=" + *value;
        else
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    if (!value) return;
    // New keys go after the section's last non-blank line.
    std::size_t at = range->second;
    while (at > range->first && Trim(m_lines[at - 1]).empty()) --at;
    // With "[A]", "x=1", "", "[B]" the range is 1 to 3 and the new key goes in at 2, so the blank
    // line still separates the sections.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + *value);
}

std::string IniDocument::Text() const {
    std::string text;
    for (const auto& line : m_lines) text += line + "\r\n";
    return text;
}

bool IniDocument::Save(const std::string& path) const { return ReplaceFileContents(path, Text()); }

namespace {
// A settings file kept elsewhere through a symbolic link is replaced where it
// lives, so that the link stays a link.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    // The bound ends the walk when links form a circle.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // Some links, such as those under /proc, report a size of 0, so a larger buffer is used
        // for them.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n <= 0) return current;
        target.resize(static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/x.ini" pointing to "y.ini"
        // leads to "/a/y.ini".
        if (target[0] != '/') {
            const std::size_t slash = current.rfind('/');
            if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return current;
}
}  // namespace

bool ReplaceFileContents(const std::string& givenPath, const std::string& data) {
    const std::string path = FollowLinks(givenPath);
    // The temporary file sits in the same folder because rename cannot move a file across file
    // systems.
    std::string tmp = path + ".new-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st {};
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const char* p = data.data();
    std::size_t left = data.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def,
                             const std::string& path) {
    IniDocument doc;
    // The result may be ignored: Load empties the document first, so an unreadable file simply
    // yields the default.
    doc.Load(path);
    auto value = doc.Get(section, key);
    if (value) return *value;
    // Windows drops trailing blanks of the default.
    std::string d = def;
    while (!d.empty() && d.back() == ' ') d.pop_back();
    return d;
}

int GetProfileInt(const std::string& section, const std::string& key, int def, const std::string& path) {
    IniDocument doc;
    doc.Load(path);
    auto value = doc.Get(section, key);
    if (!value) return def;
    // Text after the digits is ignored, so "12px" gives 12; a value that does not start with a
    // number gives 0, not def.
    return static_cast<int>(std::strtol(value->c_str(), nullptr, 10));
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::optional<std::string>& value,
                        const std::string& path) {
    IniDocument doc;
    // Stopping here keeps a file that exists but could not be read from being replaced by one
    // holding just this key.
    if (!doc.Load(path)) return false;
    doc.Set(section, key, value);
    return doc.Save(path);
}

}  // namespace vl4::sys
