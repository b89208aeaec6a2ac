/*
 * Stands in for the sound output and the window so that the playback rules can run without either,
 * on a clock moved by hand. A test calls the rules directly or lets Harness::Step advance the
 * time; Step moves the player's position and passes ticks and state changes to the rules. The
 * rules answer through the two interfaces, where the fakes store values and log calls in public
 * fields for the test to read. Neither fake calls the rules back, so whatever a real control or
 * timer would report has to come from the test or from Step.
 */
#pragma once
// A player that keeps time by ticks, a window that keeps its controls as
// values, and a harness that runs the playback rules on real song marks.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/Clock.h"
#include "platform/ui/MessageSink.h"
#include "practise/SongMarks.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"

namespace practise_test {

// 44,100 Hz stereo float: 8 bytes a frame.
inline constexpr double kRate = 44100.0;
inline constexpr std::uint64_t kFrameBytes = 8;
// 352,800 bytes a second, the factor between byte positions and seconds throughout the tests.
inline constexpr double kBytesPerSecond = kRate * kFrameBytes;
// The kind of equaliser value of this program (64 floats).
inline constexpr int kEqualiserKind = 2;

// Holds the transport state and a log of plays, and produces no sound. Its position changes only
// in Play, Stop and Harness::Step, and calls that act on the song return 0 while open is false.
class FakePlayer : public ISongPlayer {
public:
    // A copy of the settings at the moment of the play, so a test can tell which values were in
    // force then even if they changed later.
    struct PlayCall {
        std::uint64_t bytes;
        int seeking;
        double tempo;      // percent in force at the call
        double semitones;  // pitch in force
        int cents;
        std::int64_t clockMs;
    };

    bool open = true;
    int state = 0;  // 0 stopped, 1 playing, 3 paused
    std::uint64_t pos = 0;
    // The state last reported to the rules by Step. It differs from state between a change and its
    // report.
    int lastState = 0;
    int seeking = 0;
    // Non-zero silences ticks and state reports without stopping the song: Step still moves the
    // position.
    int suspended = 0;
    bool timerRunning = false;  // from Play to the next Stop
    // The part of a frame left over from the last step. At 100% a step is 220.5 frames, so steps
    // move 220 and 221 in turn; without the carry the song would lose half a frame each time.
    double frameCarry = 0.0;
    double length = 60.0;
    double tempo = 100.0;
    double semitones = 0.0;
    int cents = 0;
    std::vector<PlayCall> plays;
    int pauseOutputs = 0;
    int toggles = 0;
    int stops = 0;

    // Cuts down to a whole frame, so a position never falls inside one: 0.099 s is 4,365.9 frames,
    // held as 4,365 or 34,920 bytes. Expects s not to be negative; SecondsToBytes turns such
    // values away first.
    static std::uint64_t Bytes(double s) {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(s * kRate)) * kFrameBytes;
    }
    std::uint64_t LengthBytes() const { return Bytes(length); }

