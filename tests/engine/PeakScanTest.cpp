// Stream information, the peak scan and the preview player, on generated files.
#include "engine/AudioFileInfo.h"
#include "engine/PreviewPlayer.h"
#include "engine/Conversions.h"
#include "engine/WavEdit.h"

#include "WavFixtures.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/FakeAudioDevice.h"
#include "TestSupport.h"

#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <cmath>
#include <thread>

using namespace vl4;
using vl4::test::TempFolder;

namespace {

// Samples are interleaved: fn(f, c) goes to index f * channels + c, so in stereo frame 3 fills
// places 6 and 7. The values are written as floats, which lets a test go beyond the range -1 to 1.
std::string WriteFloatSong(const TempFolder& dir, const std::string& name, int channels, int rate, std::int64_t frames,
                           const std::function<double(std::int64_t, int)>& fn) {
    std::vector<double> s(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) s[static_cast<std::size_t>(f * channels + c)] = fn(f, c);
    const std::string path = dir.File(name);
    test::WriteFloatWav(path, channels, s, rate);
    return path;
}

// Runs one scan and keeps all it hands back. The starting values are markers: -1 in count or
// result, or the lone -7 in right, means that the scan never wrote there.
struct Scan {
    std::vector<std::int16_t> left, right{-7};
    int count = -1;
    std::vector<std::string> texts;
    int result = -1;
    void Run(audio::DecodeStream* stream, int channels, int rate) {
        result = ScanAudioPeaks([this](const char* t) { texts.emplace_back(t); }, stream, channels, rate, &left,
                                &right, &count);
    }
};

}  // namespace

// 110,250 frames at 44,100 Hz are 2.5 s. With one window a millisecond and two values a window,
// that makes 2500 * 2 = 5000 values for each channel.
TEST(PeakScan, StereoWindowsProgressAndRewind) {
    TempFolder dir;
    // Left: a ramp within each millisecond; right: its negative.
    const std::string path = WriteFloatSong(dir, "s.wav", 2, 44100, 110250, [](std::int64_t f, int c) {
        const double v = static_cast<double>(f % 44) / 44.0 - 0.5;
        return c ? -v : v;
    });
    auto stream = audio::DecodeStream::Open(path);
    ASSERT_TRUE(stream);
    // A stereo float frame has 8 bytes, so this is frame 5000. Without the rewind the scan would
    // miss those frames and count fewer windows.
    stream->SetPositionBytes(8 * 5000);  // rewound first
    Scan scan;
    scan.Run(stream.get(), 2, 44100);
    EXPECT_EQ(scan.result, 1);
    EXPECT_EQ(scan.count, 5000);
    ASSERT_EQ(scan.left.size(), 5000u);
    ASSERT_EQ(scan.right.size(), 5000u);
    // A text comes for each full second scanned; the half second at the end gives none.
    EXPECT_EQ(scan.texts, (std::vector<std::string>{"Scanning Peaks... 0:01", "Scanning Peaks... 0:02"}));
    // The scan leaves the stream at its start, so the caller can go on using it from there.
    EXPECT_EQ(stream->PositionBytes(), 0u);
    // The first window: frames 0..43 of each channel.
    EXPECT_EQ(scan.left[0], static_cast<std::int16_t>(static_cast<float>(43.0 / 44.0 - 0.5) * 32767.0f));
    EXPECT_EQ(scan.left[1], static_cast<std::int16_t>(-0.5f * 32767.0f));
    // The right channel is the left one negated, so its highest value comes from the ramp's lowest
    // point, -0.5.
    EXPECT_EQ(scan.right[0], static_cast<std::int16_t>(0.5f * 32767.0f));
    for (int i = 0; i < scan.count; i += 2) {
        EXPECT_GE(scan.left[i], scan.left[i + 1]);
        EXPECT_GE(scan.right[i], scan.right[i + 1]);
    }
    // Same peaks again from a stream left elsewhere.
    stream->SetPositionBytes(8 * 77777);
    Scan again;
    again.Run(stream.get(), 2, 44100);
    EXPECT_EQ(again.left, scan.left);
    EXPECT_EQ(again.right, scan.right);
}

