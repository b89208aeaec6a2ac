/*
 * Turns the equaliser window's events into changes of the band model, the preset library and the
 * list selection. A chosen preset goes from list row to library index through m_rows, then through
 * ApplySettings into m_bands, and is reported through the settings callback. Slider moves and
 * painting change m_bands first and are reported once the move ends. The rows hold library
 * indices, so a command that reorders, adds, removes, shows or hides presets must rebuild them
 * before the selection is used again.
 */
#include "tools/EqProModel.h"

#include "common/MessageBoxes.h"

namespace mb = vl4::ui::mb;

CEqProModel::CEqProModel() = default;

int CEqProModel::SelectedPreset() const {
    if (m_selectedRow < 0 || m_selectedRow >= static_cast<int>(m_rows.size())) return -1;
    // Row and library index differ once presets are hidden: with preset 1 hidden the rows are 0,
    // 2, 3, so row 1 is preset 2.
    return m_rows[static_cast<std::size_t>(m_selectedRow)];
}

void CEqProModel::FillPresetList() {
    m_rows = m_library.VisibleIndices();
    m_selectedRow = -1;
}

void CEqProModel::SelectListItemByName(std::string_view name) {
    m_selectedRow = -1;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_library.At(m_rows[r]).name == name) {
            m_selectedRow = static_cast<int>(r);
            return;
        }
}

void CEqProModel::SelectRow(int row) {
    m_selectedRow = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

void CEqProModel::ReadCategories(const std::string& settingsPath) { m_library.LoadCategories(settingsPath); }

void CEqProModel::LoadPresets(const std::string& settingsPath) {
    m_library.LoadPresets(settingsPath);
    FillPresetList();
}

void CEqProModel::SelectDefaultPreset() {
    const int i = m_library.FindPresetByName(kEqDefaultPresetName);
    if (i >= 0) ApplyPresetByIndex(i, true, true);
}

void CEqProModel::SelectPreset(std::string_view name) { ApplyPresetByIndex(m_library.FindPresetByName(name), true, false); }

int CEqProModel::ApplyPresetByIndex(int index, bool selectInList, bool displayOnly) {
    // Also catches the -1 that FindPresetByName gives for an unknown name, so callers pass its
    // result on unchecked.
    if (index < 0 || index >= m_library.Count()) return -1;
    // Copies: the library may not change under the call, but keep the name and values stable anyway.
    const std::string name = m_library.At(index).name;
    const CEqSettings values = m_library.At(index).values;
    ApplySettings(name, &values, displayOnly);
    // ApplySettings returns early while bypassed and leaves the selection alone; this call still
    // moves it.
    if (selectInList) SelectListItemByName(name);
    return index;
}

void CEqProModel::ApplySettings(std::string_view name, const CEqSettings* values, bool displayOnly) {
    if (m_bands.Bypassed()) return;
    // Closed while the sliders are set, so an EndOfMove arriving meanwhile reports nothing. It
    // ends open, whatever its state was before.
    m_notifyGate = false;
    m_bands.ApplySettings(values, displayOnly);
    SelectListItemByName(name);
    m_notifyGate = true;
}

void CEqProModel::ReapplySettings() {
    // A copy, so the values being applied don't alias the model's own current ones.
    const CEqSettings current = m_bands.Current();
    ApplySettings("", &current, false);
}

void CEqProModel::Report(const std::string& name, const CEqSettings* values) {
    if (m_settingsChanged) m_settingsChanged(name, values);
}

void CEqProModel::OnListSelectionChange(int row) {
    SelectRow(row);
    const int index = SelectedPreset();
    // A row outside the list gives index -1 and ends here without a report.
    if (ApplyPresetByIndex(index, false, false) < 0) return;
    Report(m_library.At(index).name, &m_bands.Current());
}

bool CEqProModel::OnSave(const std::string& settingsPath) {
    const int selected = SelectedPreset();
    // Stored before the write so the file gets the slider positions. If the write fails, the
    // library still holds them.
    if (selected >= 0) m_library.StoreReadings(selected, m_bands.Readings());
    if (!m_library.Save(settingsPath)) {
        ShowMessage(m_owner, m_caption.c_str(), mb::kOk | mb::kIconError, kEqSaveFailedText, settingsPath.c_str());
        return false;
    }
    ShowMessage(m_owner, m_caption.c_str(), mb::kOk, "%s", kEqSavedText);
    m_presetsSaved = 1;
    return true;
}

void CEqProModel::OnNew(const std::optional<std::string>& acceptedName) {
    if (!acceptedName) return;
    if (m_library.Count() >= kEqMaxPresets) {
        ShowMessage(m_owner, m_caption.c_str(), mb::kOk, kEqFullText, kEqMaxPresets);
        return;
    }
    const int index = m_library.Add(*acceptedName, m_bands.Readings());
    if (index < 0) return;
    FillPresetList();
    // Searched by library index, because Add may sort the preset into the middle and hidden
    // presets shift the rows.
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r] == index) m_selectedRow = static_cast<int>(r);
    Report(m_library.At(index).name, &m_bands.Current());
    m_presetsSaved = 0;
}