    int Open(const std::string&, int, int, int) override { return 0; }
    int Close() override { return 1; }
    int IsOpen() const override { return open; }
    int IsActive() const override { return open && state == 1; }
    int IsStopped() const override { return open && state == 0; }
    int IsPaused() const override { return open && state == 3; }
    std::int64_t GetPositionBytes() const override { return open ? static_cast<std::int64_t>(pos) : 0; }
    std::uint64_t GetLengthBytes() const override { return LengthBytes(); }
    std::uint64_t GetLengthFrames() const override { return LengthBytes() / kFrameBytes; }
    int GetSampleRate() const override { return static_cast<int>(kRate); }
    int GetChannels() const override { return 2; }
    int GetBitsPerSample() const override { return 16; }
    vl4::audio::DecodeStream* DecodeStream() const override { return nullptr; }
    int IsNotifySuspended() const override { return suspended; }
    double GetPositionSeconds() const override { return open ? pos / kBytesPerSecond : 0.0; }
    std::int64_t SecondsToBytes(double s) const override {
        if (!open || s < 0) return -1;
        return static_cast<std::int64_t>(Bytes(s));
    }
    double BytesToSeconds(std::uint64_t b) const override { return open ? b / kBytesPerSecond : 0.0; }
    double GetLengthSeconds() const override { return open ? length : 0.0; }
    int Play(std::uint64_t start) override {
        if (!open) return 0;
        // Starting at 0 without the seeking flag is refused while the song plays. A refused call
        // is not logged, so plays counts only the starts that took effect.
        if (seeking == 0 && start == 0 && state == 1) return 0;
        plays.push_back({start, seeking, tempo, semitones, cents, vl4::sys::CurrentClock().NowMs()});
        pos = start;
        state = 1;
        suspended = 0;
        // Undoes the silence left by a pause and starts the timer, without which Step would
        // deliver no ticks for this play.
        timerRunning = true;
        frameCarry = 0.0;
        return 1;
    }
    // Pausing also suspends the notifications, so no tick reaches the rules until the song
    // resumes. Position and timer are left alone, and nothing is added to plays.
    int TogglePause() override {
        if (!open) return 0;
        ++toggles;
        if (state == 1) {
            suspended = 1;
            state = 3;
        } else {
            suspended = 0;
            state = 1;
        }
        return 1;
    }
    int Stop() override {
        if (!open) return 0;
        ++stops;
        state = 0;
        pos = 0;
        // With the timer off, a stop made by the rules is not reported back to them. A song that
        // plays out keeps its timer, and so its stop is reported.
        timerRunning = false;
        return 1;
    }
    // Unlike TogglePause this leaves the notifications on, so ticks go on arriving while the
    // position stands still.
    void PauseOutput() override {
        ++pauseOutputs;
        if (state == 1) state = 3;
    }
    int GetLastChannelState() const override { return lastState; }
    void SetSeeking(int s) override { seeking = s; }
    int SetPitch(double s, int c) override {
        // Written as a negated range so that NaN is refused too. A refused value returns 0 and
        // leaves both semitones and cents as they were.
        if (!(s >= -24 && s <= 24)) return 0;
        semitones = s;
        cents = c;
        return 1;
    }
    int SetTempo(double p) override {
        // Percent, not the hundredths used by the rules: 10 to 400 here matches a slider value of
        // 1000 and up.
        if (!(p >= 10 && p <= 400)) return 0;
        tempo = p;
        return 1;
    }
    void SuspendNotify(int s) override { suspended = s; }
    unsigned quality = 302, mode = 200;
    int formant = 0, recreates = 0, leftOff = 0, rightOff = 0;
    float volume = 1.0f;
    void SetProcessingOptions(unsigned q, unsigned m) override {
        // All bits set means leave this option as it is, so either one can be changed alone.
        if (q != 0xFFFFFFFFu) quality = q;
        if (m != 0xFFFFFFFFu) mode = m;
    }
    void SetFormantPreserve(int f) override { formant = f; }
    void SetFormantValue(double) override {}
    void RequestEngineRecreation() override { ++recreates; }
    void SetVolume(float v) override { volume = v; }
    void SetChannelMode(int l, int r) override {
        leftOff = l;
        rightOff = r;
    }
};

// Keeps the last value of each control and counts or logs the calls whose number matters. Writing
// a field from a test acts like moving a control silently; the rules learn of it when they read it
// or when their handler is called.
class FakeWindow : public IPlaybackWindow {
public:
    std::int64_t positionSlider = 0;
    int pitchSlider = 0;
    int tempoSlider = 10000;
    std::string pitchText = "Pitch: 0.00", tempoText = "Tempo: 100.00%", positionText, statusText, tuningText;
    int positionTextUpdates = 0;
    struct EqCall {
        std::string name;
        int displayOnly;
    };
    std::vector<EqCall> eqCalls;
    std::vector<std::pair<int, int>> vocalCalls;
    bool repeatOn = false;
    int projectSteps = 0;
    bool inGap = false;
    int gapBegins = 0;
    int gapSliceMs = 0;
    std::int64_t gapBeganMs = 0;