TEST(PeakScan, MonoClampingAndGrowth) {
    TempFolder dir;
    // 52 s at 8 kHz: 52,000 windows = 104,000 values (past one growth step).
    // Window k: 1.5 when k % 4 == 0, -1.5 when 1, silent when 2, all below -1 when 3.
    const std::int64_t frames = 8000 * 52;
    // At 8 kHz a window has 8 frames, so f / 8 is the window and f % 8 the place in it. The loud
    // sample is a single frame inside its window, so a scan that skipped frames could lose it.
    const std::string path = WriteFloatSong(dir, "m.wav", 1, 8000, frames, [](std::int64_t f, int) {
        switch ((f / 8) % 4) {
        case 0: return f % 8 == 3 ? 1.5 : 0.0;
        case 1: return f % 8 == 5 ? -1.5 : 0.0;
        case 2: return 0.0;
        default: return -1.25;
        }
    });
    auto stream = audio::DecodeStream::Open(path);
    ASSERT_TRUE(stream);
    Scan scan;
    scan.Run(stream.get(), 1, 8000);
    EXPECT_EQ(scan.result, 1);
    EXPECT_EQ(scan.count, 104000);
    EXPECT_EQ(scan.right, std::vector<std::int16_t>{-7});  // untouched
    // The song is a whole number of seconds, so the last second gets its text too.
    EXPECT_EQ(scan.texts.size(), 52u);
    EXPECT_EQ(scan.texts.back(), "Scanning Peaks... 0:52");
    // One row for each kind of window, highest value then lowest. Samples are limited to -1 and 1
    // before scaling, so 1.5 gives 32767 and -1.5 gives -32767, not -32768. In the last row even
    // the highest sample is below -1, so both values are limited.
    const std::int16_t expect[4][2] = {{32767, 0}, {0, -32767}, {0, 0}, {-32767, -32767}};
    // Windows 49999 to 50001 hold values 99998 to 100003, and the last two windows end the list.
    // The values there must follow the pattern as they do at the start.
    for (int w : {0, 1, 2, 3, 49999, 50000, 50001, 51998, 51999}) {
        EXPECT_EQ(scan.left[2 * w], expect[w % 4][0]) << w;
        EXPECT_EQ(scan.left[2 * w + 1], expect[w % 4][1]) << w;
    }
}

TEST(PeakScan, RefusalsAndEmptyStreams) {
    TempFolder dir;
    const std::string path = WriteFloatSong(dir, "q.wav", 2, 8000, 100, [](auto, int) { return 0.5; });
    auto stream = audio::DecodeStream::Open(path);
    Scan scan;
    // Three channels are refused before anything is written: count keeps its marker and left stays
    // empty.
    scan.Run(stream.get(), 3, 8000);
    EXPECT_EQ(scan.result, 0);
    EXPECT_EQ(scan.count, -1);
    EXPECT_TRUE(scan.left.empty());
    // A stream shorter than a window still gives a window limited to what was read.
    Scan tiny;
    // The same stream serves here, so the refusal must have left it usable.
    tiny.Run(stream.get(), 2, 8000);
    EXPECT_EQ(tiny.count, 26);  // 100 frames, 8 frames a window: 13 windows (the last short)
    // Value 24 is the highest of the thirteenth window, which has only the 4 frames left over. 0.5
    // * 32767 = 16383.5 is cut to 16383.
    EXPECT_EQ(tiny.left[24], 16383);
    // Helpers.
    const float s[] = {0.2f, -0.9f, 0.7f, -0.1f};
    // The last argument is the step from one sample to the next. A step of 2 from s looks at 0.2
    // and 0.7 only; from s + 1 it looks at -0.9 and -0.1.
    EXPECT_EQ(MaxSampleOf(s, 4, 2), 0.7f);
    EXPECT_EQ(MinSampleOf(s, 4, 2), 0.2f);
    EXPECT_EQ(MinSampleOf(s + 1, 3, 2), -0.9f);
    // With no samples the results are the opposite ends of the range, highest -1 and lowest 1, so
    // highest is below lowest.
    EXPECT_EQ(MaxSampleOf(s, 0, 1), -1.0f);
    EXPECT_EQ(MinSampleOf(s, 0, 1), 1.0f);
}

