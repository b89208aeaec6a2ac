// Decode streams: formats, byte positions, sample-exact seeking, bad input.
#include "AudioFixtures.h"
#include "TestSupport.h"
#include "platform/audio/DecodeStream.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <fstream>

using namespace vl4::audio;
using vl4::test::TempFolder;

namespace {

// Reads from the current position until GetData returns zero or less, so a fresh stream gives the
// whole file as interleaved floats.
std::vector<float> DecodeAll(DecodeStream& s)
{
    std::vector<float> all;
    // 3000 frames at a time, scaled by the channel count so that each request is a whole number of
    // frames.
    std::vector<float> buf(3000 * s.Info().channels);
    for (;;) {
        const std::int64_t n = s.GetData(buf.data(), buf.size() * sizeof(float));
        if (n <= 0) break;
        // GetData counts bytes and a float has four, so only the part just filled is appended; the
        // last read may be short.
        all.insert(all.end(), buf.begin(), buf.begin() + n / 4);
    }
    return all;
}

}  // namespace

TEST(AudioDecodeStream, WavGivesExactFloatsAndBytePositions)
{
    TempFolder dir;
    const auto pcm = vl4::test::Tone16(44100, 2, 1.0, 440.0);
    const std::string path = dir.File("tone.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(path, 44100, 2, pcm));

    // Starts as Unknown so that the Ok below proves Open wrote the result.
    AudioError e = AudioError::Unknown;
    auto s = DecodeStream::Open(path, SampleFormat::Float32, &e);
    ASSERT_TRUE(s);
    EXPECT_EQ(e, AudioError::Ok);
    EXPECT_EQ(s->Info().sampleRate, 44100);
    EXPECT_EQ(s->Info().channels, 2);
    EXPECT_EQ(s->Info().originalBits, 16);
    EXPECT_EQ(s->Info().type, SourceType::Wav);
    EXPECT_EQ(s->Info().fileName, path);
    EXPECT_EQ(s->BytesPerFrame(), 8);
    // Lengths and positions count decoded bytes, here 2 channels x 4 bytes = 8 a frame, not the 4
    // bytes a frame stored in the file.
    EXPECT_EQ(s->LengthBytes(), 44100u * 8u);
    // The size on disk is a 44-byte WAV header plus 16-bit stereo data.
    EXPECT_EQ(s->FileSize(), 44u + 44100u * 4u);
    EXPECT_DOUBLE_EQ(s->BytesToSeconds(s->LengthBytes()), 1.0);
    EXPECT_EQ(s->SecondsToBytes(0.5), 22050u * 8u);

    const auto all = DecodeAll(*s);
    ASSERT_EQ(all.size(), pcm.size());
    // Exact comparison is valid because a 16-bit value divided by 32768, a power of two, fits a
    // float without rounding.
    for (std::size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(all[i], pcm[i] / 32768.0f) << i;
    EXPECT_EQ(s->PositionBytes(), s->LengthBytes());
    EXPECT_FALSE(s->Active());

    // a position inside a frame rounds down to the frame
    ASSERT_EQ(s->SetPositionBytes(1000 * 8 + 5), AudioError::Ok);
    // Byte 8005 lies in frame 1000, which starts at byte 8000.
    EXPECT_EQ(s->PositionBytes(), 1000u * 8u);
    float two[4];
    ASSERT_EQ(s->GetData(two, sizeof two), 16);
    // Frame 1000 of a stereo stream begins at interleaved sample 2000.
    EXPECT_EQ(two[0], pcm[2000] / 32768.0f);
    EXPECT_EQ(two[1], pcm[2001] / 32768.0f);
    // past the end is refused; the end itself is a valid position that reads nothing
    EXPECT_EQ(s->SetPositionBytes(s->LengthBytes() + 8), AudioError::BadPosition);
    ASSERT_EQ(s->SetPositionBytes(s->LengthBytes()), AudioError::Ok);
    // At the end GetData returns -1 while the last error stays Ok, so callers can't take -1 alone
    // as a failure.
    EXPECT_EQ(s->GetData(two, sizeof two), -1);
    EXPECT_EQ(LastError(), AudioError::Ok);
}

TEST(AudioDecodeStream, SixteenBitStreamGivesTheFileSamples)
{
    TempFolder dir;
    const auto pcm = vl4::test::Tone16(22050, 1, 0.2, 1000.0, 0.9);
    const std::string path = dir.File("m.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(path, 22050, 1, pcm));
    auto s = DecodeStream::Open(path, SampleFormat::Int16);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->BytesPerFrame(), 2);
    // Ten samples more than the file holds, to show that a request beyond the end returns just the
    // bytes available.
    std::vector<std::int16_t> out(pcm.size() + 10);
    EXPECT_EQ(s->GetData(out.data(), out.size() * 2), static_cast<std::int64_t>(pcm.size() * 2));
    out.resize(pcm.size());
    EXPECT_EQ(out, pcm);
}

// The lossless flag chooses the check: an exact sample count and value, or only a peak close to
// the amplitude written.
struct FormatCase {
    const char* file;
    SourceType type;
    bool lossless;
};

TEST(AudioDecodeStream, OpensEveryFormat)
{
    TempFolder dir;
    const auto pcm = vl4::test::Tone16(44100, 2, 2.0, 440.0);
    const std::string wav = dir.File("src.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(wav, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::WriteSndfile(dir.File("a.aiff"), SF_FORMAT_AIFF, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::WriteSndfile(dir.File("a.flac"), SF_FORMAT_FLAC, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::WriteSndfile(dir.File("a.ogg"), SF_FORMAT_OGG, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.mp3"), {"-c:a", "libmp3lame", "-b:a", "128k"}));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.m4a"), {"-c:a", "aac", "-b:a", "128k"}));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.wma"), {"-c:a", "wmav2", "-b:a", "128k"}));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.mp2"), {"-c:a", "mp2", "-b:a", "192k"}));
    // Builds a video with a generated picture and the tone as its sound track, so that the audio
    // has to be found next to a video stream.
    ASSERT_TRUE(vl4::test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=2", "-i", wav,
                                      "-c:v", "mpeg4", "-c:a", "aac", "-shortest"},
                                     dir.File("v.mp4")));

    const FormatCase cases[] = {
        {"src.wav", SourceType::Wav, true},  {"a.aiff", SourceType::Aiff, true}, {"a.flac", SourceType::Flac, true},
        {"a.ogg", SourceType::Ogg, false},   {"a.mp3", SourceType::Mp3, false},  {"a.m4a", SourceType::Mp4, false},
        {"a.wma", SourceType::Wma, false},   {"a.mp2", SourceType::Mp2, false},  {"v.mp4", SourceType::Video, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AudioError e = AudioError::Unknown;
        auto s = DecodeStream::Open(dir.File(c.file), SampleFormat::Float32, &e);
        ASSERT_TRUE(s) << ErrorNumber(e);
        EXPECT_EQ(s->Info().type, c.type);
        EXPECT_EQ(s->Info().channels, 2);
        EXPECT_EQ(s->Info().sampleRate, 44100);
        EXPECT_GT(s->FileSize(), 0u);
        const auto all = DecodeAll(*s);
        const double seconds = static_cast<double>(all.size() / 2) / 44100.0;
        // Lossy encoders may pad the start and end, so the length is allowed to differ by 0.1 s.
        EXPECT_NEAR(seconds, 2.0, 0.1);
        if (c.lossless) {
            ASSERT_EQ(all.size(), pcm.size());
            EXPECT_EQ(all[12345], pcm[12345] / 32768.0f);
        } else {
            // the tone survives: the peak is near the amplitude written
            float peak = 0;
            // Steps over even indexes only, which is the left channel with the base frequency, and
            // covers frames 10000 to 29999, well away from the file's edges.
            for (std::size_t i = 20000; i < 60000 && i < all.size(); i += 2) peak = std::max(peak, all[i]);
            EXPECT_NEAR(peak, 0.5f, 0.08f);
        }
    }
}

