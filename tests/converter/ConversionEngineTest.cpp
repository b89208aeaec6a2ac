// The conversion engine on generated files: exact WAV output, the MP3 rate
// refusal, compressed outputs decoded back, the same-file cases, the AAC
// encoder's arguments and failures, cancelling.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "TestSupport.h"
#include "aacenc/AacQualityTable.h"
#include "converter/ConversionEngine.h"
#include "platform/audio/DecodeStream.h"

using namespace vl4::convert;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// A 16-bit WAV of a 440 Hz sine at 0.5 (frame i: round(0.5 x sin x 32767) + i % 3 on the right).
std::string SineWav(const TempFolder& dir, const std::string& name, int rate, int channels, double seconds) {
    const std::string path = dir.File(name);
    // Any part of a frame is cut off: 0.5 seconds at 44100 gives 22050 frames.
    const int frames = static_cast<int>(seconds * rate);
    std::string data;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            // The added i % 3 makes the right channel differ from the left, so swapped or doubled
            // channels would change the bytes. The peak is about 16384, so the small addition
            // cannot overflow 16 bits.
            const auto v = static_cast<std::int16_t>(std::lround(0.5 * std::sin(2 * M_PI * 440 * i / rate) * 32767) + c * (i % 3));
            data += static_cast<char>(v & 0xFF);
            data += static_cast<char>((v >> 8) & 0xFF);
        }
    // Writes the lowest n bytes of v, the lowest first, as WAV headers need: le(44100, 4) gives 44
    // AC 00 00 in hex.
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // The bytes of one frame, with two for each sample: 4 for stereo. Times the rate it gives the
    // header's bytes per second.
    const std::uint32_t align = static_cast<std::uint32_t>(channels * 2);
    // The RIFF size leaves out its own first 8 bytes, so a 44 byte header adds 36 to the size of
    // the data.
    std::string h = "RIFF" + le(static_cast<std::uint32_t>(36 + data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                    le(static_cast<std::uint32_t>(channels), 2) + le(static_cast<std::uint32_t>(rate), 4) +
                    le(static_cast<std::uint32_t>(rate) * align, 4) + le(align, 2) + le(16, 2) + "data" +
                    le(static_cast<std::uint32_t>(data.size()), 4);
    WriteFile(path, h + data);
    return path;
}

struct Decoded {
    int rate = 0, channels = 0;
    double seconds = 0, rms = 0;
};

Decoded DecodeBack(const std::string& path) {
    Decoded d;
    auto stream = vl4::audio::DecodeStream::Open(path);
    // A file that cannot be opened gives all zeros, so the caller's check on the rate fails
    // without a separate error path.
    if (!stream) return d;
    d.rate = stream->Info().sampleRate;
    d.channels = stream->Info().channels;
    std::vector<float> buffer(4096 * static_cast<std::size_t>(d.channels));
    double sum = 0;
    std::uint64_t frames = 0;
    // GetData takes and returns bytes, while the buffer holds floats. The loop ends at 0, the end
    // of the sound, as well as on a negative result.
    for (std::int64_t got; (got = stream->GetData(buffer.data(), buffer.size() * sizeof(float))) > 0;) {
        const std::size_t n = static_cast<std::size_t>(got) / sizeof(float);
        for (std::size_t i = 0; i < n; ++i) sum += double(buffer[i]) * buffer[i];
        // n counts the samples of all channels, so it is divided by the channels to get frames,
        // from which the length is worked out.
        frames += n / static_cast<std::size_t>(d.channels);
    }
    d.seconds = double(frames) / d.rate;
    // The level is taken over every sample of all channels. Without frames it stays 0 and avoids a
    // division by zero.
    d.rms = frames ? std::sqrt(sum / double(frames * d.channels)) : 0;
    return d;
}

// By default the AAC encoder beside the test programs is used; tests pass their own path to put a
// script in its place.
CConversionEngine Engine(const std::string& faac = std::string(VL4_TEST_BIN_DIR) + "/vl4-aacenc") {
    CConversionEngine e;
    e.faacPath = faac;
    return e;
}

}  // namespace

