#pragma once
// The MP3 writer over LAME: constant bitrate, the chosen sample rate and channel
// count (LAME resamples and mixes down as needed). The file starts with LAME's
// information frame, so players know the exact length and skip the encoder's delay.
#include "encoders/AudioWriter.h"

#include <cstdio>
#include <vector>

struct lame_global_struct;

namespace vl4::encode {

class Mp3Writer : public AudioWriter {
public:
    explicit Mp3Writer(const Mp3Settings& settings) : m_settings(settings) {}
    ~Mp3Writer() override;

protected:
    bool DoOpen(const std::string& temp) override;
    bool DoWriteFloat(const float* samples, std::size_t frames) override;
    bool DoWritePcm16(const std::int16_t* samples, std::size_t frames) override;
    bool DoFinish() override;
    void DoAbort() override;
    std::string CannotCreateText() const override;

private:
    bool Put(int encoded);
    void Close();
    Mp3Settings m_settings;
    lame_global_struct* m_lame = nullptr;
    std::FILE* m_file = nullptr;
    std::vector<unsigned char> m_mp3;
};

}  // namespace vl4::encode
