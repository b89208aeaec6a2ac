// The "Recently Sniffed Media" window without live capture: media reported as
// an engine reports them (from another thread), served from 127.0.0.1, then
// downloaded, imported (a hook of the test), removed; the buttons, the state
// icons, the Preview rule and the layout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "capture/SnifferWindowMainDlg.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"

namespace {

struct SniffedWindow {
    vl4::test::TempFolder root;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    int saveQuestions = 0, importAnswer = 1;
    std::vector<std::string> openRequests;  // the audio files the window asked to open
    std::vector<std::string> imported;
    vl4::test::LocalHttpServer server{[](const vl4::test::HttpRequest& r) {
        vl4::test::HttpResponse out;
        out.body = std::string(300000, r.target.find("b.flv") != std::string::npos ? 'b' : 'a');
        if (r.target.rfind("/gone", 0) == 0) {
            out.status = 404;
            out.reason = "Not Found";
            out.body = "<html>gone</html>";
        }
        return out;
    }};
    std::unique_ptr<SnifferWindowMainDlg> window;

    SniffedWindow() {
        const std::string settings = root.File("settings.ini");
        std::filesystem::create_directories(root.File("sniffer"));
        vl4::sys::WriteProfileString(kSettingsSection, "SnifferFilePath", root.File("sniffer"), settings);
        vl4::sys::WriteProfileString(kSettingsSection, "ProjectFilePath", root.Path(), settings);
        SnifferMainHooks hooks;
        hooks.promptSaveProject = [this] { return ++saveQuestions, 1; };
        hooks.importMedia = [this](QWidget*, const std::string& media, const std::string& audio, const std::string&) {
            imported.push_back(media);
            if (importAnswer == 1) std::filesystem::copy_file(media, audio, std::filesystem::copy_options::overwrite_existing);
            return importAnswer;
        };
        hooks.openDownloadedMedia = [this](const std::string& audio) { openRequests.push_back(audio); };
        hooks.playerPath = root.File("player");
        hooks.settingsPath = settings;
        window = std::make_unique<SnifferWindowMainDlg>(nullptr, hooks, [] { return std::vector<std::string>{}; });
    }
    ~SniffedWindow() {
        window.reset();
    }
    // A report as an engine's capture thread makes it.
    void Sniff(const std::string& path, const char* length, const char* type) {
        const std::string address = server.Url(path).substr(7);
        std::thread([&] { window->OnMediaSniffed(address, length, type); }).join();
        QCoreApplication::processEvents();
    }
    std::string Row(int r, int column) {
        return window->List()->topLevelItem(r)->text(column).toStdString();
    }
    bool Enabled(int id) { return window->Button(id)->isEnabled(); }
};

}  // namespace

