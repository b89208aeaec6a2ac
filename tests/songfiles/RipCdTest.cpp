// Ripping audio CD tracks from disc images written here: naming the tracks (from a
// CD database server on 127.0.0.1, from CD-Text, from a base name), each output
// format decoded back, the questions, cancelling, failures, and a CD track opened
// as the song.
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "encoders/OutputChoiceDlgs.h"
#include "engine/PreviewPlayer.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/cd/CdDisc.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/CdTrackNames.h"
#include "songfiles/RipCdTrackDlg.h"
#include "songfiles/RipTrackProgressDlg.h"
#include "songfiles/SongFilesController.h"
#include "songfiles/WavImport.h"

#include "DiscImage.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace vl4;
using test::ImageTrack;
namespace mb = vl4::ui::mb;

namespace {

std::vector<std::string> Entries(QListWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
}

// Sorted because a directory is listed in no fixed order. Comparing the whole list also exposes
// files that should not have been left behind.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Decodes a file back to interleaved 16-bit samples.
std::vector<std::int16_t> DecodeBack(const std::string& path, audio::StreamInfo* info = nullptr)
{
    std::vector<std::int16_t> out;
    // A file that cannot be opened gives an empty vector, which the callers' checks on length and
    // likeness then reject.
    auto s = audio::DecodeStream::Open(path, audio::SampleFormat::Int16);
    if (!s) return out;
    if (info) *info = s->Info();
    std::vector<std::int16_t> block(8192);
    for (;;) {
        // GetData counts in bytes, while the block holds 16-bit samples. That is why the size is
        // doubled here and n is halved when the samples are appended.
        const std::int64_t n = s->GetData(block.data(), block.size() * 2);
        // The end of the stream and an error both stop the loop, so a decode that breaks off shows
        // up as too few samples.
        if (n <= 0) break;
        out.insert(out.end(), block.begin(), block.begin() + n / 2);
    }
    return out;
}

// Best normalised correlation of the left channel over small shifts (encoder delay).
double Likeness(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    // Stays 0 when there is nothing to compare, so an empty decode fails a test that asks for more
    // than 0.9.
    double best = 0;
    // The shift counts stereo frames, hence the factor 2 in the index into b. Encoders put some
    // silence in front of the sound, so b is searched up to 3000 frames later than a.
    for (int shift = 0; shift <= 3000; ++shift) {
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i + 2 * shift + 1 < b.size() && i < a.size(); i += 2) {
            const double x = a[i], y = b[i + 2 * shift];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // Dividing by the energy of both signals makes the result independent of volume: 1.0 means
        // the same shape. The test for zero energy avoids dividing 0 by 0 on silence.
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// A tone that lossy encoders keep: left and right at different pitches.
std::vector<std::int16_t> Tone(std::uint32_t sectors, double hz)
{
    // A CD sector is 2352 bytes, which is 1176 samples or 588 stereo frames. Forty sectors
    // therefore give 23,520 frames, a little over half a second.
    std::vector<std::int16_t> s(static_cast<std::size_t>(sectors) * 1176);
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
        s[2 * i] = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * hz * double(i) / 44100.0));
        s[2 * i + 1] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * hz * 1.5 * double(i) / 44100.0));
    }
    return s;
}

// Gives a test its own settings file, output folder and disc image. The image has an audio track
// of 40 sectors holding a plain tone, one of 61 sectors whose title contains characters a file
// name cannot have, and a data track.
class RipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = appData.File("Veltrano4.ini");
        // The dialog takes its first destination folder from this setting.
        sys::WriteProfileString("Veltrano 4", "AudioFilePath", out.Path(), settings);
        // The rip folder is shared by all dialogs of the process. Left as it was, the folder of an
        // earlier test would win over the setting written above.
        VeltranoRipCDTrackDlg::RipFolder().clear();
        tracks = {ImageTrack{true, Tone(40, 440), 0, "Alpha"}, ImageTrack{true, test::DistinctAudio(61, 5), 0, "AC/DC ../Up"},
                  ImageTrack{false, {}, 150, ""}};
        image = test::WriteToc(disc.Path(), "disc", tracks, "The Album");
    }
    void TearDown() override
    {
        // Both hooks are global and the tests' lambdas refer to local variables, so a hook left in
        // place would reach into a test that has ended.
        encode::SetOutputChoiceHook({});
        VeltranoRipTrackProgressDlg::SetBlockHook({});
    }
    // The dialog on the test's image, naming from CD-Text, nothing playing.
    std::unique_ptr<VeltranoRipCDTrackDlg> OpenDialog()
    {
        // The constructor already lists the tracks once and may show a lookup message. That is why
        // the naming is switched to CD-Text first and the messages are cleared last: tests can
        // then count from zero.
        auto dlg = std::make_unique<VeltranoRipCDTrackDlg>(std::string(VL4_TEST_BIN_DIR) + "/vl4-aacenc", settings, nullptr);
        dlg->AutoPlayBox()->setChecked(false);
        dlg->CdTextRadio()->click();
        messages.Clear();
        return dlg;
    }
    void Select(VeltranoRipCDTrackDlg& dlg, std::initializer_list<int> rows)
    {
        // Earlier selections are removed first, so afterwards exactly the given rows are selected.
        // The order of the rows has no effect on the order of ripping.
        dlg.TrackList()->clearSelection();
        for (int r : rows) dlg.TrackList()->item(r)->setSelected(true);
    }

    // These folders are declared before env, which needs appData's path when it is built.
    test::TempFolder appData, disc, out;
    std::string settings;
    test::ScopedEnv env{"APPDATA", appData.Path()};
    std::vector<ImageTrack> tracks;
    std::string image;
    test::ScopedEnv images{"VL4_CD_IMAGES", ""};
    ui::ScriptedMessageSink messages;
};

