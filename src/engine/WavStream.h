#pragma once
// Block-wise WAV reading and writing through libsndfile, shared by the edit
// primitives and the conversions.
//
// Samples travel as doubles. Integer PCM is scaled by a power of two in both
// directions (a 16-bit sample s reads as s / 32768 and 0.5 writes back as
// 16384), so audio that passes through an edit untouched comes back with the
// very same integers; libsndfile's own scaling would read by 32768 and write
// by 32767, losing a step on every loud sample at every edit. Writes round to
// the nearest integer and clip at full scale instead of wrapping round.
//
// A destination is written to a fresh file beside it and only takes the
// destination's name when it is complete; a failed edit leaves no partly
// written file behind and an existing file of that name as it was.
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vl4::wav {

// Frames of one block: every edit reads, changes and writes at most this many at a time.
inline constexpr std::int64_t kBlockFrames = 44100;

// The full-scale integer of an integer PCM format (32768 for 16-bit), or 0
// for formats that libsndfile scales itself (float, double, the compressed ones).
double IntegerFullScale(int format);

class WavReader {
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // false when the file cannot be opened as sound.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    int Channels() const { return m_info.channels; }
    int SampleRate() const { return m_info.samplerate; }
    int Format() const { return m_info.format; }
    std::int64_t Frames() const { return m_info.frames; }

    // Reads up to `frames` frames; the count read, 0 at the end (or on a read error).
    std::int64_t Read(double* buffer, std::int64_t frames);
    // Reads `frames` frames where the file has them and fills the rest with 0.0;
    // the count actually read.
    std::int64_t ReadPadded(double* buffer, std::int64_t frames);
    // Moves to a frame; false (position unchanged) when the file does not reach it.
    bool Seek(std::int64_t frame);
    // Bytes of one frame as stored (0 for formats not stored sample by sample).
    int RawFrameBytes() const;
    // Reads up to `frames` frames as stored, for a writer of the very same format;
    // the count read, 0 at the end.
    std::int64_t ReadRaw(void* buffer, std::int64_t frames);

private:
    SNDFILE* m_file = nullptr;
    SF_INFO m_info{};
    double m_readScale = 1.0;
};

class WavWriter {
public:
    WavWriter() = default;
    // An unfinished file is removed.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Starts a file that becomes `path` on Commit. false when it cannot be created
    // (no such folder, no right to write, a format the library cannot write).
    bool Create(const std::string& path, int sampleRate, int channels, int format);
    int Channels() const { return m_channels; }

    // false when fewer frames were written than given.
    bool Write(const double* buffer, std::int64_t frames);
    bool WriteSilence(std::int64_t frames);
    // Frames as a reader of this format stored them; false on a short write.
    bool WriteRaw(const void* buffer, std::int64_t frames);
    int Format() const { return m_format; }

    // Completes the file and gives it its name: 0 done, 3 the name cannot be
    // taken, 5 the file could not be completed. The partial file is removed on failure.
    int Commit();
    // Removes the unfinished file.
    void Abandon();

private:
    SNDFILE* m_file = nullptr;
    int m_channels = 0;
    int m_format = 0;
    std::string m_path;
    std::string m_tempPath;
    double m_writeScale = 0.0;  // 0: libsndfile scales
    double m_max = 0.0;
    double m_min = 0.0;
    std::vector<double> m_scratch;
};

// Ends an edit: commits the destination when `code` is 0, else abandons it; the edit's result.
int FinishEdit(WavWriter& out, int code);

}  // namespace vl4::wav
