// Recording input: the fake capture device and SDL capture fed by SDL's disk driver.
#include "AudioFixtures.h"
#include "TestSupport.h"
#include "platform/audio/CaptureDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

using namespace vl4::audio;

TEST(AudioCapture, FakeDeliversFramesLevelsAndPosition)
{
    FakeCaptureDevice dev;
    std::vector<std::int16_t> got;
    ASSERT_EQ(dev.Start(44100, 2,
                        [&](const std::int16_t* s, std::size_t bytes) {
                            // The callback gets a byte count, so half of it is the number of
                            // 16-bit samples.
                            got.insert(got.end(), s, s + bytes / 2);
                            return true;
                        }),
              AudioError::Ok);
    EXPECT_EQ(dev.Start(44100, 2, [](const std::int16_t*, std::size_t) { return true; }),
              AudioError::AlreadyInitialised);
    const std::int16_t frames[] = {100, -2000, -300, 400};
    EXPECT_TRUE(dev.Feed(frames, 2));
    EXPECT_EQ(got.size(), 4u);
    EXPECT_EQ(dev.PositionBytes(), 8u);
    // Level packs one peak per channel: the low word is max(|100|, |-300|) = 300 for the left, the
    // high word max(|-2000|, |400|) = 2000 for the right.
    const std::int32_t level = dev.Level();
    EXPECT_EQ(level & 0xFFFF, 300);
    EXPECT_EQ((level >> 16) & 0xFFFF, 2000);
    // Reading the level clears the peaks, so a second read with no new frames gives 0.
    EXPECT_EQ(dev.Level(), 0);
    dev.Pause();
    EXPECT_EQ(dev.State(), kStatePaused);
    // A paused device refuses frames and tells the feeder so.
    EXPECT_FALSE(dev.Feed(frames, 2));
    dev.Resume();
    dev.Stop();
    EXPECT_EQ(dev.State(), kStateStopped);
    EXPECT_EQ(dev.Level(), -1);
    EXPECT_EQ(dev.Start(44100, 3, [](const std::int16_t*, std::size_t) { return true; }),
              AudioError::FormatNotSupported);
}

TEST(AudioCapture, SdlDiskDriverFeedsTheCallback)
{
    vl4::test::TempFolder dir;
    const std::string in = dir.File("in.raw");
    {
        // The inner block closes the file, so all samples are on disk before the device reads it.
        std::ofstream f(in, std::ios::binary);
        const auto tone = vl4::test::Tone16(22050, 1, 1.0, 300.0, 0.5);
        f.write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size() * 2));
    }
    // SDL picks its driver from the environment when audio starts, so these must be set before the
    // device exists.
    vl4::test::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    vl4::test::ScopedEnv file("SDL_DISKAUDIOFILEIN", in);
    vl4::test::ScopedEnv delay("SDL_DISKAUDIODELAY", "1");
    auto dev = CreateSdlCaptureDevice();
    // SDL runs the callback on its own audio thread, so both sides lock before touching the
    // vector.
    std::mutex m;
    std::vector<std::int16_t> got;
    const AudioError e = dev->Start(22050, 1, [&](const std::int16_t* s, std::size_t bytes) {
        std::lock_guard<std::mutex> lock(m);
        got.insert(got.end(), s, s + bytes / 2);
        return true;
    });
    if (e == AudioError::NoDriver) GTEST_SKIP() << "SDL has no disk capture here";
    ASSERT_EQ(e, AudioError::Ok);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(vl4::test::kWaitDeadlineMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m);
            if (got.size() >= 22050) break;
        }
        // The deadline turns a stalled driver into a failed size check below instead of a hang.
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(dev->Level(), -1);
    dev->Stop();
    EXPECT_EQ(dev->State(), kStateStopped);
    // Taken only after Stop, because a callback waiting for this lock could hold up the shutdown.
    std::lock_guard<std::mutex> lock(m);
    ASSERT_GE(got.size(), 22050u);
    EXPECT_EQ(dev->PositionBytes(), got.size() * 2);
    // the file's samples arrive in order
    const auto tone = vl4::test::Tone16(22050, 1, 1.0, 300.0, 0.5);
    EXPECT_TRUE(std::equal(tone.begin(), tone.begin() + 20000, got.begin()));
}