// Sets VL4_CD_IMAGES to the image for the test's life.
class RipImageTest : public RipTest {
protected:
    void SetUp() override
    {
        // The base class writes the image and sets its path, so it has to run before the variable
        // is pointed there.
        RipTest::SetUp();
        only.emplace("VL4_CD_IMAGES", image);
    }
    // Optional because the image's path is not known until SetUp. It is destroyed before the base
    // class's members, so the two settings of the same variable are undone in reverse order.
    std::optional<test::ScopedEnv> only;
};

}  // namespace

TEST(RipNames, FromTheDatabaseEntry)
{
    // Track lengths are in bytes: one second of CD sound is 44,100 frames of 4 bytes, or 176,400.
    // The 185 seconds used here appear as 3:05.
    const std::vector<std::int64_t> ten(10, 185 * 176400);
    std::string five = "DISCID=1\r\nDTITLE=A / B\r\n";
    for (int i = 0; i < 5; ++i) five += "TTITLE" + std::to_string(i) + "=Song " + std::to_string(i) + "\r\n";
    const auto named = rip::NamesFromDatabase(five + "EXTD=\r\nEXTT0=\r\nPLAYORDER=\r\n.\r\n", ten);
    // Ten tracks but five titles: the result ends with the titles.
    ASSERT_EQ(named.names.size(), 5u);
    EXPECT_EQ(named.names[0], "01 Song 0");
    EXPECT_EQ(named.entries[4], "05 Song 4 (3:05)");

    // A length of -1 marks a data track, and part of a second is cut off, so 176,399 bytes still
    // read 0:00. Titles are found by number, not by their order in the text, and a missing number
    // ends the list: with TTITLE1 absent, TTITLE2 is not used.
    const struct {
        const char* entry;
        std::vector<std::int64_t> lengths;
        std::vector<std::string> entries;
    } cases[] = {
        {"TTITLE0=One\r\nTTITLE1=Two\r\n", {176400, 176400}, {}},  // no end marker
        {"TTITLE0=One\r\nTTITLE1=Two\r\nEXTD=\r\n.\r\n", {176400 * 61, -1}, {"01 One (1:01)", "02 Two (data)"}},
        {"TTITLE0=One\r\nTTITLE2=Three\r\nEXTD=\r\n.\r\n", {0, 0, 0}, {"01 One (0:00)"}},
        {"TTITLE0=One\r\nEXTD=\r\n.\r\n", {5, 5, 5}, {"01 One (0:00)"}},  // more tracks than titles
        {"TTITLE1=Two\r\nTTITLE0=One\r\nEXTD=\r\n.\r\n", {176399, 176400}, {"01 One (0:00)", "02 Two (0:01)"}},
        // The end marker cuts the text: a title right before it has no line end left.
        {"TTITLE0=One\r\nTTITLE1=Two\r\n.\r\n", {176400, 176400}, {"01 One (0:01)"}},
    };
    for (const auto& c : cases) EXPECT_EQ(rip::NamesFromDatabase(c.entry, c.lengths).entries, c.entries) << c.entry;

    // Names and list entries are each limited to 199 characters, and the "01 " in front counts
    // towards that.
    const auto longTitle = rip::NamesFromDatabase("TTITLE0=" + std::string(300, 'x') + "\r\nEXTD=\r\n.\r\n", {176400});
    EXPECT_EQ(longTitle.names[0].size(), 199u);
    EXPECT_EQ(longTitle.entries[0].size(), 199u);
}

TEST(RipNames, FromCdTextOrABaseName)
{
    std::vector<std::int64_t> lengths(11, 185 * 176400);
    lengths[10] = -1;
    // TITLE10 stands before TITLE1 on purpose: the order must not matter, and track 1 must not
    // pick up the title of track 10. TITLE0 names the album and is not given to a track.
    const std::vector<std::string> text = {"TITLE0=Album", "TITLE10=Ten", "PERFORMER1=Band", "TITLE1=One"};
    const auto fromText = rip::NamesFromCdText(text, "", lengths);
    EXPECT_EQ(fromText.entries[0], "01 One (3:05)");
    // A track without a title keeps its number and length.
    EXPECT_EQ(fromText.entries[1], "02 (3:05)");
    EXPECT_EQ(fromText.names[9], "10 Ten");
    EXPECT_EQ(fromText.entries[10], "11 (data)");
    // A base name takes precedence over the CD-Text. The two-digit number follows it directly, so
    // the space in "Song 01" comes from the base name, and "Take" gives "Take01".
    const auto fromBase = rip::NamesFromCdText(text, "Song ", lengths);
    EXPECT_EQ(fromBase.entries[0], "Song 01 (3:05)");
    EXPECT_EQ(fromBase.names[9], "Song 10");
    EXPECT_EQ(rip::NamesFromCdText({}, "Take", {176400}).entries, std::vector<std::string>{"Take01 (0:01)"});
}

TEST(RipNames, FileNamesStayInTheFolder)
{
    // Characters are replaced one for one by a hyphen: the six characters of "../../" become six
    // hyphens. A dot inside a name, as in "Mr. Blue", stays, while dots at the start or the end do
    // not. Letters outside ASCII are kept.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"01 AC/DC", "01 AC-DC"},
        {"02 ../../etc/passwd", "02 ------etc-passwd"},
        {"..", "--"},
        {".hidden", "-hidden"},
        {"03 Mr. Blue", "03 Mr. Blue"},
        {"04 Wait...", "04 Wait---"},
        {"05 a\\b:c*d?e\"f<g>h|i", "05 a-b-c-d-e-f-g-h-i"},
        {"06 tab\there\nline\x7f", "06 tab-here-line-"},
        {"07 Über café", "07 Über café"},
    };
    for (const auto& c : cases) EXPECT_EQ(rip::TrackFileName(c.name), c.file) << c.name;
    // Slashes and backslashes at the end are both removed, but a path made of nothing but slashes
    // must keep one, or the root folder would turn into an empty path.
    EXPECT_EQ(rip::TrimFolder("/music/rips//"), "/music/rips");
    EXPECT_EQ(rip::TrimFolder("/music/rips\\\\"), "/music/rips");
    EXPECT_EQ(rip::TrimFolder("/"), "/");
    EXPECT_EQ(rip::TrimFolder("//"), "/");
}

