// Sound at the loop seam: the main window with the real player and the Rubber Band
// engine on the fake output device. A click sits 10 ms after a loop's start; after
// each repetition (with and without a delay, at 50 % and 100 % tempo) the click must
// come within 5 ms of where its pass starts, once, with no gap at the seam, and the
// window must wait while a delay plays; a speed-trained loop with a delay is heard and
// shown pass by pass.
#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <functional>
#include <memory>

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
#include "tools/EditLoopDlg.h"
#include "tools/ToolControls.h"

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

// The main window with the player as the program makes it, on the fake output device:
// the device is stepped by the test, the window's messages are served between the steps.
struct RealPlayerWindow {
    vl4::sys::ManualClock clock;
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    AppContext context;
    std::shared_ptr<FakeAudioLayer> audio = std::make_shared<FakeAudioLayer>();
    CTimeStretchPlayer* player = nullptr;
    std::unique_ptr<CVeltrano4Dlg> dlg;
    std::vector<std::uint64_t> gapStarts, gapEnds;  // frames mixed when the window's delay wait began / ended
    bool inGap = false;

    explicit RealPlayerWindow(const std::function<void(const std::string&)>& writeSong) {
        context.untitledWavPath = root.File("Untitled.wav");
        context.processingQuality = 303;
        WriteEmptyWav(context.untitledWavPath);
        writeSong(root.File("clicks.wav"));
        MainWindowServices s = fakes.Services();
        s.audio = audio;
        auto a = audio;
        auto* self = this;
        s.makePlayer = [a, self](QObject* owner) {
            auto p = std::make_unique<CTimeStretchPlayer>(owner, a->Device());
            self->player = p.get();
            return p;
        };
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, s);
        dlg->Seams().menuRunner = [](QMenu*, int) { return 0; };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->OpenAudioFile(root.File("clicks.wav"), 1, 1, 1), 1);
        EXPECT_NE(player, nullptr);
        dlg->Player()->SetVolume(1.0f);
    }
    CPlaybackRules& Rules() { return *dlg->Rules(); }
    vl4::audio::FakeAudioDevice& Device() { return audio->device; }
    std::string TempoShown() { return dlg->Label(cmd::TempoText)->Text().toStdString(); }

    // One device step: the feeder has queued the block (or has nothing more to give),
    // the device mixes it, the window gets a tick and its events. While `paced` the
    // device takes its blocks no faster than a real one (requests to the feeder are
    // made ahead of what is heard by the time they take).
    bool paced = false;
    void Step() {
        if (paced) std::this_thread::sleep_for(std::chrono::microseconds(1000000LL * kBlock / kRate));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            auto* out = player->OutputStream();
            if (!out || player->IsStopped() || player->IsPaused() || player->FeederFinished()) break;
            if (out->QueuedBytes() >= kBlock * static_cast<std::size_t>(out->BytesPerFrame())) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        Device().Advance(kBlock);
        clock.now = static_cast<std::int64_t>(Device().FramesMixed() * 1000 / kRate);
        vl4::ui::SendMessage(dlg.get(), WM_PLAYER_NOTIFY, practise::PLAYER_TICK, 0);
        if (Rules().IsInLoopGap() && !inGap) gapStarts.push_back(Device().FramesMixed());
        if (!Rules().IsInLoopGap() && inGap) gapEnds.push_back(Device().FramesMixed());
        inGap = Rules().IsInLoopGap();
        if (inGap) Rules().OnLoopGapTimer();
        QCoreApplication::processEvents();
    }
    // Steps until `until` holds or `seconds` of output were mixed; true when it held.
    bool StepUntil(double seconds, const std::function<bool()>& until) {
        const std::uint64_t limit = Device().FramesMixed() + static_cast<std::uint64_t>(seconds * kRate);
        while (Device().FramesMixed() < limit) {
            if (until()) return true;
            Step();
        }
        return until();
    }
    // Output frames (left channel) where the level first goes over 0.6, at least 20 ms apart.
    std::vector<long> Clicks() const {
        const auto& out = audio->device.Output();
        std::vector<long> clicks;
        long last = -kRate;
        for (std::size_t i = 0; i < out.size() / 2; ++i)
            if (std::fabs(out[i * 2]) > 0.6f) {
                const long f = static_cast<long>(i);
                if (f - last > kRate / 50) clicks.push_back(f);
                last = f;
            }
        return clicks;
    }
};

}  // namespace

