/*
 * Drives playback from the owner's side: the decode stream, engine and push stream are built
 * together, and a renderer's feeder carries the song through them. Play, Stop and Close end the
 * feeder before they change what it works on. The tempo, pitch and formant setters only store
 * values, which reach the sound at the next Play or through ApplySettingsNow. Positions go the
 * other way: the device's output frame is mapped through the timeline to a song frame, then to
 * bytes of decoded float audio. While playing, a 5 ms timer posts ticks and state changes to the
 * owner.
 */
#include "engine/TimeStretchPlayer.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cmath>

using vl4::audio::AudioError;
using vl4::audio::kStatePlaying;
using vl4::engine::FramePos;
using namespace vl4::engine;

namespace vl4::engine {

// The callback holds the bare stream pointer, so the stream must outlive it. Its reads bypass the
// renderer, so no loop stops them.
stretch::ReadCallback ExportReadCallback(audio::DecodeStream* stream, long maxFrames) {
    return [stream, maxFrames](float* buffer, long frames) { return ReadStreamFrames(stream, buffer, frames, maxFrames); };
}

}  // namespace vl4::engine

namespace {

// Only the path is lowered, so `ext` must be given in lower case: "A.MP3" matches ".mp3". The size
// check keeps the index below from wrapping on a path shorter than the extension.
bool EndsWithLower(const std::string& path, const char* ext) {
    const std::size_t n = std::char_traits<char>::length(ext);
    if (path.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // std::tolower is undefined for negative values, which a plain char can hold for non-ASCII
        // bytes, hence the cast.
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ext[i]) return false;
    }
    return true;
}

}  // namespace

// The renderer keeps references to the streams struct, loops, timeline and notifier. The struct
// therefore stays the same object, and opening or closing a file only swaps what is in it.
CTimeStretchPlayer::CTimeStretchPlayer(QObject* owner, vl4::audio::AudioDevice* device)
    : m_device(device ? device : vl4::audio::DefaultDevice()),
      m_pOwner(owner),
      m_notify(owner),
      m_pStreams(std::make_unique<SPlayerStreams>()),
      m_renderer(std::make_unique<CStretchRenderer>(*m_pStreams, m_loops, m_timeline, m_notify, m_device)) {}

// The timer and the feeder both post to the owner, so they are ended before the owner is cleared.
CTimeStretchPlayer::~CTimeStretchPlayer() {
    KillTimer();
    m_renderer->Stop();
    m_pOwner = nullptr;
    m_notify.SetOwner(nullptr);
    Close();
}

int CTimeStretchPlayer::IsOpen() const {
    return m_pStreams->hDecode && m_pStreams->hEngine && m_pStreams->hOutput ? 1 : 0;
}

// A closed player reports 0, the same as a stopped one, which is why the queries below also ask
// IsOpen.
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

// Call only with the feeder stopped, because it uses all three. The engine goes before the decode
// stream that its reads draw on.
void CTimeStretchPlayer::ReleaseStreams() {
    auto& s = *m_pStreams;
    s.hOutput.reset();
    s.hEngine.reset();
    s.hDecode.reset();
    s.info = {};
    m_renderer->Release();
}

// An engine whose reads go through the renderer (it stops a run at a loop's end).
std::unique_ptr<vl4::stretch::ITimeStretchEngine> CTimeStretchPlayer::MakeEngine(int quality, int mode,
                                                                                const vl4::audio::StreamInfo& info) {
    vl4::stretch::EngineSetup setup;
    setup.playMode = mode;
    setup.quality = quality;
    setup.channels = info.channels;
    setup.sampleRate = info.sampleRate;
    setup.maxReadFrames = kPlayerBlockFrames;
    // Both callbacks hold the bare renderer pointer, so the engine must be released before the
    // renderer is destroyed.
    setup.read = [r = m_renderer.get()](float* buffer, long frames) { return r->ReadSource(buffer, frames); };
    setup.readAfterEnd = [r = m_renderer.get()](float* buffer, long frames) { return r->ReadAfterLimit(buffer, frames); };
    return vl4::stretch::CreateStretchEngine(setup);
}