TEST(RipNames, ProgressOfATrack)
{
    // The bar runs from 0 to 1000, so one step is a tenth of a percent, the same precision as the
    // text. For example, 1 of 3 gives 33.3% and 333.
    const struct {
        std::uint64_t position, length;
        const char* text;
        int bar;
    } cases[] = {
        {88200000, 176400000, "Progress: 50.0%", 500},
        {20000, 176400000, "Progress: 0.0%", 0},
        {176400000, 176400000, "Progress: 100.0%", 1000},
        {1, 3, "Progress: 33.3%", 333},
    };
    for (const auto& c : cases) {
        const auto p = rip::ProgressOf(c.position, c.length);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.bar, c.bar);
    }
}

TEST_F(RipImageTest, ListsTheTracksByEachNamingChoice)
{
    test::LocalHttpServer database([](const test::HttpRequest& r) {
        test::HttpResponse a;
        a.sendContentLength = false;
        // The client sends two requests: the query, which finds the disc, and then a read, which
        // gets the whole entry. The frame offsets fit the image: 150 + 40 sectors is 190, and 190
        // + 61 is 251.
        if (r.target.find("cmd=cddb+query") != std::string::npos) a.body = "200 rock 0a0b0c03 Band / Album\r\n";
        else
            a.body = "210 rock 0a0b0c03\r\n# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t190\r\n#\t251\r\n"
                     "#\r\n# Disc length: 5 seconds\r\n#\r\n# Revision: 1\r\n#\r\nDISCID=0a0b0c03\r\n"
                     "DTITLE=Band / Album\r\nTTITLE0=From DB\r\nTTITLE1=Second/Third\r\nEXTD=\r\n.\r\n";
        return a;
    });
    // Must be written before the dialog is built, because its constructor already performs the
    // first lookup.
    sys::WriteProfileString("Veltrano 4", "CDDBServer", "127.0.0.1:" + std::to_string(database.Port()),
                            settings);
    VeltranoRipCDTrackDlg dlg("faac", settings, nullptr);
    ASSERT_GE(dlg.DriveList()->count(), 1);
    EXPECT_EQ(dlg.DriveList()->itemText(0).toStdString(), image + " - The Album");
    // The first listing asks the database.
    EXPECT_EQ(Entries(dlg.TrackList()), (std::vector<std::string>{"01 From DB (0:00)", "02 Second/Third (0:00)"}));
    // trackNames holds the names without the length. The slash in the second one is still there,
    // since names are made fit for the file system when a file is created.
    EXPECT_EQ(dlg.trackNames, (std::vector<std::string>{"01 From DB", "02 Second/Third"}));
    EXPECT_EQ(dlg.DatabaseRadio()->text().toStdString(), "CDDB");
    EXPECT_FALSE(dlg.BaseName()->isEnabled());
    EXPECT_EQ(dlg.BaseName()->text().toStdString(), "Track ");
    EXPECT_EQ(dlg.FormatList()->currentText().toStdString(), "WAV (*.wav)");
    EXPECT_EQ(dlg.FolderEdit()->text().toStdString(), out.Path());
    // Ripping becomes possible when a track is selected.
    EXPECT_FALSE(dlg.RipButton()->isEnabled());
    EXPECT_TRUE(messages.shown.empty());

    dlg.CdTextRadio()->click();
    EXPECT_EQ(Entries(dlg.TrackList()),
              (std::vector<std::string>{"01 Alpha (0:00)", "02 AC/DC ../Up (0:00)", "03 (data)"}));

    // Lookup off: the base name, refreshed as it is typed.
    dlg.UseLookup()->click();
    // Without lookup the choice between the two sources has no meaning, so those controls are
    // disabled and the base name opens for typing.
    EXPECT_TRUE(dlg.BaseName()->isEnabled());
    EXPECT_FALSE(dlg.DatabaseRadio()->isEnabled());
    EXPECT_EQ(Entries(dlg.TrackList()), (std::vector<std::string>{"Track 01 (0:00)", "Track 02 (0:00)", "Track 03 (data)"}));
    dlg.BaseName()->selectAll();
    QTest::keyClicks(dlg.BaseName(), "Song ");
    EXPECT_EQ(Entries(dlg.TrackList())[1], "Song 02 (0:00)");
    QTest::keyClicks(dlg.BaseName(), "/x");  // a separator is refused as it is typed
    EXPECT_EQ(dlg.BaseName()->text().toStdString(), "Song x");
    dlg.BaseName()->selectAll();
    QTest::keyClick(dlg.BaseName(), Qt::Key_Delete);
    // No base name: the CD-Text titles.
    EXPECT_EQ(Entries(dlg.TrackList())[0], "01 Alpha (0:00)");
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RipTest, AFailedFirstLookupSaysWhyAndLaterOnesAreToldPlainly)
{
    test::LocalHttpServer none([](const test::HttpRequest&) {
        test::HttpResponse a;
        a.sendContentLength = false;
        // The server answers, but with the reply for an unknown disc. That leads to another
        // message than a server that cannot be reached.
        a.body = "202 No match\r\n";
        return a;
    });
    sys::WriteProfileString("Veltrano 4", "CDDBServer", "127.0.0.1:" + std::to_string(none.Port()), settings);
    // This image carries no CD-Text, so there is nothing to fall back on when the database fails.
    const std::string plain = test::WriteBinCue(disc.Path(), "plain", tracks);
    test::ScopedEnv only("VL4_CD_IMAGES", plain);
    VeltranoRipCDTrackDlg dlg("faac", settings, nullptr);
    EXPECT_EQ(dlg.TrackList()->count(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(messages.shown[0].text,
              "Unable to get the CD Track Information from CDDB.\n\nThe CD database does not know this disc.\n\n"
              "The disc has no CD-Text: clear \"Use lookup\" to name the tracks with a base file name.");
    // The choice stays on the database here; it moves to CD-Text when the disc has titles to
    // offer.
    EXPECT_TRUE(dlg.DatabaseRadio()->isChecked());
    // Selecting the same row again would not count as a change, so the selection is removed first.
    // Just one more message appears for the two steps, and this time it leaves out the reason.
    dlg.DriveList()->setCurrentIndex(-1);
    dlg.DriveList()->setCurrentIndex(0);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Unable to get the CD Track Information from CDDB.");
    dlg.CdTextRadio()->click();
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[2].text, "Unable to get the CD-Text Track Information from the local CD.");
    EXPECT_EQ(dlg.TrackList()->count(), 0);
    EXPECT_FALSE(dlg.RipButton()->isEnabled());
}

TEST_F(RipImageTest, WithoutANetworkTheTracksAreNamedFromCdText)
{
    // Nothing listens on the database's port: the lookup cannot connect.
    sys::WriteProfileString("Veltrano 4", "CDDBServer", "127.0.0.1:1", settings);
    // The constructor tries the database, fails, and then moves the choice to CD-Text by itself,
    // since this image has titles.
    VeltranoRipCDTrackDlg dlg("faac", settings, nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Unable to get the CD Track Information from CDDB.\n\nThe CD database could not be reached.\n\n"
              "The tracks are named from the disc's CD-Text instead.");
    EXPECT_TRUE(dlg.CdTextRadio()->isChecked());
    EXPECT_EQ(Entries(dlg.TrackList()),
              (std::vector<std::string>{"01 Alpha (0:00)", "02 AC/DC ../Up (0:00)", "03 (data)"}));
    EXPECT_EQ(dlg.trackNames[0], "01 Alpha");
}

TEST_F(RipTest, CdTextOfACueSheetNamesTheFilesAsTheSheetWroteIt)
{
    // One sheet in UTF-8, one in Latin-1 with a byte that Latin-1 calls a control character.
    const struct {
        // Some strings in the table below are split in two because a hex escape takes in all hex
        // digits that follow: without the break, the c of "code" would become part of the escape.
        // The byte 0x9c stays in the list entry, but the file name gets a hyphen for it.
        const char* name;
        std::string title;  // the sheet's bytes
        const char* entry;
        const char* file;
    } cases[] = {
        {"utf8", "Spoken \xc3\x9cn\xc3\xaf" "code", "02 Spoken Ünïcode (0:01)", "02 Spoken Ünïcode.wav"},
        {"latin1", "Caf\xe9 \x9c" "end", "02 Café \u009c" "end (0:01)", "02 Café -end.wav"},
    };
    // No database answers: the dialog opens on the CD-Text.
    sys::WriteProfileString("Veltrano 4", "CDDBServer", "127.0.0.1:1", settings);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each sheet, so the final check sees that sheet's file and no other.
        test::TempFolder rips;
        // 150 sectors are two seconds. The second track starts at 00:01:00, which is sector 75, so
        // it lasts one second and is listed with (0:01).
        test::WriteFile(disc.File(std::string(c.name) + ".bin"), test::PcmBytes(test::DistinctAudio(150, 7)));
        const std::string cue = disc.File(std::string(c.name) + ".cue");
        test::WriteFile(cue, "FILE \"" + std::string(c.name) + ".bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                             "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"" + c.title + "\"\n"
                             "    INDEX 01 00:01:00\n");
        test::ScopedEnv only("VL4_CD_IMAGES", cue);
        auto dlg = OpenDialog();
        ASSERT_EQ(dlg->TrackList()->count(), 2);
        EXPECT_EQ(dlg->TrackList()->item(1)->text().toStdString(), c.entry);
        Select(*dlg, {1});
        dlg->FolderEdit()->setText(QString::fromStdString(rips.Path()));
        dlg->RipButton()->click();
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(FilesIn(rips.Path()), std::vector<std::string>{c.file});
    }
}

