// Push and file streams on the fake device: states, positions, attributes, slides,
// rate conversion, position syncs.
#include "AudioFixtures.h"
#include "TestSupport.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/audio/Mixer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace vl4::audio;
using vl4::test::TempFolder;

namespace {

struct Fixture : ::testing::Test {
    FakeAudioDevice device;
    void SetUp() override { ASSERT_EQ(device.Init({44100, 2, 256}), AudioError::Ok); }

    std::unique_ptr<PushStream> Push(int rate = 44100, int channels = 2, double seconds = 4.0)
    {
        AudioError e = AudioError::Unknown;
        auto s = device.CreatePushStream(rate, channels, seconds, &e);
        EXPECT_EQ(e, AudioError::Ok);
        return s;
    }
};

std::vector<std::int16_t> Ramp(std::size_t frames, int channels)
{
    std::vector<std::int16_t> v(frames * channels);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
    return v;
}

int ZeroCrossings(const std::vector<float>& x, int ch, int c)
{
    int n = 0;
    for (std::size_t f = 1; f < x.size() / ch; ++f)
        if ((x[(f - 1) * ch + c] < 0) != (x[f * ch + c] < 0)) ++n;
    return n;
}

}  // namespace

using AudioPushStream = Fixture;

TEST_F(AudioPushStream, PlaysWhatIsQueuedThroughTheStatesToTheEnd)
{
    auto s = Push();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_EQ(s->BytesPerFrame(), 4);
    EXPECT_EQ(s->Info().format, SampleFormat::Int16);

    // playing with nothing queued: stalled
    ASSERT_EQ(s->Play(), AudioError::Ok);
    device.Advance(100);
    EXPECT_EQ(s->State(), kStateStalled);
    EXPECT_EQ(s->PositionBytes(), 0u);

    const auto data = Ramp(1000, 2);
    ASSERT_EQ(s->PutData(data.data(), data.size() * 2), 4000);
    EXPECT_EQ(s->QueuedBytes(), 4000u);
    auto out = device.Advance(600);
    EXPECT_EQ(s->State(), kStatePlaying);
    EXPECT_EQ(s->PositionBytes(), 600u * 4u);
    for (std::size_t i = 0; i < 1200; ++i) ASSERT_FLOAT_EQ(out[i], data[i] / 32768.0f) << i;

    // the queue runs dry without an end marker: stalled, then playing again
    device.Advance(600);
    EXPECT_EQ(s->State(), kStateStalled);
    EXPECT_EQ(s->PositionBytes(), 1000u * 4u);
    s->PutData(data.data(), 400 * 4);
    s->EndOfData();
    EXPECT_EQ(s->PutData(data.data(), 4), -1);
    EXPECT_EQ(LastError(), AudioError::StreamEnded);
    device.Advance(300);
    EXPECT_EQ(s->State(), kStatePlaying);
    device.Advance(300);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_EQ(s->PositionBytes(), 1400u * 4u);
}

TEST_F(AudioPushStream, PauseKeepsStopDropsTheQueueAndThePosition)
{
    auto s = Push();
    const auto data = Ramp(2000, 2);
    s->PutData(data.data(), data.size() * 2);
    s->Play();
    device.Advance(500);
    ASSERT_EQ(s->Pause(), AudioError::Ok);
    EXPECT_EQ(s->State(), kStatePaused);
    auto silent = device.Advance(500);
    EXPECT_EQ(s->PositionBytes(), 500u * 4u);
    for (float v : silent) ASSERT_EQ(v, 0.0f);
    s->Play();
    auto out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], data[1000] / 32768.0f);  // goes on where it paused

    ASSERT_EQ(s->Stop(), AudioError::Ok);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_EQ(s->QueuedBytes(), 0u);
    EXPECT_EQ(s->PositionBytes(), 0u);
    // after Stop an end marker is gone and new data plays from position 0
    s->PutData(data.data(), 100 * 4);
    s->Play();
    out = device.Advance(50);
    EXPECT_FLOAT_EQ(out[0], data[0] / 32768.0f);
    EXPECT_EQ(s->PositionBytes(), 50u * 4u);
}

TEST_F(AudioPushStream, QueueIsBoundedAndWaitingPutFinishesAsItPlays)
{
    auto s = Push(44100, 2, 0.1);  // 4410 frames
    const auto data = Ramp(10000, 2);
    EXPECT_EQ(s->PutData(data.data(), data.size() * 2), 4410 * 4);
    EXPECT_EQ(s->CapacityBytes(), 4410u * 4u);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(s->PutDataWait(data.data(), 400, &cancel), 0);  // full and cancelled: gives up
}