    double chartPosition = 0.0;
    int chartRefreshes = 0;
    void ShowChartPosition(double seconds, int) override { chartPosition = seconds; }
    void RefreshChart(int) override { ++chartRefreshes; }
    std::int64_t GetPositionSlider() const override { return positionSlider; }
    void SetPositionSlider(std::int64_t p) override { positionSlider = p; }
    // Clamped on the way in, so the stored slider value is within range even if the caller's is
    // not. The texts are stored as given.
    void SetPitchSlider(int c) override { pitchSlider = practise::ClampPitch(c); }
    void SetTempoSlider(int t) override { tempoSlider = practise::ClampTempo(t); }
    void SetPitchText(const std::string& t) override { pitchText = t; }
    void SetTempoText(const std::string& t) override { tempoText = t; }
    void SetPositionText(const std::string& t) override {
        positionText = t;
        ++positionTextUpdates;
    }
    void SetStatusText(const std::string& t) override { statusText = t; }
    void SetTuningText(const std::string& t) override { tuningText = t; }
    void ApplyEqSettings(const std::string& name, const CEqSettings&, int displayOnly) override {
        // Logs just the preset name and the display flag; the equaliser values themselves are not
        // kept.
        eqCalls.push_back({name, displayOnly});
    }
    void SetVocalLevel(int level, int displayOnly) override { vocalCalls.push_back({level, displayOnly}); }
    bool IsSongRepeatOn() const override { return repeatOn; }
    void RecordProjectStep() override { ++projectSteps; }
    // Only notes the wait and when it began. No timer is started: Step calls the gap handler at
    // every 5 ms step, whatever slice was asked for.
    void BeginLoopGapWait(int sliceMs) override {
        inGap = true;
        ++gapBegins;
        gapSliceMs = sliceMs;
        gapBeganMs = vl4::sys::CurrentClock().NowMs();
    }
    void EndLoopGapWait() override { inGap = false; }
    bool loopControlsOn = true;
    std::string loopControlsText = "Loop Controls: Off";
    bool IsLoopControlsOn() const override { return loopControlsOn; }
    void ShowLoopControls(bool on, const std::string& text) override {
        loopControlsOn = on;
        loopControlsText = text;
    }
    std::string GetDefaultPresetName() const override { return "Flat"; }
    int playModeShown = 200;
    bool formantEnabled = true, formantShownOn = false;
    std::string volumeText = "100%";
    bool leftOffShown = false, rightOffShown = false;
    void ShowPlayMode(int mode) override { playModeShown = mode; }
    void ShowFormant(bool enabled, bool on) override {
        formantEnabled = enabled;
        formantShownOn = on;
    }
    void SetVolumeText(const std::string& t) override { volumeText = t; }
    void ShowChannels(bool l, bool r) override {
        leftOffShown = l;
        rightOffShown = r;
    }
};

// Loop values as a test writes them.
struct LoopSpec {
    double start, end;
    int repeat = -1;
    int delay = 0;
    int tempo = 10000;
    int pitch = 0;
    int bypass = 0;
    int stOff = 1;
    int stStart = 10000, stEnd = 10000, stPercent = 0;
    int vrLevel = 0;
};

class Harness {
public:
    vl4::ui::ScriptedMessageSink sink;  // the lists' refusals beep
    vl4::sys::ManualClock clock;
    CSongMarks marks;
    FakePlayer player;
    FakeWindow window;
    // Declared last because it holds on to the player, marks and window above: members are built
    // in order of declaration and destroyed in reverse, so it never outlives them.
    CPlaybackRules rules{&player, marks, window};