TEST_F(RipTest, AnImageWhoseFileIsMissingSaysWhichFile)
{
    // "@/" stands for the disc folder.
    const struct {
        const char* name;
        const char* text;  // nullptr: the image itself is not there
        const char* label;
    } cases[] = {
        {"gone.cue", "FILE \"gone data.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "[MISSING: @/gone data.bin]"},
        // libcdio reads a sheet's data through the ".bin" of the sheet's own name as well.
        {"sibling.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n",
         "[MISSING: @/sibling.bin]"},
        {"lost.toc", "CD_DA\nTRACK AUDIO\nFILE \"@/lost.bin\" 0\n", "[MISSING: @/lost.bin]"},
        {"nothere.cue", nullptr, "[MISSING: @/nothere.cue]"},
        // A sheet whose data is there but that holds no disc stays an empty drive.
        {"blank.cue", "REM nothing\n", "[EMPTY]"},
    };
    // Replaces the @ and leaves the slash after it, until no "@/" remains. This depends on the
    // folder's own path not containing that pair.
    auto fill = [&](std::string text) {
        for (std::size_t at; (at = text.find("@/")) != std::string::npos;) text.replace(at, 1, disc.Path());
        return text;
    };
    std::string all;
    for (const auto& c : cases) {
        // A case without text gets no file at all, which makes the image itself the missing part.
        if (c.text) test::WriteFile(disc.File(c.name), fill(c.text));
        // VL4_CD_IMAGES takes several images separated by colons. Each becomes a row of the drive
        // list in the same order.
        all += disc.File(c.name) + ":";
    }
    // One sector of data under the sheet's own name, so that for blank.cue nothing is missing and
    // the label has to be [EMPTY].
    test::WriteFile(disc.File("blank.bin"), std::string(2352, '\0'));
    sys::WriteProfileString("Veltrano 4", "CDDBServer", "127.0.0.1:1", settings);
    test::ScopedEnv images("VL4_CD_IMAGES", all + image);
    VeltranoRipCDTrackDlg dlg("faac", settings, nullptr);
    ASSERT_GE(dlg.DriveList()->count(), static_cast<int>(std::size(cases)) + 1);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_EQ(dlg.DriveList()->itemText(i).toStdString(), disc.File(cases[i].name) + " - " + fill(cases[i].label));
    EXPECT_EQ(dlg.DriveList()->itemText(static_cast<int>(std::size(cases))).toStdString(), image + " - The Album");
    // The readable image at the end of the list is not chosen automatically. No tracks are shown
    // and no message appears, so the labels alone tell what is missing.
    EXPECT_EQ(dlg.TrackList()->count(), 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(RipImageTest, RipsTwoTracksToWavSampleForSample)
{
    auto dlg = OpenDialog();
    Select(*dlg, {0, 1});
    EXPECT_TRUE(dlg->RipButton()->isEnabled());
    // The slashes at the end must be gone from the remembered folder, from the edit field and from
    // the paths in the status text.
    dlg->FolderEdit()->setText(QString::fromStdString(out.Path() + "//"));
    std::vector<std::string> progress;
    // Runs once for each block that is ripped and records what the user would see. After 32 of 40
    // sectors that is 80.0%, and after 32 of 61 it is 52.5%.
    VeltranoRipTrackProgressDlg::SetBlockHook([&](VeltranoRipTrackProgressDlg& p) {
        progress.push_back(p.Status()->text().toStdString() + " | " + p.ProgressText()->text().toStdString());
    });
    dlg->RipButton()->click();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(FilesIn(out.Path()), (std::vector<std::string>{"01 Alpha.wav", "02 AC-DC ---Up.wav"}));
    EXPECT_EQ(VeltranoRipCDTrackDlg::RipFolder(), out.Path());
    EXPECT_EQ(dlg->FolderEdit()->text().toStdString(), out.Path());
    for (int i : {0, 1}) {
        const std::string wav = test::ReadFile(out.File(i == 0 ? "01 Alpha.wav" : "02 AC-DC ---Up.wav"));
        const std::string pcm = test::PcmBytes(tracks[i].samples);
        // A plain header of 44 bytes and then the track's samples, with no padding and no further
        // chunks.
        ASSERT_EQ(wav.size(), 44 + pcm.size());
        EXPECT_EQ(wav.substr(44), pcm);
        // The four bytes after RIFF are zero here and are filled in below, because they depend on
        // the length of the file.
        const unsigned char expected[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                          16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                          4, 0, 16, 0, 'd', 'a', 't', 'a'};
        std::string head(reinterpret_cast<const char*>(expected), sizeof expected);
        // The RIFF size leaves out the first 8 bytes of the file. For the first track, 94,080
        // bytes of sound make a file of 94,124 bytes and a size of 94,116.
        const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
        for (int b = 0; b < 4; ++b) head[4 + b] = static_cast<char>(riff >> (8 * b));
        EXPECT_EQ(wav.substr(0, 40), head);
        std::uint32_t data = 0;
        for (int b = 3; b >= 0; --b) data = (data << 8) | static_cast<unsigned char>(wav[40 + b]);
        EXPECT_EQ(data, pcm.size());
    }
    // Runs of 32 sectors: 40 sectors are two blocks, the second shorter; 61 sectors two as well.
    EXPECT_EQ(progress, (std::vector<std::string>{
                            "Saving: " + out.File("01 Alpha.wav") + " | Progress: 80.0%",
                            "Saving: " + out.File("01 Alpha.wav") + " | Progress: 100.0%",
                            "Saving: " + out.File("02 AC-DC ---Up.wav") + " | Progress: 52.5%",
                            "Saving: " + out.File("02 AC-DC ---Up.wav") + " | Progress: 100.0%",
                        }));
}

TEST_F(RipImageTest, EachCompressedFormatDecodesBackToTheTrack)
{
    int asked = 0;
    // Takes the place of the window that asks for the encoder settings. Returning true accepts
    // them, and the counter shows how often the user would have been asked.
    encode::SetOutputChoiceHook([&](encode::WriterSettings& s) {
        ++asked;
        if (s.format == encode::OutputFormat::Mp3) s.mp3.kbps = 192;
        return true;
    });
    // The index is the row in the format list; row 0 is WAV and is covered by the test above.
    const struct {
        int index;
        const char* ext;
    } formats[] = {{1, ".mp3"}, {2, ".aac"}, {3, ".mp4"}, {4, ".m4a"}, {5, ".wma"}};
    for (const auto& f : formats) {
        auto dlg = OpenDialog();
        dlg->FormatList()->setCurrentIndex(f.index);
        // The tone track twice over: the choice is asked once per rip.
        dlg->UseLookup()->click();
        // The extension is made part of the base name, giving names such as "fmt.mp3 01.mp3". The
        // text is set by the program here, so the handler that refreshes the track list is called
        // directly.
        dlg->BaseName()->setText(QString("fmt") + f.ext + " ");
        dlg->OnBaseFilenameChange();
        Select(*dlg, {0, 1});
        asked = 0;
        dlg->RipButton()->click();
        EXPECT_EQ(asked, 1) << f.ext;
        EXPECT_TRUE(messages.shown.empty()) << f.ext << " " << (messages.shown.empty() ? "" : messages.shown[0].text);
        const std::string path = out.File(std::string("fmt") + f.ext + " 01" + f.ext);
        audio::StreamInfo info;
        // The decoded length can differ from the original because encoders work in fixed frames
        // and add a delay, so the check allows 4200 frames either way.
        const auto back = DecodeBack(path, &info);
        EXPECT_EQ(info.sampleRate, 44100) << f.ext;
        EXPECT_EQ(info.channels, 2) << f.ext;
        // Within a few codec frames of the track's 23,520 frames, and the same tone.
        EXPECT_NEAR(double(back.size() / 2), 23520.0, 4200.0) << f.ext;
        // The comparison uses the first track, whose plain tone survives lossy coding. For the
        // second track it is enough that its file exists.
        EXPECT_GT(Likeness(tracks[0].samples, back), 0.9) << f.ext;
        EXPECT_TRUE(FileExists(out.File(std::string("fmt") + f.ext + " 02" + f.ext))) << f.ext;
    }
}

TEST_F(RipImageTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo)
{
    auto dlg = OpenDialog();
    test::WriteFile(out.File("01 Alpha.wav"), "keep me");
    test::WriteFile(out.File("02 AC-DC ---Up.wav"), "replace me");
    Select(*dlg, {0, 1});
    // The answers are used in the order of the questions: No keeps the first file and Yes replaces
    // the second. A No skips that one track and the rip continues.
    messages.QueueAnswer(mb::kIdNo);
    messages.QueueAnswer(mb::kIdYes);
    dlg->RipButton()->click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].caption, "Overwrite?");
    // The second button, No, is the default, so pressing Enter by habit does not destroy a file.
    EXPECT_EQ(messages.shown[0].style, mb::kYesNo | mb::kDefButton2);
    EXPECT_EQ(messages.shown[0].text,
              "The destination file already exists:\n\n\t" + out.File("01 Alpha.wav") + "\n\nDo you want to overwrite it?");
    EXPECT_EQ(test::ReadFile(out.File("01 Alpha.wav")), "keep me");
    EXPECT_EQ(test::ReadFile(out.File("02 AC-DC ---Up.wav")).size(), 44 + 61u * 2352u);

    // "Overwrite existing files", confirmed, asks no more.
    messages.Clear();
    messages.QueueAnswer(mb::kIdYes);
    // Ticking the box brings up a question of its own, and overwrite becomes 1 after a Yes.
    dlg->OverwriteBox()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Overwrite Existing Files?");
    EXPECT_EQ(messages.shown[0].text, "Automatically overwrite existing files?");
    EXPECT_EQ(dlg->overwrite, 1);
    dlg->RipButton()->click();
    EXPECT_EQ(messages.shown.size(), 1u);
    // The first file, kept until now, has been replaced without a question: 40 sectors of 2352
    // bytes after the header.
    EXPECT_EQ(test::ReadFile(out.File("01 Alpha.wav")).size(), 44 + 40u * 2352u);

    // Declined, the box clears.
    dlg->OverwriteBox()->click();
    // The click before this one cleared the box, which needs no answer. This one ticks it again
    // and brings the question back; no Yes is queued any more, so the box ends up clear.
    dlg->OverwriteBox()->click();
    EXPECT_FALSE(dlg->OverwriteBox()->isChecked());
    EXPECT_EQ(dlg->overwrite, 0);
}

TEST_F(RipImageTest, CancellingKeepsTheRippedPartAsACompleteWavAndStopsTheRip)
{
    auto dlg = OpenDialog();
    test::WriteFile(out.File("01 Alpha.wav"), "older rip");
    // setChecked does not send the signal of a click, so the confirmation is not asked. The flag
    // that the click would have set is therefore assigned on the next line.
    dlg->OverwriteBox()->setChecked(true);
    dlg->overwrite = 1;
    Select(*dlg, {0, 1});
    int blocks = 0;
    // Presses Cancel during the first block. The block is already ripped at that point, which is
    // why 32 sectors remain in the file.
    VeltranoRipTrackProgressDlg::SetBlockHook([&](VeltranoRipTrackProgressDlg& p) {
        if (++blocks == 1) QTest::mouseClick(p.CancelButton(), Qt::LeftButton);
    });
    dlg->RipButton()->click();
    // No second block was read, neither of this track nor of the next.
    EXPECT_EQ(blocks, 1);
    EXPECT_TRUE(messages.shown.empty());
    // The first run of 32 sectors is kept as a WAV whose sizes say so; the
    // second track never started.
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"01 Alpha.wav"});
    const std::string wav = test::ReadFile(out.File("01 Alpha.wav"));
    // 32 sectors are 75,264 bytes. The header has to give that as the data size, and 75,300 as the
    // RIFF size, although the track itself is longer.
    const std::string pcm = test::PcmBytes(tracks[0].samples).substr(0, 32 * 2352);
    ASSERT_EQ(wav.size(), 44 + pcm.size());
    EXPECT_EQ(wav.substr(44), pcm);
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(wav[at + static_cast<std::size_t>(b)]);
        return v;
    };
    // The sizes must describe the shortened file, otherwise a player would look for sound that was
    // never written.
    EXPECT_EQ(le32(4), wav.size() - 8);
    EXPECT_EQ(le32(40), pcm.size());
}

