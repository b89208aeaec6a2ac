/*
 * Tests how audio files are turned into 16-bit working WAVs, from tones that libsndfile or ffmpeg
 * writes into a temp folder. The results are read back as raw bytes to check the header, or
 * through DecodeStream to compare peaks. Other tests cover the facts read from a source, the
 * messages shown on failure, and stopping halfway. Sources, targets and folders are made anew in
 * each test, so the tests do not depend on each other's order.
 */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/ui/MessageSink.h"
#include "engine/AudioFileInfo.h"
#include "platform/audio/DecodeStream.h"
#include "songfiles/WavImport.h"

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {
// A tone written by libsndfile in the given container.
void WriteTone(const std::string& path, int format, int rate, int channels, int frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    std::vector<float> data(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(i) * channels + c] =
                0.5f * std::sin(2.0 * M_PI * 440.0 * (c + 1) * i / rate);
    sf_writef_float(f, data.data(), frames);
    sf_close(f);
}

// Reads four bytes, lowest first, and needs at + 3 to lie inside the string. The casts to unsigned
// char keep bytes from 0x80 up from turning negative, and the top byte is widened first so that
// its shift does not reach an int's sign bit. Bytes 44 AC 00 00 give 68 + 172 * 256 = 44100.
std::uint32_t Le32(const std::string& d, std::size_t at) {
    return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8 |
           static_cast<unsigned char>(d[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}
std::uint16_t Le16(const std::string& d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
}  // namespace

// The sizes at offsets 4 and 40 are compared with the real file length, so they must be filled in
// to match what was actually written.
TEST(WavImport, DecodesToA16BitWavWithPatchedSizes) {
    TempFolder temp;
    struct Case {
        const char* name;
        int format, rate, channels, frames;
    } cases[] = {
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 44100, 2, 44100 * 2 + 100},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 22050},
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2, 9600},
    };
    for (const Case& c : cases) {
        const std::string source = temp.File(c.name), target = temp.File(std::string(c.name) + ".work.wav");
        WriteTone(source, c.format, c.rate, c.channels, c.frames);
        std::vector<std::string> progress;
        ASSERT_EQ(ImportToWorkingWav(nullptr, "Veltrano 4", source, target,
                                     [&](const std::string& s) { progress.push_back(s); }),
                  1)
            << c.name;
        const std::string d = ReadFile(target);
        // Guards the fixed offsets below, which rely on a plain header of 44 bytes with the
        // samples right after it.
        ASSERT_GT(d.size(), 44u);
        EXPECT_EQ(d.substr(0, 4), "RIFF");
        // The RIFF size leaves out its own field and the four letters before it, hence 8 less than
        // the file.
        EXPECT_EQ(Le32(d, 4), d.size() - 8);
        EXPECT_EQ(d.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le32(d, 16), 16u);
        // Format tag 1 is plain PCM, whatever the source was, the float WAV included.
        EXPECT_EQ(Le16(d, 20), 1);
        EXPECT_EQ(Le16(d, 22), c.channels);
        EXPECT_EQ(Le32(d, 24), static_cast<std::uint32_t>(c.rate));
        // Bytes per second at two bytes a sample: 44100 * 2 * 2 = 176400 for the FLAC.
        EXPECT_EQ(Le32(d, 28), static_cast<std::uint32_t>(c.rate * c.channels * 2));
        EXPECT_EQ(Le16(d, 32), c.channels * 2);
        EXPECT_EQ(Le16(d, 34), 16);
        EXPECT_EQ(d.substr(36, 4), "data");
        EXPECT_EQ(Le32(d, 40), d.size() - 44);
        // Vorbis is lossy, so its exact length is not held against the source. The FLAC has 88300
        // frames, which at 4 bytes each must give 353200 bytes of data.
        if (c.format != (SF_FORMAT_OGG | SF_FORMAT_VORBIS)) {  // lossless: every frame arrives
            EXPECT_EQ(d.size() - 44, static_cast<std::size_t>(c.frames) * c.channels * 2) << c.name;
        }
        ASSERT_FALSE(progress.empty());
        // Even the WAV of 9600 frames at 96000 Hz, a tenth of a second, reports this first step.
        EXPECT_EQ(progress[0], "Opening... 0:01");
    }
}