TEST(SniffedMediaWindow, ListsDownloadsImportsAndRemoves) {
    SniffedWindow w;
    EXPECT_EQ(w.window->windowTitle().toStdString(), "Sonarix - Recently Sniffed Media");
    EXPECT_FALSE(w.Enabled(3901) || w.Enabled(3902) || w.Enabled(3903) || w.Enabled(3904));
    // No device: the window says once why nothing is listed.
    w.window->show();
    w.window->hide();
    w.window->show();
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_NE(w.messages.shown[0].text.find("CAP_NET_RAW"), std::string::npos);
    w.messages.Clear();

    w.Sniff("/media/a.mp4", "300000\r\n", "mp4\r\n");
    w.Sniff("/media/small.mp4", "99999\r\n", "mp4\r\n");
    w.Sniff("/media/b.flv", "300001", "x-flv");
    ASSERT_EQ(w.window->List()->topLevelItemCount(), 2);
    EXPECT_EQ(w.Row(0, 1), "flv");
    EXPECT_EQ(w.Row(0, 2), "0.29 MB");
    EXPECT_TRUE(w.window->List()->topLevelItem(0)->isSelected()) << "the newest row is selected";
    EXPECT_TRUE(w.Enabled(3901) && w.Enabled(3902) && w.Enabled(3903) && w.Enabled(3904));

    // Download Only on the older item (row 1): the media file, its address file, the audio file.
    w.window->List()->topLevelItem(0)->setSelected(false);
    w.window->List()->topLevelItem(1)->setSelected(true);
    const std::string audio = w.root.File("a song.wav");
    w.dialogs.QueueAnswer(audio);
    w.window->Button(3904)->click();
    EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown.front().text;
    EXPECT_EQ(w.saveQuestions, 0);
    EXPECT_TRUE(w.openRequests.empty());
    ASSERT_EQ(w.imported.size(), 1u);
    EXPECT_EQ(w.imported[0], w.root.File("sniffer/Sniffer_0_300000.mp4"));
    EXPECT_EQ(std::filesystem::file_size(w.imported[0]), 300000u);
    // The address file holds exactly one line.
    EXPECT_EQ(vl4::test::ReadFile(w.root.File("sniffer/Sniffer_0_300000.txt")), w.server.Url("/media/a.mp4") + "\r\n");
    EXPECT_EQ(w.window->GetImportedFile(), audio);
    EXPECT_EQ(w.window->Queue().Item(0).state, 2);

    // Download && Play on the newest: the save question, then the open request.
    w.window->List()->topLevelItem(0)->setSelected(true);
    w.window->List()->topLevelItem(1)->setSelected(false);
    w.dialogs.QueueAnswer(w.root.File("b.wav"));
    w.window->Button(3903)->click();
    EXPECT_EQ(w.saveQuestions, 1);
    EXPECT_EQ(w.openRequests, std::vector<std::string>{w.root.File("b.wav")});
    EXPECT_EQ(w.window->GetImportedFile(), w.root.File("b.wav"));

    // A cancelled import leaves the item downloaded and says so.
    w.importAnswer = 0;
    w.dialogs.QueueAnswer(w.root.File("c.wav"));
    w.window->Button(3904)->click();
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Import cancelled.");
    EXPECT_EQ(w.window->Queue().Item(1).state, 2);
    EXPECT_TRUE(w.Enabled(3903));

    // With nothing selected, Download && Play still asks about the project, then does nothing.
    w.window->List()->clearSelection();
    w.window->Button(3903)->click();
    EXPECT_EQ(w.saveQuestions, 2);
    EXPECT_EQ(w.openRequests.size(), 1u);

    // Remove: the selected item goes; the last one disables the buttons.
    w.window->List()->topLevelItem(0)->setSelected(true);
    w.window->Button(3902)->click();
    ASSERT_EQ(w.window->List()->topLevelItemCount(), 1);
    EXPECT_TRUE(w.window->List()->topLevelItem(0)->isSelected());
    w.window->Button(3902)->click();
    EXPECT_EQ(w.window->List()->topLevelItemCount(), 0);
    EXPECT_FALSE(w.Enabled(3901) || w.Enabled(3902) || w.Enabled(3903) || w.Enabled(3904));
}

TEST(SniffedMediaWindow, PreviewRuleAndLayout) {
    SniffedWindow w;
    w.window->OnMediaSniffed("r1.googlevideo.com/videoplayback?id=1", "400000", "mp4\r\n");
    w.window->OnMediaSniffed("a.example/v.mp4", "500000", "mp4\r\n");
    QCoreApplication::processEvents();
    ASSERT_EQ(w.window->List()->topLevelItemCount(), 2);
    EXPECT_TRUE(w.Enabled(3901));
    w.window->List()->topLevelItem(0)->setSelected(false);
    w.window->List()->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(w.Enabled(3901)) << "no preview of the video service's streams";
    w.window->List()->topLevelItem(1)->setSelected(false);
    w.window->List()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(w.Enabled(3901));

    // The layout follows the window's size as the user drags its border.
    w.window->show();
    QCoreApplication::processEvents();
    w.messages.Clear();
    const QSize size = w.window->size();
    const int listWidth = w.window->List()->width();
    const QPoint button = w.window->Button(3904)->pos();
    for (int extra : {40, 41}) {
        w.window->resize(size.width() + extra, size.height() + 10);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.window->List()->width(), listWidth + extra);
        EXPECT_EQ(w.window->Button(3904)->pos(), button + QPoint(20, 10));
    }
}

// Reports that arrive in a burst are listed in order; those still on their way
// when the window goes are freed with it (the sanitizer build sees a leak).
TEST(SniffedMediaWindow, ReportsInFlightGoWithTheWindow) {
    SniffedWindow w;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            w.window->OnMediaSniffed("a.example/v" + std::to_string(i) + ".mp4", std::to_string(200000 + i), "mp4\r\n");
    }).join();
    QCoreApplication::processEvents();
    ASSERT_EQ(w.window->Queue().Count(), 3);
    EXPECT_EQ(w.window->Queue().Item(2).address, "http://a.example/v2.mp4");
    std::thread([&] { w.window->OnMediaSniffed("a.example/late.mp4", "300000", "mp4\r\n"); }).join();
    w.window.reset();
    QCoreApplication::processEvents();
}

