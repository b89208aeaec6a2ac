// The converter's start-up checks and its window: bitrate lists, a real batch
// off the window's thread, and a close during a batch.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "../platform_audio/AudioFixtures.h"
#include "ModalHand.h"
#include "Readability.h"
#include "TestSupport.h"
#include "converter/BatchRun.h"
#include "converter/ConversionEngine.h"
#include "converter/FerrovaneApp.h"
#include "converter/FerrovaneDlg.h"
#include "platform/audio/DecodeStream.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include <sndfile.h>
#include "platform/ui/MessageSink.h"

using namespace vl4::convert;
namespace mb = vl4::ui::mb;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// Keeps the window's event loop turning while it waits, since the end of a batch reaches the
// window through it. It gives up silently after 60 seconds, so callers check the condition again
// afterwards.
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
    // Touches no file and ignores its paths, so tests may use sources with any content. It reports
    // no progress either; the only results are converted and cancelled.
    int Convert(const std::string&, const std::string&, const std::string&, int, const std::function<void(int)>&,
                const std::atomic<bool>* cancel, std::string*) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counted before the wait, so a test can tell that a conversion is under way while the
        // gate is still shut.
        ++started;
        // Only Open ends this wait. A cancel alone does not, which lets a test look at the window
        // between the cancel and the end of the current file.
        m_cv.wait(lock, [&] { return m_open; });
        return cancel && cancel->load() ? kCancelled : kConverted;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The gate stays open from here on, so conversions that start later pass straight through.
        m_open = true;
        m_cv.notify_all();
    }
    // Atomic because the test's thread reads it without the mutex while the conversion threads
    // raise it.
    std::atomic<int> started{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// The real engine, holding the files named in `held` (by title) at their start
// until they are released or the batch is cancelled.
class HeldConverter : public IFileConverter {
public:
    // `held` lists titles without folder or extension: "a" holds a.wav. The engine gets the path
    // of the built encoder program, though the tests here use this class for WAV output.
    explicit HeldConverter(std::set<std::string> held)
        : m_engine(MakeEngineConverter(std::string(VL4_TEST_BIN_DIR) + "/vl4-aacenc")), m_held(std::move(held)) {}
    int Convert(const std::string& source, const std::string& destination, const std::string& extension, int kbps,
                const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                std::string* errorText) override {
        {
            // A window going away (its cancel set) lets every file go.
            std::unique_lock<std::mutex> lock(m_mutex);
            // The wait is cut into 10 ms slices because whoever sets the cancel flag does not
            // notify this condition variable; a plain wait would sleep through a cancel.
            while (m_held.count(GetFileTitleNoExt(source)) && !(cancel && cancel->load()))
                m_cv.wait_for(lock, std::chrono::milliseconds(10));
        }
        // The lock is gone by now, so the real conversions run side by side and Release is not
        // kept waiting by a long one.
        return m_engine->Convert(source, destination, extension, kbps, progress, cancel, errorText);
    }
    // Lets go the file with this title only; the other held files wake, find their titles still in
    // the set and wait on. Releasing a title that is not held does nothing.
    void Release(const std::string& title) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held.erase(title);
        m_cv.notify_all();
    }

private:
    std::unique_ptr<IFileConverter> m_engine;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::set<std::string> m_held;
};

// A one-second stereo tone; `channels` other than 2 through the engine's own test writer.
std::string Tone(const TempFolder& dir, const std::string& name, int channels = 2) {
    const std::string path = dir.File(name);
    // EXPECT and not ASSERT, as the ASSERT macros can only be used in functions that return
    // nothing. A failed write is reported and the path returned all the same.
    EXPECT_TRUE(vl4::test::WriteWav16(path, 44100, channels, vl4::test::Tone16(44100, channels, 1.0, 440)));
    return path;
}

bool HasAudio(const std::string& path) {
    std::error_code ec;
    // For a missing file file_size returns the largest possible number, which passes the size
    // test, so the error code has to be looked at as well. The 1000 bytes tell real sound from a
    // bare header or a few bytes of text.
    return std::filesystem::file_size(path, ec) > 1000 && !ec;
}

