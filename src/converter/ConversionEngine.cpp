/*
 * Turns one audio file into another by pulling decoded 16-bit samples from a stream and pushing
 * them block by block into a writer picked by extension. ConvertFile settles the format first,
 * then refuses unsuitable sources, and opens the writer last, so a refused job never reaches the
 * destination. Failures come back as result codes, with any specific wording left in m_message.
 * GetConversionErrorText reads that member, so ask the same engine before its next conversion.
 */
#include "converter/ConversionEngine.h"

#include "aacenc/AacQualityTable.h"
#include "encoders/AudioWriter.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/DecodeStream.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace vl4::convert {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Works on the text of the path alone, so it also serves a destination that does not exist yet;
// symbolic links are not resolved.
std::string CleanAbsolute(const std::string& path) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

bool IsSupportedMp3Rate(int rate) {
    return std::find(std::begin(kMp3ConverterRates), std::end(kMp3ConverterRates), rate) != std::end(kMp3ConverterRates);
}

}  // namespace

const char* GetFaacOptions(int kbps) {
    for (const AacQualityRow& row : kAacQualityTable)
        if (row.kbps == kbps) return row.options;
    return kAacQualityTable[0].options;
}

bool IsSameFile(const std::string& source, const std::string& destination) {
    struct stat a {}, b {};
    // stat follows links, so a symbolic or hard link to the source counts as the source itself. If
    // either path cannot be examined, the names decide.
    if (::stat(destination.c_str(), &b) == 0 && ::stat(source.c_str(), &a) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return CleanAbsolute(source) == CleanAbsolute(destination);
}

int CConversionEngine::ConvertFile(const std::string& source, const std::string& destination,
                                   const std::string& extension, int kbps) {
    // A reused engine must not show the previous file's message.
    m_message.clear();
    const std::string ext = Lower(extension.substr(0, 31));
    encode::WriterSettings settings;
    // Stays kCantCreate for WAV alone; the failure handling below uses that to tell WAV from the
    // formats that have a failure code of their own.
    int startFailure = kCantCreate;
    if (ext == "wav") {
        settings.format = encode::OutputFormat::Wav;
    } else if (ext == "mp3") {
        settings.format = encode::OutputFormat::Mp3;
        const bool listed = std::find(std::begin(kMp3ConverterKbps), std::end(kMp3ConverterKbps), kbps) !=
                            std::end(kMp3ConverterKbps);
        // A bitrate outside the list falls back: 200 becomes 192, while 160 is kept.
        settings.mp3.kbps = listed ? kbps : 192;
        startFailure = kMp3Failed;
    } else if (ext == "aac" || ext == "mp4" || ext == "m4a") {
        settings.format = ext == "aac" ? encode::OutputFormat::Aac : encode::OutputFormat::Mp4;
        settings.aac.encoderPath = faacPath;
        settings.aac.options = GetFaacOptions(kbps);
        settings.aac.mp4Container = ext != "aac";
        startFailure = kAacFailed;
    } else if (ext == "wma") {
        settings.format = encode::OutputFormat::Wma;
        settings.wma.bitrate = kbps * 1000;
        startFailure = kWmaFailed;
    } else {
        return kUnknownFormat;
    }
    // Checked before anything is opened, since a successful run would replace the source with its
    // own conversion.
    if (IsSameFile(source, destination)) return kSameFile;

    auto stream = audio::DecodeStream::Open(source, audio::SampleFormat::Int16);
    if (!stream) return kCantOpenSource;
    const int rate = stream->Info().sampleRate;
    const int channels = stream->Info().channels;
    // Also guards the arithmetic below: zero channels would divide by zero in the frame count.
    if (channels < 1 || channels > 2) {
        m_message = "The source file has " + std::to_string(channels) +
                    " channels - only mono and stereo files can be converted";
        return kSourceRefused;
    }
    if (settings.format == encode::OutputFormat::Mp3 && !IsSupportedMp3Rate(rate)) {
        m_message = "The source file uses an unsupported sample rate (" + std::to_string(rate) +
                    ") - the Windows MP3 codes only supports: 32000Hz, 44100Hz, and 48000Hz";
        return kMp3Failed;
    }

    auto writer = encode::CreateAudioWriter(settings);
    if (!writer->Open(destination, rate, channels)) {
        m_message = writer->Error();
        if (startFailure != kCantCreate) return startFailure;
        // Only a file that could not be made is a permissions problem.
        return writer->ErrorCode() == encode::kErrorCreate ? kCantCreate : kSourceRefused;
    }
    // A write that failed: the encoder's own failure keeps its message, the rest
    // (disk full, the 4 GB of a WAV file) is a failed write.
    auto writeFailure = [&]() {
        // WAV never takes this branch, so its write failures all become kCantWrite, whose text is
        // fixed and needs no message.
        if (writer->ErrorCode() == encode::kErrorEncoder && startFailure != kCantCreate) {
            m_message = writer->Error();
            return startFailure;
        }
        return kCantWrite;
    };

    // One second of samples: 44,100 Hz stereo gives 88,200 values, or 176,400 bytes.
    std::vector<std::int16_t> block(static_cast<std::size_t>(rate) * static_cast<std::size_t>(std::max(channels, 1)));
    int blocks = 0;
    for (;;) {
        const std::int64_t got = stream->GetData(block.data(), block.size() * sizeof(std::int16_t));
        // Zero is the normal end. A negative result counts as damage only when the audio layer
        // also reports an error; otherwise it ends the file too.
        if (got <= 0) {
            if (got < 0 && audio::LastError() != audio::AudioError::Ok) {
                writer->Abort();
                return kSourceDamaged;
            }
            break;
        }
        // Bytes to frames: 176,400 / 2 / 2 = 44,100. A short last block gives fewer.
        const std::size_t frames = static_cast<std::size_t>(got) / sizeof(std::int16_t) / static_cast<std::size_t>(channels);
        if (!writer->WritePcm16(block.data(), frames)) return writeFailure();
        // Counts blocks, not samples, so a partial last block is reported as a whole second.
        ++blocks;
        if (progressCallback) progressCallback(blocks);
        // Tested after the write, so a cancel seen after the last block still discards the output;
        // one set later goes unnoticed if no further block follows.
        if (cancelled && cancelled->load()) {
            writer->Abort();
            return kCancelled;
        }
    }
    // Finishing can fail as well, so success is reported only after it.
    if (!writer->Finish()) return writeFailure();
    return kConverted;
}

std::string CConversionEngine::GetConversionErrorText(int code) const {
    switch (code) {
        case kConverted:
        case kCancelled: return {};
        case kSameFile: return "The source file is the same as the destination file";
        case kUnknownFormat: return "Unknown output file format";
        case kCantOpenSource: return "Can't open source file";
        case kCantCreate: return "Could not create the destination file - permissions problem";
        case kCantWrite: return "Could not write to the destination file - disk full";
        case kMp3Failed:
        case kAacFailed:
        case kWmaFailed:
        case kSourceRefused: return m_message;
        case kSourceDamaged: return "The source file could not be decoded to its end";
        default: return "Unknown error";
    }
}

}  // namespace vl4::convert
