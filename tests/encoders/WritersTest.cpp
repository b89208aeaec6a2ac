// The shared output writers: exact WAV files, real encoders decoded back by the
// audio layer, the AAC encoder process and every way a write can fail.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <regex>
#include <vector>

#include "TestSupport.h"
#include "aacenc/AacQualityTable.h"
#include "encoders/AacPipeWriter.h"
#include "encoders/AudioWriter.h"
#include "encoders/WavWriter.h"
#include "encoders/WmaWriter.h"
#include "platform/audio/DecodeStream.h"

using namespace vl4::encode;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// Hidden names are listed too, so a leftover dot-file counts as an entry. The order is whatever
// readdir gives, so comparisons with a whole list suit folders of at most one file. A folder that
// can't be opened looks empty.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Reads from the highest byte down, so the bytes 22 56 00 00 (hex) give 0x5622, which is 22050.
// The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended. Four bytes
// must exist from `at` on.
std::uint32_t Le32At(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}
unsigned Le16At(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// A sine of `seconds` at `amplitude`, interleaved, the same on every channel.
std::vector<float> Sine(int rate, int channels, double seconds, double hz, float amplitude) {
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> s(frames * channels);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    return s;
}

// Keeps its zeros when the file can't be opened, so the rate and channel checks in the tests fail
// instead of reading garbage.
struct Decoded {
    int rate = 0, channels = 0;
    double seconds = 0;
    double rms = 0;
};

Decoded DecodeBack(const std::string& path) {
    Decoded d;
    auto stream = vl4::audio::DecodeStream::Open(path);
    if (!stream) return d;
    d.rate = stream->Info().sampleRate;
    d.channels = stream->Info().channels;
    std::vector<float> buffer(4096 * d.channels);
    double sum = 0;
    std::uint64_t frames = 0;
    for (;;) {
        // GetData is given a size in bytes and its result is used as bytes, hence the division by
        // the size of a float. A negative result ends the loop just as the end of the file does,
        // so a decoding error shows up as too short a length.
        std::int64_t got = stream->GetData(buffer.data(), buffer.size() * sizeof(float));
        if (got <= 0) break;
        const std::size_t n = static_cast<std::size_t>(got) / sizeof(float);
        for (std::size_t i = 0; i < n; ++i) sum += double(buffer[i]) * buffer[i];
        frames += n / d.channels;
    }
    d.seconds = double(frames) / d.rate;
    // The mean is taken over the samples of all channels together. Since Sine puts the same signal
    // on each channel, mono and stereo files are held to the same level.
    d.rms = frames ? std::sqrt(sum / double(frames * d.channels)) : 0;
    return d;
}

// Fills in the settings of every compressed format whatever `format` is, so a test only overrides
// the field it is about.
WriterSettings SettingsFor(OutputFormat format) {
    WriterSettings s;
    s.format = format;
    s.aac.encoderPath = std::string(VL4_TEST_BIN_DIR) + "/vl4-aacenc";
    s.aac.options = kAacQualityTable[1].options;
    s.wma.bitrate = 128000;
    s.mp3.kbps = 192;
    return s;
}

// Writes `samples` in blocks of an odd size, as a caller cutting segments would.
bool WriteAll(AudioWriter& writer, const std::vector<float>& samples, int channels) {
    const std::size_t frames = samples.size() / channels;
    // Two seconds at 44100 Hz are 88200 frames: 88 blocks of 1000 and a last one of 200. The first
    // refused block ends the loop, and the writer's Error() then tells why.
    for (std::size_t at = 0; at < frames; at += 1000)
        if (!writer.WriteFloat(samples.data() + at * channels, std::min<std::size_t>(1000, frames - at))) return false;
    return true;
}

}  // namespace

