#pragma once
// Time stretching and pitch shifting of a stream of audio, pulled block by block.
//
// The engine takes its input only through a read callback and hands out processed
// audio on request: Process(out, frames) asks the callback for source frames until
// it can write `frames` output frames. Samples are 32-bit floats, interleaved.
//
// Alignment: output frame 0 is source frame 0; a sound at source frame N comes out
// at frame N x time factor (the engine's own latency is compensated).
// End of the source: once the callback reports the end, the engine delivers the
// stretched tail of what it read and then returns fewer frames than asked, then 0.
// With a constant time factor the whole output is floor(source frames x factor)
// frames long; nothing after it is stale audio from earlier input.
// Exactly 1.0 pitch, 1.0 time and 1.0 formant factors bypass the processing:
// the output is then the input, sample for sample.
//
// Typical use (a player's feeder thread, or an export loop):
//   EngineSetup setup{mode, quality, channels, rate, 16384, readFromDecoder};
//   auto engine = CreateStretchEngine(setup);        // none: cannot be created
//   engine->Reset();                                 // at every (re)start
//   engine->SetParam(kParamPitchFactor, pitch); ...  // 100, 101, 102
//   while ((got = engine->Process(out, 16384)) > 0) push(out, got);
// An export whose read buffer holds one second passes maxReadFrames = rate.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vl4::stretch {

// Processing quality.
constexpr int kQualityPreview = 300;
constexpr int kQualityGood = 301;
constexpr int kQualityBetter = 302;
constexpr int kQualityBest = 303;
// Play mode; in Transcribe mode the formants always move with the pitch.
constexpr int kModePerformance = 200;
constexpr int kModeTranscribe = 206;
// Parameter selectors of SetParam.
constexpr int kParamPitchFactor = 100;
constexpr int kParamTimeFactor = 101;
constexpr int kParamFormantFactor = 102;

constexpr int kDefaultMaxReadFrames = 16384;

// The factors an engine works with: a little more than the player makes (24 semitones
// and a tuning's cents either way, 10 % to 400 % tempo). A factor beyond is held at the
// limit: far outside, the library's resampler divides by zero or its feeding never ends.
constexpr double kMinPitchFactor = 0.2, kMaxPitchFactor = 5.0;
constexpr double kMinTimeFactor = 0.25, kMaxTimeFactor = 10.0;
constexpr double kMinFormantFactor = 0.2, kMaxFormantFactor = 5.0;
// The factor held within its limits; NaN, 0 and below stay as they are (they are ignored).
double HeldPitchFactor(double factor);
double HeldTimeFactor(double factor);
double HeldFormantFactor(double factor);

// Fills at most `frames` interleaved float frames into `buffer` and returns how many
// it wrote. A result of 0 or less means the source has ended. A short result is
// taken as it stands (only the frames written are used); the engine asks again.
using ReadCallback = std::function<long(float* buffer, long frames)>;

struct EngineSetup {
    int playMode = kModePerformance;  // 200 or 206
    int quality = kQualityBest;       // 300 to 303
    int channels = 2;                 // 1 or 2
    int sampleRate = 44100;
    // The engine never asks the callback for more frames than this in one call
    // (the size of the caller's read buffer).
    long maxReadFrames = kDefaultMaxReadFrames;
    ReadCallback read;
    // Optional: the audio that follows where `read` ended (a loop's end is followed
    // by more of the song). The stretcher's last windows are flushed with it instead
    // of silence, so the frames just before the end keep their level; frames it does
    // not give are silence. Called on the thread of Process, after `read` returned -1.
    ReadCallback readAfterEnd;
};

class ITimeStretchEngine {
public:
    virtual ~ITimeStretchEngine() = default;

    // Writes up to `frames` frames (frames x channels floats) into `out` and returns
    // how many it wrote: `frames` while the song lasts, fewer at its end, then 0.
    virtual long Process(float* out, long frames) = 0;

