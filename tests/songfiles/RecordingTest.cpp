// Recording into a WAV file: the texts of the Record window, the file a
// recording leaves (header, samples, sizes), pause and resume, a disk that
// fills up during the recording, and a recorder that cannot start.
#include <signal.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "TestSupport.h"
#include "platform/audio/CaptureDevice.h"
#include "songfiles/WavRecorder.h"

using vl4::test::TempFolder;

namespace {

std::vector<std::int16_t> Sine(int frames, int channels, int rate, double hz, double amplitude, int first = 0) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(i * channels + c)] =
                static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hz * (first + i) / rate)));
    return s;
}

struct ReadBack {
    int rate = 0, channels = 0;
    std::vector<std::int16_t> samples;
};

ReadBack ReadWav(const std::string& path) {
    ReadBack r;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, r.samples.data(), info.frames);
    sf_close(f);
    return r;
}

std::uint32_t Le32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

struct Notice {
    std::uint32_t handle;
    int shortWrite;
};
std::vector<Notice> g_notices;
void RecordNotice(QObject*, std::uint32_t handle, int shortWrite) { g_notices.push_back({handle, shortWrite}); }

}  // namespace

TEST(RecordingTexts, TimeAttributesFileNameAndHeader) {
    struct TimeCase {
        double seconds;
        const char* text;
    };
    for (const TimeCase& c : {TimeCase{0.0, "0:00:00.0"}, {1.25, "0:00:01.2"}, {3725.5, "1:02:05.5"},
                              {59.99, "0:00:59.9"}, {3599.96, "0:59:59.9"}, {36000.05, "10:00:00.0"}})
        EXPECT_EQ(RecordTimeText(c.seconds), c.text) << c.seconds;

    EXPECT_EQ(RecordAttributesText(44100, 2), "44100 Hz, 16 B, S");
    EXPECT_EQ(RecordAttributesText(48000, 1), "48000 Hz, 16 B, M");

    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    EXPECT_EQ(RecordingFileName("/tmp/x y", t, 42, 4711), "/tmp/x y/VLRecording20261207_090503.042.part4711-.wav");

    // A mono recording at 48,000 Hz: block align 2, 96,000 bytes a second.
    const std::string h = PcmWavHeader(48000, 1, 1000);
    ASSERT_EQ(h.size(), 44u);
    EXPECT_EQ(h.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(h, 4), 1036u);
    EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(h, 16), 16u);
    EXPECT_EQ(Le32(h, 20), 1u | (1u << 16));  // PCM, one channel
    EXPECT_EQ(Le32(h, 24), 48000u);
    EXPECT_EQ(Le32(h, 28), 96000u);
    EXPECT_EQ(Le32(h, 32), 2u | (16u << 16));  // block align 2, 16 bits
    EXPECT_EQ(h.substr(36, 4), "data");
    EXPECT_EQ(Le32(h, 40), 1000u);
}

// What reaches the file: the header with zero sizes while recording, every
// block delivered while recording (none while paused), and the sizes at Stop.
TEST(WavRecorder, WritesTheBlocksAndSetsTheSizesAtStop) {
    TempFolder dir;
    const std::string path = dir.File("take.wav");
    auto device = std::make_unique<vl4::audio::FakeCaptureDevice>();
    vl4::audio::FakeCaptureDevice* input = device.get();
    CWavRecorder rec(path, std::move(device));
    g_notices.clear();
    EXPECT_EQ(rec.IsActive(), 0);
    EXPECT_EQ(rec.TogglePause(), 0);
    ASSERT_EQ(rec.Start(nullptr, 44100, 2, &RecordNotice), 1);
    EXPECT_EQ(rec.Start(nullptr, 44100, 2, &RecordNotice), 0) << "already recording";
    EXPECT_EQ(rec.IsActive(), 1);
    EXPECT_EQ(vl4::test::ReadFile(path), PcmWavHeader(44100, 2, 0));

    const auto a = Sine(4410, 2, 44100, 440, 0.5);
    const auto b = Sine(4410, 2, 44100, 440, 0.25, 4410);
    EXPECT_TRUE(input->Feed(a.data(), 4410));
    EXPECT_EQ(rec.TogglePause(), 1);
    EXPECT_EQ(rec.IsActive(), 3);
    EXPECT_FALSE(input->Feed(b.data(), 4410)) << "nothing is recorded while paused";
    rec.TogglePause();
    EXPECT_EQ(rec.IsActive(), 1);
    EXPECT_TRUE(input->Feed(b.data(), 4410));
    EXPECT_NEAR(rec.PositionSeconds(), 0.2, 1e-9);
    const std::int32_t level = rec.Level();
    EXPECT_NEAR(level & 0xFFFF, 16384, 2);
    EXPECT_NEAR((level >> 16) & 0xFFFF, 16384, 2);
    rec.Stop();
    EXPECT_EQ(rec.IsActive(), 0);
    EXPECT_EQ(rec.Level(), -1);

    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_NE(g_notices[0].handle, 0u);
    EXPECT_EQ(g_notices[1].shortWrite, 0);
    const std::string bytes = vl4::test::ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 2 * 4410 * 4);
    EXPECT_EQ(bytes.substr(0, 44), PcmWavHeader(44100, 2, 2 * 4410 * 4));
    const ReadBack r = ReadWav(path);
    EXPECT_EQ(r.rate, 44100);
    EXPECT_EQ(r.channels, 2);
    std::vector<std::int16_t> both(a);
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(r.samples, both);
}