TEST(WriterFormat, ChosenByTheLastFourCharactersInAnyCase) {
    // Only the last four characters count. "a.flac" ends in "flac", "mp3" is too short to hold a
    // dot, and the ".mp3" in "/x.mp3/song" belongs to a folder, so all three fall back to WAV.
    const std::pair<const char*, OutputFormat> cases[] = {
        {"a.mp3", OutputFormat::Mp3}, {"a.MP3", OutputFormat::Mp3}, {"a.aac", OutputFormat::Aac},
        {"a.mp4", OutputFormat::Mp4}, {"a.M4a", OutputFormat::Mp4}, {"a.wma", OutputFormat::Wma},
        {"a.wav", OutputFormat::Wav}, {"a.flac", OutputFormat::Wav}, {"mp3", OutputFormat::Wav},
        {"/x.mp3/song", OutputFormat::Wav}};
    for (const auto& [path, format] : cases) EXPECT_EQ(FormatForPath(path), format) << path;
    EXPECT_EQ(RateText(44100), "44,100");
    EXPECT_EQ(RateText(8000), "8,000");
}

TEST(WavWriter, HeaderAndSamplesAreExact) {
    for (int channels : {1, 2}) {
        TempFolder dir;
        const std::string path = dir.File("out.wav");
        auto writer = CreateAudioWriter(SettingsFor(OutputFormat::Wav));
        ASSERT_TRUE(writer->Open(path, 22050, channels));
        // Floats are clamped and truncated; 16-bit samples pass unchanged.
        const std::vector<float> floats(3 * channels, 0.0f);
        // Six values serve both passes: the resize keeps the first three for mono, while stereo
        // uses all six as three frames.
        std::vector<float> f = {1.5f, -1.5f, 0.5f, -0.25f, 0.99999f, -0.0001f};
        f.resize(3 * channels);
        const std::vector<std::int16_t> pcm(2 * channels, -32768);
        ASSERT_TRUE(writer->WriteFloat(f.data(), 3));
        ASSERT_TRUE(writer->WritePcm16(pcm.data(), 2));
        ASSERT_TRUE(writer->Finish()) << writer->Error();
        // Three float frames and two 16-bit frames go into one file. The count is in frames, so it
        // is 5 for mono and stereo alike.
        EXPECT_EQ(writer->FramesWritten(), 5u);

        const std::string file = ReadFile(path);
        const std::size_t data = 5u * 2 * channels;
        ASSERT_EQ(file.size(), 44 + data);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        // The RIFF size leaves out the first 8 bytes of the file. In stereo the data is 20 bytes,
        // the file 64 and this field 56.
        EXPECT_EQ(Le32At(file, 4), 36 + data);
        EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Le32At(file, 16), 16u);
        EXPECT_EQ(Le16At(file, 20), 1u);
        EXPECT_EQ(Le16At(file, 22), unsigned(channels));
        EXPECT_EQ(Le32At(file, 24), 22050u);
        EXPECT_EQ(Le32At(file, 28), 22050u * 2 * channels);
        EXPECT_EQ(Le16At(file, 32), 2u * channels);
        EXPECT_EQ(Le16At(file, 34), 16u);
        EXPECT_EQ(file.substr(36, 4), "data");
        EXPECT_EQ(Le32At(file, 40), data);
        // Scaling is by 32767 with the fraction cut off towards zero: 0.5 gives 16383.5, stored as
        // 16383, and -0.25 gives -8191.75, stored as -8191. Values beyond ±1 are clamped first, so
        // -1.5 ends at -32767 and not at -32768.
        const std::int16_t expected[] = {32767, -32767, 16383, -8191, 32766, -3};
        for (int i = 0; i < 3 * channels; ++i)
            EXPECT_EQ(static_cast<std::int16_t>(Le16At(file, 44 + 2 * i)), expected[i]) << i;
        // The 16-bit block starts after three float frames of 2 bytes per channel. -32768 must
        // arrive as it is, although the float path does not go below -32767.
        EXPECT_EQ(static_cast<std::int16_t>(Le16At(file, 44 + 6 * channels)), -32768);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.wav"});  // no temporary left
    }
}

