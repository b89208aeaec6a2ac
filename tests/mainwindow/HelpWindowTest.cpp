// The Help menu opens the installed help pages and the About box; the Sniffer
// menu shows one capture window at a time; the install step gives the desktop
// valid entries for the four programs, our icons and the project types.
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <rubberband/RubberBandStretcher.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/FilePath.h"
#include "platform/ui/MessageSink.h"
#include "tools/HyperLink.h"
#include "tools/VeltranoAboutDlg.h"

using vl4::test::TempFolder;

namespace {

// Runs the install step with its folders in `root`; the exit code.
int InstallDesktop(const TempFolder& root) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", QString::fromStdString(root.File("config")));
    env.insert("XDG_DATA_HOME", QString::fromStdString(root.File("share")));
    p.setProcessEnvironment(env);
    p.start("bash", {VL4_TEST_SOURCE_DIR "/scripts/install-desktop", VL4_TEST_BIN_DIR});
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
}

// A started main window whose settings folder the install step filled.
struct HelpWindow {
    TempFolder root;
    vl4::test::ScopedEnv appdata{"APPDATA", root.File("config")};
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    std::vector<QStringList> started;
    HelpWindow() {
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        EXPECT_EQ(InstallDesktop(root), 0);
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, fakes.Services());
        dlg->Seams().startProgram = [this](const QString& program, const QStringList& args) {
            started.push_back(QStringList{program} + args);
        };
        dlg->Seams().menuRunner = [](QMenu*, int) { return 0; };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }
    // The File menu opened and closed without a command: the window is in its open-menu state.
    void OpenMenu() {
        QTest::mouseClick(dlg->Control(1006), Qt::LeftButton);
        ASSERT_TRUE(dlg->MenuOpen());
    }
    void Command(int id) { vl4::ui::SendMessage(dlg.get(), vl4::mw::kWmCommand, static_cast<unsigned>(id), 0); }
    std::string DataFolder() const { return root.File("config") + "/Veltrano 4"; }
};

std::string ReadText(const std::string& path) {
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

}  // namespace

TEST(HelpMenu, EachPageOpensInTheDesktopsBrowserFromItsItem) {
    HelpWindow w;
    const struct {
        int id;
        const char* page;
        const char* section;  // empty: the page's path itself
        const char* heading;
    } cases[] = {
        {2501, "qsg4.html", "", "Veltrano 4 Quick Start Guide"},
        {2502, "ug4.html", "", "Veltrano 4 User Guide"},
        {2503, "ug4.html", "lessons", "Lessons: practising step by step"},
        {2504, "ug4.html", "help", "Questions and problems"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        w.started.clear();
        w.OpenMenu();
        w.Command(c.id);
        ASSERT_EQ(w.started.size(), 1u);
        ASSERT_EQ(w.started[0].size(), 2);
        EXPECT_EQ(w.started[0][0], "xdg-open");
        const QString target = w.started[0][1];
        const std::string page = w.DataFolder() + "/" + c.page;
        if (*c.section) {
            const QUrl url(target);
            EXPECT_EQ(url.toLocalFile().toStdString(), page);
            EXPECT_EQ(url.fragment().toStdString(), c.section);
            EXPECT_NE(ReadText(page).find(std::string("id=\"") + c.section + "\""), std::string::npos);
        } else {
            EXPECT_EQ(target.toStdString(), page);
        }
        // The installed page is there, with its stylesheet.
        EXPECT_NE(ReadText(page).find(c.heading), std::string::npos);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(w.DataFolder() + "/help.css")));
        EXPECT_FALSE(w.dlg->MenuOpen());
    }
    // The equaliser window's help page is installed beside them.
    EXPECT_NE(ReadText(w.DataFolder() + "/eqhelp.html").find("The Equaliser"), std::string::npos);
}

TEST(HelpMenu, AboutBoxShowsTheProgramAndEngineVersions) {
    HelpWindow w;
    std::string versionText, caption;
    std::vector<std::string> linkTargets;
    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        caption = d->windowTitle().toStdString();
        if (auto* about = dynamic_cast<VeltranoAboutDlg*>(d)) {
            versionText = about->VersionLabel()->text().toStdString();
            for (int id : {4501, 4502, 4503}) linkTargets.push_back(about->Link(id)->GetURL().toStdString());
        }
        return 1;
    };
    w.OpenMenu();
    w.Command(2508);
    EXPECT_EQ(caption, "About Veltrano...");
    EXPECT_EQ(versionText, std::string("Veltrano 4 - Version ") + VL4_VERSION_TEXT +
                               "\nAudio Engine Version: Rubber Band Library " RUBBERBAND_VERSION);
    EXPECT_FALSE(w.dlg->MenuOpen());
    // Every link points at an installed page.
    for (const std::string& t : linkTargets) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(QFile::exists(QUrl(QString::fromStdString(t)).toLocalFile()));
    }
}

