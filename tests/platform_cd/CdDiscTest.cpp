// The CD layer against disc images written here: the track list, CD-Text, the
// track path, reading a track sample for sample, and a track as a decode stream.
#include "platform/audio/DecodeStream.h"
#include "platform/cd/CdDisc.h"
#include "platform/cd/TrackReader.h"

#include "DiscImage.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vl4;
using vl4::test::ImageTrack;

namespace {

// Two audio tracks and a data track, as many enhanced CDs are laid out.
std::vector<ImageTrack> TwoAudioOneData()
{
    // The tracks take 100, 151 and 300 sectors, which the tests below use for starts and the
    // lead-out. The second title holds a slash and dots to show that such text comes through
    // unchanged.
    ImageTrack a{true, test::DistinctAudio(100, 1), 0, "Alpha"};
    ImageTrack b{true, test::DistinctAudio(151, 2), 0, "AC/DC ../Beta"};
    ImageTrack d{false, {}, 300, ""};
    return {a, b, d};
}

// Collects everything from the reader's current position to its end, `piece` bytes at a time. Only
// a result of 0 counts as a proper end; a negative one fails the test but still returns what was
// read so far, so the caller's comparison shows how far it got.
std::string ReadAll(cd::TrackReader& r, std::size_t piece)
{
    std::string out;
    std::string buffer(piece, '\0');
    for (;;) {
        const std::int64_t n = r.Read(buffer.data(), piece);
        if (n <= 0) {
            EXPECT_EQ(n, 0);
            break;
        }
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace

TEST(CdTrackPath, FormsAndReadsOneShape)
{
    EXPECT_EQ(cd::FormatTrackPath("/dev/sr0", 1), "/dev/sr0/Track01.cda");
    EXPECT_EQ(cd::FormatTrackPath("/x/disc.cue", 12), "/x/disc.cue/Track12.cda");
    std::string device;
    int number = 0;
    // The device part may hold spaces and is itself a file name, so only the last path component
    // is taken as the track.
    ASSERT_TRUE(cd::ParseTrackPath("/x/my disc.toc/Track07.cda", &device, &number));
    EXPECT_EQ(device, "/x/my disc.toc");
    EXPECT_EQ(number, 7);
    // Not track paths: other case, other shapes, no device, track 0.
    for (const char* p : {"/dev/sr0/Track01.CDA", "/dev/sr0/TRACK01.cda", "/dev/sr0/Track1.cda",
                          "/dev/sr0/Track001.cda", "/Track01.cda", "/dev/sr0/Track00.cda", "/dev/sr0/Track0a.cda",
                          "/music/song.cda", "/music/Track01.cda.wav"})
        EXPECT_FALSE(cd::IsTrackPath(p)) << p;
}

TEST(CdDisc, ListsTracksOfBinCueAndTocImages)
{
    test::TempFolder dir;
    const auto tracks = TwoAudioOneData();
    // Both image kinds describe the same disc, so one set of expectations serves for the two
    // parsers.
    for (const std::string& image :
         {test::WriteBinCue(dir.Path(), "cue", tracks), test::WriteToc(dir.Path(), "toc", tracks, "Album")}) {
        cd::DiscInfo disc;
        ASSERT_TRUE(cd::ReadDisc(image, &disc)) << image;
        ASSERT_EQ(disc.tracks.size(), 3u);
        // An audio sector is 2352 bytes: 588 stereo frames of 16-bit samples, 4 bytes each.
        EXPECT_EQ(disc.tracks[0].LengthBytes(), 100 * 2352);
        EXPECT_EQ(disc.tracks[1].LengthBytes(), 151 * 2352);
        // Starts count sectors from the first track's beginning, so the second track starts at
        // 100, right after the first one's sectors.
        EXPECT_EQ(disc.tracks[1].start, 100);
        EXPECT_FALSE(disc.tracks[2].audio);
        // A data track stays in the list, so that track numbers still match the disc, but has no
        // audio length.
        EXPECT_EQ(disc.tracks[2].LengthBytes(), -1);
        // The lead-out follows the last track: 100 + 151 + 300 = 551.
        EXPECT_EQ(disc.leadout, 551);
    }
}

TEST(CdDisc, ListsADiscWhoseFirstTrackHoldsData)
{
    test::TempFolder dir;
    ImageTrack d{false, {}, 200, ""};
    ImageTrack a{true, test::DistinctAudio(75, 3), 0, ""};
    cd::DiscInfo disc;
    ASSERT_TRUE(cd::ReadDisc(test::WriteBinCue(dir.Path(), "enhanced", {d, a}), &disc));
    ASSERT_EQ(disc.tracks.size(), 2u);
    // The data track keeps its place at the front, so the audio is track 2 and not track 1.
    EXPECT_EQ(disc.tracks[0].LengthBytes(), -1);
    EXPECT_EQ(disc.tracks[1].LengthBytes(), 75 * 2352);
}

TEST(CdDisc, ReadsCdTextOfTheDiscAndItsTracks)
{
    test::TempFolder dir;
    cd::DiscInfo disc;
    ASSERT_TRUE(cd::ReadDisc(test::WriteToc(dir.Path(), "toc", TwoAudioOneData(), "The Album"), &disc));
    // Number 0 is the disc itself and the others are track numbers. The data track has an empty
    // title and adds no entry.
    EXPECT_EQ(disc.cdText,
              (std::vector<std::string>{"TITLE0=The Album", "TITLE1=Alpha", "TITLE2=AC/DC ../Beta"}));
    EXPECT_EQ(cd::DiscLabel(dir.File("toc.toc")), "The Album");

    // A BIN/CUE sheet with titles carries them too; one without carries none.
    ASSERT_TRUE(cd::ReadDisc(test::WriteBinCue(dir.Path(), "titled", TwoAudioOneData(), true), &disc));
    // This sheet gives track titles but no album title, hence no TITLE0. The same DiscInfo is used
    // for all three reads, so the exact comparison also shows that each read replaces the earlier
    // text and does not add to it.
    EXPECT_EQ(disc.cdText, (std::vector<std::string>{"TITLE1=Alpha", "TITLE2=AC/DC ../Beta"}));
    ASSERT_TRUE(cd::ReadDisc(test::WriteBinCue(dir.Path(), "plain", TwoAudioOneData()), &disc));
    EXPECT_TRUE(disc.cdText.empty());
    // Without a disc title the label falls back to a fixed text, while a path that is no disc
    // gives an empty label (see NoDiscGivesNothing).
    EXPECT_EQ(cd::DiscLabel(dir.File("plain.cue")), "Audio CD");
}

TEST(CdDisc, CdTextIsUtf8WhereTheSheetWroteUtf8AndLatin1Otherwise)
{
    // Sheets of one audio track; the text stands in the sheet as the bytes given.
    test::TempFolder dir;
    // The literals are split before "code" because a hex escape takes every hex digit that
    // follows, and the c would be read as part of \xaf. In the mixed case \xc3\x85 alone would be
    // a valid UTF-8 pair, but the lone \xe9 after it is not, so the pair is read as two Latin-1
    // characters, U+00C3 and U+0085.
    const struct {
        const char* name;
        bool toc;
        std::string album, track;          // bytes in the sheet
        std::string wantAlbum, wantTrack;  // UTF-8 text read
    } cases[] = {
        {"utf8cue", false, "\xc3\x85lbum", "Spoken \xc3\x9cn\xc3\xaf" "code", "Ålbum", "Spoken Ünïcode"},
        {"utf8toc", true, "\xc3\x85lbum", "Spoken \xc3\x9cn\xc3\xaf" "code", "Ålbum", "Spoken Ünïcode"},
        {"latin1cue", false, "Caf\xe9", "Na\xefve \xdc", "Café", "Naïve Ü"},
        {"latin1toc", true, "Caf\xe9", "Na\xefve \xdc", "Café", "Naïve Ü"},
        // Latin-1 bytes that happen to pair up as no UTF-8 sequence stay Latin-1.
        {"mixedcue", false, "\xc3\x85 and \xe9", "\xff", "Ã\u0085 and é", "ÿ"},
        {"asciicue", false, "Plain", "Text", "Plain", "Text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bin = dir.File(std::string(c.name) + ".bin");
        // 75 sectors make one second, which matches the 00:01:00 length that the TOC sheet gives.
        // The TOC names this file by its full path, the CUE sheet by its bare name.
        test::WriteFile(bin, std::string(75 * 2352, '\0'));
        std::string sheet;
        if (c.toc)
            sheet = "CD_DA\n\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" + c.album + "\"\n  }\n}\n\nTRACK AUDIO\nCD_TEXT {\n"
                    "  LANGUAGE 0 {\n    TITLE \"" + c.track + "\"\n  }\n}\nFILE \"" + bin + "\" 00:00:00 00:01:00\n";
        else
            sheet = "TITLE \"" + c.album + "\"\nFILE \"" + std::string(c.name) + ".bin\" BINARY\n  TRACK 01 AUDIO\n"
                    "    TITLE \"" + c.track + "\"\n    INDEX 01 00:00:00\n";
        const std::string image = dir.File(std::string(c.name) + (c.toc ? ".toc" : ".cue"));
        test::WriteFile(image, sheet);
        cd::DiscInfo disc;
        ASSERT_TRUE(cd::ReadDisc(image, &disc));
        EXPECT_EQ(disc.cdText, (std::vector<std::string>{"TITLE0=" + c.wantAlbum, "TITLE1=" + c.wantTrack}));
        EXPECT_EQ(cd::DiscLabel(image), c.wantAlbum);
    }
}

TEST(CdDisc, NoDiscGivesNothing)
{
    test::TempFolder dir;
    test::WriteFile(dir.File("notes.txt"), "not a disc\n");
    cd::DiscInfo disc;
    // A path that does not exist and a folder must both fail cleanly: no tracks and no label, not
    // even the fallback one.
    for (const std::string& device : {dir.File("missing.cue"), dir.Path(), std::string()}) {
        EXPECT_FALSE(cd::ReadDisc(device, &disc)) << device;
        EXPECT_TRUE(disc.tracks.empty());
        EXPECT_EQ(cd::DiscLabel(device), "");
    }
}

TEST(CdDisc, TocFilesThatWouldCrashTheParserAreNoDisc)
{
    // A data file of two sectors beside each TOC file, and an empty one; "@/"
    // stands for their folder (libcdio finds them from the working folder).
    test::TempFolder dir;
    test::WriteFile(dir.File("a.bin"), std::string(2 * 2352, '\0'));
    test::WriteFile(dir.File("ab"), "");
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string text;
        int tracks;  // 0: refused
    };
    // The extension in form2.TOC is in capitals to show that the check does not depend on its
    // case. In comment.toc the TRACK AUDIO line is commented out and so does not count as a track
    // after the MODE2 one, whereas before.toc has a real one there and lists two tracks. The s
    // suffix on zero.toc keeps the bytes after the first zero, which a plain literal would lose on
    // conversion to std::string.
    const Case cases[] = {
        {"short.toc", "TRACK MODE2\nDATAFILE \"@/ab\"\n", 0},
        {"form1.toc", "TRACK MODE2_FORM1\nDATAFILE \"@/a.bin\" 00:00:01\n", 0},
        {"form2.TOC", "TRACK MODE2_FORM2\nFILE \"@/a.bin\" 0\n", 0},
        {"after.toc", "TRACK AUDIO\nFILE \"@/a.bin\" 0 00:00:01\nTRACK MODE2\nDATAFILE \"@/a.bin\"\n", 0},
        {"comment.toc", "TRACK MODE2\nDATAFILE \"@/a.bin\"\n// TRACK AUDIO\n", 0},
        {"nomode.toc", "TRACK\nFILE \"@/a.bin\" 0\n", 0},
        // libcdio reads a line up to a zero byte: "TRACK" alone.
        {"zero.toc", "TRACK\0\0AUDIO\nFILE \"@/a.bin\" 0\n"s, 0},
        // What libcdio reads safely is read as before.
        {"glued.toc", "TRACK AUDIO//comment\nFILE \"@/a.bin\" 0\n", 1},
        {"before.toc",
         "TRACK MODE2\nDATAFILE \"@/a.bin\" 00:00:01\n  TRACK AUDIO // the last\nFILE \"@/a.bin\" 0 00:00:01\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // The search starts from the beginning each time and ends when no @ is left, so the
        // folder's own path must not contain one.
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
        test::WriteFile(dir.File(c.name), text);
        cd::DiscInfo disc;
        // The return value and the track count have to agree: a refused file leaves no tracks
        // behind.
        EXPECT_EQ(cd::ReadDisc(dir.File(c.name), &disc), c.tracks > 0);
        EXPECT_EQ(static_cast<int>(disc.tracks.size()), c.tracks);
        if (c.tracks == 0) {
            // Opening a track is a second way into the parser, so the refusal has to hold there as
            // well.
            EXPECT_EQ(cd::TrackReader::Open(cd::FormatTrackPath(dir.File(c.name), 1)), nullptr);
        }
    }
}

TEST(CdDisc, ImagesThatNameAPipeOrReachPastTheirDataAreNoDisc)
{
    // "@/" stands for the folder; "pipe" is a FIFO that nothing writes.
    test::TempFolder dir;
    test::WriteFile(dir.File("ten.bin"), std::string(10 * 2352, '\1'));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // Two of these stand in for the data file and two for the image itself.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("piped.bin").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.toc").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("fifo.cue").c_str(), 0600), 0);
    // Over 2 GiB, sparse: no audio CD is that long.
    test::WriteFile(dir.File("huge.bin"), "");
    // The cast makes the shift 64 bits wide, as 3 << 30 (3,221,225,472 bytes) does not fit in a
    // 32-bit int.
    ASSERT_EQ(::truncate(dir.File("huge.bin").c_str(), std::int64_t(3) << 30), 0);
    // Reached through a link, the size that counts is that of the target and not of the link.
    ASSERT_EQ(::symlink(dir.File("huge.bin").c_str(), dir.File("huge2.bin").c_str()), 0);
    struct Case {
        const char* name;
        std::string text;  // empty: the image is already there
        bool listed = false;  // a track whose data lies past the file is listed, never read
    };
    // In long.toc the track claims 70 minutes, 70 * 60 * 75 = 315,000 sectors, from a file of ten.
    // In offset.toc the length is a modest five seconds but the start lies an hour into the same
    // file; that is the one case still listed.
    const Case cases[] = {
        {"data.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/pipe\" 0\n"},
        {"datafile.toc", "TRACK AUDIO\nDATAFILE \"pipe\"\n"},
        {"zero.toc", "CD_DA\nTRACK AUDIO\nFILE \"/dev/zero\" 0 00:00:10\n"},
        {"piped.cue", "FILE \"piped.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
        {"fifo.toc", ""},
        {"fifo.cue", ""},
        {"huge.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/huge.bin\" 0\n"},
        {"huge2.cue", "FILE \"huge2.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
        {"huge.bin", ""},
        {"long.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/ten.bin\" 0 70:00:00\n"},
        {"offset.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/ten.bin\" 60:00:00 00:00:05\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
        // The cases without text use the FIFOs and the big file made above. Writing to them here
        // would block on a FIFO that has no reader, or replace the big file's contents.
        if (!text.empty()) test::WriteFile(dir.File(c.name), text);
        const std::string image = dir.File(c.name);
        // A blocked open never comes back: the check runs aside, with a deadline.
        auto done = std::make_shared<std::promise<std::pair<bool, bool>>>();
        // The thread is detached because joining a blocked one would hang the test as well. It may
        // outlive this scope, so it holds its own copy of the path and a share of the promise, and
        // touches no locals by reference.
        std::thread([done, image] {
            cd::DiscInfo disc;
            const bool listed = cd::ReadDisc(image, &disc);
            const bool opened = cd::TrackReader::Open(cd::FormatTrackPath(image, 1)) != nullptr;
            done->set_value({listed, opened});
        }).detach();
        auto result = done->get_future();
        // The wait must come before get(), which has no deadline of its own.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "hangs";
        // Opening a track fails in every case, even where the disc is listed.
        EXPECT_EQ(result.get(), std::make_pair(c.listed, false));
    }
}

TEST(CdDisc, ImagesNamedInTheEnvironmentAreListedAsDrives)
{
    // The value is a list separated by colons, and the empty entry between the two images is
    // skipped.
    test::ScopedEnv env("VL4_CD_IMAGES", "/a/one.cue::/b/two.toc");
    const auto drives = cd::ListDrives();
    // The machine may have real drives too, so only a minimum is checked; the named images come
    // before them.
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0], "/a/one.cue");
    EXPECT_EQ(drives[1], "/b/two.toc");
}

TEST(CdTrackReader, ReadsEachAudioTrackSampleForSample)
{
    test::TempFolder dir;
    const auto tracks = TwoAudioOneData();
    for (const std::string& image :
         {test::WriteBinCue(dir.Path(), "cue", tracks), test::WriteToc(dir.Path(), "toc", tracks, "Album")}) {
        for (int n : {1, 2}) {
            // Starting from an error value shows that a successful Open really writes None.
            cd::ReadError e = cd::ReadError::ReadFailed;
            auto reader = cd::TrackReader::Open(cd::FormatTrackPath(image, n), &e);
            ASSERT_TRUE(reader) << image << " track " << n;
            EXPECT_EQ(e, cd::ReadError::None);
            EXPECT_EQ(reader->LengthBytes(), tracks[n - 1].Sectors() * 2352u);
            // Pieces that do not divide a sector.
            EXPECT_EQ(ReadAll(*reader, 20000), test::PcmBytes(tracks[n - 1].samples)) << image << " track " << n;
            EXPECT_EQ(reader->PositionBytes(), reader->LengthBytes());
        }
    }
}

TEST(CdTrackReader, SeeksToAnyFrame)
{
    test::TempFolder dir;
    const auto tracks = TwoAudioOneData();
    const std::string whole = test::PcmBytes(tracks[1].samples);
    auto reader = cd::TrackReader::Open(cd::FormatTrackPath(test::WriteBinCue(dir.Path(), "cue", tracks), 2));
    ASSERT_TRUE(reader);
    // Offsets are bytes from the track's own start, not the disc's. They cover the start, the
    // second frame, a point inside sector 7 (17,464), the last sector and the very end. Seeking to
    // the end is allowed and reads nothing, just as substr at the full size gives an empty string.
    for (std::uint64_t at : {std::uint64_t(0), std::uint64_t(4), std::uint64_t(2352 * 7 + 1000),
                             std::uint64_t(2352 * 150), std::uint64_t(2352 * 151)}) {
        ASSERT_TRUE(reader->Seek(at)) << at;
        EXPECT_EQ(reader->PositionBytes(), at);
        EXPECT_EQ(ReadAll(*reader, 4096), whole.substr(at)) << at;
    }
}

TEST(CdTrackReader, RefusesWhatIsNoAudioTrack)
{
    test::TempFolder dir;
    const std::string image = test::WriteBinCue(dir.Path(), "cue", TwoAudioOneData());
    // The disc has three tracks, so 4 is past the last one. The final case is the image's own path
    // with no track part, which counts as naming no track and not as a missing device.
    const struct {
        std::string path;
        cd::ReadError error;
    } cases[] = {
        {cd::FormatTrackPath(image, 3), cd::ReadError::DataTrack},
        {cd::FormatTrackPath(image, 4), cd::ReadError::NoTrack},
        {cd::FormatTrackPath(dir.File("gone.cue"), 1), cd::ReadError::NoDevice},
        {image, cd::ReadError::NoTrack},
    };
    for (const auto& c : cases) {
        // None of the cases expects None, so an error left unset cannot pass.
        cd::ReadError e = cd::ReadError::None;
        EXPECT_FALSE(cd::TrackReader::Open(c.path, &e)) << c.path;
        EXPECT_EQ(e, c.error) << c.path;
    }
}

TEST(CdTrackAsStream, OpensDecodesAndTellsItsFacts)
{
    test::TempFolder dir;
    const auto tracks = TwoAudioOneData();
    const std::string image = test::WriteToc(dir.Path(), "toc", tracks, "Album");
    const std::string path = cd::FormatTrackPath(image, 2);

    audio::FileFacts facts;
    ASSERT_EQ(audio::ProbeFile(path, &facts), audio::AudioError::Ok);
    EXPECT_EQ(facts.info.sampleRate, 44100);
    EXPECT_EQ(facts.info.channels, 2);
    EXPECT_EQ(facts.info.originalBits, 16);
    // There are 75 sectors to the second, so 151 of them last about 2.013 seconds.
    EXPECT_DOUBLE_EQ(facts.seconds, 151.0 / 75.0);
    EXPECT_EQ(facts.fileSize, 151u * 2352u);

    auto stream = audio::DecodeStream::Open(path, audio::SampleFormat::Float32);
    ASSERT_TRUE(stream);
    // Each sector holds 2352 / 4 = 588 frames, so the track has 88,788.
    EXPECT_EQ(stream->LengthFrames(), 151u * 588u);
    // Positions count bytes of the decoded format. A stereo Float32 frame has 8, so this is frame
    // 1000, and the comparison below starts at sample 2 * 1000 = 2000.
    ASSERT_EQ(stream->SetPositionBytes(1000 * 8), audio::AudioError::Ok);
    std::vector<float> got(2 * 3000);
    ASSERT_EQ(stream->GetData(got.data(), got.size() * 4), static_cast<std::int64_t>(got.size() * 4));
    for (std::size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], tracks[1].samples[2000 + i] / 32768.0f) << i;

    audio::AudioError e = audio::AudioError::Ok;
    // The stream reports the CD layer's errors in audio terms: a data track is an unsupported
    // format and a missing image is a file that cannot be opened.
    EXPECT_FALSE(audio::DecodeStream::Open(cd::FormatTrackPath(image, 3), audio::SampleFormat::Float32, &e));
    EXPECT_EQ(e, audio::AudioError::UnsupportedFileFormat);
    EXPECT_FALSE(audio::DecodeStream::Open(cd::FormatTrackPath(dir.File("none.toc"), 1), audio::SampleFormat::Float32, &e));
    EXPECT_EQ(e, audio::AudioError::FileOpen);
}

TEST(CdTrackReader, StopsBetweenSectorsWhenAskedAndAsTheDecodeAborts)
{
    test::TempFolder dir;
    const auto tracks = TwoAudioOneData();
    const std::string path = cd::FormatTrackPath(test::WriteBinCue(dir.Path(), "cue", tracks), 2);
    // Declared before the reader, so that the flag its callback refers to is destroyed after it.
    std::atomic<bool> stop{false};
    auto reader = cd::TrackReader::Open(path);
    ASSERT_TRUE(reader);
    reader->SetStop([&stop] { return stop.load(); });
    std::string buffer(4 * 2352, '\0');
    ASSERT_EQ(reader->Read(buffer.data(), buffer.size()), static_cast<std::int64_t>(buffer.size()));
    stop = true;
    // A stop gives -1 and not 0, so a caller can tell it from the end of the track. Only four of
    // the 151 sectors have been read, so the end is not near.
    EXPECT_EQ(reader->Read(buffer.data(), buffer.size()), -1);
    // The target lies 8 bytes into sector 50, and a stop makes the seek fail too.
    EXPECT_FALSE(reader->Seek(2352 * 50 + 8));

    // A song being opened from a track stops as the program ends.
    auto stream = audio::DecodeStream::Open(path, audio::SampleFormat::Float32);
    ASSERT_TRUE(stream);
    std::vector<float> got(2 * 3000);
    // The first read must succeed, to show that the later failure comes from the abort flag and
    // not from the stream itself.
    ASSERT_GT(stream->GetData(got.data(), got.size() * 4), 0);
    std::atomic<bool> ending{true};
    audio::SetDecodeAbort(&ending);
    EXPECT_LE(stream->GetData(got.data(), got.size() * 4), 0);
    // The decoder holds a pointer to a local. It has to be cleared before `ending` goes out of
    // scope, or later decodes would look at a dead flag.
    audio::SetDecodeAbort(nullptr);
}

TEST(CdTrackReader, ATrackClaimingSectorsPastItsDataEndsWhereTheDataDoes)
{
    // 40 sectors of data; "@/" stands for the folder.
    test::TempFolder dir;
    const std::string data = test::PcmBytes(test::DistinctAudio(40, 3));
    test::WriteFile(dir.File("a.bin"), data);
    // The file holds 40 sectors. Starting at sector 20 leaves 20 of them, or 47,040 bytes, while
    // starting at 0 gives all 40, or 94,080 bytes.
    const struct {
        const char* name;
        std::string text;
        std::uint32_t sectors;  // what the reader gives
    } cases[] = {
        // libcdio lists sectors 20 to 59 and reads each where a disc would hold it.
        {"offset.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/a.bin\" 000:00:20\n", 20},
        {"whole.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/a.bin\" 0\n", 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir.Path());
        test::WriteFile(dir.File(c.name), text);
        const std::string path = cd::FormatTrackPath(dir.File(c.name), 1);
        // Read to the end, seek back to the middle and read on, aside with a deadline.
        auto done = std::make_shared<std::promise<std::pair<std::uint64_t, std::string>>>();
        // As with the pipes above, the reader runs on a detached thread that owns copies of what
        // it uses. Each way out sets the promise, with a short text that says which step failed.
        std::thread([done, path] {
            auto reader = cd::TrackReader::Open(path);
            if (!reader) return done->set_value({0, "not opened"});
            const std::string all = ReadAll(*reader, 20000);
            // The extra 6 bytes put the target inside a sector and also inside a 4-byte frame. For
            // 20 sectors it is 23,520 + 6 = 23,526.
            const std::uint64_t middle = reader->LengthBytes() / 2 + 6;
            if (!reader->Seek(middle)) return done->set_value({reader->LengthBytes(), "no seek"});
            const std::string rest = ReadAll(*reader, 20000);
            // Seek goes down to the start of the frame, so reading resumes 2 bytes earlier, at
            // 23,524 in that example; hence middle - 2. An empty text means that the rest matched
            // the first pass.
            done->set_value({reader->LengthBytes(), all.substr(middle - 2) == rest ? "" : "the middle differs"});
        }).detach();
        auto result = done->get_future();
        ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "hangs";
        // Comparing the pair checks the length and the outcome together, and a mismatch prints the
        // text of the failed step.
        EXPECT_EQ(result.get(), std::make_pair(std::uint64_t(c.sectors) * 2352u, std::string()));
    }
}
