#pragma once
// An output device for tests: nothing is heard and time stands still until the test
// calls Advance(frames), which runs the mixer over that many device frames (or Wait).
// The mixed output is kept for the test to read.
#include "platform/audio/AudioDevice.h"

#include <vector>

namespace vl4::audio {

class FakeAudioDevice : public AudioDevice {
public:
    FakeAudioDevice();
    ~FakeAudioDevice() override;

    AudioError Init(const DeviceConfig& config = {}) override;
    void Free() override;
    bool IsOpen() const override { return m_open; }
    AudioError Start() override;
    AudioError Stop() override;
    std::string DriverName() const override { return "fake"; }

    // Mixes `frames` device frames (in calls of at most the configured buffer size);
    // returns them interleaved (also appended to Output()). Nothing is mixed while the
    // device is stopped or closed: silence comes back.
    std::vector<float> Advance(std::size_t frames);
    const std::vector<float>& Output() const { return m_output; }
    void ClearOutput() { m_output.clear(); }
    std::uint64_t FramesMixed() const { return m_framesMixed; }

    // Frames the device holds between mixing and hearing, like a real device's buffer
    // (0, the default: what is mixed is heard at once). Each take of Advance is made at
    // the device's time, which then moves on by the frames taken.
    void SetLatencyFrames(int frames);
    // Lets the time of `frames` device frames pass with no take (the device is late).
    void Wait(std::size_t frames);

    // Makes the next Init fail with this error (Ok = succeed).
    void FailNextInit(AudioError e) { m_failInit = e; }

private:
    bool m_open = false;
    bool m_running = false;
    int m_buffer = 1024;
    void PassTime(std::size_t frames);
    std::uint64_t m_framesMixed = 0;
    std::int64_t m_clockNs = 1000000000;  // the device's time (0 would read as no take)
    std::vector<float> m_output;
    AudioError m_failInit = AudioError::Ok;
};

}  // namespace vl4::audio
