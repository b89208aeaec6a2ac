/*
 * Mixes registered streams into the device's buffer and feeds them from a queue that callers push
 * or from a file decoded on a loading thread. DeviceCore::Mix calls MixInto on the active streams;
 * that calls Pull, directly or through the rate converter, and Pull reads the stream's Source()
 * while applying jumps, effects and position syncs. Control calls hand their wishes to the audio
 * thread through atomics that it takes up at its next block. What a mixing pass may still be using
 * is changed or freed after WaitIdle, so the order is: hide it, wait, then touch it. Derived
 * streams leave the mixer in their own destructors, before their sources go.
 */
#include "platform/audio/OutputStream.h"

#include "platform/audio/Decoder.h"
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace vl4::audio {

namespace {
// Set for the length of Mix. WaitIdle, Stop and the sync calls look at it to find out that they
// were called from inside a pass, where waiting for that pass would hang.
thread_local bool t_inMixer = false;
// Means no value: no jump pending, no end marked, total length not known. As the largest number it
// also works as a queue limit that std::min ignores.
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// A fixed table lets the audio thread walk the syncs without a lock or an allocation;
// AddPositionSync fails when no slot can be used.
constexpr int kMaxSyncs = 16;
}  // namespace

bool InMixer() { return t_inMixer; }

// ---------------------------------------------------------------- DeviceCore

DeviceCore::DeviceCore()
{
    for (auto& s : m_streams) s.store(nullptr);
}

// Claims the first empty slot by exchange, so two threads registering at once cannot get the same
// one. Returns -1 when the table is full.
int DeviceCore::Register(OutputStream* s)
{
    for (int i = 0; i < kMaxStreams; ++i) {
        OutputStream* expected = nullptr;
        if (m_streams[i].compare_exchange_strong(expected, s, std::memory_order_acq_rel)) return i;
    }
    return -1;
}

// Clears the slot before waiting: a later pass finds nothing there, and a pass that already loaded
// the pointer has finished by the time this returns. After that the stream may be destroyed. A
// negative slot is ignored.
void DeviceCore::Unregister(int slot)
{
    if (slot < 0 || slot >= kMaxStreams) return;
    m_streams[slot].store(nullptr, std::memory_order_release);
    WaitIdle();
}

void DeviceCore::WaitIdle() const
{
    // The calling thread is itself inside the pass, so the count could not change while it waits
    // here.
    if (t_inMixer) return;
    // The count is odd while a pass runs and even between passes. Any change is enough: if 7 was
    // seen, both 8 and 9 mean that pass is over, and a pass begun since then already sees what the
    // caller changed before waiting.
    const std::uint32_t b = m_busy.load(std::memory_order_acquire);
    if ((b & 1u) == 0) return;
    while (m_busy.load(std::memory_order_acquire) == b)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void DeviceCore::Mix(float* out, std::size_t frames)
{
    // Read once, so the whole buffer is laid out with the same channel count even if Configure is
    // called meanwhile.
    const int ch = m_channels.load(std::memory_order_relaxed);
    std::fill(out, out + frames * ch, 0.0f);
    // The count must turn odd before the first slot is loaded; otherwise WaitIdle could return
    // while this pass holds a pointer to a stream being removed.
    m_busy.fetch_add(1, std::memory_order_acq_rel);
    t_inMixer = true;
    for (std::size_t done = 0; done < frames;) {
        // Streams have scratch space for kBlock frames, so longer requests are cut up: 2500 frames
        // become 1024, 1024 and 452.
        const std::size_t n = std::min(kBlock, frames - done);
        for (auto& slot : m_streams) {
            // Loaded again for each block, so a stream removed during a long pass is skipped from
            // the next block on.
            OutputStream* s = slot.load(std::memory_order_acquire);
            if (!s) continue;
            // A stalled stream is still mixed, since that is how it finds out that data has
            // arrived. A fading one is already paused but has to sound until its fade is over.
            const int st = s->State();
            if (st == kStatePlaying || st == kStateStalled || s->m_fading.load(std::memory_order_acquire))
                s->MixInto(out + done * ch, n, ch);
        }
        done += n;
    }
    // Clamped after all streams are added, so loud streams may cancel each other out before the
    // limit applies.
    for (std::size_t i = 0; i < frames * ch; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    t_inMixer = false;
    m_busy.fetch_add(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------- attributes and syncs

struct OutputStream::Slide {
    // The atomics carry a request from the control thread and report progress back; the plain
    // fields further down belong to the audio thread.
    std::atomic<float> target{0.0f};
    std::atomic<float> start{0.0f};
    std::atomic<std::uint32_t> ms{0};
    // Raised last in Set. A difference from seenGen tells the audio thread that a new request is
    // complete.
    std::atomic<std::uint32_t> gen{0};
    // The value as callers see it, and the point from which the next slide starts.
    std::atomic<float> published{0.0f};
    std::atomic<bool> sliding{false};
    // audio thread
    std::uint32_t seenGen = 0;
    float current = 0.0f;
    double step = 0.0;
    // Device frames left in the slide; 0 means that the value holds still.
    std::uint64_t remaining = 0;

    explicit Slide(float v)
    {
        target.store(v);
        published.store(v);
        current = v;
    }
    // The fields are written first and gen is raised with release order, so CatchUp, which reads
    // gen with acquire order, sees the target, start and duration that belong to it.
    void Set(float v, std::uint32_t durationMs)
    {
        // a slide starts from the value last set or reached
        start.store(published.load(std::memory_order_relaxed), std::memory_order_relaxed);
        target.store(v, std::memory_order_relaxed);
        ms.store(durationMs, std::memory_order_relaxed);
        // A value set without a slide can be read back at once, even if the device is not mixing.
        // With a slide, the audio thread moves the published value.
        if (durationMs == 0) published.store(v, std::memory_order_relaxed);
        sliding.store(durationMs > 0, std::memory_order_relaxed);
        gen.fetch_add(1, std::memory_order_release);
    }
    // Runs once per mixed block. If Set was called several times since the last block, the last
    // request is the one taken.
    void CatchUp(int rate)
    {
        const std::uint32_t g = gen.load(std::memory_order_acquire);
        if (g == seenGen) return;
        seenGen = g;
        const float t = target.load(std::memory_order_relaxed);
        const std::uint32_t d = ms.load(std::memory_order_relaxed);
        // Milliseconds become device frames: 500 ms at 44100 Hz gives 22050. A slide shorter than
        // one frame gives 0 and jumps straight to the target.
        remaining = static_cast<std::uint64_t>(d) * static_cast<std::uint64_t>(rate) / 1000u;
        if (remaining == 0) {
            current = t;
        } else {
            current = start.load(std::memory_order_relaxed);
            step = (static_cast<double>(t) - current) / static_cast<double>(remaining);
        }
    }
    float Next()
    {
        if (remaining > 0) {
            --remaining;
            // The last step takes the target itself rather than adding once more, so rounding
            // errors from thousands of small steps do not remain in the value.
            current = remaining == 0 ? target.load(std::memory_order_relaxed)
                                     : static_cast<float>(current + step);
        }
        return current;
    }
    void Publish()
    {
        published.store(current, std::memory_order_relaxed);
        // A request that came in after CatchUp has raised gen, and its slide has not begun yet, so
        // the flag is left set for it.
        if (remaining == 0 && seenGen == gen.load(std::memory_order_acquire))
            sliding.store(false, std::memory_order_relaxed);
    }
};

// The frame, function and id are written while the state is not 1, and storing 1 publishes them to
// the audio thread. State 2 exists because a callback may still be running when its sync is
// removed.
struct OutputStream::Sync {
    std::atomic<int> state{0};  // 0 free, 1 active, 2 removed (reusable after the mixer is idle)
    std::uint64_t frame = 0;
    SyncFn fn;
    SyncId id = 0;
};

// ---------------------------------------------------------------- OutputStream

std::int64_t DeviceCore::NowNs() const
{
    // A time of 0 or more set by a test replaces the real clock, so heard positions move exactly
    // as far as the test says.
    const std::int64_t test = m_testNs.load(std::memory_order_acquire);
    if (test >= 0) return test;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
// Run number and frame share one atomic so that a reader can check and raise both in a single
// exchange. The lower 48 bits hold about 2.8e14 frames, which is centuries at 48 kHz.
constexpr int kRunShift = 48;  // m_shown: run number above, frame below
constexpr std::uint64_t kShownFrame = (std::uint64_t{1} << kRunShift) - 1;
}  // namespace

OutputStream::OutputStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info)
    : m_core(std::move(core))
    , m_info(info)
    , m_effects(std::make_unique<EffectChain>(info.channels, info.sampleRate))
    , m_block(new float[DeviceCore::kBlock * 2 * static_cast<std::size_t>(std::max(info.channels, 1))])
    , m_volume(std::make_unique<Slide>(1.0f))
    , m_pan(std::make_unique<Slide>(0.0f))
    , m_syncs(new Sync[kMaxSyncs])
{
    // Decided once from the device rate at this moment. Without a converter, Pull writes straight
    // into the mixing block.
    if (info.sampleRate != m_core->Rate())
        m_converter = std::make_unique<RateConverter>(info.channels, info.sampleRate, m_core->Rate());
}

// PushStream and FileStream have already unregistered by now, which left m_slot at -1, so for them
// this call does nothing.
OutputStream::~OutputStream() { Unregister(); }

void OutputStream::Register()
{
    // If the table is full m_slot stays -1: the stream is not mixed, and a later call tries again.
    if (m_slot < 0) m_slot = m_core->Register(this);
}

void OutputStream::Unregister()
{
    if (m_slot >= 0) {
        m_core->Unregister(m_slot);
        m_slot = -1;
    }
}

ChannelState OutputStream::State() const
{
    return static_cast<ChannelState>(m_state.load(std::memory_order_acquire));
}

// Starts, resumes or restarts the stream. Jumps are merely requested here; Pull carries them out
// on the audio thread before it reads the next frame.
AudioError OutputStream::Play(bool restart)
{
    if (!m_core->open.load()) {
        SetLastError(AudioError::NotInitialised);
        return AudioError::NotInitialised;
    }
    if (restart) m_pendingSeek.store(0, std::memory_order_release);
    int st = m_state.load(std::memory_order_acquire);
    // Four things must hold: the stream stopped by running out, no restart was asked for, no jump
    // is waiting, and this kind of stream restarts at its end. A position chosen after the end was
    // reached is therefore kept.
    if (st == kStateStopped && m_atEnd.load(std::memory_order_acquire) && !restart &&
        m_pendingSeek.load(std::memory_order_acquire) == kNone && RestartsAtEnd()) {
        // a file that has played to its end starts again from the beginning
        m_pendingSeek.store(0, std::memory_order_release);
    }
    m_atEnd.store(false, std::memory_order_release);
    // Resumed: what is mixed from now on is heard a device's buffer later; until then
    // the position heard stays where the pause left it (it never goes back).
    if (st == kStatePaused && m_pendingSeek.load(std::memory_order_acquire) == kNone)
        m_floor.store(m_heard.load(std::memory_order_acquire), std::memory_order_release);
    // A stalled stream keeps that state; MixInto changes it to playing once a whole block could be
    // filled.
    if (st != kStatePlaying && st != kStateStalled) m_state.store(kStatePlaying, std::memory_order_release);
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

AudioError OutputStream::Pause()
{
    int st = m_state.load(std::memory_order_acquire);
    if (st == kStateStopped) {
        SetLastError(AudioError::NotPlaying);
        return AudioError::NotPlaying;
    }
    m_state.store(kStatePaused, std::memory_order_release);
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

AudioError OutputStream::Stop()
{
    // The state changes before the wait, so later passes no longer pick the stream up for playing,
    // and OnStop can then reset data that the audio thread uses. From a sync callback the wait is
    // impossible, so OnStop is not run there.
    m_state.store(kStateStopped, std::memory_order_release);
    if (!InMixer()) {
        m_core->WaitIdle();
        OnStop();
    }
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

// Nothing to drop by default; PushStream overrides this to empty its queue.
void OutputStream::OnStop() {}

AudioError OutputStream::PauseFaded(std::uint32_t ms)
{
    const int st = m_state.load(std::memory_order_acquire);
    if (st == kStatePlaying || st == kStateStalled) {
        // Counted in the stream's own frames, 100 ms at 48000 Hz being 4800; MixInto converts them
        // to device frames. A result of 0 makes this a plain pause.
        const auto frames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) * m_info.sampleRate / 1000u);
        if (frames > 0) {
            // The length is stored before the flag, and both before Pause changes the state.
            // Otherwise a pass could find the stream paused and not fading, and the sound would be
            // cut off.
            m_fadeOutRequest.store(frames, std::memory_order_release);
            m_fading.store(true, std::memory_order_release);
        }
    }
    return Pause();
}

AudioError OutputStream::PlayFaded(std::uint32_t ms)
{
    // Read before Play changes it: a stream that is already sounding must not drop to silence and
    // fade in again.
    const int st = m_state.load(std::memory_order_acquire);
    const AudioError e = Play(false);
    if (e == AudioError::Ok && st != kStatePlaying && st != kStateStalled) {
        const auto frames = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) * m_info.sampleRate / 1000u);
        if (frames > 0) m_fadeInRequest.store(frames, std::memory_order_release);
    }
    return e;
}

// Works out the frame being heard now: the mixed position less the device's latency, moved on by
// the time since the last mix, and held at or above what this run has already reported.
std::uint64_t OutputStream::PositionBytes() const
{
    const auto bpf = static_cast<std::uint64_t>(BytesPerFrame());
    // Taken before the state it is checked against: a new run begun meanwhile fails the
    // exchange below, and the position is worked out again.
    std::uint64_t shown = m_shown.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t pending = m_pendingSeek.load(std::memory_order_acquire);
        // A jump that has been asked for but not taken yet is reported as if it had happened, so
        // callers read back the position they just set.
        std::uint64_t frame = pending != kNone ? pending : m_heard.load(std::memory_order_acquire);
        const int st = m_state.load(std::memory_order_acquire);
        if (pending != kNone || (st != kStatePlaying && st != kStateStalled)) return frame * bpf;
        // what is heard lags what was mixed by the device's buffer
        const std::uint64_t lat = static_cast<std::uint64_t>(m_core->LatencyFrames()) *
                                  static_cast<std::uint64_t>(m_info.sampleRate) /
                                  static_cast<std::uint64_t>(std::max(m_core->Rate(), 1));
        // The latency is now in stream frames: 2205 device frames at 44100 Hz are 1102 frames of a
        // 22050 Hz stream.
        const std::uint64_t floor = m_floor.load(std::memory_order_acquire);
        const std::uint64_t mixed = frame;
        // Until the mix is a full latency past the floor, the position waits there. With floor
        // 10000 and latency 1102, a mix at 10500 gives 10000, and one at 12000 gives 10898.
        frame = frame > floor + lat ? frame - lat : std::min(frame, floor);
        // Between two takes of the device the sound heard moves on at the stream's rate,
        // up to what was mixed (all of it is heard when the next take is late or the
        // queue ran dry), so positions are not a whole buffer coarse.
        const std::int64_t at = m_mixedAt.load(std::memory_order_acquire);
        // m_mixedAt is 0 after a reset or a block that produced nothing; then there is no moment
        // to count from and the position stands still.
        if (lat > 0 && at != 0) {
            // Times before the mix count as 0. The upper bound of 1000 seconds keeps the product
            // with the sample rate below within 64 bits.
            const std::int64_t ns = std::clamp<std::int64_t>(m_core->NowNs() - at, 0, 1000000000000);
            // For example 10 ms at 48000 Hz moves the position on by 480 frames, and the next line
            // stops it at what was mixed.
            const auto moved = static_cast<std::uint64_t>(ns * static_cast<std::int64_t>(m_info.sampleRate) / 1000000000);
            frame = std::max(frame, std::min(frame + moved, mixed));
        }
        // After a take that came late, short or in blocks, the figure above can be up to a
        // buffer behind one already reported (the time since the take before had reached
        // further): what was reported in this run stays the least, so the position, and
        // all that follows it, never goes back.
        frame = std::max(frame, shown & kShownFrame);
        // The frame is capped to its 48 bits so that it cannot spill into the run number.
        const std::uint64_t keep = (shown & ~kShownFrame) | std::min(frame, kShownFrame);
        // The exchange fails if another reader reported meanwhile or a new run began. It then
        // loads the new value into shown, and the loop works everything out again from fresh
        // state.
        if (m_shown.compare_exchange_weak(shown, keep, std::memory_order_acq_rel, std::memory_order_acquire))
            return frame * bpf;
    }
}

// A jump or a stop: what the run before reported is no floor for the positions from now on.
void OutputStream::BeginRun()
{
    // The next run number with frame 0. Readers just compare for equality, so it does not matter
    // that the shift drops the bits above the sixteenth.
    const std::uint64_t run = (m_shown.load(std::memory_order_acquire) >> kRunShift) + 1;
    m_shown.store(run << kRunShift, std::memory_order_release);
}

AudioError OutputStream::SetAttribute(Attribute a, float value)
{
    // One NaN or infinity would spread through the gains into the mix of all streams.
    if (!std::isfinite(value)) return AudioError::BadParameter;
    if (a == Attribute::Volume) {
        // Volume has no upper bound, so values above 1 amplify; the clamp at the end of Mix limits
        // the sum.
        m_volume->Set(std::max(0.0f, value), 0);
    } else if (a == Attribute::Pan) {
        m_pan->Set(std::clamp(value, -1.0f, 1.0f), 0);
    } else {
        return AudioError::BadParameter;
    }
    return AudioError::Ok;
}

// During a slide the value moves in steps of one mixed block, because Publish runs once at the end
// of MixInto.
float OutputStream::GetAttribute(Attribute a) const
{
    return a == Attribute::Volume ? m_volume->published.load() : m_pan->published.load();
}

AudioError OutputStream::SlideAttribute(Attribute a, float target, std::uint32_t ms)
{
    if (!std::isfinite(target)) return AudioError::BadParameter;
    if (a == Attribute::Volume) {
        // The target is limited before the slide is computed, so the slide lasts its full time and
        // ends exactly on the limit. A duration of 0 acts like SetAttribute.
        m_volume->Set(std::max(0.0f, target), ms);
    } else if (a == Attribute::Pan) {
        m_pan->Set(std::clamp(target, -1.0f, 1.0f), ms);
    } else {
        return AudioError::BadParameter;
    }
    return AudioError::Ok;
}

bool OutputStream::IsSliding(Attribute a) const
{
    // True from the moment a slide is requested, even before the mixer has taken it up.
    return a == Attribute::Volume ? m_volume->sliding.load() : m_pan->sliding.load();
}

SyncId OutputStream::AddPositionSync(std::uint64_t bytes, SyncFn fn)
{
    if (!fn) return 0;
    // A position inside a frame is rounded down: with 4 bytes per frame, byte 4003 gives frame
    // 1000.
    const std::uint64_t frame = bytes / static_cast<std::uint64_t>(BytesPerFrame());
    // The first pass looks for free slots, which cost nothing to take. The second also accepts
    // removed ones, whose callback may still be running, so the mixer has to be waited for.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kMaxSyncs; ++i) {
            Sync& s = m_syncs[i];
            const int st = s.state.load(std::memory_order_acquire);
            if (st == 0 || (pass == 1 && st == 2)) {
                if (st == 2) {
                    // Inside the mixer there is no way to wait, and the removed function might be
                    // the very one that is calling.
                    if (InMixer()) continue;
                    m_core->WaitIdle();
                }
                s.frame = frame;
                s.fn = std::move(fn);
                s.id = m_nextSyncId++;
                // Skips 0 when the counter wraps, since 0 is the failure result.
                if (m_nextSyncId == 0) m_nextSyncId = 1;
                // Ordered with the mixer's m_pulled (see Pull): a caller that then reads
                // PulledPositionBytes() below the frame knows the sync will be seen.
                s.state.store(1, std::memory_order_seq_cst);
                return s.id;
            }
        }
    }
    SetLastError(AudioError::CannotCreate);
    return 0;
}

