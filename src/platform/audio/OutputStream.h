#pragma once
// Streams that the output device plays. The device mixes every playing stream,
// converting the rate when a stream's rate is not the device's.
//
// OutputStream  - common: play / pause / stop / state, volume and pan with timed
//                 slides, effects (equaliser, DSP hooks), position syncs.
// PushStream    - 16-bit samples the caller queues (PutData), with an end marker.
// FileStream    - a file played as it is (16-bit), seekable to the sample.
//
// Create them through AudioDevice (AudioDevice.h). Control calls come from any
// non-audio thread; sync callbacks and DSP hooks run on the audio thread and may
// call Pause(), Play(), SetPositionBytes(), State() and PositionBytes() of their own
// stream (those never block), but must not free streams or wait.
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/Effects.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vl4::audio {

class Decoder;      // internal
class DeviceCore;   // internal: the mixer shared by a device and its streams
class RateConverter;
class StreamSource;

// A position sync: called on the audio thread when playback reaches the position,
// at mixing time (the jump a callback makes is exact to the sample in what is heard).
using SyncFn = std::function<void()>;
using SyncId = std::uint32_t;  // 0 = none

// Attributes that can be set and slid.
enum class Attribute : int { Volume = 2, Pan = 3 };

class OutputStream {
public:
    virtual ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const StreamInfo& Info() const { return m_info; }
    int BytesPerFrame() const { return m_info.BytesPerFrame(); }

    // Starts or resumes. A stopped push stream starts with its position at 0;
    // a file stream goes on from its position (restart = true plays it from 0).
    AudioError Play(bool restart = false);
    AudioError Pause();
    // Pause and resume without a click: the sound fades out over `ms` (those frames are
    // still played, at falling level) before the stream holds; a resume fades in.
    // State() reports the pause at once.
    AudioError PauseFaded(std::uint32_t ms);
    AudioError PlayFaded(std::uint32_t ms);
    // Push stream: drops the queue and the end marker, position back to 0.
    // File stream: stops where it is.
    AudioError Stop();
    ChannelState State() const;

    // Byte position of what is being heard (source bytes, 2 x channels a frame): the
    // mixing position less the device's buffer while playing. Push stream: bytes played
    // since the Play that started it. While playing it never goes back (however late the
    // device's takes come) until a stop or a jump.
    std::uint64_t PositionBytes() const;
    // Byte position of what has been mixed into the device's buffer: PositionBytes()
    // plus the device's latency while playing (what a cut still lets be heard ends here).
    std::uint64_t MixedPositionBytes() const {
        return m_heard.load(std::memory_order_acquire) * static_cast<std::uint64_t>(BytesPerFrame());
    }
    // Byte position up to which the stream has taken (or is taking) its source for
    // mixing: MixedPositionBytes() plus what the rate converter holds ahead. A position
    // sync at or before it never runs; a sync that its caller adds and then still finds
    // ahead of this position is sure to run.
    std::uint64_t PulledPositionBytes() const {
        return m_pulled.load(std::memory_order_seq_cst) * static_cast<std::uint64_t>(BytesPerFrame());
    }
    double BytesToSeconds(std::uint64_t bytes) const { return audio::BytesToSeconds(m_info, bytes); }
    std::uint64_t SecondsToBytes(double seconds) const { return audio::SecondsToBytes(m_info, seconds); }

    // Volume: 0..1 (values above 1 amplify); pan: -1 left only .. 0 centre .. +1 right only.
    AudioError SetAttribute(Attribute a, float value);
    float GetAttribute(Attribute a) const;
    // Moves the attribute to `target` over `ms` milliseconds of playback.
    AudioError SlideAttribute(Attribute a, float target, std::uint32_t ms);
    bool IsSliding(Attribute a) const;

    // Position sync at `bytes` (rounded down to a frame). Returns 0 on failure.
    SyncId AddPositionSync(std::uint64_t bytes, SyncFn fn);
    bool RemoveSync(SyncId id);

    EffectChain& Effects() { return *m_effects; }

    // ---- used by the mixer (audio thread) ----
    // Adds this stream's contribution to `out` (device channels, device rate).
    void MixInto(float* out, std::size_t frames, int deviceChannels);

protected:
    OutputStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info);
    void Register();
    void Unregister();
    virtual StreamSource& Source() = 0;
    // Control thread, after the mixer let go of a stopped stream.
    virtual void OnStop();
    virtual bool RestartsAtEnd() const { return false; }
    void ResetPlayback(std::uint64_t frame);

    std::shared_ptr<DeviceCore> m_core;
    StreamInfo m_info;
    std::atomic<std::uint64_t> m_pendingSeek{~std::uint64_t{0}};  // frame to jump to, or none
    std::atomic<bool> m_atEnd{false};

private:
    friend class DeviceCore;
    friend class AudioDevice;
    struct Slide;
    struct Sync;
    std::size_t Pull(float* dst, std::size_t frames, bool* ended);
    void RunSyncs(std::uint64_t frame);
    void BeginRun();
    bool Draining() const { return m_fadeDir < 0; }

    std::unique_ptr<EffectChain> m_effects;
    std::unique_ptr<RateConverter> m_converter;
    std::unique_ptr<float[]> m_block;    // source-rate scratch
    std::atomic<int> m_state{kStateStopped};
    std::uint64_t m_cur = 0;             // next source frame (audio thread)
    std::atomic<std::uint64_t> m_heard{0};
    std::atomic<std::uint64_t> m_pulled{0};  // as far as the source is (being) read
    std::atomic<std::int64_t> m_mixedAt{0};  // steady-clock ns of the last take that mixed frames (0 none)
    std::atomic<std::uint64_t> m_floor{0};   // where the current run of playback started
    // The highest heard position reported in this run of playback: run number << 48 | frame.
    mutable std::atomic<std::uint64_t> m_shown{0};
    bool m_runBegan = false;                  // audio thread: a jump was taken in this take
    // Fades of the transport: requests in frames (0 none), taken up by the audio thread.
    std::atomic<std::uint32_t> m_fadeOutRequest{0};
    std::atomic<std::uint32_t> m_fadeInRequest{0};
    std::atomic<bool> m_fading{false};  // a fade-out is pending or running (the mixer keeps the stream)
    int m_fadeDir = 0;                  // audio thread: -1 out, +1 in, 0 none
    std::uint32_t m_fadeLen = 0;
    std::uint32_t m_fadeLeft = 0;
    std::uint64_t m_drained = 0;         // frames looked at during the fade-out
    std::unique_ptr<Slide> m_volume;
    std::unique_ptr<Slide> m_pan;
    std::unique_ptr<Sync[]> m_syncs;
    std::uint32_t m_nextSyncId = 1;
    int m_slot = -1;
};

