// A tempo change from 100 % to 70 % while a song plays at Best quality, made through
// the playback rules as the tempo buttons make it, on an output device that plays in
// real time (a thread takes one device period of frames at each period's time).
// T: from the change until the device takes the first frame at the new tempo.
// G: the longest silent stretch the device took around the change.
// Last line: "tempo change ms T, gap ms G" (medians).
#include "engine/TimeStretchPlayer.h"
#include "platform/audio/FakeAudioDevice.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 44100;
constexpr int kPeriodFrames = 1024;  // the device's callback period

bool WriteSong(const std::string& path, int seconds) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> block(kRate * 2);
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < kRate; ++i) {
            const double t = (static_cast<double>(s) * kRate + i) / kRate;
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 196 * t) + 0.2 * std::sin(2 * M_PI * 587 * t));
            block[2 * i] = v;
            block[2 * i + 1] = v * 0.7f;
        }
        sf_writef_float(f, block.data(), kRate);
    }
    sf_close(f);
    return true;
}

// The window as the rules see it: the position slider follows the player, the rest shows nothing.
class Window : public IPlaybackWindow {
public:
    explicit Window(const ISongPlayer& player) : m_player(player) {}
    void ShowChartPosition(double, int) override {}
    void RefreshChart(int) override {}
    std::int64_t GetPositionSlider() const override {
        return practise::BytesToSlider(static_cast<std::uint64_t>(std::max<std::int64_t>(0, m_player.GetPositionBytes())));
    }
    void SetPositionSlider(std::int64_t) override {}
    void SetPitchSlider(int) override {}
    void SetTempoSlider(int) override {}
    void SetPitchText(const std::string&) override {}
    void SetTempoText(const std::string&) override {}
    void SetPositionText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetTuningText(const std::string&) override {}
    void ApplyEqSettings(const std::string&, const CEqSettings&, int) override {}
    void SetVocalLevel(int, int) override {}
    bool IsSongRepeatOn() const override { return false; }
    void RecordProjectStep() override {}
    void BeginLoopGapWait(int) override {}
    void EndLoopGapWait() override {}
    bool IsLoopControlsOn() const override { return true; }
    void ShowLoopControls(bool, const std::string&) override {}
    std::string GetDefaultPresetName() const override { return "Flat"; }
    void ShowPlayMode(int) override {}
    void ShowFormant(bool, bool) override {}
    void SetVolumeText(const std::string&) override {}
    void ShowChannels(bool, bool) override {}

private:
    const ISongPlayer& m_player;
};

// What the device took: one flag a frame (silent or not) and when each period was taken.
struct DeviceLog {
    std::mutex lock;
    std::vector<std::uint8_t> silent;
    std::vector<std::pair<Clock::time_point, std::size_t>> periods;  // time, first frame
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string path = folder + "/vl4-tempo-" + std::to_string(getpid()) + ".wav";
    if (!WriteSong(path, 120)) return 1;

    vl4::audio::FakeAudioDevice device;
    device.Init();
    std::vector<double> changeMs, gapMs;
    {
        CTimeStretchPlayer player(nullptr, &device);
        if (player.Open(path, practise::kQualityBest, practise::kModePerformance, 0) != 0) return 1;
        CSongMarks marks;
        marks.InitEqSettings(CEqSettings::kKindEq);
        marks.SetSongLength(player.GetLengthSeconds());
        Window window(player);
        CPlaybackRules rules(&player, marks, window);
        rules.m_songSeconds = player.GetLengthSeconds();
        rules.UseProcessingQuality(practise::kQualityBest);
        rules.ApplySoundOptions();
        rules.SetVolume(100);
        rules.OnPlay();

        DeviceLog log;
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            auto next = Clock::now();
            const auto period = std::chrono::microseconds(1000000LL * kPeriodFrames / kRate);
            while (!stop.load()) {
                next += period;
                std::this_thread::sleep_until(next);
                const auto at = Clock::now();
                const std::vector<float> out = device.Advance(kPeriodFrames);
                device.ClearOutput();
                std::lock_guard<std::mutex> g(log.lock);
                log.periods.emplace_back(at, log.silent.size());
                for (std::size_t i = 0; i + 1 < out.size(); i += 2)
                    log.silent.push_back(std::fabs(out[i]) < 1e-4f && std::fabs(out[i + 1]) < 1e-4f);
            }
        });

        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // steady playback first
        for (int round = 0; round < 16; ++round) {
            const auto t0 = Clock::now();
            rules.SetTempoValue(7000);
            const auto t1 = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            {
                std::lock_guard<std::mutex> g(log.lock);
                double first = -1.0;
                std::size_t from = 0, to = log.silent.size();
                for (std::size_t p = 0; p < log.periods.size(); ++p) {
                    const auto& [at, frame0] = log.periods[p];
                    if (at < t0) from = frame0;  // the period before the change
                    if (at <= t1 || first >= 0) continue;
                    const std::size_t end = p + 1 < log.periods.size() ? log.periods[p + 1].second : log.silent.size();
                    for (std::size_t i = frame0; i < end; ++i)
                        if (!log.silent[i]) {
                            first = Ms(at - t0);
                            break;
                        }
                }
                std::size_t run = 0, longest = 0;
                for (std::size_t i = from; i < to; ++i) {
                    run = log.silent[i] ? run + 1 : 0;
                    longest = std::max(longest, run);
                }
                if (round > 0 && first >= 0) {  // the first change warms the caches
                    changeMs.push_back(first);
                    gapMs.push_back(1000.0 * static_cast<double>(longest) / kRate);
                }
            }
            rules.SetTempoValue(10000);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        stop = true;
        audio.join();
        rules.OnStop();
    }
    std::remove(path.c_str());
    if (changeMs.empty()) {
        std::printf("tempo change: the device never played the new tempo\n");
        return 1;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
    };
    std::printf("changes %zu: new tempo after %.1f to %.1f ms; longest gap %.1f ms\n", changeMs.size(),
                *std::min_element(changeMs.begin(), changeMs.end()), *std::max_element(changeMs.begin(), changeMs.end()),
                *std::max_element(gapMs.begin(), gapMs.end()));
    std::printf("tempo change ms %.1f, gap ms %.1f\n", median(changeMs), median(gapMs));
    return 0;
}