// Storing 2 keeps the callback from being started again, but one already running still needs its
// function object, which is why that is cleared after the wait. Called from a callback, the slot
// stays at 2 until AddPositionSync reuses it.
bool OutputStream::RemoveSync(SyncId id)
{
    if (id == 0) return false;
    for (int i = 0; i < kMaxSyncs; ++i) {
        Sync& s = m_syncs[i];
        if (s.state.load(std::memory_order_acquire) == 1 && s.id == id) {
            s.state.store(2, std::memory_order_release);
            if (!InMixer()) {
                m_core->WaitIdle();
                s.fn = nullptr;
                s.state.store(0, std::memory_order_release);
            }
            return true;
        }
    }
    return false;
}

// Fires on an exact match, which works because Pull ends its reads on sync positions. A sync stays
// active after firing, so playing over the same place again fires it again.
void OutputStream::RunSyncs(std::uint64_t frame)
{
    for (int i = 0; i < kMaxSyncs; ++i) {
        Sync& s = m_syncs[i];
        if (s.state.load(std::memory_order_acquire) == 1 && s.frame == frame) s.fn();
    }
}

// Pulls source frames at the stream's rate, stopping at sync positions and applying
// jumps made by sync callbacks before the next frame.
std::size_t OutputStream::Pull(float* dst, std::size_t frames, bool* ended)
{
    *ended = false;
    std::size_t done = 0;
    const int ch = m_info.channels;
    StreamSource& src = Source();
    // Neither m_cur nor the source moves here, and jumps and syncs are not handled, so a resume
    // plays the same frames again. m_drained remembers how far the fade has looked ahead between
    // calls.
    if (Draining()) {
        // the fade before a pause: what comes next, at falling level, left in place
        const std::size_t n = src.Peek(m_cur, m_drained, dst, frames);
        m_drained += n;
        return n;
    }
    while (done < frames) {
        const int st = m_state.load(std::memory_order_acquire);
        // Checked on each round because a sync callback may have paused or stopped the stream; the
        // rest of the block is then left unread.
        if (st != kStatePlaying && st != kStateStalled && !Draining()) break;
        // Taking the jump by exchange means that it is carried out once, and one requested during
        // the read stays for the next round.
        const std::uint64_t seek = m_pendingSeek.exchange(kNone, std::memory_order_acq_rel);
        if (seek != kNone) {
            m_cur = seek;
            m_floor.store(seek, std::memory_order_release);
            // Just noted here. m_heard still holds the old position until MixInto stores the new
            // one, and a run begun now could record that old position as its least value.
            m_runBegan = true;
            m_effects->ResetState();
        }
        std::size_t limit = frames - done;
        // How far this read may go, published before the syncs are looked at: a sync
        // added after that look is at or before this position only if its caller sees so.
        m_pulled.store(m_cur + limit, std::memory_order_seq_cst);
        // Cuts the read at the nearest sync ahead. At frame 1000 with 1024 frames wanted and a
        // sync at 1500, 500 frames are read, the sync fires, and the loop goes on from there. A
        // sync at m_cur itself is passed over, as it would make the read empty.
        for (int i = 0; i < kMaxSyncs; ++i) {
            const Sync& s = m_syncs[i];
            if (s.state.load(std::memory_order_seq_cst) == 1 && s.frame > m_cur)
                limit = static_cast<std::size_t>(std::min<std::uint64_t>(limit, s.frame - m_cur));
        }
        bool srcEnded = false;
        const std::size_t got = src.Read(m_cur, dst + done * ch, limit, &srcEnded);
        if (got > 0) {
            // effects run on the stream's own samples, before rate conversion
            for (std::size_t k = 0; k < got; k += EffectChain::kMaxBlock) {
                // The chain takes at most kMaxBlock frames at a time, so a longer read is handed
                // over in pieces.
                const std::size_t n = std::min<std::size_t>(EffectChain::kMaxBlock, got - k);
                if (!m_effects->Empty()) m_effects->Process(dst + (done + k) * ch, n);
            }
            m_cur += got;
            done += got;
            // Called after m_cur has moved and the effects are done, so a jump made by a callback
            // takes hold at the next frame, in the middle of the block if need be.
            RunSyncs(m_cur);
        }
        // The read may have come short of the limit, so the published position goes back to what
        // was really taken.
        m_pulled.store(m_cur, std::memory_order_seq_cst);
        // A short read normally ends the block, either at the end of the data or because the
        // source is starved. A waiting jump makes another round worthwhile, since the new place
        // may have data; that is how a loop made by a sync on the last frame has no gap.
        if (got < limit) {
            if (m_pendingSeek.load(std::memory_order_acquire) != kNone) continue;
            *ended = srcEnded;
            break;
        }
    }
    return done;
}

