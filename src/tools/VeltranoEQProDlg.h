#pragma once
// The equaliser window "EQ": a modeless tool window with 64 vertical sliders (a
// preamp and 31 bands for each channel), lock (one row for both channels) and
// bypass, and the preset library with its list, Save / New / Delete, sorting,
// Show/Hide and categories. Everything it decides lives in CEqProModel; the window
// shows that state, hands its controls' events to it, tells its host (IEqHost, the
// main window) of changed settings, and passes the gains in force to the playback
// stream's equaliser stages.
#include "tools/EqProModel.h"

#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QAction;
class QMenu;
class QPoint;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPushButton;
class QSlider;
struct SLoopRecord;

namespace vl4::tools {
class TrackbarAdapter;
}

// Where equaliser stages go: the playback stream's four stages (volume left, volume
// right, peaking equaliser left, peaking equaliser right) or an export stream's.
// The audio glue implements it over the stream's effect chain; a null target is "no stream".
class CEqEffectTarget {
public:
    virtual ~CEqEffectTarget() = default;
    // Installs the four stages when they are not there yet, then sets them.
    virtual void SetStages(const vl4::eq::SEqStages& stages) = 0;
    // The change to `stages` made ready, to be run on the audio thread where it is heard
    // (it only stores values); empty when the stages are not there.
    virtual std::function<void()> StagesChange(const vl4::eq::SEqStages& /*stages*/) { return {}; }
};

// What the equaliser window tells the window that hosts it; called on the window's
// thread, during the change. Without a host the window keeps its changes to itself.
class IEqHost {
public:
    virtual ~IEqHost() = default;
    // A preset chosen or just created, the end of a slider move, or a delete:
    // `presetName` is the chosen preset, the selected user preset's name after a
    // slider move, "" for a custom setting, "Flat" after a delete. `values` is the
    // window's current setting, or null after a delete (all gains 0).
    virtual void OnEqSettingsChanged(const std::string& presetName, const CEqSettings* values) = 0;
    // Bypass switched off: the setting in force at the play position applies again.
    virtual void OnReapplyEq() = 0;
};

// What the main window and the export call on the equaliser window.
class CVeltranoEQGenericDlg : public QDialog {
public:
    explicit CVeltranoEQGenericDlg(int templateId, QWidget* parent = nullptr) : QDialog(parent), m_templateId(templateId) {}

    // The window's host (null: none); it must outlive the window or be unset first.
    void SetHost(IEqHost* host) { m_host = host; }

    // 1 while the preset library and the category choice have no unsaved change.
    int m_presetsSaved = 1;

    virtual int GetKind() = 0;
    virtual void RedrawSliders() = 0;
    virtual void ResetEffects(CEqEffectTarget* channel) = 0;
    virtual void LoadPresets() = 0;
    virtual void FillPresetList() = 0;
    virtual void SavePresets() = 0;
    virtual int IsPresetReadOnly(const std::string& name) = 0;
    virtual std::string GetDefaultPresetName() = 0;
    virtual std::string GetFirstPresetName() = 0;
    virtual int FindPresetByName(const std::string& name) = 0;
    virtual void SelectDefaultPreset() = 0;
    virtual void ApplySettings(const std::string& name, const CEqSettings* values, int displayOnly) = 0;
    virtual void ReapplySettings() = 0;
    virtual void SelectPreset(const std::string& name) = 0;
    virtual int ApplyPresetByIndex(int index, int selectInList, int displayOnly) = 0;
    virtual void SelectListItemByName(const std::string& name) = 0;
    virtual int CopyPresetToLoop(SLoopRecord* loop, const std::string& name) = 0;
    virtual void ApplyGains(CEqEffectTarget* channel, const CEqSettings* values) = 0;
    virtual void EnableControls(int flag) = 0;
    // The playback stages for `values` as ApplySettings would set them, as a change to be
    // run on the audio thread where it is heard; empty when bypassed or without a stream.
    virtual std::function<void()> StagesChange(const CEqSettings* /*values*/) { return {}; }

protected:
    int m_templateId;
    IEqHost* m_host = nullptr;
};

class CVeltranoEQProDlg : public CVeltranoEQGenericDlg {
public:
    static constexpr int kTemplateId = 217;
    // Control ids.
    static constexpr int kIdGroupEq = 9300, kIdGroupPresets = 9301, kIdUnlock = 9302, kIdLock = 9303,
                         kIdList = 9304, kIdSave = 9305, kIdNew = 9306, kIdDelete = 9307, kIdBypassOn = 9308,
                         kIdBypassOff = 9309, kIdFocus = 9310;
    // Context-menu commands of the preset list.
    static constexpr int kCmdSortAscending = 10001, kCmdSortDescending = 10002, kCmdCategories = 10003,
                         kCmdHelp = 10004, kCmdShowAll = 11000, kCmdShowHide0 = 11001;

    // Made hidden; the main window shows it with its EQ button. Reads the category choice
    // and the preset library from the settings file at `settingsPath` (none when empty).
    CVeltranoEQProDlg(QWidget* parent, std::string settingsPath);
    ~CVeltranoEQProDlg() override;

