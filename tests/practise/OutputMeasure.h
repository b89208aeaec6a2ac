#pragma once
// Practising heard through the real output path: a generated click-and-tone song,
// the real player and playback rules on an SDL device whose "disk" driver writes
// every frame it plays to a file, and the measures taken on that file.
//
// The song (44.1 kHz mono, 16-bit): a quiet tone whose pitch names each half second,
// a little noise (so that any 8 samples in a row occur once), and a 3 ms click every
// 125 ms from 62.5 ms on. Played at 100 % the output is the song sample for sample,
// so stretches of it map back to song frames exactly; at other tempi the clicks do.
#include <QCoreApplication>
#include <QObject>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/TimeStretchPlayer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/ui/Messages.h"
#include "practise/PlaybackRules.h"
#include "practise/SongMarks.h"

namespace output_measure {

inline constexpr int kRate = 44100;
inline constexpr double kClickFirst = 0.0625;
inline constexpr double kClickEvery = 0.125;

inline double ClickTime(int k) { return kClickFirst + kClickEvery * k; }

// The song's samples (16-bit values).
inline std::vector<std::int16_t> MakeSong(double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> s(frames);
    std::uint32_t noise = 12345;
    double phase = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int half = static_cast<int>(t / 0.5);
        phase += 2.0 * M_PI * (300.0 + 60.0 * half) / kRate;
        double v = 0.1 * std::sin(phase);
        noise = noise * 1664525u + 1013904223u;
        v += 0.004 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
        const double sinceClick = std::fmod(t - kClickFirst + kClickEvery, kClickEvery);
        if (t >= kClickFirst && sinceClick < 0.003) v += 0.7 * std::sin(2.0 * M_PI * 2000.0 * sinceClick);
        s[i] = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 0.99997) * 32768.0));
    }
    return s;
}

inline bool WriteSong(const std::string& path, const std::vector<std::int16_t>& song) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_writef_short(f, song.data(), static_cast<sf_count_t>(song.size()));
    sf_close(f);
    return true;
}