TEST(WavImport, FactsOfASource) {
    TempFolder temp;
    const std::string flac = temp.File("a.flac");
    WriteTone(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 48000 * 2);
    SSourceFacts facts;
    ASSERT_EQ(ProbeSourceFacts(flac, facts), 0);
    EXPECT_EQ(facts.sampleRate, 48000);
    EXPECT_EQ(facts.channels, 1);
    EXPECT_EQ(facts.bitsPerSample, 24);
    EXPECT_NEAR(facts.seconds, 2.0, 1e-6);
    // Size * 8 bits / 2 seconds / 1000 is size / 250, so a file of 50000 bytes would give 200.
    EXPECT_EQ(facts.bitrateKbps, static_cast<int>(std::lround(FileSizeIfExists(flac) / 250.0)));
    const std::string text = temp.File("not.mp3");
    WriteFile(text, std::string(4000, 'x'));
    // A file that cannot be decoded and a name that is too short give different codes, so a caller
    // can tell them apart.
    EXPECT_EQ(ProbeSourceFacts(text, facts), 41);
    EXPECT_EQ(ProbeSourceFacts("a.wa", facts), -1);
}

TEST(WavImport, FailuresAreReportedAndLeaveNoFile) {
    TempFolder temp;
    vl4::ui::ScriptedMessageSink messages;
    const std::string text = temp.File("not.mp3");
    WriteFile(text, std::string(4000, 'x'));
    EXPECT_EQ(ImportToWorkingWav(nullptr, "Veltrano 4", text, temp.File("out.wav")), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(messages.shown[0].text, "Can't open file: \"" + text + "\"");
    EXPECT_FALSE(FileExistsStr(temp.File("out.wav")));

    const std::string flac = temp.File("a.flac");
    WriteTone(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, 800);
    // The folder "missing" is never made, so creating the output fails although the source is
    // good.
    const std::string nowhere = temp.File("missing/out.wav");
    EXPECT_EQ(ImportToWorkingWav(nullptr, "Veltrano 4", flac, nowhere), 0);
    // The message of the first failure is still in the list, so the last one is looked at.
    EXPECT_EQ(messages.shown.back().text,
              "Can't create the output file:\n\n   " + nowhere + "\n\nCould it be opened with another program?");
    // Needed so that an empty list below proves the silence of this one call.
    messages.Clear();
    EXPECT_EQ(ImportToWorkingWav(nullptr, "Veltrano 4", "x.mp", temp.File("out.wav")), 0);
    EXPECT_TRUE(messages.shown.empty());  // too short a name: silent
}

TEST(WavImport, Mp3MadeByTheEncoder) {
    // Skips instead of failing where ffmpeg is not installed, since the MP3 is made with it.
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    TempFolder temp;
    const std::string mp3 = temp.File("song.mp3");
    // The sine source is mono; -ac 2 makes it stereo, which the facts must then show.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=3 -ac 2 -b:a 128k '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SSourceFacts facts;
    ASSERT_EQ(ProbeSourceFacts(mp3, facts), 0);
    EXPECT_EQ(facts.channels, 2);
    // MP3 stores no fixed sample width, so 0 stands for none.
    EXPECT_EQ(facts.bitsPerSample, 0);
    EXPECT_NEAR(facts.bitrateKbps, 128, 12);
    ASSERT_EQ(ImportToWorkingWav(nullptr, "Veltrano 4", mp3, temp.File("song.wav")), 1);
    const std::string d = ReadFile(temp.File("song.wav"));
    // A stereo frame of 16-bit samples takes 4 bytes. The tolerance is there because MP3 codes
    // whole blocks and pads the ends.
    EXPECT_NEAR(static_cast<double>(d.size() - 44) / (facts.sampleRate * 4), 3.0, 0.06);
}

// The peaks scanned while decoding are those a scan of the finished working
// WAV gives: every layout, rates whose millisecond is not a whole number of
// frames, and lengths that end inside a second and inside a window.
TEST(WavImport, PeaksOfTheDecodeEqualAScanOfTheWrittenFile) {
    TempFolder temp;
    struct Case {
        const char* name;
        // At 44100 Hz a millisecond is 44.1 frames, so rounding in the two scans must agree over
        // the whole length. 44100 * 3 + 1234 ends inside a second, and 31 frames at 48000 Hz are
        // shorter than one millisecond of 48.
        int format, rate, channels, frames;
    } cases[] = {
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 44100 * 3 + 1234},
        {"b.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 22050 + 7},
        {"c.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 11025, 2, 11025 * 2},
        {"d.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = temp.File(c.name), target = temp.File(std::string(c.name) + ".work.wav");
        WriteTone(source, c.format, c.rate, c.channels, c.frames);
        int lastSecond = 0;
        SDecodedSong song = DecodeToWorkingWav(source, target, [&](int s) { lastSecond = s; }, true);
        ASSERT_EQ(song.result, SDecodedSong::Done);
        ASSERT_TRUE(song.peaksScanned);
        EXPECT_EQ(song.channels, c.channels);
        // Holds for the 31 frames too: the first second is reported even when it is not full.
        EXPECT_GE(lastSecond, 1);

        // Opens the written file, not the source, so the second scan sees the samples after their
        // conversion to 16 bits.
        auto stream = vl4::audio::DecodeStream::Open(target, vl4::audio::SampleFormat::Float32);
        ASSERT_TRUE(stream);
        EXPECT_EQ(song.frames, static_cast<std::int64_t>(stream->LengthFrames()));
        std::vector<std::int16_t> left, right;
        int count = 0;
        // A mono file has no right side to scan: right stays empty, and song.right must be empty
        // too.
        ASSERT_EQ(ScanAudioPeaks({}, stream.get(), c.channels, c.rate, &left, c.channels == 2 ? &right : nullptr, &count), 1);
        // Without this, two scans that found nothing would count as equal.
        ASSERT_GT(count, 0);
        EXPECT_EQ(song.left, left);
        EXPECT_EQ(song.right, right);
    }
}

// The program ends while a song is decoded or its peaks scanned: both give up
// at the next second, and the decode leaves no part of its file.
TEST(WavImport, DecodeAndPeakScanStopWhenAsked) {
    TempFolder temp;
    const std::string source = temp.File("long.flac"), target = temp.File("long.work.wav");
    // A minute of sound, so that a stop at second 2 comes long before the natural end.
    WriteTone(source, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2, 8000 * 60);
    std::atomic<bool> stop{false};
    int lastSecond = 0;
    const SDecodedSong song = DecodeToWorkingWav(
        source, target,
        [&](int s) {
            lastSecond = s;
            // The flag is raised from inside the decode's own callback. No second 3 may be
            // reported after it, which the check on lastSecond confirms.
            if (s == 2) stop = true;
        },
        true, &stop);
    EXPECT_EQ(song.result, SDecodedSong::Stopped);
    EXPECT_EQ(lastSecond, 2);
    EXPECT_FALSE(FileExistsStr(target));
    // Peaks of a part must not be handed out as if they were those of the song.
    EXPECT_TRUE(song.left.empty());

    auto stream = vl4::audio::DecodeStream::Open(source, vl4::audio::SampleFormat::Float32);
    ASSERT_TRUE(stream);
    std::vector<std::int16_t> left, right;
    // Starts at -1 so that the 0 expected later must have been written by the scan.
    int count = -1, texts = 0;
    // Still true from the decode above; it has to be lowered before the scan starts.
    stop = false;
    // The progress comes once a second of audio: the second one asks to stop.
    EXPECT_EQ(ScanAudioPeaks([&](const char*) { stop = ++texts == 2; }, stream.get(), 2, 8000, &left, &right, &count,
                             &stop),
              0);
    EXPECT_EQ(texts, 2);
    EXPECT_EQ(count, 0);
    // A scan that is stopped leaves the stream at its start, not where it gave up.
    EXPECT_EQ(stream->PositionBytes(), 0u);
}