// Produces one block at the device rate, adds it to the mix, then publishes the position and
// settles the state. It runs on the audio thread with at most kBlock frames.
void OutputStream::MixInto(float* out, std::size_t frames, int deviceChannels)
{
    const int ch = m_info.channels;
    const int rate = m_core->Rate();
    m_volume->CatchUp(rate);
    m_pan->CatchUp(rate);
    if (const std::uint32_t n = m_fadeOutRequest.exchange(0, std::memory_order_acq_rel)) {
        m_fadeDir = -1;
        m_drained = 0;
        // Converted to device frames, as the fade is applied after rate conversion: 4800 frames at
        // 48000 Hz become 4410 at 44100. At least 1, because the length is a divisor below.
        m_fadeLen = m_fadeLeft = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(
                                                                static_cast<std::uint64_t>(n) * rate / m_info.sampleRate));
    }
    // Handled after the fade-out request, so when both are waiting the fade-in wins and the stream
    // plays on.
    if (const std::uint32_t n = m_fadeInRequest.exchange(0, std::memory_order_acq_rel)) {
        m_fadeDir = 1;
        m_fadeLen = m_fadeLeft = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(
                                                                static_cast<std::uint64_t>(n) * rate / m_info.sampleRate));
        m_fading.store(false, std::memory_order_release);
    }
    // The block ends where the fade ends, so nothing is produced past silence; the test for a
    // short block below uses this smaller count.
    if (m_fadeDir < 0) frames = std::min<std::size_t>(frames, m_fadeLeft);
    std::size_t made = 0;
    bool ended = false;
    float* block = m_block.get();
    if (!m_converter) {
        made = Pull(block, frames, &ended);
    } else {
        // The converter decides how many source frames it needs, so Pull may be called several
        // times for a block, or not at all while enough frames are held.
        made = m_converter->Produce(
            block, frames, [this](float* dst, std::size_t n, bool* e) { return Pull(dst, n, e); }, &ended);
    }
    // attributes and mixing
    for (std::size_t f = 0; f < made; ++f) {
        float fade = 1.0f;
        if (m_fadeDir != 0 && m_fadeLeft > 0) {
            // With a length of 4, a fade-out gives 1, 0.75, 0.5 and 0.25, and a fade-in gives 0,
            // 0.25, 0.5 and 0.75.
            const float k = static_cast<float>(m_fadeLeft) / static_cast<float>(m_fadeLen);
            fade = m_fadeDir < 0 ? k : 1.0f - k;
            // A finished fade-in is cleared at once so that the following frames play at full
            // level. A finished fade-out keeps its direction for the check after the loop.
            if (--m_fadeLeft == 0 && m_fadeDir > 0) m_fadeDir = 0;
        }
        const float vol = m_volume->Next() * fade;
        const float pan = m_pan->Next();
        // Panning lowers the far side and leaves the near one alone: pan 0.5 gives left 0.5 and
        // right 1, and the centre leaves both at full volume.
        const float lg = vol * (pan > 0.0f ? 1.0f - pan : 1.0f);
        const float rg = vol * (pan < 0.0f ? 1.0f + pan : 1.0f);
        const float l = block[f * ch];
        // A mono stream feeds both sides. With more than two channels, the first two are the ones
        // mixed.
        const float r = ch > 1 ? block[f * ch + 1] : l;
        if (deviceChannels >= 2) {
            out[f * deviceChannels] += l * lg;
            out[f * deviceChannels + 1] += r * rg;
        } else {
            // A mono device gets the average of both sides, so a centred sound keeps its level.
            out[f] += 0.5f * (l * lg + r * rg);
        }
    }
    m_volume->Publish();
    m_pan->Publish();
    const std::uint64_t ahead = m_converter ? m_converter->Lookahead() : 0;
    // The time first: a reader that sees the new mixing position also sees when it was made.
    m_mixedAt.store(made > 0 ? m_core->NowNs() : 0, std::memory_order_release);
    // The converter has pulled frames that its output has not reached. With m_cur at 5000 and 300
    // frames held, the position is 4700.
    m_heard.store(m_cur > ahead ? m_cur - ahead : 0, std::memory_order_release);
    // The new position is stored by now, so readers that see the new run start from it.
    if (m_runBegan) {
        m_runBegan = false;
        BeginRun();
    }

    // The fade is over when its frames are used up, or early when the source has nothing more to
    // give. The state is left alone, since PauseFaded has already set it.
    if (m_fadeDir < 0 && (m_fadeLeft == 0 || made < frames)) {
        // the fade before a pause is done: the stream now holds
        m_fadeDir = 0;
        m_fadeLeft = 0;
        m_fading.store(false, std::memory_order_release);
        if (m_converter) m_converter->Reset();  // it holds frames that were only looked at
        return;
    }
    // Read again, because a callback or a control thread may have changed it while the block was
    // made.
    int st = m_state.load(std::memory_order_acquire);
    if (st != kStatePlaying && st != kStateStalled) return;  // paused or stopped by a sync
    if (made < frames) {
        if (ended) {
            // Stored before the state, so that a Play which finds the stream stopped also learns
            // that it ran to its end.
            m_atEnd.store(true, std::memory_order_release);
            m_state.compare_exchange_strong(st, kStateStopped, std::memory_order_acq_rel);
        } else if (st == kStatePlaying) {
            // Starved, not ended: the stream stays in the mix and recovers by itself. The exchange
            // succeeds if the state is still the one read above, so a pause or stop made meanwhile
            // is not overwritten.
            m_state.compare_exchange_strong(st, kStateStalled, std::memory_order_acq_rel);
        }
    } else if (st == kStateStalled) {
        m_state.compare_exchange_strong(st, kStatePlaying, std::memory_order_acq_rel);
    }
}

