#pragma once
// CStretchRenderer: the player's render. A feeder thread runs the stretch engine over
// the song and queues its output on the push stream as 16-bit PCM, a bounded lead
// ahead of the device (it waits for room, never renders the whole song ahead):
//
//   decode stream (float) -> ReadSource -> stretch engine -> feeder -> push stream
//
// A run of the engine goes from one song frame at one set of settings up to where
// CLoopControl says it stops for a loop. At a loop's end the rules the owner handed
// over decide on the feeder what follows (another pass, a delay of silence first, or
// playing on), once the end is near enough to be heard; a loop played into from
// before it at settings of its own starts its first pass at its start frame.
// Either is a seam at an output frame: the effect stages' change that comes with it
// is a position sync of the output there, so it is heard from that very frame. A
// loop's next pass (or the song after the loop) is rendered from a little before its
// first song frame on, and that lead-in cross-fades with the last frames of the pass
// before, so the first frame (a loop's downbeat) is heard at full level at the seam's
// frame and nothing clicks; a loop entered at settings of its own, and a pass after a
// delay, fade in.
// A change of settings while playing (RequestSwitch) restarts the engine a moment
// ahead of what the device has taken (a lead that follows the render times and the
// scheduling delays measured) and cross-fades the old sound, kept in a history ring,
// into the new one. A jump while playing (Jump) goes the same way: the old sound
// plays on until the new one, rendered meanwhile, joins it a moment ahead of what the
// device has taken. Every run, delay and seam queued goes to COutputTimeline, which
// tells the owner what is heard at any output frame. All positions are frames.
//
// Threads:
//   owner   the public calls. Open, Release, Start, Jump, Stop,
//           ClearPauseSync and DropSeamsFrom touch the feeder's state, so only while no feeder runs
//           (Start hands that state over with the thread's start, Stop joins it).
//           RequestSwitch and RequestEndDelay start a feeder that has ended again.
//   feeder  the private calls, DropSeamsFrom, and ReadSource and ReadAfterLimit: the
//           engine's read callbacks run inside Process, on the feeder. The loop rules'
//           AtLoopEnd and TakeBack are called here, their Restart at Start.
//   device  runs the seams' syncs and the pause at a loop's end (they only store).
// Shared between owner and feeder: the requests, the decision ids, the formant rule
// and the progress are atomics; the requested and the rendered settings are under
// m_settingsLock, the loop rules and the decision under m_answerLock (m_wakeCv wakes
// the feeder for a request); m_doneLock orders the feeder's end against a request
// that starts it again. No lock is held while the engine renders or the feeder sleeps.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/OutputStream.h"
#include "platform/stretch/StretchEngine.h"
#include "engine/LoopControl.h"
#include "engine/OutputTimeline.h"
#include "engine/PlayerMessages.h"
#include "engine/SongPlayer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QObject;

