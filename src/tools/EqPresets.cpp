/*
 * Keeps the equaliser presets as a list in memory and moves them to and from an INI document, one
 * text line per preset. Loading reads numbered keys and drops lines that do not parse; saving
 * rewrites the preset section and the category flags. Each record carries its own visible flag,
 * stored with it, and applying a choice of categories overwrites those flags. Presets are
 * addressed by their place in the list, so an index kept by a caller can point to another preset
 * after a load, sort, add or delete. Built-in records refuse new values and deletion.
 */
#include "tools/EqPresets.h"

#include "common/Tokenizer.h"
#include "engine/NumberText.h"
#include "platform/sys/IniFile.h"

#include <algorithm>
#include <numeric>

// The number is an index into kEqCategoryNames. ShowPresetsNamed compares these names letter for
// letter with the loaded presets, so a name respelt here, even in case, no longer matches its
// record and its category stops showing it.
const std::array<SBuiltInEqPreset, 71> kBuiltInEqPresets = {{
    {"Flat", 0},
    {"All +5db", 0},
    {"All -5db", 0},
    {"All -10db", 0},
    {"All -15db", 0},
    {"Treble -10db", 0},
    {"Mid/Treble -10db", 0},
    {"Bass/Treble -10db", 0},
    {"Mids -10db", 0},
    {"Bass/Mids -10db", 0},
    {"Bass -10db", 0},
    {"Country Elec Bass +", 1},
    {"Country Elec Bass -", 1},
    {"CB Stand Up Bass +", 1},
    {"CB Stand Up Bass -", 1},
    {"Jazz Bass +", 1},
    {"Jazz Bass -", 1},
    {"Rock Bass +", 1},
    {"Rock Bass -", 1},
    {"Classical Clarinet +", 2},
    {"Classical Clarinet -", 2},
    {"Classical Cymbals +", 3},
    {"Classical Cymbals -", 3},
    {"Country Drums +", 4},
    {"Country Drums -", 4},
    {"Country Kick +", 4},
    {"Country Kick -", 4},
    {"Rock Drum +", 4},
    {"Rock Drums -", 4},
    {"Classical Flute +", 5},
    {"Classical Flute -", 5},
    {"Ctry Guit Fid Banjo +", 6},
    {"Cty Guit Fid Banjo -", 6},
    {"Acoustic Guitar -", 7},
    {"Acoustic Guitar +", 7},
    {"Rock Guitar +", 7},
    {"Rock Guitar -", 7},
    {"Blues Harmonica +", 8},
    {"Blues Harmonica -", 8},
    {"Classical Oboe +", 9},
    {"Classical Oboe -", 9},
    {"Rock Organ +", 10},
    {"Rock Organ -", 10},
    {"Country Piano -", 11},
    {"Country Piano +", 11},
    {"Pop Piano +", 11},
    {"Pop Piano -", 11},
    {"Jazz Piano +", 11},
    {"Jazz Piano -", 11},
    {"Rock Piano +", 11},
    {"Rock Piano -", 11},
    {"Pop Sax +", 12},
    {"Pop Sax -", 12},
    {"Jazz Sax +", 12},
    {"Jazz Sax -", 12},
    {"Jazz Trombone +", 13},
    {"Jazz Trombone -", 13},
    {"Classical Trumpet +", 14},
    {"Classical Trumpet -", 14},
    {"Jazz Trumpet +", 14},
    {"Jazz Trumpet -", 14},
    {"Classical Violin +", 15},
    {"Classical Violin -", 15},
    {"Country Female +", 16},
    {"Country Female -", 16},
    {"Country Male +", 16},
    {"Country Male -", 16},
    {"Pop Female Vocal +", 16},
    {"Pop Female Vocal -", 16},
    {"Rock Male +", 16},
    {"Rock Male -", 16},
}};

// The order is fixed by the numbers in the table above and by the stored flags, where character c
// belongs to category c. No built-in row uses the last entry, "Custom"; it stands for the user's
// presets.
const std::array<const char*, kEqCategoryCount> kEqCategoryNames = {
    "Basic", "Bass",  "Clarinet", "Cymbals", "Drums", "Flute",    "Fiddle/Banjo", "Guitar", "Harmonica",
    "Oboe",  "Organ", "Piano",    "Sax",     "Trombone", "Trumpet", "Violin",    "Vocals", "Custom"};

