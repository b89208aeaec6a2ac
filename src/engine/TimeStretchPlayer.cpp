#include "engine/TimeStretchPlayer.h"

#include "platform/audio/ThreadPriority.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using vl4::audio::AudioError;
using vl4::audio::kStatePlaying;
using namespace vl4::engine;

namespace vl4::engine {

long ReadStreamFrames(audio::DecodeStream* stream, float* buffer, long frames, long maxFrames) {
    if (!stream || !buffer || frames <= 0) return 0;
    const int channels = stream->Info().channels;
    if (channels < 1) return -1;
    const long want = std::min(frames, maxFrames > 0 ? maxFrames : frames);
    const std::int64_t got =
        stream->GetData(buffer, static_cast<std::size_t>(want) * static_cast<std::size_t>(channels) * sizeof(float));
    if (got < 0) return -1;
    const long read = static_cast<long>(got / (static_cast<std::int64_t>(channels) * 4));
    return read > 0 ? read : -1;
}

stretch::ReadCallback ExportReadCallback(audio::DecodeStream* stream, long maxFrames) {
    return [stream, maxFrames](float* buffer, long frames) { return ReadStreamFrames(stream, buffer, frames, maxFrames); };
}

}  // namespace vl4::engine

namespace {

void Post(QObject* owner, int code, vl4::ui::LPARAM lParam) {
    if (owner) vl4::ui::PostMessage(owner, WM_PLAYER_NOTIFY, static_cast<vl4::ui::WPARAM>(code), lParam);
}

bool EndsWithLower(const std::string& path, const char* ext) {
    const std::size_t n = std::char_traits<char>::length(ext);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
    }
    return true;
}

// Float to 16-bit as the decoder scales 16-bit to float (1/32768), so that unprocessed
// 16-bit audio comes out sample for sample. Samples beyond full scale become +-32767.
inline std::int16_t ToPcm(float v) {
    if (v > 1.0f) return 32767;
    if (v < -1.0f) return -32767;
    if (!(v == v)) return 0;  // NaN
    const float x = v * 32768.0f;
    return static_cast<std::int16_t>(x > 32767.0f ? 32767.0f : x);
}

}  // namespace

CTimeStretchPlayer::CTimeStretchPlayer(QObject* owner, vl4::audio::AudioDevice* device)
    : m_device(device ? device : vl4::audio::DefaultDevice()),
      m_pOwner(owner),
      m_pStreams(std::make_unique<SPlayerStreams>()) {}

CTimeStretchPlayer::~CTimeStretchPlayer() {
    KillTimer();
    StopFeederThread();
    m_pOwner = nullptr;
    Close();
}

int CTimeStretchPlayer::IsOpen() const {
    return m_pStreams->hDecode && m_pStreams->hEngine && m_pStreams->hOutput ? 1 : 0;
}

int CTimeStretchPlayer::OutputState() const {
    return IsOpen() ? static_cast<int>(m_pStreams->hOutput->State()) : 0;
}

int CTimeStretchPlayer::IsPlaying() const { return IsOpen() && OutputState() == 1 ? 1 : 0; }
int CTimeStretchPlayer::IsActive() const {
    const int s = OutputState();
    return IsOpen() && (s == 1 || s == 2) ? 1 : 0;
}
int CTimeStretchPlayer::IsPaused() const { return IsOpen() && OutputState() == 3 ? 1 : 0; }
int CTimeStretchPlayer::IsStopped() const { return IsOpen() && OutputState() == 0 ? 1 : 0; }

void CTimeStretchPlayer::ReleaseStreams() {
    auto& s = *m_pStreams;
    s.hOutput.reset();
    s.hEngine.reset();
    s.hDecode.reset();
    s.pOut.clear();
    s.pOut.shrink_to_fit();
    s.pPcm.clear();
    s.pPcm.shrink_to_fit();
    s.info = {};
    m_history.clear();
    m_history.shrink_to_fit();
}

int CTimeStretchPlayer::Open(const std::string& path, int quality, int mode, int notify) {
    if (IsOpen()) return kOpenAlreadyOpen;
    KillTimer();
    StopFeederThread();
    ReleaseStreams();

    AudioError err = AudioError::Ok;
    auto decode = vl4::audio::DecodeStream::Open(path, vl4::audio::SampleFormat::Float32, &err);
    if (!decode) return kOpenCannotDecode;
    vl4::audio::StreamInfo info = decode->Info();
    if (info.channels < 1 || info.channels > 2) return kOpenBadChannels;
    // Exact length and seeking for MP3.
    if (EndsWithLower(path, ".mp3")) decode->Prescan();
    if (info.originalBits == 0) info.originalBits = 16;
    m_lengthFrames = decode->LengthBytes() / 4 / static_cast<std::uint64_t>(info.channels);

    vl4::stretch::EngineSetup setup;
    setup.playMode = mode;
    setup.quality = quality;
    setup.channels = info.channels;
    setup.sampleRate = info.sampleRate;
    setup.maxReadFrames = kPlayerBlockFrames;
    // The feeder's reader: it stops a run at a loop's end.
    setup.read = [this](float* buffer, long frames) { return ReadSource(buffer, frames); };
    setup.readAfterEnd = [this](float* buffer, long frames) { return ReadAfterLimit(buffer, frames); };
    auto engine = vl4::stretch::CreateStretchEngine(setup);
    if (!engine) return kOpenNoEngine;

    if (!m_device) return kOpenCannotDecode;
    auto output = m_device->CreatePushStream(info.sampleRate, info.channels, kPlayerLeadSeconds);
    if (!output) return kOpenCannotDecode;

    auto& s = *m_pStreams;
    s.info = info;
    s.hDecode = std::move(decode);
    s.hEngine = std::move(engine);
    s.hOutput = std::move(output);
    s.pOut.assign(static_cast<std::size_t>(kPlayerBlockFrames) * info.channels, 0.0f);
    s.pPcm.assign(static_cast<std::size_t>(kPlayerBlockFrames) * info.channels, 0);
    // Room for everything the output can still hold at a restart, plus the device buffer.
    m_history.assign((s.hOutput->CapacityBytes() / 2) + static_cast<std::size_t>(info.sampleRate) * info.channels, 0);
    m_historyWritten = 0;
    s.hOutput->SetAttribute(vl4::audio::Attribute::Volume, m_volume.load());
    // A quarter of a second or two device buffers, whichever is more (none on a test device).
    const int deviceBuffer = m_device->BufferFrames();
    s.hOutput->SetStartFrames(deviceBuffer > 0 ? static_cast<std::size_t>(std::max(deviceBuffer * 2, info.sampleRate / 4)) : 0);
    m_loops.ForgetEntryChanges();  // the loops' changes were made for the stages of the last stream
    if (notify) Post(m_pOwner, PLAYER_OPENED, 0);
    return kOpenOk;
}