// Rows count from 0 in list order, so they match the order in which the files were added.
std::set<int> SelectedRows(const CFerrovaneDlg& dlg) {
    std::set<int> rows;
    for (int i = 0; i < dlg.FileList()->count(); ++i)
        if (dlg.FileList()->item(i)->isSelected()) rows.insert(i);
    return rows;
}

// Builds the exact bytes of one log entry, with Windows line ends: "A" becomes CR LF, A, CR LF, CR
// LF, ---, CR LF. Entries follow each other with nothing between, so tests join them with a plus.
std::string Logged(const std::string& text) {
    std::string out;
    for (char c : "\n" + text + "\n\n---\n") {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The text must match the window's question to the letter, as it serves both to recognise the box
// and to check the log.
std::string OverwriteQuestion(const std::string& path) {
    return "The destination file already exists:\n\n   " + path + "\n\nDo you want to replace it?  (Default: NO)";
}

// The user at the message boxes: each box is handed to `onShow`, which may take
// its time (the window keeps running meanwhile), and answers it.
class UserAtTheBoxes : public vl4::ui::MessageSink {
public:
    // Takes over all message boxes for as long as the object lives. The destructor clears the sink
    // instead of restoring an earlier one, so two sinks must not be nested.
    UserAtTheBoxes() { vl4::ui::SetMessageSink(this); }
    ~UserAtTheBoxes() override { vl4::ui::SetMessageSink(nullptr); }
    int ShowMessageBox(const vl4::ui::MessageBoxRequest& request) override {
        // Recorded before the answer is worked out. `onShow` may run the event loop, and the list
        // still keeps the order in which the boxes came up.
        shown.push_back(request);
        // With no handler set, the box gets the default button its style asks for.
        return onShow ? onShow(request) : mb::DefaultAnswerOf(request.style);
    }
    void Beep(std::uint32_t) override {}
    std::function<int(const vl4::ui::MessageBoxRequest&)> onShow;
    std::vector<vl4::ui::MessageBoxRequest> shown;
};

}  // namespace

// Each missing or unusable entry stops the start with its own message.
TEST(FerrovaneStart, SettingsEntriesAreChecked) {
    TempFolder appdata;
    vl4::test::ScopedEnv env("APPDATA", appdata.Path());
    const std::string ini = appdata.File("Veltrano 4/Veltrano4.ini");
    const std::string faac = appdata.File("faac");
    WriteFile(faac, "#!/bin/sh\n");
    // A file that exists but is empty, for the case where the path is given and still unusable.
    WriteFile(appdata.File("empty-faac"), "");
    struct Case {
        std::vector<std::pair<const char*, std::string>> entries;
        std::string message;  // empty: starts
    };
    // Each of the first three cases adds one entry to the one before, which also fixes the order
    // of the checks: audio folder, export folder, then encoder. In the last case the closing
    // slashes must be gone from the settings read back.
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
        // Removed and made again for each case, so that no entry of the previous one makes a later
        // one pass.
        std::filesystem::remove_all(appdata.File("Veltrano 4"));
        std::filesystem::create_directories(appdata.File("Veltrano 4"));
        WriteFile(ini, "[Veltrano 4]\n");
        for (const auto& [key, value] : c.entries) vl4::sys::WriteProfileString("Veltrano 4", key, value, ini);
        // A new sink per case starts with an empty list, so the count of one message below belongs
        // to this case alone.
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
    // Runs outside the cases because it needs no settings file.
    EXPECT_TRUE(CheckAudioLibraries());
}

// One window goes through all formats in turn, so the test also shows that a new list replaces the
// old one instead of being added to it.
TEST(FerrovaneWindow, BitrateListFollowsTheFormat) {
    // Nothing is converted here, so the engine can do without the path of an encoder program.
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
        // WAV has no bitrates: its list is empty, and both the box and its label must be greyed.
        // The next format has to enable them again.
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
    // Four paths went in and three rows came out, since the text file is dropped on adding.
    // ASSERT, because the later checks rely on these three.
    ASSERT_EQ(dlg.FileList()->count(), 3);
    dlg.FormatBox()->setCurrentText("MP3");
    // This choice sets the size to expect: 3 seconds at 128 kbps are 128000 * 3 / 8 = 48000 bytes,
    // so the 40000 asked for below leaves some room.
    dlg.BitrateBox()->setCurrentText("128 kbps");
    dlg.UnattendedBox()->setChecked(true);
    dlg.OnConvert();
    // No events have been processed since OnConvert, so these three checks see the window as that
    // call leaves it.
    EXPECT_TRUE(dlg.Converting());
    EXPECT_FALSE(dlg.Control(CFerrovaneDlg::kConvert)->isEnabled());
    // The window is never shown in this test, so isVisible would be false for every control.
    // isVisibleTo asks whether the button would appear if the window did.
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kCancel)->isVisibleTo(&dlg));
    WaitFor([&] { return !dlg.Converting(); });
    ASSERT_FALSE(dlg.Converting());
    // The text after << is only evaluated when the check fails, so shown[0] is not read from an
    // empty list.
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) EXPECT_GT(std::filesystem::file_size(out.File(name)), 40000u);
    EXPECT_EQ(dlg.FileList()->selectedItems().size(), 3);
    EXPECT_EQ(dlg.StatusText(), "Ready.");
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kConvert)->isEnabled());
    EXPECT_TRUE(dlg.Control(CFerrovaneDlg::kClose)->isVisibleTo(&dlg));
    // The log file is there even when a batch had nothing to report, and it is then empty.
    EXPECT_EQ(vl4::test::ReadFile(out.File("Ferrovane_Log.txt")), "");
}

