// A tempo change from 100 % to 70 % while a song plays at Best quality, made as a
// user makes it: the main window's tempo slider is dragged there and let go (the
// tempo reset button brings it back between changes). The window runs offscreen
// with the real player on an output device that plays in real time (a thread
// takes one device period of frames at each period's time).
// T: from the release until the device takes the first frame at the new tempo.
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
constexpr int kRate = 44100;
constexpr int kPeriodFrames = 1024;  // the device's callback period
constexpr int kTempoSlider = 1505;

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

// What the device took: one flag a frame (silent or not) and when each period was taken.
struct DeviceLog {
    std::mutex lock;
    std::vector<std::uint8_t> silent;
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
    if (!WriteSong(song, 120)) return 1;
    g_settingsPath = folder + "/Veltrano4.ini";
    for (const char* key : {"TempFilePath", "ProjectFilePath", "AudioFilePath"})
        vl4::sys::WriteProfileString(kSettingsSection, key, temp, g_settingsPath);
    AppContext context;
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
    {
        CVeltrano4Dlg dlg(context, -1, -1, nullptr, services);
        if (!dlg.OnInitDialog()) return 1;
        dlg.Files().OpenPathByType(song);
        if (!dlg.Player() || !dlg.Player()->IsOpen()) return 1;
        auto* tempo = static_cast<QSlider*>(dlg.Control(kTempoSlider));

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
            {
                std::lock_guard<std::mutex> g(log.lock);
                double first = -1.0;
                std::size_t from = 0;
                const std::size_t to = log.silent.size();
                for (std::size_t p = 0; p < log.periods.size(); ++p) {
                    const auto& [at, frame0] = log.periods[p];
                    if (at < t0) from = frame0;  // the period before the change
                    if (at <= t1 || first >= 0) continue;
                    const std::size_t end = p + 1 < log.periods.size() ? log.periods[p + 1].second : to;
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
                    releaseMs.push_back(Ms(t1 - t0));
                    gapMs.push_back(1000.0 * static_cast<double>(longest) / kRate);
                }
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
