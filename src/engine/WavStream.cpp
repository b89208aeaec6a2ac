/*
 * Moves sound between files and blocks of doubles, with a raw byte path that skips conversion. A
 * reader divides integer samples by their full scale and a writer multiplies by the same power of
 * two, both taking it from one function, which is what makes the round trip exact. Output goes to
 * a temporary file in the destination's folder: Create opens it, the write calls fill it, and
 * Commit closes and renames it, while Abandon deletes it. FinishEdit picks between those two
 * endings from the edit's result code.
 */
#include "engine/WavStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/FileHelpers.h"

namespace vl4::wav {

// The mask drops the container and byte-order bits, so only the sample encoding decides. Unsigned
// 8-bit shares 128 with signed 8-bit because libsndfile hands its samples over already centred on
// zero.
double IntegerFullScale(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 128.0;
    case SF_FORMAT_PCM_16:
        return 32768.0;
    case SF_FORMAT_PCM_24:
        return 8388608.0;
    case SF_FORMAT_PCM_32:
        return 2147483648.0;
    default:
        return 0.0;
    }
}

// ---------------------------------------------------------------- reader

WavReader::~WavReader() { Close(); }

bool WavReader::Open(const std::string& path)
{
    Close();
    m_info = SF_INFO{};
    m_file = sf_open(path.c_str(), SFM_READ, &m_info);
    if (m_file == nullptr)
        return false;
    if (m_info.channels < 1) {
        Close();
        return false;
    }
    const double fullScale = IntegerFullScale(m_info.format);
    if (fullScale > 0.0) {
        // Integer samples arrive as their integer values; our own division by a
        // power of two is exact and undone exactly by the writer.
        sf_command(m_file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
        // For 16-bit this is 1 / 32768, so -32768 reads as -1.0 and 32767 as just under 1.0.
        m_readScale = 1.0 / fullScale;
    } else {
        // Must be set here too: a reader reopened after an integer file would otherwise keep that
        // file's scale.
        m_readScale = 1.0;
    }
    return true;
}

void WavReader::Close()
{
    if (m_file != nullptr)
        sf_close(m_file);
    m_file = nullptr;
}

std::int64_t WavReader::Read(double* buffer, std::int64_t frames)
{
    if (m_file == nullptr || frames <= 0)
        return 0;
    const sf_count_t got = sf_readf_double(m_file, buffer, frames);
    if (got <= 0)
        return 0;
    if (m_readScale != 1.0) {
        // One frame holds a sample per channel, so the loop runs over frames times channels.
        const std::int64_t n = got * m_info.channels;
        const double scale = m_readScale;
        for (std::int64_t i = 0; i < n; ++i)
            buffer[i] *= scale;
    }
    return got;
}

namespace {
// Bytes of one stored frame of a sample-by-sample format, else 0.
int StoredFrameBytes(int format, int channels)
{
    // A 24-bit stereo frame, for example, takes 3 * 2 = 6 bytes. The 0 for other encodings makes
    // ReadRaw return 0 and WriteRaw return false.
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return channels;
        case SF_FORMAT_PCM_16: return 2 * channels;
        case SF_FORMAT_PCM_24: return 3 * channels;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: return 4 * channels;
        case SF_FORMAT_DOUBLE: return 8 * channels;
        default: return 0;
    }
}
}  // namespace

int WavReader::RawFrameBytes() const { return m_file ? StoredFrameBytes(m_info.format, m_info.channels) : 0; }

std::int64_t WavReader::ReadRaw(void* buffer, std::int64_t frames)
{
    const int frameBytes = RawFrameBytes();
    if (frameBytes == 0 || frames <= 0)
        return 0;
    // Seeking by 0 from the current place only asks for the position. The request is then cut to
    // the frames left: at frame 900 of 1000, asking for 300 reads 100.
    const sf_count_t before = sf_seek(m_file, 0, SEEK_CUR);
    const sf_count_t left = before >= 0 ? m_info.frames - before : 0;
    frames = std::min<std::int64_t>(frames, left);
    if (frames <= 0)
        return 0;
    const sf_count_t got = sf_read_raw(m_file, buffer, frames * frameBytes);
    return got > 0 ? got / frameBytes : 0;
}

std::int64_t WavReader::ReadPadded(double* buffer, std::int64_t frames)
{
    std::int64_t done = 0;
    // A single Read may return fewer frames than asked, so it repeats until the request is met or
    // Read gives 0. With 6 frames left and 10 asked, 6 are read, 4 are zeroed and 6 is returned.
    while (done < frames) {
        const std::int64_t got = Read(buffer + done * m_info.channels, frames - done);
        if (got <= 0)
            break;
        done += got;
    }
    if (done < frames && frames > 0)
        std::fill(buffer + done * m_info.channels, buffer + frames * m_info.channels, 0.0);
    return done;
}

bool WavReader::Seek(std::int64_t frame)
{
    // The frame just past the last is accepted, and a Read from there returns 0.
    if (m_file == nullptr || frame < 0 || frame > m_info.frames)
        return false;
    return sf_seek(m_file, frame, SEEK_SET) == frame;
}