// Closing the window during a batch asks as Cancel does, and the window ends
// only when the current file is done.
TEST(FerrovaneWindow, CloseDuringABatchActsAsCancel) {
    TempFolder src, out;
    WriteFile(src.File("a.wav"), "x");
    WriteFile(src.File("b.wav"), "x");
    auto gate = std::make_unique<GateConverter>();
    // Taken before the move, as the window owns the converter afterwards. The pointer is good for
    // as long as the window keeps it.
    GateConverter* g = gate.get();
    vl4::ui::ScriptedMessageSink messages;
    // Queued ahead, because close() asks its question and needs the answer before it returns.
    messages.QueueAnswer(mb::kIdYes);
    CFerrovaneDlg dlg(std::move(gate), src.Path(), out.Path());
    dlg.SetThreads(1);
    dlg.AddFiles({src.File("a.wav"), src.File("b.wav")});
    dlg.show();
    dlg.OnConvert();
    // Closing earlier could find no file in progress, and the count of one started file at the end
    // would no longer be certain.
    WaitFor([&] { return g->started > 0; });
    dlg.close();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Cancel the Conversion?");
    EXPECT_EQ(messages.shown[0].style, mb::kYesNo | mb::kDefButton2);
    // Gives a window that closes too early the chance to do so. The gate is still shut, so the
    // file cannot have ended.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.Converting());
    // The held conversion now wakes, sees the cancel flag and returns as cancelled, which lets the
    // batch and then the window end.
    g->Open();
    WaitFor([&] { return !dlg.isVisible(); });
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.Converting());
    EXPECT_EQ(g->started, 1);  // the second file never started
}