int CTimeStretchPlayer::Close() {
    KillTimer();
    StopFeederThread();
    const int wasOpen = IsOpen();
    if (wasOpen) {
        DropSeamsFrom(0);
        m_pStreams->hOutput->Stop();
        m_startPos = 0;
    }
    ReleaseStreams();
    return wasOpen;
}

void CTimeStretchPlayer::KillTimer() {
    if (!m_timer.IsRunning()) return;
    const int previous = m_suspendNotify.exchange(1);
    m_timer.Stop();
    m_suspendNotify = previous;
}

void CTimeStretchPlayer::StopFeederThread() {
    if (!m_feederStarted) return;
    m_stopFlag = true;
    WakeFeeder();
    if (m_feederThread.joinable()) m_feederThread.join();
    m_stopFlag = false;
    m_feederStarted = false;
}

double CTimeStretchPlayer::FormantFactorForPlay() const {
    if (!m_preserveFormant) return 1.0;
    const double v = m_formantValue.load();
    if (v == kFormantOneOverPitch) return 1.0 / m_pitchFactor;
    return v;
}

std::vector<std::int16_t> CTimeStretchPlayer::TakeFadeTail() {
    // Called with the feeder reaped and the output still playing: the part of the
    // queued sound that would have been heard next.
    std::vector<std::int16_t> tail;
    auto& s = *m_pStreams;
    if (!s.hOutput || m_history.empty()) return tail;
    const std::uint64_t ch = static_cast<std::uint64_t>(s.info.channels);
    // What the device was already given still plays after the cut: go on from there.
    const std::uint64_t heard = s.hOutput->MixedPositionBytes() / 2;
    const std::uint64_t fade = static_cast<std::uint64_t>(s.info.sampleRate) * kRestartFadeMs / 1000 * ch;
    const std::uint64_t oldest = m_historyWritten > m_history.size() ? m_historyWritten - m_history.size() : 0;
    const std::uint64_t from = std::max(heard - heard % ch, oldest);
    const std::uint64_t to = std::min(from + fade, m_historyWritten);
    if (to <= from) return tail;
    tail.resize(static_cast<std::size_t>(to - from));
    for (std::uint64_t i = from; i < to; ++i) tail[static_cast<std::size_t>(i - from)] = m_history[i % m_history.size()];
    return tail;
}

void CTimeStretchPlayer::RememberPushed(const std::int16_t* pcm, std::size_t samples) {
    if (m_history.empty()) return;
    for (std::size_t i = 0; i < samples; ++i) m_history[(m_historyWritten + i) % m_history.size()] = pcm[i];
    m_historyWritten += samples;
}

int CTimeStretchPlayer::Play(std::uint64_t start) {
    if (!IsOpen()) return 0;
    auto& s = *m_pStreams;
    if (m_seeking.load() == 0 && start == 0 && s.hOutput->State() == kStatePlaying) return 0;

    // A re-creation that fails leaves everything as it was.
    if (m_recreateEngine.exchange(0) == 1) {
        vl4::stretch::EngineSetup setup;
        setup.playMode = m_playMode;
        setup.quality = m_quality;
        setup.channels = s.info.channels;
        setup.sampleRate = s.info.sampleRate;
        setup.maxReadFrames = kPlayerBlockFrames;
        setup.read = [this](float* buffer, long frames) { return ReadSource(buffer, frames); };
        setup.readAfterEnd = [this](float* buffer, long frames) { return ReadAfterLimit(buffer, frames); };
        auto engine = vl4::stretch::CreateStretchEngine(setup);
        if (!engine) return 0;
        StopFeederThread();  // the old engine may be in use
        s.hEngine = std::move(engine);
    }

    const bool wasPlaying = s.hOutput->State() == kStatePlaying && m_feederStarted;
    StopFeederThread();
    std::vector<std::int16_t> tail;
    if (wasPlaying) tail = TakeFadeTail();

    DropSeamsFrom(0);
    s.hOutput->Stop();
    if (m_pauseSync != 0) {
        s.hOutput->RemoveSync(m_pauseSync);
        m_pauseSync = 0;
    }
    s.hOutput->SetAttribute(vl4::audio::Attribute::Volume, m_volume.load());
    if (const int deviceBuffer = m_device ? m_device->BufferFrames() : 0; deviceBuffer > 0) {
        // What must be queued before the sound starts also covers the scheduling delays seen.
        const double ms = std::max(250.0, 2.0 * m_schedDelayMs.load());
        s.hOutput->SetStartFrames(static_cast<std::size_t>(
            std::max<double>(deviceBuffer * 2.0, s.info.sampleRate * ms / 1000.0)));
    }

    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    start -= start % frameBytes;
    if (m_lengthFrames > 0) start = std::min(start, m_lengthFrames * frameBytes);  // 0: length unknown
    m_startPos = start;
    m_playTimeFactor = m_timeFactor;
    m_timeline.Clear();
    m_run = {m_timeFactor, m_pitchFactor, FormantFactorForPlay()};
    m_curTime = m_run.time;  // what a change right after the start compares with
    m_curPitch = m_run.pitch;
    m_curFormant = m_run.formant;
    m_outFrames = 0;
    m_rampInLeft = 0;
    m_question = -1;
    m_answered = -1;
    m_lastAnswerOut = 0;
    if (auto rules = LoopRules()) rules->Restart();
    m_switchRequest = 0;
    m_endDelayRequest = 0;
    m_wake = false;

    m_historyWritten = 0;
    m_blockCounter = 0;
    m_renderCaughtUp = false;
    m_renderedFrames = 0;
    m_feederDone = false;
    m_stopFlag = false;
    m_feederStarted = true;
    m_feederThread = std::thread([this, t = std::move(tail)]() mutable { FeederThread(std::move(t), false); });

    s.hOutput->Play(false);

    m_suspendNotify = 1;
    m_timer.Stop();
    m_timer.Start(5, [this] { TimerProc(); });
    m_suspendNotify = 0;
    return 1;
}