namespace vl4::engine {

// Size of the player's buffers (and the most the engine reads in one call).
inline constexpr long kPlayerBlockFrames = 16384;
// Output frames the feeder asks the engine for at a time: small enough that a stop or
// a restart never waits long for the block in progress.
inline constexpr long kFeederChunkFrames = 2048;
// While less than this is queued the feeder renders in blocks of kShallowChunkFrames.
inline constexpr int kShallowQueueMs = 200;
inline constexpr long kShallowChunkFrames = 512;
// How far the feeder may run ahead of what is heard (seconds of output).
inline constexpr double kPlayerLeadSeconds = 4.0;
// Length of the cross-fade at a restart while playing.
inline constexpr int kRestartFadeMs = 100;
// Length of the ramps that keep a pause or a resume from clicking, and of the
// cross-fade that joins two runs at a seam or a jump.
inline constexpr int kDeclickMs = 4;
// A run joined to the sound before it is rendered from a little ahead of its first
// frame (a lead-in), of which only the last kDeclickMs is heard, under that sound.
// The lead-in is this many output frames longer than the cross-fade, and stands in
// for the end of the engine's starting silence (ITimeStretchEngine::SetLeadIn).
inline constexpr long kJoinLeadInSpare = 64;
// A pass at the settings of the pass before starts where that one started, moved by
// whole steps of this to reach back at most kJoinLeadInMostFrames (at 100 %; more at a
// faster tempo, fewer at a slower one).
inline constexpr long kJoinLeadInAlign = 4096;
inline constexpr long kJoinLeadInMostFrames = 32768;
// How far ahead of what the device has taken a change of settings is made, for the
// engine's restart and render while the old sound still plays (at least, at most): it
// follows how long the last restarts took to render and how long requests waited for
// the feeder, so that a change is heard soon after it is asked for and a busy machine
// still gets the new sound queued in time.
inline constexpr int kSwitchLeadMs = 150;
inline constexpr int kSwitchLeadMinMs = 8;
// How long the feeder sleeps at a time while the output queue is full.
inline constexpr int kRoomWaitMs = 2;
// The longest the feeder sleeps before it looks at the device's progress again while
// it waits to ask about a loop's end or for the answer (answers and requests wake it).
inline constexpr int kAnswerWaitMs = 20;
// How long before a loop's end is heard the player asks what follows.
inline constexpr int kLoopQuestionMs = 1000;
// The most the player changes: tempo in percent, the pitch shift either way in
// semitones, and the delay before a loop's next pass in seconds.
inline constexpr double kMinTempoPercent = 10.0;
inline constexpr double kMaxTempoPercent = 400.0;
inline constexpr double kMaxShiftSemitones = 24.0;
inline constexpr double kMaxLoopDelaySeconds = 60.0;
// The formant value meaning "1/pitch" (formants stay where they were).
inline constexpr double kFormantOneOverPitch = -9876.0;

// Reads up to min(frames, maxFrames) interleaved float frames of `stream` into
// `buffer`; returns the frames read, or -1 at the end of the stream or on an error.
// Frames it did not read are never handed out (no stale samples at the song's end).
long ReadStreamFrames(audio::DecodeStream* stream, float* buffer, long frames, long maxFrames);

// The engine's factors for a run: output duration / song duration, the frequency
// ratio, and the formant factor.
struct SRunSettings {
    double time = 1.0, pitch = 1.0, formant = 1.0;
    bool operator==(const SRunSettings&) const = default;
};

// The factors for a tempo in percent (clamped to 10-400) and a pitch in semitones and
// cents (semitones clamped to 24 either way, cents to 100); with formants kept,
// `formantValue` (kFormantOneOverPitch: 1 / pitch) is the formant factor, else 1. The player's own settings go through the same sums, so that
// equal settings compare equal.
SRunSettings RunSettingsFor(double tempoPercent, double semitones, int cents, bool preserveFormant,
                            double formantValue);

}  // namespace vl4::engine

// Everything that belongs to the open file (the player's; the renderer works on it).
struct SPlayerStreams {
    std::unique_ptr<vl4::audio::DecodeStream> hDecode;
    std::unique_ptr<vl4::stretch::ITimeStretchEngine> hEngine;
    std::unique_ptr<vl4::audio::PushStream> hOutput;
    vl4::audio::StreamInfo info;  // of the decode stream (originalBits 16 when the codec has none)
};

namespace vl4::engine {

class CStretchRenderer {
public:
    // `notify` posts PLAYER_BLOCK to the owner; it, the streams, loops and timeline are the player's and outlive the renderer.
    CStretchRenderer(SPlayerStreams& streams, CLoopControl& loops, COutputTimeline& timeline,
                     const CPlayerNotifier& notify, vl4::audio::AudioDevice* device);
    ~CStretchRenderer();
    CStretchRenderer(const CStretchRenderer&) = delete;
    CStretchRenderer& operator=(const CStretchRenderer&) = delete;

    // ---- owner, while no feeder runs
    // Sizes the buffers for the streams just opened (a song of `lengthFrames`, 0 when
    // unknown); Release frees them.
    void Open(FramePos lengthFrames);
    void Release();
    // Starts a feeder at song frame `start` with `run`; `fadeTail` (the sound that was
    // to be heard next) fades out under the new sound.
    void Start(FramePos start, const SRunSettings& run, std::vector<std::int16_t> fadeTail);
    // While the output plays on: starts a feeder that goes on at song frame `start`
    // with `run` a moment ahead of what the device has taken, cross-faded from the
    // sound queued. Until then the position heard from output frame `heard` on is `start`.
    // The seams and the pause queued must be dropped first (DropSeamsFrom(0), ClearPauseSync).
    void Jump(FramePos start, const SRunSettings& run, FramePos heard);
    // Stops the feeder and waits for it (also one that has ended).
    void Stop();
    // Takes off the pause that a loop's end set on the output.
    void ClearPauseSync();

    // ---- owner
    bool Started() const { return m_started; }
    // Settings to go on with from a moment ahead of what is heard.
    void RequestSwitch(const SRunSettings& settings);
    // Ends the silence between two passes being heard: the next pass starts at once.
    void RequestEndDelay();
    // The rules that decide each loop's end (none: loops play straight on).
    void SetLoopRules(std::shared_ptr<ILoopRules> rules);
    // The settings the feeder last started a run with.
    SRunSettings RenderedSettings() const;
    // The settings of a switch asked for whose run has not been started yet.
    std::optional<SRunSettings> SwitchUnderWay() const;
    // Formants kept, and the formant value, for the loops' passes.
    void SetFormantRule(bool preserve, double value);
    // How late the machine lets the feeder run after a wait (ms); while no feeder runs.
    double SchedulingDelayMs() const { return m_schedDelayMs; }
    // Output frames queued by the current feeder, and whether it has ended.
    std::uint64_t RenderedFrames() const { return m_renderedFrames.load(); }
    bool Finished() const { return m_feederDone.load(); }

