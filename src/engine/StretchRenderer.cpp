#include "engine/StretchRenderer.h"

#include "engine/PlayerMessages.h"
#include "platform/audio/ThreadPriority.h"

#include <QObject>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vl4::engine {

namespace {

// Float to 16-bit as the decoder scales 16-bit to float (1/32768), so that unprocessed
// 16-bit audio comes out sample for sample. Samples beyond full scale become +-32767.
inline std::int16_t ToPcm(float v) {
    if (v > 1.0f) return 32767;
    if (v < -1.0f) return -32767;
    if (!(v == v)) return 0;  // NaN
    const float x = v * 32768.0f;
    return static_cast<std::int16_t>(x > 32767.0f ? 32767.0f : x);
}

double MsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

void PostPlayerNotify(QObject* owner, int code, vl4::ui::LPARAM lParam) {
    if (owner) vl4::ui::PostMessage(owner, WM_PLAYER_NOTIFY, static_cast<vl4::ui::WPARAM>(code), lParam);
}

void CPlayerNotifier::Post(int code, vl4::ui::LPARAM lParam) const {
    QObject* owner = m_owner.load();
    if (!owner) return;
    const std::uint64_t posted = m_epoch->load();
    // The owner is the context: Qt drops the call when it is deleted first.
    QMetaObject::invokeMethod(
        owner,
        [owner, epoch = m_epoch, posted, code, lParam] {
            if (epoch->load() == posted)
                vl4::ui::SendMessage(owner, WM_PLAYER_NOTIFY, static_cast<vl4::ui::WPARAM>(code), lParam);
        },
        Qt::QueuedConnection);
}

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

SRunSettings RunSettingsFor(double tempoPercent, double semitones, int cents, bool preserveFormant,
                            double formantValue) {
    SRunSettings r;
    // Whoever asks (a loop's values come from a project file): never beyond what the
    // player makes, and normal speed and pitch for what is not a number.
    if (std::isnan(tempoPercent)) tempoPercent = 100.0;
    if (std::isnan(semitones)) semitones = 0.0;
    semitones = std::clamp(semitones, -kMaxShiftSemitones, kMaxShiftSemitones);
    cents = std::clamp(cents, -100, 100);
    r.time = 1.0 / (std::clamp(tempoPercent, kMinTempoPercent, kMaxTempoPercent) / 100.0);
    r.pitch = std::pow(2.0, (semitones + cents / 100.0) / 12.0);
    if (preserveFormant) r.formant = formantValue == kFormantOneOverPitch ? 1.0 / r.pitch : formantValue;
    return r;
}

CStretchRenderer::CStretchRenderer(SPlayerStreams& streams, CLoopControl& loops, COutputTimeline& timeline,
                                   const CPlayerNotifier& notify, vl4::audio::AudioDevice* device)
    : m_streams(streams), m_loops(loops), m_timeline(timeline), m_notify(notify), m_device(device) {}

CStretchRenderer::~CStretchRenderer() { Stop(); }

// ------------------------------------------------------------ owner

void CStretchRenderer::Open(FramePos lengthFrames) {
    const auto& s = m_streams;
    m_lengthFrames = lengthFrames;
    const auto ch = static_cast<std::size_t>(s.info.channels);
    m_out.assign(static_cast<std::size_t>(kPlayerBlockFrames) * ch, 0.0f);
    m_pcm.assign(static_cast<std::size_t>(kPlayerBlockFrames) * ch, 0);
    // Room for everything the output can still hold at a restart, plus the device buffer.
    m_history.assign((s.hOutput->CapacityBytes() / 2) + static_cast<std::size_t>(s.info.sampleRate) * ch, 0);
    m_historyWritten = 0;
    const std::size_t declick = static_cast<std::size_t>(s.info.sampleRate) * kDeclickMs / 1000;
    m_hold.assign((declick + 1) * ch, 0.0f);
}

void CStretchRenderer::Release() {
    m_out = std::vector<float>();
    m_hold = std::vector<float>();
    m_pcm = std::vector<std::int16_t>();
    m_history = std::vector<std::int16_t>();
    m_historyWritten = 0;
}

void CStretchRenderer::Start(FramePos start, const SRunSettings& run, std::vector<std::int16_t> fadeTail) {
    Stop();
    m_startFrame = start;
    m_run = run;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_rendered = run;  // what a change right after the start compares with
    }
    m_outFrames = 0;
    m_countFrom = 0;
    m_rampInLeft = 0;
    m_question = -1;
    m_answered = -1;
    if (auto rules = LoopRules()) rules->Restart();
    ForgetSwitch();
    m_endDelayRequest = 0;
    m_wake = false;
    m_historyWritten = 0;
    m_blockCounter = 0;
    m_renderCaughtUp = false;
    m_renderedFrames = 0;
    m_feederDone = false;
    m_stopFlag = false;
    m_started = true;
    m_thread = std::thread([this, t = std::move(fadeTail)]() mutable { FeederThread(std::move(t), Begin::Start); });
}

void CStretchRenderer::Jump(FramePos start, const SRunSettings& run, FramePos heard) {
    Stop();
    m_startFrame = start;
    m_run = run;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_rendered = run;
    }
    // What is heard until the new sound joins is shown as the place jumped to.
    AddRunSegment(heard, start, run, false, true);
    m_question = -1;
    m_answered = -1;
    if (auto rules = LoopRules()) rules->Restart();
    ForgetSwitch();
    m_endDelayRequest = 0;
    m_wake = false;
    m_blockCounter = 0;
    m_renderCaughtUp = false;
    m_countFrom = m_outFrames;
    m_renderedFrames = 0;
    m_feederDone = false;
    m_stopFlag = false;
    m_started = true;
    m_thread = std::thread([this] { FeederThread({}, Begin::Jump); });
}

void CStretchRenderer::Stop() {
    if (!m_started) return;
    m_stopFlag = true;
    WakeFeeder();
    if (m_thread.joinable()) m_thread.join();
    m_stopFlag = false;
    m_started = false;
}

void CStretchRenderer::ClearPauseSync() {
    if (m_pauseSync == 0) return;
    if (auto* out = m_streams.hOutput.get()) out->RemoveSync(m_pauseSync);
    m_pauseSync = 0;
}

void CStretchRenderer::RequestSwitch(const SRunSettings& settings) {
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_requested = settings;
        m_switchOpen = true;
        m_switchAskedAt = std::chrono::steady_clock::now();
        m_switchRequest = 1;
    }
    WakeFeeder();
    Resume();
}

