#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>

#include "launcher/SettingsRepair.h"
#include "platform/sys/IniFile.h"
#include "TestSupport.h"

using vl4::launcher::RepairContext;
using vl4::launcher::RepairSettingsText;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

struct Fixture {
    TempFolder root;
    RepairContext context;
    Fixture() {
        QDir d(QString::fromStdString(root.Path()));
        for (const char* f : {"home", "prog", "cwd", "cwd/b", "tools", "exists", "has=eq", "music"}) d.mkpath(f);
        context.settingsPath = QString::fromStdString(root.File("Veltrano4.ini"));
        context.homeFolder = QString::fromStdString(root.File("home"));
        context.programFolder = QString::fromStdString(root.File("prog"));
        context.currentFolder = QString::fromStdString(root.File("cwd"));
    }
    std::string P(const std::string& rel) const { return root.File(rel); }
};

struct LineCase {
    const char* name;
    std::string line;      // @ is replaced by the fixture's root
    std::string expected;  // "" = unchanged
};

// Every folder and tool entry but TempFilePath and AudioFilePath, each naming an existing folder.
std::string AllOtherEntries(const Fixture& f) {
    return "ProjectFilePath=" + f.P("exists") + "\nExportFilePath=" + f.P("exists") + "\nSnifferFilePath=" +
           f.P("exists") + "\nFFMpegExe=" + f.P("tools/ffmpeg") + "\nFFPlayExe=" + f.P("tools/ffplay") +
           "\nFAACExe=" + f.P("tools/faac") + "\nYTDLExe=" + f.P("tools/run") + "\nFFMpegAud=-vn\nAudioFilePath=" +
           f.P("music") + "\n";
}

std::string ToCrLf(const std::string& lf) {
    std::string out;
    for (char ch : lf) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

std::string Fill(std::string text, const Fixture& f) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, f.root.Path());
    return text;
}

}  // namespace

TEST(SettingsRepair, EachLineAsThePartsGiveIt) {
    const LineCase cases[] = {
        {"stale project folder gets the default", "ProjectFilePath=@/old/Projects",
         "ProjectFilePath=@/home/Veltrano 4/Projects"},
        {"stale audio folder", "AudioFilePath=@/gone", "AudioFilePath=@/home/Music"},
        {"stale export folder", "ExportFilePath=@/gone", "ExportFilePath=@/home/Veltrano 4/Exports"},
        {"stale sniffer folder", "SnifferFilePath=@/gone", "SnifferFilePath=@/home/Veltrano 4/SnifferFiles"},
        {"stale temp folder", "TempFilePath=@/gone/", "TempFilePath=@/home/Veltrano 4/Temp"},
        {"existing folder stays", "AudioFilePath=@/music", ""},
        {"existing folder with trailing separator stays", "AudioFilePath=@/music/", ""},
        {"tool whose folder exists stays, file missing", "FFMpegExe=@/tools/ffmpeg", ""},
        {"tool whose folder is gone", "FFMpegExe=@/gone/ffmpeg", "FFMpegExe=@/prog/ffmpeg"},
        {"ffplay default", "FFPlayExe=@/gone/ffplay", "FFPlayExe=@/prog/ffplay"},
        {"faac default", "FAACExe=@/gone/faac", "FAACExe=@/prog/faac"},
        {"downloader default", "YTDLExe=@/gone/yt", "YTDLExe=@/prog/run"},
        {"relative tool resolved against the current folder", "FFMpegExe=b/ffmpeg", ""},
        {"relative tool in a missing folder", "FFMpegExe=nowhere/ffmpeg", "FFMpegExe=@/prog/ffmpeg"},
        {"relative folder that exists", "TempFilePath=b", ""},
        {"empty folder value names the current folder", "TempFilePath=", ""},
        {"blank before = is not the key", "AudioFilePath =@/gone", ""},
        {"other letter case is not the key", "audiofilepath=@/gone", ""},
        {"unknown key", "FFMpegAud=-vn -ar 44100", ""},
        // The program reads the first section of its name, empty here: that one gets the entries.
        {"a second header of the section", "[Veltrano 4]",
         "AudioFilePath=@/home/Music\r\nProjectFilePath=@/home/Veltrano 4/Projects\r\nExportFilePath=@/home/Veltrano "
         "4/Exports\r\nSnifferFilePath=@/home/Veltrano 4/SnifferFiles\r\nTempFilePath=@/home/Veltrano 4/Temp\r\n"
         "FFMpegExe=@/prog/ffmpeg\r\nFFPlayExe=@/prog/ffplay\r\nFAACExe=@/prog/faac\r\nYTDLExe=@/prog/run\r\n"
         "FFMpegAud=-vn -acodec pcm_s16le -ar 44100 -ac 2\r\n[Veltrano 4]"},
        {"folder whose name holds = is judged whole", "ProjectFilePath=@/has=eq", ""},
        {"backslashes are just characters", "AudioFilePath=C:\\Music", "AudioFilePath=@/home/Music"},
    };
    Fixture f;
    // Every entry follows, valid, so that only the line of the case can change.
    const std::string rest = ToCrLf(AllOtherEntries(f)) + "TempFilePath=" + f.P("exists");
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string in = "[Veltrano 4]\r\n" + Fill(c.line, f) + "\r\nOther=1\r\n" + rest + "\r\n";
        QByteArray out = RepairSettingsText(QByteArray::fromStdString(in), f.context);
        if (c.expected.empty()) {
            EXPECT_TRUE(out.isNull()) << out.toStdString();
        } else {
            EXPECT_EQ(out.toStdString(), "[Veltrano 4]\r\n" + Fill(c.expected, f) + "\r\nOther=1\r\n" + rest);
        }
    }
}

