/*
 * Drives CRecentFileList against real files in temporary folders and compares both its answers and
 * the bytes of recent.lst. Init finds the list's folder through APPDATA, so a ScopedEnv has to
 * point there before Init runs. Add and RemoveEntry rewrite the list on disk, and the getters
 * leave out files that have disappeared.
 */
#include <QDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/RecentFileList.h"

using vl4::test::ReadFile;
using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {
class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(list.Init(nullptr, "Veltrano 4"), 1); }
    // The file has to exist with some content, because the list drops missing files and GetAt
    // returns an empty string for a zero-byte one.
    std::string Song(const std::string& name, const std::string& data = "data") {
        std::string path = songs.File(name);
        WriteFile(path, data);
        return path;
    }
    // Declaration order matters: env takes its value from appData, so the folder must be built
    // first.
    TempFolder appData;
    TempFolder songs;
    ScopedEnv env{"APPDATA", appData.Path()};
    CRecentFileList list;
};
}  // namespace

TEST_F(RecentFilesTest, NewestFirstWithCrLfLines) {
    EXPECT_EQ(list.ListFile(), appData.Path() + "/Veltrano 4/recent.lst");
    EXPECT_EQ(list.GetCount(), 0);
    std::string a = Song("a.wav"), b = Song("b.vlp");
    list.Add(a);
    list.Add(b);
    EXPECT_EQ(ReadFile(list.ListFile()), b + "\r\n" + a + "\r\n");
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0), b);
    EXPECT_EQ(list.GetAt(1), a);
    EXPECT_EQ(list.GetAt(2), "");
    // No temp file is left beside the list.
    EXPECT_EQ(QDir(QString::fromStdString(appData.Path() + "/Veltrano 4")).entryList(QDir::Files),
              QStringList{"recent.lst"});
}

TEST_F(RecentFilesTest, ReAddMovesToFrontAndTheListKeepsTen) {
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) paths.push_back(Song("s" + std::to_string(i) + ".wav"));
    for (int i = 0; i < 5; ++i) list.Add(paths[i]);  // s4 s3 s2 s1 s0
    list.Add(paths[2]);                               // the third moves to the front
    EXPECT_EQ(list.GetEntries(), (std::vector<std::string>{paths[2], paths[4], paths[3], paths[1], paths[0]}));
    // Before this the order is s2 s4 s3 s1 s0. Six more paths make eleven, so the last one, s0, is
    // dropped and s1 becomes the oldest.
    for (int i = 5; i < 11; ++i) list.Add(paths[i]);
    std::vector<std::string> entries = list.GetEntries();
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries.front(), paths[10]);
    EXPECT_EQ(entries.back(), paths[1]);  // s0 fell off
}

TEST_F(RecentFilesTest, MissingAndEmptyFilesLeaveTheList) {
    std::string a = Song("a.wav"), b = Song("b.wav"), empty = Song("empty.wav", "");
    list.Add(a);
    list.Add(b);
    std::remove(a.c_str());
    EXPECT_EQ(list.GetCount(), 1);
    list.Add(empty);  // a zero-byte file goes in as the newest...
    EXPECT_EQ(list.GetAt(0), "");  // ...but GetAt wants a non-empty file
    // An empty path matches no entry; the call is made for the rewrite it causes.
    list.RemoveEntry({});  // ...and the next rewrite drops it
    EXPECT_EQ(list.GetEntries(), std::vector<std::string>{b});
}

TEST_F(RecentFilesTest, CaseAndLongPathsAreKeptWhole) {
    std::string lower = Song("song.wav"), upper = Song("SONG.wav");
    std::string longName(240, 'x');
    std::string longPath = Song(longName + ".wav");
    list.Add(lower);
    list.Add(upper);
    list.Add(longPath);
    EXPECT_EQ(list.GetEntries(), (std::vector<std::string>{longPath, upper, lower}));
    list.RemoveEntry(upper);
    EXPECT_EQ(list.GetEntries(), (std::vector<std::string>{longPath, lower}));
}

// Command 2013 is the first menu row, so 2013 + 2 is the third. In the copy taken before saving,
// that is a; in the list after saving (saved c b a) it would be b. Ids outside the menu give an
// empty string.
TEST_F(RecentFilesTest, CommandOpensTheFileThatWasClicked) {
    std::string a = Song("a.wav"), b = Song("b.wav"), c = Song("c.wav"), saved = Song("saved.vlp");
    list.Add(a);
    list.Add(b);
    list.Add(c);
    std::vector<std::string> menu = list.GetEntries();  // c b a
    list.Add(saved);  // the save question saved the project in between
    EXPECT_EQ(RecentFileForCommand(menu, 2013 + 2), a);
    EXPECT_EQ(RecentFileForCommand(menu, 2013 + 3), "");
    EXPECT_EQ(RecentFileForCommand(menu, 2012), "");
}

// A folder cannot be created below a regular file, so Init must return 0 and show the path it
// tried.
TEST(RecentFiles, UnusableFolderIsReported) {
    TempFolder temp;
    WriteFile(temp.File("file"), "x");  // a file where the folder should be
    ScopedEnv env("APPDATA", temp.File("file"));
    vl4::ui::ScriptedMessageSink sink;
    CRecentFileList list;
    EXPECT_EQ(list.Init(nullptr, "Veltrano 4"), 0);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");
    EXPECT_EQ(sink.shown[0].text,
              "Unknown User Home Directory:\n\n\t" + temp.File("file") + "/Veltrano 4\n\nSorry, can't continue.");
}