TEST(ConversionEngine, WavIsExactWithTheSourcesFormat) {
    TempFolder dir;
    const std::string mono = SineWav(dir, "mono.wav", 22050, 1, 1.5);
    const std::string stereo = SineWav(dir, "stereo.wav", 44100, 2, 0.5);
    CConversionEngine e = Engine();
    std::vector<int> blocks;
    e.progressCallback = [&](int n) { blocks.push_back(n); };
    for (const std::string& source : {mono, stereo}) {
        SCOPED_TRACE(source);
        // The output keeps its source's name, so it goes into a folder of its own; beside the
        // source it would be the same file and be refused.
        const std::string out = dir.File("out/" + std::filesystem::path(source).filename().string());
        std::filesystem::create_directories(dir.File("out"));
        ASSERT_EQ(e.ConvertFile(source, out, "WAV", 0), kConverted);
        // The same header and samples: the source was written as this writer writes.
        EXPECT_EQ(ReadFile(out), ReadFile(source));
    }
    // 1.5 seconds take two blocks, the second only half full, and 0.5 seconds take one. The count
    // starts again with each file, so the list is 1, 2, 1.
    EXPECT_EQ(blocks, (std::vector<int>{1, 2, 1}));  // one-second blocks
}

TEST(ConversionEngine, CompressedOutputsDecodeBackWithTheirLengthAndLevel) {
    TempFolder dir;
    const std::string source = SineWav(dir, "tone.wav", 44100, 2, 2.0);
    // The level of a sine is its peak divided by the square root of 2, here about 0.354.
    const double rms = 0.5 / std::sqrt(2.0);
    struct Case {
        const char* ext;
        int kbps;
    };
    // The rates for aac, m4a and mp4 are taken from the AAC quality table, where each stands for a
    // set of encoder options.
    for (const Case c : {Case{"mp3", 128}, Case{"aac", 194}, Case{"m4a", 129}, Case{"mp4", 218}, Case{"wma", 192}}) {
        SCOPED_TRACE(c.ext);
        CConversionEngine e = Engine();
        const std::string out = dir.File(std::string("tone.") + c.ext);
        ASSERT_EQ(e.ConvertFile(source, out, c.ext, c.kbps), kConverted) << e.GetConversionErrorText(6);
        const Decoded d = DecodeBack(out);
        EXPECT_EQ(d.rate, 44100);
        EXPECT_EQ(d.channels, 2);
        EXPECT_NEAR(d.seconds, 2.0, 0.05);
        // The two levels are compared in decibels. A difference of 1 dB is about 12 percent,
        // enough for lossy coding but not for a channel lost or a wrong scale.
        EXPECT_NEAR(20 * std::log10(d.rms / rms), 0.0, 1.0);
    }
}

