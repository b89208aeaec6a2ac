#pragma once
// Reads a WAV stream front to back (a pipe cannot seek): the header's format
// chunk, then the samples of the data chunk. A data length of 0xFFFFFFFF, or of
// 0 on a pipe (a writer that did not know the length), means "up to the end of
// the input".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vl4::aacenc {

struct WavFormat {
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int blockAlign = 0;    // bytes per frame
    bool isFloat = false;  // IEEE float samples (32 or 64 bits)
    bool lengthKnown = false;
    std::uint64_t dataBytes = 0;  // the header's data length when known
};

class WavReader {
public:
    explicit WavReader(std::FILE* input) : m_in(input) {}
    // Reads up to the start of the samples. False with a message for input that
    // is not a WAV stream this program can encode.
    bool ReadHeader(std::string& error);
    const WavFormat& Format() const { return m_format; }
    // Reads up to `frames` whole frames into `bytes`; returns the frames read
    // (0 at the end of the samples).
    std::size_t ReadFrames(std::vector<std::uint8_t>& bytes, std::size_t frames);
    // The input ended before the length its header gives.
    bool EndedEarly() const { return m_endedEarly; }
    // Bytes of an incomplete last frame that were dropped.
    std::size_t DroppedBytes() const { return m_dropped; }
    bool ReadError() const { return m_readError; }

private:
    bool ReadExact(void* data, std::size_t size);
    bool Skip(std::uint64_t size);

    std::FILE* m_in;
    WavFormat m_format;
    std::uint64_t m_left = 0;  // data bytes still to read when the length is known
    bool m_endedEarly = false;
    bool m_readError = false;
    std::size_t m_dropped = 0;
};

}  // namespace vl4::aacenc