TEST_F(RipImageTest, RefusalsAndFailuresNameWhatWentWrong)
{
    auto dlg = OpenDialog();
    // No selection.
    dlg->RipButton()->setEnabled(true);
    // The button was enabled by hand just before, because without a selection it cannot be
    // pressed. The handler still has to check for itself.
    dlg->RipButton()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "No Tracks Selected");
    EXPECT_EQ(messages.shown[0].text, "No Tracks have been selected.  Please select some Tracks first, thanks.");
    // A folder that is not there.
    Select(*dlg, {0});
    // Ripping does not create the destination folder; a missing one is reported and nothing is
    // written.
    dlg->FolderEdit()->setText(QString::fromStdString(out.File("missing")));
    dlg->RipButton()->click();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "The destination path can not be found:\n\n\t" + out.File("missing"));
    // The data track cannot be opened; the rip stops there.
    dlg->FolderEdit()->setText(QString::fromStdString(out.Path()));
    // The data track is named first here, yet row 0 is ripped first because the dialog goes
    // through the list from the top.
    Select(*dlg, {2, 0});
    messages.Clear();
    dlg->RipButton()->click();
    // In list order: the first track is ripped, then the data track stops the rip.
    EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"01 Alpha.wav"});
    ASSERT_EQ(messages.shown.size(), 1u);
    Select(*dlg, {2});
    messages.Clear();
    dlg->RipButton()->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    // Track numbers start at 1, so row 2 of the list is track 3 in the path.
    EXPECT_EQ(messages.shown[0].text, "Can't open track " + cd::FormatTrackPath(image, 3));
}

