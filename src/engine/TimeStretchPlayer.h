#pragma once
// CTimeStretchPlayer: the song player. It plays one audio file with tempo and pitch
// changed independently (with optional formant preservation and a chosen processing
// quality):
//
//   decode stream (float) -> read callback -> stretch engine -> feeder thread
//       -> 16-bit PCM -> push stream on the output device
//
// Loops are taken in the feeder, exact to the frame whatever the device's buffer: a
// run of the engine stops at a loop's end frame, the owner says what follows (another
// pass, a delay of silence first, or playing on), and the next run starts at the
// loop's start. Playing into a loop from before it, a run stops at the loop's start
// frame too when the loop has settings of its own, and the first pass starts there
// at them. A map from output frames back to song frames gives the position
// heard. A change of tempo or pitch while playing takes back the queued output a
// moment ahead of the device and goes on from that very song frame.
//
// What follows a loop's end, and a loop entered from before it, is a seam at an
// output frame: the effect stages' change that came with it (SLoopAnswer::atSeam,
// SLoopSpan::atEntry) is a position sync of the output at that frame, so it is heard
// from that very frame; HeardLoopAnswer tells the owner when an answered end is heard,
// so that it shows the new settings then. Seams in output that is taken back go with it.
//
// A 5 ms timer posts WM_PLAYER_NOTIFY to the owner while a song plays. The feeder
// keeps a bounded lead of a few seconds over what the device has played (it waits
// for room in the output queue), never the whole rest of the song. It asks for
// real-time priority (platform/audio/ThreadPriority.h), measures how late the machine
// lets it run after a wait and keeps its switch point and start fill beyond that.
//
// Units: a source position is a byte offset in the decode stream (4 x channels bytes
// a frame, always a whole frame here); the output carries 16-bit samples
// (2 x channels bytes a frame). The time factor is output duration / source duration
// (100 / tempo percent), the pitch factor a frequency ratio.
//
// Threads: every call belongs to the owner's thread (the UI). The feeder renders,
// queues and takes the loops; it reads the spans and answers the owner hands over
// (under their locks) and writes the output map and the seams (m_timeline),
// which the owner reads for the position heard. The timer only posts to the owner.
// The device's thread mixes the output and runs the seams' syncs: they only store.
// What the queued output holds, frame by frame, is kept by COutputTimeline
// (engine/OutputTimeline.h), where a run stops for a loop by CLoopControl
// (engine/LoopControl.h), both in frames (FramePos); bytes only at this class's calls.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/OutputStream.h"
#include "platform/stretch/StretchEngine.h"
#include "platform/sys/PeriodicTimer.h"
#include "platform/ui/Messages.h"
#include "engine/LoopControl.h"
#include "engine/OutputTimeline.h"
#include "engine/SongPlayer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace vl4::engine {
// The player's message to its owner and its codes (wParam); lParam as listed.
inline constexpr std::uint32_t WM_PLAYER_NOTIFY = vl4::ui::kWmUser + 200;
inline constexpr int PLAYER_TICK = 200;    // lParam 0; every 5 ms while the timer runs
inline constexpr int PLAYER_OPENED = 201;  // lParam 0; end of Open with notify set
inline constexpr int PLAYER_STATE = 202;   // lParam the output's new state (0 stopped, 1 playing, 2 stalled, 3 paused)
inline constexpr int PLAYER_BLOCK = 203;   // lParam the block just queued from 0; -1 when all is rendered

// Results of Open.
inline constexpr int kOpenOk = 0;
inline constexpr int kOpenAlreadyOpen = -2;
inline constexpr int kOpenCannotDecode = -3;
inline constexpr int kOpenBadChannels = -4;
inline constexpr int kOpenNoEngine = -5;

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
// Length of the ramps that keep a pause, a resume or a loop's seam from clicking.
inline constexpr int kDeclickMs = 4;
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
// The formant value meaning "1/pitch" (formants stay where they were).
inline constexpr double kFormantOneOverPitch = -9876.0;

// Reads up to min(frames, maxFrames) interleaved float frames of `stream` into
// `buffer`; returns the frames read, or -1 at the end of the stream or on an error.
// Frames it did not read are never handed out (no stale samples at the song's end).
long ReadStreamFrames(audio::DecodeStream* stream, float* buffer, long frames, long maxFrames);

