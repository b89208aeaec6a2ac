// The main window's Record command and window with the fake capture device
// (into the open song, into a new window, the window's states and messages),
// a video opened as a song through the converter, and the Open dialog's preview.
#include <arpa/inet.h>
#include <pcap/pcap.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <thread>

#include "../capture/LocalHttpServer.h"
#include "FakeServices.h"
#include "capture/SnifferEngine.h"
#include "capture/SnifferWindowMainDlg.h"
#include "capture/SnifferWindowYouTubeDlg.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/CustomControls.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "mainwindow/VeltranoRecordDlg.h"
#include "platform/audio/CaptureDevice.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"
#include "songfiles/SongFilesController.h"
#include "tools/ToolControls.h"

using vl4::test::TempFolder;
namespace mb = vl4::ui::mb;
using vl4::tools::FindControlAs;

namespace {

struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
    int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
    // The largest magnitude of channel c over frames [a, b).
    int Peak(int a, int b, int c) const {
        int p = 0;
        for (int i = a; i < b; ++i) p = std::max(p, std::abs(int{samples[static_cast<std::size_t>(i * channels + c)]}));
        return p;
    }
};

Wav ReadWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

// A main window with the test's folders, scripted boxes and file dialogs, a
// fake capture device for each Record window and a log of new windows started.
struct MediaWindow {
    TempFolder root;
    // The recent-files list of this window alone (the suite's runner shares APPDATA).
    vl4::test::ScopedEnv appdata{"APPDATA", root.File("appdata")};
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink files;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    vl4::audio::FakeCaptureDevice* capture = nullptr;
    vl4::audio::AudioError failStart = vl4::audio::AudioError::Ok;
    // Plays the user in the Record window; returns the window's result.
    std::function<int(CVeltranoRecordDlg&)> user;
    std::vector<QStringList> started;

    // programWindows: the program's own tool windows (the video page window among them).
    // The real converter, and `downloaderTool` as the downloader tool and the downloader tool (after the globals' reset).
    explicit MediaWindow(bool programWindows = false, const std::string& downloaderTool = "x") {
        context.ffmpegPath = "/usr/bin/ffmpeg";
        context.ffmpegAudioOptions = "-vn -acodec pcm_s16le -ar 44100 -ac 2";
        context.videoDownloaderPath = downloaderTool;
        SetUpWindowFolders(root, context);
        vl4::sys::WriteProfileString(kSettingsSection, "SnifferFilePath", root.File("audio"), context.settingsPath);
        vl4::mw::MainWindowServices services = fakes.Services();
        // The program's capture windows; no capture engine sees this machine's devices.
        if (programWindows) {
            SetCaptureDeviceSource([] { return std::vector<SCaptureDevice>{}; });
            services.makeToolWindow = [base = services.makeToolWindow](const char* name, QWidget* parent) {
                return std::strcmp(name, "SnifferWindowYouTubeDlg") == 0 || std::strcmp(name, "SnifferWindowMainDlg") == 0
                           ? vl4::mw::MakeProgramToolWindow(name, parent)
                           : base(name, parent);
            };
        }
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, services);
        dlg->Seams().makeCaptureDevice = [this]() -> std::unique_ptr<vl4::audio::CaptureDevice> {
            auto d = std::make_unique<vl4::audio::FakeCaptureDevice>();
            d->FailNextStart(failStart);
            capture = d.get();
            return d;
        };
        dlg->Seams().dialogRunner = [this](QDialog* d) {
            auto* record = dynamic_cast<CVeltranoRecordDlg*>(d);
            if (!record || !user) {
                ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
                return 0;
            }
            return user(*record);
        };
        dlg->Seams().startProgram = [this](const QString&, const QStringList& args) { started.push_back(args); };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }
    ~MediaWindow() {
        dlg.reset();
    }

    void OpenSong(const std::string& path) {
        files.QueueAnswer(path);
        dlg->OnCommand(2002);
    }
    Wav Song() { return ReadWav(dlg->SongPath()); }
    // `seconds` of a 1 kHz sine at half scale from the input, in blocks, with the
    // window's notices handled after each block as they would be.
    void Feed(double seconds, int rate, int channels) {
        const int frames = static_cast<int>(std::lround(seconds * rate));
        std::vector<std::int16_t> block;
        for (int done = 0; done < frames;) {
            const int n = std::min(1024, frames - done);
            block.assign(static_cast<std::size_t>(n * channels), 0);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    block[static_cast<std::size_t>(i * channels + c)] =
                        static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000.0 * (done + i) / rate)));
            capture->Feed(block.data(), static_cast<std::size_t>(n));
            done += n;
            QCoreApplication::processEvents();
        }
    }
};