// The player takes each loop's end itself: each repetition's click comes where the pass
// starts, a pass (and a delay) after the one before, once, with no gap at the seam beyond
// its declick ramps; the delay is silence of its length, and the window waits while it plays.
TEST(LoopSeam, ClickAfterEachRepetitionWhereTheRulesPutIt) {
    for (double tempo : {100.0, 50.0}) {
        for (int delay : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "tempo " << tempo << " delay " << delay);
            RealPlayerWindow w(WriteClickSong);
            CPlaybackRules& rules = w.Rules();
            rules.SetTempoValue(static_cast<int>(tempo * 100));
            rules.LoopStartAt(kLoopStart);
            ASSERT_TRUE(rules.LoopEndAt(kLoopEnd));
            constexpr int kPasses = 3;
            w.dlg->Marks().EditLoops().GetLoop(0)->delay = delay;
            w.dlg->Marks().EditLoops().GetLoop(0)->repeatCount = kPasses;  // then on past the end
            rules.JumpToPosition(0.9, 0);  // start a little before the loop
            const double startSeconds = rules.SliderSeconds();
            w.dlg->OnCommand(1300);
            const double passFrames =
                static_cast<double>(static_cast<std::int64_t>(kLoopEnd * kRate) - static_cast<std::int64_t>((kLoopStart + 0.0001) * kRate)) *
                100.0 / tempo;
            const double total = (kLoopStart - startSeconds + 0.2) * 100.0 / tempo + (kPasses + 1) * (passFrames / kRate + delay);
            w.StepUntil(total + 0.5, [] { return false; });
            w.dlg->OnCommand(1302);

            // The first pass is played into; every repetition comes a pass and a delay later.
            const auto clicks = w.Clicks();
            ASSERT_EQ(clicks.size(), static_cast<std::size_t>(kPasses + 1)) << "one click a pass, none doubled";
            const auto& out = w.Device().Output();
            const long totalFrames = static_cast<long>(out.size() / 2);
            auto level = [&](long f) { return f >= 0 && f < totalFrames ? std::fabs(out[static_cast<std::size_t>(f) * 2]) : 0.0f; };
            auto envelope = [&](long f, long frames) {
                float m = 0.0f;
                for (long i = 0; i < frames; ++i) m = std::max(m, level(f + i));
                return m;
            };
            const double clickInPass = (kClick - (kLoopStart + 0.0001)) * kRate * 100.0 / tempo;
            const long ms1 = kRate / 1000;
            std::vector<long> seams;
            for (int k = 1; k <= kPasses; ++k) {
                const long click = clicks[static_cast<std::size_t>(k)];
                // Where the pass starts in the output: after a delay where its silence ends,
                // else the bottom of the seam's declick ramps.
                long seam = 0;
                if (delay > 0) {
                    long f = click, zeros = 0;
                    while (f > 0 && zeros < 8) zeros = level(--f) == 0.0f ? zeros + 1 : 0;
                    seam = f + 8;
                } else {
                    const long near = static_cast<long>(click - clickInPass);
                    float lowest = 2.0f;
                    for (long f = near - 15 * ms1; f < near + 15 * ms1; f += ms1 / 4) {
                        const float m = envelope(f - ms1 / 2, ms1);
                        if (m < lowest) {
                            lowest = m;
                            seam = f;
                        }
                    }
                }
                seams.push_back(seam);
                const double errorMs = (click - (seam + clickInPass)) * 1000.0 / kRate;
                std::printf("seam: tempo %.0f%% delay %d s repetition %d: click %+.2f ms\n", tempo, delay, k, errorMs);
                EXPECT_LE(std::fabs(errorMs), 5.0) << "repetition " << k;
                // Each pass lasts the loop's length at the tempo (and the delay).
                if (k > 1) {
                    const double passMs = (seam - seams[seams.size() - 2]) * 1000.0 / kRate;
                    EXPECT_NEAR(passMs, (passFrames / kRate + delay) * 1000.0, 5.0) << "pass before repetition " << k;
                }
                // No gap: the tone goes on in every 5 ms from 50 ms before the seam (without a
                // delay; with one, from the pass's start) to 50 ms after it.
                const long window = 5 * ms1;
                const long g0 = delay == 0 ? seam - kRate / 20 : seam, g1 = seam + kRate / 20;
                for (long f = g0; f + window <= g1; f += ms1)
                    EXPECT_GE(envelope(f, window), 0.02f) << "quiet at " << (f - seam) * 1000.0 / kRate << " ms from seam " << k;
                if (delay > 0) {
                    // The delay is silence of its length after the pass; the window waits
                    // from its start to its end.
                    long passEnd = seam - 8;
                    while (passEnd > 0 && level(passEnd - 1) == 0.0f) --passEnd;
                    const double delayErrorMs = (seam - passEnd - delay * kRate) * 1000.0 / kRate;
                    EXPECT_LE(std::fabs(delayErrorMs), 5.0) << "delay " << k;
                    ASSERT_GE(w.gapStarts.size(), static_cast<std::size_t>(k));
                    ASSERT_GE(w.gapEnds.size(), static_cast<std::size_t>(k));
                    const double beganMs = (static_cast<double>(w.gapStarts[static_cast<std::size_t>(k - 1)]) - passEnd) * 1000.0 / kRate;
                    const double endedMs = (static_cast<double>(w.gapEnds[static_cast<std::size_t>(k - 1)]) - seam) * 1000.0 / kRate;
                    EXPECT_GE(beganMs, -5.0);
                    EXPECT_LE(beganMs, 20.0);
                    EXPECT_GE(endedMs, -5.0);
                    EXPECT_LE(endedMs, 20.0);
                }
            }
            if (delay > 0) {
                EXPECT_EQ(w.gapStarts.size(), static_cast<std::size_t>(kPasses));
            }
        }
    }
}