// ------------------------------------------------------------ the feeder

long CTimeStretchPlayer::ReadSource(float* buffer, long frames) {
    auto& s = *m_pStreams;
    m_loops.Refresh();
    if (m_readLimit != 0 && m_srcPos >= m_readLimit) return -1;  // the run stops at a loop's end
    const std::uint64_t bpf = static_cast<std::uint64_t>(s.info.channels) * 4;
    const auto restarts = [this](const SLoopSpan& sp) { return EntryRestarts(sp); };
    // The first loop end (or entry at settings of its own) that this read would reach or cross.
    const std::uint64_t reach = m_srcPos + static_cast<std::uint64_t>(std::max(frames, 0L));
    const auto stop = m_loops.NextStop(m_srcPos, reach, bpf, restarts);
    long want = std::min(frames, kPlayerBlockFrames);
    if (stop.frame != 0) {
        m_readLimit = stop.frame;
        m_limitSpan = stop.span;
        m_limitIsEntry = stop.entry;
        want = static_cast<long>(std::min<std::uint64_t>(static_cast<std::uint64_t>(want), stop.frame - m_srcPos));
    }
    const long got = ReadStreamFrames(s.hDecode.get(), buffer, want, kPlayerBlockFrames);
    if (got <= 0) return got;
    const std::uint64_t before = m_srcPos;
    m_srcPos += static_cast<std::uint64_t>(got);
    // A loop played straight into (at the run's tempo and pitch): its stages change
    // where the run's output reaches its start frame.
    m_loops.EntriesReached(before, m_srcPos, bpf, restarts, [this](std::uint64_t a, const SLoopSpan& sp) {
        AddSeam(-1, m_timeline.OutputOf(a, m_outFrames), sp.atEntry);
    });
    return got;
}

long CTimeStretchPlayer::ReadAfterLimit(float* buffer, long frames) {
    // Only after a loop's stop: the stream stands at its frame (the next run seeks).
    if (m_readLimit == 0 || m_srcPos < m_readLimit) return -1;
    return ReadStreamFrames(m_pStreams->hDecode.get(), buffer, frames, kPlayerBlockFrames);
}

vl4::engine::FramePos CTimeStretchPlayer::SourceAtOutput(vl4::engine::FramePos out) const {
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(std::max(m_pStreams->info.channels, 1)) * 4;
    return m_timeline.SourceAt(out, m_startPos.load() / frameBytes);
}

vl4::engine::FramePos CTimeStretchPlayer::HeardOutputFrame() const {
    const auto* out = m_pStreams->hOutput.get();
    return out ? out->PositionBytes() / static_cast<std::uint64_t>(out->BytesPerFrame()) : 0;
}

void CTimeStretchPlayer::AddSeam(long question, vl4::engine::FramePos out, std::function<void()> atSeam) {
    auto& o = *m_pStreams->hOutput;
    const std::uint64_t heard = HeardOutputFrame();
    vl4::engine::COutputTimeline::Seam seam{question, out, 0};
    if (atSeam) {
        // A frame the device has already mixed gets no sync: the change is made now.
        if (out <= o.MixedPositionBytes() / static_cast<std::uint64_t>(o.BytesPerFrame())) atSeam();
        else seam.sync = o.AddPositionSync(out * static_cast<std::uint64_t>(o.BytesPerFrame()), std::move(atSeam));
    }
    // Seams heard before the last one heard are of no more use; their syncs have run.
    for (auto id : m_timeline.AddSeam(seam, heard)) o.RemoveSync(id);
}

void CTimeStretchPlayer::DropSeamsFrom(vl4::engine::FramePos from) {
    long firstDecision = -1;
    const auto dropped = m_timeline.DropSeamsFrom(from, &firstDecision);
    if (auto* o = m_pStreams->hOutput.get())
        for (auto id : dropped) o->RemoveSync(id);
    if (m_lastAnswerOut.load() >= from) m_lastAnswerOut = m_timeline.LastSeamOut();
    // The passes whose sound went are decided again when their ends come again (a later
    // decision not yet queued goes with them).
    if (firstDecision >= 0) {
        m_question = -1;
        m_answered = -1;
        if (auto rules = LoopRules()) rules->TakeBack(firstDecision);
    }
}

long CTimeStretchPlayer::HeardLoopAnswer() const {
    if (!IsOpen()) return -1;
    return m_timeline.HeardAnswer(HeardOutputFrame());
}

void CTimeStretchPlayer::StartRun(std::uint64_t src, const SRunSettings& settings, bool byLoop) {
    auto& s = *m_pStreams;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    s.hDecode->SetPositionBytes(src * frameBytes);
    s.hEngine->Reset();
    s.hEngine->SetParam(vl4::stretch::kParamPitchFactor, settings.pitch);
    s.hEngine->SetParam(vl4::stretch::kParamTimeFactor, settings.time);
    s.hEngine->SetParam(vl4::stretch::kParamFormantFactor, settings.formant);
    m_srcPos = src;
    m_readLimit = 0;
    m_limitSpan = -1;
    m_limitIsEntry = false;
    m_run = settings;
    m_curTime = settings.time;
    m_curPitch = settings.pitch;
    m_curFormant = settings.formant;
    vl4::engine::COutputTimeline::Segment seg;
    seg.out = m_outFrames;
    seg.src = src;
    seg.timeFactor = settings.time;
    seg.pitch = settings.pitch;
    seg.formant = settings.formant;
    seg.byLoop = byLoop;
    m_timeline.Add(seg);
}