// Everything is built in locals and moved into the shared struct once nothing can fail any more,
// so an error return leaves the player closed.
int CTimeStretchPlayer::Open(const std::string& path, int quality, int mode, int notify) {
    if (IsOpen()) return kOpenAlreadyOpen;
    KillTimer();
    m_renderer->Stop();
    ReleaseStreams();

    AudioError err = AudioError::Ok;
    auto decode = vl4::audio::DecodeStream::Open(path, vl4::audio::SampleFormat::Float32, &err);
    if (!decode) return kOpenCannotDecode;
    vl4::audio::StreamInfo info = decode->Info();
    if (info.channels < 1 || info.channels > 2) return kOpenBadChannels;
    // Exact length and seeking for MP3.
    if (EndsWithLower(path, ".mp3")) decode->Prescan();
    if (info.originalBits == 0) info.originalBits = 16;
    // Bytes to frames at 4 bytes a float sample: 8,000,000 bytes of stereo are 1,000,000 frames.
    // Read after the prescan, which makes an MP3's length exact.
    m_lengthFrames = decode->LengthBytes() / 4 / static_cast<std::uint64_t>(info.channels);

    auto engine = MakeEngine(quality, mode, info);
    if (!engine) return kOpenNoEngine;

    if (!m_device) return kOpenCannotDecode;
    auto output = m_device->CreatePushStream(info.sampleRate, info.channels, kPlayerLeadSeconds);
    if (!output) return kOpenCannotDecode;

    auto& s = *m_pStreams;
    s.info = info;
    s.hDecode = std::move(decode);
    s.hEngine = std::move(engine);
    s.hOutput = std::move(output);
    m_renderer->Open(m_lengthFrames);
    s.hOutput->SetAttribute(vl4::audio::Attribute::Volume, m_volume);
    // A quarter of a second or two device buffers, whichever is more (none on a test device).
    const int deviceBuffer = m_device->BufferFrames();
    // At 44100 Hz with a device buffer of 1024 frames, the quarter second wins (11025 against
    // 2048); with a buffer of 8192 the two buffers do (16384).
    s.hOutput->SetStartFrames(deviceBuffer > 0 ? static_cast<std::size_t>(std::max(deviceBuffer * 2, info.sampleRate / 4)) : 0);
    m_loops.NewStream(FrameBytes());  // the loops' changes were made for the stages of the last stream
    if (notify) m_notify.Post(PLAYER_OPENED, 0);
    return kOpenOk;
}

int CTimeStretchPlayer::Close() {
    KillTimer();
    m_renderer->Stop();
    const int wasOpen = IsOpen();
    if (wasOpen) {
        m_renderer->DropSeamsFrom(0);
        m_pStreams->hOutput->Stop();
        m_startFrame = 0;
    }
    ReleaseStreams();
    // Comes after the timer and the feeder have ended, so neither can queue another message behind
    // it.
    m_notify.DropQueued();
    return wasOpen;
}

void CTimeStretchPlayer::KillTimer() {
    if (!m_timer.IsRunning()) return;
    // A tick that begins while the timer is being stopped sees the flag and posts nothing. The
    // earlier value is put back, so a suspension already in force stays.
    const int previous = m_suspendNotify.exchange(1);
    m_timer.Stop();
    m_suspendNotify = previous;
}

// The settings the next Play starts with.
SRunSettings CTimeStretchPlayer::PlaySettings() const {
    SRunSettings r{m_timeFactor, m_pitchFactor, 1.0};
    // With formants kept at the one-over-pitch value, a pitch factor of 2 gives a formant factor
    // of 0.5.
    if (m_preserveFormant) r.formant = m_formantValue == kFormantOneOverPitch ? 1.0 / m_pitchFactor : m_formantValue;
    return r;
}

// Size of a decoded float frame, 8 bytes for stereo. It is for song positions only; the output is
// 16-bit and has its own frame size. The minimum of one channel keeps divisions by it valid when
// nothing is open.
std::uint64_t CTimeStretchPlayer::FrameBytes() const {
    return static_cast<std::uint64_t>(std::max(m_pStreams->info.channels, 1)) * 4;
}