namespace {

const std::string kAllCategories(kEqCategoryCount, '1');

// Folds A to Z only. Other bytes stay as they are, so accented letters that differ in case count
// as different names.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Applied to bands read from a line; the preamps are read without this limit.
float HoldBand(double v) {
    if (v < -60.0) return -60.0f;
    if (v > 30.0) return 30.0f;
    return static_cast<float>(v);
}

// A name as a preset line can keep it: no double quote, no control character.
std::string StorableName(std::string name) {
    for (char& c : name) {
        if (c == '"') c = '\'';
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass as
        // control characters and turn every non-ASCII letter into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return name;
}

}  // namespace

// Writes 67 fields: the two flags, the quoted name, two preamps with six decimals and 62 bands
// with two. The quotes let a name with spaces count as one field, which is why StorableName turns
// quotes inside it into apostrophes.
std::string FormatEqPresetLine(const SEqPresetRecord& preset) {
    std::string line = std::to_string(preset.builtIn) + " " + std::to_string(preset.visible) + " \"" +
                       StorableName(preset.name) + "\" ";
    vl4::AppendFixed(line, preset.values.Get(0), 6);
    line += ' ';
    vl4::AppendFixed(line, preset.values.Get(1), 6);
    for (int i = 2; i < CEqSettings::kValueCount; ++i) {
        line += ' ';
        vl4::AppendFixed(line, preset.values.Get(i), 2);
    }
    return line;
}

bool ParseEqPresetLine(std::string_view line, SEqPresetRecord& preset) {
    if (!line.empty() && line.front() == '<') return false;
    CStringTokens t(line, ' ');
    // Both refusals come before the first assignment, so a line that is turned down leaves the
    // record untouched.
    if (t.Count() != 67) return false;
    preset.builtIn = vl4::ParseInt(t.Token(0));
    preset.visible = vl4::ParseInt(t.Token(1));
    preset.name = t.Token(2);
    preset.values.Init(CEqSettings::kKindEq);
    preset.values.Set(0, static_cast<float>(vl4::ParseDouble(t.Token(3))));
    preset.values.Set(1, static_cast<float>(vl4::ParseDouble(t.Token(4))));
    // Value index i sits in token i + 3: the left bands start at token 5 (index 2) and the right
    // bands at token 36 (index 33).
    for (int i = 0; i < 31; ++i) {
        preset.values.Set(CEqSettings::LeftBand(i), HoldBand(vl4::ParseDouble(t.Token(5 + i))));
        preset.values.Set(CEqSettings::RightBand(i), HoldBand(vl4::ParseDouble(t.Token(36 + i))));
    }
    return true;
}

CEqPresetLibrary::CEqPresetLibrary() : m_categories(kAllCategories) {}

void CEqPresetLibrary::ReadCategories(const vl4::sys::IniDocument& doc) {
    m_categories = kAllCategories;
    const std::string v = doc.Get(kEqCategoriesSection, kEqCategoriesKey).value_or("x");
    if (v.size() == static_cast<std::size_t>(kEqCategoryCount)) m_categories = v;
}

void CEqPresetLibrary::ReadPresets(const vl4::sys::IniDocument& doc) {
    m_presets.clear();
    // The list is now in file order, so Add appends at the end until Sort is called again.
    m_sortMode = 0;
    for (int n = 0; n < kEqMaxPresets; ++n) {
        const std::string v = doc.Get(kEqPresetsSection, "Preset" + std::to_string(n)).value_or("<none>");
        SEqPresetRecord r;
        // Unreadable entries leave no hole: if Preset3 is dropped, Preset4 takes index 3, and the
        // next save numbers it Preset3.
        if (ParseEqPresetLine(v, r)) m_presets.push_back(std::move(r));
    }
}

bool CEqPresetLibrary::Load(const std::string& path) {
    vl4::sys::IniDocument doc;
    // The document is read before any member changes, so a failed load keeps the presets and flags
    // already held.
    if (!doc.Load(path)) return false;
    ReadCategories(doc);
    ReadPresets(doc);
    return true;
}

bool CEqPresetLibrary::LoadCategories(const std::string& path) {
    vl4::sys::IniDocument doc;
    if (!doc.Load(path)) return false;
    ReadCategories(doc);
    return true;
}

bool CEqPresetLibrary::LoadPresets(const std::string& path) {
    vl4::sys::IniDocument doc;
    if (!doc.Load(path)) return false;
    ReadPresets(doc);
    return true;
}

void CEqPresetLibrary::WritePresets(vl4::sys::IniDocument& doc) const {
    // Clearing the old keys first keeps the tail of a longer earlier list from being read back as
    // presets.
    for (const auto& key : doc.Keys(kEqPresetsSection)) doc.Set(kEqPresetsSection, key, std::nullopt);
    // For an empty list this leaves one entry, which the parser refuses because it has too few
    // fields. Otherwise the loop overwrites it with the first preset.
    doc.Set(kEqPresetsSection, "Preset0", std::string("x"));
    for (std::size_t k = 0; k < m_presets.size(); ++k)
        doc.Set(kEqPresetsSection, "Preset" + std::to_string(k), FormatEqPresetLine(m_presets[k]));
}

void CEqPresetLibrary::WriteCategories(vl4::sys::IniDocument& doc) const {
    doc.Set(kEqCategoriesSection, kEqCategoriesKey, m_categories);
}

bool CEqPresetLibrary::Save(const std::string& path) const {
    vl4::sys::IniDocument doc;
    // Starting from the file's present content carries its other sections over into the save. If
    // it cannot be read, nothing is written.
    if (!doc.Load(path)) return false;
    WritePresets(doc);
    WriteCategories(doc);
    return doc.Save(path);
}

// Ignores case and visibility; with duplicate names the first in list order wins.
int CEqPresetLibrary::FindPresetByName(std::string_view name) const {
    const std::string want = Lower(name);
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        if (Lower(m_presets[i].name) == want) return static_cast<int>(i);
    return -1;
}

int CEqPresetLibrary::IsPresetReadOnly(std::string_view name) const {
    const int i = FindPresetByName(name);
    // An unknown name counts as read-only.
    if (i < 0) return 1;
    return m_presets[static_cast<std::size_t>(i)].builtIn;
}

std::string CEqPresetLibrary::GetFirstPresetName() const {
    return m_presets.empty() ? std::string(kEqUnknownPresetName) : m_presets.front().name;
}

bool CEqPresetLibrary::CopyPresetValues(std::string_view name, CEqSettings& out) const {
    // This name is refused even if a record bears it. Each refusal leaves `out` as it was.
    if (name == kEqCustomPresetName) return false;
    const int i = FindPresetByName(name);
    if (i < 0) return false;
    out.CopyFrom(&m_presets[static_cast<std::size_t>(i)].values);
    return true;
}

// Maps the rows of a filtered list to places in the full list: with presets 0 and 2 visible, row 1
// is preset 2. Hiding, showing or reordering presets makes the result out of date.
std::vector<int> CEqPresetLibrary::VisibleIndices() const {
    std::vector<int> rows;
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].visible) rows.push_back(static_cast<int>(i));
    return rows;
}

