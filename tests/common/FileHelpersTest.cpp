/*
 * Runs the file, path, naming and settings helpers against real files in a temporary folder and
 * against tables of input and expected text. Return codes differ between helpers, so each is
 * pinned as it stands: some give 1 for success, while TouchFile and GetProductDataFolder give 0.
 * Helpers that change their argument in place are handed a named string, whose content is checked
 * after the call. In the settings test the order counts, because the ini file lies in the folder
 * that the first call makes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"

using vl4::test::ReadFile;
using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

TEST(FileHelpers, FileTestsTellEmptyFilesAndFoldersApart) {
    TempFolder t;
    WriteFile(t.File("empty"), "");
    WriteFile(t.File("full"), "abc");
    // FileExists gives 0 for an empty file, so it answers "is there a file with content";
    // FileExistsStr answers for the bare file.
    EXPECT_EQ(FileExists(t.File("empty")), 0);
    EXPECT_EQ(FileExistsStr(t.File("empty")), 1);
    EXPECT_EQ(FileSizeIfExists(t.File("empty")), 0u);
    EXPECT_EQ(FileExists(t.File("full")), 1);
    EXPECT_EQ(GetFileSize32(t.File("full")), 3u);
    // A folder counts as no file for both tests, and its size reads as 0, just as an empty file's
    // does. A size of 0 therefore can't tell the two apart.
    EXPECT_EQ(FileExists(t.Path()), 0);
    EXPECT_EQ(FileExistsStr(t.Path()), 0);
    EXPECT_EQ(FileSizeIfExists(t.Path()), 0u);
    EXPECT_EQ(FileExists(t.File("missing")), 0);
    EXPECT_EQ(FileExists(""), 0);
}

TEST(FileHelpers, FolderTests) {
    TempFolder t;
    std::string withSlash = t.Path() + "/";
    EXPECT_EQ(IsValidFolderPath(withSlash), 1);
    EXPECT_EQ(withSlash, t.Path() + "/");  // the copy is cut, not the caller's text
    // Unlike IsValidFolderPath, this call works on the caller's string and cuts the closing slash
    // from it, so the text is compared again afterwards.
    EXPECT_EQ(IsUsableDirectory(withSlash), 1);
    EXPECT_EQ(withSlash, t.Path());
    // The root is the exception to the cut: without its one slash the path would be empty.
    std::string root = "/";
    EXPECT_EQ(IsUsableDirectory(root), 1);
    EXPECT_EQ(root, "/");
    EXPECT_EQ(IsDriveRoot("/"), 1);
    EXPECT_EQ(IsDriveRoot("/tmp"), 0);
    std::string missing = t.File("nope/");
    EXPECT_EQ(IsUsableDirectory(missing), 0);
}

TEST(FileHelpers, PathTexts) {
    // title is the name without its extension, titleExt the name with it, and ext the extension
    // without its dot in lower case: "/a/B.MP3" gives "B", "B.MP3" and "mp3".
    struct Case {
        std::string path, folder, title, titleExt, ext;
    };
    // Two rows are easy to break. "plain.wav" has no slash, so the folder part is the whole text
    // and the title keeps its extension even when asked without. "/top.wav" has the folder "/",
    // not an empty text.
    const Case cases[] = {
        {"/a/song.take2.wav", "/a", "song.take2", "song.take2.wav", "wav"},
        {"/a/B.MP3", "/a", "B", "B.MP3", "mp3"},
        {"/a/B", "/a", "B", "B", ""},
        // The dot of a folder is no extension of the file in it.
        {"/home/u/My.Songs/Track", "/home/u/My.Songs", "Track", "Track", ""},
        {"/home/u/.config/x.vlp", "/home/u/.config", "x", "x.vlp", "vlp"},
        {"plain.wav", "plain.wav", "plain.wav", "plain.wav", "wav"},
        {"/top.wav", "/", "top", "top.wav", "wav"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(GetFileTitlePart(c.path, false), c.title) << c.path;
        EXPECT_EQ(GetFileTitlePart(c.path, true), c.titleExt) << c.path;
        EXPECT_EQ(GetExtensionOf(c.path), c.ext) << c.path;
    }
    // Nine reserved characters stand between ten letters. Each becomes one hyphen in place, so the
    // length stays 19.
    std::string name = "a/b:c*d?e\"f<g>h|i\\j";
    MakeValidFileName(name);
    EXPECT_EQ(name, "a-b-c-d-e-f-g-h-i-j");
    EXPECT_EQ(ToSlashPath(".\\song.wav"), "./song.wav");

    TempFolder t;
    // Just the folder has to exist: x.wav was not created. With the folder missing too, the second
    // argument comes back.
    EXPECT_EQ(GetExistingFolder(t.File("x.wav")), t.Path());
    EXPECT_EQ(GetExistingFolder(t.File("no/x.wav"), "keep"), "keep");
    // The long folder is not created on disk, so this covers the text handling alone.
    std::string longPath = t.Path() + "/" + std::string(300, 'd');
    EXPECT_EQ(GetFolderPart(longPath + "/f.wav"), longPath);  // no 260-character cut
}

TEST(FileHelpers, NamesMadeFromOutsideTextHoldNoControlCharacter) {
    // The zero-byte row gives its length, since a plain literal would end at the zero. A C1
    // control in UTF-8 is two bytes but yields one hyphen, so the six bytes c2 80 c2 85 c2 9f
    // become "---". The stray bytes 9c and 85 become one hyphen each, while e9 stays. The no-break
    // space c2 a0 lies just past the C1 range and is kept.
    const struct {
        std::string text, name;
    } cases[] = {
        {"tab\there\nline\rend", "tab-here-line-end"},
        {std::string("nul\0x", 5), "nul-x"},
        {"esc\x1b[31m bell\x07 del\x7f", "esc-[31m bell- del-"},
        // C1 controls as UTF-8: what Latin-1 read as UTF-8 leaves ("Ü" became "Ã" and U+009C).
        {"02 Spoken \xc3\x83\xc2\x9cn", "02 Spoken \xc3\x83-n"},
        {"\xc2\x80\xc2\x85\xc2\x9f", "---"},
        // ...and as stray bytes of a name that is not UTF-8.
        {"Caf\xe9 \x9c\x85", "Caf\xe9 --"},
        // Letters and spaces of every script stay, the no-break space too.
        {"07 Über café \xc2\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8", "07 Über café \xc2\xa0 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.text;
        ReplaceControlCharacters(name);
        EXPECT_EQ(name, c.name) << c.text;
        // The full file-name rule takes the same away, besides the reserved characters.
        std::string valid = c.text + "a/b:c";
        // The added "a/b:c" puts a slash and a colon in each row, the empty one too, so both kinds
        // of replacement run on the same name.
        MakeValidFileName(valid);
        EXPECT_EQ(valid, c.name + "a-b-c") << c.text;
    }
}

TEST(FileHelpers, GuidHasTheSystemForm) {
    std::string g = MakeGuidString();
    // 32 hex digits, four hyphens and two braces make 38.
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g.back(), '}');
    // The digit groups are 8, 4, 4, 4 and 12 long. With the brace at 0 the first hyphen is at 1 +
    // 8 = 9, and the next three follow 5 apart.
    for (std::size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(g[i], '-');
    for (char c : g) EXPECT_TRUE(c == '{' || c == '}' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    EXPECT_NE(g, MakeGuidString());
}

TEST(FileHelpers, FilesAreWrittenReadAndTouched) {
    TempFolder t;
    // Line feeds are written as CR LF, and a last line without an end gets one: 7 characters in,
    // 10 bytes out.
    EXPECT_EQ(WriteTextFile(t.File("a.txt"), "one\ntwo"), 1);
    EXPECT_EQ(ReadFile(t.File("a.txt")), "one\r\ntwo\r\n");
    // A missing folder is a failure; it is not made on the way.
    EXPECT_EQ(WriteTextFile(t.File("missing/a.txt"), "x"), 0);
    // A link left at the name is replaced; what it pointed at stays as it was.
    WriteFile(t.File("victim"), "keep me");
    ASSERT_EQ(::symlink(t.File("victim").c_str(), t.File("b.txt").c_str()), 0);
    EXPECT_EQ(WriteTextFile(t.File("b.txt"), "three"), 1);
    EXPECT_EQ(ReadFile(t.File("b.txt")), "three\r\n");
    EXPECT_EQ(ReadFile(t.File("victim")), "keep me");

    // A failed read must leave the caller's data alone, so a default put there beforehand
    // survives.
    std::string data = "untouched";
    EXPECT_EQ(ReadWholeFile(t.File("none"), data), 0);
    EXPECT_EQ(data, "untouched");
    // The explicit length carries the zero byte into the file; the read must return all three
    // bytes and not stop at it.
    WriteFile(t.File("bin"), std::string("a\0b", 3));
    EXPECT_EQ(ReadWholeFile(t.File("bin"), data), 1);
    EXPECT_EQ(data, std::string("a\0b", 3));

    // Nonzero means failure here, and touching a missing file must not create it.
    EXPECT_NE(TouchFile(t.File("ghost")), 0);
    EXPECT_EQ(FileExistsStr(t.File("ghost")), 0);
    struct stat st {};
    ::stat(t.File("bin").c_str(), &st);
    // Sets access time (first) and modification time (second) back to second 1000, so that the
    // change made by TouchFile shows without waiting for the clock.
    struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ::utimensat(AT_FDCWD, t.File("bin").c_str(), old, 0);
    EXPECT_EQ(TouchFile(t.File("bin")), 0);
    ::stat(t.File("bin").c_str(), &st);
    EXPECT_GT(st.st_mtim.tv_sec, 1000);
    // The access time has to stay. Reading the file between the two steps could move it and spoil
    // this check.
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
}

TEST(FileHelpers, SettingsFolders) {
    TempFolder t;
    // Both variables point into the temporary folder, so the defaults worked out below land there
    // and not in the user's own folders.
    ScopedEnv appdata("APPDATA", t.File("appdata"));
    ScopedEnv home("HOME", t.Path());
    std::string folder;
    // Neither "appdata" nor the product folder was made before, so a valid folder afterwards shows
    // that the call creates both levels.
    EXPECT_EQ(GetProductDataFolder("Veltrano 4", folder), 0);
    EXPECT_EQ(folder, t.File("appdata/Veltrano 4"));
    EXPECT_EQ(IsValidFolderPath(folder), 1);

    const std::string settings = folder + "/Veltrano4.ini";
    // Unset or empty: the launcher's default folder, made; nothing goes loose into the home folder.
    EXPECT_EQ(GetFolderSetting(settings, "Temp"), t.File("Veltrano 4/Temp"));
    EXPECT_EQ(IsValidFolderPath(t.File("Veltrano 4/Temp")), 1);
    // The setting "Sniffer" is stored under the key "SnifferFilePath". An empty value there counts
    // as unset, so the default folder is used.
    vl4::sys::WriteProfileString(kSettingsSection, "SnifferFilePath", std::string(), settings);
    EXPECT_EQ(GetFolderSetting(settings, "Sniffer"), t.File("Veltrano 4/SnifferFiles"));
    // The audio default is the Music folder directly under home, outside the product's folder.
    EXPECT_EQ(GetFolderSetting(settings, "Audio"), t.File("Music"));
    // Stored values come back even though the test made no such folders. One closing slash or
    // backslash is cut, "/" stays whole, and the backslashes inside a drive path are not
    // converted.
    vl4::sys::WriteProfileString(kSettingsSection, "ExportFilePath", std::string("/music/Out/"), settings);
    vl4::sys::WriteProfileString(kSettingsSection, "ProjectFilePath", std::string("/"), settings);
    vl4::sys::WriteProfileString(kSettingsSection, "AudioFilePath", std::string("D:\\Music\\"), settings);
    EXPECT_EQ(GetFolderSetting(settings, "Export"), "/music/Out");
    EXPECT_EQ(GetFolderSetting(settings, "Project"), "/");
    EXPECT_EQ(GetFolderSetting(settings, "Audio"), "D:\\Music");
}

// The owner read from a temp file's name decides what a start may delete:
// only a whole ".part<pid>-" mark counts, and the last one wins.
TEST(FileHelpers, TempFileNamesTellTheirOwner) {
    // An owner of 0 means that the name has no valid mark. "Gig.vlp.part77" lacks the hyphen,
    // "notes.part-3.txt" lacks the digits, and ten digits are refused although the mark is
    // otherwise well formed. What follows the hyphen is free text, as in "part5-1-old".
    const struct {
        const char* name;
        long owner;
    } cases[] = {
        {"Gig.vlp.part123-0", 123},
        {".Take.part77-ab12cd.mp3", 77},
        {"Song.wav.part5-1-old", 5},
        {"a.part12-b.part34-c", 34},
        {"..Take.part9-x.m4a.part41-aac", 41},
        {"notes.part-3.txt", 0},
        {"Gig.vlp.part", 0},
        {"Gig.vlp.part77", 0},
        {"Gig.part1234567890-0", 0},
        {"lplink00001200.sock", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PartFileOwner(c.name), c.owner) << c.name;
    // The name maker and the reader must agree. The mark has to bring its own hyphen, or the added
    // "7" would run on from the process id and the owner would not be found.
    EXPECT_EQ(PartFileOwner(PartFileMark() + "7"), static_cast<long>(::getpid()));
}
