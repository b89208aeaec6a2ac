/*
 * Parses a WAV stream strictly forwards, discarding what it does not need by reading it. The
 * header must be read successfully first: that walks the chunks, checks the format and stops at
 * the first sample byte with the count of remaining bytes set. Frame reads then count that number
 * down, or run to the end of the input when the length is unknown. Their return value does not
 * tell a clean end from a broken one, so the caller checks the error, early-end and dropped-byte
 * state afterwards.
 */
#include "aacenc/WavReader.h"

#include <sys/stat.h>

#include <cstring>

namespace vl4::aacenc {

namespace {
std::uint32_t Le32(const std::uint8_t* p) {
    // Built from single bytes, so neither host byte order nor alignment matters. The top byte is
    // made unsigned first, since shifting 0x80 or more by 24 would overflow an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
}  // namespace

bool WavReader::ReadExact(void* data, std::size_t size) {
    std::size_t got = std::fread(data, 1, size, m_in);
    // A short read without a stream error is simply the end of the input, and only the return
    // value shows it.
    if (got < size && std::ferror(m_in)) m_readError = true;
    return got == size;
}

bool WavReader::Skip(std::uint64_t size) {
    std::uint8_t buffer[4096];
    while (size > 0) {
        // Skipping 10000 bytes takes reads of 4096, 4096 and 1808.
        std::size_t step = size < sizeof buffer ? static_cast<std::size_t>(size) : sizeof buffer;
        if (!ReadExact(buffer, step)) return false;
        size -= step;
    }
    return true;
}

bool WavReader::ReadHeader(std::string& error) {
    std::uint8_t riff[12];
    if (!ReadExact(riff, sizeof riff)) {
        error = m_readError ? "cannot read the input" : "the input is empty or too short to be a WAV file";
        return false;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "the input is not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool haveFormat = false;
    for (;;) {
        std::uint8_t chunk[8];
        if (!ReadExact(chunk, sizeof chunk)) {
            error = haveFormat ? "the WAV input has no data chunk" : "the WAV input has no format chunk";
            return false;
        }
        std::uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach up to byte 15, so 16 is the least that works. The upper
            // limit keeps a damaged size from causing a huge allocation.
            if (size < 16 || size > 4096) {
                error = "the WAV format chunk is damaged";
                return false;
            }
            // Chunks are padded to an even length: a size of 17 takes 18 bytes, and leaving the
            // pad byte would shift every later chunk.
            std::vector<std::uint8_t> fmt(size + (size & 1));
            if (!ReadExact(fmt.data(), fmt.size())) {
                error = "the WAV format chunk is cut short";
                return false;
            }
            std::uint16_t tag = Le16(fmt.data());
            // The sub-format identifier fills bytes 24 to 39, hence the size of 40; its first two
            // bytes are an ordinary format tag.
            if (tag == kExtensible && size >= 40) tag = Le16(fmt.data() + 24);  // the sub-format's tag
            m_format.channels = Le16(fmt.data() + 2);
            // A value too large for an int turns negative here and is refused by the range check
            // below.
            m_format.sampleRate = static_cast<int>(Le32(fmt.data() + 4));
            m_format.blockAlign = Le16(fmt.data() + 12);
            m_format.bitsPerSample = Le16(fmt.data() + 14);
            m_format.isFloat = tag == kFloat;
            if (tag != kPcm && tag != kFloat) {
                error = "the WAV input is compressed (format " + std::to_string(tag) + "); only PCM or float samples";
                return false;
            }
            const int bits = m_format.bitsPerSample;
            bool bitsOk = m_format.isFloat ? (bits == 32 || bits == 64) : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            if (!bitsOk) {
                error = "unsupported sample size: " + std::to_string(bits) + " bits";
                return false;
            }
            if (m_format.channels < 1 || m_format.channels > 8) {
                error = "unsupported channel count: " + std::to_string(m_format.channels) + " (1 to 8)";
                return false;
            }
            if (m_format.sampleRate < 1000 || m_format.sampleRate > 768000) {
                error = "unsupported sample rate: " + std::to_string(m_format.sampleRate) + " Hz";
                return false;
            }
            // Stereo at 24 bits must give 6 bytes. This also guarantees a frame size above zero,
            // which the divisions in ReadFrames rely on.
            if (m_format.blockAlign != m_format.channels * bits / 8) {
                error = "the WAV format chunk is inconsistent (frame size " + std::to_string(m_format.blockAlign) +
                        " bytes)";
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "the WAV input has no format chunk before its samples";
                return false;
            }
            // A writer on a pipe cannot know the length and leaves 0 or 0xFFFFFFFF;
            // in a stored file only 0xFFFFFFFF means that (0 is an empty song).
            struct stat st;
            bool storedFile = ::fstat(::fileno(m_in), &st) == 0 && S_ISREG(st.st_mode);
            m_format.lengthKnown = size != 0xFFFFFFFFu && (size != 0 || storedFile);
            m_format.dataBytes = m_format.lengthKnown ? size : 0;
            m_left = m_format.dataBytes;
            return true;
        } else {
            // Widened before the pad byte is added, because 0xFFFFFFFF plus 1 would wrap to 0 in
            // 32 bits.
            if (!Skip(static_cast<std::uint64_t>(size) + (size & 1))) {
                error = "the WAV input ends inside a chunk before its samples";
                return false;
            }
        }
    }
}

std::size_t WavReader::ReadFrames(std::vector<std::uint8_t>& bytes, std::size_t frames) {
    const std::size_t frameBytes = static_cast<std::size_t>(m_format.blockAlign);
    std::size_t want = frames * frameBytes;
    // With 10 bytes left and frames of 4, 8 are read now; the other 2 are counted as dropped on
    // the next call.
    if (m_format.lengthKnown && want > m_left) want = static_cast<std::size_t>(m_left) / frameBytes * frameBytes;
    if (want == 0) {
        if (m_format.lengthKnown && m_left > 0) {
            // A last, incomplete frame of the declared length.
            m_dropped += static_cast<std::size_t>(m_left);
            Skip(m_left);
            m_left = 0;
        }
        return 0;
    }
    bytes.resize(want);
    // fread waits until it has everything or the input ends, so a slow pipe does not look like a
    // short read.
    std::size_t got = std::fread(bytes.data(), 1, want, m_in);
    if (got < want) {
        if (std::ferror(m_in)) m_readError = true;
        if (m_format.lengthKnown) m_endedEarly = true;
        // If 4099 bytes came and a frame has 4, 4096 are kept and 3 counted as dropped.
        std::size_t whole = got / frameBytes * frameBytes;
        m_dropped += got - whole;
        got = whole;
        if (m_format.lengthKnown) m_left = 0;
    } else if (m_format.lengthKnown) {
        m_left -= got;
    }
    // Cut to what was really read, since the caller's 24-bit conversion takes its sample count
    // from this size.
    bytes.resize(got);
    return got / frameBytes;
}

}  // namespace vl4::aacenc