void CEqProModel::OnDelete() {
    const int index = SelectedPreset();
    if (index < 0) {
        ShowMessage(m_owner, m_caption.c_str(), mb::kOk, "%s", kEqNothingToDeleteText);
        return;
    }
    if (m_library.At(index).builtIn) {
        ShowMessage(m_owner, m_caption.c_str(), mb::kOk, "%s", kEqReadOnlyText);
        return;
    }
    const int answer = ShowMessage(m_owner, kEqDeleteCaption, mb::kYesNo | mb::kDefButton2,
                                   kEqDeleteText, m_library.At(index).name.c_str());
    if (answer != mb::kIdYes) return;
    m_library.Delete(index);  // the only preset stays
    FillPresetList();
    // The default preset takes the deleted one's place in the sound as well
    // as on the sliders, so the setting's name never belongs to other gains.
    const int fallback = ApplyPresetByIndex(m_library.FindPresetByName(kEqDefaultPresetName), true, false);
    // Without a default preset in the library the gains stay as they were and the name reported is
    // empty.
    Report(fallback >= 0 ? m_library.At(fallback).name : std::string(), &m_bands.Current());
    m_presetsSaved = 0;
}

void CEqProModel::OnSort(int mode) {
    // Mode 0, the unsorted state, can't be chosen from here.
    if (mode != 1 && mode != 2) return;
    m_library.Sort(mode);
    FillPresetList();
    m_presetsSaved = 0;
}

void CEqProModel::OnShowAll() {
    m_library.ShowAll();
    FillPresetList();
    m_presetsSaved = 0;
}

void CEqProModel::OnToggleVisible(int index) {
    m_library.ToggleVisible(index);
    FillPresetList();
    m_presetsSaved = 0;
}

void CEqProModel::OnCategoriesAccepted(const std::string& picked) {
    m_library.ApplyCategories(picked);
    FillPresetList();
    m_presetsSaved = 0;
}

bool CEqProModel::CheckNameDialog(std::string_view typed, std::string* accepted) const {
    std::string name;
    switch (m_library.CheckNewName(typed, &name)) {
        case EqNameCheck::Empty:
            MessageBeep(mb::kOk);
            return false;
        case EqNameCheck::Exists:
            ShowMessage(m_owner, kEqNameCaption, mb::kOk, kEqNameExistsText, name.c_str());
            return false;
        case EqNameCheck::HasQuote:
            ShowMessage(m_owner, kEqNameCaption, mb::kOk, "%s", kEqNameQuoteText);
            return false;
        case EqNameCheck::Ok:
            break;
    }
    // Written only for an accepted name, already trimmed; a null pointer just asks for the check.
    if (accepted) *accepted = name;
    return true;
}

// A built-in preset can't take the moved gains, so its row is deselected and the name reported is
// empty. A user preset stays selected, and the next OnSave stores the readings in it.
void CEqProModel::EndOfMove() {
    std::string name;
    const int selected = SelectedPreset();
    if (selected >= 0) {
        if (m_library.At(selected).builtIn)
            m_selectedRow = -1;
        else
            name = m_library.At(selected).name;
    }
    if (m_notifyGate) Report(name, &m_bands.Current());
}

void CEqProModel::OnSliderNotify(int index, int code, int position) {
    if (index < 0 || index >= CEqSettings::kValueCount) return;
    if (code != kTbLineUp) m_presetsSaved = 0;
    // Codes 0 to 7 move the band, so a drag (5) is followed at each step; 8 and above finish the
    // move and report it.
    if (code < kTbEndTrack)
        m_bands.UserMove(index, position);
    else
        EndOfMove();
}

void CEqProModel::OnArrowKeyDown(int selectedCount) {
    if (selectedCount > 0) m_keyMoved = true;
}

void CEqProModel::OnArrowKeyUp() {
    if (!m_keyMoved) return;
    // Cleared on release, so a held key that repeats many moves gives a single report.
    m_keyMoved = false;
    Report("", &m_bands.Current());
}

void CEqProModel::PaintSliderAtCursor(int index, int y) {
    if (EqBandOfIndex(index) < 0) return;  // band sliders only
    const auto gain = EqPaintGainAtY(y);
    if (!gain) return;
    m_bands.UserMove(index, EqPositionFromGain(*gain));
    m_rightDragged = true;
}

void CEqProModel::OnRightButtonUpOnBackground() {
    // A right click that painted nothing ends here, leaving selection and host untouched.
    if (!m_rightDragged) return;
    m_rightDragged = false;
    EndOfMove();
}

void CEqProModel::SetBypass(bool on) {
    // Must come before the callback: ApplySettings does nothing while bypassed, so a re-apply made
    // earlier would be lost.
    m_bands.SetBypass(on);
    if (!on && m_reapply) m_reapply();
}