void CStretchRenderer::RequestEndDelay() {
    if (!m_started) return;
    m_endDelayRequest = 1;
    WakeFeeder();
    Resume();
}

SRunSettings CStretchRenderer::RenderedSettings() const {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_rendered;
}

std::optional<SRunSettings> CStretchRenderer::SwitchUnderWay() const {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (!m_switchOpen) return std::nullopt;
    return m_requested;
}

void CStretchRenderer::ForgetSwitch() {
    std::lock_guard<std::mutex> lock(m_settingsLock);
    m_switchRequest = 0;
    m_switchOpen = false;
}

void CStretchRenderer::SetFormantRule(bool preserve, double value) {
    m_preserveFormant = preserve;
    m_formantValue = value;
}

void CStretchRenderer::SetLoopRules(std::shared_ptr<ILoopRules> rules) {
    std::lock_guard<std::mutex> lock(m_answerLock);
    m_rules = std::move(rules);
}

std::shared_ptr<ILoopRules> CStretchRenderer::LoopRules() const {
    std::lock_guard<std::mutex> lock(m_answerLock);
    return m_rules;
}

// Wakes the feeder from a wait for room or for an answer, for a request just made.
void CStretchRenderer::WakeFeeder() {
    m_wake = true;
    { std::lock_guard<std::mutex> lock(m_answerLock); }
    m_wakeCv.notify_all();
}

// A feeder that has rendered to the song's end is started again for a request: it
// goes on from where it stopped (the queue's end is taken back first).
void CStretchRenderer::Resume() {
    std::lock_guard<std::mutex> lock(m_doneLock);
    if (!m_feederDone.load() || m_stopFlag.load()) return;
    if (m_thread.joinable()) m_thread.join();
    m_feederDone = false;
    m_thread = std::thread([this] { FeederThread({}, Begin::Resume); });
}

// ------------------------------------------------------------ the feeder's course

void CStretchRenderer::FeederThread(std::vector<std::int16_t> fadeTail, Begin begin) {
    // Late chunks are heard as gaps: the feeder asks for real-time priority once its
    // first chunk is queued (the request may take a round trip on the system bus).
    m_priorityAsked = false;
    m_realtime = false;
    m_lastRest = std::chrono::steady_clock::now();
    m_fadeTail = std::move(fadeTail);
    m_held = 0;
    if (begin == Begin::Jump) {
        JumpNow(m_startFrame, m_run);  // a stop ends the render below
    } else {
        if (begin == Begin::Start) StartRun(m_startFrame, m_run);
        BeginRunCount(true);
    }
    for (;;) {
        if (RenderToEnd()) {
            FlushHold(false);
            m_notify.Post(PLAYER_BLOCK, -1);
            m_streams.hOutput->EndOfData();
        }
        if (MayEnd()) return;
    }
}

// False when a request came in while the end was rendered: it still gets served.
bool CStretchRenderer::MayEnd() {
    std::lock_guard<std::mutex> lock(m_doneLock);
    if (!m_stopFlag.load() && (m_switchRequest.load() != 0 || m_endDelayRequest.load() != 0)) return false;
    m_feederDone = true;
    return true;
}

// Renders runs, loops and requests until the song's end (true) or a stop (false).
bool CStretchRenderer::RenderToEnd() {
    while (!m_stopFlag.load()) {
        Step step = ServeRequest();
        if (step == Step::Stop) return false;
        if (step == Step::Again) continue;
        step = RenderChunk();
        if (step == Step::Stop) return false;
        if (step == Step::Again) continue;
        // The run has ended: at a loop's start or end, or at the song's end.
        if (m_readLimit != 0 && m_srcPos >= m_readLimit) {
            step = m_limitIsEntry ? EnterLoop() : TakeLoopEnd();
            if (step == Step::Stop) return false;
            continue;
        }
        return true;
    }
    return false;
}

// A new run's bookkeeping; a short first block gets the sound going quickly after a
// (re)start.
void CStretchRenderer::BeginRunCount(bool first) { BeginRunCount(first, m_srcPos); }

// `from`: the song frame of the run's next output frame.
void CStretchRenderer::BeginRunCount(bool first, FramePos from) {
    m_runStartSrc = from;
    m_runDone = 0;
    // No limit (0) when the length is unknown: the engine reports the end.
    m_runCap = m_lengthFrames > m_runStartSrc
                   ? static_cast<std::uint64_t>(static_cast<double>(m_lengthFrames - m_runStartSrc) * m_run.time)
                   : 0;
    m_chunk = first ? std::min<long>(1024, kFeederChunkFrames) : NextChunk();
}

// Serves a switch of settings or the end of a delay: Again when one was served.
CStretchRenderer::Step CStretchRenderer::ServeRequest() {
    if (m_switchRequest.exchange(0) != 0) {
        m_held = 0;
        SRunSettings next;
        std::chrono::steady_clock::time_point askedAt;
        {
            std::lock_guard<std::mutex> lock(m_settingsLock);
            next = m_requested;
            askedAt = m_switchAskedAt;
        }
        NoteSwitchWait(MsSince(askedAt));
        const bool switched = SwitchNow(next, false);
        {
            // Its run is started (what is heard from now on compares with it), unless
            // another switch was asked for meanwhile.
            std::lock_guard<std::mutex> lock(m_settingsLock);
            if (m_switchRequest.load() == 0) m_switchOpen = false;
        }
        if (!switched) return Step::Stop;
        BeginRunCount(false);
        return Step::Again;
    }
    if (m_endDelayRequest.exchange(0) != 0) {
        // The pass after a delay is already queued: cut the silence short and play the pass again from there.
        m_held = 0;
        if (!SwitchNow(m_run, true)) return Step::Stop;
        BeginRunCount(false);
        return Step::Again;
    }
    return Step::Next;
}

// How long the request waited for the feeder: a long wait counts at once, short ones
// bring the estimate down gradually.
void CStretchRenderer::NoteSwitchWait(double waited) {
    m_switchWakeMs = waited > m_switchWakeMs ? waited : 0.8 * m_switchWakeMs + 0.2 * std::max(waited, 0.0);
}

