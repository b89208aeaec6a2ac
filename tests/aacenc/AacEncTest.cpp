// vl4-aacenc: the faac-style command line, and real runs checked with ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>
#include <memory>

#include "../common/ToneWav.h"
#include "TestSupport.h"
#include "aacenc/AacEncOptions.h"
#include "aacenc/AacEncoder.h"
#include "aacenc/AacQualityTable.h"
#include "platform/sys/Process.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace vl4::aacenc;
using vl4::sys::ChildProcess;
using vl4::sys::ProcessOptions;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::ToneWavBytes;
using vl4::test::WriteFile;

namespace {

// The path is a macro that this code does not define, so the build has to supply it.
std::string Encoder() {
    return VL4_AACENC_PATH;
}

// The status stays -1 when the program cannot be started, and the text then holds the reason. A
// check for status 0 therefore fails and prints it.
struct RunResult {
    int status = -1;
    std::string err;
};

// Runs the program with `input` on its standard input.
RunResult RunWithInput(const std::vector<std::string>& args, const std::string& input, const std::string& folder = {}) {
    std::vector<std::string> argv = {Encoder()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess child;
    ProcessOptions o;
    o.input = ProcessOptions::Input::Pipe;
    o.workingFolder = folder;
    RunResult run;
    if (!child.Start(argv, o, &run.err)) return run;
    // The result is not checked: a run that rejects its options may stop before it has read
    // everything, and its message and exit status are still wanted.
    child.Write(input.data(), input.size());
    // The end of the input has to be signalled before reading. A program that reads to the end
    // would otherwise wait for more, and the loop below would wait for the program.
    child.CloseInput();
    char buf[4096];
    long n;
    while ((n = child.Read(buf, sizeof buf)) > 0) run.err.append(buf, static_cast<std::size_t>(n));
    run.status = child.Wait();
    return run;
}

// Collects what a tool prints. A tool that cannot be started gives an empty text, and the exit
// status is dropped, so callers judge by the text alone.
std::string Capture(const std::vector<std::string>& argv) {
    ChildProcess child;
    ProcessOptions o;
    o.output = ProcessOptions::Output::OutputOnly;
    if (!child.Start(argv, o)) return {};
    std::string out;
    char buf[65536];
    long n;
    while ((n = child.Read(buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    child.Wait();
    return out;
}

// What ffprobe reports of the file's first stream and its container, by key.
struct ProbeInfo {
    std::map<std::string, std::string> values;
    // A key that ffprobe did not report gives an empty text, so a comparison fails with a readable
    // message. Looking it up does not add it to the map.
    std::string operator[](const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
    // A missing or non-numeric value gives 0, as atof does.
    double Number(const std::string& key) const { return std::atof((*this)[key].c_str()); }
};

ProbeInfo Probe(const std::string& file) {
    // The output format asked for is one key=value pair per line without section headings. The
    // "file:" prefix makes ffprobe take the rest as a path, even where it contains a colon.
    std::string text = Capture({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                "stream=codec_name,profile,sample_rate,channels,bit_rate:format=format_name,duration",
                                "-of", "default=nw=1", "file:" + file});
    ProbeInfo info;
    for (std::size_t p = 0, q; p < text.size(); p = q + 1) {
        q = text.find('\n', p);
        // A last line without a line break still counts; p then moves past the end of the text and
        // the loop stops.
        if (q == std::string::npos) q = text.size();
        std::string line = text.substr(p, q - p);
        std::size_t eq = line.find('=');
        // Only the first "=" separates, so a value may contain more of them: "codec_name=aac" is
        // stored as "aac" under "codec_name".
        if (eq != std::string::npos) info.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return info;
}

// The file decoded in this process (no converter started): what the container
// and stream say, and every sample as float.
struct Decoded {
    // Set at the very end of Decode, so every early return leaves it false.
    bool ok = false;
    std::string format, codec;
    int rate = 0, channels = 0;
    double duration = 0;           // the container's duration
    std::vector<float> samples;    // interleaved
    // Samples are counted over all channels: 264,600 samples in stereo at 44,100 Hz are 3 seconds.
    // Without a rate or channels the result is 0, not a division by zero.
    double Seconds() const { return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0; }
    // RMS level in dB over every channel, from `skip` seconds on for `length` seconds.
    double LevelDb(double skip, double length) const {
        // Whole frames are counted first and then multiplied by the channels, so the span starts
        // on the first channel. In stereo at 44,100 Hz, skip 0.5 and length 2.0 give samples
        // 44,100 to 220,500.
        std::size_t from = static_cast<std::size_t>(skip * rate) * channels;
        std::size_t to = from + static_cast<std::size_t>(length * rate) * channels;
        // A span that is empty or runs past the end gives -999, so the division below never has a
        // count of zero.
        if (to > samples.size() || from >= to) return -999.0;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        // The mean of the squares is a power, hence the factor 10; SineDb starts from an amplitude
        // and uses 20. Both give the same scale.
        return 10.0 * std::log10(sum / static_cast<double>(to - from));
    }
};

Decoded Decode(const std::string& file) {
    Decoded d;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, file.c_str(), nullptr, nullptr) < 0) return d;
    // The guard holds the address of the pointer because the closing function takes it that way.
    // It is set up after the open succeeded; a failed open frees the context itself.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&fc, avformat_close_input);
    if (avformat_find_stream_info(fc, nullptr) < 0) return d;
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec) return d;
    AVCodecContext* cc = avcodec_alloc_context3(codec);
    // Declared after closeFormat, so it is destroyed first and the decoder goes before the
    // container it was set up from.
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeCodec(&cc, avcodec_free_context);
    // Copies the stream's setup into the decoder before it is opened. AAC in MP4 needs this, since
    // its packets carry no header of their own.
    avcodec_parameters_to_context(cc, fc->streams[index]->codecpar);
    if (avcodec_open2(cc, codec, nullptr) < 0) return d;
    d.format = fc->iformat->name;
    d.codec = codec->name;
    d.rate = cc->sample_rate;
    d.channels = cc->ch_layout.nb_channels;
    // The container counts in units of AV_TIME_BASE. An unknown duration is a negative marker,
    // which becomes 0 here.
    d.duration = fc->duration > 0 ? fc->duration / static_cast<double>(AV_TIME_BASE) : 0;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield several frames or none, so this takes frames until the decoder wants
    // more input or has ended. It serves both the read loop and the final flush.
    auto take = [&] {
        while (avcodec_receive_frame(cc, frame) == 0) {
            for (int i = 0; i < frame->nb_samples; ++i)
                for (int c = 0; c < d.channels; ++c) {
                    // Planar audio has one array per channel, packed audio a single one. In
                    // stereo, frame 5 of channel 1 is data[1][5] in the first layout and
                    // data[0][11] in the second.
                    float v = frame->format == AV_SAMPLE_FMT_FLTP ? reinterpret_cast<float*>(frame->data[c])[i]
                                                                   : reinterpret_cast<float*>(frame->data[0])[i * d.channels + c];
                    d.samples.push_back(v);
                }
        }
    };
    while (av_read_frame(fc, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(cc, packet) >= 0) take();
        // Each read hands over a new packet reference, so it is released here even when the packet
        // belongs to another stream or was refused.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over. Without it the frames it still holds
    // back would be lost and the measured length too short.
    avcodec_send_packet(cc, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    // The samples above were read as floats, so the result counts only if that is what the decoder
    // delivers.
    d.ok = cc->sample_fmt == AV_SAMPLE_FMT_FLTP || cc->sample_fmt == AV_SAMPLE_FMT_FLT;
    return d;
}

// The level of a sine with that peak: peak / sqrt(2).
double SineDb(double amplitude) { return 20.0 * std::log10(amplitude / std::sqrt(2.0)); }

}  // namespace

// Checks the parser and the rate functions without starting the program: first against the rows of
// the table itself, then against fixed values and single command lines.
TEST(AacEnc, CommandLineOfTheOptionTable) {
    for (const AacQualityRow& row : kAacQualityTable) {
        // The option text as the callers put it on the command line, split at blanks.
        std::vector<std::string> args;
        std::string text = row.options;
        // Each blank ends one argument, so "-q 100" gives "-q" and "100". Two blanks in a row
        // would give an empty argument.
        for (std::size_t p = 0, q; p < text.size(); p = q + 1) {
            q = text.find(' ', p);
            if (q == std::string::npos) q = text.size();
            args.push_back(text.substr(p, q - p));
        }
        // The output name holds a blank on purpose: it is one argument and has to come out of the
        // parser undivided.
        args.insert(args.end(), {"-w", "-o", "out put.m4a", "-"});
        AacEncOptions o;
        std::string error;
        ASSERT_TRUE(ParseArguments(args, o, error)) << row.options << ": " << error;
        EXPECT_EQ(NominalKbpsForQuality(o.quality), row.kbps) << row.options;
        // In stereo at 44,100 Hz the bit rate is exactly the nominal figure, in bits instead of
        // kilobits: 129 would give 129,000.
        EXPECT_EQ(BitRateFor(o, 2, 44100), row.kbps * 1000LL);
        EXPECT_EQ(o.mpegVersion, 4);
        EXPECT_TRUE(o.mp4Container);
        EXPECT_EQ(o.output, "out put.m4a");
        EXPECT_EQ(o.input, "-");
    }
    EXPECT_EQ(NominalKbpsForQuality(125), 206);  // between rows
    EXPECT_EQ(NominalKbpsForQuality(260), 436);  // beyond the table
    EXPECT_EQ(NominalKbpsForQuality(35), 31);

    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string container;
    };
    // The accepted lines show that the ending picks the container whatever its case, that -w turns
    // a .aac name into MP4, that a value may be joined to its short option, and that after "--" a
    // name may begin with a dash.
    const Case cases[] = {
        {{"-o", "a.aac", "-"}, true, "adts"},
        {{"-o", "a.M4A", "-"}, true, "ipod"},
        {{"-o", "a.mp4", "-"}, true, "mp4"},
        {{"-w", "-o", "a.aac", "-"}, true, "mp4"},
        {{"-q100", "--mpeg-vers=4", "-oa.aac", "-"}, true, "adts"},
        {{"-o", "a.aac", "--", "-odd name.wav"}, true, "adts"},
        {{"-o", "a.aac"}, false, ""},                         // no input
        {{"-"}, false, ""},                                   // standard input needs -o
        {{"-q", "9000", "-o", "a.aac", "-"}, false, ""},      // out of range
        {{"-q", "high", "-o", "a.aac", "-"}, false, ""},
        {{"--mpeg-vers", "2", "-o", "a.aac", "-"}, false, ""},
        {{"-X", "-o", "a.aac", "-"}, false, ""},              // unknown option
        {{"-o", "a.aac", "-", "b.wav"}, false, ""},           // two inputs
        {{"-o"}, false, ""},
    };
    for (const Case& c : cases) {
        AacEncOptions o;
        std::string error;
        // A refused line must also leave an error text. The container is looked at only after a
        // successful parse.
        EXPECT_EQ(ParseArguments(c.args, o, error), c.ok) << c.args.front();
        if (c.ok) EXPECT_EQ(ContainerFor(o), c.container) << c.args.front();
        else EXPECT_FALSE(error.empty());
    }
    AacEncOptions o;
    std::string error;
    // With a named input the output may be left out: it takes the input's folder and name, with
    // the ending replaced. Standard input has no name to derive it from, hence the refused case
    // above.
    ASSERT_TRUE(ParseArguments({"-w", "/music/take 1.wav"}, o, error));
    EXPECT_EQ(o.output, "/music/take 1.m4a");
}

TEST(AacEnc, ToneOnStandardInputBecomesAacOfTheSameLengthAndLevel) {
    TempFolder t;
    // Three seconds of stereo with a peak of 0.5, which is an RMS level of about -9.03 dB by
    // SineDb.
    const std::string tone = ToneWavBytes(3.0, 44100, 2, 440.0, 0.5);
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        std::string format;
    };
    // The second name starts with a dash and holds quotes, a semicolon and "$(x)". It has to
    // arrive as a literal file name, neither read as an option nor expanded.
    const Case cases[] = {
        {"out.m4a", {}, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"-the \"take\"; $(x).mp4", {"-w"}, "mov,mp4,m4a,3gp,3g2,mj2"},
        {"out.aac", {}, "aac"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-q", "100", "-c", "16000", "--mpeg-vers", "4"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.insert(args.end(), {"-o", c.name, "-"});
        // The names are relative, so the program must run inside the temporary folder.
        RunResult run = RunWithInput(args, tone, t.Path());
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        // A successful run prints nothing at all.
        EXPECT_EQ(run.err, "");
        const std::string out = t.File(c.name);
        const ProbeInfo info = Probe(out);
        EXPECT_EQ(info["codec_name"], "aac") << c.name;
        EXPECT_EQ(info["profile"], "LC") << c.name;
        EXPECT_EQ(info["sample_rate"], "44100") << c.name;
        EXPECT_EQ(info["channels"], "2") << c.name;
        EXPECT_EQ(info["format_name"], c.format) << c.name;
        const Decoded d = Decode(out);
        // The half second at each end is left out, so the encoder's start and end do not blur the
        // level. One dB either way allows for the lossy coding.
        EXPECT_NEAR(d.LevelDb(0.5, 2.0), SineDb(0.5), 1.0) << c.name;
        if (c.format != "aac") {
            // MP4 keeps the exact length (ADTS carries the encoder's priming samples).
            EXPECT_NEAR(info.Number("duration"), 3.0, 0.05) << c.name;
            EXPECT_NEAR(d.Seconds(), 3.0, 0.05) << c.name;
            // The rate varies with the content, so 20 percent either way is accepted: about 103 to
            // 155 kbps.
            EXPECT_NEAR(info.Number("bit_rate") / 1000.0, 129.0, 129.0 * 0.2) << c.name;
        }
    }
    // Nothing but the outputs was left in the folder (no temporary files).
    std::string listing = Capture({"ls", "-A", t.Path()});
    // The -A option lists hidden names too, so a forgotten temp file would show. The expected
    // order is by byte value, which puts the dash first.
    EXPECT_EQ(listing, "-the \"take\"; $(x).mp4\nout.aac\nout.m4a\n");
}

TEST(AacEnc, InputFormatsAndRates) {
    TempFolder t;
    // Build variants of a 1 s tone: the sample layout changes, the sound does not.
    struct Case {
        const char* name;
        int rate, channels, bits;
        bool isFloat;
        bool unknownLength;
        int expectRate;
    };
    // The last row uses a rate that AAC has no standard entry for; it has to come out converted to
    // 48,000 Hz. The other rates pass unchanged.
    const Case cases[] = {
        {"mono 16", 44100, 1, 16, false, false, 44100},
        {"8-bit", 22050, 2, 8, false, false, 22050},
        {"24-bit 48k", 48000, 2, 24, false, false, 48000},
        {"float", 44100, 2, 32, true, false, 44100},
        {"double, length unknown", 44100, 2, 64, true, true, 44100},
        {"odd rate", 46000, 2, 16, false, false, 48000},
    };
    for (const Case& c : cases) {
        // As many frames as the rate, so each variant lasts exactly one second.
        const int frames = c.rate;
        const int bytesPer = c.bits / 8;
        std::string data;
        for (int i = 0; i < frames; ++i) {
            double v = 0.5 * std::sin(2.0 * M_PI * 440.0 * i / c.rate);
            for (int ch = 0; ch < c.channels; ++ch) {
                if (c.isFloat && c.bits == 32) {
                    float f = static_cast<float>(v);
                    data.append(reinterpret_cast<const char*>(&f), 4);
                } else if (c.isFloat) {
                    data.append(reinterpret_cast<const char*>(&v), 8);
                } else if (c.bits == 8) {
                    // 8-bit WAV samples are unsigned around 128: 0.5 becomes 191.5, rounded to
                    // 192, and -0.5 becomes 64.5, rounded to 65.
                    data += static_cast<char>(static_cast<std::uint8_t>(std::lround(128 + v * 127)));
                } else {
                    // Scaled to the largest positive value of the width: at 16 bits, 0.5 times
                    // 32,767 rounds to 16,384. The unsigned cast below keeps the bit pattern of
                    // negative samples, of which the low bytes are written.
                    auto s = static_cast<std::int32_t>(std::lround(v * ((1 << (c.bits - 1)) - 1)));
                    vl4::test::PutLe(data, static_cast<std::uint32_t>(s), bytesPer);
                }
            }
        }
        std::string wav = "RIFF";
        // The size covers everything after these first 8 bytes: 36 for "WAVE", the format chunk
        // and the data heading, 12 for the LIST chunk, then the samples. Mono at 16 bits gives 48
        // + 88,200 = 88,248.
        vl4::test::PutLe(wav, c.unknownLength ? 0xFFFFFFFFu : static_cast<std::uint32_t>(36 + 12 + data.size()), 4);
        wav += "WAVE";
        wav += "LIST";  // a chunk before the format, skipped
        vl4::test::PutLe(wav, 4, 4);
        wav += "INFO";
        wav += "fmt ";
        vl4::test::PutLe(wav, 16, 4);
        // Format tag 3 is floating point and 1 is integer PCM; the bit count further on tells
        // float from double.
        vl4::test::PutLe(wav, c.isFloat ? 3 : 1, 2);
        vl4::test::PutLe(wav, static_cast<std::uint32_t>(c.channels), 2);
        vl4::test::PutLe(wav, static_cast<std::uint32_t>(c.rate), 4);
        vl4::test::PutLe(wav, static_cast<std::uint32_t>(c.rate * c.channels * bytesPer), 4);
        vl4::test::PutLe(wav, static_cast<std::uint32_t>(c.channels * bytesPer), 2);
        vl4::test::PutLe(wav, static_cast<std::uint32_t>(c.bits), 2);
        wav += "data";
        // The largest value stands for a length the writer did not know, as when streaming. The
        // reader then has to go on to the end of its input.
        vl4::test::PutLe(wav, c.unknownLength ? 0xFFFFFFFFu : static_cast<std::uint32_t>(data.size()), 4);
        wav += data;

        const std::string out = t.File("out.m4a");
        RunResult run = RunWithInput({"-q", "100", "-o", out, "-"}, wav);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        const Decoded d = Decode(out);
        // Checked before the values below, which mean nothing if decoding failed.
        ASSERT_TRUE(d.ok) << c.name;
        EXPECT_EQ(d.codec, "aac") << c.name;
        EXPECT_EQ(d.rate, c.expectRate) << c.name;
        EXPECT_EQ(d.channels, c.channels) << c.name;
        EXPECT_NEAR(d.duration, 1.0, 0.05) << c.name;
        EXPECT_NEAR(d.LevelDb(0.2, 0.6), SineDb(0.5), 1.0) << c.name;
    }
}

TEST(AacEnc, CutOffRemovesWhatLiesAboveIt) {
    TempFolder t;
    // The 12,000 Hz tone lies between the two cut-offs: below 16,000 it must survive, above 10,000
    // it must go.
    const std::string high = ToneWavBytes(1.0, 44100, 2, 12000.0, 0.5);
    RunResult wide = RunWithInput({"-q", "100", "-c", "16000", "-o", t.File("wide.m4a"), "-"}, high);
    RunResult narrow = RunWithInput({"-q", "70", "-c", "10000", "-o", t.File("narrow.m4a"), "-"}, high);
    ASSERT_EQ(wide.status, 0) << wide.err;
    ASSERT_EQ(narrow.status, 0) << narrow.err;
    EXPECT_NEAR(Decode(t.File("wide.m4a")).LevelDb(0.2, 0.6), SineDb(0.5), 1.0);
    // At least 20 dB quieter than the source, so below about -29 dB.
    EXPECT_LT(Decode(t.File("narrow.m4a")).LevelDb(0.2, 0.6), SineDb(0.5) - 20.0);
}

TEST(AacEnc, BadInputGivesAMessageAFailureAndNoFile) {
    TempFolder t;
    const std::string out = t.File("out.m4a");
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> args;
        const char* message;
    };
    std::string eightChannels = ToneWavBytes(0.1, 44100, 2);
    // Byte 22 is the low byte of the channel count in the plain 44-byte header. The other fields
    // still describe two channels.
    eightChannels[22] = 9;  // nine channels
    // The cases fail at different stages: the options, opening the input, the header, and writing
    // the output. The header cut at 30 bytes ends inside the format chunk, which runs from byte 12
    // to 36.
    const Case cases[] = {
        {"not a WAV", "this is no sound", {"-o", out, "-"}, "not a WAV file"},
        {"empty input", "", {"-o", out, "-"}, "empty"},
        {"header only, cut", ToneWavBytes(1.0).substr(0, 30), {"-o", out, "-"}, "format chunk"},
        {"nine channels", eightChannels, {"-o", out, "-"}, "channel count"},
        {"unknown option", ToneWavBytes(0.1), {"-Z", "-o", out, "-"}, "unknown option -Z"},
        {"missing input file", "", {"-o", out, t.File("none.wav")}, "cannot open"},
        {"folder not writable", ToneWavBytes(0.1), {"-o", t.File("no such folder/x.m4a"), "-"}, "was not written"},
    };
    for (const Case& c : cases) {
        RunResult run = RunWithInput(c.args, c.input);
        EXPECT_NE(run.status, 0) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // No file may exist under the output name, not even an empty one.
        EXPECT_NE(::access(out.c_str(), F_OK), 0) << c.name;
    }

    // A failed run keeps an older file of the same name.
    WriteFile(out, "older file");
    EXPECT_NE(RunWithInput({"-o", out, "-"}, "garbage").status, 0);
    EXPECT_EQ(ReadFile(out), "older file");
    // The failed runs have left no temp file beside the older output either.
    EXPECT_EQ(Capture({"ls", "-A", t.Path()}), "out.m4a\n");

    // Input that ends before its header's length: what came is encoded, with a warning.
    std::string cut = ToneWavBytes(2.0);
    // The header still promises 2 seconds. A stereo 16-bit frame takes 4 bytes, so 176,400 bytes
    // make one second and the last 3 are no whole frame.
    cut.resize(44 + 44100 * 4 + 3);  // 1 s and part of a frame
    RunResult run = RunWithInput({"-o", out, "-"}, cut);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: the input ended before"), std::string::npos) << run.err;
    EXPECT_NEAR(Decode(out).duration, 1.0, 0.05);
}

TEST(AacEnc, ReadsAWavFileNamedOnTheCommandLine) {
    TempFolder t;
    WriteFile(t.File("take one.wav"), ToneWavBytes(1.0));
    // Standard input is empty and no -o is given, so both the sound and the name "take one.m4a"
    // must come from the named file.
    RunResult run = RunWithInput({"-q", "80", "-c", "12000", "--mpeg-vers", "4", "-w", t.File("take one.wav")}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Decode(t.File("take one.m4a")).codec, "aac");
}

// The output's folder may be shared: a link planted at the name of the
// hidden temp file leads nowhere, and the output is written whole.
TEST(AacEnc, NeverWritesThroughAPlantedTempName) {
    TempFolder t;
    const std::string out = t.File("out.m4a");
    const std::string victim = t.File("victim");
    WriteFile(victim, "keep me");
    // The temp name contains the process id. The encoder is called inside this process, so the
    // test knows the name in advance and can occupy it.
    const std::string mark = t.File(".out.m4a.part") + std::to_string(::getpid()) + "-aac";
    // The plain name and the one with "1" added are both taken by links to the victim, so getting
    // past the first is not enough.
    for (const std::string& planted : {mark, mark + "1"}) ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    WriteFile(t.File("in.wav"), ToneWavBytes(1.0));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(t.File("in.wav").c_str(), "rb"), &std::fclose);
    ASSERT_TRUE(in);
    vl4::aacenc::AacEncOptions options;
    options.output = out;
    const vl4::aacenc::EncodeReport report = vl4::aacenc::EncodeWavToAac(options, in.get());
    ASSERT_TRUE(report.ok) << report.error;
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_NEAR(Decode(out).duration, 1.0, 0.05);
    // Both links are still there and no further temp file is, so the encoder neither removed what
    // it had not made nor left its own behind.
    EXPECT_EQ(Capture({"ls", "-A", t.Path()}), ".out.m4a.part" + std::to_string(::getpid()) + "-aac\n.out.m4a.part" +
                                                    std::to_string(::getpid()) + "-aac1\nin.wav\nout.m4a\nvictim\n");
}

// Ended by a signal mid-stream (a converter's Cancel, a logout): the hidden
// temp file goes with the program, and the program still ends by that signal.
TEST(AacEnc, AnEndSignalTakesTheTempFileAway) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFolder t;
        ChildProcess child;
        ProcessOptions o;
        o.input = ProcessOptions::Input::Pipe;
        ASSERT_TRUE(child.Start({Encoder(), "-w", "-o", t.File("out.m4a"), "-"}, o));
        // A stream header of the largest length, then a second of samples: the
        // program waits for more with its temp file open.
        std::string head = ToneWavBytes(1.0);
        // Bytes 40 to 43 hold the data length in the plain 44-byte header; all ones is the largest
        // value.
        for (int i = 40; i < 44; ++i) head[i] = '\xff';
        // The input is not closed afterwards. An end of input would let the program finish
        // normally before the signal arrives.
        ASSERT_TRUE(child.Write(head.data(), head.size()));
        const std::string tempPrefix = ".out.m4a.part" + std::to_string(child.Pid()) + "-aac";
        bool tempThere = false;
        // Looks every 10 ms, for up to 30 seconds of sleeping, until the listing starts with the
        // temp name. A signal sent before the file exists would prove nothing about its removal.
        for (int waited = 0; waited < 30000 && !tempThere; waited += 10) {
            tempThere = Capture({"ls", "-A", t.Path()}).rfind(tempPrefix, 0) == 0;
            if (!tempThere) ::usleep(10000);
        }
        ASSERT_TRUE(tempThere) << Capture({"ls", "-A", t.Path()});
        ::kill(child.Pid(), signal);
        // A death by signal is expected as 128 plus its number: 143 for SIGTERM, 130 for SIGINT,
        // 129 for SIGHUP.
        EXPECT_EQ(child.Wait(), 128 + signal);
        // The folder is empty, so neither the temp file nor a partial output has stayed.
        EXPECT_EQ(Capture({"ls", "-A", t.Path()}), "");
    }
}