// The Cancel question on the desktop: a batch that ends while it is open takes
// it away, as there is nothing left to cancel.
TEST(FerrovaneWindow, TheCancelQuestionClosesWhenTheBatchEnds) {
    TempFolder src, out;
    WriteFile(src.File("a.wav"), "x");
    auto gate = std::make_unique<GateConverter>();
    GateConverter* g = gate.get();
    // No message sink is installed in this test, so the question is a real QMessageBox with an
    // event loop of its own.
    CFerrovaneDlg dlg(std::move(gate), src.Path(), out.Path());
    dlg.SetThreads(1);
    dlg.AddFiles({src.File("a.wav")});
    dlg.show();
    dlg.OnConvert();
    WaitFor([&] { return g->started > 0; });
    // Turns null by itself when the box is deleted, so the delayed check below never touches a box
    // that is gone.
    QPointer<QMessageBox> question;
    bool openAfterTheEnd = false;
    vl4::test::ModalHand hand;
    hand.When<QMessageBox>([&](QMessageBox* box) {
        question = box;
        g->Open();  // the batch ends while the question is on the screen
        // Owned by the box: if the box is deleted first, the polling goes with it and the flag
        // keeps its false.
        auto* poll = new QTimer(box);
        // `poll` is captured by value, because this local pointer is out of scope by the time the
        // timer fires. The other captures belong to the test body, which is still waiting in
        // click().
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            if (dlg.Converting()) return;
            poll->stop();
            // One more turn, for whatever the end of the batch has queued.
            QTimer::singleShot(0, &dlg, [&] {
                if (!question) return;
                openAfterTheEnd = question->isVisible();
                // Answers a question that was left open, so that click() can return and the test
                // fails instead of hanging.
                if (openAfterTheEnd) question->button(QMessageBox::Yes)->click();
            });
        });
        poll->start(10);
    });
    // Does not return until the question has closed, so the flag has its final value on the next
    // line.
    static_cast<QPushButton*>(dlg.Control(CFerrovaneDlg::kCancel))->click();
    EXPECT_FALSE(openAfterTheEnd);
    EXPECT_FALSE(dlg.Converting());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.StatusText(), "Ready.");
    // The window and its question can be read.
    const vl4::test::TextContrast window = vl4::test::LeastTextContrast(&dlg);
    EXPECT_GE(window.ratio, 4.5) << window.where;
    const vl4::test::TextContrast box = vl4::test::MessageBoxContrast(&dlg);
    EXPECT_GE(box.ratio, 4.5) << box.where;
}

// Cancel stops the conversions under way; every file another conversion had
// completed stays, and exactly those entries end selected.
TEST(FerrovaneWindow, CancelKeepsEveryCompletedFile) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        TempFolder src, out;
        std::vector<std::string> files;
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"}) files.push_back(Tone(src, name));
        // With "a" held, one of the two threads is stuck on the first file and the other takes b,
        // c and d in turn.
        auto conv = std::make_unique<HeldConverter>(std::set<std::string>{"a"});
        HeldConverter* held = conv.get();
        vl4::ui::ScriptedMessageSink messages;
        messages.QueueAnswer(mb::kIdYes);
        CFerrovaneDlg dlg(std::move(conv), src.Path(), out.Path());
        dlg.SetThreads(2);
        dlg.AddFiles(files);
        dlg.UnattendedBox()->setChecked(unattended);
        dlg.OnConvert();
        // All three must be complete before the cancel, otherwise which files stay would depend on
        // timing.
        WaitFor([&] { return HasAudio(out.File("b.wav")) && HasAudio(out.File("c.wav")) && HasAudio(out.File("d.wav")); });
        ASSERT_TRUE(HasAudio(out.File("d.wav")));
        static_cast<QPushButton*>(dlg.Control(CFerrovaneDlg::kCancel))->click();
        // The Cancel question was answered inside click(), so the flag is set before "a" is let go
        // and the engine gets the file with the cancel already in force.
        held->Release("a");
        WaitFor([&] { return !dlg.Converting(); });
        ASSERT_FALSE(dlg.Converting());
        std::set<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(out.Path()))
            left.insert(entry.path().filename().string());
        // No a.wav and no part file. The results end in .wav because the format was left as the
        // window opens with it.
        EXPECT_EQ(left, (std::set<std::string>{"Ferrovane_Log.txt", "b.wav", "c.wav", "d.wav"}));
        // Row 0 is the cancelled file. A completed file keeps its selection though the batch as a
        // whole was cancelled.
        EXPECT_EQ(SelectedRows(dlg), (std::set<int>{1, 2, 3}));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, "Cancel the Conversion?");
        EXPECT_EQ(dlg.StatusText(), "Ready.");
    }
}

