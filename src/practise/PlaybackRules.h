#pragma once
// The practising logic of the main window without widgets: the playback tick
// (the loop played, the settings in force at the play position, the passes and
// settings the player's loop decisions bring once heard, the delay between
// repetitions), the transport and the play position, and the tempo, pitch and
// tuning changes with their restarts. What follows each loop's end is decided on
// the player's side by CLoopPassRules (practise/LoopPassRules.h), from the
// snapshot of the marks and sound settings that these rules hand over.
//
// It works on the song player (ISongPlayer), the song's marks (CSongMarks)
// and the window's controls (IPlaybackWindow, which the main window implements
// over its widgets; tests use fakes).
//
// Wiring in the main window:
// - WM_PLAYER_NOTIFY -> OnPlayerNotify (code, value); the equaliser's re-apply request
//   (bypass off) -> OnReapplyEqAtPosition.
// - BeginLoopGapWait (while the player plays the delay between passes): disable
//   input to the window except Space and the left mouse button (either calls
//   EndLoopGap) and start a repeating timer of sliceMs that calls OnLoopGapTimer;
//   EndLoopGapWait undoes both.
// - Sliders: OnPositionSliderScroll / OnTempoSliderScroll / OnPitchSliderScroll
//   with practise::kEndTrack after a thumb release and after each key or page
//   step, any other code while the thumb moves; the tempo and pitch sliders
//   hand their value in. The Set...Slider calls of the window interface move
//   sliders without running these handlers.
// - The sound values (tempo, pitch, tuning, play mode, formant, quality,
//   volume, channels) live here; the window only shows what it is given.
// - Buttons and keys call the commands below by name (practise/CommandIds.h,
//   practise/KeyboardShortcuts.h route keys to them).
// - The playing state (the loop played, a pending restart, the selected loop, the
//   settings applied) is kept here; the window's other commands read it and reset
//   it through the calls at the end of the class.
#include <cstdint>
#include <memory>
#include <functional>
#include <string>

#include "engine/EqSettings.h"
#include "engine/SongPlayer.h"
#include "engine/TimeStretchPlayer.h"  // the player's notification codes
#include "practise/LoopPassRules.h"
#include "practise/SongMarks.h"

// Codes of the player's notification (wParam of WM_PLAYER_NOTIFY), as the
// player defines them.
namespace practise {
using vl4::engine::PLAYER_BLOCK;
using vl4::engine::PLAYER_OPENED;
using vl4::engine::PLAYER_STATE;
using vl4::engine::PLAYER_TICK;
}  // namespace practise

// What the rules change in the main window. Slider moves made here never run
// the sliders' user handlers.
class IPlaybackWindow {
public:
    virtual ~IPlaybackWindow() = default;
    // The chart's position cursor (scrollMode as CChartCtrl::SetPosition) and a redraw
    // (keepEnd 1 keeps the axes' end as it is).
    virtual void ShowChartPosition(double seconds, int scrollMode) = 0;
    virtual void RefreshChart(int keepEnd) = 0;
    virtual std::int64_t GetPositionSlider() const = 0;  // units of 100 bytes
    virtual void SetPositionSlider(std::int64_t position) = 0;
    virtual void SetPitchSlider(int cents) = 0;
    virtual void SetTempoSlider(int tempo) = 0;  // hundredths of a percent
    virtual void SetPitchText(const std::string& text) = 0;
    virtual void SetTempoText(const std::string& text) = 0;
    virtual void SetPositionText(const std::string& text) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetTuningText(const std::string& text) = 0;
    // The equaliser window's ApplySettings (nothing when there is none).
    virtual void ApplyEqSettings(const std::string& presetName, const CEqSettings& values, int displayOnly) = 0;
    // The vocal-reduction strip's SetLevelAndRefresh (nothing when there is none).
    virtual void SetVocalLevel(int level, int displayOnly) = 0;
    // The equaliser's and the vocal strip's stages for these settings, made ready now
    // and set by the returned function when the player runs it on the audio thread at
    // the frame where they take effect (it only stores values). Empty when nothing is
    // to change (no stages, the equaliser bypassed): the shown change then applies them.
    virtual std::function<void()> SoundChangeAt(const CEqSettings& /*eq*/, int /*vocalLevel*/) { return {}; }
    virtual bool IsSongRepeatOn() const = 0;
    // A project-only undo step (SetSavedState (0, 1)).
    virtual void RecordProjectStep() = 0;
    // The delay between loop repetitions: the window takes no input but Space
    // and the left mouse button, which end the delay (EndLoopGap); a timer calls
    // OnLoopGapTimer every sliceMs until the delay ends.
    virtual void BeginLoopGapWait(int sliceMs) = 0;
    virtual void EndLoopGapWait() = 0;
    // Loop controls: on while button 1801 shows, off while 1800 shows.
    virtual bool IsLoopControlsOn() const = 0;
    // Shows the pair of buttons for the state and the text ("Loop Controls: On" / "Off").
    virtual void ShowLoopControls(bool on, const std::string& text) = 0;
    // The equaliser window's default preset name, for new loops.
    virtual std::string GetDefaultPresetName() const = 0;
    // Sound controls: the play-mode pair (1027 shown for Performance, 1028 for
    // Transcribe), the formant pair (enabled, and 1032 shown when on), the
    // volume's text, the channel pairs.
    virtual void ShowPlayMode(int mode) = 0;
    virtual void ShowFormant(bool enabled, bool on) = 0;
    virtual void SetVolumeText(const std::string& text) = 0;
    virtual void ShowChannels(bool leftOff, bool rightOff) = 0;
};

