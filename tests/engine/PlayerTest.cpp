// The song player on the fake device: exact rules with the repeat engine, the sound
// with Rubber Band (with tolerances).
#include "engine/TimeStretchPlayer.h"

#include "WavFixtures.h"
#include "platform/audio/FakeAudioDevice.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace vl4;
using namespace vl4::engine;
using vl4::test::TempFolder;

namespace {

constexpr double kPi = 3.14159265358979323846;

class Owner : public QObject, public ui::MessageHandler {
public:
    struct Msg {
        int code;
        long long l;
    };
    std::vector<Msg> msgs;
    ui::LRESULT OnMessage(std::uint32_t msg, ui::WPARAM w, ui::LPARAM l) override {
        if (msg == WM_PLAYER_NOTIFY) msgs.push_back({static_cast<int>(w), static_cast<long long>(l)});
        return 0;
    }
    int Count(int code) const {
        int n = 0;
        for (auto& m : msgs) n += m.code == code;
        return n;
    }
    int IndexOf(int code, long long l) const {
        for (std::size_t i = 0; i < msgs.size(); ++i)
            if (msgs[i].code == code && msgs[i].l == l) return static_cast<int>(i);
        return -1;
    }
};

void Pump() { QCoreApplication::processEvents(); }

bool WaitFor(const std::function<bool()>& pred, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A 16-bit WAV of generated samples (fn gives -1..1 per frame and channel).
std::string WriteSong(const TempFolder& dir, const std::string& name, int channels, int rate, std::int64_t frames,
                      const std::function<double(std::int64_t, int)>& fn) {
    auto pcm = test::MakePcmWith(channels, frames, [&](std::int64_t f, int c) {
        return static_cast<int>(std::lround(std::clamp(fn(f, c), -1.0, 32767.0 / 32768.0) * 32768.0));
    });
    pcm.rate = rate;
    const std::string path = dir.File(name);
    test::WritePcm(path, pcm);
    return path;
}

struct Rig {
    audio::FakeAudioDevice device;
    Owner owner;
    std::unique_ptr<CTimeStretchPlayer> player;
    explicit Rig(int bufferFrames = 256) {
        audio::DeviceConfig cfg;
        cfg.bufferFrames = bufferFrames;
        EXPECT_EQ(device.Init(cfg), audio::AudioError::Ok);
        player = std::make_unique<CTimeStretchPlayer>(&owner, &device);
    }
    // Advances the device `frames` frames, waiting for the feeder to have queued them.
    void Advance(std::size_t frames) {
        auto* out = player->OutputStream();
        // A little more than asked, so that the output never runs dry (stalls) here, and
        // at least what the output waits for before it starts (it follows the machine's
        // scheduling delays): else the device's first takes would be silence.
        const std::size_t need = std::min(std::max(frames + 2048, out->StartFrames()) *
                                              static_cast<std::size_t>(out->BytesPerFrame()),
                                          out->CapacityBytes());
        EXPECT_TRUE(WaitFor([&] { return out->QueuedBytes() >= need || player->FeederFinished(); }));
        device.Advance(frames);
    }
    // Plays to the end of the output; returns the device frames mixed until it stopped.
    std::size_t PlayOut(std::size_t step = 1024, std::size_t limit = 100000000) {
        std::size_t frames = 0;
        while (player->OutputStream()->State() != audio::kStateStopped && frames < limit) {
            Advance(step);
            frames += step;
        }
        return frames;
    }
};

class PlayerTest : public ::testing::Test {
protected:
    TempFolder dir;
};

std::unique_ptr<stretch::ScopedEngineFactory> RepeatEngines() {
    return std::make_unique<stretch::ScopedEngineFactory>(
        [](const stretch::EngineSetup& s) { return stretch::CreateRepeatEngine(s); });
}

}  // namespace

TEST_F(PlayerTest, SettersKeepTheirRangesAndFormantRule) {
    CTimeStretchPlayer p(nullptr, nullptr);
    struct {
        double percent;
        int ok;
        double factor;
    } tempos[] = {{10, 1, 10.0}, {400, 1, 0.25}, {50, 1, 2.0}, {9.99, 0, 2.0}, {400.5, 0, 2.0}, {NAN, 0, 2.0}};
    for (auto& t : tempos) {
        EXPECT_EQ(p.SetTempo(t.percent), t.ok) << t.percent;
        EXPECT_DOUBLE_EQ(p.GetTimeFactor(), t.factor) << t.percent;
    }
    struct {
        double semis;
        int cents;
        int ok;
        double factor;
    } pitches[] = {{12, 0, 1, 2.0}, {-24, 0, 1, 0.25}, {24, 50, 1, std::pow(2.0, 24.5 / 12)},
                   {24.5, 0, 0, std::pow(2.0, 24.5 / 12)}, {NAN, 0, 0, std::pow(2.0, 24.5 / 12)}, {12, 0, 1, 2.0}};
    for (auto& t : pitches) {
        EXPECT_EQ(p.SetPitch(t.semis, t.cents), t.ok) << t.semis;
        EXPECT_DOUBLE_EQ(p.GetPitchFactor(), t.factor) << t.semis;
    }
    // Formant factor at +12 semitones.
    EXPECT_DOUBLE_EQ(p.FormantFactorForPlay(), 1.0);  // preservation off
    p.SetFormantPreserve(1);
    EXPECT_DOUBLE_EQ(p.FormantFactorForPlay(), 0.5);  // "1/pitch"
    p.SetFormantValue(1.2);
    EXPECT_DOUBLE_EQ(p.FormantFactorForPlay(), 1.2);
    p.SetProcessingOptions(302, 0xFFFFFFFFu);
    EXPECT_EQ(p.GetQuality(), 302);
    EXPECT_EQ(p.GetPlayMode(), 200);
    p.SetProcessingOptions(0xFFFFFFFFu, 206);
    EXPECT_EQ(p.GetQuality(), 302);
    EXPECT_EQ(p.GetPlayMode(), 206);
    // A closed player does nothing.
    p.SetVolume(0.7f);
    EXPECT_EQ(p.GetVolume(), 0.0f);
    EXPECT_EQ(p.Play(0), 0);
    EXPECT_EQ(p.Stop(), 0);
    EXPECT_EQ(p.TogglePause(), 0);
    EXPECT_EQ(p.Close(), 0);
    EXPECT_EQ(p.GetPositionBytes(), 0);
    EXPECT_EQ(p.GetLengthBytes(), 0u);
    EXPECT_EQ(p.GetStretchedLengthFrames(), 0);
}

TEST_F(PlayerTest, OpenCodes) {
    Rig rig;
    auto& p = *rig.player;
    const std::string garbage = dir.File("garbage.wav");
    test::WriteFile(garbage, std::string(5000, 'x'));
    EXPECT_EQ(p.Open(garbage, 303, 200, 1), kOpenCannotDecode);
    EXPECT_EQ(p.Open(dir.File("missing.wav"), 303, 200, 1), kOpenCannotDecode);
    const std::string three = WriteSong(dir, "three.wav", 3, 44100, 1000, [](auto, int) { return 0.1; });
    EXPECT_EQ(p.Open(three, 303, 200, 1), kOpenBadChannels);
    EXPECT_EQ(p.IsOpen(), 0);
    const std::string song = WriteSong(dir, "song.wav", 2, 44100, 44100, [](auto, int) { return 0.1; });
    {
        stretch::ScopedEngineFactory none([](const stretch::EngineSetup&) { return nullptr; });
        EXPECT_EQ(p.Open(song, 303, 200, 1), kOpenNoEngine);
        EXPECT_EQ(p.IsOpen(), 0);
    }
    Pump();
    EXPECT_EQ(rig.owner.Count(PLAYER_OPENED), 0);
    EXPECT_EQ(p.Open(song, 303, 200, 0), kOpenOk);
    Pump();
    EXPECT_EQ(rig.owner.Count(PLAYER_OPENED), 0);
    const std::string other = WriteSong(dir, "other.wav", 1, 22050, 500, [](auto, int) { return 0.1; });
    EXPECT_EQ(p.Open(other, 303, 200, 1), kOpenAlreadyOpen);
    EXPECT_EQ(p.GetLengthFrames(), 44100u);
    EXPECT_EQ(p.GetLengthBytes(), 44100u * 8);
    EXPECT_DOUBLE_EQ(p.GetLengthSeconds(), 1.0);
    EXPECT_EQ(p.GetSampleRate(), 44100);
    EXPECT_EQ(p.Info().originalBits, 16);
    EXPECT_EQ(p.Close(), 1);
    EXPECT_EQ(p.Open(other, 303, 200, 1), kOpenOk);
    Pump();
    EXPECT_EQ(rig.owner.Count(PLAYER_OPENED), 1);
    // Mono: 2 bytes an output frame; the pan still works.
    EXPECT_EQ(p.OutputStream()->BytesPerFrame(), 2);
    p.SetChannelMode(1, 0);
    EXPECT_EQ(p.OutputStream()->GetAttribute(audio::Attribute::Pan), 1.0f);
    p.SetChannelMode(0, 1);
    EXPECT_EQ(p.OutputStream()->GetAttribute(audio::Attribute::Pan), -1.0f);
    p.SetChannelMode(1, 1);
    EXPECT_EQ(p.OutputStream()->GetAttribute(audio::Attribute::Pan), -1.0f);
    p.SetChannelMode(0, 0);
    EXPECT_EQ(p.OutputStream()->GetAttribute(audio::Attribute::Pan), 0.0f);
    p.SetVolume(0.5f);
    EXPECT_EQ(p.OutputStream()->GetAttribute(audio::Attribute::Volume), 0.5f);
}

TEST_F(PlayerTest, ProcessingIsDoneOnceTheLeadIsQueuedLongBeforeTheSongsEnd) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::string song = WriteSong(dir, "long.wav", 2, 44100, 44100 * 60, [](std::int64_t f, int) {
        return 0.25 * std::sin(static_cast<double>(f) * 0.05);
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    ASSERT_EQ(p.Play(0), 1);
    // The device takes nothing: the feeder fills its lead and waits for room.
    ASSERT_TRUE(WaitFor([&] { Pump(); return rig.owner.IndexOf(PLAYER_BLOCK, -1) >= 0; }));
    EXPECT_FALSE(p.FeederFinished());
    const int done = rig.owner.IndexOf(PLAYER_BLOCK, -1);
    EXPECT_GE(rig.owner.IndexOf(PLAYER_BLOCK, 0), 0);
    // Playing on with the lead kept full: no more progress.
    rig.Advance(44100);
    Pump();
    for (std::size_t i = static_cast<std::size_t>(done) + 1; i < rig.owner.msgs.size(); ++i)
        EXPECT_NE(rig.owner.msgs[i].code, PLAYER_BLOCK) << rig.owner.msgs[i].l;
    p.Close();
}

TEST_F(PlayerTest, HalfTempoDoublesTheOutputAndTheEndIsReportedInOrder) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::int64_t frames = 30000;
    const std::string song = WriteSong(dir, "s.wav", 2, 44100, frames, [](std::int64_t f, int c) {
        return (c ? -1.0 : 1.0) * static_cast<double>(f % 1000 + 1) / 2000.0;
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.SetTempo(50), 1);
    EXPECT_EQ(p.GetStretchedLengthFrames(), 2 * frames);
    ASSERT_EQ(p.Play(0), 1);
    // The timer reports the playing state (it polls the output every 5 ms).
    ASSERT_TRUE(WaitFor([&] { Pump(); return rig.owner.IndexOf(PLAYER_STATE, 1) >= 0; }));
    // The position moves at half the speed of the output.
    rig.Advance(8000);
    EXPECT_EQ(p.GetPositionBytes(), 4000 * 8);
    rig.PlayOut(1000);
    EXPECT_EQ(p.GetRenderedFrames(), static_cast<std::uint64_t>(2 * frames));
    // The output: each source frame twice.
    const auto& out = rig.device.Output();
    ASSERT_GE(out.size(), static_cast<std::size_t>(2 * frames * 2));
    for (std::int64_t j : std::vector<std::int64_t>{0, 1, 2, 3, 12345, 2 * frames - 1}) {
        const double expect = static_cast<double>((j / 2) % 1000 + 1) / 2000.0;
        EXPECT_NEAR(out[j * 2], expect, 1.0 / 32768) << j;
        EXPECT_NEAR(out[j * 2 + 1], -expect, 1.0 / 32768) << j;
    }
    EXPECT_EQ(out[2 * frames * 2], 0.0f);  // nothing after the song
    // Let the timer see the played-out output.
    ASSERT_TRUE(WaitFor([&] { Pump(); return rig.owner.IndexOf(PLAYER_STATE, 0) >= 0; }));
    const int last = rig.owner.IndexOf(PLAYER_BLOCK, -1);
    ASSERT_GE(last, 0);
    EXPECT_LT(last, rig.owner.IndexOf(PLAYER_STATE, 0));
    EXPECT_GE(rig.owner.IndexOf(PLAYER_BLOCK, 0), 0);
    EXPECT_GT(rig.owner.Count(PLAYER_TICK), 0);
    EXPECT_EQ(p.GetLastChannelState(), 0);
}

TEST_F(PlayerTest, TransportRules) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::string song = WriteSong(dir, "t.wav", 2, 44100, 441000, [](std::int64_t f, int) {
        return std::sin(2 * kPi * 440 * f / 44100.0) * 0.5;
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.Play(0), 1);
    rig.Advance(4410);
    EXPECT_EQ(p.IsPlaying(), 1);
    EXPECT_EQ(p.IsActive(), 1);
    // Play(0) while playing and not seeking is refused and changes nothing.
    EXPECT_EQ(p.Play(0), 0);
    EXPECT_EQ(p.GetPositionBytes(), 4410 * 8);
    // A restart while playing is shown at p at once (odd bytes round down to a frame)...
    EXPECT_EQ(p.Play(88200 * 8 + 5), 1);
    EXPECT_EQ(p.GetPositionBytes(), 88200 * 8);
    EXPECT_DOUBLE_EQ(p.GetPositionSeconds(), 2.0);
    // ...and moves on from p as soon as the new sound is heard: a moment later, when it
    // joins the old sound that played on meanwhile.
    ASSERT_TRUE(WaitFor([&] { return p.GetRenderedFrames() > 0; }));
    rig.Advance(8820);
    const std::int64_t moved = p.GetPositionBytes() / 8 - 88200;
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 8820);
    rig.Advance(4410);
    EXPECT_EQ(p.GetPositionBytes(), (88200 + moved + 4410) * 8);
    // With m_seeking, Play(0) restarts even while playing.
    p.m_seeking = 1;
    EXPECT_EQ(p.Play(0), 1);
    p.m_seeking = 0;
    EXPECT_EQ(p.GetPositionBytes(), 0);
    ASSERT_TRUE(WaitFor([&] { return p.GetRenderedFrames() > 0; }));
    rig.Advance(8820);
    const std::int64_t at = p.GetPositionBytes();
    EXPECT_GT(at, 0);
    // Pause and resume keep the position.
    EXPECT_EQ(p.TogglePause(), 1);
    EXPECT_EQ(p.IsPaused(), 1);
    EXPECT_EQ(p.IsNotifySuspended(), 1);
    rig.device.Advance(5000);
    EXPECT_EQ(p.GetPositionBytes(), at);
    // Play(0) while paused starts again from the beginning... after resume first:
    EXPECT_EQ(p.TogglePause(), 1);
    EXPECT_EQ(p.IsNotifySuspended(), 0);
    EXPECT_EQ(p.IsPlaying(), 1);
    rig.Advance(1000);
    EXPECT_EQ(p.GetPositionBytes(), at + 1000 * 8);
    EXPECT_EQ(p.TogglePause(), 1);
    EXPECT_EQ(p.Play(0), 1);
    EXPECT_EQ(p.GetPositionBytes(), 0);
    EXPECT_EQ(p.IsPlaying(), 1);
    // Stop rewinds.
    rig.Advance(3000);
    EXPECT_EQ(p.Stop(), 1);
    EXPECT_EQ(p.IsStopped(), 1);
    EXPECT_EQ(p.GetPositionBytes(), 0);
    EXPECT_EQ(p.DecodeStream()->PositionBytes(), 0u);
    // A start past the end is limited to the end.
    p.m_seeking = 1;
    EXPECT_EQ(p.Play(~std::uint64_t{0} - 3), 1);
    p.m_seeking = 0;
    EXPECT_EQ(static_cast<std::uint64_t>(p.GetPositionBytes()), p.GetLengthBytes());
    EXPECT_EQ(p.Close(), 1);
    EXPECT_EQ(p.IsOpen(), 0);
}

TEST_F(PlayerTest, RestartWhilePlayingCrossFadesWithoutRepeatingTheOldRun) {
    auto engines = RepeatEngines();
    Rig rig(64);
    auto& p = *rig.player;
    // Left channel: 0.5 in the first half, -0.5 in the second.
    const std::string song = WriteSong(dir, "x.wav", 2, 44100, 88200, [](std::int64_t f, int) {
        return f < 44100 ? 0.5 : -0.5;
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.Play(0), 1);
    rig.Advance(4410);
    rig.device.ClearOutput();
    p.m_seeking = 1;
    ASSERT_EQ(p.Play((44100 + 4410) * 8), 1);
    p.m_seeking = 0;
    ASSERT_TRUE(WaitFor([&] { return p.GetRenderedFrames() > 0; }));
    rig.Advance(8820);
    const auto& out = rig.device.Output();
    // The old sound plays on, then goes down under the new one within the cross-fade:
    // no silence, and none of the old sound again.
    EXPECT_NEAR(out[0], 0.5, 1e-4);
    EXPECT_NEAR(out[2 * 8819], -0.5, 1e-4);
    std::size_t fading = 0;
    for (std::size_t f = 1; f < 8820; ++f) {
        EXPECT_LE(out[2 * f], out[2 * (f - 1)] + 1e-4) << f;
        fading += std::fabs(out[2 * f]) < 0.49f;
    }
    EXPECT_GE(fading, 1u);
    EXPECT_LE(fading, static_cast<std::size_t>(44100 * kDeclickMs / 1000));
}

TEST_F(PlayerTest, FeederKeepsABoundedLead) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    // 20 s at 10 % tempo would be 200 s of output.
    const std::string song = WriteSong(dir, "long.wav", 1, 22050, 22050 * 20, [](auto, int) { return 0.25; });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    ASSERT_EQ(p.SetTempo(10), 1);
    ASSERT_EQ(p.Play(0), 1);
    const auto cap = p.OutputStream()->CapacityBytes() / 2;
    ASSERT_TRUE(WaitFor([&] { return p.OutputStream()->QueuedBytes() / 2 + kPlayerBlockFrames >= cap; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(p.GetRenderedFrames(), cap + 2 * kPlayerBlockFrames);
    rig.Advance(22050 * 3);
    ASSERT_TRUE(WaitFor([&] { return p.GetRenderedFrames() >= static_cast<std::uint64_t>(22050 * 3); }));
    EXPECT_LE(p.GetRenderedFrames(), 22050 * 3 + cap + 2 * kPlayerBlockFrames);
    EXPECT_FALSE(p.FeederFinished());
    // Destruction with a waiting feeder returns.
    rig.player.reset();
}

TEST_F(PlayerTest, OutOfRangeSamplesClipAndUnityPassesExactly) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::string path = dir.File("f.wav");
    test::WriteFloatWav(path, 2, {1.5, -1.5, 0.25, -0.25, -1.0, 1.0}, 44100);
    ASSERT_EQ(p.Open(path, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.Play(0), 1);
    rig.PlayOut(64);
    const auto& out = rig.device.Output();
    const int expect[] = {32767, -32767, 8192, -8192, -32768, 32767};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::lround(out[i] * 32768.0f), expect[i]) << i;
}

TEST_F(PlayerTest, FailedEngineRecreationIsRefusedAndPlaybackGoesOn) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::string song = WriteSong(dir, "r.wav", 2, 44100, 44100 * 2, [](auto, int) { return 0.1; });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    ASSERT_EQ(p.Play(0), 1);
    rig.Advance(1000);
    auto* before = p.Engine();
    p.SetProcessingOptions(300, 206);
    p.m_recreateEngine = 1;
    {
        stretch::ScopedEngineFactory none([](const stretch::EngineSetup&) { return nullptr; });
        p.m_seeking = 1;
        EXPECT_EQ(p.Play(4000), 0);
        p.m_seeking = 0;
    }
    EXPECT_EQ(p.m_recreateEngine.load(), 0);
    EXPECT_EQ(p.IsOpen(), 1);
    EXPECT_EQ(p.Engine(), before);
    EXPECT_EQ(p.GetPositionBytes(), 1000 * 8);  // undisturbed
    rig.Advance(1000);
    EXPECT_EQ(p.GetPositionBytes(), 2000 * 8);
    // A re-creation that works uses the stored options.
    p.m_recreateEngine = 1;
    p.m_seeking = 1;
    EXPECT_EQ(p.Play(0), 1);
    p.m_seeking = 0;
    EXPECT_NE(p.Engine(), nullptr);
    EXPECT_EQ(p.Engine()->Quality(), 300);
    EXPECT_EQ(p.Engine()->PlayMode(), 206);
    EXPECT_EQ(p.m_recreateEngine.load(), 0);
}

TEST_F(PlayerTest, NoStateIsReportedWhileSeekingAndNothingAfterClose) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    const std::string song = WriteSong(dir, "q.wav", 2, 44100, 44100, [](auto, int) { return 0.1; });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.m_seeking = 1;
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(p.Play(static_cast<std::uint64_t>(i) * 800), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Pump();
    EXPECT_EQ(rig.owner.Count(PLAYER_STATE), 0);
    p.m_seeking = 0;
    ASSERT_TRUE(WaitFor([&] { Pump(); return rig.owner.Count(PLAYER_STATE) > 0; }));
    EXPECT_GE(rig.owner.IndexOf(PLAYER_STATE, 1), 0);
    EXPECT_EQ(p.Close(), 1);
    Pump();
    rig.owner.msgs.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Pump();
    EXPECT_EQ(rig.owner.Count(PLAYER_TICK), 0);
}

TEST(ExportReadCallback, NeverAsksMoreThanTheBuffer) {
    TempFolder dir;
    const std::string song = WriteSong(dir, "e.wav", 2, 8000, 5000, [](std::int64_t f, int c) {
        return c == 0 ? static_cast<double>(f) / 8192.0 : 0.0;
    });
    auto stream = audio::DecodeStream::Open(song);
    ASSERT_TRUE(stream);
    auto read = ExportReadCallback(stream.get(), 2000);
    std::vector<float> buf(2 * 4000, 7.0f);
    EXPECT_EQ(read(buf.data(), 4000), 2000);
    EXPECT_EQ(buf[2 * 1999], 1999.0f / 8192.0f);
    EXPECT_EQ(buf[2 * 2000], 7.0f);  // untouched beyond the limit
    EXPECT_EQ(read(buf.data(), 1500), 1500);
    EXPECT_EQ(read(buf.data(), 4000), 1500);  // the short last read
    EXPECT_EQ(read(buf.data(), 4000), -1);    // the end
    // With an engine: the export renders the whole song.
    stream->SetPositionBytes(0);
    stretch::EngineSetup setup{stretch::kModePerformance, stretch::kQualityBest, 2, 8000, 2000,
                               ExportReadCallback(stream.get(), 2000)};
    auto engine = stretch::CreateRepeatEngine(setup);
    engine->SetTimeFactor(2.0);
    long total = 0, got;
    std::vector<float> out(2 * 4096);
    while ((got = engine->Process(out.data(), 4096)) > 0) total += got;
    EXPECT_EQ(total, 10000);
}

// ---- a change of settings while a seam is near (the exact engine) ----

// The exact engine, whose next run at a time factor can be held back at its first
// render until the test lets it go (a machine that lets the feeder run late).
class HeldEngine : public stretch::ITimeStretchEngine {
public:
    struct Gate {
        std::mutex lock;
        std::condition_variable cv;
        double holdAtTime = 0.0;  // the time factor of the run to hold (0: none)
        bool held = false, released = false;
        int calls = 0;  // renders since the hold (the held one included)
    };
    HeldEngine(std::unique_ptr<stretch::ITimeStretchEngine> inner, std::shared_ptr<Gate> gate)
        : m_inner(std::move(inner)), m_gate(std::move(gate)) {}
    long Process(float* out, long frames) override {
        {
            std::unique_lock<std::mutex> lock(m_gate->lock);
            if (m_fresh && m_gate->holdAtTime != 0.0 && m_inner->TimeFactor() == m_gate->holdAtTime) {
                m_gate->holdAtTime = 0.0;
                m_gate->held = true;
                m_gate->cv.notify_all();
                m_gate->cv.wait(lock, [&] { return m_gate->released; });
            }
            m_fresh = false;
        }
        const long got = m_inner->Process(out, frames);
        std::lock_guard<std::mutex> lock(m_gate->lock);
        if (m_gate->held) ++m_gate->calls;
        m_gate->cv.notify_all();
        return got;
    }
    void SetPitchFactor(double f) override { m_inner->SetPitchFactor(f); }
    void SetTimeFactor(double f) override { m_inner->SetTimeFactor(f); }
    void SetFormantFactor(double f) override { m_inner->SetFormantFactor(f); }
    double PitchFactor() const override { return m_inner->PitchFactor(); }
    double TimeFactor() const override { return m_inner->TimeFactor(); }
    double FormantFactor() const override { return m_inner->FormantFactor(); }
    void Reset() override {
        m_inner->Reset();
        m_fresh = true;
    }
    bool Finished() const override { return m_inner->Finished(); }
    int Channels() const override { return m_inner->Channels(); }
    int SampleRate() const override { return m_inner->SampleRate(); }
    int Quality() const override { return m_inner->Quality(); }
    int PlayMode() const override { return m_inner->PlayMode(); }
    std::string VersionText() const override { return m_inner->VersionText(); }

private:
    std::unique_ptr<stretch::ITimeStretchEngine> m_inner;
    std::shared_ptr<Gate> m_gate;
    bool m_fresh = true;
};

// Loop rules for a loop with a delay: the first end is another pass after 2 s of
// silence; the second waits until the test lets it go, then plays on past the end with
// a change of the right channel's gain and a pause.
class HeldRules : public ILoopRules {
public:
    std::function<void()> change;
    std::atomic<int> asked{0};
    std::atomic<bool> go{false};
    SLoopAnswer AtLoopEnd(int, double, long) override {
        SLoopAnswer a;
        if (++asked == 1) {
            a.again = true;
            a.delaySeconds = 2.0;
            return a;
        }
        while (!go.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        a.atSeam = change;
        a.pauseAtEnd = true;
        return a;
    }
    void TakeBack(long) override {}
    void Restart() override {}
};

// Stereo, left +0.25 up to song frame `step` and -0.25 from there, right 0.5.
std::string WriteStepSong(const TempFolder& dir, int rate, std::int64_t step) {
    return WriteSong(dir, "step.wav", 2, rate, 3 * rate,
                     [step](std::int64_t f, int c) { return c == 1 ? 0.5 : f < step ? 0.25 : -0.25; });
}

// A tempo change 400 ms before a loop played into at its own tempo: the device gets
// past the meeting point while the first try renders (a late feeder), and that try's
// render had reached the loop's start. The loop's stage change (the right channel's
// gain) must still come at its start frame, not where the failed try put it.
TEST_F(PlayerTest, AFailedSwitchLeavesNoEntryChangeBehind) {
    auto gate = std::make_shared<HeldEngine::Gate>();
    stretch::ScopedEngineFactory engines([gate](const stretch::EngineSetup& s) {
        return std::make_unique<HeldEngine>(stretch::CreateRepeatEngine(s), gate);
    });
    Rig rig(16384);
    auto& p = *rig.player;
    const std::int64_t start = 44100;  // the loop's start frame (1 s)
    ASSERT_EQ(p.Open(WriteStepSong(dir, 44100, start), 303, 200, 0), 0);
    p.SetVolume(1.0f);
    auto* chain = p.OutputEffects();
    const auto stage = chain->AddGain(audio::ChannelSelect::Right);
    SLoopSpan span;
    span.startBytes = static_cast<std::uint64_t>(start) * 8;
    span.endBytes = 88200 * 8;
    span.hasEntry = true;
    span.entryTempoPercent = 200.0;
    span.entrySound = 1;
    span.atEntry = [chain, stage] { chain->SetGain(stage, 0.5f); };
    p.SetLoopSpans({span});
    ASSERT_EQ(p.Play(0), 1);
    rig.Advance(static_cast<std::size_t>(start - 44100 * 4 / 10));
    {
        std::lock_guard<std::mutex> lock(gate->lock);
        gate->holdAtTime = 0.5;
    }
    ASSERT_EQ(p.SetTempo(200), 1);
    ASSERT_EQ(p.ApplySettingsNow(), 1);
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->held; }));
    }
    // Past the first meeting point (the lead is at most 150 ms), not yet at the loop.
    rig.device.Advance(44100 * 16 / 100);
    {
        std::lock_guard<std::mutex> lock(gate->lock);
        gate->released = true;
    }
    gate->cv.notify_all();
    // The held try, the next one, then the render going on from the new sound.
    {
        std::unique_lock<std::mutex> lock(gate->lock);
        ASSERT_TRUE(gate->cv.wait_for(lock, std::chrono::seconds(60), [&] { return gate->calls >= 3; }));
    }
    rig.Advance(44100);
    const auto& out = rig.device.Output();
    // The first frame of the loop heard (the left channel turns negative there).
    std::size_t at = 0;
    while (2 * at < out.size() && out[2 * at] >= 0.0f) ++at;
    ASSERT_LT(2 * at, out.size());
    ASSERT_GT(at, 0u);
    EXPECT_NEAR(out[2 * at - 1], 0.5f, 1e-4) << "the loop's gain came before its start";
    EXPECT_NEAR(out[2 * at + 1], 0.25f, 1e-4) << "the loop's gain is not there from its start";
    std::size_t first = at;
    while (first > 0 && out[2 * first - 1] < 0.4f) --first;
    EXPECT_EQ(first, at) << "the loop's gain came " << (at - first) << " frames early";
}