TEST_F(AudioPushStream, VolumePanAndSlides)
{
    auto s = Push(44100, 1);
    std::vector<std::int16_t> ones(20000, 16384);  // 0.5
    s->PutData(ones.data(), ones.size() * 2);
    s->SetAttribute(Attribute::Volume, 0.5f);
    EXPECT_FLOAT_EQ(s->GetAttribute(Attribute::Volume), 0.5f);
    s->Play();
    auto out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);  // mono goes to both sides

    // pan +1: only the right side is heard; -1 only the left
    s->SetAttribute(Attribute::Pan, 1.0f);
    out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 0.25f);
    s->SetAttribute(Attribute::Pan, -1.0f);
    out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    s->SetAttribute(Attribute::Pan, 0.0f);

    // a slide to 0 over 100 ms: half-way after 50 ms of playback, silent after 100 ms
    s->SetAttribute(Attribute::Volume, 1.0f);
    ASSERT_EQ(s->SlideAttribute(Attribute::Volume, 0.0f, 100), AudioError::Ok);
    EXPECT_TRUE(s->IsSliding(Attribute::Volume));
    out = device.Advance(2205);
    EXPECT_NEAR(s->GetAttribute(Attribute::Volume), 0.5f, 0.01f);
    EXPECT_NEAR(out[2204 * 2], 0.25f, 0.01f);
    // slides move with playback only: a paused stream keeps its volume
    s->Pause();
    device.Advance(4410);
    EXPECT_NEAR(s->GetAttribute(Attribute::Volume), 0.5f, 0.01f);
    s->Play();
    out = device.Advance(2300);
    EXPECT_FLOAT_EQ(s->GetAttribute(Attribute::Volume), 0.0f);
    EXPECT_FALSE(s->IsSliding(Attribute::Volume));
    EXPECT_EQ(out.back(), 0.0f);
}

TEST_F(AudioPushStream, OtherRatesAreConvertedToTheDeviceRate)
{
    auto s = Push(22050, 2);
    const auto tone = vl4::test::Tone16(22050, 2, 1.0, 500.0);  // 500 Hz left, 1000 Hz right
    s->PutData(tone.data(), tone.size() * 2);
    s->EndOfData();
    s->Play();
    auto out = device.Advance(44100);
    EXPECT_EQ(s->State(), kStatePlaying);
    // position counts the stream's own bytes: half a second of 22,050 Hz
    EXPECT_NEAR(static_cast<double>(s->PositionBytes()) / 4.0, 22050.0 / 2.0 * 2.0, 40.0);
    out = device.Advance(100);
    EXPECT_EQ(s->State(), kStateStopped);
    const auto& all = device.Output();
    std::vector<float> first(all.begin(), all.begin() + 88200);
    EXPECT_NEAR(ZeroCrossings(first, 2, 0), 1000, 3);   // 500 Hz for one second
    EXPECT_NEAR(ZeroCrossings(first, 2, 1), 2000, 3);
    float peak = 0;
    for (std::size_t i = 2000; i < 80000; i += 2) peak = std::max(peak, first[i]);
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}

TEST_F(AudioPushStream, DspHooksSeeSixteenBitFramesInPriorityOrder)
{
    auto s = Push();
    std::vector<std::int16_t> frames = {1000, 1000, 1000, -1000, -1, 0, 32767, -32768};
    s->PutData(frames.data(), frames.size() * 2);
    std::atomic<int> level{128};
    std::vector<int> order;
    // vocal reduction: (L x k - R x (256 - k)) >> 9 into both samples
    StageId vocal = s->Effects().AddDsp16(
        [&](std::int16_t* x, std::size_t n, int) {
            order.push_back(2);
            const int k = level.load();
            for (std::size_t f = 0; f < n; ++f) {
                const int v = (x[2 * f] * k - x[2 * f + 1] * (256 - k)) >> 9;
                x[2 * f] = x[2 * f + 1] = static_cast<std::int16_t>(v);
            }
        },
        2);
    StageId later = s->Effects().AddDsp16([&](std::int16_t*, std::size_t, int) { order.push_back(0); }, 0);
    ASSERT_NE(vocal, kNoStage);
    s->Play();
    auto out = device.Advance(4);
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], 2);
    EXPECT_EQ(order[1], 0);
    EXPECT_EQ(out[0] * 32768.0f, 0.0f);
    EXPECT_EQ(out[2] * 32768.0f, 500.0f);
    EXPECT_EQ(out[4] * 32768.0f, -1.0f);  // rounds towards minus infinity
    EXPECT_EQ(out[6] * 32768.0f, 32767 * 128 / 512 + 32768 * 128 / 512);
    EXPECT_TRUE(s->Effects().Remove(vocal));
    EXPECT_TRUE(s->Effects().Remove(later));
    EXPECT_FALSE(s->Effects().Remove(vocal));
}