// Renders and queues a chunk of the run: Next when the run has ended, Again to go on.
CStretchRenderer::Step CStretchRenderer::RenderChunk() {
    const int ch = m_streams.info.channels;
    long n = m_chunk;
    if (m_runCap > 0 && m_runDone + static_cast<std::uint64_t>(n) > m_runCap) n = static_cast<long>(m_runCap - m_runDone);
    const long got = n > 0 ? m_streams.hEngine->Process(m_out.data() + m_held * ch, n) : 0;
    if (m_stopFlag.load()) return Step::Stop;
    if (got > 0) {
        float* out = m_out.data();
        FadeFromRestart(out, m_held, got);
        // What was held goes first; the newest frames are held back in its place.
        std::copy(m_hold.begin(), m_hold.begin() + m_held * ch, out);
        const long total = m_held + got;
        const long declick = m_streams.info.sampleRate * kDeclickMs / 1000;
        const long keep = std::min<long>(total, declick);
        std::copy(out + (total - keep) * ch, out + total * ch, m_hold.begin());
        m_held = keep;
        if (!PushFrames(out, total - keep)) {
            if (m_stopFlag.load()) return Step::Stop;
            m_chunk = n;
            return Step::Again;  // a switch: served next
        }
        PostProgress();
        m_runDone += static_cast<std::uint64_t>(got);
        RaisePriority();
    }
    if (got < n || (m_runCap > 0 && m_runDone >= m_runCap)) {
        m_chunk = n;
        return Step::Next;
    }
    m_chunk = NextChunk();
    return Step::Again;
}

// The restart's cross-fade: the old sound goes down while the new one comes up.
void CStretchRenderer::FadeFromRestart(float* frames, long from, long count) {
    const int ch = m_streams.info.channels;
    const std::size_t fadeFrames = m_fadeTail.size() / static_cast<std::size_t>(ch);
    const std::size_t rampFrames = static_cast<std::size_t>(m_streams.info.sampleRate) * kRestartFadeMs / 1000;
    if (fadeFrames == 0 || m_outFrames >= rampFrames) return;
    for (long f = 0; f < count; ++f) {
        const std::size_t k = static_cast<std::size_t>(m_outFrames) + static_cast<std::size_t>(from + f);
        if (k >= rampFrames) break;
        const float up = static_cast<float>(k) / static_cast<float>(rampFrames);
        for (int c = 0; c < ch; ++c) {
            float v = frames[(from + f) * ch + c] * up;
            if (k < fadeFrames) v += (1.0f - up) * static_cast<float>(m_fadeTail[k * ch + c]) / 32767.0f;
            frames[(from + f) * ch + c] = v;
        }
    }
}

void CStretchRenderer::RaisePriority() {
    if (!m_priorityAsked) {
        m_priorityAsked = true;
        m_realtime = vl4::audio::RaiseThisThread(vl4::audio::ThreadRole::Feeder) == vl4::audio::PriorityGranted::Realtime;
    }
    if (!m_realtime) return;
    // A real-time thread that renders on without waiting (filling the lead) rests now
    // and then: the kernel ends it past RLIMIT_RTTIME, and other threads of the same
    // core get their turn.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastRest > std::chrono::milliseconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_lastRest = std::chrono::steady_clock::now();
    }
}

// Into a loop from before it: its first pass starts here at its settings.
CStretchRenderer::Step CStretchRenderer::EnterLoop() {
    SRunSettings in = m_run;
    std::function<void()> atEntry;
    for (const auto& loop : m_loops.Loops())
        if (loop.span.id == m_limitSpan && loop.start == m_readLimit && loop.span.hasEntry) {
            in = SettingsFor(loop.span.entryTempoPercent, loop.span.entrySemitones, loop.span.entryCents);
            atEntry = loop.span.atEntry;
        }
    // The run before fades out and the loop's fades in (the engine renders the start of
    // a run at other settings most alike when it starts at the loop's first frame).
    if (!FlushHold(true)) return Step::Again;
    AddSeam(-1, m_outFrames, std::move(atEntry));
    StartRun(m_readLimit, in, true);
    m_rampInLeft = static_cast<std::uint64_t>(m_streams.info.sampleRate) * kDeclickMs / 1000;
    BeginRunCount(false);
    return Step::Next;
}

// A loop's end: the loop rules say what follows.
CStretchRenderer::Step CStretchRenderer::TakeLoopEnd() {
    const int spanId = m_limitSpan;
    FramePos loopStart = m_readLimit;
    for (const auto& loop : m_loops.Loops())
        if (loop.span.id == spanId && loop.end == m_readLimit) loopStart = loop.start;
    const FramePos loopEnd = m_readLimit;
    SLoopAnswer answer;
    long question = -1;
    if (!WaitForAnswer(spanId, &answer, &question)) return Step::Again;  // stop, or a request served next
    const SRunSettings next = SettingsFor(answer.tempoPercent, answer.semitones, answer.cents);
    if (!answer.again || answer.delaySeconds <= 0) {
        // The next pass, or the song after the loop, joins the end of this pass: it is
        // heard from the end's output frame, its first frame at full level.
        const FramePos seam = m_outFrames + static_cast<FramePos>(m_held);
        AddSeam(question, seam, std::move(answer.atSeam));
        m_question = -1;
        if (!JoinRun(answer.again ? loopStart : loopEnd, next, true)) return Step::Again;
        if (answer.pauseAtEnd) PauseAt(seam);
        return Step::Next;
    }
    // The silence of the delay: the pass fades out into it, the next one fades in after it.
    if (!FlushHold(true)) return Step::Again;
    AddSeam(question, m_outFrames, std::move(answer.atSeam));
    m_question = -1;
    {
        COutputTimeline::Segment gap;
        gap.out = m_outFrames;
        gap.src = loopStart;
        gap.timeFactor = next.time;
        gap.delay = true;
        gap.byLoop = true;
        m_timeline.Add(gap);
        const double rate = m_streams.info.sampleRate;
        const double seconds = std::min(answer.delaySeconds, kMaxLoopDelaySeconds);
        if (!PushSilence(static_cast<std::uint64_t>(std::llround(seconds * rate)))) return Step::Again;
    }
    StartRun(loopStart, next, true);
    m_rampInLeft = static_cast<std::uint64_t>(m_streams.info.sampleRate) * kDeclickMs / 1000;
    BeginRunCount(false);
    return Step::Next;
}

// Queues the held-back frames, faded out for a seam when `rampOut`.
bool CStretchRenderer::FlushHold(bool rampOut, bool whole) {
    if (m_held == 0) return true;
    const int ch = m_streams.info.channels;
    if (rampOut) {
        for (long f = 0; f < m_held; ++f) {
            const float g = static_cast<float>(m_held - f - 1) / static_cast<float>(m_held);
            for (int c = 0; c < ch; ++c) m_hold[static_cast<std::size_t>(f * ch + c)] *= g;
        }
    }
    const long count = m_held;
    m_held = 0;
    return PushFrames(m_hold.data(), count, whole);
}