// Queues float frames as 16-bit PCM, fading in what a seam asks for. False when the
// feeder must stop or switch (what was queued is counted); `whole` queues all of it
// whatever switch is asked for meanwhile.
bool CTimeStretchPlayer::PushFrames(float* frames, long count, bool whole) {
    auto& s = *m_pStreams;
    const int ch = s.info.channels;
    for (long f = 0; f < count && m_rampInLeft > 0; ++f, --m_rampInLeft) {
        const std::uint64_t len = static_cast<std::uint64_t>(s.info.sampleRate) * kDeclickMs / 1000;
        const float g = 1.0f - static_cast<float>(m_rampInLeft) / static_cast<float>(std::max<std::uint64_t>(len, 1));
        for (int c = 0; c < ch; ++c) frames[f * ch + c] *= g;
    }
    const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(ch);
    for (std::size_t i = 0; i < samples; ++i) s.pPcm[i] = ToPcm(frames[i]);
    const std::size_t bytes = samples * 2;
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t put = s.hOutput->PutData(reinterpret_cast<const std::uint8_t*>(s.pPcm.data()) + done, bytes - done);
        if (put > 0) {
            RememberPushed(s.pPcm.data() + done / 2, static_cast<std::size_t>(put / 2));
            done += static_cast<std::size_t>(put);
            m_outFrames += static_cast<std::uint64_t>(put) / (2u * static_cast<std::uint64_t>(ch));
        }
        if (done >= bytes) break;
        if (put < 0 || m_stopFlag.load() || (!whole && m_switchRequest.load() != 0)) return false;
        if (m_wake.exchange(false)) continue;  // a request that does not concern this audio (the end of a delay)
        // The queue is full: wait for room, and note how much later than asked the
        // machine let the feeder run again.
        const auto asleep = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRoomWaitMs));
        const double late = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asleep).count() -
                            kRoomWaitMs;
        NoteSchedulingDelay(late);
    }
    m_renderedFrames = m_outFrames;
    return true;
}

// A late wake-up counts at once; the estimate comes down slowly once the machine is quiet.
void CTimeStretchPlayer::NoteSchedulingDelay(double lateMs) {
    const double cur = m_schedDelayMs.load();
    lateMs = std::max(lateMs, 0.0);
    m_schedDelayMs = lateMs > cur ? lateMs : 0.995 * cur + 0.005 * lateMs;
}

// "Processing" while the render works towards its lead; once the queue is full (the
// render has caught up with what it may run ahead) it is done until the next restart.
void CTimeStretchPlayer::PostProgress() {
    if (m_renderCaughtUp) return;
    auto& out = *m_pStreams->hOutput;
    const std::size_t chunk = static_cast<std::size_t>(kFeederChunkFrames) * static_cast<std::size_t>(out.BytesPerFrame());
    if (out.QueuedBytes() + chunk > out.CapacityBytes()) {
        m_renderCaughtUp = true;
        Post(m_pOwner, PLAYER_BLOCK, -1);
        return;
    }
    Post(m_pOwner, PLAYER_BLOCK, m_blockCounter.fetch_add(1));
}

// Queues silence (the delay between two passes). True when it ended, also when the
// user ended it early; false when the feeder must stop or switch.
bool CTimeStretchPlayer::PushSilence(std::uint64_t frames) {
    auto& s = *m_pStreams;
    const int ch = s.info.channels;
    const std::uint64_t delayStart = m_outFrames;
    std::uint64_t left = frames;
    while (left > 0) {
        if (m_endDelayRequest.exchange(0) != 0) {
            // Cut the rest of the silence a moment after what the device has taken.
            const std::uint64_t taken = s.hOutput->MixedPositionBytes() / static_cast<std::uint64_t>(s.hOutput->BytesPerFrame());
            const std::uint64_t margin = static_cast<std::uint64_t>(s.info.sampleRate) * 20 / 1000;
            const std::uint64_t cut = s.hOutput->Retract(std::max(taken + margin, delayStart));
            DropSeamsFrom(cut + 1);
            m_outFrames = std::min(m_outFrames, cut);
            m_historyWritten = m_outFrames * static_cast<std::uint64_t>(ch);
            return true;
        }
        const long n = static_cast<long>(std::min<std::uint64_t>(left, kFeederChunkFrames));
        std::fill(s.pOut.begin(), s.pOut.begin() + n * ch, 0.0f);
        const std::uint64_t before = m_outFrames;
        const bool ok = PushFrames(s.pOut.data(), n);
        left -= std::min(left, m_outFrames - before);
        if (!ok) {
            if (m_stopFlag.load() || m_switchRequest.load() != 0) return false;
        }
        m_wake = false;
    }
    return true;
}

// A loop entered from before it whose settings differ from the run's: the run stops at
// its start frame and the loop's first pass starts there.
bool CTimeStretchPlayer::EntryRestarts(const SLoopSpan& sp) const {
    if (!sp.hasEntry) return false;
    const SRunSettings in = SettingsFor(sp.entryTempoPercent, sp.entrySemitones, sp.entryCents);
    return in.time != m_run.time || in.pitch != m_run.pitch || in.formant != m_run.formant;
}

// The run settings for a tempo and pitch, worked out as SetTempo, SetPitch and
// FormantFactorForPlay do, so that equal settings compare equal.
CTimeStretchPlayer::SRunSettings CTimeStretchPlayer::SettingsFor(double tempoPercent, double semitones, int cents) const {
    SRunSettings r;
    r.time = 1.0 / (std::clamp(tempoPercent, 10.0, 400.0) / 100.0);
    r.pitch = std::pow(2.0, (semitones + cents / 100.0) / 12.0);
    r.formant = 1.0;
    if (m_preserveFormant) {
        const double v = m_formantValue.load();
        r.formant = v == kFormantOneOverPitch ? 1.0 / r.pitch : v;
    }
    return r;
}

std::shared_ptr<ILoopRules> CTimeStretchPlayer::LoopRules() const {
    std::lock_guard<std::mutex> lock(m_answerLock);
    return m_rules;
}

