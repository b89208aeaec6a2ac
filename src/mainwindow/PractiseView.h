/*
 * Carries the playback rules' calls to the dialog's widgets, addressing each control by its
 * command id, and reads some state back from them. On/off states such as song repeat have no flag
 * here: they are told by which button of a pair is showing, so the order of ids in a SwapPair call
 * and the id tested by Shown() must agree. Tool windows are looked up afresh at each call and
 * skipped when absent or of another type. The dialog is held by reference and must outlive the
 * adapter.
 */
#pragma once
// The playback rules' view of the main window: its controls and its chart.
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <string>

#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/VocalReductionDlg.h"

namespace vl4::mw {

// The window's controls as the rules see them. Slider moves made here block the
// sliders' signals, so no user handler runs.
class WindowRulesAdapter : public IPlaybackWindow {
public:
    explicit WindowRulesAdapter(CVeltrano4Dlg& dlg) : m_dlg(dlg) {}
    void ShowChartPosition(double seconds, int scrollMode) override {
        if (!m_dlg.Chart()) return;
        m_dlg.Chart()->SetPosition(seconds, scrollMode);
        // Runs after SetPosition so that it works from the position just set.
        m_dlg.FollowDragWithView();
    }
    void RefreshChart(int keepEnd) override {
        if (m_dlg.Chart()) m_dlg.Chart()->RefreshCtrl(keepEnd);
    }
    // Unlike the text setters, the slider calls have no null check, so the three sliders must
    // exist before the rules run.
    std::int64_t GetPositionSlider() const override { return Slider(cmd::PositionSlider)->value(); }
    void SetPositionSlider(std::int64_t p) override { Set(cmd::PositionSlider, static_cast<int>(p)); }
    void SetPitchSlider(int cents) override { Set(cmd::PitchSlider, cents); }
    void SetTempoSlider(int tempo) override { Set(cmd::TempoSlider, tempo); }
    void SetPitchText(const std::string& t) override { Text(cmd::PitchText, t); }
    void SetTempoText(const std::string& t) override { Text(cmd::TempoText, t); }
    void SetPositionText(const std::string& t) override { Text(cmd::PositionText, t); }
    void SetStatusText(const std::string& t) override { Text(cmd::StatusText, t); }
    void SetTuningText(const std::string& t) override { Text(cmd::TuningText, t); }
    // The equaliser window and the vocal strip (tool windows 0 and 3) show and apply
    // the settings in force; the window also keeps them for stand-in tool windows.
    void ApplyEqSettings(const std::string& name, const CEqSettings& values, int displayOnly) override {
        // Stored before the window lookup, so the name in force is known even when tool window 0
        // is not an equaliser.
        m_eqPreset = name;
        if (auto* eq = Tool<CVeltranoEQGenericDlg>(0)) eq->ApplySettings(name, &values, displayOnly);
    }
    void SetVocalLevel(int level, int displayOnly) override {
        m_vocalLevel = level;
        if (auto* strip = Tool<CVocalReductionDlg>(3)) strip->SetLevelAndRefresh(level, displayOnly);
    }
    // Collects the two changes now and applies neither; the caller runs the returned function when
    // the sound should change.
    std::function<void()> SoundChangeAt(const CEqSettings& values, int level) override {
        std::function<void()> eqChange, levelChange;
        if (auto* eq = Tool<CVeltranoEQGenericDlg>(0)) eqChange = eq->StagesChange(&values);
        if (auto* strip = Tool<CVocalReductionDlg>(3)) levelChange = strip->LevelChange(level);
        // An empty function tells the caller there is nothing to run, which a wrapper around two
        // empty ones would hide.
        if (!eqChange && !levelChange) return {};
        return [eqChange = std::move(eqChange), levelChange = std::move(levelChange)] {
            if (eqChange) eqChange();
            if (levelChange) levelChange();
        };
    }
    // Repeat is on while the button that turns it off is showing.
    bool IsSongRepeatOn() const override { return Shown(cmd::OnRepeatOff); }
    void RecordProjectStep() override { m_dlg.RecordProjectStep(); }
    void BeginLoopGapWait(int sliceMs) override {
        // A slice of 0 or less becomes 1 ms, because a QTimer started at 0 fires on each pass of
        // the event loop.
        m_dlg.m_gapTimer->start(std::max(1, sliceMs));
    }
    void EndLoopGapWait() override { m_dlg.m_gapTimer->stop(); }
    bool IsLoopControlsOn() const override { return Shown(cmd::OnLoopControlsOff); }
    void ShowLoopControls(bool on, const std::string& text) override {
        // Keep this order in step with IsLoopControlsOn(), which takes a showing OnLoopControlsOff
        // as "on".
        if (on) m_dlg.SwapPair(cmd::OnLoopControlsOn, cmd::OnLoopControlsOff);
        else m_dlg.SwapPair(cmd::OnLoopControlsOff, cmd::OnLoopControlsOn);
        Text(cmd::LoopControlsText, text);
    }
    std::string GetDefaultPresetName() const override { return m_dlg.EqDefaultPresetName(); }
    void ShowPlayMode(int mode) override {
        // Any mode other than kModePerformance is shown as the transcribe one.
        if (mode == practise::kModePerformance) m_dlg.SwapPair(cmd::OnSwitchToPerformance, cmd::OnSwitchToTranscribe);
        else m_dlg.SwapPair(cmd::OnSwitchToTranscribe, cmd::OnSwitchToPerformance);
    }
    void ShowFormant(bool enabled, bool on) override {
        if (on) m_dlg.SwapPair(cmd::OnFormantOn, cmd::OnFormantOff);
        else m_dlg.SwapPair(cmd::OnFormantOff, cmd::OnFormantOn);
        // Both buttons are set, not just the showing one, so a later swap cannot bring up one with
        // a stale enabled state; without a song both stay disabled.
        for (int id : {cmd::OnFormantOn, cmd::OnFormantOff})
            if (QWidget* w = m_dlg.Control(id)) w->setEnabled(enabled && !m_dlg.SongPath().empty());
    }
    void SetVolumeText(const std::string& t) override { Text(cmd::VolumeText, t); }
    void ShowChannels(bool leftOff, bool rightOff) override {
        // The visible button of a pair is the one whose click changes the state.
        if (leftOff) m_dlg.SwapPair(cmd::OnLeftChannelSwitchOff, cmd::OnLeftChannelSwitchOn);
        else m_dlg.SwapPair(cmd::OnLeftChannelSwitchOn, cmd::OnLeftChannelSwitchOff);
        if (rightOff) m_dlg.SwapPair(cmd::OnRightChannelSwitchOff, cmd::OnRightChannelSwitchOn);
        else m_dlg.SwapPair(cmd::OnRightChannelSwitchOn, cmd::OnRightChannelSwitchOff);
    }

    // The last settings applied, public so that they can be read without the tool windows.
    std::string m_eqPreset;
    int m_vocalLevel = 0;

private:
    template <class T>
    T* Tool(std::size_t i) const {
        return dynamic_cast<T*>(m_dlg.ToolWindow(i));
    }
    // The cast is unchecked: the id must belong to a QSlider.
    QSlider* Slider(int id) const { return static_cast<QSlider*>(m_dlg.Control(id)); }
    void Set(int id, int value) {
        QSlider* s = Slider(id);
        // Holds back valueChanged until the end of the scope; without it a move made by the rules
        // would look like the user's. QSlider clamps the value to its range.
        QSignalBlocker block(s);
        s->setValue(value);
    }
    void Text(int id, const std::string& t) {
        if (CCustomStatic* l = m_dlg.Label(id)) l->SetText(QString::fromStdString(t));
    }
    bool Shown(int id) const {
        // isHidden() rather than !isVisible(): a button counts as showing even while the main
        // window itself is not on screen.
        QWidget* w = m_dlg.Control(id);
        return w && !w->isHidden();
    }
    CVeltrano4Dlg& m_dlg;
};

}  // namespace vl4::mw
