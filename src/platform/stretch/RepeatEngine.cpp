// A plain, exact engine: sample repetition or skipping by the time factor.
#include "platform/stretch/EngineSetupCheck.h"
#include "platform/stretch/StretchEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vl4::stretch {

namespace {

// Walks the source with a whole index and a fraction, both kept between Process calls, so the
// block sizes asked for do not change the output.
class RepeatEngine : public StretchEngineBase {
public:
    explicit RepeatEngine(const EngineSetup& setup)
        : m_setup(setup), m_source(static_cast<size_t>(setup.maxReadFrames) * setup.channels) {}

    long Process(float* out, long frames) override {
        const int ch = m_setup.channels;
        // Loaded once per call, so a factor set meanwhile counts from the next call; the setters
        // keep it above 0.
        const double step = 1.0 / m_time.load();
        long written = 0;
        while (written < frames && !m_finished) {
            // A loop, since a skip can pass over a whole short block. At time 0.25 the step is 4,
            // so with blocks of 3 frames index 0 becomes 4, then 1 in the next block.
            while (m_index >= m_count) {
                if (m_ended) {
                    m_finished = true;
                    return written;
                }
                m_index -= m_count;
                m_count = 0;
                long got = m_setup.read(m_source.data(), m_setup.maxReadFrames);
                if (got <= 0) {
                    m_ended = true;
                    m_finished = true;
                    return written;
                }
                // A callback that reports more than asked is cut to what m_source holds.
                m_count = std::min(got, m_setup.maxReadFrames);
            }
            std::memcpy(out + written * ch, m_source.data() + m_index * ch, sizeof(float) * ch);
            ++written;
            // At time 4 the step is 0.25: the fourth addition reaches 1, so each source frame is
            // written four times.
            m_fraction += step;
            const double whole = std::floor(m_fraction);
            m_fraction -= whole;
            m_index += static_cast<long>(whole);
        }
        return written;
    }

    // A zero count makes the next Process read afresh; the factors stay as set.
    void Reset() override {
        m_count = m_index = 0;
        m_fraction = 0.0;
        m_ended = m_finished = false;
    }

    bool Finished() const override { return m_finished; }
    int Channels() const override { return m_setup.channels; }
    int SampleRate() const override { return m_setup.sampleRate; }
    int Quality() const override { return m_setup.quality; }
    int PlayMode() const override { return m_setup.playMode; }
    std::string VersionText() const override { return "Repeat test engine"; }

private:
    EngineSetup m_setup;
    std::vector<float> m_source;  // the last block read
    long m_count = 0;             // frames in it
    long m_index = 0;             // source frame of the next output frame, relative to the block
    double m_fraction = 0.0;
    bool m_ended = false;
    bool m_finished = false;
};

}  // namespace

std::unique_ptr<ITimeStretchEngine> CreateRepeatEngine(const EngineSetup& setup) {
    if (!detail::SetupUsable(setup)) return nullptr;
    return std::make_unique<RepeatEngine>(setup);
}

}  // namespace vl4::stretch