// The window as it opens (attended): files convert side by side; a file's
// question waits until the files before it are settled, the questions come one
// at a time in list order while the other files go on, and the log keeps that
// order. Unattended, the log is the same and the answers are the defaults.
TEST(FerrovaneWindow, QuestionsComeOneAtATimeInFileOrder) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        TempFolder src, out;
        // The second source has 6 channels, which the engine refuses, and the third already has a
        // file of its name in the output folder. These two cause the questions, in that order.
        std::vector<std::string> files = {Tone(src, "a.wav"), Tone(src, "b.wav", 6), Tone(src, "c.wav"),
                                          Tone(src, "d.wav"), Tone(src, "e.wav"), Tone(src, "f.wav")};
        WriteFile(out.File("c.wav"), "older");
        // Holding "a" keeps the first file unsettled, so no question may appear yet. Holding "f"
        // keeps one file back for the moment a question is open. The third thread gets through the
        // files between them.
        auto conv = std::make_unique<HeldConverter>(std::set<std::string>{"a", "f"});
        HeldConverter* held = conv.get();
        const std::string error = "Got an error, converting:\n\n   " + files[1] + "\n\nto\n\n   " + out.File("b.wav") +
                                  "\n\nError was:\n\n   The source file has 6 channels - only mono and stereo files "
                                  "can be converted\n\nSkipping this file...\n\nAbort the batch job?  (Default: NO)";
        const std::string overwrite = OverwriteQuestion(out.File("c.wav"));
        UserAtTheBoxes user;
        bool othersWentOn = false;
        user.onShow = [&](const vl4::ui::MessageBoxRequest& box) {
            if (box.text == error) {
                // While this question waits, a file held so far is let go and is converted.
                held->Release("f");
                // Runs the event loop from inside the box, as a real modal box would. That f.wav
                // gets finished here shows that an open question does not stop the conversion
                // threads.
                WaitFor([&] { return HasAudio(out.File("f.wav")); });
                othersWentOn = HasAudio(out.File("f.wav"));
                return mb::kIdNo;
            }
            // Yes replaces the older c.wav. Any other box, such as the closing notice of an
            // unattended batch, gets OK.
            return box.text == overwrite ? mb::kIdYes : mb::kIdOk;
        };
        CFerrovaneDlg dlg(std::move(conv), src.Path(), out.Path());
        dlg.SetThreads(3);
        dlg.AddFiles(files);
        dlg.UnattendedBox()->setChecked(unattended);
        dlg.OnConvert();
        // Files 4 and 5 finish although the first is not settled, so conversion itself does not
        // wait for list order; only the questions do.
        WaitFor([&] { return HasAudio(out.File("d.wav")) && HasAudio(out.File("e.wav")); });
        ASSERT_TRUE(HasAudio(out.File("e.wav")));
        EXPECT_TRUE(user.shown.empty());  // the first file is not settled yet
        held->Release("a");
        // No question is shown unattended, so the release inside `onShow` never runs. Without this
        // line "f" would be held and the batch would not end.
        if (unattended) held->Release("f");
        WaitFor([&] { return !dlg.Converting(); });
        ASSERT_FALSE(dlg.Converting());

        std::vector<std::string> texts;
        for (const auto& box : user.shown) texts.push_back(box.text);
        const std::string log = out.File("Ferrovane_Log.txt");
        if (unattended) {
            // The two questions went to the log only; the single box comes at the end and says
            // where to read them.
            EXPECT_EQ(texts, (std::vector<std::string>{
                                 "Messages were logged during the Batch Job.  Please see this file for details:\n\n   " +
                                 log}));
            // The default answer is No, so the older file is untouched and its row 2 is left out,
            // as is row 1, which failed.
            EXPECT_EQ(vl4::test::ReadFile(out.File("c.wav")), "older");
            EXPECT_EQ(SelectedRows(dlg), (std::set<int>{0, 3, 4, 5}));
        } else {
            EXPECT_EQ(texts, (std::vector<std::string>{error, overwrite}));
            EXPECT_EQ(user.shown[0].style, mb::kYesNo | mb::kDefButton2);
            // The overwrite question has a third button, Cancel, which the error question lacks.
            // In both the second button, No, is the default.
            EXPECT_EQ(user.shown[1].style, mb::kYesNoCancel | mb::kDefButton2);
            EXPECT_TRUE(othersWentOn);
            // The older file held 5 bytes, so passing the 1000 byte test means it was really
            // replaced.
            EXPECT_TRUE(HasAudio(out.File("c.wav")));
            EXPECT_EQ(SelectedRows(dlg), (std::set<int>{0, 2, 3, 4, 5}));
        }
        // One check for both modes: the entries and their order do not depend on who answered.
        EXPECT_EQ(vl4::test::ReadFile(log), Logged(error) + Logged(overwrite));
        for (const char* name : {"a.wav", "d.wav", "e.wav", "f.wav"}) EXPECT_TRUE(HasAudio(out.File(name))) << name;
        // A refused source must not leave even an empty file under the destination name.
        EXPECT_FALSE(std::filesystem::exists(out.File("b.wav")));
    }
}