TEST_F(RipImageTest, DecliningTheFormatChoiceEndsTheWholeRip)
{
    // One row for each of three formats: MP3, AAC and WMA.
    for (int index : {1, 2, 5}) {
        auto dlg = OpenDialog();
        dlg->FormatList()->setCurrentIndex(index);
        Select(*dlg, {0, 1});
        int asked = 0;
        // Returning false is the same as the user pressing Cancel in the settings window. With two
        // tracks selected, the count of 1 shows that the second track is not tried.
        encode::SetOutputChoiceHook([&](encode::WriterSettings&) {
            ++asked;
            return false;
        });
        dlg->RipButton()->click();
        EXPECT_EQ(asked, 1) << index;
        EXPECT_TRUE(FilesIn(out.Path()).empty()) << index;
        EXPECT_TRUE(messages.shown.empty()) << index;
    }
}

TEST_F(RipTest, AnOutputThatCannotBeCreatedIsToldByFormat)
{
    // The folder is a regular file: nothing can be created in it.
    test::WriteFile(out.File("blocked"), "a file");
    // The progress dialog is used directly in this test, because the main dialog checks the folder
    // before it starts and would never get this far.
    const std::string track = cd::FormatTrackPath(image, 1);
    encode::SetOutputChoiceHook([](encode::WriterSettings&) { return true; });
    // Message and result both depend on the format: WAV names the path and MP3 an encoder error,
    // each ending with Cancel, while WMA ends with Ok.
    const struct {
        int format;
        const char* file;
        int result;
        std::string text;
    } cases[] = {
        {rip::kFormatWav, "/x.wav", mb::kIdCancel, "Can't create file whose path is:\n\n\t" + out.File("blocked/x.wav")},
        {rip::kFormatMp3, "/x.mp3", mb::kIdCancel, "Could not start the encoder.  Error code was 33 (file in use)"},
        {rip::kFormatWma, "/x.wma", mb::kIdOk, "Could not start the encoder.  Error code was 33 [128000]"},
    };
    for (const auto& c : cases) {
        messages.Clear();
        // A new session for each case, so nothing remembered during one rip affects the next.
        rip::RipSession session;
        VeltranoRipTrackProgressDlg dlg(track, out.File("blocked") + c.file, c.format, 0, &session, nullptr);
        EXPECT_EQ(dlg.Run(), c.result) << c.file;
        ASSERT_EQ(messages.shown.size(), 1u) << c.file;
        EXPECT_EQ(messages.shown[0].caption, "Veltrano 4");
        EXPECT_EQ(messages.shown[0].text, c.text);
    }
}

