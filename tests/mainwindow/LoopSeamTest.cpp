// Sound at the loop seam: the main window with the real player and the Rubber Band
// engine on the fake output device. A click sits 10 ms after a loop's start; after
// each repetition (with and without a delay, at 50 % and 100 % tempo) the click must
// come within 5 ms of a loop's length (and the delay) after the last one, once, with no
// gap before it, and the window must wait out each delay from the pass's end.
#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>

#include "FakeServices.h"
#include "TestSupport.h"
#include "common/ToolHelpers.h"
#include "engine/TimeStretchPlayer.h"
#include "common/AppContext.h"
#include "engine/TimeStretchPlayer.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/sys/Clock.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"

using namespace vl4::mw;

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 128;  // device frames a step; a tick after each
constexpr double kLoopStart = 1.0, kLoopEnd = 1.6, kClick = 1.010;

// 3 s of a quiet tone (so that a gap would show) with loud clicks at kClick and at 0.5 s.
void WriteClickSong(const std::string& path) {
    ASSERT_TRUE(vl4::test::WriteStereoWav(path, kRate, 3 * kRate, [](int i) {
        const double t = double(i) / kRate;
        double v = 0.08 * std::sin(2 * M_PI * 300 * t);
        for (double c : {0.5, kClick})
            if (t >= c && t < c + 0.001) v = 0.9;
        return std::pair{static_cast<float>(v), static_cast<float>(v)};
    }));
}

class FakeAudioLayer : public AudioLayerService {
public:
    vl4::audio::FakeAudioDevice device;
    std::uint32_t GetVersion() override { return kAudioLayerVersionHigh << 16; }
    bool Init(int, int frequency, QObject*) override {
        vl4::audio::DeviceConfig c;
        c.sampleRate = frequency;
        c.bufferFrames = kBlock;
        return device.Init(c) == vl4::audio::AudioError::Ok;
    }
    int ErrorGetCode() override { return 0; }
    void Free() override { device.Free(); }
    vl4::audio::AudioDevice* Device() override { return device.IsOpen() ? &device : nullptr; }
};

struct SeamResult {
    std::vector<double> errorsMs;  // click heard - click expected, per repetition
    int clicks = 0;                // clicks heard in all
    std::size_t plays = 0;         // starts of the player after the first
    double longestQuietMs = 0.0;   // 5 when some 5 ms near a seam was silent
    std::vector<double> delayErrorsMs;  // the window's wait for the delay - the pass's end
};

