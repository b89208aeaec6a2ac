// The sound controls without widgets: storing the equaliser setting and the
// vocal-reduction level at the play position, the play mode, formant
// preservation, the processing quality, the volume and the channel switches.
#include <algorithm>

#include "platform/sys/IniFile.h"
#include "practise/CommandIds.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"

// Reads back what the marks really hold at t, since they may refuse a value or keep an old one.
// The name and loop index are needed only to make the call.
void CPlaybackRules::ReadAppliedAt(double t) {
    std::string name;
    int i = -1;
    m_marks.GetSettingsAt(t, m_appliedPitch, m_appliedTempo, name, m_appliedEq, m_appliedVocalLevel, i);
}

// The time is read once, so the name and the values go to the same loop or both to the song, even
// if the position moves meanwhile. The current pitch and tempo are stored with them. The project
// step comes last so that it follows the finished change.
void CPlaybackRules::StoreEqAtPosition(const std::string& presetName, const CEqSettings* values) {
    const double t = SliderSeconds();
    m_marks.SetEqPresetNameAt(t, presetName);
    m_marks.SetSettingsAt(t, m_pitch, m_tempo, values, kNone);
    ReadAppliedAt(t);
    m_window.RefreshChart(1);
    m_window.RecordProjectStep();
}

void CPlaybackRules::StoreVocalLevelAtPosition(int level) {
    // The position is taken before anything changes, and CommonRestart receives it at the end.
    const std::uint64_t b0 = Player().GetPositionBytes();
    const double t = SliderSeconds();
    // The null equaliser leaves the stored equaliser values alone.
    m_marks.SetSettingsAt(t, m_pitch, m_tempo, nullptr, level);
    ReadAppliedAt(t);
    m_window.RefreshChart(1);
    m_window.RecordProjectStep();
    CommonRestart(b0);
}

// Any value other than kModeTranscribe counts as performance. This only sets the mode; the two
// OnSwitch methods also have the engine recreated and restart playback.
void CPlaybackRules::SetPlayMode(int mode) {
    m_playMode = mode == practise::kModeTranscribe ? practise::kModeTranscribe : practise::kModePerformance;
    Player().SetProcessingOptions(static_cast<unsigned>(m_processingQuality), static_cast<unsigned>(m_playMode));
    m_window.ShowPlayMode(m_playMode);
}

void CPlaybackRules::SetFormantValue(bool on) {
    const bool performance = m_playMode != practise::kModeTranscribe;
    // Transcribe mode forces the stored value to 0, even when on is true.
    m_formantOn = on && performance ? 1 : 0;
    m_window.ShowFormant(performance, m_formantOn != 0);
    Player().SetFormantPreserve(m_formantOn);
}

// Sends the stored options to the player again, without changing them or asking for a new engine.
void CPlaybackRules::ApplySoundOptions() {
    Player().SetProcessingOptions(static_cast<unsigned>(m_processingQuality), static_cast<unsigned>(m_playMode));
    Player().SetFormantPreserve(m_formantOn);
    Player().SetChannelMode(m_leftOff ? 1 : 0, m_rightOff ? 1 : 0);
}

void CPlaybackRules::OnSwitchToTranscribe() {
    const std::uint64_t b0 = Player().GetPositionBytes();
    SetPlayMode(practise::kModeTranscribe);
    // The choice is cleared, not just hidden: a later switch to performance shows formant
    // preservation as off until it is set again.
    m_formantOn = 0;
    m_window.ShowFormant(false, false);
    Player().SetFormantPreserve(0);
    Player().RequestEngineRecreation();
    CommonRestart(b0);
    m_window.RecordProjectStep();
}

// The formant value is only shown here, as this switch does not change it.
void CPlaybackRules::OnSwitchToPerformance() {
    const std::uint64_t b0 = Player().GetPositionBytes();
    SetPlayMode(practise::kModePerformance);
    m_window.ShowFormant(true, m_formantOn != 0);
    Player().RequestEngineRecreation();
    CommonRestart(b0);
    m_window.RecordProjectStep();
}

// A formant change needs only a restart, while a change of mode or quality also requests a new
// engine.
void CPlaybackRules::SetFormant(int on) {
    if (m_playMode == practise::kModeTranscribe) return;  // the buttons are disabled there
    const std::uint64_t b0 = Player().GetPositionBytes();
    m_formantOn = on;
    m_window.ShowFormant(true, on != 0);
    Player().SetFormantPreserve(on);
    CommonRestart(b0);
    m_window.RecordProjectStep();
}

void CPlaybackRules::SetProcessingQuality(int q) {
    // Choosing the current quality again must not interrupt playback, so it ends here.
    if (q == m_processingQuality) return;
    // A value out of range is refused, whereas UseProcessingQuality moves it to the nearest limit.
    if (q < practise::kQualityPreview || q > practise::kQualityBest) return;
    m_processingQuality = q;
    const std::uint64_t b0 = Player().GetPositionBytes();
    Player().SetProcessingOptions(static_cast<unsigned>(q), practise::kModeUnchanged);
    Player().RequestEngineRecreation();
    CommonRestart(b0);
    // Without a settings path the choice holds for this object only.
    if (!m_settingsPath.empty())
        vl4::sys::WriteProfileString("Veltrano 4", "processing_quality", std::to_string(q), m_settingsPath);
}

// Takes over a quality without a restart, a request for a new engine or a write to the settings.
void CPlaybackRules::UseProcessingQuality(int q) {
    m_processingQuality = std::clamp(q, practise::kQualityPreview, practise::kQualityBest);
    Player().SetProcessingOptions(static_cast<unsigned>(m_processingQuality), practise::kModeUnchanged);
}

void CPlaybackRules::SetVolume(int percent) {
    m_volume = practise::ClampVolume(percent);
    Player().SetVolume(GetVolumeFactor());
    // The text shows the limited volume, not the percentage passed in.
    m_window.SetVolumeText(practise::VolumeText(m_volume));
}

void CPlaybackRules::OnChannelSwitch(int button) {
    using practise::ChannelSwitch;
    ChannelSwitch which;
    switch (button) {
    case cmd::OnLeftChannelSwitchOn: which = ChannelSwitch::LeftOn; break;
    case cmd::OnLeftChannelSwitchOff: which = ChannelSwitch::LeftOff; break;
    case cmd::OnRightChannelSwitchOn: which = ChannelSwitch::RightOn; break;
    case cmd::OnRightChannelSwitchOff: which = ChannelSwitch::RightOff; break;
    // An unknown command leaves before the switches or the player are touched.
    default: return;
    }
    const practise::ChannelState s = practise::ApplyChannelSwitch({m_leftOff, m_rightOff}, which);
    // Both flags come from the result, so one button can change the two channels together.
    m_leftOff = s.leftOff;
    m_rightOff = s.rightOff;
    m_window.ShowChannels(m_leftOff, m_rightOff);
    Player().SetChannelMode(m_leftOff ? 1 : 0, m_rightOff ? 1 : 0);
}