// The tempo goes to 50 % and back to 100 % while the feeder is still rendering the first
// change (a busy machine): the second change is not lost, so the song goes on at 100 %,
// as the window shows.
TEST_F(PlayerTest, AChangeBackBeforeTheFirstIsRenderedIsNotLost) {
    auto engines = RepeatEngines();
    Rig rig(1024);
    auto& p = *rig.player;
    // Ramps: at 100 % no two frames in a row are alike, at 50 % every frame is doubled.
    ASSERT_EQ(p.Open(WriteSong(dir, "ramp.wav", 2, 44100, 3 * 44100,
                               [](std::int64_t f, int) { return static_cast<double>(f % 4096) / 8192.0; }),
                     303, 200, 0),
              0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.Play(0), 1);
    rig.Advance(4096);
    // One right after the other, as a quick drag of the slider makes them: the feeder
    // has not taken the first yet.
    ASSERT_EQ(p.SetTempo(50), 1);
    ASSERT_EQ(p.ApplySettingsNow(), 1);
    ASSERT_EQ(p.SetTempo(100), 1);
    ASSERT_EQ(p.ApplySettingsNow(), 1);
    for (int k = 0; k < 40; ++k) rig.Advance(1024);  // a second, in the device's steps
    const auto& out = rig.device.Output();
    ASSERT_GE(out.size(), 2u * 8192);
    int doubled = 0;
    for (std::size_t f = out.size() / 2 - 4096; f < out.size() / 2; ++f)
        if (out[2 * f] == out[2 * f - 2]) ++doubled;
    EXPECT_EQ(doubled, 0) << "the song goes on at 50 % while 100 % was asked for last";
}