bool CTimeStretchPlayer::WaitForAnswer(int spanId, SLoopAnswer* answer, long* question) {
    auto& s = *m_pStreams;
    if (m_question.load() < 0) {
        ++m_questionSerial;
        m_question = ((m_questionSerial & 0x7FFF) << 16) | (spanId & 0xFFFF);
    }
    const long q = m_question.load();
    *question = q;
    const std::uint64_t lead = static_cast<std::uint64_t>(s.info.sampleRate) * kLoopQuestionMs / 1000;
    while (!m_stopFlag.load()) {
        if (m_switchRequest.load() != 0 || m_endDelayRequest.load() != 0) return false;
        if (m_answered.load() == q) {
            // The decision stays open until its seam is queued (the end counts as ahead
            // all along); a decision not queued then is taken again, not made again.
            std::lock_guard<std::mutex> lock(m_answerLock);
            *answer = m_answer;
            return true;
        }
        // Decided once the end is near enough to be heard within the lead, so that edits
        // made until then count; until then the feeder sleeps (requests wake it).
        const std::uint64_t taken = s.hOutput->MixedPositionBytes() / static_cast<std::uint64_t>(s.hOutput->BytesPerFrame());
        if (m_outFrames <= taken + lead) {
            SLoopAnswer decided;
            if (auto rules = LoopRules()) {
                decided = rules->AtLoopEnd(spanId, static_cast<double>(m_readLimit) / s.info.sampleRate, q);
            } else {
                // No rules: play on past the end.
                decided.tempoPercent = 100.0 / m_run.time;
                decided.semitones = 12.0 * std::log2(m_run.pitch);
            }
            std::lock_guard<std::mutex> lock(m_answerLock);
            m_answer = std::move(decided);
            m_answered = q;
            *answer = m_answer;
            return true;
        }
        const auto ms = static_cast<long>((m_outFrames - taken - lead) * 1000 / static_cast<std::uint64_t>(s.info.sampleRate));
        std::unique_lock<std::mutex> lock(m_answerLock);
        m_answerCv.wait_for(lock, std::chrono::milliseconds(std::clamp<long>(ms, 1, kAnswerWaitMs)),
                            [&] { return m_stopFlag.load() || m_switchRequest.load() != 0 || m_endDelayRequest.load() != 0; });
    }
    return false;
}

void CTimeStretchPlayer::FeederThread(std::vector<std::int16_t> fadeTail, bool resume) {
    // Late chunks are heard as gaps: the feeder asks for real-time priority once its
    // first chunk is queued (the request may take a round trip on the system bus).
    bool raised = false, realtime = false;
    auto lastRest = std::chrono::steady_clock::now();

    auto& s = *m_pStreams;
    const int ch = s.info.channels;
    const int rate = s.info.sampleRate;
    const std::uint64_t frameBytes = 4u * static_cast<std::uint64_t>(ch);
    const std::size_t fadeFrames = fadeTail.size() / static_cast<std::size_t>(ch);
    const std::size_t rampFrames = static_cast<std::size_t>(rate) * kRestartFadeMs / 1000;
    const std::uint64_t declick = static_cast<std::uint64_t>(rate) * kDeclickMs / 1000;

    if (!resume) StartRun(m_startPos.load() / frameBytes, m_run);
    std::uint64_t runStartSrc = m_srcPos;
    std::uint64_t runDone = 0;
    auto runCap = [&]() -> std::uint64_t {
        if (m_lengthFrames <= runStartSrc) return 0;  // no limit: the engine reports the end
        return static_cast<std::uint64_t>(static_cast<double>(m_lengthFrames - runStartSrc) * m_run.time);
    };
    std::uint64_t cap = runCap();
    // A short first block gets the sound going quickly after a (re)start.
    long n = std::min<long>(1024, kFeederChunkFrames);
    bool ended = false;
    // The sound held back from the queue so that a seam can still fade it out.
    std::vector<float> hold(static_cast<std::size_t>(declick + 1) * static_cast<std::size_t>(ch), 0.0f);
    long held = 0;
    auto flushHold = [&](bool rampOut) -> bool {
        if (held == 0) return true;
        if (rampOut) {
            for (long f = 0; f < held; ++f) {
                const float g = static_cast<float>(held - f - 1) / static_cast<float>(held);
                for (int c = 0; c < ch; ++c) hold[static_cast<std::size_t>(f * ch + c)] *= g;
            }
        }
        std::copy(hold.begin(), hold.begin() + held * ch, s.pOut.begin());
        const long count = held;
        held = 0;
        return PushFrames(s.pOut.data(), count);
    };

    // Small blocks while little is queued (after a switch), so that each reaches the
    // queue before what is there runs out on a busy machine; large ones once well ahead.
    const std::uint64_t obpf = static_cast<std::uint64_t>(s.hOutput->BytesPerFrame());
    auto nextChunk = [&]() -> long {
        const std::uint64_t taken = s.hOutput->MixedPositionBytes() / obpf;
        const std::uint64_t ahead = m_outFrames > taken ? m_outFrames - taken : 0;
        // Well ahead means more than the worst recent scheduling delay covers.
        const double shallowMs = std::max<double>(kShallowQueueMs, 4.0 * m_schedDelayMs.load());
        return ahead < static_cast<std::uint64_t>(rate * shallowMs / 1000.0) ? kShallowChunkFrames : kFeederChunkFrames;
    };

    for (;;) {
    while (!m_stopFlag.load()) {
        if (m_switchRequest.exchange(0) != 0) {
            held = 0;
            const double waited = std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now().time_since_epoch() -
                                      std::chrono::steady_clock::duration(m_switchAskedAt.load()))
                                      .count();
            // A long wait counts at once; short ones bring the estimate down gradually.
            m_switchWakeMs = waited > m_switchWakeMs ? waited : 0.8 * m_switchWakeMs + 0.2 * std::max(waited, 0.0);
            SRunSettings next{m_reqTime.load(), m_reqPitch.load(), m_reqFormant.load()};
            if (!SwitchNow(next, false)) break;
            runStartSrc = m_srcPos;
            runDone = 0;
            cap = runCap();
            n = nextChunk();
            continue;
        }
        if (m_endDelayRequest.exchange(0) != 0) {
            // The pass after a delay is already queued: cut the silence short and play the pass again from there.
            held = 0;
            if (!SwitchNow(m_run, true)) break;
            runStartSrc = m_srcPos;
            runDone = 0;
            cap = runCap();
            n = nextChunk();
            continue;
        }
        if (cap > 0 && runDone + static_cast<std::uint64_t>(n) > cap) n = static_cast<long>(cap - runDone);
        const long got = n > 0 ? s.hEngine->Process(s.pOut.data() + held * ch, n) : 0;
        if (m_stopFlag.load()) break;
        if (got > 0) {
            float* out = s.pOut.data();
            // The restart's cross-fade: the old sound goes down while the new one comes up.
            if (fadeFrames > 0 && m_outFrames < rampFrames) {
                for (long f = 0; f < got; ++f) {
                    const std::size_t k = static_cast<std::size_t>(m_outFrames) + static_cast<std::size_t>(held + f);
                    if (k >= rampFrames) break;
                    const float up = static_cast<float>(k) / static_cast<float>(rampFrames);
                    for (int c = 0; c < ch; ++c) {
                        float v = out[(held + f) * ch + c] * up;
                        if (k < fadeFrames) v += (1.0f - up) * static_cast<float>(fadeTail[k * ch + c]) / 32767.0f;
                        out[(held + f) * ch + c] = v;
                    }
                }
            }
            // What was held goes first; the newest frames are held back in its place.
            std::copy(hold.begin(), hold.begin() + held * ch, out);
            const long total = held + got;
            const long keep = std::min<long>(total, static_cast<long>(declick));
            std::copy(out + (total - keep) * ch, out + total * ch, hold.begin());
            held = keep;
            if (!PushFrames(out, total - keep)) {
                if (m_stopFlag.load()) break;
                continue;  // a switch: handled at the top
            }
            PostProgress();
            runDone += static_cast<std::uint64_t>(got);
            if (!raised) {
                raised = true;
                realtime = vl4::audio::RaiseThisThread(vl4::audio::ThreadRole::Feeder) ==
                           vl4::audio::PriorityGranted::Realtime;
            }
            if (realtime) {
                // A real-time thread that renders on without waiting (filling the lead)
                // rests now and then: the kernel ends it past RLIMIT_RTTIME, and other
                // threads of the same core get their turn.
                const auto now = std::chrono::steady_clock::now();
                if (now - lastRest > std::chrono::milliseconds(10)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    lastRest = std::chrono::steady_clock::now();
                }
            }
        }
        const bool runEnded = got < n || (cap > 0 && runDone >= cap);
        if (!runEnded) {
            n = nextChunk();
            continue;
        }
        if (m_readLimit != 0 && m_srcPos >= m_readLimit && m_limitIsEntry) {
            // Into a loop from before it: its first pass starts here at its settings.
            SRunSettings in = m_run;
            std::function<void()> atEntry;
            for (const auto& sp : m_loops.Spans())
                if (sp.id == m_limitSpan && sp.startBytes / frameBytes == m_readLimit && sp.hasEntry) {
                    in = SettingsFor(sp.entryTempoPercent, sp.entrySemitones, sp.entryCents);
                    atEntry = sp.atEntry;
                }
            if (!flushHold(true)) continue;
            AddSeam(-1, m_outFrames, std::move(atEntry));
            StartRun(m_readLimit, in, true);
            m_rampInLeft = declick;
            runStartSrc = m_srcPos;
            runDone = 0;
            cap = runCap();
            n = nextChunk();
            continue;
        }
        if (m_readLimit != 0 && m_srcPos >= m_readLimit) {
            // A loop's end: the owner says what follows.
            const int spanId = m_limitSpan;
            std::uint64_t loopStart = m_readLimit;
            for (const auto& sp : m_loops.Spans())
                if (sp.id == spanId && sp.endBytes / frameBytes == m_readLimit) loopStart = sp.startBytes / frameBytes;
            const std::uint64_t loopEnd = m_readLimit;
            SLoopAnswer answer;
            long question = -1;
            if (!WaitForAnswer(spanId, &answer, &question)) continue;  // stop, or a switch at the top
            if (!flushHold(true)) continue;
            m_lastAnswerOut = m_outFrames;
            AddSeam(question, m_outFrames, std::move(answer.atSeam));
            m_question = -1;

            const SRunSettings next = SettingsFor(answer.tempoPercent, answer.semitones, answer.cents);
            if (answer.pauseAtEnd) {
                auto* output = s.hOutput.get();
                std::lock_guard<std::mutex> lock(m_syncLock);
                if (m_pauseSync != 0) output->RemoveSync(m_pauseSync);
                m_pauseSync = output->AddPositionSync(m_outFrames * static_cast<std::uint64_t>(output->BytesPerFrame()),
                                                      [output] { output->Pause(); });
            }
            if (answer.again && answer.delaySeconds > 0) {
                vl4::engine::COutputTimeline::Segment gap;
                gap.out = m_outFrames;
                gap.src = loopStart;
                gap.timeFactor = next.time;
                gap.delay = true;
                gap.byLoop = true;
                m_timeline.Add(gap);
                if (!PushSilence(static_cast<std::uint64_t>(std::llround(answer.delaySeconds * rate)))) continue;
            }
            StartRun(answer.again ? loopStart : loopEnd, next, true);
            m_rampInLeft = declick;
            runStartSrc = m_srcPos;
            runDone = 0;
            cap = runCap();
            n = nextChunk();
            continue;
        }
        ended = true;
        break;
    }
    if (ended) {
        flushHold(false);
        Post(m_pOwner, PLAYER_BLOCK, -1);
        s.hOutput->EndOfData();
    }
    // A request that came in while the end was rendered still gets served.
    std::lock_guard<std::mutex> lock(m_doneLock);
    if (!m_stopFlag.load() && (m_switchRequest.load() != 0 || m_endDelayRequest.load() != 0)) {
        ended = false;
        continue;
    }
    m_feederDone = true;
    return;
    }
}