TEST(SettingsRepair, RewriteJoinsWithCrLfWithoutFinalLineEndAndKeepsOtherBytes) {
    Fixture f;
    // LF-only lines, a blank line, bytes that are not UTF-8, a final line end.
    std::string in = "[Veltrano 4]\n\nName=\xE9\xFF raw\nTempFilePath=" + f.P("gone") + "\nLast=1\n" + AllOtherEntries(f);
    WriteFile(f.P("Veltrano4.ini"), in);
    vl4::launcher::repairDefaultFileLocations(f.context);
    EXPECT_EQ(ReadFile(f.P("Veltrano4.ini")), "[Veltrano 4]\r\n\r\nName=\xE9\xFF raw\r\nTempFilePath=" +
                                                  f.P("home") + "/Veltrano 4/Temp\r\nLast=1\r\n" +
                                                  ToCrLf(AllOtherEntries(f)).substr(0, ToCrLf(AllOtherEntries(f)).size() - 2));
    // The default folder is created, so that the program can start in it.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(f.P("home/Veltrano 4/Temp"))).isDir());
    // No stray new file is left beside it.
    EXPECT_EQ(QDir(QString::fromStdString(f.root.Path())).entryList(QDir::Files).size(), 1);
}

TEST(SettingsRepair, FileWithoutStaleOrMissingEntryKeepsItsBytes) {
    Fixture f;
    std::string in = "[Veltrano 4]\nAudioFilePath=" + f.P("music") + "\r\nFFMpegAud=x\r\n" + AllOtherEntries(f) +
                     "TempFilePath=" + f.P("exists") + "\n";
    WriteFile(f.P("Veltrano4.ini"), in);
    vl4::launcher::repairDefaultFileLocations(f.context);
    EXPECT_EQ(ReadFile(f.P("Veltrano4.ini")), in);
}

TEST(SettingsRepair, EmptyOrDamagedFilesGetTheirEntriesBack) {
    struct Case {
        const char* what;
        std::string text;
        std::string keptAtStart;  // bytes of the old file that stay in front
    } cases[] = {
        {"empty", "", ""},
        {"garbage without the section", std::string("\x00\x01garbage\xff\n[EQProPresets]\nPreset0=1\n", 30),
         std::string("\x00\x01garbage\xff\r\n[EQProPresets]\r\nPreset0=1", 29)},
        {"section without entries", "[veltrano 4]\r\nalwaysontop=1\r\n", "[veltrano 4]"},
    };
    for (const Case& c : cases) {
        Fixture f;
        WriteFile(f.P("Veltrano4.ini"), c.text);
        vl4::launcher::repairDefaultFileLocations(f.context);
        const std::string out = ReadFile(f.P("Veltrano4.ini"));
        EXPECT_EQ(out.substr(0, c.keptAtStart.size()), c.keptAtStart) << c.what;
        const std::string ini = f.P("Veltrano4.ini");
        const auto read = [&](const char* key) { return vl4::sys::GetProfileString("Veltrano 4", key, "?", ini); };
        EXPECT_EQ(read("TempFilePath"), f.P("home") + "/Veltrano 4/Temp") << c.what;
        EXPECT_EQ(read("ProjectFilePath"), f.P("home") + "/Veltrano 4/Projects") << c.what;
        EXPECT_EQ(read("AudioFilePath"), f.P("home") + "/Music") << c.what;
        EXPECT_EQ(read("FFMpegExe"), f.P("prog") + "/ffmpeg") << c.what;
        EXPECT_EQ(read("YTDLExe"), f.P("prog") + "/run") << c.what;
        EXPECT_EQ(read("FFMpegAud"), "-vn -acodec pcm_s16le -ar 44100 -ac 2") << c.what;
        for (const char* folder : {"home/Music", "home/Veltrano 4/Projects", "home/Veltrano 4/Exports",
                                   "home/Veltrano 4/SnifferFiles", "home/Veltrano 4/Temp"})
            EXPECT_TRUE(QFileInfo(QString::fromStdString(f.P(folder))).isDir()) << c.what << " " << folder;
        // A second run finds nothing to add.
        vl4::launcher::repairDefaultFileLocations(f.context);
        EXPECT_EQ(ReadFile(ini), out) << c.what;
    }
}