// The read callback that an export hands to its own engine: reads `stream` (float
// samples) and never asks for more than `maxFrames` (the caller's buffer) at a time.
// Pass the same maxFrames as EngineSetup::maxReadFrames. The stream must outlive the engine.
stretch::ReadCallback ExportReadCallback(audio::DecodeStream* stream, long maxFrames);
}  // namespace vl4::engine


// Everything that belongs to the open file.
struct SPlayerStreams {
    std::unique_ptr<vl4::audio::DecodeStream> hDecode;
    std::unique_ptr<vl4::stretch::ITimeStretchEngine> hEngine;
    std::unique_ptr<vl4::audio::PushStream> hOutput;
    std::vector<float> pOut;          // engine output, kPlayerBlockFrames interleaved frames
    std::vector<std::int16_t> pPcm;   // the same as 16-bit PCM
    vl4::audio::StreamInfo info;      // of the decode stream (originalBits 16 when the codec has none)
};

class CTimeStretchPlayer : public ISongPlayer {
public:
    // `owner` (a QObject that is also a vl4::ui::MessageHandler) receives WM_PLAYER_NOTIFY.
    // `device` plays the output; DefaultDevice() when null.
    explicit CTimeStretchPlayer(QObject* owner, vl4::audio::AudioDevice* device = nullptr);
    ~CTimeStretchPlayer() override;
    CTimeStretchPlayer(const CTimeStretchPlayer&) = delete;
    CTimeStretchPlayer& operator=(const CTimeStretchPlayer&) = delete;

    // 0 opened; -2 a file is already open; -3 the file cannot be decoded (or no output
    // stream can be made on the device); -4 no channels or more than two; -5 the
    // engine cannot be created. quality 300-303, mode 200/206 (not stored: callers
    // call SetProcessingOptions with the same values). notify: post PLAYER_OPENED.
    int Open(const std::string& path, int quality, int mode, int notify) override;
    // 1, or 0 when nothing was open. Always stops the timer and the feeder.
    int Close() override;

    // Starts at source byte `start` (rounded down to a frame, limited to the length).
    // Refused (0) when m_seeking is 0, start is 0 and the output is playing. A restart
    // while playing cross-fades the old sound out over 100 ms under the new one.
    // 0 also when a requested engine re-creation fails (playback is then undisturbed).
    int Play(std::uint64_t start) override;
    // Stops and rewinds to 0.
    int Stop() override;
    // Pauses when playing, otherwise resumes.
    int TogglePause() override;

    int IsOpen() const override;
    int IsPlaying() const;  // state 1
    int IsActive() const override;   // state 1 or 2
    int IsPaused() const override;   // state 3
    int IsStopped() const override;  // state 0
    int GetLastChannelState() const override { return m_lastState.load(); }

    // 0xFFFFFFFF (-1) leaves a value unchanged. Used at the next engine re-creation.
    void SetProcessingOptions(std::uint32_t quality, std::uint32_t mode) override;
    // 1 and factor 2^((semitones + cents / 100) / 12); 0 when semitones is outside
    // [-24, 24] or not a number. Takes effect at the next Play.
    int SetPitch(double semitones, int cents) override;
    // 1 and time factor 100 / percent; 0 when percent is outside [10, 400] or not a number.
    int SetTempo(double percent) override;
    void SetFormantPreserve(int flag) override { m_preserveFormant = flag ? 1 : 0; }
    void SetFormantValue(double value) override { m_formantValue = value; }
    // Open player only: stores the volume and sets it on the output at once.
    void SetVolume(float volume) override;
    // Open player only: left off -> pan +1, right off -> pan -1, neither -> 0, both -> unchanged.
    void SetChannelMode(int leftOff, int rightOff) override;

    std::uint64_t GetLengthBytes() const override;
    double GetLengthSeconds() const override;
    std::uint64_t GetLengthFrames() const override { return m_lengthFrames; }
    std::int64_t GetStretchedLengthFrames() const;
    int GetSampleRate() const override;
    int GetChannels() const override;
    // The source position being heard.
    std::int64_t GetPositionBytes() const override;
    double GetPositionSeconds() const override;
    double BytesToSeconds(std::uint64_t bytes) const override;
    std::int64_t SecondsToBytes(double seconds) const override;