class PushStream : public OutputStream {
public:
    ~PushStream() override;

    // Queues 16-bit interleaved samples (bytes rounded down to whole frames). Returns
    // the bytes queued, fewer when the queue is full (never blocks); -1 with
    // StreamEnded after the end marker.
    std::int64_t PutData(const void* data, std::size_t bytes);
    // Queues all of it, waiting for room as the stream plays; gives up (returning what
    // was queued) when *cancel becomes true. Call it from a feeder thread, not the UI.
    std::int64_t PutDataWait(const void* data, std::size_t bytes, const std::atomic<bool>* cancel);
    // Marks the end: once the queue has played out the stream stops (state 0).
    void EndOfData();
    std::size_t QueuedBytes() const;
    std::size_t CapacityBytes() const;
    // After a start, nothing plays until this many frames are queued (or the end is
    // marked), so that the device never takes a short start and then runs dry.
    void SetStartFrames(std::size_t frames);
    std::size_t StartFrames() const;
    // Frames queued since the stream last started (counted like PositionBytes).
    std::uint64_t PutFrames() const;
    // Takes back the queued frames from `frame` on (counted like PutFrames) so that the
    // next PutData follows frame - 1. Frames the device already took stay: returns
    // where the queue now ends (frame, or later when playback had got past it).
    // Call it from the thread that queues, never from the audio thread.
    std::uint64_t Retract(std::uint64_t frame);

private:
    friend class AudioDevice;
    PushStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info, std::size_t capacityFrames);
    StreamSource& Source() override;
    void OnStop() override;
    class Queue;
    std::unique_ptr<Queue> m_queue;
};

class FileStream : public OutputStream {
public:
    ~FileStream() override;

    // Rounds down to a whole frame; BadPosition past the end.
    AudioError SetPositionBytes(std::uint64_t bytes);
    std::uint64_t LengthBytes() const;
    // The file is decoded into memory in the background: whole when it fits the layer's
    // budget (96 MB of 16-bit samples, about nine minutes of stereo at 44.1 kHz), else in
    // a window around the play position (jumps outside it stall until decoded).
    // Loaded(): the decoder has reached the end of the file (the length is exact).
    bool Loaded() const;
    // True when `length` bytes from `bytes` on are decoded and can play at once.
    bool IsBuffered(std::uint64_t bytes, std::uint64_t length) const;
    std::size_t MemoryBytes() const;
    // The original file's facts (rate, channels, resolution, type, name).
    const StreamInfo& FileInfo() const { return m_fileInfo; }

private:
    friend class AudioDevice;
    FileStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info, const StreamInfo& fileInfo);
    StreamSource& Source() override;
    bool RestartsAtEnd() const override;
    void Attach(std::unique_ptr<Decoder> decoder);
    class Loader;
    std::unique_ptr<Loader> m_loader;
    StreamInfo m_fileInfo;
};

}  // namespace vl4::audio