// A disk that fills up part-way through a block: nothing is written after it,
// the notice says so, and Stop leaves a playable WAV of whole frames.
TEST(WavRecorder, AFullDiskLeavesAValidFileOfWholeFrames) {
    TempFolder dir;
    const std::string path = dir.File("full.wav");
    auto device = std::make_unique<vl4::audio::FakeCaptureDevice>();
    vl4::audio::FakeCaptureDevice* input = device.get();
    CWavRecorder rec(path, std::move(device));
    g_notices.clear();
    ASSERT_EQ(rec.Start(nullptr, 48000, 2, &RecordNotice), 1);

    // The file may not grow past 44 + 1,001 bytes: the third block is cut mid-frame.
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    small.rlim_cur = 44 + 1001;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto s = Sine(100, 2, 48000, 1000, 0.5);
    const bool first = input->Feed(s.data(), 100);   // 400 bytes each
    const bool second = input->Feed(s.data(), 100);
    const bool third = input->Feed(s.data(), 100);   // 201 of them fit
    const bool fourth = input->Feed(s.data(), 100);
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(third);
    EXPECT_FALSE(fourth);
    ASSERT_EQ(g_notices.size(), 3u);
    EXPECT_EQ(g_notices[1].shortWrite, 0);
    EXPECT_EQ(g_notices[2].shortWrite, 1);
    rec.Stop();

    // 1,001 bytes written: 250 whole frames of 4 bytes.
    const std::string bytes = vl4::test::ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 1000);
    EXPECT_EQ(Le32(bytes, 40), 1000u);
    EXPECT_EQ(Le32(bytes, 4), 1036u);
    const ReadBack r = ReadWav(path);
    ASSERT_EQ(r.samples.size(), 500u);
    EXPECT_EQ(r.samples[199], s[199]);
    EXPECT_EQ(r.samples[200], s[0]);
    EXPECT_EQ(r.samples[499], s[99]);
}

TEST(WavRecorder, ARecorderThatCannotStartLeavesNoFile) {
    TempFolder dir;
    {
        auto device = std::make_unique<vl4::audio::FakeCaptureDevice>();
        device->FailNextStart(vl4::audio::AudioError::NoDriver);
        CWavRecorder rec(dir.File("nodevice.wav"), std::move(device));
        EXPECT_EQ(rec.Start(nullptr, 44100, 2, &RecordNotice), 0);
        EXPECT_EQ(rec.IsActive(), 0);
        EXPECT_FALSE(std::filesystem::exists(dir.File("nodevice.wav")));
    }
    CWavRecorder rec(dir.File("missing/folder.wav"), std::make_unique<vl4::audio::FakeCaptureDevice>());
    EXPECT_EQ(rec.Start(nullptr, 44100, 2, &RecordNotice), 0);
    EXPECT_EQ(rec.IsActive(), 0);
}

// The temp folder is shared with other programs and users: whatever already
// stands at the recording's name (a file, or a link to someone's file) stays
// as it was, and the recording goes to a new name beside it.
TEST(WavRecorder, NeverWritesThroughANameThatIsTaken) {
    struct Case {
        const char* what;
        bool link;
    };
    for (const Case c : {Case{"a file", false}, Case{"a link", true}}) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string path = dir.File("VLRecording.wav");
        const std::string victim = dir.File("victim.txt");
        vl4::test::WriteFile(victim, "keep me");
        if (c.link) ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        else vl4::test::WriteFile(path, "keep me");
        vl4::test::WriteFile(dir.File("VLRecording-2.wav"), "keep me");

        CWavRecorder rec(path, std::make_unique<vl4::audio::FakeCaptureDevice>());
        ASSERT_EQ(rec.Start(nullptr, 44100, 1, &RecordNotice), 1);
        rec.Stop();
        EXPECT_EQ(rec.Path(), dir.File("VLRecording-3.wav"));
        EXPECT_EQ(vl4::test::ReadFile(rec.Path()), PcmWavHeader(44100, 1, 0));
        EXPECT_EQ(vl4::test::ReadFile(victim), "keep me");
        EXPECT_EQ(vl4::test::ReadFile(dir.File("VLRecording-2.wav")), "keep me");
        EXPECT_EQ(std::filesystem::is_symlink(path), c.link);
    }
}