// What must be queued before the sound starts: it also covers the scheduling delays seen.
void CTimeStretchPlayer::SetStartFrames() {
    const int deviceBuffer = m_device ? m_device->BufferFrames() : 0;
    if (deviceBuffer <= 0) return;
    const auto& s = *m_pStreams;
    // At 48000 Hz a measured delay of 200 ms asks for 400 ms, or 19200 frames; a delay of 10 ms
    // leaves the floor of 250 ms, or 12000. The delay may only be read while no feeder runs, so
    // Play calls this between the renderer's Stop and Start.
    const double ms = std::max(250.0, 2.0 * m_renderer->SchedulingDelayMs());
    s.hOutput->SetStartFrames(
        static_cast<std::size_t>(std::max<double>(deviceBuffer * 2.0, s.info.sampleRate * ms / 1000.0)));
}

// `start` is in bytes of decoded float audio. Returns 0 when nothing is open, when asked for 0
// while already playing with no seek under way, or when a new engine cannot be made.
int CTimeStretchPlayer::Play(std::uint64_t start) {
    if (!IsOpen()) return 0;
    auto& s = *m_pStreams;
    if (m_seeking.load() == 0 && start == 0 && s.hOutput->State() == kStatePlaying) return 0;

    // A re-creation that fails leaves everything as it was.
    if (m_recreateEngine.exchange(0) == 1) {
        auto engine = MakeEngine(m_quality, m_playMode, s.info);
        if (!engine) return 0;
        m_renderer->Stop();  // the old engine may be in use
        s.hEngine = std::move(engine);
    }

    // Read before the feeder is stopped below, since it decides between joining the sound still
    // queued and starting afresh.
    const bool wasPlaying = s.hOutput->State() == kStatePlaying && m_renderer->Started();
    m_renderer->Stop();
    // Seams and a loop-end pause still queued belong to the old course and would act on the new
    // one; Jump requires both to be gone.
    m_renderer->DropSeamsFrom(0);
    m_renderer->ClearPauseSync();
    // The division rounds down to a whole frame: byte 8004 of a stereo song is frame 1000. A start
    // past the end is pulled back to the song's length.
    FramePos frame = start / FrameBytes();
    if (m_lengthFrames > 0) frame = std::min(frame, m_lengthFrames);  // 0: length unknown
    m_startFrame = frame;
    s.hOutput->SetAttribute(vl4::audio::Attribute::Volume, m_volume);
    if (wasPlaying) {
        // The queued sound plays on until the new one joins it: no silence while the
        // engine renders the new start.
        m_renderer->Jump(frame, PlaySettings(), HeardOutputFrame());
    } else {
        // A fresh start: the old output is stopped and the timeline emptied before the new feeder
        // adds its first run, and the feeder is started before the output is asked to play.
        s.hOutput->Stop();
        SetStartFrames();
        m_timeline.Clear();
        m_renderer->Start(frame, PlaySettings(), {});
        s.hOutput->Play(false);
    }

    // Ticks are held back while the timer is restarted. Setting the flag to 0 afterwards also
    // lifts a suspension left by TogglePause.
    m_suspendNotify = 1;
    m_timer.Stop();
    m_timer.Start(5, [this] { TimerProc(); });
    m_suspendNotify = 0;
    return 1;
}

void CTimeStretchPlayer::TimerProc() {
    if (m_suspendNotify.load() == 1) return;
    if (!m_pOwner) return;
    m_notify.Post(PLAYER_TICK, 0);
    auto* out = m_pStreams->hOutput.get();
    if (out && m_seeking.load() == 0) {
        const int state = static_cast<int>(out->State());
        // The state is neither compared nor recorded during a seek, so a passing stop goes
        // unreported, while a change that lasts is posted by the first tick after it.
        if (state != m_lastState.load()) {
            m_lastState = state;
            m_notify.Post(PLAYER_STATE, state);
        }
    }
}

int CTimeStretchPlayer::Stop() {
    if (!IsOpen()) return 0;
    auto& s = *m_pStreams;
    m_suspendNotify = 1;
    m_timer.Stop();
    m_renderer->Stop();
    m_renderer->DropSeamsFrom(0);
    // The feeder reads this stream, so it is rewound only after the feeder has ended.
    s.hDecode->SetPositionBytes(0);
    s.hOutput->Stop();
    m_startFrame = 0;
    m_timeline.Clear();
    // What the timer and the feeder posted while playing is of that playing: the owner
    // must not act on it once stopped (a late tick would find the player stopped).
    m_notify.DropQueued();
    m_suspendNotify = 0;
    return 1;
}