void Choose(QDialog& d, int id, int index) {
    auto* box = FindControlAs<QComboBox>(&d, id);
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    emit box->activated(index);
}
QPushButton* Button(QDialog& d, int id) { return FindControlAs<QPushButton>(&d, id); }
std::string Text(QDialog& d, int id) {
    QWidget* w = vl4::tools::FindControl(&d, id);
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* b = qobject_cast<QPushButton*>(w)) return b->text().toStdString();
    return {};
}
// Which of Start, Pause, Stop, Preview, Keep, Start Over and Close are enabled.
std::string Enabled(QDialog& d) {
    std::string s;
    for (int id : {2904, 2905, 2906, 2910, 2911, 2912, 2915}) s += Button(d, id)->isEnabled() ? '1' : '0';
    return s;
}

}  // namespace

// Three seconds recorded at a specified place land there in the song, as loud
// as they were recorded, as one undoable step.
TEST(RecordCommand, RecordsIntoTheSongAtTheChosenPlace) {
    MediaWindow w;
    const std::string song = w.root.File("audio/quiet.wav");
    ASSERT_TRUE(vl4::test::WriteStereoWav(song, 8000, 8000 * 4, [](int) { return std::pair{0.0f, 0.0f}; }));
    w.OpenSong(song);
    ASSERT_EQ(w.Song().Frames(), 32000);
    std::string recording;
    w.user = [&](CVeltranoRecordDlg& d) {
        Choose(d, 2900, 1);
        EXPECT_EQ(Text(d, 2916), "8000 Hz, 16 B, S");
        Choose(d, 2902, 3);
        FindControlAs<QLineEdit>(&d, 2903)->setText("1.5");
        Button(d, 2904)->click();
        EXPECT_EQ(Enabled(d), "0110000");
        w.Feed(3.0, 8000, 2);
        EXPECT_EQ(Text(d, 2907), "0:00:03.0");
        EXPECT_EQ(d.findChild<vl4::mw::CVLRecordLevelMeter*>("ctl2908")->Caption().toStdString(), "-6.0");
        Button(d, 2906)->click();
        EXPECT_EQ(Enabled(d), "0001111");
        recording = d.Recorder().Path();
        w.messages.QueueAnswer(mb::kIdOk);
        Button(d, 2911)->click();
        return d.result();
    };
    w.dlg->OnCommand(1010);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].caption, "Record");
    EXPECT_EQ(w.messages.shown[0].text, "The new Recording will now be inserted in to the current Song, at 1.500.");
    EXPECT_EQ(w.messages.shown[0].style & mb::kButtonMask, mb::kOkCancel);

    const Wav after = w.Song();
    ASSERT_EQ(after.Frames(), 32000 + 24000);
    EXPECT_EQ(after.Peak(0, 12000, 0), 0);
    EXPECT_NEAR(after.Peak(12000, 36000, 0), 16384, 2);
    EXPECT_NEAR(after.Peak(12000, 36000, 1), 16384, 2);
    EXPECT_EQ(after.Peak(36000, 56000, 1), 0);
    EXPECT_EQ(recording.rfind(w.root.File("temp/VLRecording"), 0), 0u) << recording;
    EXPECT_FALSE(std::filesystem::exists(recording)) << "the song holds the take now";

    w.dlg->OnCommand(1012);
    EXPECT_EQ(w.Song().Frames(), 32000);
    EXPECT_EQ(w.Song().Peak(0, 32000, 0), 0);
    w.dlg->OnCommand(1013);
    EXPECT_EQ(w.Song().Frames(), 32000 + 24000);
}

// A recording kept as a new file opens in another main window; one that is
// closed away is deleted.
TEST(RecordCommand, KeepsANewFileInAnotherWindowOrDiscardsIt) {
    MediaWindow w;
    std::string recording;
    w.user = [&](CVeltranoRecordDlg& d) {
        Choose(d, 2901, 3);  // 48,000 Hz mono
        EXPECT_EQ(Text(d, 2916), "48000 Hz, 16 B, M");
        Button(d, 2904)->click();
        w.Feed(0.5, 48000, 1);
        Button(d, 2906)->click();
        recording = d.Recorder().Path();
        w.messages.QueueAnswer(mb::kIdOk);
        Button(d, 2911)->click();
        return d.result();
    };
    w.dlg->OnCommand(1010);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "The new Recording will now be opened in another instance of Veltrano.");
    ASSERT_EQ(w.started.size(), 1u);
    ASSERT_EQ(w.started[0].size(), 2);
    EXPECT_TRUE(w.started[0][0].startsWith("-windowpos:"));
    EXPECT_EQ(w.started[0][1].toStdString(), recording);
    const Wav r = ReadWav(recording);
    EXPECT_EQ(r.rate, 48000);
    EXPECT_EQ(r.channels, 1);
    EXPECT_EQ(r.Frames(), 24000);

    // Close after a recording: the question, then the file is gone.
    w.messages.Clear();
    w.user = [&](CVeltranoRecordDlg& d) {
        Button(d, 2904)->click();
        w.Feed(0.2, 44100, 2);
        Button(d, 2906)->click();
        recording = d.Recorder().Path();
        w.messages.QueueAnswer(mb::kIdYes);
        Button(d, 2915)->click();
        return d.result();
    };
    w.dlg->OnCommand(1010);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Discard the current Recording?");
    EXPECT_EQ(w.messages.shown[0].style, mb::kYesNo | mb::kDefButton2);
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_EQ(w.started.size(), 1u);
}

