// A tempo change from 100 % to 70 % while a song plays at Best quality, made as a
// user makes it: the main window's tempo slider is dragged there and let go (the
// tempo reset button brings it back between changes). The window runs offscreen
// with the real player on an output device that plays in real time (a thread
// takes one device period of frames at each period's time).
// T: from the release until the device takes the first frame at the new tempo. At
// 100 % the player hands out the song sample for sample, so the first frame after the
// release that is no longer the song's next frame is where the new tempo begins.
// G: the longest silent stretch the device took around the change.
// Last line: "tempo change ms T, gap ms G" (medians).
#include <QApplication>
#include <QSlider>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "OutputMeasure.h"
#include "engine/TimeStretchPlayer.h"
#include "common/ToolHelpers.h"
#include "mainwindow/Services.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/sys/IniFile.h"
#include "practise/CommandIds.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"
#include "songfiles/SongFilesController.h"

namespace {

using Clock = std::chrono::steady_clock;
using output_measure::kRate;
constexpr int kPeriodFrames = 1024;  // the device's callback period
constexpr int kTempoSlider = 1505;

// The audio layer over the bench's device.
class BenchAudioLayer : public vl4::mw::AudioLayerService {
public:
    explicit BenchAudioLayer(vl4::audio::FakeAudioDevice& device) : m_device(device) {}
    std::uint32_t GetVersion() override { return vl4::mw::kAudioLayerVersionHigh << 16; }
    bool Init(int, int, QObject*) override { return m_device.Init() == vl4::audio::AudioError::Ok; }
    int ErrorGetCode() override { return 0; }
    void Free() override {}
    vl4::audio::AudioDevice* Device() override { return &m_device; }

private:
    vl4::audio::FakeAudioDevice& m_device;
};

// What the device took (left channel) and when each period was taken.
struct DeviceLog {
    std::mutex lock;
    std::vector<float> left;
    std::vector<std::pair<Clock::time_point, std::size_t>> periods;  // time, first frame
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs the window's events for a while, as its event loop would.
void RunFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const std::string temp = folder + "/temp";
    std::filesystem::create_directories(temp);
    const std::string song = folder + "/tempo-song.wav";
    const auto samples = output_measure::MakeSong(24.0);
    if (!output_measure::WriteSong(song, samples)) return 1;
    AppContext context;
    context.settingsPath = folder + "/Veltrano4.ini";
    for (const char* key : {"TempFilePath", "ProjectFilePath", "AudioFilePath"})
        vl4::sys::WriteProfileString(kSettingsSection, key, temp, context.settingsPath);
    context.untitledWavPath = temp + "/Untitled.wav";
    WriteEmptyWav(context.untitledWavPath);
    context.processingQuality = practise::kQualityBest;

    vl4::audio::FakeAudioDevice device;
    vl4::mw::MainWindowServices services = vl4::mw::MakeProgramServices();
    services.audio = std::make_shared<BenchAudioLayer>(device);
    services.makePlayer = [&device](QObject* owner) {
        return std::unique_ptr<ISongPlayer>(std::make_unique<CTimeStretchPlayer>(owner, &device));
    };
    std::vector<double> changeMs, gapMs, releaseMs;
    std::vector<Clock::time_point> changes;
    DeviceLog log;
    {
        CVeltrano4Dlg dlg(context, -1, -1, nullptr, services);
        if (!dlg.OnInitDialog()) return 1;
        dlg.Files().OpenPathByType(song);
        if (!dlg.Player() || !dlg.Player()->IsOpen()) return 1;
        auto* tempo = static_cast<QSlider*>(dlg.Control(kTempoSlider));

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
                log.periods.emplace_back(at, log.left.size());
                for (std::size_t i = 0; i + 1 < out.size(); i += 2) log.left.push_back(out[i]);
            }
        });

        dlg.OnCommand(cmd::OnPlay);
        RunFor(600);  // steady playback first
        for (int round = 0; round < 16; ++round) {
            // The drag: the thumb goes down to 70 % and is let go.
            tempo->setSliderDown(true);
            tempo->setSliderPosition(7000);
            RunFor(50);
            const auto t0 = Clock::now();
            tempo->setSliderDown(false);  // the release changes the tempo
            const auto t1 = Clock::now();
            RunFor(400);
            if (round > 0) {  // the first change warms the caches
                changes.push_back(t0);
                releaseMs.push_back(Ms(t1 - t0));
            }
            if (dlg.Rules()->GetTempo() != 7000) {
                std::printf("tempo change: the slider's release did not change the tempo\n");
                break;
            }
            dlg.OnCommand(cmd::OnTempoReset);
            RunFor(300);
        }
        dlg.OnCommand(cmd::OnStop);
        stop = true;
        audio.join();
    }
    // Each change: the stretch of the song that was playing at the release ends where
    // the new tempo begins; the device took that frame at its period's time.
    const auto runs = output_measure::ExactRuns(log.left, samples, 256);
    auto periodAt = [&](Clock::time_point t) {
        std::size_t p = 0;
        while (p + 1 < log.periods.size() && log.periods[p + 1].first <= t) ++p;
        return p;
    };
    for (const auto t0 : changes) {
        const std::size_t p0 = periodAt(t0);
        if (p0 + 1 >= log.periods.size()) continue;
        const std::size_t playing = log.periods[p0].second;  // taken just before the release
        const output_measure::ExactRun* run = nullptr;
        for (const auto& r : runs)
            if (r.out <= playing && playing < r.out + r.length) run = &r;
        if (!run) continue;  // not playing the song at 100 % then
        const std::size_t first = run->out + run->length;
        std::size_t p = p0;
        while (p + 1 < log.periods.size() && log.periods[p + 1].second <= first) ++p;
        if (log.periods[p].second > first || p + 1 >= log.periods.size()) continue;
        changeMs.push_back(Ms(log.periods[p].first - t0));
        // The longest silence from the release to 100 ms after the new tempo began.
        std::size_t longest = 0, cur = 0;
        for (std::size_t i = playing; i < std::min(log.left.size(), first + kRate / 10); ++i) {
            cur = std::fabs(log.left[i]) < 1e-4f ? cur + 1 : 0;
            longest = std::max(longest, cur);
        }
        gapMs.push_back(1000.0 * static_cast<double>(longest) / kRate);
    }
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
    std::printf("of which in the window's release handler: median %.1f ms\n", median(releaseMs));
    std::printf("tempo change ms %.1f, gap ms %.1f\n", median(changeMs), median(gapMs));
    return 0;
}