TEST_F(RipImageTest, AFailingEncoderLeavesNoFileAndTheRipGoesOn)
{
    // Built here instead of with OpenDialog, which passes an encoder that exists. Row 2 of the
    // format list is AAC, the format that needs this program.
    auto dlg = std::make_unique<VeltranoRipCDTrackDlg>(disc.File("no-such-encoder"), settings, nullptr);
    dlg->AutoPlayBox()->setChecked(false);
    dlg->CdTextRadio()->click();
    dlg->FormatList()->setCurrentIndex(2);
    Select(*dlg, {0, 1});
    encode::SetOutputChoiceHook([](encode::WriterSettings&) { return true; });
    messages.Clear();
    dlg->RipButton()->click();
    // Each track is told; none leaves a file.
    ASSERT_EQ(messages.shown.size(), 2u);
    // An output file that was started must be removed again when its encoder fails. Two messages
    // for two tracks show that the first failure did not end the rip.
    EXPECT_TRUE(FilesIn(out.Path()).empty());
}

TEST_F(RipImageTest, OneSelectedTrackPlaysInThePreview)
{
    // Declared before the dialog so that it outlives the preview that plays through it, and made
    // the default before the dialog opens.
    audio::FakeAudioDevice device;
    ASSERT_EQ(device.Init(), audio::AudioError::Ok);
    audio::SetDefaultDevice(&device);
    VeltranoRipCDTrackDlg dlg("faac", settings, nullptr);
    dlg.CdTextRadio()->click();
    ASSERT_TRUE(dlg.AutoPlayBox()->isChecked());
    Select(dlg, {1});
    EXPECT_TRUE(dlg.Preview().IsPlaying());
    EXPECT_EQ(dlg.Preview().Path(), cd::FormatTrackPath(image, 2));
    // The track's own sound reaches the output.
    auto* stream = dlg.Preview().Stream();
    // The stream is loaded in the background, so the device must not advance before the sound is
    // there.
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return stream->Loaded(); }));
    // Advances by 1000 stereo frames, which makes at least 2000 interleaved values. The device
    // delivers floating point, so the 16-bit samples are divided by 32768 for the comparison.
    const auto sound = device.Advance(1000);
    ASSERT_GE(sound.size(), 2000u);
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_NEAR(sound[i], tracks[1].samples[i] / 32768.0, 1e-4) << i;
    // A second track added to the selection: the preview goes on as it was.
    dlg.TrackList()->item(0)->setSelected(true);
    EXPECT_EQ(dlg.Preview().Path(), cd::FormatTrackPath(image, 2));
    EXPECT_TRUE(dlg.Preview().IsPlaying());
    // Clearing the box also stops a preview that is already playing.
    dlg.AutoPlayBox()->click();
    EXPECT_FALSE(dlg.Preview().IsPlaying());
    // The preview lets go of the device first, and then the global pointer is cleared, because the
    // device ends with this function.
    dlg.Preview().Close();
    audio::SetDefaultDevice(nullptr);
}