// FLAC, AIFF and MP2 sources, which the main program opens, are taken and converted.
TEST(FerrovaneWindow, FlacAiffAndMp2SourcesAreConverted) {
    TempFolder src, out;
    const std::vector<std::int16_t> tone = vl4::test::Tone16(44100, 2, 1.0, 440);
    ASSERT_TRUE(vl4::test::WriteSndfile(src.File("a.flac"), SF_FORMAT_FLAC, 44100, 2, tone));
    ASSERT_TRUE(vl4::test::WriteSndfile(src.File("b.aiff"), SF_FORMAT_AIFF, 44100, 2, tone));
    // The tone written for this encoding lies in the same folder, but it is not among the files
    // chosen and so is not converted.
    ASSERT_TRUE(vl4::test::Encode(Tone(src, "tone.wav"), src.File("c.mp2")));
    WriteFile(src.File("notes.txt"), "x");
    vl4::ui::ScriptedDialogSink dialogs;
    // The scripted dialog hands over several files as one text with a line break between paths.
    // The text file is in it to show that a chosen file is filtered as an added one is.
    dialogs.QueueAnswer(src.File("a.flac") + "\n" + src.File("b.aiff") + "\n" + src.File("c.mp2") + "\n" +
                        src.File("notes.txt"));
    vl4::ui::ScriptedMessageSink messages;
    CFerrovaneDlg dlg(MakeEngineConverter(""), src.Path(), out.Path());
    dlg.OnChooseFiles();
    ASSERT_EQ(dlg.FileList()->count(), 3);
    dlg.OnConvert();
    WaitFor([&] { return !dlg.Converting(); });
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        SCOPED_TRACE(name);
        // Decoding the result proves more than its size would: channels and sample rate must come
        // through from each source format.
        auto stream = vl4::audio::DecodeStream::Open(out.File(name));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Info().channels, 2);
        EXPECT_EQ(stream->Info().sampleRate, 44100);
    }
}

// Several files chosen in the file dialog, one of whose names holds a double
// quote: all are added and converted.
TEST(FerrovaneWindow, ANameWithADoubleQuoteIsChosenAndConverted) {
    TempFolder src, out;
    // Qt's file dialog shows several chosen names in its name box each within double quotes, so a
    // quote inside a name can be mistaken for the end of that name.
    for (const char* name : {"a.wav", "b\"c.wav", "d.wav"}) Tone(src, name);
    vl4::ui::ScriptedMessageSink messages;
    CFerrovaneDlg dlg(MakeEngineConverter(""), src.Path(), out.Path());
    dlg.show();
    // The user in the file dialog: clicks the three files (the list has the focus,
    // so the name box shows them), then Open.
    QFileDialog* fileDialog = nullptr;
    bool clicked = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    QTimer user;
    // OnChooseFiles blocks while its dialog is open, so the user's part has to run from a timer,
    // which fires within the dialog's own event loop.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!fileDialog)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) fileDialog = d;
        if (!fileDialog) return;
        // Gives the dialog up after a minute, so that OnChooseFiles returns and the test can fail
        // instead of hanging.
        if (std::chrono::steady_clock::now() > until) {
            fileDialog->reject();  // the dialog did not take the choice
            return;
        }
        auto* list = fileDialog->findChild<QListView*>("listView");
        // The file list fills in the background, so the clicks wait for all three rows. `clicked`
        // keeps a later tick from choosing a second time.
        if (clicked || !list || list->model()->rowCount(list->rootIndex()) < 3) return;
        fileDialog->activateWindow();
        if (auto* name = fileDialog->findChild<QLineEdit*>("fileNameEdit")) name->clearFocus();
        // The plain first click starts a new selection and the Control clicks add to it; three
        // plain clicks would leave only the last file chosen.
        for (int r = 0; r < 3; ++r) {
            const QRect rect = list->visualRect(list->model()->index(r, 0, list->rootIndex()));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, r == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              rect.center());
        }
        // Set before Open is clicked, as that click may close the dialog and ticks can still
        // follow.
        clicked = true;
        auto* buttons = fileDialog->findChild<QDialogButtonBox*>("buttonBox");
        QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
    });
    user.start(20);
    dlg.OnChooseFiles();
    user.stop();
    ASSERT_TRUE(clicked);
    // A set, because the order in which the dialog returns the files is not what is tested.
    std::set<std::string> chosen;
    for (int i = 0; i < dlg.FileList()->count(); ++i) chosen.insert(dlg.FileList()->item(i)->text().toStdString());
    ASSERT_EQ(chosen, (std::set<std::string>{src.File("a.wav"), src.File("b\"c.wav"), src.File("d.wav")}));
    dlg.OnConvert();
    WaitFor([&] { return !dlg.Converting(); });
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text;
    EXPECT_TRUE(HasAudio(out.File("b\"c.wav")));
}