// Puts playback at the given frame as if nothing had been played. The caller must have stopped the
// stream and waited for the mixer, because plain audio thread fields are written here.
void OutputStream::ResetPlayback(std::uint64_t frame)
{
    // control thread, stream not mixed
    m_cur = frame;
    m_heard.store(frame, std::memory_order_release);
    m_pulled.store(frame, std::memory_order_seq_cst);
    m_mixedAt.store(0, std::memory_order_release);
    m_floor.store(frame, std::memory_order_release);
    m_pendingSeek.store(kNone, std::memory_order_release);
    m_runBegan = false;
    BeginRun();
    // Fade requests not yet taken are dropped; otherwise they would act on the next start.
    m_fadeOutRequest.store(0, std::memory_order_release);
    m_fadeInRequest.store(0, std::memory_order_release);
    m_fading.store(false, std::memory_order_release);
    m_fadeDir = 0;
    m_fadeLeft = 0;
    if (m_converter) m_converter->Reset();
    m_effects->ResetState();
}

// ---------------------------------------------------------------- PushStream

class PushStream::Queue : public StreamSource {
public:
    Queue(int channels, std::size_t capacityFrames)
        : m_ch(channels), m_cap(capacityFrames * static_cast<std::size_t>(channels)), m_data(new std::int16_t[m_cap])
    {
    }
    // The frame number is ignored because the queue keeps its own read position. Samples are
    // handed out in order and their room is given back to Put.
    std::size_t Read(std::uint64_t, float* dst, std::size_t frames, bool* ended) override
    {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed);
        // Whichever comes first, the data written or the limit that Retract sets for a while,
        // bounds this read.
        const std::uint64_t w = std::min(m_write.load(std::memory_order_acquire), m_limit.load(std::memory_order_acquire));
        // A limit behind the read position (a retract that came too late) lets nothing more through.
        const std::size_t avail = w > r ? static_cast<std::size_t>(w - r) / m_ch : 0;
        if (!m_started) {
            // Nothing until a good start is queued (or all there is): a start that runs
            // dry after its first few frames would leave a gap in the sound.
            if (avail < m_startFrames.load(std::memory_order_relaxed) && m_end.load(std::memory_order_acquire) == kNone)
                return 0;
            // From here on whatever is queued is played, however little, until Flush brings back
            // the wait for a good start.
            m_started = true;
        }
        const std::size_t n = std::min(avail, frames);
        // Scales 16-bit samples to -1..1: 16384 becomes 0.5. The remainder wraps the running
        // position round the ring.
        for (std::size_t k = 0; k < n * m_ch; ++k) dst[k] = m_data[(r + k) % m_cap] * (1.0f / 32768.0f);
        // Stored after the copy, so Put cannot overwrite samples that are still being read.
        m_read.store(r + n * m_ch, std::memory_order_release);
        // Short of data, the queue has either ended or is starved. It has ended if End was called
        // and the read has come to the marked position; otherwise more may follow.
        if (n < frames) {
            const std::uint64_t end = m_end.load(std::memory_order_acquire);
            *ended = end != kNone && r + n * m_ch >= end;
        }
        return n;
    }
    // Like Read, but m_read stays put, so the same samples are played on resume. The start
    // threshold is not applied.
    std::size_t Peek(std::uint64_t, std::uint64_t ahead, float* dst, std::size_t frames) override
    {
        const std::uint64_t r = m_read.load(std::memory_order_relaxed) + ahead * m_ch;
        const std::uint64_t w = std::min(m_write.load(std::memory_order_acquire), m_limit.load(std::memory_order_acquire));
        const std::size_t avail = w > r ? static_cast<std::size_t>(w - r) / m_ch : 0;
        const std::size_t n = std::min(avail, frames);
        for (std::size_t k = 0; k < n * m_ch; ++k) dst[k] = m_data[(r + k) % m_cap] * (1.0f / 32768.0f);
        return n;
    }
    void Flush() override
    {
        // The positions are not set back to 0: reading skips to the write position and the base
        // moves with it, so frames are counted from here. Clearing the end mark lets Put accept
        // data again.
        const std::uint64_t w = m_write.load(std::memory_order_acquire);
        m_read.store(w, std::memory_order_release);
        m_base.store(w, std::memory_order_release);
        m_end.store(kNone, std::memory_order_release);
        m_started = false;
    }
    void SetStartFrames(std::size_t frames) { m_startFrames.store(frames, std::memory_order_relaxed); }
    std::size_t StartFrames() const { return m_startFrames.load(std::memory_order_relaxed); }
    std::uint64_t PutFrames() const
    {
        return (m_write.load(std::memory_order_acquire) - m_base.load(std::memory_order_acquire)) / m_ch;
    }
    // The audio thread never reads past m_limit; once no mixing pass that saw the old
    // limit still runs, the read position is final and the write position can go back.
    std::uint64_t Retract(std::uint64_t frame, DeviceCore& core)
    {
        const std::uint64_t base = m_base.load(std::memory_order_acquire);
        const std::uint64_t w = m_write.load(std::memory_order_acquire);
        // The frame is counted from the last start and turned into a sample position: base 2000,
        // stereo, frame 500 gives 3000. A frame past the written data changes nothing.
        std::uint64_t cut = std::min(base + frame * m_ch, w);
        // Never a limit behind what the audio thread has read already.
        cut = std::max(cut, m_read.load(std::memory_order_acquire));
        m_limit.store(cut, std::memory_order_release);
        core.WaitIdle();
        // A pass that had loaded the old limit may have read further before it finished, so the
        // cut is checked again now that no such pass runs.
        cut = std::max(cut, m_read.load(std::memory_order_acquire));
        m_end.store(kNone, std::memory_order_release);  // the end is marked again after what follows
        // The write position goes back before the limit is lifted; the other way round, the audio
        // thread could play the samples being withdrawn.
        m_write.store(cut, std::memory_order_release);
        m_limit.store(kNone, std::memory_order_release);
        // May be later than the frame asked for, if that part was already played. New data
        // continues from the returned frame.
        return (cut - base) / m_ch;
    }
    // Copies as many whole frames as fit and returns the samples taken, which is 0 when the queue
    // is full and -1 after End.
    std::int64_t Put(const std::int16_t* data, std::size_t samples)
    {
        if (m_end.load(std::memory_order_acquire) != kNone) return -1;
        const std::uint64_t w = m_write.load(std::memory_order_relaxed);
        // If the audio thread reads on meanwhile, this value is merely too low and the room is
        // underestimated, so unread samples are not overwritten.
        const std::uint64_t r = m_read.load(std::memory_order_acquire);
        std::size_t room = m_cap - static_cast<std::size_t>(w - r);
        // Keeps left and right from swapping places: room for 7 samples in stereo takes 6.
        room -= room % m_ch;
        const std::size_t n = std::min(room, samples - samples % m_ch);
        for (std::size_t k = 0; k < n; ++k) m_data[(w + k) % m_cap] = data[k];
        // The samples must be in place before the write position lets the audio thread read them.
        m_write.store(w + n, std::memory_order_release);
        return static_cast<std::int64_t>(n);
    }
    // Marks the current write position as the end, so what is already queued still plays out.
    void End() { m_end.store(m_write.load(std::memory_order_acquire), std::memory_order_release); }
    std::size_t Queued() const
    {
        return static_cast<std::size_t>(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }
    std::size_t Capacity() const { return m_cap; }

private:
    int m_ch;
    std::size_t m_cap;  // samples
    std::unique_ptr<std::int16_t[]> m_data;
    // Read and write positions count samples and are not wrapped, so their difference is the fill
    // level and a full queue cannot be mistaken for an empty one.
    std::atomic<std::uint64_t> m_write{0};
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::uint64_t> m_end{kNone};
    std::atomic<std::uint64_t> m_limit{kNone};
    std::atomic<std::uint64_t> m_base{0};  // write position when the stream last started
    std::atomic<std::size_t> m_startFrames{0};
    bool m_started = false;  // audio thread (and Flush while the stream is not mixed)
};