// A take kept for a new window belongs to that window, a real second program:
// it stays while that program has it open, whoever ends first, and goes with
// the last one. A take whose insert was refused goes when its window ends.
TEST(RecordCommand, KeptTakesLeaveTheTempFolderOnceNoWindowHasThem) {
    MediaWindow w;
    const std::string temp = w.root.File("temp");
    auto takes = [&] {
        QStringList names = QDir(QString::fromStdString(temp)).entryList({"VLRecording*"}, QDir::Files);
        names.sort();
        return names.join(' ').toStdString();
    };
    auto record = [&](int destination) {
        std::string path;
        w.user = [&, destination](CVeltranoRecordDlg& d) {
            Choose(d, 2900, destination);
            Button(d, 2904)->click();
            w.Feed(0.5, 44100, 2);
            Button(d, 2906)->click();
            path = d.Recorder().Path();
            w.messages.QueueAnswer(mb::kIdOk);
            Button(d, 2911)->click();
            return d.result();
        };
        w.dlg->OnCommand(1010);
        return path;
    };

    // A 24-bit song refuses a 16-bit take.
    const std::string deep = w.root.File("audio/deep.wav");
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 -c:a pcm_s24le '" +
                           deep + "'").c_str()), 0);
    w.OpenSong(deep);
    w.messages.Clear();
    const std::string refused = record(1);
    ASSERT_EQ(w.messages.shown.size(), 2u);
    EXPECT_NE(w.messages.shown[1].text.find("Sample Size"), std::string::npos) << w.messages.shown[1].text;

    // The second program: the real one, with the first window's settings folders.
    const std::string appData = w.root.File("second");
    QDir().mkpath(QString::fromStdString(appData + "/Veltrano 4"));
    vl4::test::WriteFile(w.root.File("tool"), "#!/bin/sh\n");
    std::string ini = "[Veltrano 4]\r\n";
    for (const char* key : {"FFMpegExe", "FFPlayExe", "FAACExe", "YTDLExe"}) ini += std::string(key) + "=" + w.root.File("tool") + "\r\n";
    ini += "FFMpegAud=-vn\r\nTempFilePath=" + temp + "\r\nProjectFilePath=" + w.root.File("projects") +
           "\r\nAudioFilePath=" + w.root.File("audio") + "\r\n";
    vl4::test::WriteFile(appData + "/Veltrano 4/Veltrano4.ini", ini);
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", QString::fromStdString(appData));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SDL_AUDIODRIVER", "dummy");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    w.dlg->Seams().startProgram = [&](const QString&, const QStringList& args) {
        second.start(QString(VL4_TEST_BIN_DIR) + "/Veltrano4", args);
    };
    const std::string kept = record(0);
    ASSERT_TRUE(second.waitForStarted(vl4::test::kWaitDeadlineMs));
    QStringList both{QString::fromStdString(GetFileTitlePart(kept, true)),
                     QString::fromStdString(GetFileTitlePart(refused, true))};
    both.sort();
    EXPECT_EQ(takes(), both.join(' ').toStdString());
    // The second program has opened the take once its workspace's first step is written.
    auto secondOpened = [&] {
        const QString owner = QString::number(second.processId()) + " ";
        for (const QString& f : QDir(QString::fromStdString(temp)).entryList({"*-Owner.pid"}, QDir::Files))
            if (QString::fromStdString(vl4::test::ReadFile(temp + "/" + f.toStdString())).startsWith(owner) &&
                QFile::exists(QString::fromStdString(temp) + "/" + f.chopped(10) + "-000000.vlp"))
                return true;
        return false;
    };
    // The deadline only guards against a program that never gets there (a sanitizer build starts slowly).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (!secondOpened() && second.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(50);
    ASSERT_TRUE(secondOpened());

    // The first window ends: its refused take goes, the second program's stays.
    w.dlg.reset();
    EXPECT_EQ(takes(), GetFileTitlePart(kept, true));
    EXPECT_TRUE(FileExists(kept));

    // The second program ends as a close would: the take goes with it.
    ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(180000));
    EXPECT_EQ(takes(), "");
}

