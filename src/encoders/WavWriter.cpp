/*
 * Writes 16-bit PCM behind a fixed 44-byte header. DoOpen writes the header with both sizes zero,
 * the write hooks append samples and count them in m_dataBytes, and DoFinish seeks back to fill in
 * the sizes from that count. Floats are converted and then take the path of the 16-bit samples, so
 * the size limit and the byte order are handled in one place. Put writes the bytes and starts the
 * disk on them in steps.
 */
#include "encoders/WavWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace vl4::encode {

namespace {

void Le16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
// Lowest byte first, whatever the machine's own order: 176436 (0x0002B134) becomes 34 B1 02 00.
void Le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::string WavTooLargeText(const std::string& path) {
    return "The output file would be larger than 4 GB, which a WAV file cannot hold:\n\n   " + path +
           "\n\nPlease export fewer copies or a shorter part, or choose MP3, AAC, MP4, M4A or WMA.";
}

// When the base destructor runs, the virtual DoAbort no longer reaches this class, so an open
// stream is closed here.
WavWriter::~WavWriter() {
    if (m_file) std::fclose(m_file);
}

std::string WavWriter::CannotCreateText() const {
    return "Can't create the output file:\n\n   " + Path() + "\n\nCould it be opened with another program?";
}

bool WavWriter::DoOpen(const std::string&) {
    m_file = TakeTempStream();
    if (!m_file) return Fail(kErrorCreate, CannotCreateText());
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
    m_unsynced = 0;
    m_syncedTo = 0;
    const unsigned channels = static_cast<unsigned>(Channels());
    const std::uint32_t rate = static_cast<std::uint32_t>(SampleRate());
    const unsigned blockAlign = channels * 16 / 8;
    unsigned char h[44] = {};
    std::memcpy(h, "RIFF", 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Le32(h + 16, 16);
    Le16(h + 20, 1);
    Le16(h + 22, channels);
    Le32(h + 24, rate);
    // Bytes per second: 44,100 Hz stereo has 4-byte frames, which gives 176400.
    Le32(h + 28, blockAlign * rate);
    Le16(h + 32, blockAlign);
    Le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    return Put(h, sizeof h);
}

bool WavWriter::Put(const void* data, std::size_t bytes) {
    if (std::fwrite(data, 1, bytes, m_file) != bytes) return FailWrite(errno);
    m_unsynced += bytes;
    if (m_unsynced >= kWritebackBytes) {
        // The disk starts on what is written while the rest comes: the
        // closing fsync then waits for the last few megabytes only.
        if (std::fflush(m_file) != 0) return FailWrite(errno);
        const int fd = fileno(m_file);
        const off_t end = ::lseek(fd, 0, SEEK_CUR);
        // Once DoFinish has moved back to the header, the position can be below m_syncedTo; there
        // is then no new range to start.
        if (end > m_syncedTo)
            ::sync_file_range(fd, static_cast<off_t>(m_syncedTo), end - static_cast<off_t>(m_syncedTo), SYNC_FILE_RANGE_WRITE);
        m_syncedTo = end;
        m_unsynced = 0;
    }
    return true;
}

bool WavWriter::DoWritePcm16(const std::int16_t* samples, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(Channels());
    const std::uint64_t bytes = 2ull * count;
    // Checked before any of the block is written. The 36 bytes that the limit leaves free are the
    // header bytes counted in the RIFF size, so that size still fits 32 bits.
    if (m_dataBytes + bytes > kWavMaxDataBytes) return Fail(kErrorTooLarge, WavTooLargeText(Path()));
    if constexpr (std::endian::native != std::endian::little) {
        m_pcm.assign(samples, samples + count);
        for (auto& s : m_pcm) s = static_cast<std::int16_t>((static_cast<std::uint16_t>(s) >> 8) | (static_cast<std::uint16_t>(s) << 8));
        samples = m_pcm.data();
    }
    if (!Put(samples, static_cast<std::size_t>(bytes))) return false;
    m_dataBytes += bytes;
    return true;
}

bool WavWriter::DoWriteFloat(const float* samples, std::size_t frames) {
    const std::size_t count = frames * static_cast<std::size_t>(Channels());
    m_pcm.resize(count);
    for (std::size_t i = 0; i < count; ++i) m_pcm[i] = FloatToPcm16(samples[i]);
    std::vector<std::int16_t> pcm;
    pcm.swap(m_pcm);  // DoWritePcm16 may use m_pcm for byte swapping
    const bool ok = DoWritePcm16(pcm.data(), frames);
    // The buffer goes back to the member, so the next block can reuse its memory.
    pcm.swap(m_pcm);
    return ok;
}

bool WavWriter::DoFinish() {
    unsigned char size[4];
    if (std::fflush(m_file) != 0) return FailWrite(errno);
    // The RIFF size leaves out the first 8 bytes of the file, so the header adds 44 - 8 = 36:
    // 176400 bytes of samples give 176436.
    Le32(size, static_cast<std::uint32_t>(m_dataBytes + 36));
    if (std::fseek(m_file, 4, SEEK_SET) != 0 || !Put(size, 4)) return FailWrite(errno);
    Le32(size, static_cast<std::uint32_t>(m_dataBytes));
    if (std::fseek(m_file, 40, SEEK_SET) != 0 || !Put(size, 4)) return FailWrite(errno);
    if (!SyncBeforeFinish(m_file)) return FailWrite(errno);
    std::FILE* f = m_file;
    m_file = nullptr;
    if (std::fclose(f) != 0) return FailWrite(errno);
    return true;
}

void WavWriter::DoAbort() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

}  // namespace vl4::encode