class CPlaybackRules {
public:
    static constexpr int kNone = -99999;  // no loop yet / a setting not yet applied

    // player may be null (no player yet, or released at exit): then no song is open.
    CPlaybackRules(ISongPlayer* player, CSongMarks& marks, IPlaybackWindow& window);
    ~CPlaybackRules();
    CPlaybackRules(const CPlaybackRules&) = delete;
    CPlaybackRules& operator=(const CPlaybackRules&) = delete;
    void AttachPlayer(ISongPlayer* player) { m_playerPtr = player; }

    // --- The playback tick
    // WM_PLAYER_NOTIFY: code (PLAYER_TICK, PLAYER_OPENED, PLAYER_STATE, PLAYER_BLOCK) and value. Returns 1.
    long OnPlayerNotify(int code, long value);
    // 1 when this tick entered a loop from outside loops (or after a stop), else 0.
    int ApplyLoopRules(std::uint64_t bytes, double seconds);
    void FollowSettingsAtPosition(std::uint64_t bytes, double seconds);
    // The equaliser's bypass went off: the setting in force at the position applies again. Returns 1.
    long OnReapplyEqAtPosition();
    void PauseIfPlaying();
    void SeekWithoutNotify(std::uint64_t bytes);

    // The delay between loop repetitions that the player plays, followed by the
    // window's timer and ended by its input.
    bool IsInLoopGap() const { return m_gapActive; }
    void OnLoopGapTimer();  // the window's wait ends once the delay has been heard
    void EndLoopGap();      // Space or the left mouse button: the next pass starts now

    // --- Transport and position
    void OnPlay();
    void OnPause();
    void OnStop() { StopPlayback(1); }
    void StopPlayback(int resetDisplay);
    void UpdatePositionDisplay(int setSlider, int scrollMode, std::uint64_t bytes);
    void JumpToPosition(double seconds, int scrollMode);
    void NudgeBack(double seconds);
    void NudgeForward(double seconds);
    // The position slider's scroll branch (code: kEndTrack at the release).
    void OnPositionSliderScroll(int code);
    // The drag of the play head on the chart: each move at a time (clamped to the
    // song), then the release.
    void DragPlayheadMove(double seconds);
    void DragPlayheadRelease();
    // The play position in seconds: the position slider's bytes converted.
    double SliderSeconds() const;
    std::uint64_t SliderBytes() const;
    // Shows the settings in force at a time on the sliders, texts, equaliser
    // window (eqDisplayOnly) and vocal strip (vocalDisplayOnly); returns the loop index.
    int ShowSettingsAt(double seconds, int eqDisplayOnly, int vocalDisplayOnly);