// Every compressed format through its real encoder, decoded back by the audio layer:
// the length (beyond the encoder's priming) and the level as written.
TEST(CompressedWriters, DecodeBackWithTheLengthAndLevelWritten) {
    struct Case {
        const char* name;
        OutputFormat format;
        int channels;
    };
    const Case cases[] = {{"out.mp3", OutputFormat::Mp3, 2}, {"mono.mp3", OutputFormat::Mp3, 1},
                          {"out.aac", OutputFormat::Aac, 2}, {"out.m4a", OutputFormat::Mp4, 2},
                          {"out.mp4", OutputFormat::Mp4, 1}, {"out.wma", OutputFormat::Wma, 2},
                          {"mono.wma", OutputFormat::Wma, 1}};
    const int rate = 44100;
    const double seconds = 2.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const std::string path = dir.File(c.name);
        const auto samples = Sine(rate, c.channels, seconds, 440.0, 0.5f);
        auto writer = CreateAudioWriter(SettingsFor(c.format));
        ASSERT_TRUE(writer->Open(path, rate, c.channels)) << writer->Error();
        ASSERT_TRUE(WriteAll(*writer, samples, c.channels)) << writer->Error();
        ASSERT_TRUE(writer->Finish()) << writer->Error();
        const Decoded d = DecodeBack(path);
        EXPECT_EQ(d.rate, rate);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_NEAR(d.seconds, seconds, 0.050);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354. The ratio is turned
        // into decibels, and a lossy encoder may be off by 1 dB either way.
        EXPECT_NEAR(20 * std::log10(d.rms / (0.5 / std::sqrt(2.0))), 0.0, 1.0);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{c.name});
    }
}

TEST(Mp3Writer, TakesTheChosenRateAndChannels) {
    TempFolder dir;
    WriterSettings s = SettingsFor(OutputFormat::Mp3);
    // The song is 44100 Hz stereo, but the settings ask for 22050 Hz mono, so the writer has to
    // resample and mix down while still being fed the song's own format.
    s.mp3 = {128, 22050, 1};
    auto writer = CreateAudioWriter(s);
    ASSERT_TRUE(writer->Open(dir.File("x.mp3"), 44100, 2));
    ASSERT_TRUE(WriteAll(*writer, Sine(44100, 2, 1.0, 300.0, 0.5f), 2));
    ASSERT_TRUE(writer->Finish()) << writer->Error();
    const Decoded d = DecodeBack(dir.File("x.mp3"));
    EXPECT_EQ(d.rate, 22050);
    EXPECT_EQ(d.channels, 1);
    EXPECT_NEAR(d.seconds, 1.0, 0.05);
}

