#pragma once
// The AAC, MP4 and M4A writer: a faac-compatible encoder program, started from an
// argument vector
//   <encoder> <options of the chosen row> [-w] -o <output> -
// and fed a 16-bit WAV stream on its standard input. Its exit status decides
// whether the file is good: anything but 0, or an empty file, fails the run.
// An output given up ends the encoder and leaves none of its files behind.
#include "encoders/AudioWriter.h"
#include "platform/sys/Process.h"

#include <mutex>
#include <thread>
#include <vector>

namespace vl4::encode {

// The encoder's argument vector (the program first) for `output`.
std::vector<std::string> AacEncoderArguments(const AacSettings& settings, const std::string& output);

class AacPipeWriter : public AudioWriter {
public:
    explicit AacPipeWriter(const AacSettings& settings) : m_settings(settings) {}
    ~AacPipeWriter() override;

protected:
    bool DoOpen(const std::string& temp) override;
    bool DoWriteFloat(const float* samples, std::size_t frames) override;
    bool DoWritePcm16(const std::int16_t* samples, std::size_t frames) override;
    bool DoFinish() override;
    void DoAbort() override;
    std::string CannotCreateText() const override;

private:
    bool Send(const void* data, std::size_t bytes);
    bool EncoderFailed();
    void StopReader();
    void RemoveEncoderTemps();
    AacSettings m_settings;
    vl4::sys::ChildProcess m_child;
    std::thread m_reader;
    std::mutex m_outputMutex;
    std::string m_output;  // the last part of what the encoder printed
    std::vector<std::int16_t> m_pcm;
};

}  // namespace vl4::encode