TEST(SnifferMenu, AtMostOneCaptureWindowIsVisible) {
    const struct {
        std::vector<int> commands;
        bool sniffedVisible, videoVisible;
    } cases[] = {
        {{2401}, true, false},
        {{2401, 2401}, false, false},
        {{2402}, false, true},
        {{2401, 2402}, false, true},
        {{2402, 2401}, true, false},
        {{2402, 2402, 2401}, true, false},
        {{2401, 2402, 2402}, false, false},
    };
    HelpWindow w;
    w.dlg->show();
    QWidget* sniffed = w.dlg->ToolWindow(CVeltrano4Dlg::kSniffedMediaWindow);
    QWidget* video = w.dlg->ToolWindow(CVeltrano4Dlg::kVideoPageWindow);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.commands));
        sniffed->hide();
        video->hide();
        for (int id : c.commands) {
            w.OpenMenu();
            w.Command(id);
            EXPECT_FALSE(w.dlg->MenuOpen());
        }
        EXPECT_EQ(sniffed->isVisible(), c.sniffedVisible);
        EXPECT_EQ(video->isVisible(), c.videoVisible);
    }
}

TEST(DesktopEntries, ValidEntriesWithOurIconsAndTheProjectTypes) {
    TempFolder root;
    // An entry for the page editor left by an earlier install goes.
    std::filesystem::create_directories(root.File("share/applications"));
    vl4::test::WriteFile(root.File("share/applications/lyrapane.desktop"), "[Desktop Entry]\n");
    ASSERT_EQ(InstallDesktop(root), 0);
    const std::string share = root.File("share");
    const std::string validator = QStandardPaths::findExecutable("desktop-file-validate").toStdString();
    const struct {
        const char* file;
        const char* program;
        const char* icon;
        bool opensFiles;
    } entries[] = {{"veltrano4.desktop", "Veltrano4", "veltrano4", true},
                   {"veltrano4-launch.desktop", "Veltrano4Launch", "veltrano4-launch", true},
                   {"ferrovane.desktop", "Ferrovane", "ferrovane", false}};
    // The page editor is started by the main program, whose song its pages belong to.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(share + "/applications/lyrapane.desktop")));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.file);
        const std::string path = share + "/applications/" + e.file;
        const std::string text = ReadText(path);
        ASSERT_FALSE(text.empty());
        if (!validator.empty()) {
            QProcess v;
            v.start(QString::fromStdString(validator), {QString::fromStdString(path)});
            ASSERT_TRUE(v.waitForFinished(30000));
            EXPECT_EQ(v.exitCode(), 0) << v.readAllStandardOutput().toStdString();
        }
        const std::string program = std::string(VL4_TEST_BIN_DIR) + "/" + e.program;
        EXPECT_NE(text.find("Exec=\"" + program + "\""), std::string::npos);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(program)));
        EXPECT_NE(text.find(std::string("Icon=") + e.icon + "\n"), std::string::npos);
        const std::string svg = ReadText(share + "/icons/hicolor/scalable/apps/" + e.icon + ".svg");
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_EQ(text.find("application/x-veltrano-project;") != std::string::npos, e.opensFiles);
    }
    const std::string main = ReadText(share + "/applications/veltrano4.desktop");
    EXPECT_NE(main.find("application/x-veltrano-portable-project;"), std::string::npos);
    // The shared MIME database learns the two project types by their endings.
    const std::string mime = ReadText(share + "/mime/packages/veltrano4.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.vlp\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.psj\"/>"), std::string::npos);
    if (!QStandardPaths::findExecutable("update-mime-database").isEmpty()) {
        const std::string globs = ReadText(share + "/mime/globs2");
        EXPECT_NE(globs.find("application/x-veltrano-project:*.vlp"), std::string::npos);
        EXPECT_NE(globs.find("application/x-veltrano-portable-project:*.psj"), std::string::npos);
    }
}