// The program's section header is read up to its line's end when its closing
// bracket is lost; the repair puts the bracket back and keeps every entry that
// section holds. Only the first section of that name counts, as for the main
// program, so entries in a later one do not stand in for those it lacks.
TEST(SettingsRepair, AProgramSectionHeaderWithoutItsBracketIsPutRight) {
    Fixture f;
    // Every entry, valid: the user's values.
    const std::string entries = AllOtherEntries(f) + "TempFilePath=" + f.P("exists") + "\n";
    const std::string entriesRewritten = ToCrLf(entries).substr(0, ToCrLf(entries).size() - 2);
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // "" = not compared byte for byte
        bool usersValues;      // else the defaults are read
    } cases[] = {
        {"every entry under it", "[Veltrano 4\n" + entries, "[Veltrano 4]\r\n" + entriesRewritten, true},
        {"other letter case and blanks", "[veltrano 4  \n" + entries, "[veltrano 4]\r\n" + entriesRewritten, true},
        {"blanks inside whole brackets are no damage", "[ Veltrano 4 ]\n" + entries, "[ Veltrano 4 ]\n" + entries,
         true},
        {"nothing under it", "[Veltrano 4\r\n", "", false},
        {"entries only in a later section of that name", "[Veltrano 4\r\n\r\n[Veltrano 4]\r\n" + entries, "", false},
    };
    const std::string ini = f.P("Veltrano4.ini");
    const auto read = [&](const char* key) { return vl4::sys::GetProfileString("Veltrano 4", key, "?", ini); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(ini, c.text);
        vl4::launcher::repairDefaultFileLocations(f.context);
        const std::string out = ReadFile(ini);
        if (!c.expected.empty()) EXPECT_EQ(out, c.expected);
        EXPECT_NE(out.substr(0, out.find('\n')).find(']'), std::string::npos) << out;
        // What the main program reads from it.
        EXPECT_EQ(read("TempFilePath"), c.usersValues ? f.P("exists") : f.P("home") + "/Veltrano 4/Temp");
        EXPECT_EQ(read("FFMpegExe"), c.usersValues ? f.P("tools/ffmpeg") : f.P("prog") + "/ffmpeg");
        EXPECT_EQ(read("FFMpegAud"), c.usersValues ? "-vn" : "-vn -acodec pcm_s16le -ar 44100 -ac 2");
        // A second run finds nothing more to do.
        vl4::launcher::repairDefaultFileLocations(f.context);
        EXPECT_EQ(ReadFile(ini), out);
    }
}

// The folders made for the settings are writable by the user alone, also
// under a umask that leaves the group write access (as Debian gives users with
// a group of their own): the main program refuses such a temp folder.
TEST(SettingsRepair, FoldersMadeAreWritableByTheUserAlone) {
    Fixture f;
    WriteFile(f.P("Veltrano4.ini"), "");
    const mode_t old = ::umask(002);
    vl4::launcher::repairDefaultFileLocations(f.context);
    ::umask(old);
    for (const char* folder : {"home/Veltrano 4", "home/Veltrano 4/Temp", "home/Veltrano 4/Projects", "home/Music"}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.P(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder;
    }
}

TEST(SettingsRepair, MissingFileIsNotCreated) {
    Fixture f;
    vl4::launcher::repairDefaultFileLocations(f.context);
    EXPECT_FALSE(QFileInfo::exists(f.context.settingsPath));
}

TEST(SettingsRepair, UnwritableFolderKeepsTheOldContent) {
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        Fixture f;
        vl4::test::FullableFolder ro;
        std::string in = "TempFilePath=" + f.P("gone") + "\n";
        WriteFile(ro.File("Veltrano4.ini"), in);
        if (full) ro.Fill(); else ro.Lock();
        f.context.settingsPath = QString::fromStdString(ro.File("Veltrano4.ini"));
        vl4::launcher::repairDefaultFileLocations(f.context);
        ro.Release();
        EXPECT_EQ(ReadFile(ro.File("Veltrano4.ini")), in);
    }
}