PushStream::PushStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info, std::size_t capacityFrames)
    : OutputStream(std::move(core), info), m_queue(std::make_unique<Queue>(info.channels, capacityFrames))
{
}

// Has to happen here: the base destructor runs after m_queue is gone, and a pass could still reach
// it through Source().
PushStream::~PushStream() { Unregister(); }

StreamSource& PushStream::Source() { return *m_queue; }

void PushStream::OnStop()
{
    // Both go back together: the queue counts from its new base, and the stream's position starts
    // again at 0.
    m_queue->Flush();
    ResetPlayback(0);
}

std::int64_t PushStream::PutData(const void* data, std::size_t bytes)
{
    if (!data && bytes > 0) {
        SetLastError(AudioError::BadParameter);
        return -1;
    }
    // Samples have 16 bits, so bytes are halved on the way in and doubled in the result. The
    // caller has to offer again what was not taken.
    const std::int64_t n = m_queue->Put(static_cast<const std::int16_t*>(data), bytes / 2);
    if (n < 0) {
        SetLastError(AudioError::StreamEnded);
        return -1;
    }
    SetLastError(AudioError::Ok);
    return n * 2;
}

std::int64_t PushStream::PutDataWait(const void* data, std::size_t bytes, const std::atomic<bool>* cancel)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Put takes no part of a frame, so an odd remainder would keep the loop waiting for ever.
    bytes = AlignToFrame(bytes, BytesPerFrame());
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t n = PutData(p + done, bytes - done);
        // If the stream is ended halfway, the bytes already queued are reported; -1 means that
        // none were taken.
        if (n < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
        done += static_cast<std::size_t>(n);
        if (done >= bytes) break;
        // Looked at after an attempt to queue, so even a cancelled call may put some data. Without
        // cancel, the call waits as long as a paused stream leaves the queue full.
        if (cancel && cancel->load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return static_cast<std::int64_t>(done);
}

void PushStream::EndOfData() { m_queue->End(); }
std::size_t PushStream::QueuedBytes() const { return m_queue->Queued() * 2; }
std::size_t PushStream::CapacityBytes() const { return m_queue->Capacity() * 2; }
void PushStream::SetStartFrames(std::size_t frames) { m_queue->SetStartFrames(frames); }
std::size_t PushStream::StartFrames() const { return m_queue->StartFrames(); }
std::uint64_t PushStream::PutFrames() const { return m_queue->PutFrames(); }
std::uint64_t PushStream::Retract(std::uint64_t frame) { return m_queue->Retract(frame, *m_core); }

// ---------------------------------------------------------------- FileStream

// Decodes the file on a thread of its own into chunks of memory that the audio
// thread reads as soon as they are published. A file that fits the memory budget is
// decoded whole (jumps anywhere are then instant); a longer one is kept in a window
// around the play position: chunks far behind are freed, chunks ahead are decoded,
// and a jump outside the window stalls the stream until the loader gets there.
namespace {
// Read when a Loader is made, so a change affects streams opened afterwards.
std::atomic<std::size_t> g_fileStreamBudget{96u * 1024u * 1024u};
}

void SetFileStreamBudgetBytes(std::size_t bytes) { g_fileStreamBudget.store(std::max<std::size_t>(bytes, 1)); }

// The loading thread alone fills and frees chunks while it runs. The audio thread just reads them,
// and tells the loader through m_want where it is.
class FileStream::Loader : public StreamSource {
public:
    // About 1.5 seconds at 44100 Hz, and 256 KiB in stereo.
    static constexpr std::size_t kChunk = 65536;  // frames

    Loader(std::unique_ptr<Decoder> decoder, int outChannels, DeviceCore* core)
        : m_decoder(std::move(decoder)), m_ch(outChannels), m_inCh(m_decoder->Info().channels), m_core(core)
    {
        m_estimate = m_decoder->LengthFrames();
        const int rate = std::max(m_decoder->Info().sampleRate, 1);
        // The decoder's length may be too low, so an eighth and two chunks are added; with no
        // length at all, room for 24 hours is taken. 1000000 frames give 1256072, which makes 21
        // slots.
        const std::uint64_t frames = m_estimate > 0 ? m_estimate + m_estimate / 8 + 2 * kChunk
                                                    : static_cast<std::uint64_t>(rate) * 3600 * 24;
        // The tables cannot grow later, since the audio thread reads them without a lock.
        m_slots = static_cast<std::size_t>(frames / kChunk + 2);
        m_chunks.reset(new std::atomic<std::int16_t*>[m_slots]);
        m_filled.reset(new std::atomic<std::uint32_t>[m_slots]);
        for (std::size_t i = 0; i < m_slots; ++i) {
            m_chunks[i].store(nullptr);
            m_filled[i].store(0);
        }
        const std::size_t budgetChunks =
            std::max<std::size_t>(g_fileStreamBudget.load() / (kChunk * sizeof(std::int16_t) * m_ch), 3);
        // Two spare chunks are counted because the length is an estimate. An unknown length always
        // uses the window.
        m_whole = m_estimate > 0 && m_estimate / kChunk + 2 <= budgetChunks;
        // The budget is split round the chunk being played: 96 MiB of stereo is 384 chunks, 128
        // behind, the current one and 255 ahead. The minimum of 3 gives one of each.
        m_behind = std::max<std::size_t>(budgetChunks / 3, 1);
        m_ahead = std::max<std::size_t>(budgetChunks - m_behind - 1, 1);
        // Started last, because Run uses all the fields set above.
        m_thread = std::thread([this] { Run(); });
    }
    ~Loader() override
    {
        // The thread has to be gone before its chunks are freed. Fill checks the flag between
        // decoder reads, so the join does not wait for a whole chunk.
        m_cancel.store(true);
        if (m_thread.joinable()) m_thread.join();
        for (std::size_t i = 0; i < m_slots; ++i) delete[] m_chunks[i].load();
    }

    // audio thread
    std::size_t Read(std::uint64_t frame, float* dst, std::size_t frames, bool* ended) override
    {
        // Tells the loader where playback is; this moves the window along.
        m_want.store(frame, std::memory_order_relaxed);
        std::size_t done = 0;
        while (done < frames) {
            const std::uint64_t at = frame + done;
            const std::size_t c = static_cast<std::size_t>(at / kChunk);
            if (c >= m_slots) break;
            // The pointer stays valid until the end of this pass, because Evict waits for the
            // mixer before it frees a chunk.
            const std::int16_t* chunk = m_chunks[c].load(std::memory_order_acquire);
            const std::uint32_t filled = m_filled[c].load(std::memory_order_acquire);
            const std::size_t off = static_cast<std::size_t>(at % kChunk);
            // Not loaded, or not decoded this far yet: the read comes up short.
            if (!chunk || off >= filled) break;
            const std::size_t n = std::min<std::size_t>(frames - done, filled - off);
            const std::int16_t* s = chunk + off * m_ch;
            for (std::size_t k = 0; k < n * m_ch; ++k) dst[done * m_ch + k] = s[k] * (1.0f / 32768.0f);
            done += n;
        }
        if (done < frames) {
            // The end counts once the decoder has really reached it. Until then a short read means
            // waiting for the loader, and the stream stalls instead of stopping.
            const std::uint64_t total = m_total.load(std::memory_order_acquire);
            *ended = (total != kNone && frame + done >= total) ||
                     frame + done >= static_cast<std::uint64_t>(m_slots) * kChunk;
        }
        return done;
    }

    std::size_t Peek(std::uint64_t frame, std::uint64_t ahead, float* dst, std::size_t frames) override
    {
        bool ended = false;
        return Read(frame + ahead, dst, frames, &ended);
    }

    // control thread: where playback will read next
    void Want(std::uint64_t frame) { m_want.store(frame, std::memory_order_relaxed); }

    // The decoder's estimate until the end has been found, then the exact count; 0 if neither is
    // known.
    std::uint64_t Length() const
    {
        const std::uint64_t total = m_total.load(std::memory_order_acquire);
        return total != kNone ? total : m_estimate;
    }
    // Says that the end has been found. With a window, earlier chunks may already be freed again.
    bool Complete() const { return m_total.load(std::memory_order_acquire) != kNone; }

    bool IsBuffered(std::uint64_t frame, std::uint64_t frames) const
    {
        const std::uint64_t total = m_total.load(std::memory_order_acquire);
        std::uint64_t end = frame + frames;
        // Frames past the known end cannot be loaded, so a range reaching over it counts as
        // buffered once everything up to the end is there.
        if (total != kNone) end = std::min(end, total);
        for (std::uint64_t at = frame; at < end;) {
            const std::size_t c = static_cast<std::size_t>(at / kChunk);
            if (c >= m_slots || !m_chunks[c].load(std::memory_order_acquire)) return false;
            const std::uint64_t filledTo = c * kChunk + m_filled[c].load(std::memory_order_acquire);
            // A partly decoded chunk covers the range just up to its filled mark: filled to 40000,
            // the range 30000 to 50000 is not buffered.
            if (filledTo <= at) return false;
            at = filledTo;
            if (filledTo % kChunk != 0 && filledTo < end) return false;
        }
        return true;
    }

    std::size_t ResidentBytes() const { return m_resident.load() * kChunk * m_ch * sizeof(std::int16_t); }

private:
    void Run()
    {
        std::vector<float> buf(4096 * static_cast<std::size_t>(m_inCh));
        while (!m_cancel.load(std::memory_order_relaxed)) {
            // Planned afresh after each chunk, so the loader follows the play position and jumps.
            const std::size_t wc = static_cast<std::size_t>(m_want.load(std::memory_order_relaxed) / kChunk);
            if (!m_whole) Evict(wc);
            // the first chunk from the play position on that is not full
            const std::size_t last = m_whole ? m_slots : std::min(m_slots, wc + m_ahead + 1);
            const std::uint64_t total = m_total.load(std::memory_order_acquire);
            std::size_t c = m_whole ? 0 : wc;
            for (; c < last; ++c) {
                // No data exists from here on, so there is nothing left to load.
                if (total != kNone && static_cast<std::uint64_t>(c) * kChunk >= total) {
                    c = last;
                    break;
                }
                const std::uint32_t filled = m_filled[c].load(std::memory_order_relaxed);
                // The last chunk is seldom full; it is complete when it reaches the total.
                if (total != kNone && static_cast<std::uint64_t>(c) * kChunk + filled >= total) continue;
                if (filled < kChunk || !m_chunks[c].load(std::memory_order_relaxed)) break;
            }
            if (c >= last) {
                // All that is wanted is loaded. The loader looks again shortly, as playback or a
                // jump may move the window.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            Fill(c, buf);
        }
    }

    // Decodes into one chunk from where it was left off, so a chunk abandoned halfway is continued
    // rather than begun again.
    void Fill(std::size_t c, std::vector<float>& buf)
    {
        std::int16_t* chunk = m_chunks[c].load(std::memory_order_relaxed);
        if (!chunk) {
            chunk = new std::int16_t[kChunk * m_ch];
            // The count is cleared before the pointer is published, so a reader that sees the new
            // chunk does not take unwritten samples for sound.
            m_filled[c].store(0, std::memory_order_relaxed);
            m_chunks[c].store(chunk, std::memory_order_release);
            m_resident.fetch_add(1);
        }
        std::uint32_t filled = m_filled[c].load(std::memory_order_relaxed);
        const std::uint64_t start = static_cast<std::uint64_t>(c) * kChunk + filled;
        // In steady playback the decoder already stands here, and the seek is needed just after a
        // jump or an abandoned chunk.
        if (m_decPos != start) {
            if (!m_decoder->Seek(start)) {
                // cannot get there: the stream ends here
                m_total.store(start, std::memory_order_release);
                return;
            }
            m_decPos = start;
        }
        while (filled < kChunk && !m_cancel.load(std::memory_order_relaxed)) {
            bool failed = false;
            const std::size_t want = std::min<std::size_t>(4096, kChunk - filled);
            const std::size_t got = m_decoder->Read(buf.data(), want, &failed);
            if (got == 0) {
                // No more frames: the end is fixed at what was really decoded, and replaces the
                // estimate.
                m_total.store(static_cast<std::uint64_t>(c) * kChunk + filled, std::memory_order_release);
                return;
            }
            for (std::size_t f = 0; f < got; ++f) {
                const float* in = buf.data() + f * m_inCh;
                std::int16_t* o = chunk + (filled + f) * m_ch;
                if (m_inCh <= 2) {
                    for (int k = 0; k < m_ch; ++k) o[k] = ToPcm(in[k]);
                } else {
                    // fold extra channels: even ones to the left, odd ones to the right
                    float l = 0, r = 0;
                    // Each side is averaged over its own channels so that it cannot exceed full
                    // scale: with six channels, left is the mean of 0, 2 and 4. Two samples are
                    // written per frame, so m_ch has to be 2 here.
                    int nl = 0, nr = 0;
                    for (int k = 0; k < m_inCh; ++k) {
                        if (k % 2 == 0) {
                            l += in[k];
                            ++nl;
                        } else {
                            r += in[k];
                            ++nr;
                        }
                    }
                    o[0] = ToPcm(l / std::max(nl, 1));
                    o[1] = ToPcm(r / std::max(nr, 1));
                }
            }
            filled += static_cast<std::uint32_t>(got);
            m_decPos += got;
            // Published after each piece, with the samples already in place, so playback can go on
            // before the chunk is full.
            m_filled[c].store(filled, std::memory_order_release);
            if (!m_whole) {
                // the play position jumped away: plan again
                const std::size_t wc = static_cast<std::size_t>(m_want.load(std::memory_order_relaxed) / kChunk);
                // Leaves the chunk part filled and returns to Run, which picks the chunk that is
                // needed now.
                if (c < wc || c > wc + m_ahead) return;
            }
        }
    }

    void Evict(std::size_t wc)
    {
        // Stops at 0 near the start, where the unsigned subtraction would wrap round.
        const std::size_t from = wc > m_behind ? wc - m_behind : 0;
        const std::size_t to = wc + m_ahead + 1;
        for (std::size_t i = 0; i < m_slots; ++i) {
            if (i >= from && i <= to) continue;
            std::int16_t* p = m_chunks[i].load(std::memory_order_relaxed);
            if (!p) continue;
            // The count and pointer are withdrawn first, so passes from now on find the chunk
            // empty; after the wait below, none can still be reading its memory.
            m_filled[i].store(0, std::memory_order_release);
            m_chunks[i].store(nullptr, std::memory_order_release);
            m_core->WaitIdle();  // no mixing pass holds the old pointer any more
            delete[] p;
            m_resident.fetch_sub(1);
        }
    }

    static std::int16_t ToPcm(float v)
    {
        v *= 32768.0f;
        // Full scale 1.0 would become 32768, which does not fit in 16 bits, so it is held at
        // 32767. Other values are rounded to the nearest step.
        v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        return static_cast<std::int16_t>(std::lrint(v));
    }

    std::unique_ptr<Decoder> m_decoder;  // used by the loading thread only
    int m_ch;
    int m_inCh;
    DeviceCore* m_core;
    std::uint64_t m_estimate = 0;
    std::size_t m_slots = 0;
    bool m_whole = true;
    std::size_t m_behind = 1;
    std::size_t m_ahead = 1;
    // The frame the decoder will deliver next, kept to avoid needless seeks.
    std::uint64_t m_decPos = 0;
    std::unique_ptr<std::atomic<std::int16_t*>[]> m_chunks;
    std::unique_ptr<std::atomic<std::uint32_t>[]> m_filled;
    std::atomic<std::uint64_t> m_total{kNone};
    std::atomic<std::uint64_t> m_want{0};
    std::atomic<std::size_t> m_resident{0};
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

FileStream::FileStream(std::shared_ptr<DeviceCore> core, const StreamInfo& info, const StreamInfo& fileInfo)
    : OutputStream(std::move(core), info), m_fileInfo(fileInfo)
{
}

// Must come before m_loader is destroyed, as a pass could still be reading its chunks.
FileStream::~FileStream() { Unregister(); }

void FileStream::Attach(std::unique_ptr<Decoder> decoder)
{
    // The loader keeps a plain pointer to the core. It stays valid because the base class, which
    // holds the shared one, is destroyed after m_loader. Source() and the length calls need the
    // loader, so this has to come before them.
    m_loader = std::make_unique<Loader>(std::move(decoder), m_info.channels, m_core.get());
}

StreamSource& FileStream::Source() { return *m_loader; }

// Lets Play begin again from frame 0 after the file has run out.
bool FileStream::RestartsAtEnd() const { return true; }

AudioError FileStream::SetPositionBytes(std::uint64_t bytes)
{
    const std::uint64_t frame = bytes / static_cast<std::uint64_t>(BytesPerFrame());
    const std::uint64_t length = m_loader->Length();
    // The length itself is allowed and leads straight to the end. While the length is unknown (0),
    // any position is accepted.
    if (length > 0 && frame > length) {
        SetLastError(AudioError::BadPosition);
        return AudioError::BadPosition;
    }
    m_atEnd.store(false, std::memory_order_release);
    // The loader is told now, so it can start on the new place before the mixer takes the jump,
    // even while the stream is paused.
    m_loader->Want(frame);
    m_pendingSeek.store(frame, std::memory_order_release);
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

std::uint64_t FileStream::LengthBytes() const
{
    // May change once, when the loader finds the real end and the estimate is dropped.
    return m_loader->Length() * static_cast<std::uint64_t>(BytesPerFrame());
}

bool FileStream::Loaded() const { return m_loader->Complete(); }

bool FileStream::IsBuffered(std::uint64_t bytes, std::uint64_t length) const
{
    const auto bpf = static_cast<std::uint64_t>(BytesPerFrame());
    // The start is rounded down and the length up, so parts of frames count as whole ones: with 4
    // bytes per frame, 5 bytes need 2 frames.
    return m_loader->IsBuffered(bytes / bpf, (length + bpf - 1) / bpf);
}

std::size_t FileStream::MemoryBytes() const { return m_loader->ResidentBytes(); }

}  // namespace vl4::audio
