// The export of a song: exact plain segments, stretched loops, the plan of a whole
// song, the playback stages heard in the output and the ways a run can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <dirent.h>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/Effects.h"
#include "songfiles/ExportRun.h"
#include "tools/EqChainTarget.h"
#include "tools/EqProModel.h"
#include "tools/ExportStages.h"

using namespace vl4::songexport;
using vl4::encode::OutputFormat;
using vl4::test::TempFolder;

namespace {

// The test songs are all written at this rate, and times are turned into frame numbers with it.
constexpr int kRate = 44100;

// An Audio left at its defaults has no channels; Frames then gives 0 instead of dividing by zero.
struct Audio {
    int rate = 0, channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Reads the whole file into memory as floats. A file that can't be opened gives an empty Audio, so
// callers see zero frames.
Audio Decode(const std::string& path) {
    Audio a;
    auto stream = vl4::audio::DecodeStream::Open(path);
    if (!stream) return a;
    a.rate = stream->Info().sampleRate;
    a.channels = stream->Info().channels;
    std::vector<float> buffer(8192);
    for (;;) {
        const std::int64_t got = stream->GetData(buffer.data(), buffer.size() * sizeof(float));
        if (got <= 0) break;
        // GetData counts bytes and a float has four, so a full read of 32768 bytes adds 8192
        // samples.
        a.samples.insert(a.samples.end(), buffer.begin(), buffer.begin() + got / 4);
    }
    return a;
}

// 16-bit stereo WAV of `frames` whose left and right differ and never repeat within
// a second, so that every frame shows where it came from.
std::string RampWav(const TempFolder& dir, int frames) {
    const std::string path = dir.File("song.wav");
    vl4::test::WriteStereoWav(path, kRate, frames, [](int i) {
        // Left repeats after 20011 frames, about 0.45 s, and right after 19997. The two lengths
        // share no factor, so a pair of values returns only after their product, far beyond the
        // songs used here. Both channels stay just inside full scale: the left runs from -10005 to
        // 10005, divided by 10006.
        return std::pair<float, float>{((i * 7) % 20011 - 10005) / 10006.0f, ((i * 13) % 19997 - 9998) / -9999.0f};
    });
    return path;
}

std::string SineWav(const TempFolder& dir, double seconds, double hz, float amplitude) {
    const std::string path = dir.File("sine.wav");
    vl4::test::WriteStereoWav(path, kRate, static_cast<int>(seconds * kRate), [=](int i) {
        const float s = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / kRate));
        // Both channels are equal, so the tone sits in the centre of the stereo image. The vocal
        // reduction test needs that to make it vanish.
        return std::pair<float, float>{s, s};
    });
    return path;
}

// With the default tempo and pitch the segment is plain and gets copied; another tempo or a pitch
// makes it a stretched one.
SegmentSettings Loop(double start, double end, int tempo = kTempoUnchanged, int pitch = 0) {
    SegmentSettings s;
    s.start = start;
    s.end = end;
    s.tempo = tempo;
    s.pitchCents = pitch;
    return s;
}

ExportJob Job(const std::string& source, const std::string& output) {
    ExportJob job;
    job.sourceWav = source;
    job.outputPath = output;
    // The output's extension picks the format. The AAC encoder is set for every job, so a test can
    // copy a WAV job and change just its path and format.
    job.writer.format = vl4::encode::FormatForPath(output);
    job.writer.aac.encoderPath = std::string(VL4_TEST_BIN_DIR) + "/vl4-aacenc";
    job.writer.aac.options = "-q 100 -c 16000 --mpeg-vers 4";
    return job;
}

// The count is in samples, not frames: callers with stereo data pass twice the frames. A sine of
// amplitude 0.5 gives 0.5 / sqrt(2), about 0.354.
double Rms(const float* s, std::size_t count) {
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += double(s[i]) * s[i];
    return count ? std::sqrt(sum / double(count)) : 0;
}

