#include "platform/audio/Decoder.h"

#include "platform/cd/CdDisc.h"
#include "platform/cd/TrackReader.h"

#include <cstring>
#include <vector>

namespace vl4::audio {

namespace {

// An audio CD track: 44,100 Hz 16-bit stereo read through the CD layer.
class CdTrackDecoder : public Decoder {
public:
    CdTrackDecoder(std::unique_ptr<cd::TrackReader> reader, const std::string& path) : m_reader(std::move(reader))
    {
        m_info.sampleRate = cd::kSampleRate;
        m_info.channels = cd::kChannels;
        m_info.originalBits = 16;
        m_info.format = SampleFormat::Float32;
        m_info.type = SourceType::CdTrack;
        m_info.codecName = "cdda";
        m_info.fileName = path;
    }

    const StreamInfo& Info() const override { return m_info; }
    std::uint64_t LengthFrames() const override { return m_reader->LengthBytes() / 4; }

    std::size_t Read(float* out, std::size_t frames, bool* failed) override
    {
        m_pcm.resize(frames * 2);
        const std::int64_t got = m_reader->Read(m_pcm.data(), frames * 4);
        if (got < 0) {
            if (failed) *failed = true;
            return 0;
        }
        const std::size_t samples = static_cast<std::size_t>(got) / 2;
        // Full scale at 32,768, as the other 16-bit sources are read.
        for (std::size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(m_pcm[i]) / 32768.0f;
        return samples / 2;
    }

    bool Seek(std::uint64_t frame) override { return m_reader->Seek(frame * 4); }

private:
    std::unique_ptr<cd::TrackReader> m_reader;
    std::vector<std::int16_t> m_pcm;
    StreamInfo m_info;
};

}  // namespace

bool IsCdTrackPath(const std::string& path) { return cd::IsTrackPath(path); }

std::unique_ptr<Decoder> OpenCdTrackDecoder(const std::string& path, AudioError* error, std::uint64_t* fileSize)
{
    cd::ReadError e = cd::ReadError::None;
    auto reader = cd::TrackReader::Open(path, &e);
    if (!reader) {
        // A data track is there but holds no sound; anything else cannot be read.
        if (error) *error = e == cd::ReadError::DataTrack ? AudioError::UnsupportedFileFormat : AudioError::FileOpen;
        return nullptr;
    }
    reader->SetStop(DecodeAborted);
    if (fileSize) *fileSize = reader->LengthBytes();
    if (error) *error = AudioError::Ok;
    return std::make_unique<CdTrackDecoder>(std::move(reader), path);
}

}  // namespace vl4::audio
