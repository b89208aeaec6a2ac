#pragma once
// Recording input: the default capture device delivering 16-bit interleaved frames
// to a callback. The callback runs on a delivery thread of the layer (not the
// driver's audio thread), so it may write files; it returns false to stop delivery.
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vl4::audio {

using CaptureFn = std::function<bool(const std::int16_t* samples, std::size_t bytes)>;

class CaptureDevice {
public:
    virtual ~CaptureDevice();

    // Opens the default capture device at rate / channels (1 or 2) and starts recording.
    // AlreadyInitialised while recording; NoDriver / BadDevice when no input works.
    virtual AudioError Start(int rate, int channels, CaptureFn fn) = 0;
    // Pauses or resumes recording (State() 3 / 1).
    virtual AudioError Pause() = 0;
    virtual AudioError Resume() = 0;
    // Stops and closes the device; no callback runs after it returns.
    virtual void Stop() = 0;
    virtual ChannelState State() const = 0;

    // Bytes delivered to the callback since Start (16-bit frames).
    virtual std::uint64_t PositionBytes() const = 0;
    // Peak level of the data since the last call: left in the low 16 bits, right in
    // the high 16 bits (0..32768; mono gives both the same); -1 when not recording.
    virtual std::int32_t Level() = 0;
    virtual const StreamInfo& Info() const = 0;
};

std::unique_ptr<CaptureDevice> CreateSdlCaptureDevice();

// For tests: Feed() hands samples straight to the callback on the calling thread.
class FakeCaptureDevice : public CaptureDevice {
public:
    ~FakeCaptureDevice() override;
    AudioError Start(int rate, int channels, CaptureFn fn) override;
    AudioError Pause() override;
    AudioError Resume() override;
    void Stop() override;
    ChannelState State() const override;
    std::uint64_t PositionBytes() const override { return m_position; }
    std::int32_t Level() override;
    const StreamInfo& Info() const override { return m_info; }

    // Delivers the frames (only while recording); returns the callback's answer.
    bool Feed(const std::int16_t* samples, std::size_t frames);
    void FailNextStart(AudioError e) { m_fail = e; }

private:
    CaptureFn m_fn;
    StreamInfo m_info;
    int m_state = kStateStopped;
    std::uint64_t m_position = 0;
    std::int32_t m_peakL = 0, m_peakR = 0;
    AudioError m_fail = AudioError::Ok;
};

}  // namespace vl4::audio
