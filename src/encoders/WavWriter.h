#pragma once
// The 16-bit PCM WAV writer: a 44-byte header (RIFF, "fmt " of 16 bytes, "data")
// whose two sizes are set when the file is finished.
#include "encoders/AudioWriter.h"

#include <cstdio>
#include <vector>

namespace vl4::encode {

// The most sample bytes a WAV file's 32-bit sizes can describe.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;

// True when `frames` 16-bit frames of `channels` fit one WAV file.
inline bool WavFits(std::uint64_t frames, int channels) {
    return frames <= kWavMaxDataBytes / (2ull * static_cast<unsigned>(channels > 0 ? channels : 1));
}
// The refusal of an output that would not fit.
std::string WavTooLargeText(const std::string& path);

class WavWriter : public AudioWriter {
public:
    WavWriter() = default;
    ~WavWriter() override;

protected:
    bool DoOpen(const std::string& temp) override;
    bool DoWriteFloat(const float* samples, std::size_t frames) override;
    bool DoWritePcm16(const std::int16_t* samples, std::size_t frames) override;
    bool DoFinish() override;
    void DoAbort() override;
    std::string CannotCreateText() const override;

private:
    bool Put(const void* data, std::size_t bytes);
    std::FILE* m_file = nullptr;
    std::uint64_t m_dataBytes = 0;
    std::vector<std::int16_t> m_pcm;
    // Written bytes not yet handed to the disk's writeback, and where that stands.
    static constexpr std::size_t kWritebackBytes = 1u << 20;
    std::size_t m_unsynced = 0;
    long long m_syncedTo = 0;
};

}  // namespace vl4::encode