TEST(AudioFileInfo, RecordKbpsAndErrors) {
    TempFolder dir;
    int error = -1;
    int kbps = -1;
    double seconds = -1;
    // This refusal comes with error 0, so a caller has to test the returned pointer and not the
    // error. The outputs keep what they held.
    EXPECT_EQ(GetAudioFileInfo("a.wa", &kbps, &seconds, error), nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(kbps, -1);
    const std::string garbage = dir.File("junk.mp3");
    test::WriteFile(garbage, std::string(3000, '\x01'));
    EXPECT_EQ(GetAudioFileInfo(garbage, &kbps, &seconds, error), nullptr);
    EXPECT_EQ(error, 41);
    EXPECT_EQ(GetAudioFileInfo(dir.File("none.wav"), nullptr, nullptr, error), nullptr);
    EXPECT_EQ(error, 2);
    // 240 s of 8 kHz mono 16-bit: 3,840,044 bytes -> 128 kbps.
    auto pcm = test::MakePcmWith(1, 8000 * 240, [](std::int64_t f, int) { return static_cast<int>(f % 200) - 100; });
    // The rate has to be set before the file is written: the frame count above makes 240 s only at
    // 8 kHz.
    pcm.rate = 8000;
    const std::string path = dir.File("long.wav");
    test::WritePcm(path, pcm);
    const auto* info = GetAudioFileInfo(path, &kbps, &seconds, error);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(error, 0);
    // 3,840,044 bytes * 8 / 240 s is about 128,001 bits a second. A kilobit is 1000 bits here;
    // with 1024 the result would be 125.
    EXPECT_EQ(kbps, 128);
    EXPECT_DOUBLE_EQ(seconds, 240.0);
    EXPECT_EQ(info->channels, 1);
    EXPECT_EQ(info->sampleRate, 8000);
    EXPECT_EQ(info->originalBits, 16);
    // Only the outputs asked for are written.
    kbps = -5;
    ASSERT_NE(GetAudioFileInfo(path, nullptr, &seconds, error), nullptr);
    EXPECT_EQ(kbps, -5);
}

TEST(PreviewPlayer, OpenPlayStopAndEnd) {
    TempFolder dir;
    audio::FakeAudioDevice device;
    ASSERT_EQ(device.Init(), audio::AudioError::Ok);
    auto pcm = test::MakePcmWith(2, 44100, [](std::int64_t, int) { return 8000; });
    const std::string a = dir.File("a.wav");
    test::WritePcm(a, pcm);
    CPreviewPlayer preview(0.5f, &device);
    EXPECT_EQ(preview.Play(), -1);
    preview.Stop();  // nothing open: nothing happens
    EXPECT_EQ(preview.Open(dir.File("missing.wav")), -1);
    EXPECT_EQ(preview.IsOpen(), 0);
    ASSERT_EQ(preview.Open(a), 0);
    EXPECT_EQ(preview.Path(), a);
    auto* s = preview.Stream();
    // The stream may still be loading when Open returns, so the test waits before it looks at the
    // stream and its output.
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return s->Loaded(); }));
    EXPECT_EQ(s->GetAttribute(audio::Attribute::Volume), 0.5f);
    EXPECT_EQ(preview.Play(), 0);
    EXPECT_EQ(preview.IsPlaying(), 1);
    auto out = device.Advance(1000);
    // Half volume on a sample of 8000 out of 32768 gives about 0.122.
    EXPECT_NEAR(out[0], 0.5 * 8000 / 32768.0, 1e-4);
    EXPECT_EQ(preview.Play(), 0);  // no jump
    // 1000 frames of 16-bit stereo are 4000 bytes. The second Play neither rewound the stream nor
    // moved it on.
    EXPECT_EQ(s->PositionBytes(), 4000u);
    preview.Stop();
    EXPECT_EQ(preview.IsPlaying(), 0);
    // Stop also rewinds, so the next Play starts from the beginning.
    EXPECT_EQ(s->PositionBytes(), 0u);
    EXPECT_EQ(preview.Play(), 0);
    // 2048 frames more than the file has, so that the output certainly runs past the end.
    device.Advance(44100 + 2048);
    EXPECT_EQ(preview.IsPlaying(), 0);  // reached the end
    // A second file stops the first; a failed open leaves nothing open.
    EXPECT_EQ(preview.Play(), 0);
    EXPECT_EQ(preview.Open(a), 0);
    EXPECT_EQ(preview.IsPlaying(), 0);
    EXPECT_EQ(preview.Open(dir.File("missing.wav")), -1);
    EXPECT_EQ(preview.IsOpen(), 0);
    // The path of the last file opened stays after the failed open, so IsOpen and not Path tells
    // whether a file is open.
    EXPECT_EQ(preview.Path(), a);
}

