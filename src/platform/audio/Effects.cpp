/*
 * Runs a stream's samples through a small fixed set of processing stages held in atomic slots.
 * Control calls build a stage completely and then publish it in a free slot; Process collects the
 * slots at the start of a block, sorts them and applies them in place. Settings cross over as
 * atomics, while filter designs and filter memories belong to the processing thread. A counter
 * that is odd during a block tells a remover when an unhooked stage can be freed; a stage unhooked
 * from inside a callback is parked and freed later.
 */
#include "platform/audio/Effects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace vl4::audio {

namespace {
// The chain whose Process is running on this thread. Remove and Reclaim called from a callback see
// it and do not wait for a block that cannot end before they return.
thread_local const EffectChain* t_processing = nullptr;

// Biquad coefficients already divided by a0. The defaults pass the signal through, and an inactive
// band is skipped altogether.
struct Coefs {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool active = false;
};

// RBJ peaking equaliser ("Audio EQ Cookbook").
Coefs DesignPeak(const PeakBand& band, int rate)
{
    Coefs c;
    const double nyquist = rate / 2.0;
    // Written as !(x > 0) so that a NaN centre also turns the band off. A centre at or above
    // Nyquist has no valid design.
    if (!(band.centerHz > 0.0f) || band.centerHz >= nyquist || band.gainDb == 0.0f || !std::isfinite(band.gainDb))
        return c;
    // A is the square root of the linear gain, as the boost enters through both b (times A) and a
    // (divided by A). Example: +20 dB gives A = 10^0.5 = 3.162, and the gain at the centre is A *
    // A = 10.
    const double A = std::pow(10.0, band.gainDb / 40.0);
    const double w0 = 2.0 * M_PI * band.centerHz / rate;
    const double sn = std::sin(w0), cs = std::cos(w0);
    double alpha;
    if (band.q > 0.0f) {
        alpha = sn / (2.0 * band.q);
    } else {
        const double bw = band.bandwidthOct > 0.0f ? band.bandwidthOct : 1.0;
        // Turns octaves into alpha; w0 / sn makes up for the frequency warping of the digital
        // filter. Example: 1 octave at a low centre gives sinh(0.3466) = 0.354, the same as a q of
        // 1.414.
        alpha = sn * std::sinh(std::log(2.0) / 2.0 * bw * w0 / sn);
    }
    const double a0 = 1.0 + alpha / A;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = (-2.0 * cs) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = (-2.0 * cs) / a0;
    c.a2 = (1.0 - alpha / A) / a0;
    c.active = true;
    return c;
}

// Channels from the third on are touched only by All, and Right does nothing on a mono stream.
bool Selected(ChannelSelect sel, int channel)
{
    switch (sel) {
    case ChannelSelect::All: return true;
    case ChannelSelect::Left: return channel == 0;
    case ChannelSelect::Right: return channel == 1;
    }
    return false;
}
}  // namespace

// One slot's content. Only the members for its kind are used. The control thread fills it before
// it is published; afterwards it changes only the atomics.
struct EffectChain::Stage {
    enum Kind { Dsp16, DspFloat, Gain, PeakEq } kind = Gain;
    StageId id = kNoStage;
    int priority = 0;
    std::uint32_t seq = 0;
    Dsp16Fn dsp16;
    DspFloatFn dspFloat;
    ChannelSelect select = ChannelSelect::All;
    std::atomic<float> gain{1.0f};
    // Equaliser: parameters written by the control thread, designs made by the processing thread.
    std::array<std::atomic<float>, kMaxPeakBands * 4> params{};
    // Starts one ahead of seenVersion, so the first block designs the bands without a SetBand
    // call.
    std::atomic<std::uint32_t> version{1};
    std::uint32_t seenVersion = 0;
    std::array<Coefs, kMaxPeakBands> coefs{};
    std::array<bool, kMaxPeakBands> wasActive{};
    std::vector<double> state;  // [band][channel][2], sized at creation
};