// The program itself: repairs the file named by APPDATA, starts the main program
// beside it (a stand-in script here) and ends with 0, also without a settings file.
TEST(Launcher, RepairsThenStartsTheMainProgramBesideItAndExitsZero) {
    // Test programs live in build/tests, the programs in build/bin.
    const QString bin = qEnvironmentVariableIsSet("VL4_BIN_DIR") ? qEnvironmentVariable("VL4_BIN_DIR")
                                                                 : QCoreApplication::applicationDirPath() + "/../bin";
    for (bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings);
        TempFolder t;
        QDir d(QString::fromStdString(t.Path()));
        d.mkpath("app/Veltrano 4");
        d.mkpath("prog");
        d.mkpath("home");
        const QString launcher = QString::fromStdString(t.File("prog/Veltrano4Launch"));
        ASSERT_TRUE(QFile::copy(bin + "/Veltrano4Launch", launcher));
        const std::string marker = t.File("started");
        // The stand-in writes its mark whole (a rename), so the test never reads it half made.
        WriteFile(t.File("prog/Veltrano4"),
                  "#!/bin/sh\necho \"$#\" > '" + marker + ".new' && mv '" + marker + ".new' '" + marker + "'\n");
        QFile::setPermissions(QString::fromStdString(t.File("prog/Veltrano4")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string ini = t.File("app/Veltrano 4/Veltrano4.ini");
        if (withSettings) WriteFile(ini, "[Veltrano 4]\r\nFFMpegExe=/no/such/folder/ffmpeg\r\nFFMpegAud=-vn\r\n");

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", QString::fromStdString(t.File("app")));
        env.insert("HOME", QString::fromStdString(t.File("home")));
        p.setProcessEnvironment(env);
        p.start(launcher, {});
        ASSERT_TRUE(p.waitForFinished(vl4::test::kWaitDeadlineMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        // The main program runs on after the launcher has ended: a generous deadline for it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!QFileInfo::exists(QString::fromStdString(marker)) && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(25);
        EXPECT_EQ(ReadFile(marker), "0\n");  // started without arguments, as the launcher was
        if (withSettings)
            EXPECT_EQ(vl4::sys::GetProfileString("Veltrano 4", "FFMpegExe", "", ini), t.File("prog") + "/ffmpeg");
        else
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(ini)));
    }
}

// A settings file that never ends (a link to /dev/zero) or is far too large
// to be settings is read no further than settings can be: the launcher leaves
// it alone, starts the main program (which says why it cannot read it) and ends.
TEST(Launcher, EndlessOrHugeSettingsFileIsLeftAloneAndTheMainProgramStarts) {
    const QString bin = qEnvironmentVariableIsSet("VL4_BIN_DIR") ? qEnvironmentVariable("VL4_BIN_DIR")
                                                                 : QCoreApplication::applicationDirPath() + "/../bin";
    for (const char* kind : {"a file of 64 MB", "a link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        TempFolder t;
        QDir d(QString::fromStdString(t.Path()));
        d.mkpath("app/Veltrano 4");
        d.mkpath("prog");
        d.mkpath("home");
        const QString launcher = QString::fromStdString(t.File("prog/Veltrano4Launch"));
        ASSERT_TRUE(QFile::copy(bin + "/Veltrano4Launch", launcher));
        const std::string marker = t.File("started");
        WriteFile(t.File("prog/Veltrano4"),
                  "#!/bin/sh\necho \"$#\" > '" + marker + ".new' && mv '" + marker + ".new' '" + marker + "'\n");
        QFile::setPermissions(QString::fromStdString(t.File("prog/Veltrano4")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const std::string ini = t.File("app/Veltrano 4/Veltrano4.ini");
        if (std::string(kind) == "a link to /dev/zero") {
            ASSERT_EQ(::symlink("/dev/zero", ini.c_str()), 0);
        } else {
            WriteFile(ini, "");
            ASSERT_EQ(::truncate(ini.c_str(), 64 << 20), 0);
        }
        struct stat before {};
        ASSERT_EQ(::lstat(ini.c_str(), &before), 0);

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", QString::fromStdString(t.File("app")));
        env.insert("HOME", QString::fromStdString(t.File("home")));
        p.setProcessEnvironment(env);
#if !defined(__SANITIZE_ADDRESS__)
        // A launcher that reads without bound runs out of this much memory
        // quickly instead of taking the machine's.
        p.setChildProcessModifier([] {
            const rlimit limit{1ul << 30, 1ul << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#endif
        p.start(launcher, {});
        ASSERT_TRUE(p.waitForFinished(vl4::test::kWaitDeadlineMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!QFileInfo::exists(QString::fromStdString(marker)) && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(25);
        EXPECT_EQ(ReadFile(marker), "0\n");
        struct stat after {};
        ASSERT_EQ(::lstat(ini.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}
