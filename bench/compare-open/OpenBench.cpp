// vl4-open-bench SOURCE WORK.wav: what opening a song costs before it can
// play: the decode into the working WAV, then one pass over that WAV for the
// waveform's peaks (the maximum and minimum of each channel per millisecond).
// Prints the peak count and the seconds taken.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/audio/DecodeStream.h"
#include "songfiles/WavImport.h"

namespace audio = vl4::audio;

static long ScanPeaks(const char* wav, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) {
    auto stream = audio::DecodeStream::Open(wav, audio::SampleFormat::Int16);
    if (!stream) return -1;
    const int channels = stream->Info().channels;
    const int perMs = std::max(1, stream->Info().sampleRate / 1000);
    std::vector<std::int16_t> block(static_cast<std::size_t>(stream->Info().sampleRate) * channels);
    std::int16_t maxL = -32768, minL = 32767, maxR = -32768, minR = 32767;
    int inMs = 0;
    while (true) {
        std::int64_t got = stream->GetData(block.data(), block.size() * 2);
        if (got <= 0) break;
        const std::size_t frames = static_cast<std::size_t>(got) / (2 * channels);
        for (std::size_t i = 0; i < frames; ++i) {
            const std::int16_t l = block[i * channels];
            const std::int16_t r = channels > 1 ? block[i * channels + 1] : l;
            maxL = std::max(maxL, l);
            minL = std::min(minL, l);
            maxR = std::max(maxR, r);
            minR = std::min(minR, r);
            if (++inMs == perMs) {
                left.push_back(maxL);
                left.push_back(minL);
                right.push_back(maxR);
                right.push_back(minR);
                maxL = maxR = -32768;
                minL = minR = 32767;
                inMs = 0;
            }
        }
    }
    return static_cast<long>(left.size());
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vl4-open-bench SOURCE WORK.wav\n");
        return 2;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (!ImportToWorkingWav(nullptr, "Veltrano 4", argv[1], argv[2])) return 1;
    std::vector<std::int16_t> left, right;
    const long peaks = ScanPeaks(argv[2], left, right);
    if (peaks < 0) return 1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld peaks, %.3f s\n", peaks, s);
    return 0;
}
