#pragma once
// Sound fixtures made by code: a sine tone as a 16-bit PCM WAV.
#include <cmath>
#include <cstdint>
#include <string>

namespace vl4::test {

inline void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A WAV of `seconds` of a sine at `hz` with peak `amplitude` (0..1) in every channel.
inline std::string ToneWavBytes(double seconds, int rate = 44100, int channels = 2, double hz = 440.0,
                                double amplitude = 0.5) {
    const std::uint32_t frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
    const std::uint32_t dataBytes = frames * static_cast<std::uint32_t>(channels) * 2;
    std::string out;
    out += "RIFF";
    PutLe(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, static_cast<std::uint32_t>(rate), 4);
    PutLe(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
    PutLe(out, static_cast<std::uint32_t>(channels * 2), 2);
    PutLe(out, 16, 2);
    out += "data";
    PutLe(out, dataBytes, 4);
    out.reserve(out.size() + dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2.0 * M_PI * hz * i / rate);
        auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
        for (int c = 0; c < channels; ++c) PutLe(out, static_cast<std::uint16_t>(s), 2);
    }
    return out;
}

}  // namespace vl4::test