TEST(ConversionEngine, RefusalsAndTheirTexts) {
    TempFolder dir;
    const std::string low = SineWav(dir, "low.wav", 22050, 2, 0.2);
    CConversionEngine e = Engine();
    EXPECT_EQ(e.ConvertFile(low, dir.File("low.mp3"), "mp3", 192), kMp3Failed);
    // The text names the rate of the refused file, so the engine keeps it from the call before.
    // The text is therefore asked for right after the failure.
    EXPECT_EQ(e.GetConversionErrorText(kMp3Failed),
              "The source file uses an unsupported sample rate (22050) - the Windows MP3 codes only supports: 32000Hz, "
              "44100Hz, and 48000Hz");
    EXPECT_FALSE(std::filesystem::exists(dir.File("low.mp3")));
    EXPECT_EQ(e.ConvertFile(low, dir.File("low.ogg"), "ogg", 0), kUnknownFormat);
    EXPECT_EQ(e.GetConversionErrorText(kUnknownFormat), "Unknown output file format");
    EXPECT_EQ(e.ConvertFile(dir.File("none.wav"), dir.File("x.wav"), "wav", 0), kCantOpenSource);
    EXPECT_EQ(e.GetConversionErrorText(kCantOpenSource), "Can't open source file");
    WriteFile(dir.File("file"), "x");
    // The destination's folder is really a plain file, so creating the output fails even with full
    // rights.
    EXPECT_EQ(e.ConvertFile(low, dir.File("file/x.wav"), "wav", 0), kCantCreate);
    EXPECT_EQ(e.GetConversionErrorText(kCantCreate), "Could not create the destination file - permissions problem");
    EXPECT_EQ(e.GetConversionErrorText(kCantWrite), "Could not write to the destination file - disk full");
    EXPECT_EQ(e.GetConversionErrorText(kSameFile), "The source file is the same as the destination file");
    EXPECT_EQ(e.GetConversionErrorText(42), "Unknown error");
    // 103 is the rate of the fifth row, so its options are used. 100 is not in the table, and the
    // next check expects the first row for it.
    EXPECT_STREQ(GetFaacOptions(103), kAacQualityTable[4].options);
    EXPECT_STREQ(GetFaacOptions(100), kAacQualityTable[0].options);
}