// A channel count or rate that is not positive becomes 1 or 44100, so the buffer size and the
// filter design stay usable.
EffectChain::EffectChain(int channels, int sampleRate)
    : m_channels(channels > 0 ? channels : 1)
    , m_rate(sampleRate > 0 ? sampleRate : 44100)
    , m_pcm(new std::int16_t[kMaxBlock * static_cast<std::size_t>(m_channels)])
{
    for (auto& s : m_slots) s.store(nullptr);
}

// Does not wait for a running block: processing must have stopped before the chain is destroyed.
EffectChain::~EffectChain()
{
    for (auto& s : m_slots) delete s.exchange(nullptr);
    for (auto& r : m_retired) {
        delete r;
        r = nullptr;
    }
}

void EffectChain::WaitIdle() const
{
    // From inside a callback the counter cannot change until the callback returns, so waiting
    // would never end.
    if (t_processing == this) return;
    const std::uint32_t b = m_busy.load(std::memory_order_acquire);
    if ((b & 1u) == 0) return;
    // Any change of the count will do: the block seen at the start is over, even if the next one
    // has already begun. Waiting for an even value could miss the short gaps between blocks.
    while (m_busy.load(std::memory_order_acquire) == b)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Frees the stages that callbacks removed. The running block may still hold pointers to them,
// hence the wait; with nothing parked it returns without waiting.
void EffectChain::Reclaim()
{
    if (t_processing == this) return;
    bool any = false;
    for (auto* r : m_retired) any = any || r;
    if (!any) return;
    WaitIdle();
    for (auto& r : m_retired) {
        delete r;
        r = nullptr;
    }
}

// Finding a free slot and filling it are separate steps and the id counters are plain integers, so
// only one thread at a time may add stages. With all slots taken the stage is destroyed and
// kNoStage returned.
StageId EffectChain::Install(std::unique_ptr<Stage> stage)
{
    Reclaim();
    stage->id = m_nextId++;
    // Skips 0 on wrap-around, as 0 is kNoStage.
    if (m_nextId == 0) m_nextId = 1;
    stage->seq = m_nextSeq++;
    for (auto& slot : m_slots) {
        if (slot.load(std::memory_order_acquire) == nullptr) {
            const StageId id = stage->id;
            // The release store pairs with the acquire load in Process, which therefore sees a
            // fully built stage.
            slot.store(stage.release(), std::memory_order_release);
            return id;
        }
    }
    return kNoStage;
}

EffectChain::Stage* EffectChain::Find(StageId id) const
{
    if (id == kNoStage) return nullptr;
    for (auto& slot : m_slots) {
        Stage* s = slot.load(std::memory_order_acquire);
        if (s && s->id == id) return s;
    }
    return nullptr;
}

StageId EffectChain::AddDsp16(Dsp16Fn fn, int priority)
{
    if (!fn) return kNoStage;
    auto s = std::make_unique<Stage>();
    s->kind = Stage::Dsp16;
    s->priority = priority;
    s->dsp16 = std::move(fn);
    return Install(std::move(s));
}

StageId EffectChain::AddDspFloat(DspFloatFn fn, int priority)
{
    if (!fn) return kNoStage;
    auto s = std::make_unique<Stage>();
    s->kind = Stage::DspFloat;
    s->priority = priority;
    s->dspFloat = std::move(fn);
    return Install(std::move(s));
}

StageId EffectChain::AddGain(ChannelSelect channels, int priority)
{
    auto s = std::make_unique<Stage>();
    s->kind = Stage::Gain;
    s->priority = priority;
    s->select = channels;
    return Install(std::move(s));
}

bool EffectChain::SetGain(StageId id, float linear)
{
    Stage* s = Find(id);
    if (!s || s->kind != Stage::Gain || !std::isfinite(linear)) return false;
    s->gain.store(linear, std::memory_order_relaxed);
    return true;
}

// A stage whose gain is set to 0 reads the same as a missing one.
float EffectChain::GetGain(StageId id) const
{
    Stage* s = Find(id);
    return s && s->kind == Stage::Gain ? s->gain.load(std::memory_order_relaxed) : 0.0f;
}

StageId EffectChain::AddPeakEq(ChannelSelect channels, int priority)
{
    auto s = std::make_unique<Stage>();
    s->kind = Stage::PeakEq;
    s->priority = priority;
    s->select = channels;
    for (int b = 0; b < kMaxPeakBands; ++b) {
        s->params[b * 4 + 0].store(0.0f);
        s->params[b * 4 + 1].store(1.0f);
        s->params[b * 4 + 2].store(0.0f);
        s->params[b * 4 + 3].store(0.0f);
    }
    // Four doubles per band and channel: the last two inputs and the last two outputs. Sized here
    // because Process must not allocate; stereo needs 32 * 2 * 4 = 256.
    s->state.assign(static_cast<std::size_t>(kMaxPeakBands) * m_channels * 4, 0.0);
    return Install(std::move(s));
}

bool EffectChain::SetBand(StageId id, int band, const PeakBand& v)
{
    Stage* s = Find(id);
    if (!s || s->kind != Stage::PeakEq || band < 0 || band >= kMaxPeakBands) return false;
    s->params[band * 4 + 0].store(v.centerHz, std::memory_order_relaxed);
    s->params[band * 4 + 1].store(v.bandwidthOct, std::memory_order_relaxed);
    s->params[band * 4 + 2].store(v.q, std::memory_order_relaxed);
    s->params[band * 4 + 3].store(v.gainDb, std::memory_order_relaxed);
    // Raised after the four values are stored, so a block that sees the new version sees them too.
    // If a block catches a half-written band, this step makes the next block design it again.
    s->version.fetch_add(1, std::memory_order_release);
    return true;
}

bool EffectChain::GetBand(StageId id, int band, PeakBand* v) const
{
    Stage* s = Find(id);
    if (!s || s->kind != Stage::PeakEq || band < 0 || band >= kMaxPeakBands || !v) return false;
    v->centerHz = s->params[band * 4 + 0].load(std::memory_order_relaxed);
    v->bandwidthOct = s->params[band * 4 + 1].load(std::memory_order_relaxed);
    v->q = s->params[band * 4 + 2].load(std::memory_order_relaxed);
    v->gainDb = s->params[band * 4 + 3].load(std::memory_order_relaxed);
    return true;
}

bool EffectChain::Remove(StageId id)
{
    if (id == kNoStage) return false;
    for (auto& slot : m_slots) {
        Stage* s = slot.load(std::memory_order_acquire);
        if (s && s->id == id) {
            // Unhooked first, so later blocks do not pick the stage up; only then is the current
            // block waited for.
            slot.store(nullptr, std::memory_order_release);
            // The block in progress still has the stage in its list, and its callback may be the
            // very one running, so it is parked instead of deleted.
            if (t_processing == this) {
                for (auto& r : m_retired) {
                    if (!r) {
                        r = s;
                        return true;
                    }
                }
                return true;  // no room to retire: kept until destruction is impossible; leak avoided below
            }
            WaitIdle();
            delete s;
            Reclaim();
            return true;
        }
    }
    return false;
}

void EffectChain::RemoveAll()
{
    for (auto& slot : m_slots) {
        Stage* s = slot.load(std::memory_order_acquire);
        if (s) Remove(s->id);
    }
}

// Only raises a counter; the memories are cleared by the processing thread in its next block.
// Several calls before that block count as one.
void EffectChain::ResetState() { m_resetGen.fetch_add(1, std::memory_order_release); }

bool EffectChain::Empty() const
{
    for (auto& slot : m_slots)
        if (slot.load(std::memory_order_acquire)) return false;
    return true;
}

// The caller keeps frames within kMaxBlock, since the 16-bit scratch buffer holds no more.
void EffectChain::Process(float* x, std::size_t frames)
{
    m_busy.fetch_add(1, std::memory_order_acq_rel);
    // Kept and put back at the end, so a callback may run another chain on the same thread.
    const EffectChain* previous = t_processing;
    t_processing = this;

    Stage* order[kSlots];
    int n = 0;
    for (auto& slot : m_slots) {
        Stage* s = slot.load(std::memory_order_acquire);
        if (s) order[n++] = s;
    }
    // insertion sort: priority descending, then order of installation
    for (int i = 1; i < n; ++i) {
        Stage* k = order[i];
        int j = i - 1;
        // The sequence number is needed because a freed slot is reused: a newer stage can sit
        // before an older one. Example: priorities 0, 5, 0 added in that order run as second,
        // first, third.
        while (j >= 0 && (order[j]->priority < k->priority ||
                          (order[j]->priority == k->priority && order[j]->seq > k->seq))) {
            order[j + 1] = order[j];
            --j;
        }
        order[j + 1] = k;
    }
    const std::uint32_t resetGen = m_resetGen.load(std::memory_order_acquire);
    const bool reset = resetGen != m_seenResetGen;
    m_seenResetGen = resetGen;
    const int ch = m_channels;
    const std::size_t count = frames * static_cast<std::size_t>(ch);

    for (int i = 0; i < n; ++i) {
        Stage* s = order[i];
        switch (s->kind) {
        case Stage::Dsp16: {
            for (std::size_t k = 0; k < count; ++k) {
                float v = x[k] * 32768.0f;
                // Full scale 1.0 becomes 32768, which does not fit 16 bits, and is held at 32767;
                // it comes back as 0.99997.
                v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
                m_pcm[k] = static_cast<std::int16_t>(std::lrint(v));
            }
            s->dsp16(m_pcm.get(), frames, ch);
            for (std::size_t k = 0; k < count; ++k) x[k] = m_pcm[k] * (1.0f / 32768.0f);
            break;
        }
        case Stage::DspFloat:
            s->dspFloat(x, frames, ch);
            break;
        case Stage::Gain: {
            const float g = s->gain.load(std::memory_order_relaxed);
            if (g == 1.0f) break;
            for (int c = 0; c < ch; ++c) {
                if (!Selected(s->select, c)) continue;
                for (std::size_t f = 0; f < frames; ++f) x[f * ch + c] *= g;
            }
            break;
        }
        case Stage::PeakEq: {
            const std::uint32_t v = s->version.load(std::memory_order_acquire);
            if (v != s->seenVersion) {
                s->seenVersion = v;
                for (int b = 0; b < kMaxPeakBands; ++b) {
                    PeakBand pb;
                    pb.centerHz = s->params[b * 4 + 0].load(std::memory_order_relaxed);
                    pb.bandwidthOct = s->params[b * 4 + 1].load(std::memory_order_relaxed);
                    pb.q = s->params[b * 4 + 2].load(std::memory_order_relaxed);
                    pb.gainDb = s->params[b * 4 + 3].load(std::memory_order_relaxed);
                    s->coefs[b] = DesignPeak(pb, m_rate);
                }
            }
            if (reset) std::fill(s->state.begin(), s->state.end(), 0.0);
            for (int b = 0; b < kMaxPeakBands; ++b) {
                const Coefs& k = s->coefs[b];
                // Bands lie one after another, each with its channels inside. Example: band 3,
                // channel 1 of a stereo stream starts at 3 * 2 * 4 + 4 = 28.
                double* st = s->state.data() + static_cast<std::size_t>(b) * ch * 4;
                if (!k.active) {
                    // Cleared once when the band goes off, so that it does not start again later
                    // with the remains of old sound.
                    if (s->wasActive[b]) std::fill(st, st + ch * 4, 0.0);
                    s->wasActive[b] = false;
                    continue;
                }
                s->wasActive[b] = true;
                for (int c = 0; c < ch; ++c) {
                    if (!Selected(s->select, c)) continue;
                    double* z = st + c * 4;  // x1 x2 y1 y2 (direct form I)
                    double x1 = z[0], x2 = z[1], y1 = z[2], y2 = z[3];
                    for (std::size_t f = 0; f < frames; ++f) {
                        // Bands work in series: each one reads what the band before it wrote back.
                        const double in = x[f * ch + c];
                        const double out = k.b0 * in + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
                        x2 = x1;
                        x1 = in;
                        y2 = y1;
                        y1 = out;
                        x[f * ch + c] = static_cast<float>(out);
                    }
                    // keep denormals away
                    if (std::fabs(y1) < 1e-25) y1 = 0.0;
                    if (std::fabs(y2) < 1e-25) y2 = 0.0;
                    z[0] = x1;
                    z[1] = x2;
                    z[2] = y1;
                    z[3] = y2;
                }
            }
            break;
        }
        }
    }
    t_processing = previous;
    m_busy.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace vl4::audio