// A seek to frame N gives the same samples as a decode from the start.
TEST(AudioDecodeStream, SeeksCompressedFilesToTheSample)
{
    TempFolder dir;
    const auto pcm = vl4::test::Tone16(44100, 2, 6.0, 330.0);
    const std::string wav = dir.File("src.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(wav, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.mp3"), {"-c:a", "libmp3lame", "-b:a", "160k"}));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("a.m4a"), {"-c:a", "aac", "-b:a", "128k"}));
    ASSERT_TRUE(vl4::test::WriteSndfile(dir.File("a.ogg"), SF_FORMAT_OGG, 44100, 2, pcm));
    ASSERT_TRUE(vl4::test::WriteSndfile(dir.File("a.flac"), SF_FORMAT_FLAC, 44100, 2, pcm));

    for (const char* name : {"a.mp3", "a.m4a", "a.ogg", "a.flac"}) {
        SCOPED_TRACE(name);
        auto full = DecodeStream::Open(dir.File(name));
        ASSERT_TRUE(full);
        const auto ref = DecodeAll(*full);
        const std::uint64_t frames = ref.size() / 2;
        // Before Prescan the length may be an estimate, so up to 2048 frames of difference are
        // accepted.
        EXPECT_NEAR(static_cast<double>(full->LengthFrames()), static_cast<double>(frames), 2048.0);
        full->Prescan();
        // After Prescan the length must equal the count of frames really decoded.
        EXPECT_EQ(full->LengthFrames(), frames);
        // The AAC decoder keeps state across frames (noise substitution), so its samples after
        // a jump match a full decode only closely; the position must still be exact: the
        // error against the right frame is far below the error against a neighbour frame.
        const bool exact = std::string(name) != "a.m4a";

        // Seeks run on a second stream that has not been prescanned, so they can't lean on what
        // Prescan learned.
        auto s = DecodeStream::Open(dir.File(name));
        ASSERT_TRUE(s);
        // The order jumps forwards and backwards on one stream, so state left over from an earlier
        // seek would show. The target frames - 1000 still leaves room for the 900 frames read.
        const std::uint64_t targets[] = {44100 * 3 + 17, 1, 0, 1152 * 20 + 5, frames - 1000, 100000, 44100 * 5};
        for (std::uint64_t t : targets) {
            SCOPED_TRACE(t);
            ASSERT_EQ(s->SetPositionBytes(t * 8), AudioError::Ok);
            EXPECT_EQ(s->PositionBytes(), t * 8);
            std::vector<float> got(2 * 900);
            const std::int64_t n = s->GetData(got.data(), got.size() * 4);
            const std::size_t want = std::min<std::size_t>(900, frames - t);
            ASSERT_EQ(n, static_cast<std::int64_t>(want * 8));
            if (exact) {
                // Target t starts at ref[t * 2] because the reference is interleaved stereo.
                for (std::size_t i = 0; i < want * 2; ++i) ASSERT_EQ(got[i], ref[t * 2 + i]) << "sample " << i;
            } else {
                // Sums the squared differences against the reference moved by whole frames; one
                // frame is two samples, hence 2 * shift.
                auto error = [&](std::int64_t shift) {
                    double e = 0;
                    // Leaves out the first and last frame of the block so that a shift of one
                    // stays inside the reference: for t = 0, i = 2 and shift = -1 the index is 0.
                    for (std::size_t i = 2; i + 2 < want * 2; ++i) {
                        const double d = got[i] - ref[static_cast<std::int64_t>(t * 2 + i) + 2 * shift];
                        e += d * d;
                    }
                    return e;
                };
                // The right frame must fit at least twenty times better than either neighbour, so
                // an offset of a single frame fails the test.
                EXPECT_LT(error(0) * 20, std::min(error(-1), error(1)));
            }
        }
    }
}