int CTimeStretchPlayer::TogglePause() {
    if (!IsOpen()) return 0;
    auto& out = *m_pStreams->hOutput;
    if (out.State() == kStatePlaying) {
        // Suspends the timer's messages for as long as the pause lasts, so the owner gets no ticks
        // and no state message for it. Any state other than playing takes the resume branch.
        m_suspendNotify = 1;
        out.PauseFaded(kDeclickMs);
    } else {
        m_suspendNotify = 0;
        out.PlayFaded(kDeclickMs);
    }
    return 1;
}

// 0xFFFFFFFF leaves an option as it is. The values are only stored, for when Play re-creates the
// engine; Open uses its own arguments.
void CTimeStretchPlayer::SetProcessingOptions(std::uint32_t quality, std::uint32_t mode) {
    if (quality != 0xFFFFFFFFu) m_quality = static_cast<int>(quality);
    if (mode != 0xFFFFFFFFu) m_playMode = static_cast<int>(mode);
}

int CTimeStretchPlayer::SetPitch(double semitones, int cents) {
    // NaN fails both range comparisons, so it needs its own test. Semitones out of range are
    // refused, while cents are clamped in RunSettingsFor.
    if (std::isnan(semitones) || semitones < -24.0 || semitones > 24.0) return 0;
    m_pitchFactor = RunSettingsFor(100.0, semitones, cents, false, 1.0).pitch;
    return 1;
}

int CTimeStretchPlayer::SetTempo(double percent) {
    if (std::isnan(percent) || percent < 10.0 || percent > 400.0) return 0;
    // The factor is output duration over song duration: 200 % gives 0.5 and 50 % gives 2. Settings
    // are compared exactly, so this sum must stay the same as the one in RunSettingsFor.
    m_timeFactor = 1.0 / (percent / 100.0);
    return 1;
}

void CTimeStretchPlayer::SetFormantPreserve(int flag) {
    m_preserveFormant = flag ? 1 : 0;
    // The renderer keeps its own copy of the rule for the loops' passes; the run being heard
    // changes only through Play or ApplySettingsNow.
    m_renderer->SetFormantRule(m_preserveFormant != 0, m_formantValue);
}

void CTimeStretchPlayer::SetFormantValue(double value) {
    m_formantValue = value;
    m_renderer->SetFormantRule(m_preserveFormant != 0, m_formantValue);
}

// A volume set while closed is dropped, not remembered. One set while open is applied again by
// later calls of Open and Play.
void CTimeStretchPlayer::SetVolume(float volume) {
    if (!IsOpen()) return;
    m_volume = volume;
    m_pStreams->hOutput->SetAttribute(vl4::audio::Attribute::Volume, volume);
}

void CTimeStretchPlayer::SetChannelMode(int leftOff, int rightOff) {
    if (!IsOpen()) return;
    float pan;
    // Both sides off cannot be expressed as a pan, so the current pan stays. The pan is not
    // stored, and Open does not set it on a new output stream.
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
    // Uses the tempo last set, even if it is not heard yet, and counts no loop passes: 1,000,000
    // frames at 200 % give 500,000.
    return static_cast<std::int64_t>(static_cast<double>(m_lengthFrames) * m_timeFactor);
}

int CTimeStretchPlayer::GetSampleRate() const { return IsOpen() ? m_pStreams->info.sampleRate : 0; }
int CTimeStretchPlayer::GetChannels() const { return IsOpen() ? m_pStreams->info.channels : 0; }

// The output frame being heard, and the song frame it plays.
FramePos CTimeStretchPlayer::HeardOutputFrame() const {
    const auto* out = m_pStreams->hOutput.get();
    // Divides by the output's own frame size, not FrameBytes, because the queued audio is 16-bit.
    return out ? out->PositionBytes() / static_cast<std::uint64_t>(out->BytesPerFrame()) : 0;
}

FramePos CTimeStretchPlayer::HeardSongFrame() const {
    const FramePos frame = m_timeline.SourceAt(HeardOutputFrame(), m_startFrame);
    // Keeps the reported position from passing the song's end; a length of 0 means unknown and
    // sets no bound.
    return m_lengthFrames > 0 ? std::min(frame, m_lengthFrames) : frame;
}