// Frequency of a mono view (channel 0) by rising zero crossings.
double Frequency(const Audio& a, std::size_t from, std::size_t to) {
    std::vector<double> crossings;
    for (std::size_t i = from + 1; i < to; ++i) {
        const float p = a.samples[(i - 1) * a.channels], c = a.samples[i * a.channels];
        // A straight line between the two samples places the crossing between frames: p = -0.1 and
        // c = 0.3 put it 0.25 of a frame after i - 1. As p is below zero and c is not, the divisor
        // can't be zero.
        if (p < 0 && c >= 0) crossings.push_back(double(i - 1) + p / (p - c));
    }
    if (crossings.size() < 2) return 0;
    // N crossings span N - 1 periods: 11 of them over 1000 frames at 44100 Hz give 10 / 1000 *
    // 44100 = 441 Hz.
    return (crossings.size() - 1) / (crossings.back() - crossings.front()) * a.rate;
}

// A folder that can't be opened also gives an empty list, so the TempFolder asked about must still
// exist.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

}  // namespace

// Plain segments (no tempo or pitch change) are exact copies scaled by the volume:
// the output is the source's frames in the ranges the plan gives, in order.
TEST(ExportRun, PlainSegmentsWriteExactlyThePlannedFrames) {
    TempFolder dir;
    const int frames = kRate * 3;
    const std::string song = RampWav(dir, frames);
    const Audio source = Decode(song);
    // The cast cuts off the fraction, so 0.5 is added to round to the nearest frame: 0.25 s is
    // frame 11025.
    auto F = [](double t) { return static_cast<std::size_t>(t * kRate + 0.5); };
    struct Case {
        const char* name;
        // Besides the two constants this can be an index into the loops in the order given: 1
        // picks the loop at 0.25 in the last case, although it starts first.
        int target;
        int copies;
        std::vector<SegmentSettings> loops;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;  // source frames [from, to)
    };
    // A range stops one frame before its end time, and the song's last frame is not written. The
    // loop from 0.25 to 0.5 thus gives frames 11025 to 22048. Loops are listed later first, so
    // output in list order would fail; where they touch both ends of the song, the pieces must
    // join without a gap or a doubled frame.
    const Case cases[] = {
        {"song without loops", kTargetSong, 1, {}, {{0, frames - 1}}},
        {"song, three copies", kTargetSong, 3, {}, {{0, frames - 1}, {0, frames - 1}, {0, frames - 1}}},
        {"song with a loop at 0 and one to the end", kTargetSong, 1, {Loop(2.0, 3.0), Loop(0.0, 1.0)}, {{0, frames - 1}}},
        {"all loops in order of start", kTargetAllLoops, 1, {Loop(2.0, 2.5), Loop(0.25, 0.5)},
         {{F(0.25) - 1 + 1, F(0.5) - 1}, {F(2.0), F(2.5) - 1}}},
        {"one loop, two copies", 1, 2, {Loop(2.0, 2.5), Loop(0.25, 0.5)}, {{F(0.25), F(0.5) - 1}, {F(0.25), F(0.5) - 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("out.wav");
        ExportJob job = Job(song, out);
        job.target = c.target;
        job.copies = c.copies;
        job.loops = c.loops;
        job.volume = 0.5f;
        std::vector<std::string> progress;
        ExportHooks hooks;
        hooks.progress = [&](const std::string& text) { progress.push_back(text); };
        const ExportResult r = RunExport(job, hooks);
        ASSERT_TRUE(r.ok) << r.error;

        // The comparison is exact, so this repeats the export's arithmetic: scale by 32767, then
        // by the volume, and let the cast drop the fraction. A sample of 0.5 becomes 8191.75 and
        // is written as 8191.
        std::vector<std::int16_t> expected;
        for (auto [from, to] : c.ranges)
            for (std::size_t i = from * 2; i < to * 2; ++i)
                expected.push_back(static_cast<std::int16_t>(double(source.samples[i]) * 32767.0 * 0.5));
        const std::string file = vl4::test::ReadFile(out);
        // One header of 44 bytes, however many copies, then two bytes a sample. One copy of the
        // song has 132299 frames, so its file has 529240 bytes. The check has to stop the test on
        // a short file, since the copy below reads that many bytes.
        ASSERT_EQ(file.size(), 44 + expected.size() * 2);
        std::vector<std::int16_t> got(expected.size());
        std::memcpy(got.data(), file.data() + 44, expected.size() * 2);
        EXPECT_EQ(got, expected);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().substr(0, 10), "Export... ");
        // The number starts after the ten characters of "Export... ", and stod ignores whatever
        // follows it.
        EXPECT_NEAR(std::stod(progress.back().substr(10)), 100.0, 0.2) << progress.back();
    }
}

TEST(ExportRun, SixteenBitFormsClampThenScale) {
    TempFolder dir;
    const std::string song = dir.File("loud.wav");
    vl4::test::WriteStereoWav(song, kRate, 100, [](int) { return std::pair<float, float>{1.0f, -1.0f}; });
    ExportJob job = Job(song, dir.File("out.wav"));
    job.volume = 0.0f;
    ASSERT_TRUE(RunExport(job, {}).ok);
    const std::string silent = vl4::test::ReadFile(dir.File("out.wav"));
    // 100 frames less the unwritten last one, at four bytes each, make 396 bytes of samples. The
    // search below starts at 44 because the header is not zero.
    ASSERT_EQ(silent.size(), 44u + 99 * 4);  // full length, all zero
    EXPECT_EQ(silent.find_first_not_of('\0', 44), std::string::npos);
}

// Stretched segments: length floor(frames x 10000 / tempo) within a frame, and the
// pitch moved by the semitones asked.
TEST(ExportRun, StretchedSegmentsHaveTheirLengthAndPitch) {
    TempFolder dir;
    const std::string song = SineWav(dir, 2.0, 440.0, 0.5f);
    const std::size_t n = 2 * kRate - 1;  // the last frame is not written
    struct Case {
        int tempo, pitch;
        double factor, hz;
    };
    // A tempo of 10000 is the original speed, so 5000 doubles the length and 20000 halves it.
    // Pitch is in cents: 300 raises 440 Hz by 2^0.25 to about 523 Hz, and 1200 doubles it without
    // changing the length.
    for (const Case& c : {Case{5000, 0, 2.0, 440.0}, Case{20000, 0, 0.5, 440.0}, Case{7500, 300, 1 / 0.75, 440.0 * std::pow(2.0, 0.25)},
                          Case{10000, 1200, 1.0, 880.0}}) {
        SCOPED_TRACE(c.tempo);
        SCOPED_TRACE(c.pitch);
        ExportJob job = Job(song, dir.File("out.wav"));
        job.song.tempo = c.tempo;
        job.song.pitchCents = c.pitch;
        const ExportResult r = RunExport(job, {});
        ASSERT_TRUE(r.ok) << r.error;
        const Audio out = Decode(dir.File("out.wav"));
        const double expected = std::floor(n * c.factor);
        EXPECT_NEAR(double(out.Frames()), expected, std::max(1.0, expected * 0.001));
        // Only the middle half is measured, which keeps the start and end of the stretched sound
        // out of the result.
        EXPECT_NEAR(Frequency(out, out.Frames() / 4, out.Frames() * 3 / 4), c.hz, c.hz * 0.01);
        const std::size_t mid = out.Frames() / 2;
        // A fifth of a second around the middle must keep the level of the source, about 0.354,
        // whatever the tempo and pitch.
        EXPECT_NEAR(Rms(out.samples.data() + (mid - 4410) * 2, 8820 * 2), 0.5 / std::sqrt(2.0), 0.05);
    }
}

// A whole song with two loops at different tempos: the pieces' lengths add up, and
// the plain pieces after each stretched loop start exactly where the loop ended.
TEST(ExportRun, WholeSongWithTwoLoopsAtDifferentTempos) {
    TempFolder dir;
    const int frames = kRate * 3;
    const std::string song = RampWav(dir, frames);
    const Audio source = Decode(song);
    auto F = [](double t) { return static_cast<std::size_t>(t * kRate + 0.5); };
    ExportJob job = Job(song, dir.File("out.wav"));
    job.loops = {Loop(2.0, 2.5, 20000, 200), Loop(0.5, 1.0, 5000)};
    const ExportResult r = RunExport(job, {});
    ASSERT_TRUE(r.ok) << r.error;
    const Audio out = Decode(dir.File("out.wav"));

    // Each piece ends one frame before its end time and the next takes up from there. The five
    // lengths are 22049, 44100, 44100, 11025 and 22050 frames, 143324 together. The tolerance of
    // two allows one frame for each stretched loop.
    const std::size_t before = F(0.5) - 1;
    const std::size_t loopA = static_cast<std::size_t>((F(1.0) - F(0.5)) * 2.0);
    const std::size_t between = F(2.0) - F(1.0);
    const std::size_t loopB = static_cast<std::size_t>((F(2.5) - F(2.0)) * 0.5);
    const std::size_t after = (frames - 1) - (F(2.5) - 1);
    EXPECT_NEAR(double(out.Frames()), double(before + loopA + between + loopB + after), 2.0);

    auto expectCopy = [&](std::size_t outFrom, std::size_t srcFrom, std::size_t count, const char* what) {
        SCOPED_TRACE(what);
        // Leaves only this lambda, not the test, and keeps the loop below from reading past the
        // end of the output.
        ASSERT_LE((outFrom + count) * 2, out.samples.size());
        int mismatches = 0;
        for (std::size_t i = 0; i < count * 2; ++i) {
            // Samples are written times 32767 and cut to whole numbers, but decoded by dividing by
            // 32768, so the source value can't be compared directly. One 16-bit step is about
            // 0.00003, far above the tolerance, so a sample off by a single step counts.
            const float want = static_cast<std::int16_t>(double(source.samples[srcFrom * 2 + i]) * 32767.0) / 32768.0f;
            if (std::fabs(out.samples[outFrom * 2 + i] - want) > 1e-6f) ++mismatches;
        }
        EXPECT_EQ(mismatches, 0);
    };
    expectCopy(0, 0, before, "before the first loop");
    // Relies on the first loop having exactly loopA frames. The source position is F(1.0) - 1, as
    // the loop stopped one frame early.
    expectCopy(before + loopA, F(1.0) - 1, between, "between the loops");
    // The end of the song, counted back from the output's end.
    expectCopy(out.Frames() - after, F(2.5) - 1, after, "after the second loop");
}

// The equaliser value and vocal-reduction level of a loop are heard in the export
// with the gains that playback's stages give, and only inside the loop.
TEST(ExportRun, LoopEqualiserAndVocalReductionAreHeardAsInPlayback) {
    TempFolder dir;
    const double hz = 1000.0;
    // The low amplitude leaves room for the boost: 9 dB takes 0.1 to about 0.28, well below
    // clipping.
    const std::string song = SineWav(dir, 3.0, hz, 0.1f);
    CEqSettings boost;
    boost.Init(CEqSettings::kKindEq);
    for (int i = 0; i < CEqSettings::kBandCount; ++i) {
        boost.Set(CEqSettings::LeftBand(i), 0.0f);
        boost.Set(CEqSettings::RightBand(i), 0.0f);
    }
    // The bands nearest 1 kHz up by 9 dB.
    for (int i = 0; i < CEqSettings::kBandCount; ++i) {
        const auto stages = CEqProModel::ApplyGains(boost);
        // Takes the bands within a fifth of an octave of 1 kHz, about 871 to 1149 Hz. Left and
        // right get the same gain so that the tone stays equal in both channels.
        if (std::fabs(std::log2(stages.channel[0].bands[i].centreHz / hz)) < 0.2) {
            boost.Set(CEqSettings::LeftBand(i), 9.0f);
            boost.Set(CEqSettings::RightBand(i), 9.0f);
        }
    }
    // Playback's gain: the sine through the stages the equaliser window sets on the output.
    double playbackGain = 0;
    {
        vl4::audio::EffectChain chain(2, kRate);
        CEqChainTarget target(&chain);
        target.SetStages(CEqProModel::ApplyGains(boost));
        std::vector<float> s(2 * kRate);
        for (int i = 0; i < kRate; ++i) s[2 * i] = s[2 * i + 1] = 0.1f * static_cast<float>(std::sin(2 * M_PI * hz * i / kRate));
        // The chain gets blocks of 4096 frames, the last one with the remaining 3140. Positions
        // are doubled because the samples are interleaved.
        for (int at = 0; at < kRate; at += 4096) chain.Process(s.data() + 2 * at, std::min(4096, kRate - at));
        // Starting kRate samples in skips the first half second, so the filters have settled
        // before the gain is measured.
        playbackGain = Rms(s.data() + kRate, kRate) / (0.1 / std::sqrt(2.0));
    }
    // Without a real boost, the comparison with the export below would pass without proving
    // anything.
    ASSERT_GT(20 * std::log10(playbackGain), 6.0);

    ExportJob job = Job(song, dir.File("out.wav"));
    // Neither loop changes the tempo, so times in the output match those in the source, and the
    // levels below rely on that.
    SegmentSettings eqLoop = Loop(0.5, 1.0, 10000, 0);
    eqLoop.eq = boost;
    SegmentSettings vocalLoop = Loop(2.0, 2.5);
    vocalLoop.vocalLevel = 128;
    job.loops = {eqLoop, vocalLoop};
    ExportHooks hooks;
    hooks.makeStages = [](vl4::audio::EffectChain& chain) -> StageApplier {
        // The returned function shares ownership of the stages, which therefore live as long as
        // any copy of it. They point to the export's chain.
        auto stages = std::make_shared<CExportStages>(&chain);
        return [stages](const SegmentSettings& s) { stages->Apply(s.eq, s.vocalLevel); };
    };
    const ExportResult r = RunExport(job, hooks);
    ASSERT_TRUE(r.ok) << r.error;
    const Audio out = Decode(dir.File("out.wav"));
    // The ranges measured stay 0.1 s or more away from the loop edges, where the filters are still
    // changing over.
    auto level = [&](double from, double to) {
        const std::size_t a = static_cast<std::size_t>(from * kRate), b = static_cast<std::size_t>(to * kRate);
        return Rms(out.samples.data() + a * 2, (b - a) * 2) / (0.1 / std::sqrt(2.0));
    };
    EXPECT_NEAR(20 * std::log10(level(0.6, 0.9)), 20 * std::log10(playbackGain), 0.1);
    EXPECT_NEAR(20 * std::log10(level(0.1, 0.4)), 0.0, 0.1);
    EXPECT_NEAR(20 * std::log10(level(1.2, 1.9)), 0.0, 0.1);
    EXPECT_LT(level(2.1, 2.4), 0.001);  // the centre is gone
    EXPECT_NEAR(20 * std::log10(level(2.6, 2.9)), 0.0, 0.1);
}

// Compressed outputs of a song with a slowed loop decode back with the length of
// the same export as WAV.
TEST(ExportRun, CompressedOutputsHoldTheWholeSong) {
    TempFolder dir;
    const std::string song = SineWav(dir, 2.0, 440.0, 0.5f);
    ExportJob wav = Job(song, dir.File("ref.wav"));
    wav.loops = {Loop(0.5, 1.0, 5000)};
    ASSERT_TRUE(RunExport(wav, {}).ok);
    // Half a second played at half speed adds half a second, so the reference lasts about 2.5 s.
    const double seconds = double(Decode(dir.File("ref.wav")).Frames()) / kRate;
    for (const char* name : {"out.mp3", "out.m4a", "out.aac", "out.wma"}) {
        SCOPED_TRACE(name);
        ExportJob job = wav;
        job.outputPath = dir.File(name);
        job.writer.format = vl4::encode::FormatForPath(name);
        const ExportResult r = RunExport(job, {});
        ASSERT_TRUE(r.ok) << r.error;
        const Audio out = Decode(job.outputPath);
        // Uses the decoded file's own rate, as an encoder may choose another. Lossy formats also
        // pad to whole blocks, so the length only has to be close.
        EXPECT_NEAR(double(out.Frames()) / out.rate, seconds, 0.05);
        EXPECT_NEAR(20 * std::log10(Rms(out.samples.data(), out.samples.size()) / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
    }
}

TEST(ExportRun, FailuresGiveTheirMessageAndLeaveNoFile) {
    TempFolder dir;
    const std::string song = SineWav(dir, 1.0, 440.0, 0.5f);
    // Kept apart from the folder with the sources, so that whatever is found here was left by an
    // export.
    TempFolder outDir;

    ExportJob missing = Job(dir.File("gone.wav"), outDir.File("a.wav"));
    ExportResult r = RunExport(missing, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Can't open file: \"" + dir.File("gone.wav") + "\"");

    // A path below a plain file can't be created by any user, whereas missing write permission
    // would not stop root.
    vl4::test::WriteFile(dir.File("file"), "x");
    ExportJob unwritable = Job(song, dir.File("file") + "/a.wav");
    r = RunExport(unwritable, {});
    EXPECT_EQ(r.error, "Can't create the output file:\n\n   " + dir.File("file") +
                           "/a.wav\n\nCould it be opened with another program?");

    // Takes the encoder's place and fails at once with code 1, the number expected in the message.
    // It needs the execute permission to be started at all.
    const std::string script = dir.File("faac");
    vl4::test::WriteFile(script, "#!/bin/sh\nexit 1\n");
    chmod(script.c_str(), 0755);
    ExportJob failing = Job(song, outDir.File("a.m4a"));
    failing.writer.aac.encoderPath = script;
    r = RunExport(failing, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "The AAC encoder stopped with error code 1 before the output file was complete.");

    // 100 copies of a 30-second song slowed to 10 % would pass the 4 GiB of a WAV file.
    TempFolder longDir;
    const std::string longSong = SineWav(longDir, 30.0, 440.0, 0.5f);
    ExportJob huge = Job(longSong, outDir.File("huge.wav"));
    // One copy has 5.3 MB at normal speed and ten times that at tempo 1000; 100 copies make about
    // 5.29 GB, above the limit of 4.29 GB.
    huge.song.tempo = 1000;
    huge.copies = 100;
    r = RunExport(huge, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "The output file would be larger than 4 GB, which a WAV file cannot hold:\n\n   " +
                           outDir.File("huge.wav") +
                           "\n\nPlease export fewer copies or a shorter part, or choose MP3, AAC, MP4, M4A or WMA.");
    // Three of the failed runs aimed at this folder, and none may leave a partial file.
    EXPECT_TRUE(Entries(outDir.Path()).empty());

    // Set before the run begins, so the export must notice it without any help from timing. The
    // hooks hold only its address, so it has to outlive the run.
    std::atomic<bool> stop{true};
    ExportHooks hooks;
    hooks.stop = &stop;
    r = RunExport(Job(song, outDir.File("stopped.wav")), hooks);
    EXPECT_TRUE(r.stopped);
    EXPECT_TRUE(Entries(outDir.Path()).empty());
}