// Restarts the engine at the song frame that the output reaches a moment after what
// the device has taken, and lets the old and the new sound meet there with a short
// cross-fade. The old sound plays on while the new one is rendered; if the device got
// past the meeting point meanwhile, it is tried again further on.
bool CTimeStretchPlayer::SwitchNow(const SRunSettings& settings, bool endDelay) {
    auto& s = *m_pStreams;
    auto& out = *s.hOutput;
    const int ch = s.info.channels;
    const int rate = s.info.sampleRate;
    const std::uint64_t obpf = static_cast<std::uint64_t>(out.BytesPerFrame());
    const long fade = rate * kDeclickMs / 1000;
    // What a restart at the new settings builds first (once per set of ratios) is built
    // before the lead is measured out, while the old sound plays on.
    if (!endDelay) s.hEngine->Prepare(settings.time, settings.pitch, settings.formant);
    if (!endDelay) m_renderCaughtUp = false;
    // Frames of the new sound rendered before the cut: the device takes a whole buffer
    // at a time, so once cut the queue must hold at least that much beyond what it has
    // taken, or its next take would find a hole while the feeder renders on.
    const int deviceBuffer = m_device ? m_device->BufferFrames() : 0;
    const long first = std::clamp<long>(deviceBuffer, 1024, kPlayerBlockFrames);
    // Room for the restart's render, judged from the last ones, and for the feeder to
    // get its turn again on a busy machine (judged from how long requests wait for it).
    const double sched = m_schedDelayMs.load();
    const double leadMs =
        endDelay ? 30.0 + sched
                 : std::clamp(1.5 * m_switchRenderMs + 2.0 * m_switchWakeMs + 2.0 * sched + 4.0,
                              static_cast<double>(kSwitchLeadMinMs), std::max<double>(kSwitchLeadMs, 3.0 * sched));
    std::uint64_t lead = static_cast<std::uint64_t>(rate * leadMs / 1000.0);
    for (int attempt = 0; attempt < 6 && !m_stopFlag.load(); ++attempt, lead *= 2) {
        const std::uint64_t taken = out.MixedPositionBytes() / obpf;
        std::uint64_t planned = std::min(taken + lead, m_outFrames);
        std::uint64_t src = SourceAtOutput(planned);
        SRunSettings next = settings;
        if (endDelay) {
            // Only within the silence between passes: the pass after it starts at `planned`.
            const auto gap = m_timeline.DelaySourceAt(planned, m_outFrames);
            if (!gap) return true;  // the delay is over already
            src = *gap;
        }
        // The old sound from the meeting point on, to fade out under the new one.
        m_switchTail.clear();
        const std::uint64_t oldest = m_historyWritten > m_history.size() ? m_historyWritten - m_history.size() : 0;
        if (!endDelay) {
            for (std::uint64_t k = planned * ch; k < std::min<std::uint64_t>((planned + fade) * ch, m_historyWritten); ++k)
                if (k >= oldest) m_switchTail.push_back(m_history[k % m_history.size()]);
        }
        const std::uint64_t savedOut = m_outFrames;
        const SRunSettings savedRun = m_run;
        auto savedMap = m_timeline.Segments();
        m_outFrames = planned;
        const auto renderStart = std::chrono::steady_clock::now();
        StartRun(src, next);
        long got = s.hEngine->Process(s.pOut.data(), first);
        if (m_stopFlag.load()) return false;
        const double renderMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - renderStart).count();
        // A slow render counts at once; a quick one brings the lead down gradually.
        m_switchRenderMs = renderMs > m_switchRenderMs ? renderMs : 0.8 * m_switchRenderMs + 0.2 * renderMs;
        // The device may have got past the meeting point while the new sound rendered:
        // then the old sound stays as it is and a later point is tried.
        if (out.MixedPositionBytes() / obpf >= planned) {
            m_outFrames = savedOut;
            m_run = savedRun;
            m_timeline.Restore(std::move(savedMap));
            continue;
        }
        const std::uint64_t cut = out.Retract(planned);
        DropSeamsFrom(cut + 1);  // a pass that starts at the cut still starts there
        if (cut != planned) {
            // Passed in the meantime: the queue now ends where the device is, so the new
            // sound goes on from the song frame there, faded in.
            m_timeline.Restore(std::move(savedMap));
            const std::uint64_t at = SourceAtOutput(cut);
            m_outFrames = cut;
            StartRun(at, next);
            got = s.hEngine->Process(s.pOut.data(), first);
            if (m_stopFlag.load()) return false;
            m_switchTail.clear();
            planned = cut;
        }
        m_historyWritten = planned * static_cast<std::uint64_t>(ch);
        if (got <= 0) return true;
        float* o = s.pOut.data();
        const long tailFrames = static_cast<long>(m_switchTail.size()) / ch;
        if (tailFrames > 0) {
            for (long f = 0; f < std::min(got, tailFrames); ++f) {
                const float up = static_cast<float>(f) / static_cast<float>(tailFrames);
                for (int c = 0; c < ch; ++c)
                    o[f * ch + c] = o[f * ch + c] * up +
                                    (1.0f - up) * static_cast<float>(m_switchTail[f * ch + c]) / 32768.0f;
            }
        } else {
            m_rampInLeft = static_cast<std::uint64_t>(fade);
        }
        // The queue now ends at the meeting point: refill it before another request is
        // looked at, or the device would run dry while that one renders.
        PushFrames(o, got, true);
        return true;
    }
    if (m_stopFlag.load()) return false;
    // No point was reached in time (a stalled machine): the new settings start at the
    // queue's end, so that nothing is repeated or skipped and the change is not lost.
    StartRun(SourceAtOutput(m_outFrames), settings);
    m_rampInLeft = static_cast<std::uint64_t>(fade);
    return true;
}

