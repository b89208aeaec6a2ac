/*
 * Checks how a path is cut into name, base name and extension, how the file type is told from the
 * extension, and how the project, source and audio paths are held together. The path rules run
 * through tables of cases. CProjectPaths is driven as one sequence: empty, filled, then reset.
 */
#include <gtest/gtest.h>

#include "songfiles/FilePath.h"
#include "songfiles/ProjectPaths.h"

// A file name needs a slash before it, so "A.WAV" has none, while the extension is whatever
// follows the last dot of the whole path. In "/my.folder/noext" that dot lies in the folder, which
// gives the extension "folder/noext" and an empty base name.
TEST(FilePath, NamesAndExtensions) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* baseName;
        const char* extension;
    } cases[] = {
        {"/Songs/A.wav", "A.wav", "A", "wav"},
        {"/Songs/My.Song.mp3", "My.Song.mp3", "My.Song", "mp3"},
        {"A.WAV", "(unknown)", "(unknown)", "wav"},
        {"/Songs/noext", "noext", "(unknown)", "(unknown)"},
        {"/my.folder/noext", "noext", "", "folder/noext"},
        {".hidden", "(unknown)", "(unknown)", "hidden"},
        {"/p/|Untitled.vlp|", "|Untitled.vlp|", "|Untitled", "vlp|"},
    };
    for (const Case& c : cases) {
        CFilePath p(c.path);
        EXPECT_EQ(p.GetFileName(false), c.fileName) << c.path;
        EXPECT_EQ(p.GetBaseName(), c.baseName) << c.path;
        EXPECT_EQ(p.GetLowerExtension(), c.extension) << c.path;
        EXPECT_EQ(p.Length(), static_cast<int>(std::string(c.path).size()));
    }
    EXPECT_EQ(CFilePath("/p/|Untitled.vlp|").GetFileName(true), "Untitled.vlp");
    EXPECT_EQ(ApplyUntitledRule("/p/|Untitled.vlp|", true), "/p/Untitled.vlp");
    EXPECT_EQ(ApplyUntitledRule("/p/|Untitled.vlp|", false), "/p/|Untitled.vlp|");
    EXPECT_EQ(FormatStepNumber(4), "000004");
    // Six digits is a minimum width: a longer number is written whole, not cut.
    EXPECT_EQ(FormatStepNumber(1000000), "1000000");
}

TEST(FilePath, TypeTests) {
    struct Case {
        const char* path;
        // The columns are not exclusive: an mp4 counts as both audio and video.
        int wav, audio, video, mp4;
    } cases[] = {
        {"/a/x.wav", 1, 1, 0, 0}, {"/a/x.MP3", 0, 1, 0, 0}, {"/a/x.mp4", 0, 1, 1, 1}, {"/a/x.Mp4", 0, 1, 1, 1},
        {"/a/x.aiff", 0, 1, 0, 0}, {"/a/x.MP2", 0, 1, 0, 0}, {"/a/x.aif", 0, 1, 0, 0}, {"/a/x.FLAC", 0, 1, 0, 0}, {"/a/x.rm", 0, 0, 1, 0},
        {"/a/x.m4v", 0, 0, 1, 0}, {"/a/x.txt", 0, 0, 0, 0}, {"/a/x", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CFilePath p(c.path);
        EXPECT_EQ(p.IsWavFile(), c.wav) << c.path;
        EXPECT_EQ(p.IsAudioFileType(), c.audio) << c.path;
        EXPECT_EQ(p.IsVideoFileType(), c.video) << c.path;
        EXPECT_EQ(p.IsMp4File(), c.mp4) << c.path;
    }
}

// Unlike GetLowerExtension, a dot in a folder name does not count here, so "/p.psj/song" is Media.
TEST(FilePath, OpenKindIsTheFileNamesExtensionInAnyCase) {
    EXPECT_EQ(OpenKindOf("/p/song.vlp"), OpenKind::Project);
    EXPECT_EQ(OpenKindOf("/p/song.VLP"), OpenKind::Project);
    EXPECT_EQ(OpenKindOf("/p/song.Psj"), OpenKind::Portable);
    EXPECT_EQ(OpenKindOf("/p/take.vlp.backup/song.wav"), OpenKind::Media);
    EXPECT_EQ(OpenKindOf("/p/song.vlp.wav"), OpenKind::Media);
    EXPECT_EQ(OpenKindOf("/p.psj/song"), OpenKind::Media);
}

TEST(ProjectPaths, UntitledWorkspaceAndReset) {
    CProjectPaths paths;
    EXPECT_EQ(paths.GetProjectPath(true), "(unknown)");
    paths.SetProjectPath("/proj/|Untitled.vlp|");
    paths.SetSourcePath("/music/Song.mp3");
    paths.SetAudioPath("/proj/Song-Copy000001.wav");
    EXPECT_TRUE(paths.IsUntitled());
    EXPECT_EQ(paths.GetProjectPath(true), "Untitled.vlp");
    EXPECT_EQ(paths.GetProjectPath(false), "|Untitled.vlp|");
    EXPECT_EQ(paths.GetProjectFullPath(true), "/proj/Untitled.vlp");
    EXPECT_EQ(paths.GetSourceTitle(), "Song.mp3");
    EXPECT_EQ(paths.GetAudioBaseName(), "Song-Copy000001");
    paths.Reset();
    // After a reset the name getter answers "(unknown)", but GetAudioPath answers an empty string.
    EXPECT_EQ(paths.GetProjectPath(true), "(unknown)");
    EXPECT_EQ(paths.GetAudioPath(), "");
}