// A song at 48 kHz on a 44.1 kHz device (the rate converter takes the song ahead of
// what it mixes), a loop of 500 frames with a delay. The delay is cut short: the restart
// renders the whole next pass at once, and its end is decided only after the device
// has taken all that was queued (a late feeder). The pause and the stage change decided
// for that end must still happen (now), not be synced to a frame already taken.
TEST_F(PlayerTest, ALoopEndDecidedAfterTheDeviceTookTheQueueStillPausesAndChanges) {
    auto engines = RepeatEngines();
    Rig rig;
    auto& p = *rig.player;
    ASSERT_EQ(p.Open(WriteStepSong(dir, 48000, 0), 303, 200, 0), 0);
    p.SetVolume(1.0f);
    auto* chain = p.OutputEffects();
    const auto stage = chain->AddGain(audio::ChannelSelect::Right);
    auto rules = std::make_shared<HeldRules>();
    rules->change = [chain, stage] { chain->SetGain(stage, 0.5f); };
    struct Release {
        HeldRules& r;
        ~Release() { r.go = true; }  // a failed assertion must not leave the feeder waiting
    } release{*rules};
    SLoopSpan span;
    span.startBytes = 24000 * 8;
    span.endBytes = 24500 * 8;
    p.SetLoopSpans({span});
    p.SetLoopRules(rules);
    ASSERT_EQ(p.Play(0), 1);
    // Half a second into the delay (device frames at 44.1 kHz), then cut short.
    rig.Advance(static_cast<std::size_t>((24500 + 24000) * 44100 / 48000));
    ASSERT_EQ(p.IsInLoopDelay(), 1);
    p.EndLoopDelay();
    ASSERT_TRUE(WaitFor([&] { return rules->asked.load() >= 2; }));
    const std::uint64_t queued = p.GetRenderedFrames();
    for (int k = 0; k < 16 && p.OutputStream()->State() != audio::kStateStalled; ++k) rig.device.Advance(1024);
    ASSERT_EQ(p.OutputStream()->State(), audio::kStateStalled);
    rules->go = true;
    ASSERT_TRUE(WaitFor([&] { return p.GetRenderedFrames() > queued; }));
    EXPECT_EQ(p.IsPaused(), 1) << "no pause at the loop's end";
    if (p.IsPaused()) p.TogglePause();
    rig.Advance(8192);
    const auto& out = rig.device.Output();
    ASSERT_GE(out.size(), 2u);
    EXPECT_NEAR(out[out.size() - 1], 0.25f, 1e-3) << "the stage change after the loop's end was not made";
}