    // The length goes to the marks, the player and the rules alike. If they differed, loop limits,
    // wrapping and the end of the song would no longer agree.
    explicit Harness(double length = 60.0) {
        marks.InitEqSettings(kEqualiserKind);
        marks.SetSongLength(length);
        player.length = length;
        rules.SetSongSeconds(length);
    }

    int AddLoop(const LoopSpec& s) {
        SLoopValues v;
        v.tempo = s.tempo;
        v.pitch = s.pitch;
        v.repeatCount = s.repeat;
        v.delay = s.delay;
        v.bypass = s.bypass;
        v.stOff = s.stOff;
        v.stStartTempo = s.stStart;
        v.stEndTempo = s.stEnd;
        v.stPercentChange = s.stPercent;
        v.vrLevel = s.vrLevel;
        // The start goes in before the end, both with the same values. The index returned is
        // simply that of the last loop in the list, or -1 if the list is empty.
        marks.SetNewLoopStart(s.start, v);
        marks.SetNewLoopEnd(s.end, v);
        return marks.Loops().GetCount() - 1;
    }

    // Play from a time as a user does: move there while stopped, then Play.
    void PlayFrom(double seconds) {
        rules.JumpToPosition(seconds, 0);
        rules.OnPlay();
    }

    // One 5 ms step of the player's timer: the output advances at the tempo,
    // a played-out output reports its stop, and a tick is delivered unless the
    // timer is silenced. During a loop delay the window's timer runs instead.
    void Step() {
        clock.now += 5;
        // Returns before the song is moved: during the delay the clock runs on, but there is
        // neither progress nor a tick.
        if (rules.IsInLoopGap()) {
            rules.OnLoopGapTimer();
            return;
        }
        if (player.state == 1) {
            // At 70% a step is 154.35 frames: 154 are moved now and 0.35 is carried to the next
            // step.
            const double frames = 0.005 * player.tempo / 100.0 * kRate + player.frameCarry;
            const auto whole = static_cast<std::uint64_t>(frames);
            player.frameCarry = frames - static_cast<double>(whole);
            player.pos += whole * kFrameBytes;
            if (player.pos >= player.LengthBytes()) {
                // Held at the end, since the last step may overshoot. The timer stays on, so the
                // rules still get a tick and then the report of state 0.
                player.pos = player.LengthBytes();
                player.state = 0;
            }
        }
        // The player's timer: a tick, then the output's state when it changed.
        if (player.suspended || !player.timerRunning) return;
        rules.OnPlayerNotify(practise::PLAYER_TICK, 0);
        // Checked again because the rules may have paused or stopped the player while handling the
        // tick, and then no state report may follow.
        if (player.suspended || !player.timerRunning) return;
        if (player.state != player.lastState && player.seeking == 0) {
            // Stored before the call, so the rules already see the new state through
            // GetLastChannelState and a change is reported once. While seeking is set, the report
            // waits.
            player.lastState = player.state;
            rules.OnPlayerNotify(practise::PLAYER_STATE, player.state);
        }
    }

    // Runs for a stretch of wall-clock time.
    void Run(double seconds) {
        // Rounded, because a quotient such as 0.1 / 0.005 can come out just under a whole number
        // and a plain cast would then drop a step.
        const int steps = static_cast<int>(std::lround(seconds / 0.005));
        for (int i = 0; i < steps; ++i) Step();
    }

    double Heard() const { return player.pos / kBytesPerSecond; }
    // The restarts made with the seeking flag, in seconds.
    std::vector<double> SeekTimes() const {
        std::vector<double> v;
        // Leaves out plays made without the flag, such as one from the beginning after a stop. The
        // times are in the order of the calls.
        for (const auto& p : player.plays)
            if (p.seeking) v.push_back(p.bytes / kBytesPerSecond);
        return v;
    }
};

}  // namespace practise_test