namespace {
// 3 s of the quiet tone with clicks at 1.010 s and 1.410 s: two in a loop of 1.0 - 1.6 s,
// 400 ms of the song apart, which tell the tempo each pass is heard at.
void WriteTwoClickSong(const std::string& path) {
    ASSERT_TRUE(vl4::test::WriteStereoWav(path, kRate, 3 * kRate, [](int i) {
        const double t = double(i) / kRate;
        double v = 0.08 * std::sin(2 * M_PI * 300 * t);
        for (double c : {1.010, 1.410})
            if (t >= c && t < c + 0.001) v = 0.9;
        return std::pair{static_cast<float>(v), static_cast<float>(v)};
    }));
}
}  // namespace

// A loop repeated with a delay and speed training through the window: the loop editor
// sets a one-second delay and speed training 60 -> 72 %; each pass is heard and shown at
// its tempo and starts at the loop's start, the delay is silence during which the window
// takes no keys but Space, it ends by itself, and Space ends the next one at once.
TEST(LoopSeam, LoopRepeatsAfterItsDelayWithSpeedTraining) {
    RealPlayerWindow w(WriteTwoClickSong);
    CPlaybackRules& rules = w.Rules();
    ASSERT_FALSE(rules.LoopStartAt(kLoopStart));
    ASSERT_TRUE(rules.LoopEndAt(kLoopEnd));
    rules.JumpToPosition(1.2, 0);
    w.dlg->Seams().dialogRunner = [](QDialog* d) {
        auto* editor = dynamic_cast<CEditLoopDlg*>(d);
        if (!editor) return int(QDialog::Rejected);
        editor->Box(3111)->setText("1");
        editor->Box(3112)->setText("60");
        editor->Box(3113)->setText("72");
        editor->Box(3114)->setText("10");
        vl4::tools::FindControlAs<QCheckBox>(editor, 3115)->setChecked(false);
        editor->accept();
        return editor->result();
    };
    QTest::mouseClick(w.dlg->Control(1808), Qt::LeftButton);
    SLoopRecord* loop = w.dlg->Marks().EditLoops().GetLoop(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->delay, 1);
    EXPECT_EQ(loop->stOff, 0);
    EXPECT_EQ(loop->stStartTempo, 6000);
    EXPECT_EQ(loop->stEndTempo, 7200);
    EXPECT_EQ(loop->stPercentChange, 1000);
    w.dlg->OnCommand(1302);  // stop: the play starts at the song's start

    QTest::keyClick(w.dlg.get(), Qt::Key_Space);
    EXPECT_EQ(w.player->IsActive(), 1);
    // Inside the loop: its tempo heard and shown.
    ASSERT_TRUE(w.StepUntil(5.0, [&] { return w.player->GetPositionSeconds() >= 1.2; }));
    EXPECT_EQ(w.TempoShown(), "Tempo: 60.00%");
    // The end: the delay begins; during it other keys do nothing.
    ASSERT_TRUE(w.StepUntil(5.0, [&] { return rules.IsInLoopGap(); }));
    const std::uint64_t firstGap = w.Device().FramesMixed();
    QTest::keyClick(w.dlg.get(), Qt::Key_B);
    EXPECT_EQ(w.dlg->Marks().Loops().GetCount(), 1);
    // Half the delay: still waiting; then it ends by itself and the pass at 66 % plays.
    w.StepUntil(0.5, [] { return false; });
    EXPECT_TRUE(rules.IsInLoopGap());
    ASSERT_TRUE(w.StepUntil(2.0, [&] { return !rules.IsInLoopGap(); }));
    const double firstDelayMs = (w.Device().FramesMixed() - firstGap) * 1000.0 / kRate;
    EXPECT_NEAR(firstDelayMs, 1000.0, 25.0);
    ASSERT_TRUE(w.StepUntil(2.0, [&] { return w.player->GetPositionSeconds() >= 1.2; }));
    EXPECT_EQ(w.TempoShown(), "Tempo: 66.00%");

    // Second pass ends: 72 % (the end tempo) is next; Space ends the delay at once.
    ASSERT_TRUE(w.StepUntil(5.0, [&] { return rules.IsInLoopGap(); }));
    w.StepUntil(0.1, [] { return false; });
    w.paced = true;
    QTest::keyClick(w.dlg.get(), Qt::Key_Space);
    EXPECT_FALSE(rules.IsInLoopGap());
    const long spaceAt = static_cast<long>(w.Device().FramesMixed());
    // The position shown stands at the loop's end until the restart is heard: the pass's
    // start is waited for first.
    bool restartShown = false;
    ASSERT_TRUE(w.StepUntil(2.0, [&] {
        const double t = w.player->GetPositionSeconds();
        restartShown = restartShown || t < kLoopEnd - 0.1;
        return restartShown && t >= 1.2;
    }));
    w.paced = false;
    EXPECT_EQ(w.TempoShown(), "Tempo: 72.00%");
    EXPECT_EQ(w.player->IsActive(), 1);
    w.StepUntil(1.0, [] { return false; });
    w.dlg->OnCommand(1302);

    // Heard: the clicks of three passes, each pair 400 ms of the song apart at its tempo.
    const auto clicks = w.Clicks();
    ASSERT_EQ(clicks.size(), 6u);
    const double tempi[] = {60.0, 66.0, 72.0};
    for (int n = 0; n < 3; ++n) {
        const double ms = (clicks[static_cast<std::size_t>(2 * n + 1)] - clicks[static_cast<std::size_t>(2 * n)]) * 1000.0 / kRate;
        EXPECT_NEAR(ms, 400.0 * 100.0 / tempi[n], 5.0) << "pass " << n + 1;
    }
    // Passes two and three start at the loop's start frame, where the delay's silence ends.
    const auto& out = w.Device().Output();
    for (int n = 1; n < 3; ++n) {
        long f = clicks[static_cast<std::size_t>(2 * n)], zeros = 0;
        while (f > 0 && zeros < 8) zeros = out[static_cast<std::size_t>(--f) * 2] == 0.0f ? zeros + 1 : 0;
        const double clickMs = (clicks[static_cast<std::size_t>(2 * n)] - (f + 8)) * 1000.0 / kRate;
        EXPECT_NEAR(clickMs, (1.010 - 1.0001) * 1000.0 * 100.0 / tempi[n], 5.0) << "pass " << n + 1;
    }
    // The third pass started once Space was pressed, well before the delay would have
    // ended by itself (how soon after Space follows how busy the machine is).
    const double thirdStart = clicks[4] - (1.010 - 1.0001) * kRate * 100.0 / 72.0;
    EXPECT_GE((thirdStart - spaceAt) * 1000.0 / kRate, -5.0);
    ASSERT_GE(w.gapStarts.size(), 2u);
    const double naturalEnd = static_cast<double>(w.gapStarts[1]) + kRate;
    EXPECT_LE(thirdStart, naturalEnd - 0.2 * kRate) << "the delay was not cut short";
}