// The folder chosen for the new files loses the half-written files of
// converters that no longer run; those of a converter that still runs, and
// the other files, stay.
TEST(FerrovaneWindow, AChosenFolderLosesTheHalfWrittenFilesOfEndedConverters) {
    TempFolder start, chosen;
    // Two converters of a sort: one ends once its input closes, the other runs on.
    QProcess ended, running;
    // Without arguments cat reads its input until that closes, so both run for as long as the test
    // wants and have real process numbers.
    for (QProcess* p : {&ended, &running}) {
        p->start("cat", {});
        ASSERT_TRUE(p->waitForStarted(60000));
    }
    // Read while both still run, because QProcess gives 0 once a process has finished.
    const std::string endedPid = std::to_string(ended.processId());
    const std::string runningPid = std::to_string(running.processId());
    ended.closeWriteChannel();
    // Waiting also collects the ended process, so its number no longer belongs to anything the
    // system still lists.
    ASSERT_TRUE(ended.waitForFinished(60000));
    // The number after ".part" tells whose file it is: for process 4711 the name is
    // .song.part4711-a1b2c3.mp3.
    const std::string left = ".song.part" + endedPid + "-a1b2c3.mp3";
    const std::string live = ".tune.part" + runningPid + "-d4e5f6.mp3";
    for (const std::string& name : {left, live, std::string("song.mp3")}) WriteFile(chosen.File(name), "half");
    WriteFile(start.File(left), "half");

    vl4::ui::ScriptedDialogSink dialogs;
    dialogs.QueueAnswer(chosen.Path());
    // Building the window is enough to clear its starting folder; the two checks that follow run
    // before any other call.
    CFerrovaneDlg dlg(MakeEngineConverter(""), start.Path(), start.Path());
    EXPECT_FALSE(std::filesystem::exists(start.File(left))) << "the folder the window starts with";
    EXPECT_TRUE(std::filesystem::exists(chosen.File(left))) << "a folder not chosen yet is not touched";
    // Takes the queued answer as the chosen folder, puts it in the folder box and clears that
    // folder before returning.
    dlg.OnBrowse();
    EXPECT_EQ(dlg.FolderEdit()->text().toStdString(), chosen.Path());
    EXPECT_FALSE(std::filesystem::exists(chosen.File(left)));
    // Its process still runs, so the file may be in use; removing it would spoil a conversion
    // under way in another converter.
    EXPECT_TRUE(std::filesystem::exists(chosen.File(live)));
    EXPECT_TRUE(std::filesystem::exists(chosen.File("song.mp3")));
    // The input of this cat is still open, so it would not end by itself.
    running.kill();
    running.waitForFinished(5000);
}