// Sets an environment variable for the life of the object.
class Env {
public:
    Env(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~Env() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// The window's part as far as the rules need it. The equaliser's left preamp and the
// vocal level act on one gain stage of the output (attached with Attach), set as the
// real stages are: at once unless only shown, or by the change made at its frame.
class Window : public IPlaybackWindow {
public:
    std::int64_t positionSlider = 0;
    bool inGap = false;
    int gapBegins = 0;
    bool repeatOn = false;
    // Each tempo text shown, with the output frame being heard then.
    std::vector<std::pair<std::string, std::uint64_t>> tempoTexts;
    std::function<std::uint64_t()> heardFrame;

    void Attach(vl4::audio::EffectChain* effects) {
        chain = effects;
        stage = chain->AddGain(vl4::audio::ChannelSelect::All);
    }
    static float EqGain(const CEqSettings& eq) {
        return eq.HasValues() ? static_cast<float>(std::pow(10.0, eq.Get(CEqSettings::kPreampLeft) / 20.0)) : 1.0f;
    }
    static float VocalGain(int level) { return 1.0f - static_cast<float>(level) / 512.0f; }
    void ApplyEqSettings(const std::string&, const CEqSettings& eq, int displayOnly) override {
        if (displayOnly) return;
        eqGain = EqGain(eq);
        if (chain) chain->SetGain(stage, eqGain * vocalGain);
    }
    void SetVocalLevel(int level, int displayOnly) override {
        if (displayOnly) return;
        vocalGain = VocalGain(level);
        if (chain) chain->SetGain(stage, eqGain * vocalGain);
    }
    std::function<void()> SoundChangeAt(const CEqSettings& eq, int level) override {
        if (!chain) return {};
        return [c = chain, id = stage, g = EqGain(eq) * VocalGain(level)] { c->SetGain(id, g); };
    }
    void SetTempoText(const std::string& text) override {
        tempoText = text;
        tempoTexts.emplace_back(text, heardFrame ? heardFrame() : 0);
    }
    void ShowChartPosition(double, int) override {}
    void RefreshChart(int) override {}
    std::int64_t GetPositionSlider() const override { return positionSlider; }
    void SetPositionSlider(std::int64_t p) override { positionSlider = p; }
    void SetPitchSlider(int c) override { pitchSlider = c; }
    void SetTempoSlider(int t) override { tempoSlider = t; }
    void SetPitchText(const std::string& t) override { pitchText = t; }
    void SetPositionText(const std::string& t) override { positionText = t; }
    void SetStatusText(const std::string& t) override { statusText = t; }
    void SetTuningText(const std::string&) override {}
    // What the controls show now.
    std::string tempoText, pitchText, positionText, statusText;
    int tempoSlider = 10000, pitchSlider = 0;
    int gapSliceMs = 0;

private:
    vl4::audio::EffectChain* chain = nullptr;
    vl4::audio::StageId stage = vl4::audio::kNoStage;
    float eqGain = 1.0f, vocalGain = 1.0f;

public:
    bool IsSongRepeatOn() const override { return repeatOn; }
    void RecordProjectStep() override {}
    void BeginLoopGapWait(int sliceMs) override {
        inGap = true;
        ++gapBegins;
        gapSliceMs = sliceMs;
    }
    void EndLoopGapWait() override { inGap = false; }
    bool IsLoopControlsOn() const override { return true; }
    void ShowLoopControls(bool, const std::string&) override {}
    std::string GetDefaultPresetName() const override { return "Flat"; }
    void ShowPlayMode(int) override {}
    void ShowFormant(bool, bool) override {}
    void SetVolumeText(const std::string&) override {}
    void ShowChannels(bool, bool) override {}
};

// Hands the player's notices to the rules, as the main window does.
class Owner : public QObject, public vl4::ui::MessageHandler {
public:
    CPlaybackRules* rules = nullptr;
    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM w, vl4::ui::LPARAM l) override {
        if (msg == vl4::engine::WM_PLAYER_NOTIFY && rules) rules->OnPlayerNotify(static_cast<int>(w), static_cast<long>(l));
        return 0;
    }
};

struct LoopSetup {
    double start = 0, end = 0;
    int tempo = 10000;  // hundredths of a percent
    int repeat = -1;
    int delay = 0;      // seconds
    int pitch = 0;      // cents
    int bypass = 0;
    int stOff = 1, stStart = 10000, stEnd = 10000, stPercent = 0;
    double preampDb = 0.0;  // the loop's equaliser: its left preamp
    int vocalLevel = 0;
};

// A song, the real player on the disk driver, the rules; Run plays for a while of
// wall-clock time while the UI's events are served; Finish closes the device and reads
// what it played (left channel).
class Session {
public:
    Session(const std::string& folder, int bufferFrames, const std::vector<std::int16_t>& song, int quality = 301)
        : m_file(folder + "/played-" + std::to_string(bufferFrames) + ".raw"),
          m_driver("SDL_AUDIODRIVER", "disk"),
          m_diskFile("SDL_DISKAUDIOFILE", m_file) {
        const std::string path = folder + "/song.wav";
        ok = WriteSong(path, song);
        device = vl4::audio::CreateSdlDevice();
        vl4::audio::DeviceConfig cfg;
        cfg.sampleRate = kRate;
        cfg.channels = 2;
        cfg.bufferFrames = bufferFrames;
        ok = ok && device->Init(cfg) == vl4::audio::AudioError::Ok && device->DriverName() == "disk";
        if (!ok) return;
        player = std::make_unique<CTimeStretchPlayer>(&owner, device.get());
        ok = player->Open(path, quality, 200, 0) == 0;
        if (!ok) return;
        player->SetProcessingOptions(static_cast<std::uint32_t>(quality), 200);
        player->SetVolume(1.0f);
        marks.InitEqSettings(2);
        const double length = static_cast<double>(song.size()) / kRate;
        marks.SetSongLength(length);
        rules = std::make_unique<CPlaybackRules>(player.get(), marks, window);
        rules->SetSongSeconds(length);
        owner.rules = rules.get();
        window.heardFrame = [p = player.get()] {
            auto* o = p->OutputStream();
            return o ? o->PositionBytes() / static_cast<std::uint64_t>(o->BytesPerFrame()) : 0;
        };
    }
    ~Session() {
        owner.rules = nullptr;
        if (player) player->Close();
        if (device) device->Free();
    }