TEST_F(RipImageTest, TheRipFolderIsKeptFromOneOpeningToTheNext)
{
    test::TempFolder other;
    {
        auto dlg = OpenDialog();
        // Typed with a slash at the end and expected back without one. The settings file still
        // names another folder, so the second dialog can have it just from the shared rip folder.
        dlg->FolderEdit()->setText(QString::fromStdString(other.Path() + "/"));
        Select(*dlg, {0});
        dlg->RipButton()->click();
    }
    auto again = OpenDialog();
    EXPECT_EQ(again->FolderEdit()->text().toStdString(), other.Path());
    EXPECT_TRUE(FileExists(other.File("01 Alpha.wav")));
}

namespace {
// The window side of a song open, with the real probe and decode of the audio layer.
class SongWindow : public ISongWindow {
public:
    QWidget* Owner() override { return nullptr; }
    std::string AppTitle() override { return "Veltrano 4"; }
    std::string SettingsPath() override { return settingsPath; }
    void SetEnabled(bool) override {}
    void SetStatus(const std::string&) override {}
    void SetTitle(const std::string& text) override { title = text; }
    bool IsSongOpen() override { return !openWav.empty(); }
    void PausePlayback() override {}
    // Leaves openedContent as it is, so a test can still look at the last song that was shown.
    void CloseSong() override { openWav.clear(); }
    int ProbeSource(const std::string& path, SSourceFacts& f) override { return ProbeSourceFacts(path, f); }
    bool ImportAudio(const std::string& source, const std::string& wav) override
    {
        // Any result other than 1 counts as a failed import.
        return ImportToWorkingWav(nullptr, "Veltrano 4", source, wav) == 1;
    }
    bool ExtractVideoSound(const std::string&, const std::string&) override { return false; }
    bool ShowWorkingAudio(const std::string& wav, bool, SSongStats& stats) override
    {
        openWav = wav;
        // The content is copied at this moment, so later checks do not depend on the working file
        // still being there.
        openedContent = test::ReadFile(wav);
        // A made-up length; this window never plays the sound.
        stats.songLength = 1.0;
        return true;
    }
    void ResetChart(bool) override {}
    void ResetSettingsToDefaults() override {}
    void SetPlayModeFromSetting() override {}
    void SetFormantOff() override {}
    void ClearCurrentLoop() override {}
    void UpdateControlStates() override {}
    void CaptureContent(SProjectContent& c) override { c = state; }
    IProjectReadSink& ProjectEntrySink() override { return sink; }
    void ApplySettingsAtPlayPosition() override {}
    void ClearPages() override {}
    void SendPadLoad(const std::string&) override {}

    std::string settingsPath, title, openWav, openedContent;
    // Declared before sink, which keeps a reference to it.
    SProjectContent state;
    CProjectContentSink sink{state};
};
}  // namespace

TEST_F(RipTest, ACdTrackOpensAsTheSong)
{
    test::TempFolder temp, projects;
    // The temporary folder, the project folder and APPDATA all lie in folders of this test, so the
    // user's own files are not touched.
    sys::WriteProfileString("Veltrano 4", "TempFilePath", temp.Path(), settings);
    sys::WriteProfileString("Veltrano 4", "ProjectFilePath", projects.Path(), settings);
    SongWindow window;
    window.settingsPath = settings;
    CSongFilesController songs(window);
    ASSERT_EQ(songs.InitRecentFiles(), 1);
    // The track is given as a path, in the same form the rip dialog uses, and goes through the
    // normal way of opening an audio file.
    const std::string track = cd::FormatTrackPath(image, 2);
    ASSERT_EQ(songs.OpenAudioFile(track, 1, 1, 1), 1) << (messages.shown.empty() ? "" : messages.shown[0].text);
    EXPECT_TRUE(messages.shown.empty());
    const std::string pcm = test::PcmBytes(tracks[1].samples);
    ASSERT_EQ(window.openedContent.size(), 44 + pcm.size());
    EXPECT_EQ(window.openedContent.substr(44), pcm);
    // 44,100 frames of 32 bits are 1411.2 kilobits a second, shown as 1411. The comparison covers
    // the first 47 characters and leaves the rest of the title open.
    EXPECT_EQ(window.title.substr(0, 47), "Veltrano 4: Track02.cda | 1411 Kbps | 44,100 Hz");

    // A track of a disc image that is gone, and a data track, are refused.
    EXPECT_EQ(songs.OpenAudioFile(cd::FormatTrackPath(disc.File("gone.toc"), 1), 1, 1, 1), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "File Not Found");
    EXPECT_EQ(songs.OpenAudioFile(cd::FormatTrackPath(image, 3), 1, 1, 1), 0);
    ASSERT_EQ(messages.shown.size(), 2u);
    // Neither refusal got as far as showing new audio, so the sound of track 2 is still the last
    // one shown.
    EXPECT_EQ(window.openedContent.substr(44), pcm);
}