// ------------------------------------------------------------ joined runs

// Starts a run whose song frame `target` is heard at output frame `out`, rendered from
// a little before it (a lead-in), and renders the end of the lead-in (as much as a
// cross-fade takes) and `extra` frames after it into m_out (m_leadInFrames of the
// frames returned are the lead-in). The engine places a sound by where it lies from the
// start of its run. A short lead-in stands in for the end of the engine's starting
// silence, so that the run places its sounds as one started at `target` does: every
// pass of a loop that way, whatever its tempo, is placed as the loop played from its
// start. A run that goes on at the settings of the run before (a loop's next pass, the
// loop played into) starts as that one did, give or take whole kJoinLeadInAlign, so
// that it comes out as the pass before did.
long CStretchRenderer::StartJoinedRun(FramePos target, const SRunSettings& settings, bool byLoop, FramePos out,
                                      long extra, bool likeLastRun) {
    const long fade = m_streams.info.sampleRate * kDeclickMs / 1000;
    const auto spare = static_cast<FramePos>(std::ceil(static_cast<double>(fade + kJoinLeadInSpare) / settings.time));
    FramePos leadIn = spare;
    bool asStart = true;
    if (likeLastRun && settings == m_run) {
        const FramePos since = target > m_engineFrom ? target - m_engineFrom : 0;
        if (m_leadInAsStart > 0 && since == m_leadInAsStart) {
            leadIn = since;  // as the pass before
        } else if (since >= spare) {
            const FramePos align = kJoinLeadInAlign;
            const auto most = std::max<FramePos>(
                static_cast<FramePos>(static_cast<double>(kJoinLeadInMostFrames) / settings.time), align);
            leadIn = since;
            if (leadIn > most) leadIn -= (leadIn - most + align - 1) / align * align;
            asStart = false;
        } else if (m_leadInAsStart == 0) {
            // The run before started at (or just before) `target` from silence: this one
            // does too, faded in as that one was (a lead-in, even in place of the
            // silence, moves the engine's first transients).
            leadIn = 0;
            asStart = false;
        }
    }
    leadIn = std::min(leadIn, target);
    StartRunAt(out, target, leadIn, settings, byLoop, asStart);
    long leadInOut = static_cast<long>(std::llround(static_cast<double>(leadIn) * settings.time));
    // The lead-in up to its last kDeclickMs is rendered only to run the engine in.
    while (leadInOut > fade && !m_stopFlag.load()) {
        const long n = std::min(leadInOut - fade, kPlayerBlockFrames);
        const long got = m_streams.hEngine->Process(m_out.data(), n);
        leadInOut -= std::max(got, 0L);
        if (got < n) break;
    }
    m_leadInFrames = std::min(leadInOut, fade);
    const long want = std::min(m_leadInFrames + extra, kPlayerBlockFrames);
    return want > 0 ? m_streams.hEngine->Process(m_out.data(), want) : 0;
}

// The held frames (the sound before) go down while the last frames of the new run's
// lead-in come up under them, so that the new run goes on from there at full level.
// False when there was nothing to cross-fade (the caller fades instead).
bool CStretchRenderer::CrossFadeHold(const float* leadIn, long count) {
    const int ch = m_streams.info.channels;
    const long n = std::min(m_held, count);
    for (long i = 0; i < n; ++i) {
        const float up = static_cast<float>(i + 1) / static_cast<float>(n + 1);
        const long f = m_held - n + i;
        const long k = count - n + i;
        for (int c = 0; c < ch; ++c) {
            float& v = m_hold[static_cast<std::size_t>(f * ch + c)];
            v = v * (1.0f - up) + leadIn[k * ch + c] * up;
        }
    }
    return n > 0;
}

// Goes on at song frame `target` with `settings` from where the held frames end: a
// loop's next pass, its entry, or the song after it. False when the feeder must stop
// or switch.
bool CStretchRenderer::JoinRun(FramePos target, const SRunSettings& settings, bool byLoop) {
    const long got = StartJoinedRun(target, settings, byLoop, m_outFrames + static_cast<FramePos>(m_held), 0, true);
    if (m_stopFlag.load()) return false;
    const bool joined = CrossFadeHold(m_out.data(), std::min(got, m_leadInFrames));
    if (!FlushHold(!joined)) return false;
    if (!joined) m_rampInLeft = static_cast<std::uint64_t>(m_streams.info.sampleRate) * kDeclickMs / 1000;
    BeginRunCount(false, target);
    return true;
}

// A jump while playing: the new sound joins the old a moment ahead of what the device
// has taken (as a switch of settings does); if the device got there first, a later
// point is tried. False when the feeder must stop.
bool CStretchRenderer::JumpNow(FramePos target, const SRunSettings& settings) {
    const int rate = m_streams.info.sampleRate;
    m_streams.hEngine->Prepare(settings.time, settings.pitch, settings.formant);
    // Enough of the new sound beyond the join that the device's next take finds it queued.
    const int deviceBuffer = m_device ? m_device->BufferFrames() : 0;
    const long first = std::clamp<long>(deviceBuffer, 1024, kPlayerBlockFrames / 2);
    FramePos lead = static_cast<FramePos>(rate * SwitchLeadMs(false) / 1000.0);
    for (int attempt = 0; attempt < 6 && !m_stopFlag.load(); ++attempt, lead *= 2) {
        const FramePos planned = std::min(TakenFrame() + lead, m_outFrames);
        bool done = false;
        if (!JumpAt(planned, target, settings, first, &done)) return false;
        if (done) return true;
    }
    if (m_stopFlag.load()) return false;
    // No point was reached in time (a stalled machine): the new sound starts where the
    // device is, faded in.
    const FramePos cut = m_streams.hOutput->Retract(TakenFrame());
    m_outFrames = cut;
    CutHistoryAt(cut);
    m_countFrom = cut;
    DropSeamsFrom(0);
    StartRun(target, settings);
    m_rampInLeft = static_cast<std::uint64_t>(rate) * kDeclickMs / 1000;
    BeginRunCount(false);
    return true;
}

