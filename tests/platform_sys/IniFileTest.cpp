/*
 * Checks how profile strings are read from and written to settings files on a real file system,
 * with one small check of the manual clock. Each file test builds its own folder, goes through the
 * profile calls and then compares values, the exact text on disk or the data of lstat. The first
 * test fixes the lookup rules and the second the layout that writes leave behind. The others cover
 * what gets in the way of a plain read or write: a full or locked folder, an oversized file, a
 * symbolic link.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <vector>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/sys/Clock.h"
#include "platform/sys/IniFile.h"

using namespace vl4::sys;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

TEST(IniFile, ReadsByTheProfileRules) {
    TempFolder t;
    std::string ini = t.File("v.ini");
    // The text holds a decoy section first and repeats both the section and the key in another
    // case, so a lookup that ignores sections would give /wrong and one that takes the last match
    // /second. Line ends are mixed on purpose of the same check: neither kind may end up in a
    // value.
    WriteFile(ini,
              "[Other]\nTempFilePath=/wrong\n"
              "[veltrano 4]\r\n"
              "  TempFilePath  =  /tmp/x  \r\n"
              "Quoted=\"  spaced  \"\r\n"
              "Single='a'\r\n"
              "Half=\"a\r\n"
              "Empty=\r\n"
              "TEMPFILEPATH=/second\r\n"
              "Number=42abc\r\n"
              "Negative=-7\r\n"
              "[Veltrano 4]\r\nLater=1\r\n");
    // The name is asked for in lower case and stored with blanks around it and its value; neither
    // the case nor the outer blanks count.
    EXPECT_EQ(GetProfileString("Veltrano 4", "tempfilepath", "x", ini), "/tmp/x");  // first match wins
    // One matching pair of quotes is taken off and the blanks inside it stay. Half has only the
    // opening quote, so that one is kept as part of the value.
    EXPECT_EQ(GetProfileString("Veltrano 4", "Quoted", "x", ini), "  spaced  ");
    EXPECT_EQ(GetProfileString("Veltrano 4", "Single", "x", ini), "a");
    EXPECT_EQ(GetProfileString("Veltrano 4", "Half", "x", ini), "\"a");
    // A key that is there but empty gives the empty string; the default is for a missing key.
    EXPECT_EQ(GetProfileString("Veltrano 4", "Empty", "x", ini), "");
    // The default is trimmed at its end as well: "x  " comes back as "x".
    EXPECT_EQ(GetProfileString("Veltrano 4", "Missing", "x  ", ini), "x");
    EXPECT_EQ(GetProfileString("Veltrano 4", "Later", "x", ini), "x");  // only the first section counts
    EXPECT_EQ(GetProfileString("Nope", "TempFilePath", "d", ini), "d");
    EXPECT_EQ(GetProfileString("Veltrano 4", "TempFilePath", "d", t.File("none.ini")), "d");
    // The number ends at the first character that is no digit, so 42abc counts as 42.
    EXPECT_EQ(GetProfileInt("Veltrano 4", "Number", 0, ini), 42);
    EXPECT_EQ(GetProfileInt("Veltrano 4", "Negative", 0, ini), -7);
    EXPECT_EQ(GetProfileInt("Veltrano 4", "Missing", 5, ini), 5);
}

TEST(IniFile, WritesCreateReplaceAndRemove) {
    TempFolder t;
    std::string ini = t.File("new.ini");
    ASSERT_TRUE(WriteProfileString("Veltrano 4", "A", std::string("1"), ini));
    EXPECT_EQ(ReadFile(ini), "[Veltrano 4]\r\nA=1\r\n");
    ASSERT_TRUE(WriteProfileString("Veltrano 4", "B", std::string("two words"), ini));
    ASSERT_TRUE(WriteProfileString("veltrano 4", "a", std::string("3"), ini));  // keeps the stored key's spelling
    ASSERT_TRUE(WriteProfileString("EQProPresets", "Preset0", std::string("\"Flat\" 0.00"), ini));
    // An empty line sets a new section off from the one before it.
    EXPECT_EQ(ReadFile(ini), "[Veltrano 4]\r\nA=3\r\nB=two words\r\n\r\n[EQProPresets]\r\nPreset0=\"Flat\" 0.00\r\n");
    ASSERT_TRUE(WriteProfileString("Veltrano 4", "C", std::string("c"), ini));  // after the section's last key
    ASSERT_TRUE(WriteProfileString("Veltrano 4", "B", std::nullopt, ini));
    // C lands above the empty line that ends the section, and nullopt has taken out B's whole
    // line.
    EXPECT_EQ(ReadFile(ini), "[Veltrano 4]\r\nA=3\r\nC=c\r\n\r\n[EQProPresets]\r\nPreset0=\"Flat\" 0.00\r\n");
    EXPECT_EQ(GetProfileString("EQProPresets", "Preset0", "<none>", ini), "\"Flat\" 0.00");
}

TEST(IniFile, AFailedWriteKeepsTheOldFile) {
    // A write into a folder that cannot take the new file fails, leaves the
    // settings alone and no temp file behind: on a full disk and in a read-only folder.
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        vl4::test::FullableFolder t;
        std::string ini = t.File("keep.ini");
        WriteFile(ini, "[S]\r\nK=old\r\n");
        // The settings file has to be in place before the folder stops taking new files.
        if (full) t.Fill(); else t.Lock();
        EXPECT_FALSE(WriteProfileString("S", "K", std::string("new"), ini));
        EXPECT_FALSE(ReplaceFileContents(ini, "data"));
        t.Release();
        EXPECT_EQ(ReadFile(ini), "[S]\r\nK=old\r\n");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(t.Path())) names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"keep.ini"});
    }
    TempFolder t;
    EXPECT_FALSE(WriteProfileString("S", "K", std::string("v"), t.File("no/such/folder.ini")));
    EXPECT_FALSE(ReplaceFileContents(t.File("no/x"), "data"));
}

// A file far larger than any settings, or an endless one, is read no further
// than settings can be: reads give the defaults and a write fails, losing nothing.
TEST(IniFile, AFileTooLargeToBeSettingsIsNeitherReadWholeNorReplaced) {
    // The regular file first: before reads were bounded, the endless row would never end.
    for (const char* kind : {"a file of 64 MB", "a link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        TempFolder t;
        const std::string ini = t.File("big.ini");
        if (std::string(kind) == "a link to /dev/zero") {
            ASSERT_EQ(::symlink("/dev/zero", ini.c_str()), 0);
        } else {
            WriteFile(ini, "[S]\r\nK=in the file\r\n");
            // This grows the file to 67,108,864 bytes, all zero after the one real key. That key
            // sits at the very start, yet the read below gives the default, so an oversized file
            // counts as holding no settings instead of being read in part.
            ASSERT_EQ(::truncate(ini.c_str(), 64 << 20), 0);
        }
        struct stat before {};
        // lstat describes the link itself, not its target, so an unchanged inode shows that
        // neither the file nor the link was replaced by a new one.
        ASSERT_EQ(::lstat(ini.c_str(), &before), 0);
        EXPECT_EQ(GetProfileString("S", "K", "default", ini), "default");
        ASSERT_FALSE(WriteProfileString("S", "K", std::string("new"), ini));
        struct stat after {};
        ASSERT_EQ(::lstat(ini.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
    ManualClock clock;
    EXPECT_EQ(CurrentClock().NowMs(), 0);
    CurrentClock().SleepMs(250);
    EXPECT_EQ(CurrentClock().NowMs(), 250);
}

TEST(IniFile, ASettingsFileBehindALinkIsWrittenThroughTheLink) {
    TempFolder home, kept;
    const std::string real = kept.File("shared.ini");
    WriteFile(real, "[Veltrano 4]\r\nTheme=dark\r\n");
    struct Case {
        const char* what;
        std::string link;
        std::string target;
    } cases[] = {
        {"absolute link", home.File("Veltrano4.ini"), real},
        {"relative link through a second link", home.File("second.ini"), "Veltrano4.ini"},
    };
    // The order of the rows matters: the second link names the first one, relative to the folder
    // both lie in.
    for (const Case& c : cases) {
        ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0) << c.what;
        ASSERT_TRUE(WriteProfileString("Veltrano 4", c.what, "1", c.link)) << c.what;
        struct stat st {};
        ASSERT_EQ(::lstat(c.link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << ": the link stays a link";
        EXPECT_EQ(GetProfileString("Veltrano 4", c.what, "", real), "1") << c.what;
        EXPECT_EQ(GetProfileString("Veltrano 4", "Theme", "", real), "dark") << c.what;
    }
}