// ---- the sound, through Rubber Band ----

TEST_F(PlayerTest, RubberBandHalfTempoDoublesTheLength) {
    Rig rig;
    auto& p = *rig.player;
    const std::int64_t frames = 44100;
    const std::string song = WriteSong(dir, "rb.wav", 2, 44100, frames, [](std::int64_t f, int) {
        return 0.5 * std::sin(2 * kPi * 330 * f / 44100.0);
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    p.SetTempo(50);
    ASSERT_EQ(p.Play(0), 1);
    const std::size_t mixed = rig.PlayOut(1024);
    ASSERT_TRUE(p.FeederFinished());
    EXPECT_NEAR(static_cast<double>(p.GetRenderedFrames()), 2.0 * frames, 0.01 * 2 * frames);
    EXPECT_NEAR(static_cast<double>(mixed), 2.0 * frames, 0.01 * 2 * frames + 1024);
}

namespace {
// Frequency from the zero crossings of one channel in [from, to) frames.
double Frequency(const std::vector<float>& out, int channels, std::size_t from, std::size_t to, int rate) {
    std::size_t first = 0, last = 0;
    int crossings = 0;
    for (std::size_t f = from + 1; f < to; ++f) {
        if (out[(f - 1) * channels] < 0.0f && out[f * channels] >= 0.0f) {
            if (crossings == 0) first = f;
            last = f;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
}
}  // namespace

TEST_F(PlayerTest, RubberBandOctaveUpDoublesTheFrequencyAtTheSameLength) {
    for (int quality : {300, 303}) {
        Rig rig;
        auto& p = *rig.player;
        const std::string song = WriteSong(dir, "p.wav", 2, 44100, 44100, [](std::int64_t f, int) {
            return 0.5 * std::sin(2 * kPi * 220 * f / 44100.0);
        });
        ASSERT_EQ(p.Open(song, quality, 200, 0), 0);
        p.SetProcessingOptions(quality, 200);
        p.SetVolume(1.0f);
        p.SetPitch(12, 0);
        ASSERT_EQ(p.Play(0), 1);
        rig.PlayOut(1024);
        EXPECT_NEAR(static_cast<double>(p.GetRenderedFrames()), 44100.0, 441.0);
        const double hz = Frequency(rig.device.Output(), 2, 8000, 36000, 44100);
        EXPECT_NEAR(hz, 440.0, 4.4) << quality;
    }
}

TEST_F(PlayerTest, RubberBandUnityIsSampleExact) {
    Rig rig;
    auto& p = *rig.player;
    const std::int64_t frames = 30000;
    const std::string song = WriteSong(dir, "u.wav", 2, 44100, frames, [](std::int64_t f, int c) {
        return 0.6 * std::sin(2 * kPi * (c ? 523.0 : 261.0) * f / 44100.0) + 0.01 * ((f * 7919) % 13 - 6) / 6.0;
    });
    ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
    p.SetVolume(1.0f);
    ASSERT_EQ(p.Play(0), 1);
    rig.PlayOut(1000);
    const auto in = test::ReadPcm(song);
    const auto& out = rig.device.Output();
    ASSERT_GE(out.size(), static_cast<std::size_t>(frames * 2));
    int mismatches = 0;
    for (std::int64_t i = 0; i < frames * 2; ++i)
        mismatches += std::lround(out[i] * 32768.0f) != in.s[static_cast<std::size_t>(i)];
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PlayerTest, RubberBandReportedPositionMatchesTheClickHeard) {
    const int rate = 44100;
    const std::int64_t frames = rate * 3;
    // A click every 0.5 s from 0.25 s on, silence between.
    auto clickAt = [&](std::int64_t f) { return f >= rate / 4 && (f - rate / 4) % (rate / 2) < 40; };
    for (double tempo : {50.0, 100.0, 200.0}) {
        Rig rig(64);
        auto& p = *rig.player;
        const std::string song = WriteSong(dir, "c.wav", 1, rate, frames, [&](std::int64_t f, int) {
            return clickAt(f) ? 0.9 : 0.0;
        });
        ASSERT_EQ(p.Open(song, 303, 200, 0), 0);
        p.SetVolume(1.0f);
        p.SetTempo(tempo);
        ASSERT_EQ(p.Play(0), 1);
        // Position reported at each device block, and the onsets heard.
        std::vector<double> reported;
        std::size_t mixed = 0;
        std::vector<std::size_t> onsets;
        bool inClick = false;
        std::size_t quiet = 0;
        while (p.OutputStream()->State() != audio::kStateStopped && mixed < static_cast<std::size_t>(frames * 3)) {
            reported.push_back(p.GetPositionSeconds());
            rig.Advance(64);
            const auto& out = rig.device.Output();
            for (std::size_t f = mixed; f < mixed + 64; ++f) {
                const float v = std::fabs(out[f * 2]);
                if (!inClick && v > 0.3f) {
                    onsets.push_back(f);
                    inClick = true;
                    quiet = 0;
                } else if (inClick) {
                    quiet = v < 0.05f ? quiet + 1 : 0;
                    if (quiet > static_cast<std::size_t>(rate / 20)) inClick = false;
                }
            }
            mixed += 64;
        }
        ASSERT_EQ(onsets.size(), 6u) << tempo;
        for (std::size_t k = 0; k < onsets.size(); ++k) {
            const double clickSource = 0.25 + 0.5 * static_cast<double>(k);
            const double pos = reported[onsets[k] / 64];
            // The block's position plus the part of the block before the onset.
            const double heard = pos + static_cast<double>(onsets[k] % 64) / rate * tempo / 100.0;
            EXPECT_NEAR(heard, clickSource, 0.005) << "tempo " << tempo << " click " << k;
        }
    }
}

TEST_F(PlayerTest, PlaysThroughSdlWithTempoAndPitch) {
    test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto device = audio::CreateSdlDevice();
    if (device->Init() != audio::AudioError::Ok) GTEST_SKIP() << "no SDL output driver";
    Owner owner;
    {
        CTimeStretchPlayer p(&owner, device.get());
        const std::string song = WriteSong(dir, "sdl.wav", 2, 44100, 44100 * 3, [](std::int64_t f, int) {
            return 0.4 * std::sin(2 * kPi * 440 * f / 44100.0);
        });
        ASSERT_EQ(p.Open(song, 301, 200, 1), 0);
        p.SetProcessingOptions(301, 200);
        p.SetVolume(0.2f);
        p.SetTempo(150);
        p.SetPitch(-3, 0);
        ASSERT_EQ(p.Play(0), 1);
        // The device plays in real time: the position moves on and ticks arrive.
        ASSERT_TRUE(WaitFor([&] { Pump(); return p.GetPositionBytes() > 44100 * 8 / 10 && owner.Count(PLAYER_TICK) > 0; }));
        EXPECT_EQ(p.IsActive(), 1);
        ASSERT_TRUE(WaitFor([&] { Pump(); return owner.IndexOf(PLAYER_STATE, 1) >= 0; }));
        EXPECT_EQ(p.Stop(), 1);
        EXPECT_EQ(p.IsStopped(), 1);
    }
    device->Free();
}