// One try of the jump with song frame `target` heard from output frame `planned`:
// *done when the new sound is queued from there; false when the feeder must stop.
bool CStretchRenderer::JumpAt(FramePos planned, FramePos target, const SRunSettings& settings, long first,
                              bool* done) {
    const int ch = m_streams.info.channels;
    const auto fade = static_cast<FramePos>(m_streams.info.sampleRate) * kDeclickMs / 1000;
    const FramePos from = planned > fade ? planned - fade : 0;  // where the old sound starts to give way
    const SRunSettings savedRun = m_run;
    auto savedMap = m_timeline.Segments();
    const auto renderStart = std::chrono::steady_clock::now();
    const long got = StartJoinedRun(target, settings, false, planned, first, false);
    if (m_stopFlag.load()) return false;
    const double renderMs = MsSince(renderStart);
    m_switchRenderMs = renderMs > m_switchRenderMs ? renderMs : 0.8 * m_switchRenderMs + 0.2 * renderMs;
    if (TakenFrame() >= from) {
        // The device got there while the new sound rendered: the old sound stays.
        m_run = savedRun;
        m_timeline.Restore(std::move(savedMap));
        DropSeamsFrom(0);  // loops the new run reached
        return true;
    }
    const std::vector<std::int16_t> old = HistoryFrom(from, planned);
    const FramePos cut = m_streams.hOutput->Retract(from);
    m_outFrames = cut;
    CutHistoryAt(cut);
    m_countFrom = cut;
    *done = true;
    const long leadIn = std::min(got, m_leadInFrames);
    // The old sound from the cut to the meeting point is held, to go down under the lead-in.
    const auto oldFrames = static_cast<FramePos>(old.size()) / static_cast<FramePos>(ch);
    m_held = 0;
    if (cut < planned && cut >= from && from + oldFrames >= planned) {
        const FramePos skip = cut - from;
        m_held = static_cast<long>(planned - cut);
        for (std::size_t i = 0; i < static_cast<std::size_t>(m_held) * static_cast<std::size_t>(ch); ++i)
            m_hold[i] = static_cast<float>(old[skip * static_cast<FramePos>(ch) + i]) / 32768.0f;
    }
    if (m_held > 0) {
        const bool joined = CrossFadeHold(m_out.data(), leadIn);
        FlushHold(!joined, true);
        if (!joined) m_rampInLeft = static_cast<std::uint64_t>(fade);
    } else {
        // Passed the meeting point in the meantime (or nothing of the old sound is left
        // before it): the new sound goes on from where the queue now ends, faded in.
        COutputTimeline::Segment seg;
        seg.out = cut;
        seg.src = target;
        seg.timeFactor = settings.time;
        seg.pitch = settings.pitch;
        seg.formant = settings.formant;
        m_timeline.Add(seg);
        m_rampInLeft = static_cast<std::uint64_t>(fade);
    }
    BeginRunCount(false, target);
    if (got > leadIn) {
        PushFrames(m_out.data() + leadIn * ch, got - leadIn, true);
        m_runDone = static_cast<std::uint64_t>(got - leadIn);
    }
    return true;
}

// ------------------------------------------------------------ runs and the queue

void CStretchRenderer::StartRun(FramePos src, const SRunSettings& settings, bool byLoop) {
    StartRunAt(m_outFrames, src, 0, settings, byLoop);
}

// A run whose song frame `src` is heard from output frame `out`, read from `leadIn`
// song frames before it.
void CStretchRenderer::StartRunAt(FramePos out, FramePos src, FramePos leadIn, const SRunSettings& settings,
                                  bool byLoop, bool leadInAsStart) {
    auto& s = m_streams;
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    const FramePos first = src - std::min(leadIn, src);
    s.hDecode->SetPositionBytes(first * frameBytes);
    s.hEngine->Reset();
    s.hEngine->SetParam(vl4::stretch::kParamPitchFactor, settings.pitch);
    s.hEngine->SetParam(vl4::stretch::kParamTimeFactor, settings.time);
    s.hEngine->SetParam(vl4::stretch::kParamFormantFactor, settings.formant);
    m_leadInAsStart = leadInAsStart ? src - first : 0;
    if (m_leadInAsStart > 0) s.hEngine->SetLeadIn(static_cast<long>(m_leadInAsStart));
    m_srcPos = first;
    m_engineFrom = first;
    m_leadInTo = first < src ? src : 0;
    m_readLimit = 0;
    m_limitSpan = -1;
    m_limitIsEntry = false;
    m_run = settings;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        m_rendered = settings;
    }
    AddRunSegment(out, src, settings, byLoop, false);
}

void CStretchRenderer::AddRunSegment(FramePos out, FramePos src, const SRunSettings& settings, bool byLoop,
                                     bool held) {
    COutputTimeline::Segment seg;
    seg.out = out;
    seg.src = src;
    seg.timeFactor = settings.time;
    seg.pitch = settings.pitch;
    seg.formant = settings.formant;
    seg.byLoop = byLoop;
    seg.held = held;
    m_timeline.Add(seg);
}

long CStretchRenderer::ReadSource(float* buffer, long frames) {
    auto& s = m_streams;
    m_loops.Refresh();
    if (m_leadInTo != 0) {
        // A joined run's lead-in: only cross-faded from, so no loop stops or starts in it.
        if (m_srcPos < m_leadInTo) {
            const auto want = static_cast<long>(
                std::min<FramePos>(static_cast<FramePos>(std::max(frames, 0L)), m_leadInTo - m_srcPos));
            const long got = ReadStreamFrames(s.hDecode.get(), buffer, want, kPlayerBlockFrames);
            if (got > 0) m_srcPos += static_cast<FramePos>(got);
            return got;
        }
        m_leadInTo = 0;
    }
    if (m_readLimit != 0 && m_srcPos >= m_readLimit) return -1;  // the run stops at a loop's end
    const auto restarts = [this](const SLoopSpan& sp) { return EntryRestarts(sp); };
    // The first loop end (or entry at settings of its own) that this read would reach or cross.
    const FramePos reach = m_srcPos + static_cast<FramePos>(std::max(frames, 0L));
    const auto stop = m_loops.NextStop(m_srcPos, reach, restarts);
    long want = std::min(frames, kPlayerBlockFrames);
    if (stop.frame != 0) {
        m_readLimit = stop.frame;
        m_limitSpan = stop.span;
        m_limitIsEntry = stop.entry;
        want = static_cast<long>(std::min<std::uint64_t>(static_cast<std::uint64_t>(want), stop.frame - m_srcPos));
    }
    const long got = ReadStreamFrames(s.hDecode.get(), buffer, want, kPlayerBlockFrames);
    if (got <= 0) return got;
    const FramePos before = m_srcPos;
    m_srcPos += static_cast<FramePos>(got);
    // A loop played straight into (at the run's tempo and pitch): its stages change
    // where the run's output reaches its start frame.
    m_loops.EntriesReached(before, m_srcPos, restarts, [this](FramePos a, const SLoopSpan& sp) {
        AddSeam(-1, m_timeline.OutputOf(a, m_outFrames), sp.atEntry);
    });
    return got;
}