// "Open With" offers the main program for the media it opens and for nothing it
// refuses: a type is offered only when the program opens every file the shared
// MIME database names that type, and every file of every type under it (the
// desktop offers a program for the types under those it names too). A name
// pattern counts for a type when no other type has it with a greater weight
// (the database gives "*.ass" to subtitles, not to AAC sound).
TEST(DesktopEntries, OpenWithListsOnlyTypesWhoseEveryEndingTheProgramOpens) {
    QStringList globFiles, subclassFiles;
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (QFile::exists(dir + "/mime/globs2")) globFiles << dir + "/mime/globs2";
        if (QFile::exists(dir + "/mime/subclasses")) subclassFiles << dir + "/mime/subclasses";
    }
    if (globFiles.isEmpty()) GTEST_SKIP() << "no shared MIME database";
    TempFolder root;
    ASSERT_EQ(InstallDesktop(root), 0);
    const std::string main = ReadText(root.File("share/applications/veltrano4.desktop"));
    const std::size_t at = main.find("\nMimeType=");
    ASSERT_NE(at, std::string::npos);
    const std::string listed = main.substr(at + 10, main.find('\n', at + 1) - at - 10);
    // The name patterns of each type with their weights, and the types under each, as the database gives them.
    std::map<std::string, std::map<std::string, int>> weighted;
    std::map<std::string, int> heaviest;
    std::map<std::string, std::set<std::string>> under;
    for (const QString& file : globFiles) {
        std::istringstream globs(ReadText(file.toStdString()));
        for (std::string line; std::getline(globs, line);) {
            if (line.empty() || line[0] == '#') continue;
            const std::size_t a = line.find(':'), b = line.find(':', a + 1);
            const int weight = std::stoi(line.substr(0, a));
            const std::string pattern = QString::fromStdString(line.substr(b + 1, line.find(':', b + 1) - b - 1))
                                            .toLower()
                                            .toStdString();
            weighted[line.substr(a + 1, b - a - 1)][pattern] = weight;
            heaviest[pattern] = std::max(heaviest[pattern], weight);
        }
    }
    std::map<std::string, std::set<std::string>> patterns;
    for (const auto& [type, ps] : weighted)
        for (const auto& [pattern, weight] : ps)
            if (weight == heaviest[pattern]) patterns[type].insert(pattern);
    for (const QString& file : subclassFiles) {
        std::istringstream lines(ReadText(file.toStdString()));
        for (std::string child, parent; lines >> child >> parent;) under[parent].insert(child);
    }
    // Whether the program opens a file of a name the pattern matches: "[0-9][0-9][0-9].vdr" gives "000.vdr".
    auto opens = [](const std::string& pattern) {
        std::string name;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '*') name += "song";
            else if (pattern[i] == '?') name += 'x';
            else if (pattern[i] == '[') {
                const std::size_t close = pattern.find(']', i + 2);
                if (close == std::string::npos) return false;
                name += pattern[i + 1];
                i = close;
            } else name += pattern[i];
        }
        const CFilePath path("/music/" + name);
        return path.IsAudioFileType() || path.IsVideoFileType();
    };
    // The patterns the program refuses among those of a type and of every type under it.
    std::function<std::set<std::string>(const std::string&, std::set<std::string>&)> refused =
        [&](const std::string& type, std::set<std::string>& visited) {
            std::set<std::string> out;
            if (!visited.insert(type).second) return out;
            for (const std::string& p : patterns[type])
                if (!opens(p)) out.insert(type + " " + p);
            for (const std::string& child : under[type]) out.merge(refused(child, visited));
            return out;
        };
    std::set<std::string> types;
    std::istringstream in(listed);
    for (std::string type; std::getline(in, type, ';');) {
        types.insert(type);
        if (type.rfind("application/x-veltrano", 0) == 0) continue;
        std::set<std::string> visited;
        EXPECT_EQ(refused(type, visited), std::set<std::string>{}) << type << " covers files the program refuses";
    }
    // Every type whose files the program all opens is offered.
    for (const auto& [type, ps] : patterns) {
        bool some = false;
        for (const std::string& p : ps) some = some || opens(p);
        std::set<std::string> visited;
        if (some && refused(type, visited).empty()) EXPECT_EQ(types.count(type), 1u) << type;
    }
    // The songs musicians start the program on from the file manager.
    for (const char* type : {"audio/mpeg", "audio/mp4", "audio/aac", "audio/x-wav", "audio/flac", "audio/ogg",
                             "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/x-aiff", "audio/x-ms-wma", "video/mp4",
                             "video/x-msvideo", "video/mpeg", "video/x-flv", "video/ogg", "video/x-ms-wmv",
                             "application/vnd.rn-realmedia"})
        if (weighted.count(type)) {
            EXPECT_EQ(types.count(type), 1u) << type;
        }
}