// The window's states: pause and resume, Escape and the close box while
// recording, Start Over answered No and Yes, and a recorder that cannot start.
TEST(RecordWindow, StatesAndMessages) {
    MediaWindow w;
    w.failStart = vl4::audio::AudioError::NoDriver;
    w.user = [&](CVeltranoRecordDlg& d) {
        d.show();
        EXPECT_EQ(d.windowTitle().toStdString(), "Record");
        EXPECT_EQ(Text(d, 2907), "0:00:00.0");
        EXPECT_EQ(Text(d, 2903), "0.000");
        EXPECT_EQ(Enabled(d), "1000001");
        EXPECT_FALSE(vl4::tools::FindControl(&d, 2902)->isEnabled());

        // No input: it says so, and the window is as it was.
        Button(d, 2904)->click();
        EXPECT_EQ(w.messages.shown.size(), 1u);
        EXPECT_EQ(w.messages.shown.back().text.rfind("The Recording could not be started.", 0), 0u);
        EXPECT_EQ(Enabled(d), "1000001");
        EXPECT_TRUE(vl4::tools::FindControl(&d, 2900)->isEnabled());

        w.failStart = vl4::audio::AudioError::Ok;
        Button(d, 2904)->click();
        w.Feed(1.25, 44100, 2);
        EXPECT_EQ(Text(d, 2907), "0:00:01.2");
        EXPECT_FALSE(vl4::tools::FindControl(&d, 2900)->isEnabled());
        Button(d, 2905)->click();
        EXPECT_EQ(Text(d, 2905), "Resume");
        EXPECT_EQ(Enabled(d), "0110000");
        w.Feed(1.0, 44100, 2);  // nothing arrives while paused
        Button(d, 2905)->click();
        EXPECT_EQ(Text(d, 2905), "Pause");

        // Escape and the close box do nothing while recording.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &esc);
        d.close();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Recorder().IsActive(), 1);
        w.Feed(0.5, 44100, 2);
        Button(d, 2906)->click();
        EXPECT_EQ(ReadWav(d.Recorder().Path()).Frames(), 77175);

        // Start Over: No keeps everything, Yes deletes the file and returns to idle.
        w.messages.QueueAnswer(mb::kIdNo);
        Button(d, 2912)->click();
        EXPECT_EQ(w.messages.shown.back().text, "Discard the current Recording, and start over?");
        EXPECT_EQ(Enabled(d), "0001111");
        EXPECT_TRUE(FileExists(d.Recorder().Path()));
        w.messages.QueueAnswer(mb::kIdYes);
        Button(d, 2912)->click();
        EXPECT_FALSE(std::filesystem::exists(d.Recorder().Path()));
        EXPECT_EQ(Enabled(d), "1000001");
        EXPECT_EQ(Text(d, 2907), "0:00:00.0");
        EXPECT_TRUE(vl4::tools::FindControl(&d, 2900)->isEnabled());
        // Escape still does nothing; the close box now closes (no recording to lose).
        QCoreApplication::sendEvent(&d, &esc);
        EXPECT_TRUE(d.isVisible());
        d.close();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    };
    w.dlg->OnCommand(1010);
    EXPECT_TRUE(w.started.empty());
}

// Positions of "Current File": the beginning, the caller's position, the end,
// a typed time; Cancel at the question keeps the window open.
TEST(RecordWindow, InsertPositions) {
    struct Case {
        int position;
        const char* typed;
        const char* shown;
        const char* question;
    };
    for (const Case& c : {Case{0, nullptr, "0.000", "at 0.000."}, {1, nullptr, "2.250", "at 2.250."},
                          {2, nullptr, "7.500", "at 7.500."}, {3, "4.125", "4.125", "at 4.125."}}) {
        TempFolder dir;
        double position = 2.25;
        int flag = -1;
        vl4::ui::ScriptedMessageSink messages;
        CVeltranoRecordDlg d(44100, 2, &position, 7.5, dir.File("x.wav"), &flag, nullptr,
                             std::make_unique<vl4::audio::FakeCaptureDevice>());
        Choose(d, 2900, 1);
        Choose(d, 2902, c.position);
        EXPECT_EQ(vl4::tools::FindControl(&d, 2903)->isEnabled(), c.position == 3);
        if (c.typed) FindControlAs<QLineEdit>(&d, 2903)->setText(c.typed);
        EXPECT_EQ(Text(d, 2903), c.shown);
        Button(d, 2904)->click();
        Button(d, 2906)->click();
        messages.QueueAnswer(mb::kIdCancel);
        Button(d, 2911)->click();
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(d.result(), 0);
        messages.QueueAnswer(mb::kIdOk);
        Button(d, 2911)->click();
        ASSERT_EQ(messages.shown.size(), 2u);
        const std::string& q = messages.shown[1].text;
        EXPECT_EQ(q.substr(q.size() - std::string(c.question).size()), c.question);
        EXPECT_EQ(flag, 1);
        EXPECT_DOUBLE_EQ(position, std::atof(c.shown));
        EXPECT_EQ(d.result(), CVeltranoRecordDlg::kKeep);
    }
}