long CStretchRenderer::ReadAfterLimit(float* buffer, long frames) {
    // Only after a loop's stop: the stream stands at its frame (the next run seeks).
    if (m_readLimit == 0 || m_srcPos < m_readLimit) return -1;
    return ReadStreamFrames(m_streams.hDecode.get(), buffer, frames, kPlayerBlockFrames);
}

// Queues float frames as 16-bit PCM, fading in what a seam asks for. False when the
// feeder must stop or switch (what was queued is counted); `whole` queues all of it
// whatever switch is asked for meanwhile.
bool CStretchRenderer::PushFrames(float* frames, long count, bool whole) {
    auto& s = m_streams;
    const int ch = s.info.channels;
    const std::uint64_t len = static_cast<std::uint64_t>(s.info.sampleRate) * kDeclickMs / 1000;
    for (long f = 0; f < count && m_rampInLeft > 0; ++f, --m_rampInLeft) {
        const float g = 1.0f - static_cast<float>(m_rampInLeft) / static_cast<float>(std::max<std::uint64_t>(len, 1));
        for (int c = 0; c < ch; ++c) frames[f * ch + c] *= g;
    }
    const std::size_t samples = static_cast<std::size_t>(count) * static_cast<std::size_t>(ch);
    for (std::size_t i = 0; i < samples; ++i) m_pcm[i] = ToPcm(frames[i]);
    const std::size_t bytes = samples * 2;
    std::size_t done = 0;
    while (done < bytes) {
        const std::int64_t put = s.hOutput->PutData(reinterpret_cast<const std::uint8_t*>(m_pcm.data()) + done, bytes - done);
        if (put > 0) {
            RememberPushed(m_pcm.data() + done / 2, static_cast<std::size_t>(put / 2));
            done += static_cast<std::size_t>(put);
            m_outFrames += static_cast<FramePos>(put) / (2u * static_cast<FramePos>(ch));
        }
        if (done >= bytes) break;
        if (put < 0 || m_stopFlag.load() || (!whole && m_switchRequest.load() != 0)) return false;
        if (m_wake.exchange(false)) continue;  // a request that does not concern this audio (the end of a delay)
        WaitForRoom();
    }
    m_renderedFrames = m_outFrames > m_countFrom ? m_outFrames - m_countFrom : 0;
    return true;
}

// The queue is full: waits for room, and notes how much later than asked the machine
// let the feeder run again.
void CStretchRenderer::WaitForRoom() {
    const auto asleep = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(kRoomWaitMs));
    NoteSchedulingDelay(MsSince(asleep) - kRoomWaitMs);
}

// A late wake-up counts at once; the estimate comes down slowly once the machine is quiet.
void CStretchRenderer::NoteSchedulingDelay(double lateMs) {
    lateMs = std::max(lateMs, 0.0);
    m_schedDelayMs = lateMs > m_schedDelayMs ? lateMs : 0.995 * m_schedDelayMs + 0.005 * lateMs;
}

// Small blocks while little is queued (after a switch), so that each reaches the queue
// before what is there runs out on a busy machine; large ones once well ahead.
long CStretchRenderer::NextChunk() const {
    const FramePos taken = TakenFrame();
    const FramePos ahead = m_outFrames > taken ? m_outFrames - taken : 0;
    // Well ahead means more than the worst recent scheduling delay covers.
    const double shallowMs = std::max<double>(kShallowQueueMs, 4.0 * m_schedDelayMs);
    const double rate = m_streams.info.sampleRate;
    return ahead < static_cast<FramePos>(rate * shallowMs / 1000.0) ? kShallowChunkFrames : kFeederChunkFrames;
}

// "Processing" while the render works towards its lead; once the queue is full (the
// render has caught up with what it may run ahead) it is done until the next restart.
void CStretchRenderer::PostProgress() {
    if (m_renderCaughtUp) return;
    auto& out = *m_streams.hOutput;
    const std::size_t chunk = static_cast<std::size_t>(kFeederChunkFrames) * static_cast<std::size_t>(out.BytesPerFrame());
    if (out.QueuedBytes() + chunk > out.CapacityBytes()) {
        m_renderCaughtUp = true;
        m_notify.Post(PLAYER_BLOCK, -1);
        return;
    }
    m_notify.Post(PLAYER_BLOCK, m_blockCounter++);
}

// Queues silence (the delay between two passes). True when it ended, also when the
// user ended it early; false when the feeder must stop or switch.
bool CStretchRenderer::PushSilence(std::uint64_t frames) {
    auto& s = m_streams;
    const int ch = s.info.channels;
    const FramePos delayStart = m_outFrames;
    std::uint64_t left = frames;
    while (left > 0) {
        if (m_endDelayRequest.exchange(0) != 0) {
            // Cut the rest of the silence a moment after what the device has taken.
            const FramePos margin = static_cast<FramePos>(s.info.sampleRate) * 20 / 1000;
            const FramePos cut = s.hOutput->Retract(std::max(TakenFrame() + margin, delayStart));
            DropSeamsFrom(cut + 1);
            m_outFrames = std::min(m_outFrames, cut);
            CutHistoryAt(m_outFrames);
            return true;
        }
        const long n = static_cast<long>(std::min<std::uint64_t>(left, kFeederChunkFrames));
        std::fill(m_out.begin(), m_out.begin() + n * ch, 0.0f);
        const FramePos before = m_outFrames;
        const bool ok = PushFrames(m_out.data(), n);
        left -= std::min(left, m_outFrames - before);
        if (!ok) {
            if (m_stopFlag.load() || m_switchRequest.load() != 0) return false;
        }
        m_wake = false;
    }
    return true;
}

// ------------------------------------------------------------ loops

// A loop entered from before it whose settings differ from the run's: the run stops at
// its start frame and the loop's first pass starts there.
bool CStretchRenderer::EntryRestarts(const SLoopSpan& sp) const {
    if (!sp.hasEntry) return false;
    return SettingsFor(sp.entryTempoPercent, sp.entrySemitones, sp.entryCents) != m_run;
}

SRunSettings CStretchRenderer::SettingsFor(double tempoPercent, double semitones, int cents) const {
    return RunSettingsFor(tempoPercent, semitones, cents, m_preserveFormant.load(), m_formantValue.load());
}

