/*
 * Checks the rules behind the options without a window: folders are trimmed and looked up, tempo
 * texts are judged and converted, and the values go to an ini file and back. The checks and the
 * writing are separate steps, so a caller must run the checks first. Files and folders live in a
 * temporary folder of each test.
 */
#include "tools/OptionsValues.h"

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(OptionsValues, FoldersAreTrimmedAndTheFirstMissingOneIsNamed) {
    vl4::test::TempFolder tmp;
    for (const char* d : {"p", "a", "e", "s", "t"}) QDir(QString::fromStdString(tmp.Path())).mkdir(d);
    SOptionsValues v;
    // Spaces and a tab are both trimmed, and the trimmed text is written back into v.
    v.folders = {"  " + tmp.File("p") + " ", tmp.File("a"), tmp.File("e"), tmp.File("s"), tmp.File("t") + "\t"};
    EXPECT_EQ(CheckOptionsFolders(v), -1);
    EXPECT_EQ(v.folders[0], tmp.File("p"));
    EXPECT_EQ(v.folders[4], tmp.File("t"));

    // Folder 3 is bad as well, but the blank folder 1 comes first. Once 1 is repaired the result
    // moves on to 3, which is also the index of its message.
    v.folders[3] = tmp.File("missing-sniffer");
    v.folders[1] = "   ";
    EXPECT_EQ(CheckOptionsFolders(v), 1);  // only the first in the order
    v.folders[1] = tmp.File("a");
    EXPECT_EQ(CheckOptionsFolders(v), 3);
    EXPECT_NE(std::string(kOptionsFolderMessages[3]).find("Sniffer Files path was not found"), std::string::npos);
    // This path leads back to the existing folder s, so it counts as found.
    v.folders[3] = tmp.File("p") + "/../s";
    EXPECT_EQ(CheckOptionsFolders(v), -1);
}

// Both ends, 20 and 99, are allowed. On a refusal the value in force comes back as text.
TEST(OptionsValues, TempoLeaveCheck) {
    std::string restored;
    EXPECT_TRUE(CheckTempoBox("20", 50, &restored));
    EXPECT_TRUE(CheckTempoBox("99", 50, &restored));
    EXPECT_FALSE(CheckTempoBox("5", 50, &restored));
    EXPECT_EQ(restored, "50");
    EXPECT_FALSE(CheckTempoBox("", 75, &restored));
    EXPECT_EQ(restored, "75");
    EXPECT_FALSE(CheckTempoBox("100", 60, &restored));
    // Only converts, with no range check: 5 stays 5 and a text that is no number becomes 0.
    EXPECT_EQ(TempoValuesOf({"50", "5", "99", "x", "70"}), (std::array<int, 5>{50, 5, 99, 0, 70}));
}

TEST(OptionsValues, WriteStoresEverythingButAlwaysOnTop) {
    vl4::test::TempFolder tmp;
    const std::string ini = tmp.File("Veltrano4.ini");
    // FFMpegExe is no option of this dialog and must survive the write; alwaysontop differs from v
    // so that a write would show.
    vl4::test::WriteFile(ini, "[Veltrano 4]\r\nFFMpegExe=/bin/ffmpeg\r\nalwaysontop=0\r\n");
    SOptionsValues v;
    v.folders = {"/p", "/a", "/e", "/s", "/t"};
    v.playMode = '1';
    v.autoPlay = 1;
    v.alwaysOnTop = 1;
    // The 5 is below the allowed range and is still stored as it is.
    v.customTempo = {50, 60, 70, 80, 5};
    ASSERT_TRUE(WriteOptions(v, ini));
    vl4::sys::IniDocument doc;
    ASSERT_TRUE(doc.Load(ini));
    EXPECT_EQ(*doc.Get("Veltrano 4", "ProjectFilePath"), "/p");
    EXPECT_EQ(*doc.Get("Veltrano 4", "TempFilePath"), "/t");
    EXPECT_EQ(*doc.Get("Veltrano 4", "performance_transcribe"), "1");
    EXPECT_EQ(*doc.Get("Veltrano 4", "autoplayonopen"), "1");
    EXPECT_EQ(*doc.Get("Veltrano 4", "custom_tempo_values"), "50 60 70 80 5");
    EXPECT_EQ(*doc.Get("Veltrano 4", "alwaysontop"), "0");
    EXPECT_EQ(*doc.Get("Veltrano 4", "FFMpegExe"), "/bin/ffmpeg");

    v.playMode = '0';
    v.autoPlay = 0;
    ASSERT_TRUE(WriteOptions(v, ini));
    ASSERT_TRUE(doc.Load(ini));
    EXPECT_EQ(*doc.Get("Veltrano 4", "performance_transcribe"), "0");
    EXPECT_EQ(*doc.Get("Veltrano 4", "autoplayonopen"), "0");

    // The folder "none" does not exist, so the file cannot be created and the call returns false.
    EXPECT_FALSE(WriteOptions(v, tmp.File("none/Veltrano4.ini")));

    // Opening reads the folders stored (one trailing slash removed), the default folder when unset.
    vl4::test::WriteFile(ini, "[Veltrano 4]\r\nAudioFilePath=/music/\r\n");
    // The default folders lie under HOME, so it is pointed at the temporary folder to make the
    // result the same on every machine.
    vl4::test::ScopedEnv home("HOME", tmp.Path());
    SOptionsValues r;
    ReadOptionsFolders(ini, r);
    EXPECT_EQ(r.folders[1], "/music");
    EXPECT_EQ(r.folders[0], tmp.Path() + "/Veltrano 4/Projects");
}

}  // namespace