// The two sound-settings buttons start the desktop's mixer when there is one.
TEST(RecordWindow, SoundSettingsButtonsStartTheMixer) {
    TempFolder bin;
    {
        vl4::test::ScopedEnv path("PATH", bin.Path());
        double position = 0;
        int flag = 0;
        CVeltranoRecordDlg d(44100, 2, &position, 0, bin.File("r.wav"), &flag, nullptr);
        EXPECT_FALSE(Button(d, 2913)->isEnabled());
        EXPECT_FALSE(Button(d, 2914)->isEnabled());
    }
    const std::string log = bin.File("mixer.log");
    vl4::test::WriteFile(bin.File("pavucontrol"), "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log + "'\n");
    ::chmod(bin.File("pavucontrol").c_str(), 0755);
    vl4::test::ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
    double position = 0;
    int flag = 0;
    CVeltranoRecordDlg d(44100, 2, &position, 0, bin.File("r.wav"), &flag, nullptr);
    ASSERT_TRUE(Button(d, 2913)->isEnabled());
    Button(d, 2913)->click();
    Button(d, 2914)->click();
    // Both mixer programs have written their arguments (two starts a busy machine may hold up).
    vl4::test::WaitUntil([&] { return vl4::test::ReadFile(log).size() >= 16; });
    const std::string got = vl4::test::ReadFile(log);
    EXPECT_NE(got.find("--tab=4\n"), std::string::npos) << got;
    EXPECT_NE(got.find("--tab=2\n"), std::string::npos) << got;
}

namespace {

// The user in the Open dialog: a script of selections and clicks of the box,
// run while the dialog is open; then the dialog is cancelled.
class OpenDialogUser : public vl4::ui::DialogSink {
public:
    explicit OpenDialogUser(std::function<void(const vl4::ui::FileDialogRequest&)> script)
        : m_script(std::move(script)) {
        vl4::ui::SetDialogSink(this);
    }
    ~OpenDialogUser() override { vl4::ui::SetDialogSink(nullptr); }
    std::optional<std::string> Ask(const vl4::ui::FileDialogRequest& r) override {
        m_script(r);
        return std::nullopt;
    }

private:
    std::function<void(const vl4::ui::FileDialogRequest&)> m_script;
};

float PeakOf(const std::vector<float>& v) {
    float p = 0;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

bool MakeVideo(const std::string& path, double seconds) {
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=size=64x48:rate=10:duration=" +
                            std::to_string(seconds) + "' -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=" +
                            std::to_string(seconds) + "' -c:v libx264 -pix_fmt yuv420p -c:a aac '" + path +
                            "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

// While the box is checked each newly selected file plays; unchecking stops it,
// checking again plays nothing until the next selection; the dialog's end stops it.
TEST(OpenDialogPreview, PlaysTheSelectedFileWhileTheBoxIsChecked) {
    MediaWindow w;
    vl4::audio::FakeAudioDevice device;
    ASSERT_EQ(device.Init(), vl4::audio::AudioError::Ok);
    device.Start();
    w.fakes.audio->device = &device;
    const std::string a = w.root.File("audio/a.wav"), b = w.root.File("audio/b.wav");
    for (const std::string& p : {a, b})
        ASSERT_TRUE(vl4::test::WriteStereoWav(p, 44100, 44100 * 2, [](int i) {
            const float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / 44100));
            return std::pair{v, v};
        }));
    // The loudest output within a while (a stream loads its file in the background).
    auto heard = [&](int ms) {
        float peak = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (peak < 0.3f && std::chrono::steady_clock::now() < end) {
            peak = std::max(peak, PeakOf(device.Advance(1024)));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return peak;
    };
    auto sound = [&] { return heard(60000) > 0.3f; };  // the deadline of a wait that failed
    auto silence = [&] { return heard(150) < 0.01f; };

    bool asked = false;
    {
        OpenDialogUser user([&](const vl4::ui::FileDialogRequest& r) {
            asked = true;
            EXPECT_EQ(r.caption, "Select Source File...");
            EXPECT_EQ(r.checkBoxText, "Automatically play the selected file");
            EXPECT_TRUE(r.checkBoxChecked);
            EXPECT_TRUE(silence());
            r.onSelectionChanged(a);
            EXPECT_TRUE(sound());
            r.onCheckBox(false);
            EXPECT_TRUE(silence());
            r.onSelectionChanged(b);
            EXPECT_TRUE(silence());
            r.onCheckBox(true);
            EXPECT_TRUE(silence());
            r.onSelectionChanged(w.root.File("audio"));  // a folder plays nothing
            EXPECT_TRUE(silence());
            r.onSelectionChanged(w.root.File("audio/none.wav"));
            EXPECT_TRUE(silence());
            r.onSelectionChanged(b);
            EXPECT_TRUE(sound());
        });
        w.dlg->OnCommand(2002);
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(silence()) << "the preview ends with the dialog";
    EXPECT_TRUE(w.messages.shown.empty());

    // The auto-play option off: the box starts clear and a selection plays nothing.
    w.context.autoPlayOnOpen = 0;
    {
        OpenDialogUser user([&](const vl4::ui::FileDialogRequest& r) {
            EXPECT_FALSE(r.checkBoxChecked);
            r.onSelectionChanged(a);
            EXPECT_TRUE(silence());
        });
        w.dlg->OnCommand(2002);
    }
    vl4::ui::SetDialogSink(&w.files);
    w.fakes.audio->device = nullptr;
}

// A video opened from the Open dialog becomes a song through the converter.
TEST(OpenVideo, TheSoundTrackBecomesTheSong) {
    MediaWindow w;
    const std::string video = w.root.File("audio/my clip.mov");
    ASSERT_TRUE(MakeVideo(video, 3.0));
    w.OpenSong(video);
    EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown.front().text;
    const Wav song = w.Song();
    EXPECT_EQ(song.rate, 44100);
    EXPECT_EQ(song.channels, 2);
    EXPECT_NEAR(song.Frames() / 44100.0, 3.0, 0.1);
    EXPECT_GT(song.Peak(0, song.Frames(), 0), 2000);
    EXPECT_NE(w.dlg->Label(1201)->Text().toStdString().find("my clip"), std::string::npos);
}

// Every name the file manager gives a format the program decodes opens as the
// song (sound through the decoder, video through the converter), with the
// song's own sound; a name the program knows nothing of keeps its message.
TEST(OpenMedia, EveryEndingOfAFormatTheProgramDecodesOpensWithItsSound) {
    QProcess list;
    list.start("ffmpeg", {"-hide_banner", "-encoders"});
    if (!list.waitForFinished(60000)) GTEST_SKIP() << "ffmpeg is not installed";
    const QString encoders = QString::fromUtf8(list.readAllStandardOutput());
    const std::string tone = " -f lavfi -i sine=frequency=440:duration=2 ";
    const std::string picture = " -f lavfi -i testsrc=size=64x48:rate=25:duration=2 ";
    const struct {
        const char* name;
        std::string input;    // ffmpeg's inputs
        const char* output;   // its output options
        QStringList needs;    // the encoders they use
    } cases[] = {
        {"mpeg audio.mpga", tone, "-ac 2 -c:a libmp3lame -f mp3", {"libmp3lame"}},
        {"opus.opus", tone, "-ac 2 -c:a libopus -f opus", {"libopus"}},
        {"vorbis.oga", tone, "-ac 2 -c:a libvorbis -f ogg", {"libvorbis"}},
        {"speex.spx", tone, "-ar 16000 -c:a libspeex -f ogg", {"libspeex"}},
        {"stream.adts", tone, "-ac 2 -c:a aac -f adts", {"aac"}},
        {"book.m4b", tone, "-ac 2 -c:a aac -f ipod", {"aac"}},
        {"program.mpeg", picture + tone, "-c:v mpeg1video -c:a mp2 -f mpeg", {"mpeg1video", "mp2"}},
        {"disc.vob", picture + tone, "-c:v mpeg2video -c:a ac3 -f vob", {"mpeg2video", "ac3"}},
        {"001.vdr", picture + tone, "-c:v mpeg2video -c:a mp2 -f mpeg", {"mpeg2video", "mp2"}},
        {"movie.qt", picture + tone, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f mov", {"libx264", "aac"}},
        {"flash.f4v", picture + tone, "-c:v libx264 -pix_fmt yuv420p -c:a aac -f f4v", {"libx264", "aac"}},
        {"phone.3gp", picture + tone, "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 1 -f 3gp", {"libx264", "aac"}},
        {"theora.ogv", picture + tone, "-c:v libtheora -c:a libvorbis -f ogg", {"libtheora", "libvorbis"}},
        {"clip.divx", picture + tone, "-c:v mpeg4 -c:a libmp3lame -f avi", {"mpeg4", "libmp3lame"}},
        {"real.rmvb", picture + tone, "-c:v rv20 -c:a ac3 -f rm", {"rv20", "ac3"}},
    };
    MediaWindow w;
    int opened = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList missing;
        for (const QString& e : c.needs)
            if (!encoders.contains(QRegularExpression("\\s" + e + "\\s"))) missing << e;
        if (!missing.isEmpty()) {
            std::cout << "[ skipped  ] " << c.name << ": this ffmpeg has no " << missing.join(", ").toStdString()
                      << " encoder\n";
            continue;
        }
        const std::string path = w.root.File(std::string("audio/") + c.name);
        const std::string cmd = "ffmpeg -nostdin -v error -y" + c.input + c.output + " '" + path + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        w.messages.shown.clear();
        w.files.asked.clear();
        w.OpenSong(path);
        // The Open dialog shows the file among its openable files and among its kind.
        ASSERT_EQ(w.files.asked.size(), 1u);
        const QStringList filters = QString::fromStdString(w.files.asked[0].filter).split(";;");
        auto shows = [&](int index) {
            const QString f = filters.value(index);
            for (const QString& pattern : f.mid(f.lastIndexOf('(') + 1).chopped(1).split(' '))
                if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption)
                        .match(c.name)
                        .hasMatch())
                    return true;
            return false;
        };
        EXPECT_TRUE(shows(0)) << filters.value(0).toStdString();
        EXPECT_TRUE(shows(c.input == tone ? 1 : 2)) << filters.join("\n").toStdString();
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown.front().text;
        EXPECT_EQ(w.dlg->Label(1201)->Text().toStdString().rfind(std::string("Veltrano 4: ") + c.name + " |", 0), 0u)
            << w.dlg->Label(1201)->Text().toStdString();
        // Two seconds of the 440 Hz tone: its length, its level and its pitch (by the
        // zero crossings of its middle, away from an encoder's start and end).
        const Wav song = w.Song();
        ASSERT_GT(song.rate, 0);
        EXPECT_NEAR(song.Frames() / static_cast<double>(song.rate), 2.0, 0.15);
        EXPECT_GT(song.Peak(0, song.Frames(), 0), 2000);
        const int from = song.rate / 4, to = song.Frames() - song.rate / 4;
        int crossings = 0;
        for (int i = from + 1; i < to; ++i)
            crossings += (song.samples[static_cast<std::size_t>((i - 1) * song.channels)] < 0) !=
                         (song.samples[static_cast<std::size_t>(i * song.channels)] < 0);
        EXPECT_NEAR(crossings / 2.0 / ((to - from) / static_cast<double>(song.rate)), 440.0, 10.0);
        ++opened;
    }
    if (opened == 0) GTEST_SKIP() << "this ffmpeg has none of the encoders";

    // An ending the program knows nothing of, whatever the file holds.
    const std::string song = w.dlg->SongPath();
    const std::string unknown = w.root.File("audio/notes.xyz");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(w.root.File("audio/mpeg audio.mpga")), QString::fromStdString(unknown)));
    w.messages.shown.clear();
    w.OpenSong(unknown);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Can't open the file:\n\n\t" + unknown +
                                            "\n\nMore Details:\n\nThe file you are trying to open is is an unknown "
                                            "file type.\n\nSorry, can't continue.");
    EXPECT_EQ(w.dlg->SongPath(), song);
}