bool CStretchRenderer::WaitForAnswer(int spanId, SLoopAnswer* answer, long* question) {
    auto& s = m_streams;
    if (m_question.load() < 0) {
        ++m_questionSerial;
        m_question = ((m_questionSerial & 0x7FFF) << 16) | (spanId & 0xFFFF);
    }
    const long q = m_question.load();
    *question = q;
    const FramePos lead = static_cast<FramePos>(s.info.sampleRate) * kLoopQuestionMs / 1000;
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
        const FramePos taken = TakenFrame();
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
        const auto ms = static_cast<long>((m_outFrames - taken - lead) * 1000 / static_cast<FramePos>(s.info.sampleRate));
        std::unique_lock<std::mutex> lock(m_answerLock);
        m_wakeCv.wait_for(lock, std::chrono::milliseconds(std::clamp<long>(ms, 1, kAnswerWaitMs)),
                          [&] { return m_stopFlag.load() || m_switchRequest.load() != 0 || m_endDelayRequest.load() != 0; });
    }
    return false;
}

void CStretchRenderer::AddSeam(long question, FramePos out, std::function<void()> atSeam) {
    if (m_seamsAhead) {
        // The render of a restart not queued yet: its seams wait for the cut.
        m_seamsAhead->push_back({question, out, std::move(atSeam)});
        return;
    }
    auto& o = *m_streams.hOutput;
    const auto bpf = static_cast<std::uint64_t>(o.BytesPerFrame());
    const FramePos heard = o.PositionBytes() / bpf;
    COutputTimeline::Seam seam{question, out, 0};
    if (atSeam) seam.sync = SyncAt(out, std::move(atSeam));
    // Seams heard before the last one heard are of no more use; their syncs have run.
    for (auto id : m_timeline.AddSeam(seam, heard)) o.RemoveSync(id);
}

void CStretchRenderer::DropSeamsFrom(FramePos from) {
    long firstDecision = -1;
    const auto dropped = m_timeline.DropSeamsFrom(from, &firstDecision);
    if (auto* o = m_streams.hOutput.get()) {
        for (auto id : dropped) o->RemoveSync(id);
        // A pause at a loop's end goes with that end's seam (decided again, or not).
        if (m_pauseSync != 0 && m_pauseFrame >= from) {
            o->RemoveSync(m_pauseSync);
            m_pauseSync = 0;
        }
    }
    // The passes whose sound went are decided again when their ends come again (a later
    // decision not yet queued goes with them).
    if (firstDecision >= 0) {
        m_question = -1;
        m_answered = -1;
        if (auto rules = LoopRules()) rules->TakeBack(firstDecision);
    }
}

// The output pauses when it reaches output frame `out` (a loop that pauses at its end).
void CStretchRenderer::PauseAt(FramePos out) {
    auto* output = m_streams.hOutput.get();
    if (m_pauseSync != 0) output->RemoveSync(m_pauseSync);
    m_pauseFrame = out;
    m_pauseSync = SyncAt(out, [output] { output->Pause(); });
}

// Has `fn` run when the output reaches frame `out`: by a position sync (returned), or
// at once when the output has taken its source that far already (a late feeder; a rate
// converter takes the source ahead of what it mixes), where a sync would never run.
vl4::audio::SyncId CStretchRenderer::SyncAt(FramePos out, std::function<void()> fn) {
    auto& o = *m_streams.hOutput;
    if (out <= PulledFrame()) {
        fn();
        return 0;
    }
    // Run once, by the sync or here: the output may take the frame while the sync is added.
    struct Once {
        std::atomic<bool> done{false};
        std::function<void()> fn;
    };
    auto once = std::make_shared<Once>();
    once->fn = std::move(fn);
    const auto id = o.AddPositionSync(out * static_cast<std::uint64_t>(o.BytesPerFrame()), [once] {
        if (!once->done.exchange(true)) once->fn();
    });
    if (id != 0 && out <= PulledFrame() && !once->done.exchange(true)) once->fn();
    return id;
}

// ------------------------------------------------------------ the switch

// Restarts the engine at the song frame that the output reaches a moment after what
// the device has taken, and lets the old and the new sound meet there with a short
// cross-fade. The old sound plays on while the new one is rendered; if the device got
// past the meeting point meanwhile, it is tried again further on.
bool CStretchRenderer::SwitchNow(const SRunSettings& settings, bool endDelay) {
    const int rate = m_streams.info.sampleRate;
    const long fade = rate * kDeclickMs / 1000;
    // What a restart at the new settings builds first (once per set of ratios) is built
    // before the lead is measured out, while the old sound plays on.
    if (!endDelay) {
        m_streams.hEngine->Prepare(settings.time, settings.pitch, settings.formant);
        m_renderCaughtUp = false;
    }
    // Frames of the new sound rendered before the cut: the device takes a whole buffer
    // at a time, so once cut the queue must hold at least that much beyond what it has
    // taken, or its next take would find a hole while the feeder renders on.
    const int deviceBuffer = m_device ? m_device->BufferFrames() : 0;
    const long first = std::clamp<long>(deviceBuffer, 1024, kPlayerBlockFrames);
    FramePos lead = static_cast<FramePos>(rate * SwitchLeadMs(endDelay) / 1000.0);
    for (int attempt = 0; attempt < 6 && !m_stopFlag.load(); ++attempt, lead *= 2) {
        const FramePos planned = std::min(TakenFrame() + lead, m_outFrames);
        bool done = false;
        if (!SwitchAt(planned, settings, endDelay, first, &done)) return false;
        if (done) return true;
    }
    if (m_stopFlag.load()) return false;
    // No point was reached in time (a stalled machine): the new settings start at the
    // queue's end, so that nothing is repeated or skipped and the change is not lost.
    StartRun(SourceAtOutput(m_outFrames), settings);
    m_rampInLeft = static_cast<std::uint64_t>(fade);
    return true;
}

// Room for the restart's render, judged from the last ones, and for the feeder to get
// its turn again on a busy machine (judged from how long requests wait for it).
double CStretchRenderer::SwitchLeadMs(bool endDelay) const {
    const double sched = m_schedDelayMs;
    if (endDelay) return 30.0 + sched;
    return std::clamp(1.5 * m_switchRenderMs + 2.0 * m_switchWakeMs + 2.0 * sched + 4.0,
                      static_cast<double>(kSwitchLeadMinMs), std::max<double>(kSwitchLeadMs, 3.0 * sched));
}