// A source with more channels than the writers take is refused with its channel
// count, for every output format, and leaves no file.
TEST(ConversionEngine, ASourceOfManyChannelsIsRefusedWithItsChannelCount) {
    TempFolder dir;
    const std::string six = SineWav(dir, "six.wav", 44100, 6, 0.3);
    // The formats go through different writers, so the refusal is checked for each of them and not
    // only for WAV.
    for (const char* ext : {"wav", "mp3", "m4a", "wma"}) {
        SCOPED_TRACE(ext);
        CConversionEngine e = Engine();
        const std::string out = dir.File(std::string("six-out.") + ext);
        EXPECT_EQ(e.ConvertFile(six, out, ext, 192), kSourceRefused);
        EXPECT_EQ(e.GetConversionErrorText(kSourceRefused),
                  "The source file has 6 channels - only mono and stereo files can be converted");
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Another spelling, a symbolic link or a hard link to the source is the source:
// refused, and the source keeps its bytes. Letter case alone is another file.
TEST(ConversionEngine, TheSourceIsNeverItsOwnDestination) {
    TempFolder dir;
    std::filesystem::create_directories(dir.File("sub"));
    const std::string source = SineWav(dir, "song.wav", 44100, 2, 0.3);
    const std::string bytes = ReadFile(source);
    std::filesystem::create_symlink(source, dir.File("link.wav"));
    std::filesystem::create_hard_link(source, dir.File("hard.wav"));
    // Comparing cleaned paths would catch the first two spellings, and following links the third.
    // The hard link has a real path of its own, so only the identity of the file gives it away.
    for (const std::string& dest : {dir.File("sub/../song.wav"), dir.File("./song.wav"), dir.File("link.wav"),
                                    dir.File("hard.wav")}) {
        SCOPED_TRACE(dest);
        CConversionEngine e = Engine();
        EXPECT_EQ(e.ConvertFile(source, dest, "wav", 0), kSameFile);
        // Opening the destination for writing would already empty the source, so the refusal has
        // to come before that.
        EXPECT_EQ(ReadFile(source), bytes);
    }
    CConversionEngine e = Engine();
    EXPECT_EQ(e.ConvertFile(source, dir.File("SONG.wav"), "wav", 0), kConverted);
}

// The encoder gets the destination as one argument whatever it holds; one that
// fails after reading all its input fails the conversion and leaves no file.
TEST(ConversionEngine, AacEncoderArgumentsAndLateFailure) {
    TempFolder dir;
    // Half a second gives 22050 frames of 4 bytes. With the 44 byte header the encoder must
    // receive 88244 bytes, the size checked below.
    const std::string source = SineWav(dir, "tone.wav", 44100, 2, 0.5);
    const std::string args = dir.File("args.txt");
    // The blank in the encoder's own path shows that the program name is not split either.
    const std::string recorder = dir.File("faac rec");
    // The script writes each argument on a line of its own, looks for the one after -o, and copies
    // its whole input there. The test can then check both the arguments and the data the encoder
    // was given.
    WriteFile(recorder, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args +
                            "'\nout=\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\ncat > \"$out\"\n");
    chmod(recorder.c_str(), 0755);
    const std::string awkward = dir.File("my \"song\"; $(touch pwned) 'x'.m4a");
    CConversionEngine e = Engine(recorder);
    ASSERT_EQ(e.ConvertFile(source, awkward, "M4A", 103), kConverted) << e.ConversionMessage();
    const std::string recorded = ReadFile(args);
    // The table's option text is split at its blanks into separate arguments, here those of the
    // row for 103, and -w and -o follow.
    EXPECT_NE(recorded.find("-q\n90\n-c\n14000\n--mpeg-vers\n4\n-w\n-o\n"), std::string::npos) << recorded;
    // A lone "-" tells the encoder to read the sound from its standard input.
    EXPECT_NE(recorded.find("\n-\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(awkward));
    EXPECT_FALSE(std::filesystem::exists(dir.File("pwned")));
    // The file holds a WAV header and every sample.
    EXPECT_EQ(ReadFile(awkward).size(), 44u + 22050u * 4u);

    const std::string late = dir.File("faac-late");
    // The script reads everything before it fails, so no write to it goes wrong and the failure
    // shows only in its exit code. The engine must wait for that code before it reports success.
    WriteFile(late, "#!/bin/sh\ncat > /dev/null\necho 'faac: cannot finish the file' >&2\nexit 1\n");
    chmod(late.c_str(), 0755);
    CConversionEngine failing = Engine(late);
    EXPECT_EQ(failing.ConvertFile(source, dir.File("late.aac"), "aac", 218), kAacFailed);
    // The message joins the exit code with what the encoder wrote to its error output, so that
    // output has to be collected too.
    EXPECT_EQ(failing.GetConversionErrorText(kAacFailed),
              "The AAC encoder stopped with error code 1 before the output file was complete.\n\nfaac: cannot finish "
              "the file");
    EXPECT_FALSE(std::filesystem::exists(dir.File("late.aac")));

    CConversionEngine missing = Engine(dir.File("no-such-faac"));
    EXPECT_EQ(missing.ConvertFile(source, dir.File("m.aac"), "aac", 218), kAacFailed);
    // An encoder that cannot be started has a text of its own, though the result is also
    // kAacFailed. The 2 is the system's error number for a file that does not exist.
    EXPECT_EQ(missing.GetConversionErrorText(kAacFailed), "Could not start the AAC encoder.  Error code was 2");
}

// Cancel after the second block: code 100, and the file the user had keeps its bytes.
TEST(ConversionEngine, CancelStopsAfterTheCurrentBlock) {
    TempFolder dir;
    // Five seconds are five blocks, so three are still to come when the callback cancels at the
    // second.
    const std::string source = SineWav(dir, "long.wav", 44100, 2, 5.0);
    WriteFile(dir.File("long.mp3"), "older");
    std::atomic<bool> cancel{false};
    CConversionEngine e = Engine();
    int last = 0;
    // The engine only holds a pointer to the flag, so the flag must live until the conversion has
    // returned.
    e.cancelled = &cancel;
    e.progressCallback = [&](int n) {
        last = n;
        if (n == 2) cancel = true;
    };
    EXPECT_EQ(e.ConvertFile(source, dir.File("long.mp3"), "mp3", 192), kCancelled);
    EXPECT_EQ(last, 2);
    // The older file has to survive a conversion that was already under way, so the new data must
    // not go into it before the conversion is complete.
    EXPECT_EQ(ReadFile(dir.File("long.mp3")), "older");
}
