// The converter's start-up checks and its window: bitrate lists, a real batch
// off the window's thread, and a close during a batch.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "converter/BatchRun.h"
#include "converter/ConversionEngine.h"
#include "converter/FerrovaneApp.h"
#include "converter/FerrovaneDlg.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/MessageSink.h"

using namespace vl4::convert;
namespace mb = vl4::ui::mb;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

void WaitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::vector<std::string> Items(QComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
    return items;
}

// Holds every conversion until released.
class GateConverter : public IFileConverter {
public:
    int Convert(const std::string&, const std::string&, const std::string&, int, const std::function<void(int)>&,
                const std::atomic<bool>* cancel, std::string*) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++started;
        m_cv.wait(lock, [&] { return m_open; });
        return cancel && cancel->load() ? kCancelled : kConverted;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    std::atomic<int> started{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

}  // namespace

// Each missing or unusable entry stops the start with its own message.
TEST(FerrovaneStart, SettingsEntriesAreChecked) {
    TempFolder appdata;
    vl4::test::ScopedEnv env("APPDATA", appdata.Path());
    const std::string ini = appdata.File("Veltrano 4/Veltrano4.ini");
    const std::string faac = appdata.File("faac");
    WriteFile(faac, "#!/bin/sh\n");
    WriteFile(appdata.File("empty-faac"), "");
    struct Case {
        std::vector<std::pair<const char*, std::string>> entries;
        std::string message;  // empty: starts
    };
    const Case cases[] = {
        {{}, "Can't initialize the Audio File Path path from:\n\n   " + ini + "\n\nSorry, can't continue."},
        {{{"AudioFilePath", "/music/"}},
         "Can't initialize the Export File Path path from:\n\n   " + ini + "\n\nSorry, can't continue."},
        {{{"AudioFilePath", "/music"}, {"ExportFilePath", "/exports"}},
         "Can't initialize the faac path from:\n\n   " + ini + "\n\nSorry, can't continue."},
        {{{"AudioFilePath", "/music"}, {"ExportFilePath", "/exports"}, {"FAACExe", appdata.File("empty-faac")}},
         "Can't find the faac executable, specified in:\n\n   " + ini + "\n\nSorry, can't continue."},
        {{{"AudioFilePath", "/music/"}, {"ExportFilePath", "/exports"}, {"FAACExe", faac}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove_all(appdata.File("Veltrano 4"));
        std::filesystem::create_directories(appdata.File("Veltrano 4"));
        WriteFile(ini, "[Veltrano 4]\n");
        for (const auto& [key, value] : c.entries) vl4::sys::WriteProfileString("Veltrano 4", key, value, ini);
        vl4::ui::ScriptedMessageSink messages;
        ConverterSettings s;
        const bool started = ReadConverterSettings(s);
        EXPECT_EQ(started, c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_EQ(s.audioFolder, "/music");
            EXPECT_EQ(s.exportFolder, "/exports");
            EXPECT_EQ(s.faacPath, faac);
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].caption, "Veltrano 4");
            EXPECT_EQ(messages.shown[0].text, c.message);
            EXPECT_EQ(messages.shown[0].style, mb::kIconError);
        }
    }
    EXPECT_TRUE(CheckAudioLibraries());
}

TEST(FerrovaneWindow, BitrateListFollowsTheFormat) {
    CFerrovaneDlg dlg(MakeEngineConverter(""), "/music", "/exports");
    EXPECT_EQ(dlg.windowTitle(), "Veltrano Ferrovane");
    EXPECT_EQ(dlg.StatusText(), "Ready.");
    EXPECT_EQ(dlg.FolderEdit()->text(), "/exports");
    EXPECT_FALSE(dlg.UnattendedBox()->isChecked());
    struct Case {
        const char* format;
        std::vector<std::string> items;
        const char* selected;
    };
    const Case cases[] = {
        {"WAV", {}, ""},
        {"MP3", {"320 kbps", "256 kbps", "224 kbps", "192 kbps", "160 kbps", "128 kbps", "112 kbps", "96 kbps"}, "192 kbps"},
        {"AAC", {"218 kbps", "194 kbps", "158 kbps", "129 kbps", "103 kbps", "79 kbps", "62 kbps"}, "194 kbps"},
        {"M4A", {"218 kbps", "194 kbps", "158 kbps", "129 kbps", "103 kbps", "79 kbps", "62 kbps"}, "194 kbps"},
        {"WMA", {"320 kbps", "256 kbps", "192 kbps", "160 kbps", "128 kbps", "96 kbps", "80 kbps", "64 kbps", "48 kbps", "32 kbps"}, "192 kbps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        dlg.FormatBox()->setCurrentText(c.format);
        EXPECT_EQ(Items(dlg.BitrateBox()), c.items);
        EXPECT_EQ(dlg.BitrateBox()->currentText().toStdString(), c.selected);
        EXPECT_EQ(dlg.BitrateBox()->isEnabled(), c.items.size() > 0);
        EXPECT_EQ(dlg.Control(CFerrovaneDlg::kBitrateLabel)->isEnabled(), c.items.size() > 0);
    }
}

// A real unattended batch to MP3: the window stays usable while it runs, the
// files appear, the converted entries end selected, the status is "Ready.".
TEST(FerrovaneWindow, UnattendedBatchConvertsOffTheWindowsThread) {
    TempFolder src, out;
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        const std::string f = src.File(name);
        ASSERT_TRUE(vl4::test::WriteStereoWav(f, 44100, 44100 * 3, [](int i) {
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
            return std::pair{v, v};
        }));
        files.push_back(f);
    }
    files.push_back(src.File("notes.txt"));  // not an audio file: not added
    vl4::ui::ScriptedMessageSink messages;
    CFerrovaneDlg dlg(MakeEngineConverter(""), src.Path(), out.Path());
    dlg.SetThreads(2);
    dlg.AddFiles(files);
    ASSERT_EQ(dlg.FileList()->count(), 3);
    dlg.FormatBox()->setCurrentText("MP3");
    dlg.BitrateBox()->setCurrentText("128 kbps");
    dlg.UnattendedBox()->setChecked(true);
    dlg.OnConvert();
    EXPECT_TRUE(dlg.Converting());
    EXPECT_FALSE(dlg.Control(CFerrovaneDlg::kConvert)->isEnabled());
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kCancel)->isVisibleTo(&dlg));
    WaitFor([&] { return !dlg.Converting(); });
    ASSERT_FALSE(dlg.Converting());
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) EXPECT_GT(std::filesystem::file_size(out.File(name)), 40000u);
    EXPECT_EQ(dlg.FileList()->selectedItems().size(), 3);
    EXPECT_EQ(dlg.StatusText(), "Ready.");
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kConvert)->isEnabled());
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kClose)->isVisibleTo(&dlg));
    EXPECT_EQ(vl4::test::ReadFile(out.File("Ferrovane_Log.txt")), "");
}

// Closing the window during a batch asks as Cancel does, and the window ends
// only when the current file is done.
TEST(FerrovaneWindow, CloseDuringABatchActsAsCancel) {
    TempFolder src, out;
    WriteFile(src.File("a.wav"), "x");
    WriteFile(src.File("b.wav"), "x");
    auto gate = std::make_unique<GateConverter>();
    GateConverter* g = gate.get();
    vl4::ui::ScriptedMessageSink messages;
    messages.QueueAnswer(mb::kIdYes);
    CFerrovaneDlg dlg(std::move(gate), src.Path(), out.Path());
    dlg.AddFiles({src.File("a.wav"), src.File("b.wav")});
    dlg.show();
    dlg.OnConvert();
    WaitFor([&] { return g->started > 0; });
    dlg.close();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Cancel the Conversion?");
    EXPECT_EQ(messages.shown[0].style, mb::kYesNo | mb::kDefButton2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Converting());
    g->Open();
    WaitFor([&] { return !dlg.isVisible(); });
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Converting());
    EXPECT_EQ(g->started, 1);  // the second file never started
}