// The status line gets the scan's texts at most about ten times a second: the
// first at once, the next one only a tenth of a second after the last shown.
TEST(PeakScan, ThrottledProgressShowsAtMostTenTextsASecond) {
    vl4::sys::ManualClock clock;
    clock.now = 5000;
    std::vector<std::string> shown;
    // The clock counts milliseconds. Texts at 40 and 99 ms after the first are dropped, not held
    // back for later; the one at exactly 100 ms is shown. The wait runs from the last text shown,
    // not from the last one offered, otherwise steady calls would never get through.
    const PeakProgressFn progress = ThrottledProgress([&](const char* text) { shown.push_back(text); });
    progress("Scanning Peaks... 0:01");
    clock.now += 40;
    progress("Scanning Peaks... 0:02");
    clock.now += 59;
    progress("Scanning Peaks... 0:03");
    EXPECT_EQ(shown, std::vector<std::string>{"Scanning Peaks... 0:01"});
    clock.now += 1;
    progress("Scanning Peaks... 0:04");
    EXPECT_EQ(shown, (std::vector<std::string>{"Scanning Peaks... 0:01", "Scanning Peaks... 0:04"}));
    ThrottledProgress({})("nobody listens");  // no receiver: nothing happens
}

// The peaks kept beside a working WAV come back only for that WAV as it was.
TEST(PeakFile, KeptPeaksComeBackOnlyForTheSameAudio) {
    TempFolder dir;
    const std::vector<std::int16_t> left{100, -100, 2000, -32767, 5, 4}, right{7, -7, 8, -8, 9, -9};
    // The peaks are saved as stereo at 44,100 Hz in each case; channels and rate here are what is
    // asked for when loading. taken says whether the peaks may come back.
    struct Case {
        const char* name;
        std::function<void(const std::string& wav)> change;  // what happens after the save
        int channels, rate;
        bool taken;
    } cases[] = {
        {"as saved", [](const std::string&) {}, 2, 44100, true},
        {"other layout", [](const std::string&) {}, 1, 44100, false},
        {"other rate", [](const std::string&) {}, 2, 48000, false},
        {"audio rewritten", [](const std::string& wav) { test::WriteFile(wav, std::string(64, 'x')); }, 2, 44100, false},
        {"audio touched",
         [](const std::string& wav) {
             // The same bytes written again, later: only the modification time tells.
             const std::string again = test::ReadFile(wav);
             test::WriteFile(wav, again);
             // UTIME_OMIT leaves the access time alone. The modification time is put two seconds
             // ahead, because a rewrite this soon after the save could otherwise carry the same
             // time.
             const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 2, 0}};
             ::utimensat(AT_FDCWD, wav.c_str(), later, 0);
         },
         2, 44100, false},
        {"peaks cut short",
         [](const std::string& wav) {
             const std::string p = test::ReadFile(PeakFilePath(wav));
             // Two bytes are one 16-bit peak value, the smallest loss that still leaves whole
             // values.
             test::WriteFile(PeakFilePath(wav), p.substr(0, p.size() - 2));
         },
         2, 44100, false},
        {"peaks with a count past their size",
         [](const std::string& wav) {
             std::string p = test::ReadFile(PeakFilePath(wav));
             // Only two bytes change and the length stays the same, so unlike in the case before
             // no data is missing. The file must be refused all the same.
             p[40] = '\xFF';
             p[44] = '\x7F';
             test::WriteFile(PeakFilePath(wav), p);
         },
         2, 44100, false},
        {"peaks gone", [](const std::string& wav) { std::remove(PeakFilePath(wav).c_str()); }, 2, 44100, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = dir.File("step" + std::to_string(n++) + ".wav");
        // 44 letters are no real WAV, which shows that saving and loading peaks do not decode the
        // audio.
        test::WriteFile(wav, std::string(44, 'w'));
        ASSERT_TRUE(SavePeakFile(wav, 2, 44100, left, right));
        // Has to come between the save and the load: the cases are about what happened to the
        // files since the peaks were stored.
        c.change(wav);
        // Filled beforehand, so that a refused load is seen to clear both lists and not just to
        // leave them alone.
        std::vector<std::int16_t> l{1}, r{1};
        EXPECT_EQ(LoadPeakFile(wav, c.channels, c.rate, l, r), c.taken);
        // The check without loading has to give the same answer as the load itself.
        EXPECT_EQ(PeakFileMatches(wav, c.channels, c.rate), c.taken);
        if (c.taken) {
            EXPECT_EQ(l, left);
            EXPECT_EQ(r, right);
        } else {
            EXPECT_TRUE(l.empty());
            EXPECT_TRUE(r.empty());
        }
    }
    // Nothing is kept for audio that is not there, or for no peaks.
    EXPECT_FALSE(SavePeakFile(dir.File("missing.wav"), 2, 44100, left, right));
    // step0.wav exists, so here the missing peaks alone cause the refusal.
    EXPECT_FALSE(SavePeakFile(dir.File("step0.wav"), 2, 44100, {}, {}));
}