SeamResult RunSeam(double tempoPercent, int delaySeconds, int passes) {
    SeamResult result;
    vl4::sys::ManualClock clock;
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    AppContext context;
    context.untitledWavPath = root.File("Untitled.wav");
    context.processingQuality = 303;
    WriteEmptyWav(context.untitledWavPath);
    WriteClickSong(root.File("clicks.wav"));

    auto audio = std::make_shared<FakeAudioLayer>();
    struct Restart {
        std::uint64_t frame;
        std::uint64_t bytes;
    };
    auto restarts = std::make_shared<std::vector<Restart>>();
    MainWindowServices s = fakes.Services();
    s.audio = audio;
    auto log = fakes.log;
    auto real = std::make_shared<CTimeStretchPlayer*>(nullptr);
    s.makePlayer = [audio, restarts, log, real](QObject* owner) {
        auto* dev = &audio->device;
        auto inner = std::make_unique<CTimeStretchPlayer>(owner, audio->Device());
        *real = inner.get();
        return std::make_unique<vl4::test::LoggingPlayer>(std::move(inner), log, [dev, restarts](std::uint64_t bytes) {
            restarts->push_back({dev->FramesMixed(), bytes});
        });
    };
    CVeltrano4Dlg dlg(context, -1, -1, nullptr, s);
    EXPECT_TRUE(dlg.OnInitDialog());
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.OpenAudioFile(root.File("clicks.wav"), 1, 1, 1), 1);
    CPlaybackRules& rules = *dlg.Rules();
    rules.SetTempoValue(static_cast<int>(tempoPercent * 100));
    rules.LoopStartAt(kLoopStart);
    EXPECT_TRUE(rules.LoopEndAt(kLoopEnd));
    dlg.Marks().EditLoops().GetLoop(0)->delay = delaySeconds;
    dlg.Marks().EditLoops().GetLoop(0)->repeatCount = passes;  // then on past the end
    dlg.Player()->SetVolume(1.0f);

    restarts->clear();
    // Every pass, the first too, starts the stretcher afresh at the loop's start frame,
    // so each click stands where the one before it stood in its pass.
    rules.JumpToPosition(kLoopStart, 0);
    dlg.OnCommand(1300);
    auto* device = &audio->device;
    // Before each step the feeder has queued the block (or has nothing more to give).
    CTimeStretchPlayer& engine = **real;
    auto waitQueued = [&](std::size_t frames) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            auto* out = engine.OutputStream();
            if (!out || engine.IsStopped() || engine.IsPaused() || engine.FeederFinished()) return;
            if (out->QueuedBytes() >= frames * static_cast<std::size_t>(out->BytesPerFrame())) return;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    };
    std::vector<std::uint64_t> gapStarts;
    bool inGap = false;
    const std::uint64_t limit = static_cast<std::uint64_t>(kRate * (2.0 + passes * (1.5 * 100 / tempoPercent + delaySeconds)));
    while (device->FramesMixed() < limit) {
        waitQueued(kBlock);
        device->Advance(kBlock);
        clock.now = static_cast<std::int64_t>(device->FramesMixed() * 1000 / kRate);
        vl4::ui::SendMessage(&dlg, WM_PLAYER_NOTIFY, practise::PLAYER_TICK, 0);
        if (rules.IsInLoopGap() && !inGap) gapStarts.push_back(device->FramesMixed());
        inGap = rules.IsInLoopGap();
        if (inGap) rules.OnLoopGapTimer();
        QCoreApplication::processEvents();
    }
    dlg.OnCommand(1302);

    // The output, left channel: the clicks and the tone under them.
    const auto& out = device->Output();
    const long total = static_cast<long>(out.size() / 2);
    auto level = [&](long f) { return f >= 0 && f < total ? std::fabs(out[static_cast<std::size_t>(f) * 2]) : 0.0f; };
    // Clicks: the first frame of each run above 0.6 (the tone is 0.08; the stretcher's
    // pre-echo of a click stays near 0.5), at least 20 ms after the last one.
    std::vector<long> clicks;
    for (long f = 0, last = -kRate; f < total; ++f)
        if (level(f) > 0.6f) {
            if (f - last > kRate / 50) clicks.push_back(f);
            last = f;
        }
    result.clicks = static_cast<int>(clicks.size());
    result.plays = restarts->size() - 1;
    // Each pass's start, from its click, and the pass before it: the loop's length in
    // frames as the player takes it (start just inside), stretched, and the delay.
    const double stretch = 100.0 / tempoPercent;
    const double loopFrames = std::floor(kLoopEnd * kRate) - std::floor((kLoopStart + 0.0001) * kRate);
    const double clickAfterStart = (kClick - (kLoopStart + 0.0001)) * kRate * stretch;
    for (std::size_t k = 1; k < clicks.size(); ++k) {
        const double expected = clicks[k - 1] + loopFrames * stretch + delaySeconds * kRate;
        // The click: the first sample within 40 ms of where it belongs that reaches
        // 70 % of the loudest there.
        const long w0 = static_cast<long>(expected) - kRate / 25, w1 = static_cast<long>(expected) + kRate / 25;
        float peak = 0.0f;
        for (long f = w0; f < w1; ++f) peak = std::max(peak, level(f));
        long onset = -1;
        for (long f = w0; f < w1 && onset < 0; ++f)
            if (peak > 0.6f && level(f) >= 0.7f * peak) onset = f;
        result.errorsMs.push_back(onset < 0 ? 1e9 : (onset - expected) * 1000.0 / kRate);
        // Gaps: the tone goes on in every 5 ms from 50 ms before the seam (without a
        // delay) to 50 ms after it.
        const long seam = static_cast<long>(clicks[k] - clickAfterStart);
        const long g0 = delaySeconds == 0 ? seam - kRate / 20 : seam, g1 = seam + kRate / 20;
        for (long f = g0; f + kRate / 200 <= g1; f += kRate / 200) {
            float m = 0.0f;
            for (long i = 0; i < kRate / 200; ++i) m = std::max(m, level(f + i));
            if (m < 0.02f) result.longestQuietMs = std::max(result.longestQuietMs, 5.0);
        }
        // The window waits out the delay from the pass's end (its first tick after it).
        if (delaySeconds > 0) {
            const double passEnd = seam - delaySeconds * kRate;
            double began = -1.0;
            for (std::uint64_t g : gapStarts)
                if (g >= passEnd && g <= static_cast<std::uint64_t>(seam)) began = static_cast<double>(g);
            result.delayErrorsMs.push_back(began < 0 ? 1e9 : (began - passEnd) * 1000.0 / kRate);
        }
    }
    return result;
}

}  // namespace

TEST(LoopSeam, ClickAfterEachRepetitionWhereTheRulesPutIt) {
    for (double tempo : {100.0, 50.0}) {
        for (int delay : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "tempo " << tempo << " delay " << delay);
            const SeamResult r = RunSeam(tempo, delay, 3);
            // The first pass and three repetitions, each click once, then on past the loop.
            EXPECT_EQ(r.clicks, 4);
            EXPECT_EQ(r.plays, 0u);  // the player takes the loop without a restart
            ASSERT_EQ(r.errorsMs.size(), 3u);
            for (std::size_t i = 0; i < r.errorsMs.size(); ++i) {
                std::printf("seam: tempo %.0f%% delay %d s repetition %zu: click %+.2f ms", tempo, delay, i + 1,
                            r.errorsMs[i]);
                if (delay > 0) std::printf(", window's wait %+.2f ms", r.delayErrorsMs[i]);
                std::printf("\n");
                EXPECT_LE(std::fabs(r.errorsMs[i]), 5.0);
                if (delay > 0) {
                    EXPECT_GE(r.delayErrorsMs[i], 0.0);
                    EXPECT_LE(r.delayErrorsMs[i], 20.0);
                }
            }
            EXPECT_EQ(r.longestQuietMs, 0.0);
        }
    }
}
