#pragma once
// Streaming sample-rate conversion of interleaved audio over libsoxr.
//
//     vl4::audio::Resampler r;
//     r.Open(44100, 22050, 2);                       // float32 in and out, high quality
//     r.Process(in, inFrames, used, out, room, made); // as often as needed
//     r.Process(nullptr, 0, used, out, room, made);   // end of input: repeat until made == 0
//
// The output is trimmed of the filter's delay: output frame 0 lines up with
// input frame 0, and after the end of input has been drained the output holds
// the input's length times the rate ratio (rounded) in frames.
#include <cstddef>
#include <string>

namespace vl4::audio {

enum class ResampleQuality {
    Quick,     // cubic interpolation
    Low,       // 16-bit, large roll-off
    Medium,    // 16-bit, medium roll-off
    High,      // 20-bit (the default)
    VeryHigh,  // 28-bit
};

enum class SampleType {
    Float32,
    Float64,
};

class Resampler {
public:
    Resampler() = default;
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    Resampler(Resampler&& other) noexcept;
    Resampler& operator=(Resampler&& other) noexcept;

    // false (see ErrorText) for rates that are not positive, a channel count
    // outside 1 to 64, or a converter that libsoxr refuses to make.
    bool Open(double inRate, double outRate, int channels, SampleType type = SampleType::Float32,
              ResampleQuality quality = ResampleQuality::High);
    void Close();
    bool IsOpen() const { return m_soxr != nullptr; }

    int Channels() const { return m_channels; }
    SampleType Type() const { return m_type; }
    double InRate() const { return m_inRate; }
    double OutRate() const { return m_outRate; }
    // Output frames that `inFrames` of input give at most (room to offer Process).
    std::size_t OutputRoomFor(std::size_t inFrames) const;

    // Hands `inFrames` interleaved frames (of the type given to Open) to the
    // converter and takes up to `outFrames` converted frames. `used` tells how
    // many input frames were taken (offer the rest again), `made` how many
    // frames were written to `out`. `in` == nullptr marks the end of the input:
    // call again until `made` is 0 to drain the converter. false on a libsoxr error.
    bool Process(const void* in, std::size_t inFrames, std::size_t& used, void* out, std::size_t outFrames,
                 std::size_t& made);
    bool Process(const float* in, std::size_t inFrames, std::size_t& used, float* out, std::size_t outFrames,
                 std::size_t& made);
    bool Process(const double* in, std::size_t inFrames, std::size_t& used, double* out, std::size_t outFrames,
                 std::size_t& made);

    // Forgets all input, ready for a fresh signal with the same settings.
    bool Reset();
    // Output frames still held inside the converter.
    double Delay() const;
    const std::string& ErrorText() const { return m_error; }

private:
    void* m_soxr = nullptr;
    int m_channels = 0;
    SampleType m_type = SampleType::Float32;
    double m_inRate = 0.0;
    double m_outRate = 0.0;
    std::string m_error;
};

}  // namespace vl4::audio