    // ---- owner (with no feeder running) or feeder
    // Takes back the seams from output frame `from` on (their sound was taken back).
    void DropSeamsFrom(FramePos from);

    // ---- feeder: the engine's read callbacks
    long ReadSource(float* buffer, long frames);
    // The song after a loop's stop, for the engine to flush its last windows with.
    long ReadAfterLimit(float* buffer, long frames);

private:
    // How a step of the render went on.
    enum class Step { Next, Again, Stop };

    // The feeder's course: a start, a resume after the song's end, a jump.
    enum class Begin { Start, Resume, Jump };
    void FeederThread(std::vector<std::int16_t> fadeTail, Begin begin);
    bool RenderToEnd();
    bool MayEnd();
    void BeginRunCount(bool first);
    void BeginRunCount(bool first, FramePos from);
    Step ServeRequest();
    Step RenderChunk();
    void FadeFromRestart(float* frames, long from, long count);
    void RaisePriority();
    Step EnterLoop();
    Step TakeLoopEnd();
    bool FlushHold(bool rampOut, bool whole = false);

    // Runs joined to the sound before them.
    long StartJoinedRun(FramePos target, const SRunSettings& settings, bool byLoop, FramePos out, long extra,
                        bool likeLastRun);
    bool CrossFadeHold(const float* leadIn, long count);
    bool JoinRun(FramePos target, const SRunSettings& settings, bool byLoop);
    bool JumpNow(FramePos target, const SRunSettings& settings);
    bool JumpAt(FramePos planned, FramePos target, const SRunSettings& settings, long first, bool* done);

    // Runs, queueing and waits.
    void StartRun(FramePos src, const SRunSettings& settings, bool byLoop = false);
    void StartRunAt(FramePos out, FramePos src, FramePos leadIn, const SRunSettings& settings, bool byLoop,
                    bool leadInAsStart = false);
    // The timeline's segment of a run whose song frame `src` is heard from output frame `out`.
    void AddRunSegment(FramePos out, FramePos src, const SRunSettings& settings, bool byLoop, bool held);
    bool PushFrames(float* frames, long count, bool whole = false);
    bool PushSilence(std::uint64_t frames);
    void WaitForRoom();
    void NoteSchedulingDelay(double lateMs);
    long NextChunk() const;
    void PostProgress();
    void WakeFeeder();
    void Resume();

    // Loops.
    // Waits until a loop's end is near enough to be heard, then has the rules decide
    // what follows; false when a stop or a request comes first.
    bool WaitForAnswer(int spanId, SLoopAnswer* answer, long* question);
    std::shared_ptr<ILoopRules> LoopRules() const;
    // An answered loop end at output frame `out`: its effect change is synced to that frame.
    void AddSeam(long question, FramePos out, std::function<void()> atSeam);
    void PauseAt(FramePos out);
    // Runs `fn` when the output reaches frame `out` (a sync, returned), or now when the
    // output has taken that frame already.
    vl4::audio::SyncId SyncAt(FramePos out, std::function<void()> fn);
    bool EntryRestarts(const SLoopSpan& sp) const;
    SRunSettings SettingsFor(double tempoPercent, double semitones, int cents) const;

    // The switch to new settings.
    bool SwitchNow(const SRunSettings& settings, bool endDelay);
    double SwitchLeadMs(bool endDelay) const;
    bool SwitchAt(FramePos planned, const SRunSettings& settings, bool endDelay, long first, bool* done);
    std::optional<FramePos> MeetingSource(FramePos planned, bool endDelay) const;
    // A seam that a restart's render reached, added once the restart is queued.
    struct SeamAhead {
        long question = -1;
        FramePos out = 0;
        std::function<void()> atSeam;
    };
    bool RestartAt(FramePos out, FramePos src, const SRunSettings& settings, long first, long* got,
                   std::vector<SeamAhead>* seams);
    void CrossFadeSwitch(float* frames, long count);
    void NoteSwitchWait(double waitedMs);

    // Frames.
    FramePos SourceAtOutput(FramePos out) const;
    FramePos TakenFrame() const;
    FramePos PulledFrame() const;
    void RememberPushed(const std::int16_t* pcm, std::size_t samples);
    void CutHistoryAt(FramePos out);
    std::vector<std::int16_t> HistoryFrom(FramePos from, FramePos to) const;
    std::uint64_t OldestInHistory() const;