// ---------------------------------------------------------------- writer

namespace {

// Atomic, so that writers on different threads draw different numbers for their temporary names.
std::atomic<unsigned> g_tempCounter{0};

// A new file beside `path`, created exclusively (the process's umask applies
// as for any new file); -1 when the folder cannot take it.
int CreateTempBeside(const std::string& path, std::string& tempPath)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + PartFileMark() + std::to_string(g_tempCounter.fetch_add(1));
        const int fd = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // Only a name already taken is worth another try, as the next attempt has a new number;
        // other errors, such as a missing folder, end the search at once.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

WavWriter::~WavWriter() { Abandon(); }

bool WavWriter::Create(const std::string& path, int sampleRate, int channels, int format)
{
    Abandon();
    if (channels < 1 || sampleRate < 1)
        return false;
    // A folder or other special file of that name can never be replaced by the result.
    if (path.empty() || path.back() == '/')
        return false;
    struct stat st {};
    // A path that does not exist yet makes stat fail and passes this test.
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info))
        return false;

    const int fd = CreateTempBeside(path, m_tempPath);
    if (fd < 0) {
        m_tempPath.clear();
        return false;
    }
    m_file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (m_file == nullptr) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return false;
    }
    m_path = path;
    m_channels = channels;
    m_format = format;
    const double fullScale = IntegerFullScale(format);
    if (fullScale > 0.0) {
        sf_command(m_file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
        m_writeScale = fullScale;
        // The positive limit is one step lower than the negative one: in 16-bit, 1.0 scales to
        // 32768 and is clipped to 32767, while -1.0 fits as -32768.
        m_max = fullScale - 1.0;
        m_min = -fullScale;
    } else {
        m_writeScale = 0.0;
    }
    // For the formats that libsndfile scales itself: clip, never wrap round.
    sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool WavWriter::WriteRaw(const void* buffer, std::int64_t frames)
{
    const int frameBytes = StoredFrameBytes(m_format, m_channels);
    if (m_file == nullptr || frameBytes == 0)
        return false;
    if (frames <= 0)
        return true;
    const sf_count_t bytes = frames * frameBytes;
    return sf_write_raw(m_file, buffer, bytes) == bytes;
}

bool WavWriter::Write(const double* buffer, std::int64_t frames)
{
    if (m_file == nullptr)
        return false;
    if (frames <= 0)
        return true;
    const double* data = buffer;
    // The caller's block is const, so scaled samples go to a scratch buffer that grows to the
    // largest block seen and is reused. Formats with scale 0 are passed on unconverted.
    if (m_writeScale > 0.0) {
        const std::size_t n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels);
        if (m_scratch.size() < n)
            m_scratch.resize(n);
        const double scale = m_writeScale;
        const double hi = m_max;
        const double lo = m_min;
        double* out = m_scratch.data();
        for (std::size_t i = 0; i < n; ++i) {
            double v = buffer[i] * scale;
            if (v > hi)
                v = hi;
            else if (v < lo)
                v = lo;
            else if (v != v)
                v = 0.0;  // not a number: silence
            // Clipping came first, but both limits are whole numbers, so rounding cannot leave the
            // range.
            out[i] = std::nearbyint(v);
        }
        data = out;
    }
    return sf_writef_double(m_file, data, frames) == frames;
}

bool WavWriter::WriteSilence(std::int64_t frames)
{
    if (frames <= 0)
        return m_file != nullptr;
    // The zero block is no larger than needed and is written repeatedly: 100,000 frames go out as
    // 44,100, 44,100 and 11,800.
    const std::int64_t block = std::min(frames, kBlockFrames);
    std::vector<double> zeros(static_cast<std::size_t>(block * m_channels), 0.0);
    while (frames > 0) {
        const std::int64_t n = std::min(frames, block);
        if (!Write(zeros.data(), n))
            return false;
        frames -= n;
    }
    return true;
}

int WavWriter::Commit()
{
    if (m_file == nullptr)
        return 3;
    // Closing comes before the rename because it completes the header and can still fail; the
    // destination's name must not pass to a file that is not finished.
    const int closeError = sf_close(m_file);
    m_file = nullptr;
    if (closeError != 0) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return 5;
    }
    // Both names lie in the same folder, so the rename replaces an existing destination in one
    // step.
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        return 3;
    }
    // The temporary name is gone now; clearing it leaves the destructor's Abandon nothing to
    // delete.
    m_tempPath.clear();
    return 0;
}

// Does nothing after a Commit or on a fresh writer, so Create and the destructor can call it
// unconditionally.
void WavWriter::Abandon()
{
    if (m_file != nullptr)
        sf_close(m_file);
    m_file = nullptr;
    if (!m_tempPath.empty())
        unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

// An edit's own failure code wins; with 0 the result is Commit's, so a late failure in closing or
// renaming still reaches the caller.
int FinishEdit(WavWriter& out, int code)
{
    if (code != 0) {
        out.Abandon();
        return code;
    }
    return out.Commit();
}

}  // namespace vl4::wav