TEST(AudioDecodeStream, BadInputGivesAnErrorCode)
{
    TempFolder dir;
    // garbage bytes
    {
        std::ofstream f(dir.File("junk.mp3"), std::ios::binary);
        // A fixed formula gives the same bytes on every run, starting 13, 151, so a failure can be
        // repeated.
        for (int i = 0; i < 20000; ++i) f.put(static_cast<char>((i * 7919 + 13) % 251));
    }
    vl4::test::WriteFile(dir.File("empty.wav"), "");
    vl4::test::WriteFile(dir.File("text.wav"), "RIFF this is not a wave file at all");

    struct Case {
        std::string path;
        AudioError error;
    } cases[] = {
        {dir.File("missing.wav"), AudioError::FileOpen},
        {dir.Path(), AudioError::FileOpen},
        {dir.File("junk.mp3"), AudioError::UnsupportedFileFormat},
        {dir.File("empty.wav"), AudioError::UnsupportedFileFormat},
        {dir.File("text.wav"), AudioError::UnsupportedFileFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts as Ok, so a failing Open that left it untouched would be caught.
        AudioError e = AudioError::Ok;
        EXPECT_FALSE(DecodeStream::Open(c.path, SampleFormat::Float32, &e));
        EXPECT_EQ(e, c.error);
        // The same code must come back three ways: through the out parameter, through LastError
        // and from ProbeFile.
        EXPECT_EQ(LastError(), c.error);
        FileFacts facts;
        EXPECT_EQ(ProbeFile(c.path, &facts), c.error);
    }

    // an encrypted WMA: the header carries a content-encryption object
    {
        const unsigned char asf[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
        const unsigned char enc[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                       0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB9, 0x5B, 0xE0};
        std::string bytes(reinterpret_cast<const char*>(asf), 16);
        // The whole file is 254 bytes: 16 + 8 + 6 before the second identifier, then 16 for it and
        // 208 of filler, which equals 30 + 24 + 200.
        const std::uint64_t size = 30 + 24 + 200;
        // Writes the size as eight bytes, lowest first, so 254 becomes 0xFE followed by seven
        // zeros.
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
        bytes += std::string(6, '\0');
        bytes += std::string(reinterpret_cast<const char*>(enc), 16);
        bytes += std::string(208, '\x01');
        vl4::test::WriteFile(dir.File("locked.wma"), bytes);
        AudioError e = AudioError::Ok;
        EXPECT_FALSE(DecodeStream::Open(dir.File("locked.wma"), SampleFormat::Float32, &e));
        // Protection has its own code, distinct from the one for a format that can't be read.
        EXPECT_EQ(e, AudioError::Protected);
    }

    // a video without sound
    ASSERT_TRUE(vl4::test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"},
                                     dir.File("silent.mp4")));
    AudioError e = AudioError::Ok;
    EXPECT_FALSE(DecodeStream::Open(dir.File("silent.mp4"), SampleFormat::Float32, &e));
    // A readable container without an audio stream is reported like an unknown format.
    EXPECT_EQ(e, AudioError::UnsupportedFileFormat);
}

TEST(AudioDecodeStream, OddButValidFilesOpen)
{
    TempFolder dir;
    // a WAV with a header and no samples (the empty song) opens with length 0
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("none.wav"), 44100, 2, {}));
    auto empty = DecodeStream::Open(dir.File("none.wav"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->LengthBytes(), 0u);
    float buf[8];
    // With no frames the stream is at its end from the start, so the first read already gives -1.
    EXPECT_EQ(empty->GetData(buf, sizeof buf), -1);

    // three channels: opened, the caller decides
    ASSERT_TRUE(vl4::test::WriteWav16(dir.File("three.wav"), 48000, 3, vl4::test::Tone16(48000, 3, 0.1, 200)));
    auto three = DecodeStream::Open(dir.File("three.wav"));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->Info().channels, 3);
    EXPECT_EQ(three->BytesPerFrame(), 12);
    // 0.1 s at 48000 Hz is 4800 frames, each 3 channels x 4 bytes.
    EXPECT_EQ(three->LengthBytes(), 4800u * 12u);

    // a truncated MP3 decodes what is there
    const std::string wav = dir.File("src.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(wav, 44100, 2, vl4::test::Tone16(44100, 2, 3.0, 440)));
    ASSERT_TRUE(vl4::test::Encode(wav, dir.File("full.mp3"), {"-c:a", "libmp3lame", "-b:a", "128k"}));
    const std::string bytes = vl4::test::ReadFile(dir.File("full.mp3"));
    // Keeps half of the file plus 77 bytes, so the cut need not fall on a frame boundary.
    vl4::test::WriteFile(dir.File("cut.mp3"), bytes.substr(0, bytes.size() / 2 + 77));
    auto cut = DecodeStream::Open(dir.File("cut.mp3"));
    ASSERT_TRUE(cut);
    const auto all = DecodeAll(*cut);
    // Half of three seconds is about 1.5 s; the bounds of one and two seconds allow for the header
    // and the broken last frame.
    EXPECT_GT(all.size() / 2, 44100u);
    EXPECT_LT(all.size() / 2, 44100u * 2);
    // seeking in it stays inside what can be decoded
    EXPECT_EQ(cut->SetPositionBytes(44100 * 8), AudioError::Ok);
    // One second in is still before the cut, so the seek must be followed by real data.
    EXPECT_GT(cut->GetData(buf, sizeof buf), 0);
}

