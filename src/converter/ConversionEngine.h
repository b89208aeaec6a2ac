#pragma once
// The batch converter's engine: one audio file into one output file, the writer
// chosen by the output's extension. The source is decoded by the audio layer into
// 16-bit samples at its own rate and channel count and handed to the shared writers
// (WAV, MP3 through LAME, AAC/MP4/M4A through the faac-compatible encoder, WMA) in
// blocks of one second. Each call is self-contained; several engines may convert
// at once on different threads.
#include <atomic>
#include <functional>
#include <string>

namespace vl4::convert {

// Result codes of ConvertFile.
inline constexpr int kConverted = 0;
inline constexpr int kSameFile = 1;
inline constexpr int kUnknownFormat = 2;
inline constexpr int kCantOpenSource = 3;
inline constexpr int kCantCreate = 4;
inline constexpr int kCantWrite = 5;
inline constexpr int kMp3Failed = 6;
inline constexpr int kAacFailed = 7;
inline constexpr int kWmaFailed = 8;
inline constexpr int kSourceDamaged = 9;  // the source stopped decoding before its end
inline constexpr int kSourceRefused = 10; // the output cannot take the source's form (its message says why)
inline constexpr int kCancelled = 100;

// The MP3 bitrates the converter offers (kbps), and the sample rates it takes.
inline constexpr int kMp3ConverterKbps[] = {320, 256, 224, 192, 160, 128, 112, 96};
inline constexpr int kMp3ConverterRates[] = {48000, 44100, 32000};

// The option text of the AAC table's row with this nominal bitrate, else of its first row.
const char* GetFaacOptions(int kbps);

// True when both paths name one file: the same device and inode when the
// destination exists, else the same cleaned absolute path.
bool IsSameFile(const std::string& source, const std::string& destination);

class CConversionEngine {
public:
    std::string faacPath;
    // After each block with the number of blocks (seconds of audio) done.
    std::function<void(int blocks)> progressCallback;
    // Set (from any thread) to stop after the current block with kCancelled.
    const std::atomic<bool>* cancelled = nullptr;

    // The result code; the destination exists afterwards only when it is kConverted
    // (a file it replaces survives any failure).
    int ConvertFile(const std::string& source, const std::string& destination, const std::string& extension,
                    int kbps);
    // The text the batch shows for a result code.
    std::string GetConversionErrorText(int code) const;
    // The writer's own message behind the codes 6 to 8 and 10.
    const std::string& ConversionMessage() const { return m_message; }

private:
    std::string m_message;
};

}  // namespace vl4::convert
