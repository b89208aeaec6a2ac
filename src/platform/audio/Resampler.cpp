/*
 * Wraps one libsoxr stream converter behind a handle that is either null or owned by the object.
 * Opening checks the settings, builds the converter and only then stores the handle and settings.
 * The typed processing calls check the sample type and hand over to the untyped one, which talks
 * to libsoxr; errors that libsoxr reports end up in m_error.
 */
#include "platform/audio/Resampler.h"

#include <soxr.h>

#include <cmath>
#include <utility>

namespace vl4::audio {

namespace {

unsigned long RecipeOf(ResampleQuality quality)
{
    switch (quality) {
    case ResampleQuality::Quick:
        return SOXR_QQ;
    case ResampleQuality::Low:
        return SOXR_LQ;
    case ResampleQuality::Medium:
        return SOXR_MQ;
    case ResampleQuality::VeryHigh:
        return SOXR_VHQ;
    case ResampleQuality::High:
    default:
        return SOXR_HQ;
    }
}

soxr_t Handle(void* p) { return static_cast<soxr_t>(p); }

}  // namespace

Resampler::~Resampler() { Close(); }

// The default member initialisers run first, so m_soxr is null when the assignment calls Close and
// nothing is deleted.
Resampler::Resampler(Resampler&& other) noexcept { *this = std::move(other); }

Resampler& Resampler::operator=(Resampler&& other) noexcept
{
    // A self-move must do nothing: Close would delete the very converter about to be taken.
    if (this != &other) {
        Close();
        // The source gives up its handle, so a single object deletes the converter.
        m_soxr = std::exchange(other.m_soxr, nullptr);
        m_channels = other.m_channels;
        m_type = other.m_type;
        m_inRate = other.m_inRate;
        m_outRate = other.m_outRate;
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool Resampler::Open(double inRate, double outRate, int channels, SampleType type, ResampleQuality quality)
{
    // The old converter goes before the checks, so a failed Open leaves the object closed.
    Close();
    m_error.clear();
    // NaN is refused too, because NaN > 0.0 is false; isfinite catches infinity.
    if (!(inRate > 0.0) || !(outRate > 0.0) || !std::isfinite(inRate) || !std::isfinite(outRate)) {
        m_error = "sample rates must be positive";
        return false;
    }
    if (channels < 1 || channels > 64) {
        m_error = "unsupported channel count";
        return false;
    }
    // The _I types mean interleaved samples, which is why Process needs just one buffer pointer
    // per side.
    const soxr_datatype_t dataType = type == SampleType::Float64 ? SOXR_FLOAT64_I : SOXR_FLOAT32_I;
    const soxr_io_spec_t io = soxr_io_spec(dataType, dataType);
    const soxr_quality_spec_t q = soxr_quality_spec(RecipeOf(quality), 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(inRate, outRate, static_cast<unsigned>(channels), &error, &io, &q, &runtime);
    if (soxr == nullptr || error != nullptr) {
        m_error = error != nullptr ? error : "cannot create the resampler";
        if (soxr != nullptr)
            soxr_delete(soxr);
        return false;
    }
    m_soxr = soxr;
    m_channels = channels;
    m_type = type;
    m_inRate = inRate;
    m_outRate = outRate;
    return true;
}

void Resampler::Close()
{
    if (m_soxr != nullptr)
        soxr_delete(Handle(m_soxr));
    m_soxr = nullptr;
}

std::size_t Resampler::OutputRoomFor(std::size_t inFrames) const
{
    // m_inRate is 0 until the first successful Open, and the formula below divides by it.
    if (m_inRate <= 0.0)
        return 0;
    // Rounded up, plus 64 frames: 441 frames from 44100 to 48000 give 480 + 64 = 544.
    return static_cast<std::size_t>(std::ceil(static_cast<double>(inFrames) * m_outRate / m_inRate)) + 64;
}

bool Resampler::Process(const void* in, std::size_t inFrames, std::size_t& used, void* out, std::size_t outFrames,
                        std::size_t& made)
{
    used = 0;
    made = 0;
    if (m_soxr == nullptr) {
        m_error = "the resampler is not open";
        return false;
    }
    // A null input goes in with length 0 whatever inFrames says; libsoxr takes the null pointer as
    // the end of the input.
    const soxr_error_t error =
        soxr_process(Handle(m_soxr), in, in != nullptr ? inFrames : 0, &used, out, outFrames, &made);
    if (error != nullptr) {
        m_error = error;
        return false;
    }
    return true;
}

bool Resampler::Process(const float* in, std::size_t inFrames, std::size_t& used, float* out, std::size_t outFrames,
                        std::size_t& made)
{
    if (m_type != SampleType::Float32) {
        used = made = 0;
        m_error = "the resampler was opened for another sample type";
        return false;
    }
    // The casts select the void overload; without them this call would pick itself and recurse
    // endlessly.
    return Process(static_cast<const void*>(in), inFrames, used, static_cast<void*>(out), outFrames, made);
}

bool Resampler::Process(const double* in, std::size_t inFrames, std::size_t& used, double* out,
                        std::size_t outFrames, std::size_t& made)
{
    if (m_type != SampleType::Float64) {
        used = made = 0;
        m_error = "the resampler was opened for another sample type";
        return false;
    }
    return Process(static_cast<const void*>(in), inFrames, used, static_cast<void*>(out), outFrames, made);
}

bool Resampler::Reset()
{
    if (m_soxr == nullptr)
        return false;
    const soxr_error_t error = soxr_clear(Handle(m_soxr));
    if (error != nullptr) {
        m_error = error;
        return false;
    }
    return true;
}

double Resampler::Delay() const { return m_soxr != nullptr ? soxr_delay(Handle(m_soxr)) : 0.0; }

}  // namespace vl4::audio
