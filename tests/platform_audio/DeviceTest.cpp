// The output devices: start-up errors, the real SDL2 path under SDL's dummy driver.
#include "AudioFixtures.h"
#include "TestSupport.h"
#include "platform/audio/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace vl4::audio;

TEST(AudioDevice, VersionAndStartUpErrors)
{
    // The layer's major number is held above the low 16 bits.
    EXPECT_EQ(LayerVersion() >> 16, kRequiredVersionHigh);

    FakeAudioDevice fake;
    // The forced failure lasts for one Init only; the later calls are judged on their own
    // arguments.
    fake.FailNextInit(AudioError::NoDriver);
    EXPECT_EQ(fake.Init(), AudioError::NoDriver);
    EXPECT_EQ(LastError(), AudioError::NoDriver);
    EXPECT_EQ(ErrorNumber(LastError()), 3);
    // A refused format leaves the device closed, so the stereo Init that follows can succeed.
    EXPECT_EQ(fake.Init({44100, 3, 1024}), AudioError::FormatNotSupported);
    EXPECT_EQ(fake.Init({44100, 2, 1024}), AudioError::Ok);
    EXPECT_EQ(fake.Init(), AudioError::AlreadyInitialised);
    EXPECT_EQ(ErrorNumber(AudioError::AlreadyInitialised), 14);
    EXPECT_EQ(fake.SampleRate(), 44100);

    SetDefaultDevice(&fake);
    EXPECT_EQ(DefaultDevice(), &fake);
    // The default is a plain pointer to a local object, so it is cleared before that object goes
    // away.
    SetDefaultDevice(nullptr);
    EXPECT_EQ(DefaultDevice(), nullptr);

    // the numbers the messages print
    EXPECT_EQ(ErrorNumber(AudioError::FileOpen), 2);
    EXPECT_EQ(ErrorNumber(AudioError::CannotCreate), 33);
    EXPECT_EQ(ErrorNumber(AudioError::NotAvailable), 37);
    EXPECT_EQ(ErrorNumber(AudioError::UnsupportedFileFormat), 41);
    EXPECT_EQ(ErrorNumber(AudioError::Protected), 1000);
    EXPECT_EQ(ErrorNumber(AudioError::Unknown), -1);
}

TEST(AudioDevice, NoUsableDriverIsReported)
{
    // Set before the device is created, so SDL sees the name when it starts audio.
    vl4::test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    auto device = CreateSdlDevice();
    EXPECT_EQ(device->Init(), AudioError::NoDriver);
    EXPECT_FALSE(device->IsOpen());
}

// A five-second tone through the real SDL2 path (SDL's dummy driver keeps real time).
TEST(AudioDevice, SdlPlaysAToneToItsEnd)
{
    vl4::test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    auto device = CreateSdlDevice();
    ASSERT_EQ(device->Init({44100, 2, 1024}), AudioError::Ok);
    EXPECT_EQ(device->DriverName(), "dummy");
    EXPECT_EQ(device->Init(), AudioError::AlreadyInitialised);

    auto s = device->CreatePushStream(44100, 2, 6.0);
    ASSERT_TRUE(s);
    const auto tone = vl4::test::Tone16(44100, 2, 5.0, 440.0, 0.3);
    // 5 s x 44100 x 2 channels is 441000 samples or 882000 bytes, and one call must accept them
    // all.
    ASSERT_EQ(s->PutData(tone.data(), tone.size() * 2), static_cast<std::int64_t>(tone.size() * 2));
    // Marks the data as complete, so that playback can end in the stopped state the loop waits
    // for.
    s->EndOfData();
    ASSERT_EQ(s->Play(), AudioError::Ok);
    // Read as often as a busy window might: the position heard never goes back and
    // never gets ahead of what was handed to the device.
    std::uint64_t last = 0;
    // The flags collect the result of every pass, so a breach gives one failure instead of
    // thousands.
    bool moved = true;
    bool behindMixed = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(vl4::test::kWaitDeadlineMs);
    while (s->State() != kStateStopped && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Read before the mixed position: that one may grow in between, which can't break p <=
        // mixed, while the reverse order could.
        const std::uint64_t p = s->PositionBytes();
        moved = moved && p >= last;
        behindMixed = behindMixed && p <= s->MixedPositionBytes();
        last = p;
    }
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(behindMixed);
    // The position heard must reach the last byte, not stop short by what the device still
    // buffers.
    EXPECT_EQ(s->PositionBytes(), tone.size() * 2);
    // The stream is released before its device is freed.
    s.reset();
    device->Free();
    EXPECT_FALSE(device->IsOpen());
}