void CTimeStretchPlayer::TimerProc() {
    if (m_suspendNotify.load() == 1) return;
    QObject* owner = m_pOwner;
    if (!owner) return;
    Post(owner, PLAYER_TICK, 0);
    auto* out = m_pStreams->hOutput.get();
    if (out && m_seeking.load() == 0) {
        const int state = static_cast<int>(out->State());
        if (state != m_lastState.load()) {
            m_lastState = state;
            Post(owner, PLAYER_STATE, state);
        }
    }
}

int CTimeStretchPlayer::Stop() {
    if (!IsOpen()) return 0;
    auto& s = *m_pStreams;
    m_suspendNotify = 1;
    m_timer.Stop();
    StopFeederThread();
    DropSeamsFrom(0);
    s.hDecode->SetPositionBytes(0);
    s.hOutput->Stop();
    m_startPos = 0;
    m_timeline.Clear();
    m_suspendNotify = 0;
    return 1;
}

int CTimeStretchPlayer::TogglePause() {
    if (!IsOpen()) return 0;
    auto& out = *m_pStreams->hOutput;
    if (out.State() == kStatePlaying) {
        m_suspendNotify = 1;
        out.PauseFaded(kDeclickMs);
    } else {
        m_suspendNotify = 0;
        out.PlayFaded(kDeclickMs);
    }
    return 1;
}

void CTimeStretchPlayer::SetProcessingOptions(std::uint32_t quality, std::uint32_t mode) {
    if (quality != 0xFFFFFFFFu) m_quality = static_cast<int>(quality);
    if (mode != 0xFFFFFFFFu) m_playMode = static_cast<int>(mode);
}

int CTimeStretchPlayer::SetPitch(double semitones, int cents) {
    if (std::isnan(semitones) || semitones < -24.0 || semitones > 24.0) return 0;
    m_pitchFactor = std::pow(2.0, (semitones + cents / 100.0) / 12.0);
    return 1;
}

