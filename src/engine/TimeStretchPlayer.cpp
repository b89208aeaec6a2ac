#include "engine/TimeStretchPlayer.h"

#include <QObject>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<double> g_formantValue{vl4::engine::kFormantOneOverPitch};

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

    auto* rawDecode = decode.get();
    vl4::stretch::EngineSetup setup;
    setup.playMode = mode;
    setup.quality = quality;
    setup.channels = info.channels;
    setup.sampleRate = info.sampleRate;
    setup.maxReadFrames = kPlayerBlockFrames;
    setup.read = [rawDecode](float* buffer, long frames) {
        return ReadStreamFrames(rawDecode, buffer, frames, kPlayerBlockFrames);
    };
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
    if (notify) Post(m_pOwner, PLAYER_OPENED, 0);
    return kOpenOk;
}

int CTimeStretchPlayer::Close() {
    KillTimer();
    StopFeederThread();
    const int wasOpen = IsOpen();
    if (wasOpen) {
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
    if (m_feederThread.joinable()) m_feederThread.join();
    m_stopFlag = false;
    m_feederStarted = false;
}

double CTimeStretchPlayer::FormantFactorForPlay() const {
    if (!m_preserveFormant) return 1.0;
    const double v = g_formantValue.load();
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
        auto* rawDecode = s.hDecode.get();
        setup.read = [rawDecode](float* buffer, long frames) {
            return ReadStreamFrames(rawDecode, buffer, frames, kPlayerBlockFrames);
        };
        auto engine = vl4::stretch::CreateStretchEngine(setup);
        if (!engine) return 0;
        StopFeederThread();  // the old engine may be in use
        s.hEngine = std::move(engine);
    }

    const bool wasPlaying = s.hOutput->State() == kStatePlaying && m_feederStarted;
    StopFeederThread();
    std::vector<std::int16_t> tail;
    if (wasPlaying) tail = TakeFadeTail();

    s.hEngine->Reset();
    s.hEngine->SetParam(vl4::stretch::kParamPitchFactor, m_pitchFactor);
    s.hEngine->SetParam(vl4::stretch::kParamTimeFactor, m_timeFactor);
    s.hEngine->SetParam(vl4::stretch::kParamFormantFactor, FormantFactorForPlay());

    s.hOutput->Stop();
    s.hOutput->SetAttribute(vl4::audio::Attribute::Volume, m_volume.load());

    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    start -= start % frameBytes;
    if (m_lengthFrames > 0) start = std::min(start, m_lengthFrames * frameBytes);  // 0: length unknown
    m_startPos = start;
    m_playTimeFactor = m_timeFactor;
    s.hDecode->SetPositionBytes(start);

    m_historyWritten = 0;
    m_blockCounter = 0;
    m_renderedFrames = 0;
    m_feederDone = false;
    m_stopFlag = false;
    m_feederStarted = true;
    m_feederThread = std::thread([this, t = std::move(tail)]() mutable { FeederThread(std::move(t)); });

    s.hOutput->Play(false);

    m_suspendNotify = 1;
    m_timer.Stop();
    m_timer.Start(5, [this] { TimerProc(); });
    m_suspendNotify = 0;
    return 1;
}

void CTimeStretchPlayer::FeederThread(std::vector<std::int16_t> fadeTail) {
    // Below the UI and the audio thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);

    auto& s = *m_pStreams;
    const int ch = s.info.channels;
    const std::uint64_t startFrame = m_startPos.load() / (4u * static_cast<std::uint64_t>(ch));
    const std::uint64_t remaining = m_lengthFrames > startFrame ? m_lengthFrames - startFrame : 0;
    const auto total = static_cast<std::uint64_t>(static_cast<double>(remaining) * m_playTimeFactor.load());
    const std::size_t fadeFrames = fadeTail.size() / static_cast<std::size_t>(ch);
    const std::size_t rampFrames = static_cast<std::size_t>(s.info.sampleRate) * kRestartFadeMs / 1000;
    std::uint64_t done = 0;
    // A short first block gets the sound going quickly after a (re)start.
    long n = std::min<long>(1024, kFeederChunkFrames);
    bool ended = false;

    while (!m_stopFlag.load()) {
        if (total > 0 && done + static_cast<std::uint64_t>(n) > total) n = static_cast<long>(total - done);
        const long got = n > 0 ? s.hEngine->Process(s.pOut.data(), n) : 0;
        if (m_stopFlag.load()) break;
        if (got < 1) {
            ended = true;
            break;
        }
        const std::size_t samples = static_cast<std::size_t>(got) * static_cast<std::size_t>(ch);
        float* out = s.pOut.data();
        // Cross-fade: the old sound goes down while the new one comes up.
        if (fadeFrames > 0 && done < rampFrames) {
            for (long f = 0; f < got && done + static_cast<std::uint64_t>(f) < rampFrames; ++f) {
                const std::size_t k = static_cast<std::size_t>(done) + static_cast<std::size_t>(f);
                const float up = static_cast<float>(k) / static_cast<float>(rampFrames);
                for (int c = 0; c < ch; ++c) {
                    float v = out[f * ch + c] * up;
                    if (k < fadeFrames) v += (1.0f - up) * static_cast<float>(fadeTail[k * ch + c]) / 32767.0f;
                    out[f * ch + c] = v;
                }
            }
        }
        for (std::size_t i = 0; i < samples; ++i) s.pPcm[i] = ToPcm(out[i]);
        if (m_stopFlag.load()) break;
        const std::int64_t bytes = static_cast<std::int64_t>(samples) * 2;
        const std::int64_t put = s.hOutput->PutDataWait(s.pPcm.data(), static_cast<std::size_t>(bytes), &m_stopFlag);
        if (put > 0) RememberPushed(s.pPcm.data(), static_cast<std::size_t>(put / 2));
        if (put < bytes) break;  // stopped while waiting for room
        Post(m_pOwner, PLAYER_BLOCK, m_blockCounter.fetch_add(1));
        done += static_cast<std::uint64_t>(got);
        m_renderedFrames = done;
        if (total > 0 && done >= total) {
            ended = true;
            break;
        }
        n = kFeederChunkFrames;
    }
    if (ended) {
        Post(m_pOwner, PLAYER_BLOCK, -1);
        s.hOutput->EndOfData();
    }
    m_feederDone = true;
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
    s.hDecode->SetPositionBytes(0);
    s.hOutput->Stop();
    m_startPos = 0;
    m_suspendNotify = 0;
    return 1;
}

int CTimeStretchPlayer::TogglePause() {
    if (!IsOpen()) return 0;
    auto& out = *m_pStreams->hOutput;
    if (out.State() == kStatePlaying) {
        m_suspendNotify = 1;
        out.Pause();
    } else {
        m_suspendNotify = 0;
        out.Play(false);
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
    const std::uint64_t played = s.hOutput->PositionBytes();
    const double source = static_cast<double>(played * 2) / m_playTimeFactor.load();
    auto pos = static_cast<std::uint64_t>(source) + m_startPos.load();
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.info.channels) * 4;
    pos -= pos % frameBytes;
    if (m_lengthFrames > 0) pos = std::min(pos, m_lengthFrames * frameBytes);
    return static_cast<std::int64_t>(pos);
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
    if (auto* out = OutputStream()) out->Pause();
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
