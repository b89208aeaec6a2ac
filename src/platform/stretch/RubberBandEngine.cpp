// The engine over Rubber Band's real-time stretcher.
//
// Rubber Band is fed (push) and drained (retrieve); this engine turns that round:
// Process pulls source frames through the read callback until the requested output
// exists. After every reset the stretcher gets its preferred start pad of silence and
// the first getStartDelay() output frames are dropped, so that output frame 0 is
// source frame 0. With the short window the library's start delay does not follow the
// time ratio (a sound slowed to half tempo came out about 6 ms late), so there the
// stretcher's real delay is measured once per set of ratios and the difference is
// dropped as well. At the end of the source the stretcher is flushed and its output
// cut (or padded with silence) to the length the source and time factor give.
#include "platform/stretch/EngineSetupCheck.h"
#include "platform/stretch/StretchEngine.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace vl4::stretch {

namespace {

using RubberBand::RubberBandStretcher;

constexpr long kRetrieveBlock = 4096;
constexpr long kFallbackBlock = 1024;

RubberBandStretcher::Options OptionsFor(const EngineSetup& s) {
    RubberBandStretcher::Options o = RubberBandStretcher::OptionProcessRealTime |
                                     RubberBandStretcher::OptionThreadingNever;
    switch (s.quality) {
    case kQualityPreview:
        o |= RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionPitchHighSpeed;
        break;
    case kQualityGood:
        o |= RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionPitchHighQuality;
        break;
    // For R3 the pitch option only chooses on which side of the stretch the resampler
    // runs; the default side costs about 15 % less CPU at an upward shift.
    case kQualityBetter:
        o |= RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowShort;
        break;
    default:
        o |= RubberBandStretcher::OptionEngineFiner;
        break;
    }
    // Transcription wants sharp attacks; ordinary listening the smoother phase handling.
    o |= s.playMode == kModeTranscribe ? RubberBandStretcher::OptionTransientsCrisp
                                       : RubberBandStretcher::OptionTransientsMixed;
    return o;
}

// The library reports internal buffer resizes on stderr; they are not errors.
struct QuietLogger : RubberBandStretcher::Logger {
    void log(const char*) override {}
    void log(const char*, double) override {}
    void log(const char*, double, double) override {}
};

void SetFormant(RubberBandStretcher& st, bool r3, double formant, double pitch) {
    const bool keepsEnvelope = std::fabs(formant * pitch - 1.0) < 1e-9;
    if (formant == 1.0 || keepsEnvelope) {
        if (r3) st.setFormantScale(0.0);  // automatic: follows the option
        st.setFormantOption(keepsEnvelope && formant != 1.0
                                          ? RubberBandStretcher::OptionFormantPreserved
                                          : RubberBandStretcher::OptionFormantShifted);
    } else if (r3) {
        st.setFormantOption(RubberBandStretcher::OptionFormantShifted);
        st.setFormantScale(formant);
    } else {
        // R2 can only keep the envelope or let it move with the pitch: take the nearer.
        const bool nearerToKeep = std::fabs(std::log(formant * pitch)) < std::fabs(std::log(formant));
        st.setFormantOption(nearerToKeep ? RubberBandStretcher::OptionFormantPreserved
                                                   : RubberBandStretcher::OptionFormantShifted);
    }
}

// How many output frames later than getStartDelay() says a stretcher with these
// options and ratios puts the source's sound (negative: earlier). Measured on tone
// bursts well into a run, by where their energy comes out; the answer is kept
// for the next start with the same ratios.
long MeasuredExtraDelay(const EngineSetup& setup, double time, double pitch, double formant) {
    using Key = std::tuple<int, int, int, double, double, double>;
    static std::mutex lock;
    static std::map<Key, long> known;
    const Key key{setup.quality, setup.playMode, setup.sampleRate, time, pitch, formant};
    {
        std::lock_guard<std::mutex> g(lock);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    // Measured against the other setups, the library's start delay holds at every ratio.
    if (setup.quality != kQualityBetter) return 0;
    const int rate = setup.sampleRate;
    RubberBandStretcher st(static_cast<size_t>(rate), 1, std::make_shared<QuietLogger>(), OptionsFor(setup), time,
                           pitch);
    const bool r3 = st.getEngineVersion() == 3;
    st.setTimeRatio(time);
    st.setPitchScale(pitch);
    SetFormant(st, r3, formant, pitch);
    const long pad = static_cast<long>(st.getPreferredStartPad());
    const double delay = static_cast<double>(st.getStartDelay());
    // Bursts of a 700 Hz tone (8 ms deviation) at 0.3, 0.5 and 0.7 s of the source:
    // the first few hundred milliseconds of a run are placed a little differently.
    const double sigma = 0.008 * rate;
    const double centres[] = {0.3 * rate, 0.5 * rate, 0.7 * rate};
    const long sourceFrames = static_cast<long>(0.78 * rate);
    std::vector<float> in(static_cast<size_t>(pad + sourceFrames), 0.0f);
    for (long i = 0; i < sourceFrames; ++i) {
        double v = 0.0;
        for (double c : centres) v += std::exp(-0.5 * std::pow((i - c) / sigma, 2.0));
        in[static_cast<size_t>(pad + i)] = static_cast<float>(0.5 * v * std::sin(2.0 * M_PI * 700.0 * i / rate));
    }
    const size_t wanted = static_cast<size_t>(delay + (centres[2] + 5 * sigma) * time) + 1;
    std::vector<float> out, block(kRetrieveBlock), silence(kFallbackBlock, 0.0f);
    size_t offset = 0;
    for (int guard = 0; out.size() < wanted && guard < 10000; ++guard) {
        long n = static_cast<long>(st.getSamplesRequired());
        if (n <= 0) n = kFallbackBlock;
        const float* p = silence.data();
        if (offset < in.size()) {
            n = std::min<long>(n, static_cast<long>(in.size() - offset));
            p = in.data() + offset;
            offset += static_cast<size_t>(n);
        } else {
            n = std::min<long>(n, kFallbackBlock);
        }
        st.process(&p, static_cast<size_t>(n), false);
        for (int avail; (avail = st.available()) > 0;) {
            float* o = block.data();
            const size_t got = st.retrieve(&o, static_cast<size_t>(std::min<int>(avail, kRetrieveBlock)));
            if (got == 0) break;
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    double late = 0.0;
    int found = 0;
    for (double c : centres) {
        const double expected = delay + c * time;
        const long from = std::max(0L, static_cast<long>(expected - 4 * sigma * time));
        const long to = std::min(static_cast<long>(out.size()), static_cast<long>(expected + 4 * sigma * time));
        double weight = 0.0, moment = 0.0;
        for (long i = from; i < to; ++i) {
            const double e = static_cast<double>(out[static_cast<size_t>(i)]) * out[static_cast<size_t>(i)];
            weight += e;
            moment += e * static_cast<double>(i);
        }
        if (weight <= 1e-6) continue;
        late += moment / weight - expected;
        ++found;
    }
    const long extra = found > 0 ? std::lround(late / found) : 0;
    std::lock_guard<std::mutex> g(lock);
    if (known.size() > 256) known.clear();
    known.emplace(key, extra);
    return extra;
}

class RubberBandEngine : public StretchEngineBase {
public:
    explicit RubberBandEngine(const EngineSetup& setup)
        : m_setup(setup),
          m_readBuffer(static_cast<size_t>(setup.maxReadFrames) * setup.channels),
          m_input(setup.channels, std::vector<float>(static_cast<size_t>(setup.maxReadFrames))),
          m_output(setup.channels, std::vector<float>(kRetrieveBlock)) {
        MakeStretcher(1.0, 1.0);
        m_r3 = m_stretcher->getEngineVersion() == 3;
        for (auto& v : m_input) m_inputPtrs.push_back(v.data());
        for (auto& v : m_output) m_outputPtrs.push_back(v.data());
        m_offsetPtrs.resize(setup.channels);
    }

    long Process(float* out, long frames) override {
        const int ch = m_setup.channels;
        long written = 0;
        while (written < frames) {
            written += TakeQueued(out + written * ch, frames - written);
            if (written >= frames || m_finished) break;

            const double pitch = m_pitch.load(), time = m_time.load();
            const bool transparent = IsTransparent(pitch, time, EffectiveFormant());
            if (transparent) {
                if (m_stretching) {
                    // Hand out what the stretcher still holds, then read directly.
                    FinishStretcher();
                    continue;
                }
                if (m_sourceEnded) {
                    m_finished = true;
                    break;
                }
                const long want = std::min(frames - written, m_setup.maxReadFrames);
                const long got = m_setup.read(out + written * ch, want);
                if (got <= 0) {
                    m_sourceEnded = m_finished = true;
                    break;
                }
                written += std::min(got, want);
                continue;
            }

            if (!m_stretching) {
                if (m_sourceEnded) {
                    m_finished = true;
                    break;
                }
                StartStretcher();
            } else {
                ApplyFactors(false);
            }
            FeedOnce();
        }
        return written;
    }

    void Reset() override {
        m_queue.clear();
        m_queueHead = 0;
        m_stretching = m_sourceEnded = m_finished = m_flushing = false;
        m_dropFrames = 0;
        m_expected = 0.0;
        m_produced = 0;
        m_stretcher->reset();
        m_leadIn = 0;
    }

    void SetLeadIn(long frames) override { m_leadIn = std::max(0L, frames); }

    void Prepare(double time, double pitch, double formant) override {
        if (!(time > 0.0 && pitch > 0.0 && formant > 0.0)) return;
        // As the run will have them.
        time = HeldTimeFactor(time);
        pitch = HeldPitchFactor(pitch);
        formant = HeldFormantFactor(formant);
        if (m_setup.playMode == kModeTranscribe) formant = 1.0;
        if (IsTransparent(pitch, time, formant)) return;
        const bool built = time == m_builtTime && pitch == m_builtPitch;
        if (!built && !(m_spare && time == m_spareTime && pitch == m_sparePitch)) {
            m_spare = NewStretcher(time, pitch);
            m_spareTime = time;
            m_sparePitch = pitch;
        }
        MeasuredExtraDelay(m_setup, time, pitch, formant);
    }

    bool Finished() const override { return m_finished && m_queueHead >= m_queue.size(); }
    int Channels() const override { return m_setup.channels; }
    int SampleRate() const override { return m_setup.sampleRate; }
    int Quality() const override { return m_setup.quality; }
    int PlayMode() const override { return m_setup.playMode; }
    std::string VersionText() const override {
        return StretchLibraryVersionText() + (m_r3 ? " (R3 engine)" : " (R2 engine)");
    }

private:
    double EffectiveFormant() const {
        return m_setup.playMode == kModeTranscribe ? 1.0 : m_formant.load();
    }

    void ApplyFactors(bool force) {
        const double pitch = m_pitch.load(), time = m_time.load(), formant = EffectiveFormant();
        if (force || time != m_appliedTime) m_stretcher->setTimeRatio(time);
        if (force || pitch != m_appliedPitch) m_stretcher->setPitchScale(pitch);
        if (force || pitch != m_appliedPitch || formant != m_appliedFormant) ApplyFormant(formant, pitch);
        m_appliedTime = time;
        m_appliedPitch = pitch;
        m_appliedFormant = formant;
    }

    void ApplyFormant(double formant, double pitch) { SetFormant(*m_stretcher, m_r3, formant, pitch); }

    std::unique_ptr<RubberBandStretcher> NewStretcher(double time, double pitch) const {
        auto st = std::make_unique<RubberBandStretcher>(static_cast<size_t>(m_setup.sampleRate),
                                                        static_cast<size_t>(m_setup.channels),
                                                        std::make_shared<QuietLogger>(), OptionsFor(m_setup), time, pitch);
        st->setMaxProcessSize(static_cast<size_t>(m_setup.maxReadFrames));
        return st;
    }

    void MakeStretcher(double time, double pitch) {
        if (m_spare && time == m_spareTime && pitch == m_sparePitch) {
            m_stretcher = std::move(m_spare);
        } else {
            m_stretcher = NewStretcher(time, pitch);
        }
        m_spare.reset();
        m_builtTime = time;
        m_builtPitch = pitch;
    }

    void StartStretcher() {
        // A stretcher made for other ratios would have to reallocate its windows
        // while running; make one for the ratios in force instead.
        const double pitch = m_pitch.load(), time = m_time.load();
        if (pitch != m_builtPitch || time != m_builtTime) MakeStretcher(time, pitch);
        // Reset also a new one: every run then starts from the same state, so that the
        // passes of a loop come out alike.
        m_stretcher->reset();
        ApplyFactors(true);
        m_stretching = true;
        m_flushing = false;
        m_expected = 0.0;
        m_produced = 0;
        m_dropFrames = std::max(0L, static_cast<long>(m_stretcher->getStartDelay()) +
                                        MeasuredExtraDelay(m_setup, time, pitch, EffectiveFormant()));
        long pad = static_cast<long>(m_stretcher->getPreferredStartPad());
        // A lead-in stands where the end of the silence would: the windows then fall on
        // the sound after it as on a run started there, whatever the lead-in's length.
        const long leadInOut = std::lround(static_cast<double>(m_leadIn) * time);
        if (m_leadIn > 0 && m_leadIn <= pad && leadInOut <= m_dropFrames) {
            pad -= m_leadIn;
            m_dropFrames -= leadInOut;
        }
        m_leadIn = 0;
        for (auto& v : m_input) std::fill(v.begin(), v.end(), 0.0f);
        while (pad > 0) {
            const long n = std::min(pad, m_setup.maxReadFrames);
            Push(n);
            pad -= n;
        }
    }

    // Reads one block of source and runs it through the stretcher.
    void FeedOnce() {
        const int ch = m_setup.channels;
        long want = static_cast<long>(m_stretcher->getSamplesRequired());
        if (want <= 0) want = kFallbackBlock;
        want = std::min(want, m_setup.maxReadFrames);
        long got = m_setup.read(m_readBuffer.data(), want);
        if (got <= 0) {
            m_sourceEnded = true;
            FinishStretcher();
            return;
        }
        got = std::min(got, want);
        for (long i = 0; i < got; ++i)
            for (int c = 0; c < ch; ++c) m_input[c][i] = m_readBuffer[i * ch + c];
        m_expected += static_cast<double>(got) * m_appliedTime;
        Push(got);
    }

    // Hands the first n frames of m_input to the stretcher, in the sizes it asks for.
    void Push(long n) {
        long offset = 0;
        while (offset < n) {
            long chunk = static_cast<long>(m_stretcher->getSamplesRequired());
            if (chunk <= 0) chunk = n - offset;
            chunk = std::min(chunk, n - offset);
            for (int c = 0; c < m_setup.channels; ++c) m_offsetPtrs[c] = m_inputPtrs[c] + offset;
            m_stretcher->process(m_offsetPtrs.data(), static_cast<size_t>(chunk), false);
            Collect();
            offset += chunk;
        }
    }

    // Moves what the stretcher has ready into the queue, dropping its start delay and,
    // once flushing, anything past the expected length.
    void Collect() {
        for (;;) {
            const int avail = m_stretcher->available();
            if (avail <= 0) return;
            const size_t got = m_stretcher->retrieve(m_outputPtrs.data(),
                                                     static_cast<size_t>(std::min<long>(avail, kRetrieveBlock)));
            if (got == 0) return;
            long first = 0, count = static_cast<long>(got);
            if (m_dropFrames > 0) {
                first = std::min(m_dropFrames, count);
                m_dropFrames -= first;
                count -= first;
            }
            if (m_flushing) count = std::max<long>(0, std::min<long>(count, ExpectedFrames() - m_produced));
            AppendOutput(first, count);
        }
    }

    void AppendOutput(long first, long count) {
        if (count <= 0) return;
        const int ch = m_setup.channels;
        CompactQueue();
        const size_t base = m_queue.size();
        m_queue.resize(base + static_cast<size_t>(count) * ch);
        float* dst = m_queue.data() + base;
        for (long i = 0; i < count; ++i)
            for (int c = 0; c < ch; ++c) dst[i * ch + c] = m_output[c][first + i];
        m_produced += count;
    }

    std::int64_t ExpectedFrames() const { return static_cast<std::int64_t>(std::floor(m_expected + 1e-6)); }

    // Ends the stretcher's input: feeds silence until the tail of the real input has
    // come out (the real-time stretcher keeps its last windows otherwise), and trims
    // or pads the output to the length the input stands for.
    void FinishStretcher() {
        m_flushing = true;
        for (auto& v : m_input) std::fill(v.begin(), v.end(), 0.0f);
        const double time = std::max(m_appliedTime, 0.01);
        long budget = 8 * (static_cast<long>(m_stretcher->getPreferredStartPad()) + 8192) +
                      static_cast<long>(4.0 * static_cast<double>(m_stretcher->getStartDelay()) / time);
        bool afterEnd = static_cast<bool>(m_setup.readAfterEnd);
        while (m_produced < ExpectedFrames() && budget > 0) {
            long n = static_cast<long>(m_stretcher->getSamplesRequired());
            if (n <= 0) n = kFallbackBlock;
            n = std::min({n, m_setup.maxReadFrames, budget});
            if (afterEnd) afterEnd = ReadAfterEnd(n);
            Push(n);
            budget -= n;
        }
        const std::int64_t missing = ExpectedFrames() - m_produced;
        if (missing > 0) {
            CompactQueue();
            m_queue.resize(m_queue.size() + static_cast<size_t>(missing) * m_setup.channels, 0.0f);
            m_produced += missing;
        }
        m_stretcher->reset();
        m_stretching = false;
        m_flushing = false;
        m_dropFrames = 0;
        if (m_sourceEnded) m_finished = true;
    }

    // Fills the first n frames of m_input with what follows the input's end (silence
    // where there is none); false once it has nothing more to give.
    bool ReadAfterEnd(long n) {
        const int ch = m_setup.channels;
        const long got = std::clamp<long>(m_setup.readAfterEnd(m_readBuffer.data(), n), 0, n);
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < ch; ++c) m_input[c][i] = i < got ? m_readBuffer[i * ch + c] : 0.0f;
        return got == n;
    }

    long TakeQueued(float* out, long frames) {
        const int ch = m_setup.channels;
        const long queued = static_cast<long>((m_queue.size() - m_queueHead) / ch);
        const long n = std::min(queued, frames);
        if (n > 0) {
            std::memcpy(out, m_queue.data() + m_queueHead, sizeof(float) * n * ch);
            m_queueHead += static_cast<size_t>(n) * ch;
        }
        if (m_queueHead >= m_queue.size()) {
            m_queue.clear();
            m_queueHead = 0;
        }
        return n;
    }

    void CompactQueue() {
        if (m_queueHead > 0 && m_queueHead * 2 >= m_queue.size()) {
            m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(m_queueHead));
            m_queueHead = 0;
        }
    }

    EngineSetup m_setup;
    std::unique_ptr<RubberBandStretcher> m_stretcher;
    std::unique_ptr<RubberBandStretcher> m_spare;  // built ahead by Prepare for other ratios
    double m_spareTime = 0.0, m_sparePitch = 0.0;
    bool m_r3 = false;
    std::vector<float> m_readBuffer;           // interleaved, maxReadFrames
    std::vector<std::vector<float>> m_input;   // per channel, maxReadFrames
    std::vector<std::vector<float>> m_output;  // per channel, kRetrieveBlock
    std::vector<float*> m_inputPtrs, m_outputPtrs, m_offsetPtrs;
    std::vector<float> m_queue;  // interleaved output not yet handed out
    size_t m_queueHead = 0;

    bool m_stretching = false;   // the stretcher has been started since the last reset
    bool m_flushing = false;     // its input has ended; output is trimmed to length
    bool m_sourceEnded = false;  // the read callback reported the end
    bool m_finished = false;     // nothing more will be produced
    long m_dropFrames = 0;       // start delay still to drop
    long m_leadIn = 0;           // source frames of the next start that replace its silence
    double m_expected = 0.0;     // output frames the source read so far stands for
    std::int64_t m_produced = 0; // output frames queued since the stretcher started
    double m_appliedPitch = 1.0, m_appliedTime = 1.0, m_appliedFormant = 1.0;
    double m_builtPitch = 1.0, m_builtTime = 1.0;  // ratios the stretcher was made for
};

}  // namespace

std::unique_ptr<ITimeStretchEngine> CreateRubberBandEngine(const EngineSetup& setup) {
    // The library works from 8 kHz to 192 kHz.
    if (!detail::SetupUsable(setup) || setup.sampleRate < 8000 || setup.sampleRate > 192000) return nullptr;
    try {
        return std::make_unique<RubberBandEngine>(setup);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace vl4::stretch