std::int64_t CTimeStretchPlayer::GetPositionBytes() const {
    if (!IsOpen()) return 0;
    // The same unit as Play's argument, so a position read here can be handed back to Play.
    return static_cast<std::int64_t>(HeardSongFrame() * FrameBytes());
}

double CTimeStretchPlayer::GetPositionSeconds() const {
    if (!IsOpen()) return 0.0;
    return m_pStreams->hDecode->BytesToSeconds(static_cast<std::uint64_t>(GetPositionBytes()));
}

double CTimeStretchPlayer::BytesToSeconds(std::uint64_t bytes) const {
    return IsOpen() ? m_pStreams->hDecode->BytesToSeconds(bytes) : 0.0;
}

std::int64_t CTimeStretchPlayer::SecondsToBytes(double seconds) const {
    // Written as a negation so that NaN is refused along with negative times.
    if (!IsOpen() || !(seconds >= 0)) return -1;
    return static_cast<std::int64_t>(m_pStreams->hDecode->SecondsToBytes(seconds));
}

void CTimeStretchPlayer::PauseOutput() {
    // Unlike TogglePause this leaves the timer's messages on, so the owner is still told of the
    // state change.
    if (auto* out = OutputStream()) out->PauseFaded(kDeclickMs);
}

void CTimeStretchPlayer::SetLoopSpans(const std::vector<SLoopSpan>& spans) {
    m_loops.SetSpans(spans);
}

void CTimeStretchPlayer::SetLoopRules(std::shared_ptr<ILoopRules> rules) {
    m_renderer->SetLoopRules(std::move(rules));
}

long CTimeStretchPlayer::HeardLoopAnswer() const {
    if (!IsOpen()) return -1;
    return m_timeline.HeardAnswer(HeardOutputFrame());
}

int CTimeStretchPlayer::IsInLoopDelay() const {
    if (!IsOpen()) return 0;
    return m_timeline.InDelayAt(HeardOutputFrame()) ? 1 : 0;
}

void CTimeStretchPlayer::EndLoopDelay() {
    if (!IsOpen()) return;
    m_renderer->RequestEndDelay();
}

// Returns 0 when the settings cannot be changed in the running sound: nothing open or started, an
// engine re-creation pending, or the output neither playing nor stalled. They then wait for the
// next Play. Returns 1 when a switch was requested or none is needed.
int CTimeStretchPlayer::ApplySettingsNow() {
    if (!IsOpen() || !m_renderer->Started() || m_recreateEngine.load() != 0) return 0;
    const int state = OutputState();
    if (state != kStatePlaying && state != vl4::audio::kStateStalled) return 0;
    const SRunSettings wanted = PlaySettings();
    // A switch asked for and not yet started is the one to compare with (changed or
    // taken back before the feeder got to it).
    if (const auto asked = m_renderer->SwitchUnderWay()) {
        // Say 100 % is heard, 120 % was asked for, and the tempo goes back to 100 % before the
        // feeder acts. Compared with what is heard, nothing would seem to change and 120 % would
        // still come; compared with the request, the return to 100 % is sent.
        if (!(wanted == *asked)) m_renderer->RequestSwitch(wanted);
        return 1;
    }
    // Nothing to change when the last change under way, or else what is heard, has
    // these settings; a loop's passes rendered ahead keep their own settings.
    const auto target = m_timeline.SettingsAt(HeardOutputFrame());
    if (!target || target->delay) {
        // Just started, or in the silence before a pass: the settings last rendered count.
        if (wanted == m_renderer->RenderedSettings()) return 1;
    } else if (wanted == SRunSettings{target->timeFactor, target->pitch, target->formant}) {
        return 1;
    }
    m_renderer->RequestSwitch(wanted);
    return 1;
}

int CTimeStretchPlayer::GetBitsPerSample() const {
    // 16 stands in both for a closed player and for a codec that gives no bit depth.
    if (!IsOpen()) return 16;
    const int bits = Info().originalBits;
    return bits > 0 ? bits : 16;
}

vl4::audio::EffectChain* CTimeStretchPlayer::OutputEffects() {
    auto* out = OutputStream();
    // The chain belongs to the open output stream, so fetch it again after a Close or Open instead
    // of keeping the pointer.
    return out ? &out->Effects() : nullptr;
}