// Each edit's new peaks, made from the old ones and a scan of the blocks with
// new frames, equal a scan of the whole edited file; the progress texts (one
// per second scanned) show how little was read again.
TEST(PeakSplice, EditedPeaksEqualAFullScanOfTheEditedFile) {
    TempFolder dir;
    // Gives the peaks that a splice is measured against, and through seconds the number of full
    // seconds scanned. A file that cannot be opened gives an empty left list, which the caller
    // checks for.
    auto fullScan = [](const std::string& path, int& seconds) {
        std::unique_ptr<audio::DecodeStream> s = audio::DecodeStream::Open(path);
        Scan scan;
        if (s) scan.Run(s.get(), s->Info().channels, s->Info().sampleRate);
        seconds = static_cast<int>(scan.texts.size());
        // A mono scan leaves the marker -7 in right, while a splice of a mono song gives an empty
        // right list. Clearing it makes the two comparable.
        if (s && s->Info().channels == 1) scan.right.clear();
        return std::pair{scan.left, scan.right};
    };
    struct Case {
        const char* name;
        int channels, rate;
        double seconds;  // of the song before the edit
        std::function<int(const std::string& from, const std::string& to)> edit;
        // The edits take their last frame as included, the splice takes the frame after it:
        // deleting 40000 to 55999 goes with {40000, 56000}. An insertion has the same frame twice.
        // INT64_MAX stands where nothing after the edit can be taken over from the old peaks.
        SPeakSplice splice;
        int secondsScanned;  // -1: the edit moved the tail by other than whole seconds
    };
    const std::string clip = dir.File("clip.wav"), monoClip = dir.File("mono-clip.wav");
    // At 8 kHz the stereo clip lasts 1.5 s and the mono clip 1 s. Pasting the first therefore
    // moves the tail by a part of a second, inserting the second into one channel does not.
    test::Pcm clipPcm = test::MakePcm(2, 12000, 3), monoPcm = test::MakePcm(1, 8000, 5);
    clipPcm.rate = monoPcm.rate = 8000;
    test::WritePcm(clip, clipPcm);
    test::WritePcm(monoClip, monoPcm);
    using S = const std::string&;
    // The expected counts follow from the seconds touched. Silence of 16000 frames at frame 44000
    // of an 8 kHz song reaches into seconds 5, 6 and 7 of the result, so 3 are scanned. Deleting
    // frames 40000 to 55999 takes out exactly two seconds, so the old peaks on both sides still
    // fit and 0 are scanned. Deleting from one channel shifts it against the other until the end,
    // so seconds 5 to 19 are scanned, 15 in all.
    const Case cases[] = {
        {"delete whole seconds", 2, 8000, 20.0, [](S a, S b) { return DeleteRangeToWavFile(a, b, 40000, 55999, 3); },
         {40000, 56000}, 0},
        {"delete from the start", 2, 8000, 20.0, [](S a, S b) { return DeleteRangeToWavFile(a, b, 0, 7999, 3); },
         {0, 8000}, 0},
        {"delete across blocks", 2, 8000, 20.0, [](S a, S b) { return DeleteRangeToWavFile(a, b, 44000, 60000, 3); },
         {44000, 60001}, -1},
        {"delete one channel", 2, 8000, 20.0, [](S a, S b) { return DeleteRangeToWavFile(a, b, 44000, 60000, 1); },
         {44000, INT64_MAX}, 15},
        {"delete the end of a song with a short last second", 2, 8000, 20.5,
         [](S a, S b) { return DeleteRangeToWavFile(a, b, 140000, 163999, 3); }, {140000, 164000}, 0},
        {"silence inserted inside a second", 2, 8000, 20.0,
         [](S a, S b) { return InsertSilenceIntoWavFile(a, b, 44000, 16000); }, {44000, 44000}, 3},
        {"silence appended", 2, 8000, 20.0,
         [](S a, S b) { return InsertSilenceIntoWavFile(a, b, 160000, 4000); }, {160000, 160000}, 0},
        {"clip pasted", 2, 8000, 20.0, [&](S a, S b) { return InsertWavFile(a, b, clip, 44000); }, {44000, 44000},
         -1},
        {"mono clip into the left channel", 2, 8000, 20.0,
         [&](S a, S b) { return InsertWavFileAt(a, b, monoClip, 44000, 1); }, {44000, 44000}, 2},
        {"mono clip mixed into the right channel", 2, 8000, 20.0,
         [&](S a, S b) { return MixWavFileAt(a, b, monoClip, 44000, 2); }, {44000, INT64_MAX}, 16},
        {"gain on the left channel", 2, 8000, 20.0,
         [](S a, S b) { return ScaleRangeGain(a, b, 0.5, 44000, 52000, 1); }, {44000, 52001}, 2},
        {"silence of a range", 2, 8000, 20.0, [](S a, S b) { return ScaleRangeGain(a, b, 0.0, 8000, 15999, 3); },
         {8000, 16000}, 1},
        {"fade in", 2, 8000, 20.0, [](S a, S b) { return FadeInRange(a, b, 44000, 70000, 3); }, {44000, 70001}, 4},
        {"fade out of a mono song", 1, 8000, 20.0, [](S a, S b) { return FadeOutRange(a, b, 150000, 159999, 3); },
         {150000, 160000}, 2},
        // Windows of 44.1 frames: their layout restarts with each second.
        {"gain at 44,100 Hz", 2, 44100, 6.0, [](S a, S b) { return ScaleRangeGain(a, b, 0.25, 50000, 60000, 3); },
         {50000, 60001}, 1},
        {"delete at 44,100 Hz", 2, 44100, 6.0, [](S a, S b) { return DeleteRangeToWavFile(a, b, 50000, 60000, 3); },
         {50000, 60001}, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = dir.File("before" + std::to_string(n) + ".wav");
        const std::string after = dir.File("after" + std::to_string(n++) + ".wav");
        // n was already raised on the line above, so the third argument starts at 1 and differs
        // from case to case.
        test::Pcm pcm = test::MakePcm(c.channels, static_cast<std::int64_t>(c.seconds * c.rate), n);
        pcm.rate = c.rate;
        test::WritePcm(before, pcm);
        int scanned = 0;
        const auto [oldLeft, oldRight] = fullScan(before, scanned);
        ASSERT_EQ(c.edit(before, after), kWavEditDone);
        // Overwrites scanned with the count for the edited file, which the last check uses as its
        // upper limit.
        const auto [wantLeft, wantRight] = fullScan(after, scanned);
        ASSERT_FALSE(wantLeft.empty());

        std::vector<std::string> texts;
        // The stray 1 in each list must be gone afterwards: a splice replaces the lists, it does
        // not append to them.
        std::vector<std::int16_t> left{1}, right{1};
        ASSERT_TRUE(SplicePeaks(before, oldLeft, oldRight, after, c.splice,
                                [&](const char* t) { texts.emplace_back(t); }, left, right));
        EXPECT_EQ(left, wantLeft);
        EXPECT_EQ(right, wantRight);
        const int seconds = static_cast<int>(texts.size());
        // Where the tail moved by a part of a second, its seconds no longer line up with the old
        // ones. How much is read again is left open then, as long as it is less than a full scan.
        if (c.secondsScanned >= 0) EXPECT_EQ(seconds, c.secondsScanned);
        else EXPECT_LT(seconds, scanned);
    }
}

TEST(PeakSplice, OtherLayoutsAndMissingFilesAreLeftToAFullScan) {
    TempFolder dir;
    const std::string stereo = dir.File("stereo.wav"), mono = dir.File("mono.wav"), fast = dir.File("fast.wav");
    test::Pcm pcm = test::MakePcm(2, 16000);
    pcm.rate = 8000;
    test::WritePcm(stereo, pcm);
    // The three files tried below each fail for one reason: this one has another channel count,
    // the next another sample rate, and the third does not exist.
    ASSERT_EQ(MixdownToMono(stereo, mono, 0, 15999), 0);
    ASSERT_EQ(ConvertSampleRate(stereo, fast, 16000), 0);
    std::unique_ptr<audio::DecodeStream> s = audio::DecodeStream::Open(stereo);
    Scan scan;
    scan.Run(s.get(), 2, 8000);
    for (const std::string& edited : {mono, fast, dir.File("missing.wav")}) {
        SCOPED_TRACE(edited);
        std::vector<std::int16_t> left{1}, right{1};
        // The splice {0, 0} stands for no change at all and no progress receiver is given, so the
        // refusal comes from the edited file alone.
        EXPECT_FALSE(SplicePeaks(stereo, scan.left, scan.right, edited, {0, 0}, {}, left, right));
        EXPECT_TRUE(left.empty());
        EXPECT_TRUE(right.empty());
    }
    // Peaks too few for the old file are not taken for its peaks.
    std::vector<std::int16_t> left, right;
    const std::vector<std::int16_t> few(100, 0);
    // The file is compared with itself, so layout and rate agree. Its 2 s need 4000 values for
    // each channel, and 100 are not enough.
    EXPECT_FALSE(SplicePeaks(stereo, few, few, stereo, {0, 0}, {}, left, right));
}
