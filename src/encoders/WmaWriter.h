#pragma once
// The WMA writer: libavcodec's wmav2 encoder in an ASF file, at one of the fixed
// bitrates below (the same list everywhere a WMA bitrate is chosen).
#include "encoders/AudioWriter.h"

#include <array>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vl4::encode {

// Bitrates (bits per second) offered for WMA output, highest first; the encoder
// takes each of them at 44,100 and 48,000 Hz, mono and stereo.
inline constexpr std::array<int, 10> kWmaBitrates = {320000, 256000, 192000, 160000, 128000,
                                                     96000,  80000,  64000,  48000,  32000};

class WmaWriter : public AudioWriter {
public:
    explicit WmaWriter(const WmaSettings& settings) : m_settings(settings) {}
    ~WmaWriter() override;

protected:
    bool DoOpen(const std::string& temp) override;
    bool DoWriteFloat(const float* samples, std::size_t frames) override;
    bool DoWritePcm16(const std::int16_t* samples, std::size_t frames) override;
    bool DoFinish() override;
    void DoAbort() override;
    std::string CannotCreateText() const override;

private:
    bool EncodeFrame(bool flush);
    bool Drain();
    void Close();
    WmaSettings m_settings;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_frameSize = 0;
    std::int64_t m_pts = 0;
    int m_filled = 0;  // frames in m_frame
    bool m_headerWritten = false;
};

}  // namespace vl4::encode
