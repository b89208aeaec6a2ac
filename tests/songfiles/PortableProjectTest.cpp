/*
 * Packs a saved project and its audio into one portable file, unpacks it into another folder, and
 * checks both the bytes and the messages shown. The file is a 260-byte name field, a 4-byte
 * length, the project text, then the audio up to the end. Other tests damage that layout, make
 * names collide, fill the target folder or answer No, and check that existing files stay as they
 * were. Dialogs are answered by scripted sinks, except in one test that drives the real Qt save
 * dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "ModalHand.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/PortableProject.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/ProjectPaths.h"

using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;
namespace mb = vl4::ui::mb;

namespace {
const std::string kTitle = "Veltrano 4";

// Gives each test two separate folders: "here" holds the saved project and its audio, "there"
// starts empty and stands for the other computer.
class PortableTest : public ::testing::Test {
protected:
    // A saved project in "here" whose audio is a 10-byte file.
    void SetUp() override {
        audio = here.File("Take.wav");
        WriteFile(audio, "0123456789");
        SProjectContent c;
        c.audioFilePath = audio;
        c.markers = {{"Chorus", 12.5}};
        // The percent sign would be altered if this text were ever used as a printf format, so the
        // byte comparisons catch that too.
        c.padText = "lyrapane_pagecount 1\n\nlyrapane_textline 0 1 5 5 120 0 0 0 0 0x00ff00 \"100% legato\"\n";
        project = here.File("My Song.vlp");
        ASSERT_EQ(WriteProjectFile(project, c), 1);
        // Later checks compare with the bytes on disk, not with the content struct, because the
        // writer decides order and line ends.
        projectText = ReadFile(project);
        psj = here.File("Song.psj");
    }
    TempFolder here, there;
    std::string audio, project, projectText, psj;
    // It is never passed to the functions under test, yet their messages arrive here, so it has to
    // be alive while they run.
    vl4::ui::ScriptedMessageSink messages;
};
}  // namespace

TEST_F(PortableTest, LayoutAndRoundTrip) {
    ASSERT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 1);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "The Portable Veltrano Project has been saved to:\n\n   " + psj +
                                          "\n\nAnd this Project is ready to be opened by Veltrano on another computer.");
    const std::string data = ReadFile(psj);
    // Name field, length, project text and the 10 bytes of audio, with nothing between or after
    // them.
    ASSERT_EQ(data.size(), 260 + 4 + projectText.size() + 10);
    EXPECT_EQ(data.substr(0, 9), "Take.wav" + std::string(1, '\0'));
    // The 8-letter name and its zero take 9 bytes, and 251 more zeros fill the field to 260.
    EXPECT_EQ(data.substr(9, 251), std::string(251, '\0'));
    // The length is stored lowest byte first. Without the casts to unsigned char, a byte of 0x80
    // or more could turn negative and spoil the higher bits.
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(data[260]) |
                                              static_cast<unsigned char>(data[261]) << 8 |
                                              static_cast<unsigned char>(data[262]) << 16 |
                                              static_cast<unsigned char>(data[263]) << 24);
    EXPECT_EQ(n, projectText.size());
    EXPECT_EQ(data.substr(264, n), projectText);
    EXPECT_EQ(data.substr(264 + n), "0123456789");

    std::string rebuilt;
    ASSERT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 1);
    EXPECT_EQ(rebuilt, there.File("Song.vlp"));  // named after the portable file
    EXPECT_EQ(ReadFile(there.File("Take.wav")), "0123456789");
    // Only the audio path line may differ after the round trip. The rest of the project text has
    // to come back byte for byte.
    std::string expected = projectText;
    const std::string oldLine = "audio_file_path \"" + audio + "\"\r\n";
    expected.replace(expected.find(oldLine), oldLine.size(), "audio_file_path \"" + there.File("Take.wav") + "\"\r\n");
    EXPECT_EQ(ReadFile(rebuilt), expected);
    SProjectContent back;
    ASSERT_EQ(ReadProjectContent(rebuilt, back), 1);
    EXPECT_EQ(back.audioFilePath, there.File("Take.wav"));
    ASSERT_EQ(back.markers.size(), 1u);
}

TEST_F(PortableTest, OverwriteQuestions) {
    ASSERT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 1);
    WriteFile(there.File("Song.vlp"), "old project");
    WriteFile(there.File("Take.wav"), "old audio");
    messages.Clear();
    // Both target files exist, so a single question names the two of them. No is the default
    // button, and answering it must leave both files untouched.
    messages.QueueAnswer(mb::kIdNo);
    std::string rebuilt;
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].style, mb::kYesNo | mb::kDefButton2);
    EXPECT_NE(messages.shown[0].text.find("already exist with the given names:\n\n   " + there.File("Song.vlp") + "\n   " +
                                          there.File("Take.wav") + "\n\nDo you want to overwrite them?"),
              std::string::npos);
    EXPECT_EQ(ReadFile(there.File("Song.vlp")), "old project");
    EXPECT_EQ(ReadFile(there.File("Take.wav")), "old audio");

    messages.QueueAnswer(mb::kIdYes);
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 1);
    EXPECT_EQ(ReadFile(there.File("Take.wav")), "0123456789");

    // With the project gone and the audio still there, the question takes its other wording, which
    // names one file.
    std::remove(there.File("Song.vlp").c_str());
    messages.Clear();
    messages.QueueAnswer(mb::kIdNo);
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 0);
    EXPECT_NE(messages.shown.at(0).text.find("and an Audio File already exists with the given name:\n\n   " +
                                             there.File("Take.wav") + "\n\nDo you want to overwrite it?"),
              std::string::npos);
}

TEST_F(PortableTest, DamagedFilesAreRefusedAndLeaveNothing) {
    ASSERT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 1);
    const std::string good = ReadFile(psj);
    // Each case breaks one part of the head. The lengths are built with an explicit count of 4
    // because a plain literal would end at its first zero byte. "One past the end" claims 5 bytes
    // where 4 follow. The last name holds only dots and separators, 6 characters plus 254 zeros,
    // so no usable file name remains.
    struct Case {
        const char* what;
        std::string data;
    } cases[] = {
        {"shorter than its head", good.substr(0, 100)},
        {"length past the end", good.substr(0, 260) + std::string("\xff\xff\xff\xff", 4) + "tiny"},
        {"length one past the end", good.substr(0, 260) + std::string("\x05\x00\x00\x00", 4) + "abcd"},
        {"empty name", std::string(260, '\0') + good.substr(260)},
        {"name is ..", "..\\..\\" + std::string(254, '\0') + good.substr(260)},
    };
    for (const Case& c : cases) {
        WriteFile(psj, c.data);
        messages.Clear();
        std::string rebuilt;
        EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 0) << c.what;
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].text, "Could not open the Portable Veltrano Project File:\n\n   " + psj) << c.what;
        EXPECT_FALSE(FileExistsStr(there.File("Song.vlp"))) << c.what;
    }
    // A project text without an audio path writes nothing.
    std::string noAudio = std::string("a.wav") + std::string(255, '\0') + std::string("\x04\x00\x00\x00", 4) + "x\r\n\r" + "AUDIO";
    // This one has a sound layout: the length 4 covers "x\r\n\r" and "AUDIO" follows. It is
    // refused only because the text has no audio path line to point at the new file.
    WriteFile(psj, noAudio);
    messages.Clear();
    std::string rebuilt;
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, there.Path(), rebuilt), 0);
    EXPECT_FALSE(FileExistsStr(there.File("Song.vlp")));
    EXPECT_FALSE(FileExistsStr(there.File("a.wav")));
    // A missing file gets its own message, different from the one for a damaged file.
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, here.File("gone.psj"), there.Path(), rebuilt), 0);
    EXPECT_EQ(messages.shown.back().text, "Could not find the Portable Veltrano Project File:\n\n   " + here.File("gone.psj"));
}

TEST(Portable, NamesAndRepointing) {
    // The name ends at the first zero byte, so "junk" is dropped, and only the part after the last
    // separator is kept. Backslash, slash and colon all count as separators.
    EXPECT_EQ(PortableAudioName(std::string("..\\x.wav\0junk", 14)), "x.wav");
    EXPECT_EQ(PortableAudioName("C:x.wav"), "x.wav");
    EXPECT_EQ(PortableAudioName("/etc/passwd"), "passwd");
    EXPECT_EQ(PortableAudioName("a/."), "");
    // A line break refuses the whole name, whereas other control characters become dashes. The two
    // bytes c2 9c are one control character in UTF-8 and give one dash.
    EXPECT_EQ(PortableAudioName("a\nb.wav"), "");
    EXPECT_EQ(PortableAudioName("a\tb\x1b\xc2\x9c.wav"), "a-b--.wav");
    // A name is cut at 260 bytes, the size of the field, which may be full and have no closing
    // zero.
    EXPECT_EQ(PortableAudioName(std::string(300, 'n')), std::string(260, 'n'));

    // The marker's name contains the same keyword, but only a line that starts with it may be
    // changed. The old path has quotes inside it, so the replacement must run to the end of the
    // line and not stop at the next quote.
    std::string text = "marker \"audio_file_path \"x\" 1\r\naudio_file_path \"C:\\My \"Q\" x.wav\"\r\nzoom_level 1 2\r\n";
    ASSERT_TRUE(RepointAudioPath(text, "/p/x.wav"));
    EXPECT_EQ(text, "marker \"audio_file_path \"x\" 1\r\naudio_file_path \"/p/x.wav\"\r\nzoom_level 1 2\r\n");
    std::string none = "master_pitch 0\r\n";
    EXPECT_FALSE(RepointAudioPath(none, "/p/x.wav"));

    std::string name, project;
    std::uint64_t offset = 0;
    // The length 3 covers "ab" and a zero. The project text stops at that zero, but the audio
    // still starts after the full length: 260 + 4 + 3 = 267.
    std::string data = std::string("s.wav") + std::string(255, '\0') + std::string("\x03\x00\x00\x00", 4) + std::string("ab\0AUD", 6);
    ASSERT_TRUE(SplitPortableData(data, name, project, offset));
    EXPECT_EQ(name, "s.wav");
    EXPECT_EQ(project, "ab");
    EXPECT_EQ(offset, 267u);
    // Cut to 266 bytes, only 2 of the 3 promised bytes of text are left.
    EXPECT_FALSE(SplitPortableData(data.substr(0, 266), name, project, offset));
}

TEST_F(PortableTest, ExportNeedsASavedProject) {
    CProjectPaths paths;
    paths.SetProjectPath(here.Path() + "/|Untitled.vlp|");
    // Either condition alone stops the export: here the untitled name despite the 1, and below the
    // 0 despite a real project path.
    EXPECT_EQ(ExportPortableProject(nullptr, kTitle, paths, 1, here.Path()), 0);
    paths.SetProjectPath(project);
    EXPECT_EQ(ExportPortableProject(nullptr, kTitle, paths, 0, here.Path()), 0);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "Please Save the Project first, thanks.");

    vl4::ui::ScriptedDialogSink dialogs;
    dialogs.QueueAnswer(psj);
    messages.Clear();
    EXPECT_EQ(ExportPortableProject(nullptr, kTitle, paths, 1, here.Path()), 1);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].caption, "Save Portable Veltrano Project As...");
    EXPECT_EQ(dialogs.asked[0].folder, here.Path());
    // The suggestion comes from the project's name, while the file is written under the name the
    // dialog returns, "Song.psj".
    EXPECT_EQ(dialogs.asked[0].fileName, "My Song.psj");
    EXPECT_EQ(dialogs.asked[0].defaultExtension, "psj");
    EXPECT_TRUE(FileExistsStr(psj));

    // A project whose audio cannot be found makes no portable file.
    WriteFile(project, "master_pitch 0\r\n");
    // The export above made this file, so it has to go before its absence can prove anything.
    std::remove(psj.c_str());
    EXPECT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 0);
    EXPECT_EQ(messages.shown.back().text,
              "Was not able to get the Audio File Path, from the Project File:\n\n   " + project);
    EXPECT_FALSE(FileExistsStr(psj));
    // A path starting with ".\" is looked up in the project's own folder, as the full path in the
    // message shows.
    WriteFile(project, "audio_file_path \".\\Gone.wav\"\r\n");
    EXPECT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 0);
    EXPECT_EQ(messages.shown.back().text, "Can't open the Audio file:\n\n   " + here.File("Gone.wav"));
    EXPECT_FALSE(FileExistsStr(psj));
}

// In the desktop's dialog a name typed without ".psj" is the portable file of
// that name: the dialog asks before replacing it, and No keeps it whole.
TEST_F(PortableTest, TheSaveDialogAsksBeforeReplacingAFileTypedWithoutItsExtension) {
    CProjectPaths paths;
    paths.SetProjectPath(project);
    WriteFile(psj, "an older portable file");
    std::string question;
    vl4::test::ModalHand hand;  // answers the dialog and its question
    // The handlers must be in place before the export call, which does not return until the dialog
    // closes.
    hand.When<QFileDialog>([&](QFileDialog* dialog) {
        // Registered before Save is pressed, since the question opens during that press.
        hand.When<QMessageBox>([&](QMessageBox* box) {
            question = box->text().toStdString();
            // After No the file dialog stays open, so a handler that cancels it is set up before
            // the click. Without it the export would keep waiting.
            hand.When<QFileDialog>([](QFileDialog* d) { d->reject(); });
            box->button(QMessageBox::No)->click();
        });
        vl4::test::TypeFileName(dialog, "Song");
        vl4::test::PressSave(dialog);
    });
    EXPECT_EQ(ExportPortableProject(nullptr, kTitle, paths, 1, here.Path()), 0);
    // "Song" was typed, but the question names "Song.psj": the extension is added before the
    // dialog looks for an existing file.
    EXPECT_EQ(question, "Song.psj already exists.\nDo you want to replace it?");
    EXPECT_EQ(ReadFile(psj), "an older portable file");
    EXPECT_FALSE(FileExistsStr(here.File("Song")));
    EXPECT_TRUE(messages.shown.empty());
}

namespace {
// Hidden files are listed too, so that a leftover temp file with a leading dot is noticed. Sorting
// by name lets two listings be compared directly.
QStringList FilesIn(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
}  // namespace

TEST_F(PortableTest, AFullOrReadOnlyFolderKeepsTheOldFiles) {
    // Audio large enough not to fit the space left in a full folder.
    WriteFile(audio, std::string(256 * 1024, 'a'));
    // Made in the roomy folder, so that only the later writes into the full one can fail.
    ASSERT_EQ(WritePortableProject(nullptr, kTitle, project, psj), 1);
    vl4::test::FullableFolder full;
    WriteFile(full.File("Song.vlp"), "old project");
    WriteFile(full.File("Take.wav"), "old audio");
    WriteFile(full.File("Old.psj"), "old portable");
    // Taken before the filling, which adds a file of its own.
    const QStringList before = FilesIn(full.Path());
    full.Fill();

    // Rebuilding over the old project and audio.
    messages.Clear();
    messages.QueueAnswer(mb::kIdYes);
    std::string rebuilt;
    EXPECT_EQ(OpenPortableProject(nullptr, kTitle, psj, full.Path(), rebuilt), 0);
    // The first message is the overwrite question and the second is the failure.
    ASSERT_EQ(messages.shown.size(), 2u);
    const std::string& told = messages.shown[1].text;
    // Which write fails first depends on how the folder refuses it, so any of these three messages
    // will do.
    EXPECT_TRUE(told == "Out of disk space, when saving:\n\n   " + full.File("Song.vlp") ||
                told == "Out of disk space, when saving:\n\n   " + full.File("Take.wav") ||
                told == "Can't create the Veltrano Project file:\n\n   " + full.File("Song.vlp"))
        << told;
    EXPECT_EQ(ReadFile(full.File("Song.vlp")), "old project");
    EXPECT_EQ(ReadFile(full.File("Take.wav")), "old audio");

    // Exporting over an old portable file.
    messages.Clear();
    EXPECT_EQ(WritePortableProject(nullptr, kTitle, project, full.File("Old.psj")), 0);
    // WritePortableProject asks nothing about the old file itself, so the failure is the only
    // message.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text == "Out of disk space, when saving:\n\n   " + full.File("Old.psj") ||
                messages.shown[0].text == "Can't create the Portable Veltrano Project file:\n\n   " + full.File("Old.psj"))
        << messages.shown[0].text;
    EXPECT_EQ(ReadFile(full.File("Old.psj")), "old portable");

    full.Release();
    QStringList after = FilesIn(full.Path());
    // The filler was not in the first listing and would otherwise count as a leftover.
    after.removeAll(".filler");
    EXPECT_EQ(after, before) << "no temp file is left";
}

TEST_F(PortableTest, NamesThatCollideAreRefused) {
    // A portable file whose stored audio name is the project's own name, or
    // the portable file's name, and an export over the project's audio.
    struct Case {
        // Opening "Song.psj" writes "Song.vlp", so an audio file stored under that name would land
        // on the project. Stored as "Song.psj", it would overwrite the very file being read.
        const char* what;
        std::string storedName;
        std::string psjName;
    } cases[] = {
        {"audio named as the project", "Song.vlp", "Song.psj"},
        {"audio named as the portable file", "Song.psj", "Song.psj"},
    };
    for (const Case& c : cases) {
        const std::string text = "audio_file_path \"x\"\r\n";
        std::string data = c.storedName + std::string(260 - c.storedName.size(), '\0');
        // The text is 21 bytes long, so its length fits in the lowest byte and the other three are
        // zero.
        data += std::string(1, static_cast<char>(text.size())) + std::string(3, '\0') + text + "AUDIO";
        const std::string portable = there.File(c.psjName);
        WriteFile(portable, data);
        messages.Clear();
        std::string rebuilt;
        EXPECT_EQ(OpenPortableProject(nullptr, kTitle, portable, there.Path(), rebuilt), 0) << c.what;
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].text, "Can't write the file:\n\n   " + there.File(c.storedName) +
                                              "\n\nThe Project File, the Audio File and the Portable Veltrano Project "
                                              "need different names.\n\nSorry, can't continue.")
            << c.what;
        EXPECT_EQ(ReadFile(portable), data) << c.what;
        // The refusal comes before anything is written, so the folder holds just the portable
        // file.
        EXPECT_EQ(FilesIn(there.Path()), QStringList{QString::fromStdString(c.psjName)}) << c.what;
        std::remove(portable.c_str());
    }
    messages.Clear();
    // The same rule holds for export: the target is the project's own audio, which must survive
    // unchanged.
    EXPECT_EQ(WritePortableProject(nullptr, kTitle, project, audio), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Can't write the file:\n\n   " + audio +
                                          "\n\nThe Project File, the Audio File and the Portable Veltrano Project "
                                          "need different names.\n\nSorry, can't continue.");
    EXPECT_EQ(ReadFile(audio), "0123456789");
}