    // ---- CVeltranoEQGenericDlg ----
    int GetKind() override { return CEqSettings::kKindEq; }
    void RedrawSliders() override;
    void ResetEffects(CEqEffectTarget* channel) override;
    void LoadPresets() override;
    void FillPresetList() override;
    void SavePresets() override;
    int IsPresetReadOnly(const std::string& name) override { return m_model.IsPresetReadOnly(name); }
    std::string GetDefaultPresetName() override { return kEqDefaultPresetName; }
    std::string GetFirstPresetName() override { return m_model.GetFirstPresetName(); }
    int FindPresetByName(const std::string& name) override { return m_model.FindPresetByName(name); }
    void SelectDefaultPreset() override;
    void ApplySettings(const std::string& name, const CEqSettings* values, int displayOnly) override;
    void ReapplySettings() override;
    void SelectPreset(const std::string& name) override;
    int ApplyPresetByIndex(int index, int selectInList, int displayOnly) override;
    void SelectListItemByName(const std::string& name) override;
    int CopyPresetToLoop(SLoopRecord* loop, const std::string& name) override;
    void ApplyGains(CEqEffectTarget* channel, const CEqSettings* values) override;
    void EnableControls(int flag) override;
    std::function<void()> StagesChange(const CEqSettings* values) override;

    // ---- Commands (also what the buttons and the menu run) ----
    void OnSave();
    void OnNew();
    void OnDelete();
    void OnBypass(bool on);
    void OnLock(bool locked);
    void OnMenuCommand(int command);
    // Ctrl + click on the background selects the sliders of the rows shown; a plain click deselects all.
    void SelectAllSliders();
    void DeselectAllSliders();
    // Up / Down reaching the window: every selected slider steps by its line step.
    void StepSelectedSliders(bool up);

    // ---- State, for the main window and tests ----
    CEqProModel& Model() { return m_model; }
    QSlider* Slider(int index) const { return m_sliders[static_cast<std::size_t>(index)]; }
    QListWidget* PresetList() const { return m_list; }
    bool BothChannelsShown() const { return m_bothChannels; }
    CEqEffectTarget* PlaybackChannel() const { return m_channel; }
    // The trackbar notification of slider `index` as a user move would give it.
    void OnSliderNotify(int index, int code);

    // Seams for the two modal dialogs (tests replace them): the name of a new preset
    // (nullopt when cancelled) and the categories string (nullopt when cancelled).
    std::function<std::optional<std::string>()> m_askPresetName;
    std::function<std::optional<std::string>(const std::string& start)> m_askCategories;
    // Runs the preset list's context menu and returns the item chosen (menu.exec unless set).
    std::function<QAction*(QMenu& menu, const QPoint& globalPos)> m_runListMenu;
    // Rows of a column of the Show/Hide menu ("Show All" and 29 presets, then 30 presets a column).
    static constexpr int kShowHideColumnRows = 30;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    // The keyboard focus follows the mouse: the preset and bypass buttons take it
    // while hovered, anything else gives it to the hidden focus holder.
    void SteerFocus(QObject* under);
    void BuildControls();
    void ShowBothChannels(bool both);
    void SetNotifyGate(bool open);
    void EnableEditing(bool enable);
    // Sliders, tooltips, list selection and playback stages follow the model.
    void SyncSliders();
    void SyncList();
    void PushStages();
    void Report(const std::string& name, const CEqSettings* values);
    void ShowListMenu(const QPoint& globalPos);
    void PaintScale(QPainter& p);
    int SliderIndexAt(const QPoint& globalPos) const;
    std::optional<std::string> RunNameDialog();
    std::optional<std::string> RunCategoriesDialog(const std::string& start);

    std::string m_settingsPath;
    CEqProModel m_model;
    std::array<QSlider*, CEqSettings::kValueCount> m_sliders{};
    std::array<vl4::tools::TrackbarAdapter*, CEqSettings::kValueCount> m_adapters{};
    std::vector<QLabel*> m_axisLabels;
    QGroupBox* m_groupEq = nullptr;
    QGroupBox* m_groupPresets = nullptr;
    QListWidget* m_list = nullptr;
    QAbstractButton* m_btnLock = nullptr;
    QAbstractButton* m_btnUnlock = nullptr;
    QAbstractButton* m_btnSave = nullptr;
    QAbstractButton* m_btnNew = nullptr;
    QAbstractButton* m_btnDelete = nullptr;
    QAbstractButton* m_btnBypassOn = nullptr;
    QAbstractButton* m_btnBypassOff = nullptr;
    QPushButton* m_btnFocus = nullptr;
    QLabel* m_preampText = nullptr;
    QWidget* m_scale = nullptr;
    CEqEffectTarget* m_channel = nullptr;
    std::uint64_t m_pushedVersion = ~std::uint64_t{0};
    bool m_bothChannels = false;
    bool m_syncing = false;
    bool m_ctrlHeld = false;
};

// "EQ Pro Categories": the 18 category check boxes (9402 + c), Check All, Check None.
class CVeltranoEQProCategories : public QDialog {
public:
    CVeltranoEQProCategories(const std::string& picked, QWidget* parent);
    std::string m_picked;
    void accept() override;
    QCheckBox* Box(int category) const { return m_boxes[static_cast<std::size_t>(category)]; }

private:
    std::array<QCheckBox*, kEqCategoryCount> m_boxes{};
};

// "New Preset Name": the name of a new preset (edit box 3800); refuses empty names
// (beep), names in use and names with a double quote (messages), and stays open.
class CVeltranoPresetNameDlg : public QDialog {
public:
    CVeltranoPresetNameDlg(CEqProModel* owner, QWidget* parent);
    std::string m_name;
    void accept() override;
    QLineEdit* Edit() const { return m_edit; }

private:
    CEqProModel* m_pOwner;
    QLineEdit* m_edit;
};