TEST(AudioDecodeStream, RatesTheOutputCannotPlayAreRefusedBeforeDecoding)
{
    // A probe still tells the rate, so that the open can say what is wrong.
    TempFolder dir;
    // The cases sit on both sides of each limit: 1000 and 384000 decode, 999 and 384001 do not.
    struct Case {
        const char* name;
        int rate;
        bool decodes;
    } cases[] = {
        {"one.wav", 1, false},        {"one.mp3", 1, false},  // a WAV under an MP3 name goes to FFmpeg
        {"low.wav", 999, false},      {"floor.wav", 1000, true},
        {"ceiling.wav", 384000, true}, {"high.wav", 384001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        // 2000 samples are 1000 stereo frames, so the file has content at each rate and only the
        // rate can cause a refusal.
        ASSERT_TRUE(vl4::test::WriteWav16(path, c.rate, 2, std::vector<std::int16_t>(2000, 100)));
        AudioError e = AudioError::Ok;
        EXPECT_EQ(DecodeStream::Open(path, SampleFormat::Int16, &e) != nullptr, c.decodes);
        EXPECT_EQ(e, c.decodes ? AudioError::Ok : AudioError::FormatNotSupported);
        FileFacts facts;
        // The probe succeeds even for a refused rate and hands back the rate from the header.
        ASSERT_EQ(ProbeFile(path, &facts), AudioError::Ok);
        EXPECT_EQ(facts.info.sampleRate, c.rate);
    }
}

TEST(AudioDecodeStream, FfmpegGivesUpOnceTheProgramEnds)
{
    TempFolder dir;
    const std::string wav = dir.File("src.wav"), mp3 = dir.File("song.mp3");
    ASSERT_TRUE(vl4::test::WriteWav16(wav, 44100, 2, vl4::test::Tone16(44100, 2, 3.0, 440)));
    ASSERT_TRUE(vl4::test::Encode(wav, mp3, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    std::atomic<bool> ending{false};
    // The decoder is given the flag's address, not a copy of its value, so setting it later takes
    // effect.
    SetDecodeAbort(&ending);
    auto open = DecodeStream::Open(mp3);
    ASSERT_TRUE(open);
    std::vector<char> buffer(4096);
    // While the flag is false, opening and reading work as usual.
    EXPECT_GT(open->GetData(buffer.data(), buffer.size()), 0);
    ending = true;
    EXPECT_FALSE(DecodeStream::Open(mp3)) << "an open gives up";
    FileFacts facts;
    EXPECT_NE(ProbeFile(mp3, &facts), AudioError::Ok);
    // Takes the pointer back before the local flag goes out of scope, and lets the same file open
    // again.
    SetDecodeAbort(nullptr);
    EXPECT_TRUE(DecodeStream::Open(mp3));
}

TEST(AudioDecodeStream, ProbeGivesLengthAndSize)
{
    TempFolder dir;
    const std::string path = dir.File("p.wav");
    ASSERT_TRUE(vl4::test::WriteWav16(path, 8000, 1, std::vector<std::int16_t>(8000 * 3, 0)));
    FileFacts f;
    ASSERT_EQ(ProbeFile(path, &f), AudioError::Ok);
    EXPECT_EQ(f.info.sampleRate, 8000);
    EXPECT_EQ(f.info.channels, 1);
    // 24000 mono samples at 8000 Hz last 3 s.
    EXPECT_DOUBLE_EQ(f.seconds, 3.0);
    // At two bytes a sample they take 48000 bytes after the header.
    EXPECT_EQ(f.fileSize, 44u + 48000u);
}

TEST(AudioDecodeStream, EffectsRunOnDecodedData)
{
    TempFolder dir;
    const std::string path = dir.File("c.wav");
    std::vector<std::int16_t> pcm(2000 * 2);
    for (std::size_t i = 0; i < pcm.size(); i += 2) {
        pcm[i] = 16384;       // 0.5
        pcm[i + 1] = 8192;    // 0.25
    }
    ASSERT_TRUE(vl4::test::WriteWav16(path, 44100, 2, pcm));
    auto s = DecodeStream::Open(path);
    ASSERT_TRUE(s);
    // the float vocal mix of an export: (L x k - R x (256 - k)) / 512 into both
    const int k = 128;
    StageId id = s->Effects().AddDspFloat(
        [k](float* x, std::size_t frames, int ch) {
            for (std::size_t f = 0; f < frames; ++f) {
                // With k = 128 the input gives 0.5 x 128 - 128 x 0.25 = 32, and 32 / 512 = 0.0625.
                // Both inputs are read into t first, because the next line overwrites them.
                const float t = x[f * ch] * k - (256 - k) * x[f * ch + 1];
                x[f * ch] = x[f * ch + 1] = t * (1.0f / 512.0f);
            }
        },
        2);
    ASSERT_NE(id, kNoStage);
    float buf[8];
    // 32 bytes are four stereo float frames.
    ASSERT_EQ(s->GetData(buf, sizeof buf), 32);
    EXPECT_FLOAT_EQ(buf[0], 0.0625f);
    EXPECT_FLOAT_EQ(buf[1], 0.0625f);
    EXPECT_TRUE(s->Effects().Remove(id));
    ASSERT_EQ(s->GetData(buf, sizeof buf), 32);
    // Once removed, the stage no longer touches the next read. That read starts four frames later,
    // but the signal is constant, so the left channel is 0.5 again.
    EXPECT_FLOAT_EQ(buf[0], 0.5f);
}