    // Factors take effect at the next Process call; they may be set from another
    // thread while Process runs. Values that are NaN, 0 or below are ignored; others are
    // held within the limits above.
    // Pitch: frequency ratio (2.0 = one octave up). Time: output duration / source
    // duration (2.0 = half tempo). Formant: how far the spectral envelope moves
    // relative to the pitch-shifted sound (1.0 = moves with the pitch,
    // 1 / pitch = stays where it was).
    virtual void SetPitchFactor(double factor) = 0;
    virtual void SetTimeFactor(double factor) = 0;
    virtual void SetFormantFactor(double factor) = 0;
    virtual double PitchFactor() const = 0;
    virtual double TimeFactor() const = 0;
    virtual double FormantFactor() const = 0;

    // Selector 100 pitch, 101 time, 102 formant; other selectors are ignored.
    void SetParam(int selector, double value);

    // Forgets all buffered input and output: the next Process starts with fresh input
    // (and output frame 0 is again the next source frame). Not while Process runs.
    virtual void Reset() = 0;

    // The next run's first `frames` source frames are only a lead-in to the sound that
    // counts: they take the place of as much of the silence the engine starts on, so
    // that what follows them is placed (its transients fall on the engine's windows) as
    // in a run started just after them. Output frame 0 is still the first source frame.
    // Set after Reset(); an engine that cannot (a lead-in longer than its start) starts
    // as usual.
    virtual void SetLeadIn(long frames) { (void)frames; }

    // Builds ahead what a run at these factors needs before its first output, so that
    // a restart at them renders at once. Changes neither the factors in force nor the
    // run under way. Not while Process runs.
    virtual void Prepare(double time, double pitch, double formant) {
        (void)time;
        (void)pitch;
        (void)formant;
    }

    // True once the end of the source has been delivered (Process now returns 0).
    virtual bool Finished() const = 0;

    virtual int Channels() const = 0;
    virtual int SampleRate() const = 0;
    virtual int Quality() const = 0;
    virtual int PlayMode() const = 0;
    virtual std::string VersionText() const = 0;
};

// Factor storage shared by the engines: thread-safe setters, validated values.
class StretchEngineBase : public ITimeStretchEngine {
public:
    void SetPitchFactor(double factor) override;
    void SetTimeFactor(double factor) override;
    void SetFormantFactor(double factor) override;
    double PitchFactor() const override { return m_pitch.load(); }
    double TimeFactor() const override { return m_time.load(); }
    double FormantFactor() const override { return m_formant.load(); }

protected:
    // True when the three factors (formant as given to the engine) change nothing.
    static bool IsTransparent(double pitch, double time, double formant) {
        return pitch == 1.0 && time == 1.0 && formant == 1.0;
    }
    std::atomic<double> m_pitch{1.0};
    std::atomic<double> m_time{1.0};
    std::atomic<double> m_formant{1.0};
};

// The library behind the engine, as shown to the user ("Rubber Band Library 3.1.2").
std::string StretchLibraryVersionText();

// The engine over the Rubber Band library. None when the setup is not usable
// (channels outside 1..2, rate outside 8000..192000 Hz, read limit not above 0,
// quality or mode unknown, no read callback).
std::unique_ptr<ITimeStretchEngine> CreateRubberBandEngine(const EngineSetup& setup);

// A plain engine for exact tests: output frame j repeats (or skips to) source frame
// floor(j / time factor); pitch and formant factors are stored but not applied;
// no latency. With a constant time factor t a source of N frames gives ceil(N x t)
// frames. Same setup checks and read-limit contract as the real engine.
std::unique_ptr<ITimeStretchEngine> CreateRepeatEngine(const EngineSetup& setup);

// The engine factory that players and export use; tests replace it.
using EngineFactory = std::function<std::unique_ptr<ITimeStretchEngine>(const EngineSetup&)>;
std::unique_ptr<ITimeStretchEngine> CreateStretchEngine(const EngineSetup& setup);
void SetEngineFactory(EngineFactory factory);  // empty restores Rubber Band

class ScopedEngineFactory {
public:
    explicit ScopedEngineFactory(EngineFactory factory);
    ~ScopedEngineFactory();
    ScopedEngineFactory(const ScopedEngineFactory&) = delete;
    ScopedEngineFactory& operator=(const ScopedEngineFactory&) = delete;

private:
    EngineFactory m_previous;
};

}  // namespace vl4::stretch
