/*
 * Moves the options between the settings file and plain values, and checks what was typed. The
 * folders are read through GetFolderSetting, cleaned and checked by CheckOptionsFolders, and
 * written back by WriteOptions, which does no check itself, so the checks have to come first.
 * Folder names, keys and messages are parallel arrays: one index must mean the same folder in all
 * of them.
 */
#include "tools/OptionsValues.h"

#include "common/FileHelpers.h"
#include "engine/NumberText.h"
#include "platform/sys/IniFile.h"

const std::array<const char*, kOptionsFolderCount> kOptionsFolderMessages = {
    "The chosen Project Files path was not found, and can not be used to store computer files.  Please pick a "
    "directory that is on a physical hard drive.",
    "The chosen Audio Files path was not found, and can not be used to store computer files.  Please pick a "
    "directory that is on a physical hard drive.",
    "The chosen Export Files path was not found, and can not be used to store computer files.  Please pick a "
    "directory that is on a physical hard drive.",
    "The chosen Sniffer Files path was not found, and can not be used to store computer files.  Please pick a "
    "directory that is on a physical hard drive.",
    "The chosen Temp Files path was not found, and can not be used to store computer files.  Please pick a "
    "directory that is on a physical hard drive.",
};

namespace {

// Text of blanks alone becomes empty, which CheckOptionsFolders reports as a folder that cannot be
// used.
std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n\v\f";
    const std::size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

void ReadOptionsFolders(const std::string& settingsPath, SOptionsValues& values) {
    for (int k = 0; k < kOptionsFolderCount; ++k)
        values.folders[k] = GetFolderSetting(settingsPath, kOptionsFolderNames[k]);
}

int CheckOptionsFolders(SOptionsValues& values) {
    // All five are cleaned before the first check, so the caller gets every text cleaned even when
    // one fails.
    for (auto& f : values.folders) {
        f = Trim(f);
        FixDrivePath(f);
    }
    for (int k = 0; k < kOptionsFolderCount; ++k)
        if (values.folders[k].empty() || !IsValidFolderPath(values.folders[k])) return k;
    return -1;
}

bool CheckTempoBox(std::string_view text, int valueInForce, std::string* restored) {
    const int v = vl4::ParseInt(text);
    if (v >= kCustomTempoMin && v <= kCustomTempoMax) return true;
    // The caller may pass null; on success the string is left untouched.
    if (restored) *restored = std::to_string(valueInForce);
    return false;
}

std::array<int, 5> TempoValuesOf(const std::array<std::string, 5>& texts) {
    std::array<int, 5> v{};
    // No range check here: that is CheckTempoBox's part.
    for (int i = 0; i < 5; ++i) v[i] = vl4::ParseInt(texts[i]);
    return v;
}

std::string FormatCustomTempoValues(const std::array<int, 5>& values) {
    std::string s;
    for (int i = 0; i < 5; ++i) {
        if (i) s += ' ';
        s += std::to_string(values[i]);
    }
    return s;
}

bool WriteOptions(const SOptionsValues& values, const std::string& settingsPath) {
    vl4::sys::IniDocument doc;
    // A failed load ends here, before anything is set or saved.
    if (!doc.Load(settingsPath)) return false;
    for (int k = 0; k < kOptionsFolderCount; ++k) doc.Set(kSettingsSection, kOptionsFolderKeys[k], values.folders[k]);
    // Any mode but '0' is stored as "1", and any auto-play value but 1 as "0".
    doc.Set(kSettingsSection, kOptionsPlayModeKey, std::string(values.playMode == '0' ? "0" : "1"));
    doc.Set(kSettingsSection, kOptionsAutoPlayKey, std::string(values.autoPlay == 1 ? "1" : "0"));
    doc.Set(kSettingsSection, kOptionsCustomTempoKey, FormatCustomTempoValues(values.customTempo));
    return doc.Save(settingsPath);
}
