#pragma once
// CTimeStretchPlayer: the song player. It plays one audio file with tempo and pitch
// changed independently (with optional formant preservation and a chosen processing
// quality), and takes loops itself, exact to the frame whatever the device's buffer.
//
// It is made of three parts, each with its own thread contract:
//   - this class: transport (Open, Play, Stop, pause), the states and the 5 ms timer
//     that posts WM_PLAYER_NOTIFY, the settings for the next Play, and the loops handed
//     to CLoopControl (engine/LoopControl.h); it owns the streams and the other parts;
//   - CStretchRenderer (engine/StretchRenderer.h): the feeder thread that runs the
//     stretch engine a bounded lead ahead of the device, takes the loops, and switches
//     to new settings while playing;
//   - COutputTimeline (engine/OutputTimeline.h): what the queued output holds, frame
//     by frame, for the position heard and the settings and loop answer in force.
// Inside, every position is a FramePos; the byte offsets of the ISongPlayer calls
// (4 x channels bytes a frame of the decode stream) are converted at those calls only.
// The time factor is output duration / source duration (100 / tempo percent), the
// pitch factor a frequency ratio.
//
// Threads: every call belongs to the owner's thread (the UI). The timer's thread only
// posts to the owner; the renderer's feeder and the device's thread work as
// StretchRenderer.h says.
#include "platform/audio/AudioDevice.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/OutputStream.h"
#include "platform/stretch/StretchEngine.h"
#include "platform/sys/PeriodicTimer.h"
#include "engine/LoopControl.h"
#include "engine/OutputTimeline.h"
#include "engine/PlayerMessages.h"
#include "engine/SongPlayer.h"
#include "engine/StretchRenderer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace vl4::engine {
// Results of Open.
inline constexpr int kOpenOk = 0;
inline constexpr int kOpenAlreadyOpen = -2;
inline constexpr int kOpenCannotDecode = -3;
inline constexpr int kOpenBadChannels = -4;
inline constexpr int kOpenNoEngine = -5;

// The read callback that an export hands to its own engine: reads `stream` (float
// samples) and never asks for more than `maxFrames` (the caller's buffer) at a time.
// Pass the same maxFrames as EngineSetup::maxReadFrames. The stream must outlive the engine.
stretch::ReadCallback ExportReadCallback(audio::DecodeStream* stream, long maxFrames);
}  // namespace vl4::engine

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
    // while playing is a jump: the old sound plays on until the new one, rendered
    // meanwhile, joins it with a short cross-fade a moment later (the position shown is
    // `start` from the call on).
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
    // Formants kept, and their factor (kFormantOneOverPitch: 1 / pitch): for the next
    // Play, and for the passes of loops that follow.
    void SetFormantPreserve(int flag) override;
    void SetFormantValue(double value) override;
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
    float GetVolume() const { return m_volume; }
    int GetQuality() const { return m_quality; }
    int GetPlayMode() const { return m_playMode; }
    // The formant factor that the next Play gives the engine.
    double FormantFactorForPlay() const { return PlaySettings().formant; }

    // What owners attach to (valid from Open to Close; null when closed): the decode
    // stream for the peak scan (only while stopped; Play always seeks it), the output
    // stream for the equaliser and vocal-reduction stages (attach after every Open),
    // the stream information (rate, channels, resolution).
    vl4::audio::DecodeStream* DecodeStream() const override { return m_pStreams->hDecode.get(); }
    vl4::audio::PushStream* OutputStream() const { return m_pStreams->hOutput.get(); }
    const vl4::audio::StreamInfo& Info() const { return m_pStreams->info; }
    vl4::stretch::ITimeStretchEngine* Engine() const { return m_pStreams->hEngine.get(); }

    // Progress of the current feeder: output frames queued, and whether it has ended.
    std::uint64_t GetRenderedFrames() const { return m_renderer->RenderedFrames(); }
    bool FeederFinished() const { return m_renderer->Finished(); }

    void PauseOutput() override;
    int GetBitsPerSample() const override;
    vl4::audio::EffectChain* OutputEffects() override;
    void SetLoopSpans(const std::vector<SLoopSpan>& spans) override;
    void SetLoopRules(std::shared_ptr<ILoopRules> rules) override;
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
    vl4::engine::SRunSettings PlaySettings() const;
    vl4::engine::FramePos HeardOutputFrame() const;
    vl4::engine::FramePos HeardSongFrame() const;
    std::uint64_t FrameBytes() const;
    std::unique_ptr<vl4::stretch::ITimeStretchEngine> MakeEngine(int quality, int mode, const vl4::audio::StreamInfo& info);
    void SetStartFrames();
    void TimerProc();
    void KillTimer();
    void ReleaseStreams();
    int OutputState() const;

    vl4::audio::AudioDevice* m_device;
    QObject* m_pOwner;
    std::unique_ptr<SPlayerStreams> m_pStreams;
    // What the queued output holds, where runs stop for loops, and the render over them.
    vl4::engine::COutputTimeline m_timeline;
    vl4::engine::CLoopControl m_loops;
    std::unique_ptr<vl4::engine::CStretchRenderer> m_renderer;

    vl4::sys::PeriodicTimer m_timer;
    std::atomic<int> m_lastState{0};  // the timer's thread

    float m_volume = 0.0f;
    int m_quality = vl4::stretch::kQualityBest;
    int m_playMode = vl4::stretch::kModePerformance;
    vl4::engine::FramePos m_startFrame = 0;  // where the last Play started
    vl4::engine::FramePos m_lengthFrames = 0;
    double m_pitchFactor = 1.0;
    double m_timeFactor = 1.0;
    int m_preserveFormant = 0;
    double m_formantValue = vl4::engine::kFormantOneOverPitch;
};