    // --- Tempo, pitch and tuning
    void ApplyPitch(int textOnly);
    void ApplyTempo(int textOnly);
    void ApplyTempoAndPitch(int textOnly) {
        ApplyPitch(textOnly);
        ApplyTempo(textOnly);
    }
    // Stores the value at the play position with a project step and makes it audible.
    void SetTempoValue(int tempo);
    void SetPitchValue(int cents);
    // The tempo step buttons: as SetTempoValue without the project step (the
    // button's release records it).
    void StepTempo(int step);
    void StepPitch(int step) { SetPitchValue(m_pitch + step); }
    // The slider's value: shown while the thumb moves, stored and heard at kEndTrack.
    void OnTempoSliderScroll(int code, int tempo);
    void OnPitchSliderScroll(int code, int cents);
    void CycleTuning();
    int GetTempo() const { return m_tempo; }  // hundredths of a percent
    int GetPitch() const { return m_pitch; }  // cents
    int GetTuningCents() const { return m_tuningCents; }
    // Restart at the position heard before a change (taken with GetPositionBytes
    // first), or a pending restart when the player is not active.
    void CommonRestart(std::uint64_t bytesBefore);

    // --- Loop and marker commands at the play position (beep when there is
    // nothing to work on)
    void OnLoopControlsOn();
    void OnLoopControlsOff();
    void EnsureLoopControlsOn();
    SLoopValues NewLoopValues() const;
    void OnLoopCreateStart() { LoopStartAt(SliderSeconds()); }
    void OnLoopCreateEnd() { LoopEndAt(SliderSeconds()); }
    // A loop edge at a time (also from the chart's clicks); true when the loop
    // became complete (then selected, loop controls on, a project step).
    bool LoopStartAt(double seconds);
    bool LoopEndAt(double seconds);
    void OnLoopPrev();
    void OnLoopPrevPrev();
    void OnLoopNext();
    void OnLoopNextNext();
    void OnLoopDelete();
    void DeleteLoopByIndex(int index);
    void DeleteAllLoops();
    void OnAddMarker();   // button: a project step also after a refusal
    void AddMarkerKey();  // key M: a step only when the marker was added
    // Keys C and V on the marker or loop edge under the mouse (none: a beep).
    void NudgeTargetBack(const SChartDragTarget* target) { NudgeTarget(target, false); }
    void NudgeTargetForward(const SChartDragTarget* target) { NudgeTarget(target, true); }

    // --- Storing the equaliser setting and the vocal-reduction level at the
    // play position (the equaliser window and the vocal strip report them)
    void StoreEqAtPosition(const std::string& presetName, const CEqSettings* values);
    void StoreVocalLevelAtPosition(int level);

    // --- Play mode, formant, quality, volume and channels
    void OnSwitchToTranscribe();
    void OnSwitchToPerformance();
    // The project reader's and the settings' forms: no restart, no step.
    void SetPlayMode(int mode);
    // Formant preservation as a project says (off in Transcribe mode), shown and given to the player.
    void SetFormantValue(bool on);
    void OnFormantOn() { SetFormant(1); }
    void OnFormantOff() { SetFormant(0); }
    // A quality from the menu (300 to 303): nothing when it is the one in force;
    // else the player's options, a restart and the setting "processing_quality".
    void SetProcessingQuality(int quality);
    // The quality the settings start with (300 to 303): no restart, nothing written.
    void UseProcessingQuality(int quality);
    // The settings file a changed quality is saved in (empty: not saved).
    void SetSettingsPath(std::string path) { m_settingsPath = std::move(path); }
    // The volume slider's value (0 to 100): heard at once, shown as text.
    void SetVolume(int percent);
    void ApplyVolume() { SetVolume(m_volume); }
    void OnChannelSwitch(int button);  // the command ids 1023 to 1026
    // The player takes the quality, mode, formant and channels in force (a new song).
    void ApplySoundOptions();
    int GetPlayMode() const { return m_playMode; }
    bool IsFormantOn() const { return m_formantOn != 0; }
    int GetProcessingQuality() const { return m_processingQuality; }
    int GetVolume() const { return m_volume; }
    float GetVolumeFactor() const { return static_cast<float>(m_volume) / 100.0f; }
    bool IsLeftOff() const { return m_leftOff; }
    bool IsRightOff() const { return m_rightOff; }