int CTimeStretchPlayer::SetTempo(double percent) {
    if (std::isnan(percent) || percent < 10.0 || percent > 400.0) return 0;
    m_timeFactor = 1.0 / (percent / 100.0);
    return 1;
}

void CTimeStretchPlayer::SetVolume(float volume) {
    if (!IsOpen()) return;
    m_volume = volume;
    m_pStreams->hOutput->SetAttribute(vl4::audio::Attribute::Volume, volume);
}

void CTimeStretchPlayer::SetChannelMode(int leftOff, int rightOff) {
    if (!IsOpen()) return;
    float pan;
    if (leftOff && rightOff) return;
    if (leftOff) pan = 1.0f;
    else if (rightOff) pan = -1.0f;
    else pan = 0.0f;
    m_pStreams->hOutput->SetAttribute(vl4::audio::Attribute::Pan, pan);
}

std::uint64_t CTimeStretchPlayer::GetLengthBytes() const {
    return IsOpen() ? m_pStreams->hDecode->LengthBytes() : 0;
}

double CTimeStretchPlayer::GetLengthSeconds() const {
    return IsOpen() ? m_pStreams->hDecode->BytesToSeconds(GetLengthBytes()) : 0.0;
}

std::int64_t CTimeStretchPlayer::GetStretchedLengthFrames() const {
    if (!IsOpen()) return 0;
    return static_cast<std::int64_t>(static_cast<double>(m_lengthFrames) * m_timeFactor);
}

int CTimeStretchPlayer::GetSampleRate() const { return IsOpen() ? m_pStreams->info.sampleRate : 0; }
int CTimeStretchPlayer::GetChannels() const { return IsOpen() ? m_pStreams->info.channels : 0; }

std::int64_t CTimeStretchPlayer::GetPositionBytes() const {
    if (!IsOpen()) return 0;
    const auto& s = *m_pStreams;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    std::uint64_t frame = SourceAtOutput(HeardOutputFrame());
    if (m_lengthFrames > 0) frame = std::min(frame, m_lengthFrames);
    return static_cast<std::int64_t>(frame * frameBytes);
}

double CTimeStretchPlayer::GetPositionSeconds() const {
    if (!IsOpen()) return 0.0;
    return m_pStreams->hDecode->BytesToSeconds(static_cast<std::uint64_t>(GetPositionBytes()));
}

double CTimeStretchPlayer::BytesToSeconds(std::uint64_t bytes) const {
    return IsOpen() ? m_pStreams->hDecode->BytesToSeconds(bytes) : 0.0;
}

std::int64_t CTimeStretchPlayer::SecondsToBytes(double seconds) const {
    if (!IsOpen() || !(seconds >= 0)) return -1;
    return static_cast<std::int64_t>(m_pStreams->hDecode->SecondsToBytes(seconds));
}

void CTimeStretchPlayer::PauseOutput() {
    if (auto* out = OutputStream()) out->PauseFaded(kDeclickMs);
}

void CTimeStretchPlayer::SetLoopSpans(const std::vector<SLoopSpan>& spans) {
    m_loops.SetSpans(spans);
}

void CTimeStretchPlayer::SetLoopRules(std::shared_ptr<ILoopRules> rules) {
    std::lock_guard<std::mutex> lock(m_answerLock);
    m_rules = std::move(rules);
}

// Wakes the feeder from a wait for room or for an answer, for a request just made.
void CTimeStretchPlayer::WakeFeeder() {
    m_wake = true;
    { std::lock_guard<std::mutex> lock(m_answerLock); }
    m_answerCv.notify_all();
}

int CTimeStretchPlayer::IsLoopEndAhead() const {
    if (!IsOpen()) return 0;
    // Decided, and the feeder has yet to queue it: the end is queued after all of it.
    const long q = m_question.load();
    if (q >= 0 && m_answered.load() == q) return 1;
    const std::uint64_t at = m_lastAnswerOut.load();
    return at > 0 && HeardOutputFrame() < at ? 1 : 0;
}

int CTimeStretchPlayer::IsInLoopDelay() const {
    if (!IsOpen()) return 0;
    return m_timeline.InDelayAt(HeardOutputFrame()) ? 1 : 0;
}

void CTimeStretchPlayer::EndLoopDelay() {
    if (!IsOpen() || !m_feederStarted) return;
    m_endDelayRequest = 1;
    WakeFeeder();
    ResumeFeeder();
}

// A feeder that has rendered to the song's end is started again for a request: it
// goes on from where it stopped (the queue's end is taken back first).
void CTimeStretchPlayer::ResumeFeeder() {
    std::lock_guard<std::mutex> lock(m_doneLock);
    if (!m_feederDone.load() || m_stopFlag.load()) return;
    if (m_feederThread.joinable()) m_feederThread.join();
    m_feederDone = false;
    m_feederThread = std::thread([this] { FeederThread({}, true); });
}

int CTimeStretchPlayer::ApplySettingsNow() {
    if (!IsOpen() || !m_feederStarted || m_recreateEngine.load() != 0) return 0;
    const int state = OutputState();
    if (state != kStatePlaying && state != vl4::audio::kStateStalled) return 0;
    const double time = m_timeFactor, pitch = m_pitchFactor, formant = FormantFactorForPlay();
    {
        // Nothing to change when the last change under way, or else what is heard,
        // has these settings; a loop's passes rendered ahead keep their own settings.
        const auto target = m_timeline.SettingsAt(HeardOutputFrame());
        if (!target || target->delay) {
            // Just started, or in the silence before a pass: the settings last rendered count.
            if (time == m_curTime.load() && pitch == m_curPitch.load() && formant == m_curFormant.load()) return 1;
        } else if (time == target->timeFactor && pitch == target->pitch && formant == target->formant) {
            return 1;
        }
    }
    m_reqTime = time;
    m_reqPitch = pitch;
    m_reqFormant = formant;
    m_switchAskedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    m_switchRequest = 1;
    WakeFeeder();
    ResumeFeeder();
    return 1;
}

int CTimeStretchPlayer::GetBitsPerSample() const {
    if (!IsOpen()) return 16;
    const int bits = Info().originalBits;
    return bits > 0 ? bits : 16;
}

vl4::audio::EffectChain* CTimeStretchPlayer::OutputEffects() {
    auto* out = OutputStream();
    return out ? &out->Effects() : nullptr;
}