// A failed download puts the item back and says so; a type from the network never
// leaves the sniffer folder; a second download replaces the file without a
// question; Preview hands the address to the player as one argument.
TEST(SniffedMediaWindow, FailedDownloadsHostileTypesAndPreview) {
    SniffedWindow w;
    w.window->OnMediaSniffed("127.0.0.1:1/media/gone.mp4", "200000\r\n", "mp4\r\n");
    w.Sniff("/media/a.mp4", "300000\r\n", "../../evil; rm -rf ~\r\n");
    ASSERT_EQ(w.window->List()->topLevelItemCount(), 2);

    // Row 1 is the older item, whose server is gone.
    w.window->List()->topLevelItem(0)->setSelected(false);
    w.window->List()->topLevelItem(1)->setSelected(true);
    w.dialogs.QueueAnswer(w.root.File("gone.wav"));
    w.window->Button(3904)->click();
    ASSERT_GE(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown.back().text, "Download cancelled.");
    EXPECT_EQ(w.window->Queue().Item(0).state, 0);
    EXPECT_TRUE(w.Enabled(3903));
    EXPECT_TRUE(w.imported.empty());
    w.messages.Clear();

    w.window->List()->topLevelItem(1)->setSelected(false);
    w.window->List()->topLevelItem(0)->setSelected(true);
    for (int round = 0; round < 2; ++round) {
        w.dialogs.QueueAnswer(w.root.File("evil.wav"));
        w.window->Button(3904)->click();
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown.front().text;
    }
    ASSERT_EQ(w.imported.size(), 2u);
    EXPECT_EQ(w.imported[0], w.root.File("sniffer/Sniffer_1_300000.evilrmrf"));
    EXPECT_EQ(w.imported[1], w.imported[0]);
    EXPECT_EQ(std::filesystem::file_size(w.imported[0]), 300000u);
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.root.Path()))
        EXPECT_EQ(e.path().filename().string().find("evil;"), std::string::npos) << e.path();
    EXPECT_FALSE(std::filesystem::exists(w.root.File("evil")));
    EXPECT_EQ(w.Row(0, 1), "../../evil; rm -rf ~") << "the list still shows the type as sent";

    // Preview: the player gets the address alone.
    const std::string player = w.root.File("player");
    const std::string said = w.root.File("player-args");
    vl4::test::WriteFile(player, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + said + ".part' && mv '" + said + ".part' '" + said +
                                     "'\n");
    std::filesystem::permissions(player, std::filesystem::perms::owner_all);
    w.window->Button(3901)->click();
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return std::filesystem::exists(said); })) << "the player ran";
    EXPECT_EQ(vl4::test::ReadFile(said), w.server.Url("/media/a.mp4") + "|");
}

// A server without the file: the window says so and imports nothing, not even
// the media an earlier session left under the same name in the sniffer folder.
TEST(SniffedMediaWindow, AMissingFileOnTheServerOpensNothing) {
    SniffedWindow w;
    const std::string earlier = w.root.File("sniffer/Sniffer_0_300000.mp4");
    vl4::test::WriteFile(earlier, "yesterday's media");
    w.Sniff("/gone/a.mp4", "300000\r\n", "mp4\r\n");
    ASSERT_EQ(w.window->List()->topLevelItemCount(), 1);
    w.window->List()->topLevelItem(0)->setSelected(true);
    w.dialogs.QueueAnswer(w.root.File("song.wav"));
    w.window->Button(3903)->click();

    std::vector<std::string> texts;
    for (const auto& m : w.messages.shown) texts.push_back(m.text);
    EXPECT_EQ(texts, std::vector<std::string>{"Download failed: the server has no file at that address (404)."});
    EXPECT_TRUE(w.imported.empty());
    EXPECT_TRUE(w.openRequests.empty());
    EXPECT_FALSE(std::filesystem::exists(w.root.File("song.wav")));
    EXPECT_EQ(w.window->GetImportedFile(), "");
    EXPECT_EQ(w.window->Queue().Item(0).state, 0) << "the item is offered again";
    EXPECT_TRUE(w.Enabled(3903));
}
