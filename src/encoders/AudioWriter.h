#pragma once
// Audio writers: one interface over every output format the programs write.
//
//   auto writer = CreateAudioWriter(settings);        // format and its options
//   if (!writer->Open(path, rate, channels)) show(writer->Error());
//   writer->WriteFloat(samples, frames) / WritePcm16(...)  // interleaved, left first
//   if (!writer->Finish()) show(writer->Error());
//
// Every write and the encoder's own result are checked; the first failure sticks
// (later writes return false at once) and Error() holds the text for the user.
// The output is made under a temporary name in the destination folder and takes
// the chosen name only when Finish succeeds: a failed or abandoned run leaves no
// partial file, and a file the user chose to replace survives a failed run.
// A writer that is destroyed without a successful Finish discards its output.
//
// Samples: floats are full scale at +-1.0. Writers that store 16-bit samples
// convert a float s to trunc(clamp(s, -1, 1) x 32767). The MP3 writer takes floats
// as they are (LAME clips as it needs); 16-bit samples reach it as s / 32768.
// Not thread-safe: one thread drives a writer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vl4::encode {

enum class OutputFormat { Wav, Mp3, Aac, Mp4, Wma };

// The format a file name asks for, by its last four characters in any case:
// ".mp3", ".aac", ".mp4" or ".m4a", ".wma"; anything else is WAV.
OutputFormat FormatForPath(const std::string& path);

// Error numbers that the messages print (those of the audio layer).
inline constexpr int kErrorFileOpen = 2;       // a program or file is missing
inline constexpr int kErrorCreate = 33;        // the output cannot be created (file in use)
inline constexpr int kErrorNotAvailable = 37;  // the encoder cannot take this format
inline constexpr int kErrorWrite = 1001;       // a write failed (disk full...)
inline constexpr int kErrorEncoder = 1002;     // the encoder failed or ended early
inline constexpr int kErrorTooLarge = 1003;    // a WAV file would pass 4 GiB

struct Mp3Settings {
    int kbps = 192;       // constant bitrate
    int sampleRate = 0;   // of the MP3; 0 = the input's
    int channels = 0;     // of the MP3 (1 or 2); 0 = the input's
};

struct AacSettings {
    std::string encoderPath;   // the faac-compatible program (the FAACExe setting)
    std::string options;       // one row's option text of kAacQualityTable
    bool mp4Container = false; // "-w": MP4 container (MP4 and M4A outputs)
};

struct WmaSettings {
    int bitrate = 128000;  // bits per second, one of kWmaBitrates
};

struct WriterSettings {
    OutputFormat format = OutputFormat::Wav;
    Mp3Settings mp3;
    AacSettings aac;
    WmaSettings wma;
};

class AudioWriter {
public:
    virtual ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Starts the output for `channels` (1 or 2) at `sampleRate`. False with Error().
    bool Open(const std::string& path, int sampleRate, int channels);
    // Interleaved frames; false once anything has failed (the output is then gone).
    bool WriteFloat(const float* samples, std::size_t frames);
    bool WritePcm16(const std::int16_t* samples, std::size_t frames);
    // Completes the file and gives it its name. False with Error(); nothing is left then.
    bool Finish();
    // Stops and discards the output (the encoder, when one runs, is ended).
    void Abort();

    bool Failed() const { return m_errorCode != 0; }
    const std::string& Error() const { return m_error; }
    int ErrorCode() const { return m_errorCode; }
    const std::string& Path() const { return m_path; }
    int SampleRate() const { return m_rate; }
    int Channels() const { return m_channels; }
    std::uint64_t FramesWritten() const { return m_frames; }

protected:
    AudioWriter() = default;
    // Format hooks. `temp` is the temporary file (already created, empty) that
    // becomes `Path()` after a successful DoFinish.
    virtual bool DoOpen(const std::string& temp) = 0;
    virtual bool DoWriteFloat(const float* samples, std::size_t frames) = 0;
    virtual bool DoWritePcm16(const std::int16_t* samples, std::size_t frames) = 0;
    virtual bool DoFinish() = 0;
    virtual void DoAbort() {}
    // The format's message when its output file cannot be created.
    virtual std::string CannotCreateText() const = 0;
    // Records the first failure; always false.
    bool Fail(int code, std::string message);
    // The text of a failed write to the output.
    bool FailWrite(int errorNumber);
    const std::string& TempPath() const { return m_temp; }
    // The temporary file as created (never reopened by its name, where a link
    // could have taken its place); null when it was taken already. Writers that
    // do not take it leave the file to the name (an encoder program writes it).
    std::FILE* TakeTempStream();
    // The finished file is forced to the disk before it takes the place of an
    // existing file, so a crash leaves the old file or the whole new one; a file
    // under a new name replaces nothing and is not waited for.
    bool SyncBeforeFinish(std::FILE* file) const;

private:
    void Discard();
    void CloseTempDescriptor();
    std::string m_path;
    std::string m_temp;
    int m_tempFd = -1;
    std::string m_error;
    int m_errorCode = 0;
    int m_rate = 0;
    int m_channels = 0;
    std::uint64_t m_frames = 0;
    enum class State { Closed, Open, Done } m_state = State::Closed;
};

std::unique_ptr<AudioWriter> CreateAudioWriter(const WriterSettings& settings);

// The conversion of the 16-bit writers.
inline std::int16_t FloatToPcm16(float s) {
    if (s != s) return 0;
    if (s < -1.0f) s = -1.0f;
    if (s > 1.0f) s = 1.0f;
    return static_cast<std::int16_t>(s * 32767.0f);
}

// The rate as the messages print it: 44100 -> "44,100".
std::string RateText(int sampleRate);

}  // namespace vl4::encode