    // Factors and settings in force for the next Play.
    double GetPitchFactor() const { return m_pitchFactor; }
    double GetTimeFactor() const { return m_timeFactor; }
    int GetPreserveFormant() const { return m_preserveFormant; }
    float GetVolume() const { return m_volume.load(); }
    int GetQuality() const { return m_quality; }
    int GetPlayMode() const { return m_playMode; }
    // The formant factor that the next Play gives the engine.
    double FormantFactorForPlay() const;

    // What owners attach to (valid from Open to Close; null when closed): the decode
    // stream for the peak scan (only while stopped; Play always seeks it), the output
    // stream for the equaliser and vocal-reduction stages (attach after every Open),
    // the stream information (rate, channels, resolution).
    vl4::audio::DecodeStream* DecodeStream() const override { return m_pStreams->hDecode.get(); }
    vl4::audio::PushStream* OutputStream() const { return m_pStreams->hOutput.get(); }
    const vl4::audio::StreamInfo& Info() const { return m_pStreams->info; }
    vl4::stretch::ITimeStretchEngine* Engine() const { return m_pStreams->hEngine.get(); }

    // Progress of the current feeder: output frames queued, and whether it has ended.
    std::uint64_t GetRenderedFrames() const { return m_renderedFrames.load(); }
    bool FeederFinished() const { return m_feederDone.load(); }

    void PauseOutput() override;
    int GetBitsPerSample() const override;
    vl4::audio::EffectChain* OutputEffects() override;
    void SetLoopSpans(const std::vector<SLoopSpan>& spans) override;
    void SetLoopRules(std::shared_ptr<ILoopRules> rules) override;
    int IsLoopEndAhead() const override;
    long HeardLoopAnswer() const override;
    int IsInLoopDelay() const override;
    void EndLoopDelay() override;
    int ApplySettingsNow() override;

    void SetSeeking(int seeking) override { m_seeking = seeking; }
    void RequestEngineRecreation() override { m_recreateEngine = 1; }
    // 1 silences the player's timer (no message at all is posted while it is 1).
    void SuspendNotify(int suspend) override { m_suspendNotify = suspend; }
    int IsNotifySuspended() const override { return m_suspendNotify.load(); }

    // Written by the owner: 1 while it restarts the player at a position of its own
    // (no PLAYER_STATE is posted then); 1 to re-create the engine at the next Play.
    std::atomic<int> m_seeking{0};
    std::atomic<int> m_recreateEngine{0};
    std::atomic<int> m_suspendNotify{0};

private:
    struct SRunSettings {
        double time = 1.0, pitch = 1.0, formant = 1.0;
    };
    void FeederThread(std::vector<std::int16_t> fadeTail, bool resume);
    void ResumeFeeder();
    long ReadSource(float* buffer, long frames);
    // The song after a loop's stop, for the engine to flush its last windows with.
    long ReadAfterLimit(float* buffer, long frames);
    void StartRun(std::uint64_t src, const SRunSettings& settings, bool byLoop = false);
    bool PushFrames(float* frames, long count, bool whole = false);
    bool PushSilence(std::uint64_t frames);
    // Waits until a loop's end is near enough to be heard, then has the rules decide
    // what follows; false when a stop or a request comes first.
    bool WaitForAnswer(int spanId, SLoopAnswer* answer, long* question);
    std::shared_ptr<ILoopRules> LoopRules() const;
    // An answered loop end at output frame `out`: its effect change is synced to that frame.
    void AddSeam(long question, vl4::engine::FramePos out, std::function<void()> atSeam);
    // Takes back the seams from output frame `from` on (their sound was taken back).
    void DropSeamsFrom(vl4::engine::FramePos from);
    SRunSettings SettingsFor(double tempoPercent, double semitones, int cents) const;
    bool EntryRestarts(const SLoopSpan& sp) const;
    bool SwitchNow(const SRunSettings& settings, bool endDelay);
    void PostProgress();
    void WakeFeeder();
    void NoteSchedulingDelay(double lateMs);
    vl4::engine::FramePos SourceAtOutput(vl4::engine::FramePos out) const;
    vl4::engine::FramePos HeardOutputFrame() const;
    void StopFeederThread();
    void TimerProc();
    void KillTimer();
    void ReleaseStreams();
    std::vector<std::int16_t> TakeFadeTail();
    void RememberPushed(const std::int16_t* pcm, std::size_t samples);
    int OutputState() const;