    // What the renderer works on (the player's).
    SPlayerStreams& m_streams;
    CLoopControl& m_loops;
    COutputTimeline& m_timeline;
    const CPlayerNotifier& m_notify;
    vl4::audio::AudioDevice* const m_device;

    // Owner: the thread and its stop.
    std::thread m_thread;
    bool m_started = false;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_feederDone{false};
    std::mutex m_doneLock;

    // Requests to the feeder: settings now (m_requested under m_settingsLock), the end
    // of a delay; m_wake for a request that does not concern the audio being queued.
    std::atomic<int> m_switchRequest{0};
    std::atomic<int> m_endDelayRequest{0};
    std::atomic<bool> m_wake{false};
    mutable std::mutex m_settingsLock;
    void ForgetSwitch();  // no switch is asked for any more
    SRunSettings m_requested;
    bool m_switchOpen = false;  // m_requested not yet started as a run
    std::chrono::steady_clock::time_point m_switchAskedAt;  // when the last switch was asked for
    SRunSettings m_rendered;  // the settings of the feeder's last run start
    std::atomic<bool> m_preserveFormant{false};
    std::atomic<double> m_formantValue{kFormantOneOverPitch};

    // The rules that decide each loop's end (under m_answerLock), the decision being
    // made (-1 none) and the one made, kept until its seam is queued.
    std::shared_ptr<ILoopRules> m_rules;
    std::atomic<long> m_question{-1};
    std::atomic<long> m_answered{-1};
    mutable std::mutex m_answerLock;
    std::condition_variable m_wakeCv;  // a request for the feeder
    SLoopAnswer m_answer;
    long m_questionSerial = 0;       // feeder
    vl4::audio::SyncId m_pauseSync = 0;  // feeder while it runs, else owner
    FramePos m_pauseFrame = 0;           // where that pause is (with m_pauseSync)

    // Progress for the owner.
    std::atomic<std::uint64_t> m_renderedFrames{0};
    // How much later than asked the feeder ran again after waiting for room (the
    // machine's scheduling delay): the feeder's, read by the owner while none runs.
    double m_schedDelayMs = 0.0;

    // ---- feeder only (set up by Start while no feeder runs)
    FramePos m_startFrame = 0;  // the song frame the first run starts at
    FramePos m_lengthFrames = 0;  // the song's (0 unknown)
    std::vector<float> m_out;   // engine output, kPlayerBlockFrames interleaved frames
    std::vector<std::int16_t> m_pcm;  // the same as 16-bit PCM
    // The next song frame read, where the run's reading stops (0: the song's end).
    FramePos m_srcPos = 0;
    FramePos m_readLimit = 0;
    // The first song frame of a joined run while its lead-in is read (0 none): no loop
    // stops or starts before it.
    FramePos m_leadInTo = 0;
    FramePos m_engineFrom = 0;  // the song frame the engine's run started reading at
    // The run's lead-in when the engine took it as the end of its starting silence (its
    // sounds then placed as in a run started after it), else 0.
    FramePos m_leadInAsStart = 0;
    long m_leadInFrames = 0;  // output frames of the last joined run's lead-in
    int m_limitSpan = -1;
    bool m_limitIsEntry = false;  // the run stops at a loop's start, not its end
    SRunSettings m_run;
    FramePos m_outFrames = 0;         // output frames queued in this run
    FramePos m_countFrom = 0;         // the output frame RenderedFrames counts from
    std::uint64_t m_rampInLeft = 0;   // frames of the next audio still to fade in
    bool m_renderCaughtUp = false;    // the queue was full since the last restart
    int m_blockCounter = 0;           // blocks queued since the start, for "Processing"
    // While a restart renders: where the seams its render reaches go (null: queued).
    std::vector<SeamAhead>* m_seamsAhead = nullptr;
    // The restart's cross-fade: the old sound that fades out under the first frames.
    std::vector<std::int16_t> m_fadeTail;
    // The run being rendered: where it started, what it rendered, its most (0 none).
    FramePos m_runStartSrc = 0;
    std::uint64_t m_runDone = 0;
    std::uint64_t m_runCap = 0;
    long m_chunk = 0;
    // The newest frames, held back from the queue so that a seam can still fade them out.
    std::vector<float> m_hold;
    long m_held = 0;
    // The last queued output (16-bit samples, a ring), to fade out at a restart.
    std::vector<std::int16_t> m_history;
    std::uint64_t m_historyWritten = 0;  // samples ever written in this run
    std::vector<std::int16_t> m_switchTail;  // old sound under a settings switch
    double m_switchRenderMs = 20.0;  // how long a restart's first block takes
    double m_switchWakeMs = 1.0;     // how long a request waits for the feeder
    bool m_priorityAsked = false, m_realtime = false;
    std::chrono::steady_clock::time_point m_lastRest;
};

}  // namespace vl4::engine