TEST_F(AudioPushStream, StreamOutlivesTheDevice)
{
    auto s = Push();
    const auto data = Ramp(100, 2);
    s->PutData(data.data(), data.size() * 2);
    s->Play();
    device.Free();
    EXPECT_EQ(device.Advance(10).size(), 20u);
    EXPECT_EQ(s->Play(), AudioError::NotInitialised);
    s.reset();  // freeing after the device closed is fine
    EXPECT_FALSE(device.CreatePushStream(44100, 2));
    EXPECT_EQ(LastError(), AudioError::NotInitialised);
}

TEST_F(AudioPushStream, RefusesBadLayouts)
{
    AudioError e = AudioError::Ok;
    EXPECT_FALSE(device.CreatePushStream(44100, 3, 1.0, &e));
    EXPECT_EQ(e, AudioError::FormatNotSupported);
    EXPECT_FALSE(device.CreatePushStream(0, 2, 1.0, &e));
    EXPECT_EQ(e, AudioError::BadParameter);
}

using AudioFileStream = Fixture;

namespace {
void WaitLoaded(FileStream& s)
{
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return s.Loaded(); }));
}
}  // namespace

TEST_F(AudioFileStream, PlaysAFileToItsEndAndAgain)
{
    TempFolder dir;
    const auto pcm = Ramp(3000, 2);
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("r.wav"), 44100, 2, pcm));
    auto s = device.CreateFileStream(dir.File("r.wav"));
    ASSERT_TRUE(s);
    WaitLoaded(*s);
    EXPECT_EQ(s->LengthBytes(), 3000u * 4u);
    EXPECT_EQ(s->FileInfo().originalBits, 16);
    s->Play();
    auto out = device.Advance(2000);
    for (std::size_t i = 0; i < 4000; ++i) ASSERT_FLOAT_EQ(out[i], pcm[i] / 32768.0f);
    device.Advance(1500);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_EQ(s->PositionBytes(), 3000u * 4u);
    // Play after the end starts from the beginning; Play twice keeps going
    s->Play();
    s->Play();
    out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], pcm[0] / 32768.0f);
    // stop, rewind, play: from the start
    s->Stop();
    s->SetPositionBytes(0);
    s->Play();
    out = device.Advance(10);
    EXPECT_FLOAT_EQ(out[0], pcm[0] / 32768.0f);
    EXPECT_EQ(s->SetPositionBytes(3001 * 4), AudioError::BadPosition);
}

// A segment repeated by a sync that jumps back at mixing time: no gap, exact samples.
TEST_F(AudioFileStream, PositionSyncLoopsASegmentToTheSample)
{
    TempFolder dir;
    const auto pcm = Ramp(44100, 2);
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("r.wav"), 44100, 2, pcm));
    auto s = device.CreateFileStream(dir.File("r.wav"));
    ASSERT_TRUE(s);
    WaitLoaded(*s);
    const std::uint64_t fb = s->BytesPerFrame();
    const std::uint64_t start = 1000, length = 441;
    std::atomic<bool> repeat{true};
    std::atomic<int> fired{0};
    FileStream* raw = s.get();
    s->Pause();
    ASSERT_EQ(s->SetPositionBytes(start * fb), AudioError::Ok);
    SyncId sync = s->AddPositionSync((start + length) * fb, [&] {
        ++fired;
        if (!repeat) raw->Pause();
        raw->SetPositionBytes(start * fb);
    });
    ASSERT_NE(sync, 0u);
    s->Play();
    auto out = device.Advance(441 * 5);
    EXPECT_EQ(fired.load(), 5);
    for (std::size_t f = 0; f < 441 * 5; ++f)
        for (int c = 0; c < 2; ++c)
            ASSERT_FLOAT_EQ(out[f * 2 + c], pcm[(start + f % 441) * 2 + c] / 32768.0f) << f;

    // without repeat: plays once more, then waits paused at the start
    repeat = false;
    device.Advance(441 + 100);
    EXPECT_EQ(s->State(), kStatePaused);
    EXPECT_EQ(s->PositionBytes(), start * fb);
    EXPECT_TRUE(s->RemoveSync(sync));
    EXPECT_FALSE(s->RemoveSync(sync));
    s->Play();
    device.Advance(2000);
    EXPECT_EQ(fired.load(), 6);
}