TEST(WmaWriter, EveryListedBitrateOpensAndOtherRatesAreRefused) {
    for (int channels : {1, 2})
        for (int bitrate : kWmaBitrates) {
            // The folder is declared before the writer, so the writer is destroyed first and the
            // folder outlives it. No Finish is needed here, as only opening is tested.
            TempFolder dir;
            WriterSettings s = SettingsFor(OutputFormat::Wma);
            s.wma.bitrate = bitrate;
            auto writer = CreateAudioWriter(s);
            EXPECT_TRUE(writer->Open(dir.File("x.wma"), 44100, channels)) << bitrate << " " << writer->Error();
        }
    TempFolder dir;
    auto writer = CreateAudioWriter(SettingsFor(OutputFormat::Wma));
    EXPECT_FALSE(writer->Open(dir.File("x.wma"), 96000, 2));
    EXPECT_EQ(writer->Error(),
              "Could not start the WMA encoder.  Error code was 37 - format not available.\n\nTry using a source file "
              "that is standard CD quality (44,100 Hz, 16 Bit, Stereo)");
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

// A stand-in encoder script that records its arguments and its input, then writes an output.
TEST(AacPipeWriter, OutputPathReachesTheEncoderAsOneArgument) {
    TempFolder dir;
    // The script puts args.txt and stdin.wav beside itself. It must print the arguments before its
    // `while` loop, because `shift` uses them up in the search for the path after -o.
    const std::string script = dir.File("fake-faac");
    WriteFile(script,
              "#!/bin/sh\n"
              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
              "out=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
              "cat > \"$(dirname \"$0\")/stdin.wav\"\n"
              "printf 'encoded' > \"$out\"\n");
    chmod(script.c_str(), 0755);
    // If any shell saw this name, `$(touch pwned)` would create a file. The checks below look for
    // it in the temporary folder and in the current one, since the command's working folder
    // decides where it would land.
    const std::string odd = dir.File("my \"song\"; $(touch pwned) `x` 'q'.m4a");
    WriterSettings s = SettingsFor(OutputFormat::Mp4);
    s.aac.encoderPath = script;
    s.aac.options = kAacQualityTable[3].options;
    auto writer = CreateAudioWriter(s);
    ASSERT_TRUE(writer->Open(odd, 48000, 2)) << writer->Error();
    std::vector<std::int16_t> pcm(2 * 480, 1000);
    ASSERT_TRUE(writer->WritePcm16(pcm.data(), 480));
    ASSERT_TRUE(writer->Finish()) << writer->Error();

    EXPECT_EQ(ReadFile(odd), "encoded");
    EXPECT_NE(access(dir.File("pwned").c_str(), F_OK), 0);
    EXPECT_NE(access("pwned", F_OK), 0);
    std::vector<std::string> args;
    {
        std::string all = ReadFile(dir.File("args.txt")), line;
        // Each argument was printed with a newline after it, and the path holds no newline itself,
        // so every line is exactly one argument, spaces included.
        for (char c : all) {
            if (c == '\n') args.push_back(line), line.clear();
            else line += c;
        }
    }
    // Six words from the options string, then -w, -o, the output path and the final "-".
    ASSERT_EQ(args.size(), 10u);
    // The options are one string in the table but have to reach the encoder as separate words. For
    // faac, -w asks for the MP4 container.
    const std::vector<std::string> head = {"-q", "100", "-c", "16000", "--mpeg-vers", "4", "-w", "-o"};
    EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 8), head);
    // The encoder writes beside the chosen name, keeping every character of it.
    // The name carries our pid, so that a start after a kill knows whose it was.
    const std::string mark = ".part" + std::to_string(::getpid()) + "-";
    // rfind with position 0 tests only for a prefix. The characters after the mark are left open,
    // and the extension is checked separately below.
    EXPECT_EQ(args[8].rfind(dir.Path() + "/.my \"song\"; $(touch pwned) `x` 'q'" + mark, 0), 0u) << args[8];
    EXPECT_EQ(args[8].substr(args[8].size() - 4), ".m4a");
    EXPECT_EQ(args[9], "-");
    // Its input: a 16-bit stream WAV header, then the samples.
    const std::string in = ReadFile(dir.File("stdin.wav"));
    // 480 stereo frames are 960 samples or 1920 bytes, so the encoder must have received 1964
    // bytes with the header.
    ASSERT_EQ(in.size(), 44u + pcm.size() * 2);
    EXPECT_EQ(in.substr(0, 4), "RIFF");
    EXPECT_EQ(Le16At(in, 22), 2u);
    EXPECT_EQ(Le32At(in, 24), 48000u);
    EXPECT_EQ(Le16At(in, 34), 16u);
    EXPECT_EQ(static_cast<std::int16_t>(Le16At(in, 44)), 1000);
}

