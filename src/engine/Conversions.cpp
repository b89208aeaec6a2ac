/*
 * Rewrites a WAV's frames into another channel layout or sample rate, and converts between levels,
 * gains and tempo or pitch factors. The two channel conversions check the source, create the
 * destination and then let ConvertRange stream it block by block through an in-place step.
 * ConvertSampleRate runs its own loop, since a resampler gives back other amounts than it takes.
 * Once the destination exists, both ways end in FinishEdit, which gets the result code.
 */
#include "engine/Conversions.h"

#include "engine/WavStream.h"
#include "platform/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

using vl4::wav::FinishEdit;
using vl4::wav::kBlockFrames;
using vl4::wav::WavReader;
using vl4::wav::WavWriter;

namespace {
// Streams frames [start, end) of `in` through `convert` (which reworks each block in
// place into the output's layout) into `out`; a start past the end gives an empty
// file rather than audio from frame 0.
template <typename Convert>
int ConvertRange(WavReader& in, WavWriter& out, std::int64_t start, std::int64_t end, Convert convert)
{
    // Room for two channels even with a mono source, as the mono-to-stereo step doubles each block
    // in place.
    std::vector<double> block(static_cast<std::size_t>(kBlockFrames) * 2);
    double* buffer = block.data();
    start = std::max<std::int64_t>(start, 0);
    std::int64_t remaining = end - start;
    if (remaining <= 0 || (start != 0 && !in.Seek(start)))
        return FinishEdit(out, kWavEditDone);
    while (remaining > 0) {
        const std::int64_t got = in.Read(buffer, std::min(remaining, kBlockFrames));
        // The source may end before the range does; what was read up to then counts as done.
        if (got <= 0)
            break;
        convert(buffer, got);
        if (!out.Write(buffer, got))
            return FinishEdit(out, kWavEditShortWrite);
        remaining -= got;
    }
    return FinishEdit(out, kWavEditDone);
}
}  // namespace

int MixdownToMono(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end)
{
    WavReader in;
    if (!in.Open(source) || in.Channels() != 2)
        return kWavEditWrongLayout;
    // A stereo file with one empty channel keeps the other at full level.
    int leftSilent = 1, rightSilent = 1, allSilent = 1;
    // Only the path goes in, so start and end play no part in choosing the divisor.
    TestSilentChannels(source, leftSilent, rightSilent, allSilent);
    const double divisor = (leftSilent || rightSilent) ? 1.0 : 2.0;

    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), 1, in.Format()))
        return kWavEditDestinationFailed;
    return ConvertRange(in, out, start, end, [divisor](double* buffer, std::int64_t got) {
        // Works in place because frame f is written at f, never past the pair at 2f it reads. 0.6
        // and 0.2 give 0.4; with divisor 1, 0.6 and 0 stay 0.6.
        for (std::int64_t f = 0; f < got; ++f)
            buffer[f] = (buffer[2 * f] + buffer[2 * f + 1]) / divisor;
    });
}

int ConvertWavChannels(const std::string& source, const std::string& destination, std::int64_t start,
                       std::int64_t end, int channel)
{
    WavReader in;
    if (!in.Open(source) || in.Channels() != 1 || channel < 1 || channel > 3)
        return kWavEditWrongLayout;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), 2, in.Format()))
        return kWavEditDestinationFailed;
    return ConvertRange(in, out, start, end, [channel](double* buffer, std::int64_t got) {
        if (channel == 1)
            MonoToLeftInPlace(got, buffer);
        else if (channel == 2)
            MonoToRightInPlace(got, buffer);
        else
            MonoToBothInPlace(got, buffer);
    });
}

int ConvertSampleRate(const std::string& source, const std::string& destination, int newRate)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    const int channels = in.Channels();
    vl4::audio::Resampler resampler;
    if (newRate <= 0 ||
        !resampler.Open(in.SampleRate(), newRate, channels, vl4::audio::SampleType::Float64,
                        vl4::audio::ResampleQuality::High))
        return kWavEditDestinationFailed;
    WavWriter out;
    // The output is 16-bit PCM whatever the source's format, unlike the channel conversions, which
    // keep it.
    if (!out.Create(destination, newRate, channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16))
        return kWavEditDestinationFailed;

    std::vector<double> input(static_cast<std::size_t>(kBlockFrames) * channels);
    const std::size_t room = resampler.OutputRoomFor(static_cast<std::size_t>(kBlockFrames));
    std::vector<double> output(room * channels);

    // Hands frames to the converter (nullptr: the end) and writes what it gives back.
    auto pump = [&](const double* data, std::size_t frames) -> int {
        std::size_t offered = 0;
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            const double* at = data != nullptr ? data + offered * channels : nullptr;
            if (!resampler.Process(at, frames - offered, used, output.data(), room, made))
                return kWavEditShortWrite;
            if (made > 0 && !out.Write(output.data(), static_cast<std::int64_t>(made)))
                return kWavEditShortWrite;
            offered += used;
            // At the end the converter is called until it makes nothing; stopping earlier would
            // cut off the tail it still holds.
            if (data == nullptr) {
                if (made == 0)
                    return kWavEditDone;  // drained
            } else if (offered >= frames) {
                // All input is taken; output still held back comes with the next block or the
                // final drain.
                return kWavEditDone;
            } else if (used == 0 && made == 0) {
                return kWavEditShortWrite;  // the converter takes nothing more
            }
        }
    };

    int code = kWavEditDone;
    for (;;) {
        const std::int64_t got = in.Read(input.data(), kBlockFrames);
        if (got <= 0)
            break;
        code = pump(input.data(), static_cast<std::size_t>(got));
        if (code != kWavEditDone)
            break;
    }
    // Drains only after success; a failure code goes to FinishEdit unchanged.
    if (code == kWavEditDone)
        code = pump(nullptr, 0);
    return FinishEdit(out, code);
}

double GainToDecibels(std::int32_t level, std::int32_t reference)
{
    // Half the reference, 16,384 against 32,768, gives about -6.02; level 0 gives minus infinity.
    return 20.0 * std::log10(static_cast<double>(level) / static_cast<double>(reference));
}

float DecibelsToGain(float decibels, float value) { return value * powf(10.0f, decibels / 20.0f); }

// 12 semitones give 2.0; 1 semitone and 50 cents give 2^(1.5 / 12), about 1.09. Semitones outside
// -24 to 24 give 1.0, as does NaN, which needs its own test because it compares false. Cents are
// not limited.
double PitchToFactor(double semitones, std::int32_t cents)
{
    if (std::isnan(semitones) || semitones < -24.0 || semitones > 24.0)
        return 1.0;
    return std::pow(2.0, (semitones + cents / 100.0) / 12.0);
}

double TempoToFactor(double percent)
{
    if (std::isnan(percent) || percent < 10.0 || percent > 400.0)
        return 1.0;
    // The reciprocal of the speed: 200 percent gives 0.5 and 50 percent gives 2.0.
    return 1.0 / (percent / 100.0);
}