// One try of the switch with the meeting point at output frame `planned`: *done when
// the new sound is queued from there (or there was nothing to switch); false when the
// feeder must stop.
bool CStretchRenderer::SwitchAt(FramePos planned, const SRunSettings& settings, bool endDelay, long first,
                                bool* done) {
    const auto src = MeetingSource(planned, endDelay);
    if (!src) {
        *done = true;  // the delay is over already
        return true;
    }
    // The old sound from the meeting point on, to fade out under the new one.
    const FramePos fade = static_cast<FramePos>(m_streams.info.sampleRate) * kDeclickMs / 1000;
    m_switchTail = endDelay ? std::vector<std::int16_t>() : HistoryFrom(planned, planned + fade);
    const FramePos savedOut = m_outFrames;
    const SRunSettings savedRun = m_run;
    auto savedMap = m_timeline.Segments();
    const auto renderStart = std::chrono::steady_clock::now();
    long got = 0;
    // Seams that the new sound's render reaches (a loop's entry) are added once it is
    // queued: the cut below drops those of the old sound, a try that fails forgets them.
    std::vector<SeamAhead> seams;
    if (!RestartAt(planned, *src, settings, first, &got, &seams)) return false;
    const double renderMs = MsSince(renderStart);
    // A slow render counts at once; a quick one brings the lead down gradually.
    m_switchRenderMs = renderMs > m_switchRenderMs ? renderMs : 0.8 * m_switchRenderMs + 0.2 * renderMs;
    // The device may have got past the meeting point while the new sound rendered:
    // then the old sound stays as it is and a later point is tried.
    if (TakenFrame() >= planned) {
        m_outFrames = savedOut;
        m_run = savedRun;
        m_timeline.Restore(std::move(savedMap));
        return true;
    }
    const FramePos cut = m_streams.hOutput->Retract(planned);
    DropSeamsFrom(cut + 1);  // a pass that starts at the cut still starts there
    if (cut != planned) {
        // Passed in the meantime: the queue now ends where the device is, so the new
        // sound goes on from the song frame there, faded in.
        m_timeline.Restore(std::move(savedMap));
        seams.clear();
        if (!RestartAt(cut, SourceAtOutput(cut), settings, first, &got, &seams)) return false;
        m_switchTail.clear();
        planned = cut;
    }
    CutHistoryAt(planned);
    for (auto& seam : seams) AddSeam(seam.question, seam.out, std::move(seam.atSeam));
    *done = true;
    if (got <= 0) return true;
    CrossFadeSwitch(m_out.data(), got);
    // The queue now ends at the meeting point: refill it before another request is
    // looked at, or the device would run dry while that one renders.
    PushFrames(m_out.data(), got, true);
    return true;
}

// The song frame the new sound starts at when it meets the old at output frame
// `planned`; at the end of a delay, the pass after the silence (none once it is over).
std::optional<FramePos> CStretchRenderer::MeetingSource(FramePos planned, bool endDelay) const {
    if (!endDelay) return SourceAtOutput(planned);
    return m_timeline.DelaySourceAt(planned, m_outFrames);
}

// Restarts the engine at song frame `src` for output frame `out` on and renders its
// first `first` frames into m_out (*got). False when the feeder must stop.
bool CStretchRenderer::RestartAt(FramePos out, FramePos src, const SRunSettings& settings, long first, long* got,
                                 std::vector<SeamAhead>* seams) {
    m_outFrames = out;
    StartRun(src, settings);
    m_seamsAhead = seams;
    *got = m_streams.hEngine->Process(m_out.data(), first);
    m_seamsAhead = nullptr;
    return !m_stopFlag.load();
}

// The new sound's first frames: up from under the old sound, or faded in without one.
void CStretchRenderer::CrossFadeSwitch(float* frames, long count) {
    const int ch = m_streams.info.channels;
    const long tailFrames = static_cast<long>(m_switchTail.size()) / ch;
    if (tailFrames == 0) {
        m_rampInLeft = static_cast<std::uint64_t>(m_streams.info.sampleRate) * kDeclickMs / 1000;
        return;
    }
    for (long f = 0; f < std::min(count, tailFrames); ++f) {
        const float up = static_cast<float>(f) / static_cast<float>(tailFrames);
        for (int c = 0; c < ch; ++c)
            frames[f * ch + c] =
                frames[f * ch + c] * up + (1.0f - up) * static_cast<float>(m_switchTail[f * ch + c]) / 32768.0f;
    }
}

// ------------------------------------------------------------ frames

FramePos CStretchRenderer::SourceAtOutput(FramePos out) const { return m_timeline.SourceAt(out, m_startFrame); }

// The output frame up to which the output has taken what was queued (for its rate
// converter, ahead of what it has mixed).
FramePos CStretchRenderer::PulledFrame() const {
    const auto& o = *m_streams.hOutput;
    return o.PulledPositionBytes() / static_cast<std::uint64_t>(o.BytesPerFrame());
}

// The output frame up to which the device has mixed what was queued.
FramePos CStretchRenderer::TakenFrame() const {
    const auto& o = *m_streams.hOutput;
    return o.MixedPositionBytes() / static_cast<std::uint64_t>(o.BytesPerFrame());
}

void CStretchRenderer::RememberPushed(const std::int16_t* pcm, std::size_t samples) {
    if (m_history.empty()) return;
    for (std::size_t i = 0; i < samples; ++i) m_history[(m_historyWritten + i) % m_history.size()] = pcm[i];
    m_historyWritten += samples;
}

// The first sample still in the history ring.
std::uint64_t CStretchRenderer::OldestInHistory() const {
    return m_historyWritten > m_history.size() ? m_historyWritten - m_history.size() : 0;
}

// The queue was taken back to end at output frame `out`.
void CStretchRenderer::CutHistoryAt(FramePos out) {
    m_historyWritten = out * static_cast<std::uint64_t>(m_streams.info.channels);
}

// The queued sound of output frames [from, to) still in the history.
std::vector<std::int16_t> CStretchRenderer::HistoryFrom(FramePos from, FramePos to) const {
    std::vector<std::int16_t> pcm;
    if (m_history.empty()) return pcm;
    const std::uint64_t ch = static_cast<std::uint64_t>(m_streams.info.channels);
    const std::uint64_t first = std::max(from * ch, OldestInHistory());
    const std::uint64_t last = std::min(to * ch, m_historyWritten);
    for (std::uint64_t k = first; k < last; ++k) pcm.push_back(m_history[k % m_history.size()]);
    return pcm;
}

}  // namespace vl4::engine