    // --- The playing state that the window's other commands read or reset
    // A new song: nothing applied, no loop, no restart, drag or selection pending.
    void ResetForSong(double songSeconds);
    void SetSongSeconds(double seconds) { m_songSeconds = seconds; }
    double SongSeconds() const { return m_songSeconds; }
    // The loop being played (kNone when none is known yet, -1 outside loops).
    int CurrentLoop() const { return m_currentLoop; }
    // The loops changed under the play position: the next tick finds the loop anew.
    void ForgetCurrentLoop() { m_currentLoop = kNone; }
    // A loop edge dragged under the play position: its settings shown, its loop current.
    void ShowSettingsAtPlayPosition() { m_currentLoop = ShowSettingsAt(SliderSeconds(), 1, 1); }
    // The loop the loop commands and the export work on (-1 none).
    int SelectedLoop() const { return m_selectedLoop; }
    void SelectLoop(int index) { m_selectedLoop = index; }
    // A change waits for the next Play (or Pause) to be heard from the slider's position.
    bool IsRestartPending() const { return m_restartPending != 0; }
    // The position slider or the play head is being dragged (the display stays).
    bool IsDraggingPosition() const { return m_draggingPosition != 0; }
    // The settings last applied to the player (kNone: not yet since the last stop).
    int AppliedPitch() const { return m_appliedPitch; }
    int AppliedTempo() const { return m_appliedTempo; }
    int AppliedVocalLevel() const { return m_appliedVocalLevel; }

private:
    int m_currentLoop = kNone;
    int m_loopJumpPending = 0;
    int m_draggingPosition = 0;
    int m_restartPending = 0;
    int m_appliedPitch = kNone;
    int m_appliedTempo = kNone;
    int m_appliedVocalLevel = kNone;
    CEqSettings m_appliedEq;
    int m_displayTickCount = 0;  // ticks towards the next display refresh
    double m_songSeconds = 0.0;
    int m_selectedLoop = -1;
    std::int64_t m_loopPrevTick = -1;  // the last single press of loop-previous (-1 none)
    std::int64_t m_loopPrevPressTick = 0;

    void StoreAndRestart(bool tempo, int value, bool projectStep);
    // The loops the player takes and the snapshot its loop rules decide from (always
    // handed over with `restart`, before the player starts).
    void SyncLoopSpans(bool restart);
    // The stages' change for an equaliser setting and vocal level (IPlaybackWindow::SoundChangeAt).
    using SoundChangeFor = std::function<std::function<void()>(const CEqSettings&, int)>;
    void SendPassSnapshot(const SoundChangeFor& soundFor);
    // What a decided loop end brings is shown once the player says it is heard.
    void ShowHeardLoopAnswer();
    void ApplySettingsValues(int pitch, int tempo, const std::string& name, const CEqSettings& eq, int level);
    void SettleLoopAfterMove(double seconds);
    double NudgeBase() const;
    void NudgeTarget(const SChartDragTarget* target, bool forward);
    bool CompleteLoop(int result);
    void SetFormant(int on);
    // The time whose settings are heard at source position `bytes` (at `seconds`): the
    // end frame of a loop, where the player goes on after it, counts as after the loop.
    double HeardSettingsTime(std::uint64_t bytes, double seconds) const;
    // The sliders show a tempo and a pitch, which become the values in force.
    void ShowTempoAndPitch(int tempo, int cents);
    void ReadAppliedAt(double seconds);

    // The player, or a closed stand-in while there is none.
    ISongPlayer& Player() const;
    CSongMarks& m_marks;
    IPlaybackWindow& m_window;
    ISongPlayer* m_playerPtr;

    double m_jumpSeconds = -1.0;  // the time the last jump chose (-1 none)

    // The player's loop decisions; what was last handed to them and the player.
    std::shared_ptr<CLoopPassRules> m_passRules;
    int m_marksListener = 0;
    int m_marksVersion = 0;  // counts the marks' changes
    int m_sentMarksVersion = -1;
    int m_sentTuning = 0;
    int m_sentPassesVersion = -1;
    std::vector<SLoopSpan> m_sentSpans;
    const void* m_sentStream = nullptr;
    const ISongPlayer* m_sentPlayer = nullptr;

    // The sound values in force.
    int m_tempo = 10000;  // hundredths of a percent
    int m_pitch = 0;      // cents
    int m_tuningCents = 0;
    int m_playMode = 200;  // 200 Performance, 206 Transcribe
    int m_formantOn = 0;
    int m_processingQuality = 303;
    std::string m_settingsPath;
    int m_volume = 100;  // percent
    bool m_leftOff = false;
    bool m_rightOff = false;

    bool m_gapActive = false;  // the window waits while the player plays a delay
    double m_dragSeconds = -1.0;
    std::uint64_t m_dragBytes = 0;
};