    void AddLoop(const LoopSetup& l) {
        SLoopValues v;
        v.tempo = l.tempo;
        v.pitch = l.pitch;
        v.bypass = l.bypass;
        v.repeatCount = l.repeat;
        v.delay = l.delay;
        v.stOff = l.stOff;
        v.stStartTempo = l.stStart;
        v.stEndTempo = l.stEnd;
        v.stPercentChange = l.stPercent;
        CEqSettings eq;
        eq.Init(CEqSettings::kKindEq);
        eq.Set(CEqSettings::kPreampLeft, static_cast<float>(l.preampDb));
        v.eq = &eq;
        v.vrLevel = l.vocalLevel;
        marks.SetNewLoopStart(l.start, v);
        marks.SetNewLoopEnd(l.end, v);
    }
    void PlayFrom(double seconds) {
        rules->JumpToPosition(seconds, 0);
        rules->OnPlay();
    }
    void Run(double seconds, const std::function<bool()>& until = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            if (until && until()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Runs until `seconds` more of the output have been heard: the device's pace, not the
    // clock's (a busy machine's disk driver plays slower), within a generous deadline.
    void Hear(double seconds) {
        const auto until = window.heardFrame() + static_cast<std::uint64_t>(seconds * kRate);
        Run(60.0, [&] { return window.heardFrame() >= until; });
    }
    // Stops, closes the device and returns the left channel of all it played.
    std::vector<float> Finish() {
        rules->OnStop();
        QCoreApplication::processEvents();
        owner.rules = nullptr;
        player->Close();
        device->Free();
        std::vector<float> left;
        FILE* f = std::fopen(m_file.c_str(), "rb");
        if (!f) return left;
        float frame[2];
        while (std::fread(frame, sizeof(float), 2, f) == 2) left.push_back(frame[0]);
        std::fclose(f);
        std::remove(m_file.c_str());
        return left;
    }

    bool ok = false;
    std::unique_ptr<vl4::audio::AudioDevice> device;
    Owner owner;
    Window window;
    CSongMarks marks;
    std::unique_ptr<CTimeStretchPlayer> player;
    std::unique_ptr<CPlaybackRules> rules;

private:
    std::string m_file;
    Env m_driver, m_diskFile;
};

// Output frames where a click starts. A click is a stretch where the level (mean of
// 1 ms) stays above 0.1 (gaps under 15 ms bridged) and peaks above 0.13; it starts
// where the level first reaches 80 % of its peak. The stretcher smears a click a little
// ahead of itself, echoes it, and lowers it when it speeds up; 80 % of the peak and a
// pause after each click keep clear of all three.
inline std::vector<std::size_t> Onsets(const std::vector<float>& out) {
    constexpr std::size_t kWindow = kRate / 1000;
    std::vector<double> level(out.size(), 0.0);
    double sum = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        sum += std::fabs(out[i]);
        if (i >= kWindow) sum -= std::fabs(out[i - kWindow]);
        level[i] = sum / kWindow;
    }
    std::vector<std::size_t> onsets;
    const auto bridge = static_cast<std::size_t>(kRate * 0.015);
    for (std::size_t i = 0; i < level.size();) {
        if (level[i] < 0.1) {
            ++i;
            continue;
        }
        std::size_t end = i, below = 0;
        double peak = 0.0;
        for (std::size_t j = i; j < level.size() && below < bridge; ++j) {
            peak = std::max(peak, level[j]);
            below = level[j] < 0.1 ? below + 1 : 0;
            end = j + 1;
        }
        if (peak > 0.13) {
            std::size_t j = i;
            while (j < end && level[j] < 0.8 * peak) ++j;
            onsets.push_back(j);
            // The stretcher's echo of a click comes within 35 ms; clicks come 62.5 ms
            // apart even at twice the speed.
            end = std::max(end, j + static_cast<std::size_t>(kRate * 0.035));
        }
        i = end;
    }
    return onsets;
}

// The worst difference (ms) between the time from a click in one pass to the same
// click in the next and what the loop's length and the passes' tempi give; -1 when
// the clicks do not come `perPass` a pass (a click from past the loop's end was heard,
// or one is missing). expectedMs(n, k): from click k of pass n to click k of pass n + 1;
// clickSpacingMs(n): between the clicks of pass n.
inline double SeamErrorMs(const std::vector<std::size_t>& onsets, int perPass, int passes,
                          const std::function<double(int, int)>& expectedMs,
                          const std::function<double(int)>& clickSpacingMs) {
    if (static_cast<int>(onsets.size()) < perPass * passes) return -1.0;
    double worst = 0.0;
    for (int n = 0; n < passes; ++n) {
        for (int k = 1; k < perPass; ++k) {
            const double d = (static_cast<double>(onsets[n * perPass + k]) - onsets[n * perPass + k - 1]) * 1000.0 / kRate;
            if (std::fabs(d - clickSpacingMs(n)) > 0.25 * clickSpacingMs(n)) return -1.0;
        }
        if (n + 1 < passes) {
            for (int k = 0; k < perPass; ++k) {
                const double d = (static_cast<double>(onsets[(n + 1) * perPass + k]) - onsets[n * perPass + k]) * 1000.0 / kRate;
                worst = std::max(worst, std::fabs(d - expectedMs(n, k)));
            }
        }
    }
    return worst;
}

// From click k of a pass at `tempoPercent` to click k of the next pass at `nextPercent`
// (and a delay between), for a loop [start, end) in seconds with clicks from `firstClick`.
inline double PassToPassMs(double start, double end, double firstClick, int k, double tempoPercent,
                           double nextPercent, double delayMs = 0.0) {
    const double a = static_cast<double>(static_cast<std::int64_t>((start + 0.0001) * kRate));
    const double b = static_cast<double>(static_cast<std::int64_t>(end * kRate));
    const double c = (firstClick + kClickEvery * k) * kRate;
    return ((b - c) * 100.0 / tempoPercent + (c - a) * 100.0 / nextPercent) * 1000.0 / kRate + delayMs;
}

// Stretches of the output that are the song sample for sample (100 % tempo).
struct ExactRun {
    std::size_t out = 0, src = 0, length = 0;
};
inline std::vector<ExactRun> ExactRuns(const std::vector<float>& out, const std::vector<std::int16_t>& song,
                                       std::size_t minLength = 2000) {
    constexpr int kKey = 8;
    auto keyAt = [](const std::int16_t* p) {
        std::uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < kKey; ++i) h = (h ^ static_cast<std::uint16_t>(p[i])) * 1099511628211ull;
        return h;
    };
    std::unordered_map<std::uint64_t, std::size_t> index;
    for (std::size_t i = 0; i + kKey <= song.size(); ++i) index.emplace(keyAt(&song[i]), i);
    std::vector<std::int16_t> q(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        q[i] = static_cast<std::int16_t>(std::lround(std::clamp(out[i], -1.0f, 0.99997f) * 32768.0f));
    std::vector<ExactRun> runs;
    for (std::size_t o = 0; o + kKey <= q.size();) {
        bool silent = true;
        for (int i = 0; i < kKey; ++i) silent = silent && q[o + i] == 0;
        auto it = silent ? index.end() : index.find(keyAt(&q[o]));
        if (it == index.end()) {
            ++o;
            continue;
        }
        std::size_t n = 0;
        while (o + n < q.size() && it->second + n < song.size() && q[o + n] == song[it->second + n]) ++n;
        if (n >= minLength) runs.push_back({o, it->second, n});
        o += std::max<std::size_t>(n, 1);
    }
    return runs;
}

// The longest stretch of digital silence (ms) between frames `from` and `to`.
inline double LongestSilenceMs(const std::vector<float>& out, std::size_t from, std::size_t to) {
    std::size_t best = 0, cur = 0;
    for (std::size_t i = from; i < std::min(to, out.size()); ++i) {
        cur = out[i] == 0.0f ? cur + 1 : 0;
        best = std::max(best, cur);
    }
    return best > 1 ? best * 1000.0 / kRate : 0.0;
}

// The level (dB full scale) of the click that starts at output frame `onset`: the
// highest mean of 1 ms of the signal's magnitude from 1 ms before it to 10 ms after
// (a click slowed to half speed lasts about 6 ms).
inline double ClickLevelDb(const std::vector<float>& out, std::size_t onset) {
    constexpr std::size_t kWindow = kRate / 1000;
    const std::size_t from = onset > 2 * kWindow ? onset - 2 * kWindow : 0;
    const std::size_t to = std::min(out.size(), onset + 10 * kWindow);
    double sum = 0.0, peak = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += std::fabs(out[i]);
        if (i >= from + kWindow) sum -= std::fabs(out[i - kWindow]);
        if (i + 1 >= from + kWindow) peak = std::max(peak, sum / kWindow);
    }
    return 20.0 * std::log10(std::max(peak, 1e-9));
}

// The largest step from one sample to the next between frames `from` and `to`: a cut
// that is not faded or cross-faded shows as a step far above the song's own.
inline double LargestStep(const std::vector<float>& out, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, out.size()); ++i)
        step = std::max(step, static_cast<double>(std::fabs(out[i] - out[i - 1])));
    return step;
}

// The first and the last frame that is not digital silence (0 and 0 when all is).
inline std::pair<std::size_t, std::size_t> SoundSpan(const std::vector<float>& out) {
    std::size_t first = 0, last = out.size();
    while (first < out.size() && out[first] == 0.0f) ++first;
    while (last > first && out[last - 1] == 0.0f) --last;
    return {first, last};
}

}  // namespace output_measure