// Pause while stopped does nothing, also right after a stop while playing: the ticks the
// player's timer queued before the stop are not handled as if the song still played.
// The test lets the real timer queue ticks while the window is busy, then stops; a few
// tries, since how many ticks the machine's timer managed to queue varies.
TEST(LoopSeam, PauseAfterStopWhilePlayingLeavesThePlayerStopped) {
    RealPlayerWindow w(WriteClickSong);
    for (int attempt = 0; attempt < 6; ++attempt) {
        SCOPED_TRACE(testing::Message() << "try " << attempt);
        w.dlg->OnCommand(1300);  // play
        ASSERT_TRUE(w.StepUntil(2.0, [&] { return w.player->GetPositionSeconds() >= 0.1; }));
        // The window is busy for a moment: the timer's ticks (every 5 ms) wait in its queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        w.dlg->OnCommand(1302);  // stop
        QCoreApplication::processEvents();  // the queued ticks
        ASSERT_EQ(w.player->IsStopped(), 1);
        w.dlg->OnCommand(1301);  // pause while stopped
        QCoreApplication::processEvents();
        EXPECT_EQ(w.player->IsStopped(), 1) << "pause while stopped started playing";
        EXPECT_EQ(w.player->GetPositionBytes(), 0);
        w.dlg->OnCommand(1302);
        QCoreApplication::processEvents();
    }
}