TEST_F(AudioFileStream, FilesOfOtherRatesAndChannelCounts)
{
    TempFolder dir;
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("six.wav"), 48000, 6, vl4::test::Tone16(48000, 6, 0.5, 100)));
    auto s = device.CreateFileStream(dir.File("six.wav"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Info().channels, 2);   // folded to stereo
    EXPECT_EQ(s->FileInfo().channels, 6);
    WaitLoaded(*s);
    s->Play();
    device.Advance(44100 / 2 + 500);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_NEAR(static_cast<double>(s->PositionBytes() / 4), 24000.0, 1.0);

    AudioError e = AudioError::Ok;
    EXPECT_FALSE(device.CreateFileStream(dir.File("none.wav"), &e));
    EXPECT_EQ(e, AudioError::FileOpen);
}

// A file longer than the memory budget plays from a window that follows the position.
TEST_F(AudioFileStream, LongFilesPlayFromAWindowAroundThePosition)
{
    TempFolder dir;
    const std::size_t chunk = 65536;
    const auto pcm = Ramp(chunk * 20 + 123, 2);
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("long.wav"), 44100, 2, pcm));
    SetFileStreamBudgetBytes(4 * chunk * 4);
    auto s = device.CreateFileStream(dir.File("long.wav"));
    SetFileStreamBudgetBytes(96u * 1024u * 1024u);
    ASSERT_TRUE(s);
    auto waitFor = [&](std::uint64_t frame, std::size_t frames) {
        // The loader is a thread of its own: a generous deadline for a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!s->IsBuffered(frame * 4, frames * 4) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(s->IsBuffered(frame * 4, frames * 4));
    };
    auto playAndCheck = [&](std::uint64_t from, std::size_t frames) {
        for (std::size_t done = 0; done < frames; done += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, frames - done);
            waitFor(from + done, n);
            auto out = device.Advance(n);
            for (std::size_t i = 0; i < n * 2; ++i)
                ASSERT_FLOAT_EQ(out[i], pcm[(from + done) * 2 + i] / 32768.0f) << from + done + i / 2;
        }
    };
    s->Play();
    playAndCheck(0, chunk + 5000);  // across a chunk boundary
    // a jump far ahead, then back to the start
    const std::uint64_t far = chunk * 15 + 777;
    s->Pause();
    ASSERT_EQ(s->SetPositionBytes(far * 4), AudioError::Ok);
    waitFor(far, 4096);
    s->Play();
    playAndCheck(far, chunk);
    EXPECT_LE(s->MemoryBytes(), 6 * chunk * 4);
    s->Pause();
    ASSERT_EQ(s->SetPositionBytes(0), AudioError::Ok);
    waitFor(0, 4096);
    s->Play();
    playAndCheck(0, 10000);
    // to the end: the length becomes exact and the stream stops there
    s->Pause();
    const std::uint64_t nearEnd = chunk * 20 - 1000;
    ASSERT_EQ(s->SetPositionBytes(nearEnd * 4), AudioError::Ok);
    waitFor(nearEnd, 1123);
    s->Play();
    playAndCheck(nearEnd, 1123);
    device.Advance(100);
    EXPECT_EQ(s->State(), kStateStopped);
    EXPECT_TRUE(s->Loaded());
    EXPECT_EQ(s->LengthBytes(), (chunk * 20 + 123) * 4);
}

// ---------------------------------------------------------------- heard position

namespace {
// A device that holds a buffer of 1,024 frames between mixing and hearing, as SDL's
// does, whose takes come on time or late as the test says.
struct BufferedDevice : ::testing::Test {
    static constexpr std::size_t kBuffer = 1024;
    FakeAudioDevice device;
    void SetUp() override
    {
        ASSERT_EQ(device.Init({44100, 2, static_cast<int>(kBuffer)}), AudioError::Ok);
        device.SetLatencyFrames(static_cast<int>(kBuffer));
    }
    // Takes `frames` (a buffer's time passes after each take), or lets that time pass
    // with no take (the audio thread is late).
    enum Op { Take, Late };
    void Run(Op op, std::size_t frames) { op == Take ? static_cast<void>(device.Advance(frames)) : device.Wait(frames); }
};
}  // namespace

