#pragma once
// Everything the equaliser window decides, with no widget: the sliders and the
// gains in force (CEqBandModel), the preset library (CEqPresetLibrary), the rows of
// the preset list and its selection, the unsaved-changes flag, the notification
// gate, and the commands (choose, Save, New, Delete, sort, Show/Hide, categories,
// slider moves, arrow keys, right-button painting, bypass, lock). The window shows
// this state, forwards its controls' events here and passes the two reports to
// its host (IEqHost, the main window):
//   settings changed: a preset name and the values, or "Flat" with no values
//     (all gains 0) after a delete;
//   re-apply: bypass was switched off.
// Message boxes go through ShowMessage (common/MessageBoxes.h).
#include "tools/EqBands.h"
#include "tools/EqPresets.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Trackbar notification codes as the sliders report them.
inline constexpr int kTbLineUp = 0;
inline constexpr int kTbThumbTrack = 5;
inline constexpr int kTbEndTrack = 8;

// Texts of the preset commands.
inline constexpr const char* kEqSavedText = "Your Presets have been saved.";
inline constexpr const char* kEqSaveFailedText =
    "Your Presets could not be saved, because the settings file \"%s\" could not be written.\n\n"
    "The file was left as it was.";
inline constexpr const char* kEqFullText = "Sorry, but the maximum number of Presets has been reached (%d).";
inline constexpr const char* kEqNothingToDeleteText =
    "Sorry, but a Preset is not selected, so there is nothing to Delete.";
inline constexpr const char* kEqReadOnlyText = "Sorry, but that Preset is Read Only";
inline constexpr const char* kEqDeleteCaption = "Delete the Preset?";
inline constexpr const char* kEqDeleteText =
    "The EQ Preset called \"%s\" will be permanently deleted.  Are you sure you want to delete this Preset?";
inline constexpr const char* kEqNameCaption = "Preset Name";
inline constexpr const char* kEqNameExistsText =
    "A Preset called \"%s\" already exists.  Please choose a different name, thanks.";
inline constexpr const char* kEqNameQuoteText =
    "A Preset name cannot contain a double quote (\").  Please choose a different name, thanks.";

class CEqProModel {
public:
    using SettingsChanged = std::function<void(const std::string& name, const CEqSettings* values)>;
    using ReapplyRequest = std::function<void()>;

    CEqProModel();

    // Owner and caption (the application title) of the message boxes.
    void SetMessageOwner(QWidget* owner) { m_owner = owner; }
    void SetCaption(std::string caption) { m_caption = std::move(caption); }
    void SetSettingsChanged(SettingsChanged f) { m_settingsChanged = std::move(f); }
    void SetReapplyRequest(ReapplyRequest f) { m_reapply = std::move(f); }

    CEqBandModel& Bands() { return m_bands; }
    const CEqBandModel& Bands() const { return m_bands; }
    CEqPresetLibrary& Library() { return m_library; }
    const CEqPresetLibrary& Library() const { return m_library; }

    // 1 while the library and the category choice have no unsaved change.
    int PresetsSaved() const { return m_presetsSaved; }
    void SetPresetsSaved(int saved) { m_presetsSaved = saved; }

    // --- The preset list ---
    // Library index of each row; the rows are the visible presets in library order.
    const std::vector<int>& Rows() const { return m_rows; }
    int SelectedRow() const { return m_selectedRow; }
    // Library index of the selected row, or -1.
    int SelectedPreset() const;
    // Rebuilds the rows from the library; no row stays selected.
    void FillPresetList();
    // Clears the selection, then selects the first row whose name equals `name` exactly.
    void SelectListItemByName(std::string_view name);
    void SelectRow(int row);