    vl4::audio::AudioDevice* m_device;
    QObject* m_pOwner;
    std::unique_ptr<SPlayerStreams> m_pStreams;

    std::thread m_feederThread;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_feederDone{false};
    bool m_feederStarted = false;
    std::atomic<int> m_blockCounter{0};
    bool m_renderCaughtUp = false;  // the queue was full since the last restart (feeder only)
    std::atomic<std::uint64_t> m_renderedFrames{0};

    // The last queued output (16-bit samples, a ring), to fade out at a restart.
    std::vector<std::int16_t> m_history;
    std::uint64_t m_historyWritten = 0;  // samples ever written in this run (feeder only while it runs)

    vl4::sys::PeriodicTimer m_timer;

    std::atomic<float> m_volume{0.0f};
    int m_quality = vl4::stretch::kQualityBest;
    int m_playMode = vl4::stretch::kModePerformance;
    std::atomic<int> m_lastState{0};
    std::atomic<std::uint64_t> m_startPos{0};
    std::atomic<double> m_playTimeFactor{1.0};  // the time factor of the current run
    std::uint64_t m_lengthFrames = 0;
    double m_pitchFactor = 1.0;
    double m_timeFactor = 1.0;
    int m_preserveFormant = 0;
    // Read by the feeder at a loop's seam.
    std::atomic<double> m_formantValue{vl4::engine::kFormantOneOverPitch};

    // Loops taken in the feeder (spans from the owner's thread, copied by the feeder).
    vl4::engine::CLoopControl m_loops;
    // The rules that decide each loop's end (under m_answerLock), the decision being
    // made (-1 none) and the one made, kept until its seam is queued.
    std::shared_ptr<ILoopRules> m_rules;
    std::atomic<long> m_question{-1};
    std::atomic<long> m_answered{-1};
    mutable std::mutex m_answerLock;
    std::condition_variable m_answerCv;  // a request for the feeder
    SLoopAnswer m_answer;
    long m_questionSerial = 0;
    // Feeder state: the next source frame read, where the run's reading stops.
    vl4::engine::FramePos m_srcPos = 0;
    vl4::engine::FramePos m_readLimit = 0;  // 0: the song's end
    int m_limitSpan = -1;
    bool m_limitIsEntry = false;  // the run stops at a loop's start, not its end
    SRunSettings m_run;
    vl4::engine::FramePos m_outFrames = 0;  // output frames queued in this run
    std::uint64_t m_rampInLeft = 0;  // frames of the next audio still to fade in
    std::vector<std::int16_t> m_switchTail;  // old sound under a settings switch
    double m_switchRenderMs = 20.0;  // how long a restart's first block takes (feeder only)
    double m_switchWakeMs = 1.0;     // how long a request waits for the feeder (feeder only)
    // How much later than asked the feeder ran again after waiting for room (the
    // machine's scheduling delay; written by the feeder, read at a Play).
    std::atomic<double> m_schedDelayMs{0.0};
    std::atomic<std::int64_t> m_switchAskedAt{0};  // steady clock ticks of the last request
    // Requests to the feeder: settings now, end of a delay.
    std::atomic<int> m_switchRequest{0};
    std::atomic<int> m_endDelayRequest{0};
    std::atomic<bool> m_wake{false};
    std::atomic<double> m_reqTime{1.0}, m_reqPitch{1.0}, m_reqFormant{1.0};
    std::atomic<double> m_curTime{1.0}, m_curPitch{1.0}, m_curFormant{1.0};
    // The output's map back to the song and its seams (feeder writes, owner reads).
    vl4::engine::COutputTimeline m_timeline;
    std::atomic<vl4::engine::FramePos> m_lastAnswerOut{0};  // output frame where the last answered loop end is heard
    vl4::audio::SyncId m_pauseSync = 0;
    std::mutex m_syncLock;
    std::mutex m_doneLock;  // the feeder's end against a request that needs it again
};