// A video page's address becomes a playing song: the downloader tool (a fake)
// names the media on a local server, the window downloads it, the converter
// takes out its sound and the main window opens and plays it.
TEST(VideoPageWindow, AnAddressBecomesAPlayingSong) {
    TempFolder served;
    const std::string video = served.File("served.mp4");
    ASSERT_TRUE(MakeVideo(video, 3.0));
    const std::string body = vl4::test::ReadFile(video);
    vl4::test::LocalHttpServer server([&](const vl4::test::HttpRequest&) {
        vl4::test::HttpResponse r;
        r.body = body;
        return r;
    });
    const std::string tool = served.File("video-tool");
    vl4::test::WriteFile(tool, "#!/bin/sh\ncase \"$1\" in\n"
                               "  --list-formats) printf '18 mp4 640x360\\n22 mp4 1280x720 (best)\\n' ;;\n"
                               "  --get-url) printf '%s\\nMy Clip.mp4\\n' '" + server.Url("/media/v.mp4") + "' ;;\n"
                               "esac\n");
    ::chmod(tool.c_str(), 0755);

    MediaWindow page(true, tool);
    SnifferWindowYouTubeDlg* window = page.dlg->VideoPageDlg();
    ASSERT_NE(window, nullptr);
    const std::string audio = page.root.File("projects/my song.wav");
    page.files.QueueAnswer(audio);
    window->UrlEdit()->setText("https://video.example/watch?v=abc");
    window->PlayButton()->click();

    EXPECT_TRUE(page.messages.shown.empty()) << page.messages.shown.front().text;
    const Wav song = page.Song();
    EXPECT_EQ(song.channels, 2);
    EXPECT_NEAR(song.Frames() / 44100.0, 3.0, 0.1);
    EXPECT_NE(page.dlg->Label(1201)->Text().toStdString().find("my song"), std::string::npos)
        << page.dlg->Label(1201)->Text().toStdString();
    EXPECT_GE(page.fakes.log->IndexOf("Play 0"), 0) << "the downloaded song plays at once";
}