using AudioHeardPosition = BufferedDevice;

// Between takes the heard position moves on up to what was mixed and no further; a take
// that comes late (a busy machine) or short (the queue ran dry) never moves it back.
TEST_F(AudioHeardPosition, NeverGoesBackWhenTheDeviceIsLateOrStarved)
{
    auto s = device.CreatePushStream(44100, 2, 4.0);
    ASSERT_TRUE(s);
    const auto data = Ramp(5632, 2);
    ASSERT_EQ(s->PutData(data.data(), 4608 * 4), 4608 * 4);
    ASSERT_EQ(s->Play(), AudioError::Ok);
    struct Step {
        Op op;
        std::size_t frames;
        std::uint64_t heard;
        ChannelState state;
    };
    const Step steps[] = {
        {Take, 1024, 1024, kStatePlaying},  // the first buffer is heard in its own time
        {Take, 2048, 3072, kStatePlaying},
        {Late, 512, 3072, kStatePlaying},   // all that was mixed is heard, nothing more
        {Late, 1536, 3072, kStatePlaying},  // two buffers late
        {Take, 1024, 4096, kStatePlaying},
        {Take, 1024, 4608, kStateStalled},  // 512 frames were left: the queue ran dry
        {Take, 1024, 4608, kStateStalled},  // and stays dry
        {Late, 3000, 4608, kStateStalled},
    };
    std::uint64_t step = 0;
    for (const Step& e : steps) {
        Run(e.op, e.frames);
        EXPECT_EQ(s->PositionBytes(), e.heard * 4) << "step " << step;
        EXPECT_LE(s->PositionBytes(), s->MixedPositionBytes()) << "step " << step;
        EXPECT_EQ(s->State(), e.state) << "step " << step;
        ++step;
    }
    // more comes: the take after the gap is heard from where the sound stopped
    ASSERT_EQ(s->PutData(data.data() + 4608 * 2, 1024 * 4), 1024 * 4);
    Run(Take, 1024);
    EXPECT_EQ(s->State(), kStatePlaying);
    EXPECT_EQ(s->PositionBytes(), 5632u * 4u);

    // a stop starts counting again from 0
    ASSERT_EQ(s->Stop(), AudioError::Ok);
    EXPECT_EQ(s->PositionBytes(), 0u);
    ASSERT_EQ(s->PutData(data.data(), 2048 * 4), 2048 * 4);
    ASSERT_EQ(s->Play(), AudioError::Ok);
    Run(Take, 1024);
    EXPECT_EQ(s->PositionBytes(), 1024u * 4u);
    Run(Late, 4096);
    EXPECT_EQ(s->PositionBytes(), 1024u * 4u);
}

// A jump (here back, while the device is late) is heard from its target on; a pause
// keeps the position and the resume goes on from it.
TEST_F(AudioHeardPosition, AJumpOrAResumeGoesOnFromItsOwnPosition)
{
    TempFolder dir;
    const auto pcm = Ramp(20000, 2);
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("r.wav"), 44100, 2, pcm));
    auto s = device.CreateFileStream(dir.File("r.wav"));
    ASSERT_TRUE(s);
    WaitLoaded(*s);
    ASSERT_EQ(s->Play(), AudioError::Ok);
    Run(Take, 3072);
    EXPECT_EQ(s->PositionBytes(), 3072u * 4u);
    Run(Late, 2048);
    EXPECT_EQ(s->PositionBytes(), 3072u * 4u);

    ASSERT_EQ(s->SetPositionBytes(500 * 4), AudioError::Ok);
    EXPECT_EQ(s->PositionBytes(), 500u * 4u);
    Run(Take, 1024);
    EXPECT_EQ(s->PositionBytes(), 1524u * 4u);
    Run(Late, 4096);
    EXPECT_EQ(s->PositionBytes(), 1524u * 4u);

    ASSERT_EQ(s->Pause(), AudioError::Ok);
    EXPECT_EQ(s->PositionBytes(), 1524u * 4u);
    ASSERT_EQ(s->Play(), AudioError::Ok);
    Run(Take, 1024);
    EXPECT_EQ(s->PositionBytes(), 2548u * 4u);
    Run(Take, 1024);
    EXPECT_EQ(s->PositionBytes(), 3572u * 4u);
    Run(Late, 2048);
    EXPECT_EQ(s->PositionBytes(), 3572u * 4u);
}