    // --- Operations the main window and the export call ---
    int GetKind() const { return CEqSettings::kKindEq; }
    // The category choice (when the window is constructed) and the library (when it initialises).
    void ReadCategories(const std::string& settingsPath);
    void LoadPresets(const std::string& settingsPath);
    int IsPresetReadOnly(std::string_view name) const { return m_library.IsPresetReadOnly(name); }
    static const char* GetDefaultPresetName() { return kEqDefaultPresetName; }
    std::string GetFirstPresetName() const { return m_library.GetFirstPresetName(); }
    int FindPresetByName(std::string_view name) const { return m_library.FindPresetByName(name); }
    // "Flat" shown and selected, display only; nothing when there is no "Flat".
    void SelectDefaultPreset();
    // The preset made current and audible, its row selected; nothing for an unknown name.
    void SelectPreset(std::string_view name);
    // -1 for an index out of range; otherwise ApplySettings with the preset, then its row
    // selected when selectInList; returns the index.
    int ApplyPresetByIndex(int index, bool selectInList, bool displayOnly);
    // Shows a setting on the sliders (and makes it current and audible unless displayOnly),
    // selects the row named `name` exactly (none for ""). Nothing at all while bypassed.
    void ApplySettings(std::string_view name, const CEqSettings* values, bool displayOnly);
    void ReapplySettings();
    // The playback stages flat (the main window opened a new stream).
    void ResetEffects() { m_bands.ResetEffects(); }
    // What the export runs for a segment: the values unchanged.
    static vl4::eq::SEqStages ApplyGains(const CEqSettings& values) { return EqStagesFor(values); }
    // Copies a preset's values for a loop: false for "- Custom -" and unknown names.
    bool CopyPresetToLoop(std::string_view name, CEqSettings& loopValues) const {
        return m_library.CopyPresetValues(name, loopValues);
    }

    // --- Commands ---
    // A row chosen in the list: the preset becomes current and audible and is reported.
    void OnListSelectionChange(int row);
    // Save: the selected user preset takes the sliders' readings, the library and the
    // categories are written. True and "Your Presets have been saved." when the file was
    // written; false and an error message (the unsaved flag stays) when it was not.
    bool OnSave(const std::string& settingsPath);
    // New, with the name the name dialog accepted (nullopt: the dialog was cancelled).
    void OnNew(const std::optional<std::string>& acceptedName);
    // Delete of the selected preset, with the checks and the question.
    void OnDelete();
    void OnSort(int mode);
    void OnShowAll();
    void OnToggleVisible(int index);
    // The categories dialog's OK with its 18-character string.
    void OnCategoriesAccepted(const std::string& picked);
    // The name dialog's OK: true with the trimmed name in `accepted`; false after the beep
    // (empty name) or the message (existing name, double quote): the dialog stays open.
    bool CheckNameDialog(std::string_view typed, std::string* accepted) const;

    // --- Sliders ---
    // A slider's notification with its position after the move.
    void OnSliderNotify(int index, int code, int position);
    // Up or Down reached `selected` sliders (their notifications come separately); remembers
    // that a key moved something.
    void OnArrowKeyDown(int selectedCount);
    // Release of Up or Down: the setting is reported with the empty name when a key moved a slider.
    void OnArrowKeyUp();
    // Right-button painting over band slider `index` at `y` (slider client coordinates).
    void PaintSliderAtCursor(int index, int y);
    // Right button released over the window's background.
    void OnRightButtonUpOnBackground();
    bool NotifyGate() const { return m_notifyGate; }
    void SetNotifyGate(bool open) { m_notifyGate = open; }
    // Bypass on: effects flat, editing off. Off: the main window is asked to re-apply.
    void SetBypass(bool on);
    bool Bypassed() const { return m_bands.Bypassed(); }
    // Locked = one row for both channels, every move mirrored.
    void SetLocked(bool locked) { m_bands.SetLocked(locked); }

private:
    void Report(const std::string& name, const CEqSettings* values);
    // Step 3 of a move: the name to report and the report itself (when the gate is open).
    void EndOfMove();

    CEqBandModel m_bands;
    CEqPresetLibrary m_library;
    std::vector<int> m_rows;
    int m_selectedRow = -1;
    int m_presetsSaved = 1;
    bool m_notifyGate = true;
    bool m_keyMoved = false;
    bool m_rightDragged = false;
    QWidget* m_owner = nullptr;
    std::string m_caption = "Veltrano 4";
    SettingsChanged m_settingsChanged;
    ReapplyRequest m_reapply;
};