namespace {

// An Ethernet frame of a TCP segment between two IPv4 addresses.
std::string TcpFrame(const char* src, std::uint16_t sport, const char* dst, std::uint16_t dport,
                     const std::string& payload) {
    std::string f(14 + 40, '\0');
    f[12] = 0x08;
    f[14] = 0x45;
    f[14 + 9] = 6;
    inet_pton(AF_INET, src, &f[14 + 12]);
    inet_pton(AF_INET, dst, &f[14 + 16]);
    const std::uint16_t s = htons(sport), d = htons(dport);
    std::memcpy(&f[34], &s, 2);
    std::memcpy(&f[36], &d, 2);
    f[34 + 12] = 0x50;
    return f + payload;
}

}  // namespace

// A medium fetched over HTTP while the program ran, as the link carried it (a
// capture file replayed through a capture engine), is listed in the sniffed
// media window; Download && Play fetches it from its server, the converter takes
// out its sound and the main window opens and plays it.
TEST(SniffedMediaWindow, AFetchSeenOnTheLinkBecomesAPlayingSong) {
    TempFolder served;
    const std::string video = served.File("served.mp4");
    ASSERT_TRUE(MakeVideo(video, 3.0));
    const std::string body = vl4::test::ReadFile(video) + std::string(100000, '\0');  // a listed size
    vl4::test::LocalHttpServer server([&](const vl4::test::HttpRequest& r) {
        vl4::test::HttpResponse out;
        if (r.target == "/media/clip.mp4") out.body = body;
        else out.status = 404;
        return out;
    });
    const std::string host = server.Url("/").substr(7, server.Url("/").size() - 8);  // "127.0.0.1:PORT"

    // What another machine's fetch looked like on the wire: our GET, its answer, a data segment.
    const std::string capture = served.File("link.pcap");
    {
        pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
        pcap_dumper_t* dump = pcap_dump_open(dead, capture.c_str());
        ASSERT_NE(dump, nullptr);
        for (const std::string& f :
             {TcpFrame("10.1.2.3", 41000, "10.9.8.7", 80,
                       "GET /media/clip.mp4 HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: Firefox\r\n\r\n"),
              TcpFrame("10.9.8.7", 80, "10.1.2.3", 41000,
                       "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\n\r\n" + body.substr(0, 1000)),
              TcpFrame("10.9.8.7", 80, "10.1.2.3", 41000, body.substr(1000, 1400))}) {
            pcap_pkthdr h{};
            h.ts.tv_sec = 1765000000;
            h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
            pcap_dump(reinterpret_cast<u_char*>(dump), &h, reinterpret_cast<const u_char*>(f.data()));
        }
        pcap_dump_close(dump);
        pcap_close(dead);
    }

    MediaWindow page(true);
    auto* window = dynamic_cast<SnifferWindowMainDlg*>(page.dlg->ToolWindow(CVeltrano4Dlg::kSniffedMediaWindow));
    ASSERT_NE(window, nullptr);
    page.dlg->OnCommand(2401);
    EXPECT_TRUE(window->isVisible());
    page.messages.Clear();  // capture is off on this machine: said once, at the first showing
    {
        std::uint32_t local = 0;
        inet_pton(AF_INET, "10.1.2.3", &local);
        auto engine = CSnifferEngine::OpenFile(capture, local, [window](std::string a, std::string l, std::string t) {
            window->OnMediaSniffed(std::move(a), std::move(l), std::move(t));
        });
        ASSERT_TRUE(vl4::test::WaitUntil([&] { return engine->ThreadEnded(); })) << "the capture file was read";
        engine->Stop();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(window->List()->topLevelItemCount(), 1);
    EXPECT_EQ(window->List()->topLevelItem(0)->text(1).toStdString(), "mp4");
    EXPECT_EQ(window->Queue().Item(0).address, "http://" + host + "/media/clip.mp4");

    const std::string audio = page.root.File("projects/sniffed song.wav");
    page.files.QueueAnswer(audio);
    window->Button(3903)->click();
    EXPECT_TRUE(page.messages.shown.empty()) << page.messages.shown.front().text;
    EXPECT_EQ(vl4::test::ReadFile(page.root.File("audio/Sniffer_0_" + std::to_string(body.size()) + ".mp4")), body);
    EXPECT_EQ(window->Queue().Item(0).state, 2);
    const Wav song = page.Song();
    EXPECT_EQ(song.channels, 2);
    EXPECT_NEAR(song.Frames() / 44100.0, 3.0, 0.1);
    EXPECT_NE(page.dlg->Label(1201)->Text().toStdString().find("sniffed song"), std::string::npos)
        << page.dlg->Label(1201)->Text().toStdString();
    EXPECT_GE(page.fakes.log->IndexOf("Play 0"), 0) << "the downloaded song plays at once";
}