TEST(AacPipeWriter, AnEncoderThatFailsLeavesNoFile) {
    TempFolder dir;
    const std::string script = dir.File("failing-faac");
    WriteFile(script, "#!/bin/sh\necho 'faac: bad options' >&2\nexit 1\n");
    chmod(script.c_str(), 0755);
    // The output gets a folder of its own, so that the script does not count as a leftover.
    TempFolder out;
    WriterSettings s = SettingsFor(OutputFormat::Aac);
    s.aac.encoderPath = script;
    auto writer = CreateAudioWriter(s);
    // The encoder may end before the header is through the pipe, during the
    // samples or before the end: each gives the same report.
    const auto samples = Sine(44100, 2, 3.0, 440, 0.5f);  // more than a pipe holds
    // The short circuit lets the failure appear at any of the three steps. Three seconds of 16-bit
    // stereo come to 529200 bytes, and the script reads none of them.
    const bool wrote = writer->Open(out.File("x.aac"), 44100, 2) && WriteAll(*writer, samples, 2);
    EXPECT_FALSE(wrote && writer->Finish());
    EXPECT_EQ(writer->Error(),
              "The AAC encoder stopped with error code 1 before the output file was complete.\n\nfaac: bad options");
    EXPECT_TRUE(FolderEntries(out.Path()).empty());

    // A missing encoder program.
    s.aac.encoderPath = dir.File("no-such-faac");
    auto missing = CreateAudioWriter(s);
    EXPECT_FALSE(missing->Open(out.File("y.aac"), 44100, 2));
    // 2 is ENOENT, the system's code for a program that doesn't exist.
    EXPECT_EQ(missing->Error(), "Could not start the AAC encoder.  Error code was 2");
    EXPECT_TRUE(FolderEntries(out.Path()).empty());
}

// An AAC output given up midway (Cancel), or whose encoder was killed outright,
// leaves nothing in the folder: neither our temp file nor the encoder's own.
TEST(AacPipeWriter, AnOutputGivenUpLeavesNothingInTheFolder) {
    const auto samples = Sine(44100, 2, 2.0, 440, 0.5f);
    // The encoder's pid, from the name of its hidden temp file (".part<pid>-aac").
    const auto encoderPid = [](const std::string& folder) -> pid_t {
        // The digits after ".part" are captured as the pid, and more digits may follow "-aac". 0
        // means that no such file is there yet.
        static const std::regex mark(R"(\.part([0-9]+)-aac[0-9]*$)");
        std::smatch m;
        for (const std::string& name : FolderEntries(folder))
            if (std::regex_search(name, m, mark)) return static_cast<pid_t>(std::stol(m[1].str()));
        return 0;
    };
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "encoder killed outright" : "abandoned");
        TempFolder out;
        auto writer = CreateAudioWriter(SettingsFor(OutputFormat::Mp4));
        ASSERT_TRUE(writer->Open(out.File("take.m4a"), 44100, 2)) << writer->Error();
        ASSERT_TRUE(WriteAll(*writer, samples, 2));
        pid_t pid = 0;
        // The encoder is a separate process and creates its file in its own time, so the folder is
        // polled every 10 ms for up to 30 seconds.
        for (int waited = 0; waited < 30000 && !(pid = encoderPid(out.Path())); waited += 10) ::usleep(10000);
        // This has to stop the test and not merely record a failure: kill with pid 0 would signal
        // our own process group.
        ASSERT_NE(pid, 0) << ::testing::PrintToString(FolderEntries(out.Path()));
        // SIGKILL can't be caught, so the encoder gets no chance to delete its own file and the
        // writer has to do it. Abort is not called on this path.
        if (killed) {
            ::kill(pid, SIGKILL);
            // The next writes find the encoder gone.
            EXPECT_FALSE(WriteAll(*writer, Sine(44100, 2, 5.0, 440, 0.5f), 2) && writer->Finish());
        } else {
            writer->Abort();
        }
        // Destroying the writer comes before the look at the folder, so whatever its destructor
        // clears away counts as well.
        writer.reset();
        EXPECT_TRUE(FolderEntries(out.Path()).empty()) << ::testing::PrintToString(FolderEntries(out.Path()));
    }
}