// Unlike FindPresetByName this respects case and skips hidden presets.
int CEqPresetLibrary::FindVisibleExact(std::string_view name) const {
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i].visible && m_presets[i].name == name) return static_cast<int>(i);
    return -1;
}

bool CEqPresetLibrary::StoreReadings(int index, const CEqSettings& readings) {
    if (index < 0 || index >= Count()) return false;
    auto& p = m_presets[static_cast<std::size_t>(index)];
    if (p.builtIn) return false;
    p.values.CopyFrom(&readings);
    return true;
}

namespace {

// Sorts by lower-cased name (1 ascending, 2 descending); returns the new position of `tracked`.
std::size_t SortRecords(std::vector<SEqPresetRecord>& presets, int mode, std::size_t tracked) {
    // The keys are folded once here rather than at each comparison.
    std::vector<std::string> keys;
    keys.reserve(presets.size());
    for (const auto& p : presets) keys.push_back(Lower(p.name));
    std::vector<std::size_t> order(presets.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not records, so the tracked one can be followed. Descending order swaps the
    // operands instead of reversing the result, so names equal but for case keep their earlier
    // order in both modes.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return mode == 1 ? keys[a] < keys[b] : keys[b] < keys[a];
    });
    std::vector<SEqPresetRecord> sorted;
    sorted.reserve(presets.size());
    std::size_t moved = tracked;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // order[k] is the old place of the record now at k. For b, a, C in descending order it is
        // 2, 0, 1, so a tracked 2 moves to 0.
        if (order[k] == tracked) moved = k;
        sorted.push_back(std::move(presets[order[k]]));
    }
    presets = std::move(sorted);
    return moved;
}

}  // namespace

