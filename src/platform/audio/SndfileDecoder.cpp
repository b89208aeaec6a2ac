/*
 * Decodes audio files through libsndfile, delivering interleaved float samples. The opening
 * function rejects what it will not handle, then passes the open file to a decoder object that
 * translates the header once and closes the file when destroyed. Reads and seeks share the file's
 * single position, so a read continues where the previous read or seek ended.
 */
#include "platform/audio/Decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace vl4::audio {

namespace {

class SndfileDecoder : public Decoder {
public:
    // Takes over f, which must be open: the destructor closes it.
    SndfileDecoder(SNDFILE* f, const SF_INFO& sfi, const std::string& path) : m_file(f), m_sfi(sfi)
    {
        m_info.sampleRate = sfi.samplerate;
        m_info.channels = sfi.channels;
        // Describes what Read delivers; the sample size in the file goes to originalBits.
        m_info.format = SampleFormat::Float32;
        m_info.fileName = path;
        // The format word packs container and encoding together, so each switch masks out its
        // half. Encodings without a fixed sample size here, such as Vorbis, get 0 bits.
        switch (sfi.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: m_info.originalBits = 8; break;
        case SF_FORMAT_PCM_16: m_info.originalBits = 16; break;
        case SF_FORMAT_PCM_24: m_info.originalBits = 24; break;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT: m_info.originalBits = 32; break;
        case SF_FORMAT_DOUBLE: m_info.originalBits = 64; break;
        default: m_info.originalBits = 0; break;
        }
        switch (sfi.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_W64: m_info.type = SourceType::Wav; m_info.codecName = "pcm"; break;
        case SF_FORMAT_AIFF: m_info.type = SourceType::Aiff; m_info.codecName = "pcm"; break;
        case SF_FORMAT_FLAC: m_info.type = SourceType::Flac; m_info.codecName = "flac"; break;
        case SF_FORMAT_OGG:
            m_info.type = SourceType::Ogg;
            m_info.codecName = (sfi.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "vorbis";
            break;
        default: m_info.type = SourceType::Other; m_info.codecName = "pcm"; break;
        }
    }
    ~SndfileDecoder() override { sf_close(m_file); }

    const StreamInfo& Info() const override { return m_info; }
    std::uint64_t LengthFrames() const override { return m_sfi.frames > 0 ? static_cast<std::uint64_t>(m_sfi.frames) : 0; }

    std::size_t Read(float* out, std::size_t frames, bool* failed) override
    {
        // Counts are in frames, so out must hold frames times channels floats.
        const sf_count_t got = sf_readf_float(m_file, out, static_cast<sf_count_t>(frames));
        if (got < 0) {
            if (failed) *failed = true;
            return 0;
        }
        // Zero frames can mean the end of the file or an error; sf_error tells them apart. *failed
        // is only ever set to true, so the caller has to clear it first.
        if (got == 0 && sf_error(m_file) != SF_ERR_NO_ERROR && failed) *failed = true;
        return static_cast<std::size_t>(got);
    }

    bool Seek(std::uint64_t frame) override
    {
        if (m_info.type != SourceType::Ogg)
            return sf_seek(m_file, static_cast<sf_count_t>(frame), SEEK_SET) == static_cast<sf_count_t>(frame);
        // Ogg: a jump lands on the right frame, but the decoder needs the packets before it
        // to give the same samples as a decode from the start; decode a stretch before.
        const std::uint64_t pre = std::min<std::uint64_t>(frame, 8192);
        // Frame 10000 starts decoding at 1808 and discards 8192 frames; frame 100 starts at 0 and
        // discards 100.
        const auto from = static_cast<sf_count_t>(frame - pre);
        if (sf_seek(m_file, from, SEEK_SET) != from) return false;
        std::vector<float> sink(static_cast<std::size_t>(pre) * m_info.channels);
        // The discarded read leaves the position at the requested frame. A short read would leave
        // it earlier, so it counts as failure; frame 0 needs no read.
        return pre == 0 || sf_readf_float(m_file, sink.data(), static_cast<sf_count_t>(pre)) ==
                               static_cast<sf_count_t>(pre);
    }

private:
    SNDFILE* m_file;
    SF_INFO m_sfi;
    StreamInfo m_info;
};

}  // namespace

std::unique_ptr<Decoder> OpenSndfileDecoder(const std::string& path, AudioError* error)
{
    // libsndfile expects the format field to be zero when opening for reading.
    SF_INFO sfi{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &sfi);
    if (!f) {
        if (error) *error = AudioError::UnsupportedFileFormat;
        return nullptr;
    }
    const int major = sfi.format & SF_FORMAT_TYPEMASK;
    // MPEG audio goes through FFmpeg, which seeks it to the sample.
    if (major == SF_FORMAT_MPEG || sfi.channels <= 0 || sfi.samplerate <= 0) {
        // No decoder owns the file yet, so it must be closed here.
        sf_close(f);
        if (error) *error = AudioError::UnsupportedFileFormat;
        return nullptr;
    }
    // Scales integer samples to the range -1 to 1: a 16-bit 16384 reads as 0.5.
    sf_command(f, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    if (error) *error = AudioError::Ok;
    return std::make_unique<SndfileDecoder>(f, sfi, path);
}

}  // namespace vl4::audio