TEST(Writers, AnUncreatableDestinationGivesTheFormatsMessage) {
    TempFolder dir;
    WriteFile(dir.File("plain-file"), "x");
    // A plain file stands where a folder is needed, so no file can be created below it, whatever
    // the user's permissions.
    const std::string bad = dir.File("plain-file") + "/out";
    const std::pair<OutputFormat, std::string> cases[] = {
        {OutputFormat::Wav, "Can't create the output file:\n\n   " + bad +
                                ".wav\n\nCould it be opened with another program?"},
        {OutputFormat::Mp3, "Could not start the encoder.  Error code was 33 (file in use)"},
        {OutputFormat::Aac, "Could not start the AAC encoder.  Error code was 33 (file in use)"},
        {OutputFormat::Wma, "Could not start the WMA encoder.  Error code was 33 (file in use)"}};
    // Runs parallel to `cases`: the loop takes one extension per case, so both lists must keep the
    // same order.
    const char* ext[] = {".wav", ".mp3", ".aac", ".wma"};
    int i = 0;
    for (const auto& [format, text] : cases) {
        auto writer = CreateAudioWriter(SettingsFor(format));
        EXPECT_FALSE(writer->Open(bad + ext[i++], 44100, 2));
        EXPECT_EQ(writer->Error(), text);
        EXPECT_EQ(writer->ErrorCode(), kErrorCreate);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"plain-file"});
}

// A disk that fills up midway (a file-size limit stands in for it): the write fails
// with the system's reason, and neither the partial file nor the older file is lost.
TEST(Writers, AFailedWriteKeepsTheOlderFileAndLeavesNoPartialOne) {
    // By default this signal ends the process when a file passes the limit. Once ignored, the
    // write fails with EFBIG instead, whose text is "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    for (OutputFormat format : {OutputFormat::Wav, OutputFormat::Mp3, OutputFormat::Wma}) {
        TempFolder dir;
        const std::string path = dir.File(format == OutputFormat::Wav ? "o.wav" : format == OutputFormat::Mp3 ? "o.mp3" : "o.wma");
        WriteFile(path, "older");
        auto writer = CreateAudioWriter(SettingsFor(format));
        ASSERT_TRUE(writer->Open(path, 44100, 2));
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, which is what allows the old value
        // to be put back. Five seconds pass 65536 bytes in each format: 882000 as WAV, about
        // 120000 as MP3 at 192 kbps and about 80000 as WMA at 128 kbps.
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const auto samples = Sine(44100, 2, 5.0, 440, 0.5f);
        const bool ok = WriteAll(*writer, samples, 2) && writer->Finish();
        // The limit holds for the whole process, so it is lifted before the checks, and nothing
        // between the two calls may leave the loop early.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(ok);
        EXPECT_EQ(writer->ErrorCode(), kErrorWrite);
        EXPECT_EQ(writer->Error(), "Can't write the output file:\n\n   " + path + "\n\nFile too large");
        EXPECT_EQ(ReadFile(path), "older");
        EXPECT_EQ(FolderEntries(dir.Path()).size(), 1u);
    }
}

// The first argument counts frames: a 16-bit frame takes 4 bytes in stereo and 2 in mono. The
// largest count that fits passes and one frame more is refused, tested without writing a file of
// that size.
TEST(WavWriter, RefusesToPassTheFourGigabyteLimit) {
    EXPECT_TRUE(WavFits(kWavMaxDataBytes / 4, 2));
    EXPECT_FALSE(WavFits(kWavMaxDataBytes / 4 + 1, 2));
    EXPECT_TRUE(WavFits(kWavMaxDataBytes / 2, 1));
    EXPECT_FALSE(WavFits(kWavMaxDataBytes / 2 + 1, 1));
}