// B and N while the song plays, as the Quick Start shows: N makes the loop at
// the play position, which is its end, so playback runs on past it; the
// loop repeats from the moment playback is inside it again (",": its start).
TEST(LoopSeam, ALoopMadeWhilePlayingRepeatsOnceItIsEnteredAgain) {
    RealPlayerWindow w(WriteClickSong);
    CPlaybackRules& rules = w.Rules();
    rules.JumpToPosition(0.8, 0);
    w.dlg->OnCommand(1300);  // Play
    ASSERT_TRUE(w.StepUntil(5.0, [&] { return w.player->GetPositionSeconds() >= kLoopStart; }));
    rules.OnLoopCreateStart();  // B
    ASSERT_TRUE(w.StepUntil(5.0, [&] { return w.player->GetPositionSeconds() >= kLoopEnd; }));
    rules.OnLoopCreateEnd();  // N
    ASSERT_EQ(w.dlg->Marks().Loops().GetCount(), 1);
    const double end = w.dlg->Marks().Loops().GetLoopEnd(0);
    // On past the end: a second later the position is a second further on.
    EXPECT_TRUE(w.StepUntil(2.0, [&] { return w.player->GetPositionSeconds() >= end + 0.8; }))
        << "playback stays at " << w.player->GetPositionSeconds();
    rules.OnLoopPrev();  // ","
    EXPECT_NEAR(rules.SliderSeconds(), w.dlg->Marks().Loops().GetLoopStart(0), 0.01);
    // Three passes' time later playback is still inside the loop: it repeats.
    const std::size_t clicksBefore = w.Clicks().size();
    w.StepUntil(3 * (end - kLoopStart) + 0.2, [] { return false; });
    const double at = w.player->GetPositionSeconds();
    EXPECT_GE(at, kLoopStart - 0.01);
    EXPECT_LE(at, end + 0.05);
    EXPECT_GE(w.Clicks().size(), clicksBefore + 3) << "the click inside the loop is heard on every pass";
    w.dlg->OnCommand(1302);
}