void CEqPresetLibrary::Sort(int mode) {
    // Other modes change neither the list nor the remembered mode, so they do not switch sorting
    // off for Add.
    if (mode != 1 && mode != 2) return;
    m_sortMode = mode;
    SortRecords(m_presets, mode, 0);
}

void CEqPresetLibrary::ShowAll() {
    for (auto& p : m_presets) p.visible = 1;
}

void CEqPresetLibrary::ToggleVisible(int index) {
    if (index < 0 || index >= Count()) return;
    auto& p = m_presets[static_cast<std::size_t>(index)];
    p.visible = p.visible ? 0 : 1;
}

std::string CEqPresetLibrary::CategoriesForDialog() const {
    // ApplyCategories stores the string it is given without checking its length, so the length is
    // tested here.
    return m_categories.size() == static_cast<std::size_t>(kEqCategoryCount) ? m_categories : kAllCategories;
}

// Only switches presets on, so several categories can be applied in turn and their presets add up.
void CEqPresetLibrary::ShowPresetsNamed(int category) {
    if (category == kEqCustomCategory) {
        for (auto& p : m_presets)
            if (!p.builtIn) p.visible = 1;
        return;
    }
    for (const auto& b : kBuiltInEqPresets) {
        if (b.category != category) continue;
        for (auto& p : m_presets)
            if (p.name == b.name) p.visible = 1;
    }
}

void CEqPresetLibrary::ApplyCategories(const std::string& picked) {
    m_categories = picked;
    // Everything is hidden first, because the loop below only adds. Flags set to '1' at 0 and 17
    // leave the "Basic" presets and the user's own visible; a string with no '1' hides the whole
    // list.
    for (auto& p : m_presets) p.visible = 0;
    for (int c = 0; c < kEqCategoryCount && c < static_cast<int>(picked.size()); ++c)
        if (picked[static_cast<std::size_t>(c)] == '1') ShowPresetsNamed(c);
}

// Trims blanks at both ends but keeps those inside. The trimmed name is handed back whatever the
// verdict, and the first failing check decides it.
EqNameCheck CEqPresetLibrary::CheckNewName(std::string_view typed, std::string* trimmed) const {
    std::size_t b = 0, e = typed.size();
    while (e > b && IsBlank(typed[e - 1])) --e;
    while (b < e && IsBlank(typed[b])) ++b;
    const std::string name(typed.substr(b, e - b));
    if (trimmed) *trimmed = name;
    if (name.empty()) return EqNameCheck::Empty;
    if (name.find('"') != std::string::npos) return EqNameCheck::HasQuote;
    // The search ignores case, so "flat" is refused when "Flat" is in the list, hidden or not.
    if (FindPresetByName(name) >= 0) return EqNameCheck::Exists;
    return EqNameCheck::Ok;
}

int CEqPresetLibrary::Add(std::string name, const CEqSettings& values) {
    // ReadPresets looks at no more than kEqMaxPresets keys, so a preset beyond that would be saved
    // but not loaded again.
    if (Count() >= kEqMaxPresets) return -1;
    SEqPresetRecord r;
    // Cleaned here as well as on writing, so the name in memory matches the one that will be
    // stored. Duplicates are not checked here; that is CheckNewName's part.
    r.name = StorableName(std::move(name));
    r.builtIn = 0;
    r.visible = 1;
    r.values.CopyFrom(&values);
    m_presets.push_back(std::move(r));
    int index = Count() - 1;
    // Sorting may move the new record, so the index returned is its place afterwards, not the end
    // of the list.
    if (m_sortMode == 1 || m_sortMode == 2)
        index = static_cast<int>(SortRecords(m_presets, m_sortMode, static_cast<std::size_t>(index)));
    return index;
}

bool CEqPresetLibrary::Delete(int index) {
    if (index < 0 || index >= Count()) return false;
    if (m_presets[static_cast<std::size_t>(index)].builtIn) return false;
    // The last preset left cannot be deleted, even if it is the user's own.
    if (Count() <= 1) return false;
    // The presets behind it move down by one, so indices above this one have to be looked up
    // again.
    m_presets.erase(m_presets.begin() + index);
    return true;
}
