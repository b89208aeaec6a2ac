// vl4-state-driver: the main program as Veltrano4 runs it, led into one state
// and held there, for the tests and benchmarks that end it from outside (a
// signal) and watch what it leaves. It starts the program exactly as
// Veltrano4 does (the song, if any, as its argument), then:
//
//   VL4_DRIVE_STATE=idle        nothing more
//   VL4_DRIVE_STATE=playing     plays the song
//   VL4_DRIVE_STATE=recording   opens the Record window and starts recording
//   VL4_DRIVE_STATE=recorded    the same, then stops: a recording waits there
//   VL4_DRIVE_STATE=exporting   exports the whole song 100 times to VL4_DRIVE_EXPORT (a WAV)
//   VL4_DRIVE_STATE=opening     ready while the song given is still being opened (decoded,
//                               or a message about it waiting for an answer)
//   VL4_DRIVE_STATE=ripping     rips the first track of the first disc image (VL4_CD_IMAGES) as
//                               WAV into the folder of VL4_DRIVE_EXPORT, paced as a drive reading
//                               at about 20x; ready once the first block is written
//   VL4_DRIVE_STATE=saving      saves the song as the project VL4_DRIVE_PROJECT, mixes the song
//                               down to mono and saves again; ready once the second save's copy
//                               of the audio is under way
//   VL4_DRIVE_READY=FILE        written (empty) once the state is reached
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <thread>

#include "common/FileHelpers.h"
#include "engine/SongPlayer.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "mainwindow/VeltranoRecordDlg.h"
#include "platform/ui/MessageSink.h"
#include "practise/CommandIds.h"
#include "songfiles/RipCdTrackDlg.h"
#include "songfiles/SongCommands.h"
#include "widgets/DesktopServices.h"
#include "widgets/DialogSink.h"

namespace {

constexpr int kWholeSong = -1;
constexpr int kExportCopies = 100;

CVeltranoRecordDlg* RecordWindow() { return dynamic_cast<CVeltranoRecordDlg*>(QApplication::activeModalWidget()); }

// A block of a CD track is about 0.43 s of sound: a drive at 20x reads one in about 20 ms.
constexpr int kDriveBlockMs = 20;

// The answers of a user who rips and saves: the Save As dialog names the
// project, every message (the CD database out of reach) is taken as read.
class DriverSinks : public vl4::ui::MessageSink, public vl4::ui::DialogSink {
public:
    explicit DriverSinks(std::string project) : m_project(std::move(project)) {}
    int ShowMessageBox(const vl4::ui::MessageBoxRequest& request) override {
        return vl4::ui::mb::DefaultAnswerOf(request.style);
    }
    void Beep(std::uint32_t) override {}
    std::optional<std::string> Ask(const vl4::ui::FileDialogRequest&) override { return m_project; }

private:
    std::string m_project;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    const QString state = qEnvironmentVariable("VL4_DRIVE_STATE", "idle");
    const QString readyFile = qEnvironmentVariable("VL4_DRIVE_READY");
    const std::string exportPath = qEnvironmentVariable("VL4_DRIVE_EXPORT").toStdString();
    const std::string projectPath = qEnvironmentVariable("VL4_DRIVE_PROJECT").toStdString();
    DriverSinks sinks(projectPath);
    if (state == "ripping" || state == "saving") {
        vl4::ui::SetMessageSink(&sinks);
        vl4::ui::SetDialogSink(&sinks);
    }

    bool started = false, ready = false, stopAsked = false, ripStarted = false;
    auto reached = [&] {
        if (ready) return;
        ready = true;
        QFile file(readyFile);
        if (!readyFile.isEmpty() && !file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "vl4-state-driver: cannot write %s\n", qPrintable(readyFile));
    };

    // The second save copies the audio on the window's thread: a thread of
    // our own sees its half-written file appear beside the project.
    std::atomic<bool> secondSave{false}, driverEnds{false};
    std::thread saveWatch;
    if (state == "saving")
        saveWatch = std::thread([&] {
            const QDir folder(QString::fromStdString(GetFolderPart(projectPath)));
            const QString mark = QString::fromStdString(PartFileMark());
            while (!driverEnds.load()) {
                if (secondSave.load())
                    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
                        if (name.contains(mark)) {
                            QFile file(readyFile);
                            if (file.open(QIODevice::WriteOnly)) return;
                        }
                QThread::msleep(5);
            }
        });
    if (state == "ripping")
        VeltranoRipTrackProgressDlg::SetBlockHook([&](VeltranoRipTrackProgressDlg&) {
            reached();
            QThread::msleep(kDriveBlockMs);
        });

    CVeltrano4App theApp;
    theApp.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        // The state's first step, once the start (and the open of the song) is done.
        dlg.Seams().afterDeferredInit = [&] {
            started = true;
            if (state == "playing") dlg.OnCommand(cmd::OnPlay);
            // Both run in loops of their own: they start from the event loop.
            if (state == "recording" || state == "recorded")
                QTimer::singleShot(0, &dlg, [&] { dlg.OnCommand(cmd::OnRecord); });
            if (state == "exporting")
                QTimer::singleShot(0, &dlg, [&] { dlg.ExportToFile(exportPath, kWholeSong, kExportCopies); });
            if (state == "ripping") QTimer::singleShot(0, &dlg, [&] { dlg.OnCommand(cmd::OnRipCd); });
            if (state == "saving")
                QTimer::singleShot(0, &dlg, [&] {
                    if (!dlg.SaveProject(1)) return;
                    dlg.OnCommand(cmd::MixdownToMono);
                    secondSave.store(true);
                    dlg.SaveProject(0);
                });
        };
        // Timers run inside every nested loop, so this sees each state as it comes.
        auto* watch = new QTimer(&dlg);
        QObject::connect(watch, &QTimer::timeout, &dlg, [&] {
            if (state == "opening") {
                const vl4::mw::CCustomStatic* status = dlg.Label(cmd::StatusText);
                // Decoding, or a message about the file waiting for its answer.
                if (!started && ((status && status->Text().startsWith(QString::fromUtf8(songtext::kOpening))) ||
                                 QApplication::activeModalWidget()))
                    reached();
            } else if (!started) {
                return;
            } else if (state == "playing") {
                if (dlg.Player() && dlg.Player()->IsActive()) reached();
            } else if (state == "recording" || state == "recorded") {
                CVeltranoRecordDlg* record = RecordWindow();
                if (!record) return;
                if (!record->HasRecording() && record->Recorder().IsActive() == 0 && !stopAsked) record->OnStart();
                if (record->Recorder().IsActive() != 0 && state == "recorded" && !stopAsked) {
                    stopAsked = true;
                    QTimer::singleShot(300, record, [record] { record->OnStop(); });
                }
                if (state == "recording" ? record->Recorder().IsActive() != 0 : record->HasRecording()) reached();
            } else if (state == "exporting") {
                if (dlg.Exporting()) reached();
            } else if (state == "ripping") {
                // The Rip CD window: names from the base name, the first track, WAV, then Rip.
                auto* rip = dynamic_cast<VeltranoRipCDTrackDlg*>(QApplication::activeModalWidget());
                if (!rip || ripStarted) return;
                ripStarted = true;
                rip->UseLookup()->setChecked(false);
                rip->OnBnClickedRctCheckUselookup();
                if (rip->TrackList()->count() == 0) return;
                rip->TrackList()->item(0)->setSelected(true);
                rip->FormatList()->setCurrentIndex(vl4::rip::kFormatWav);
                rip->FolderEdit()->setText(QString::fromStdString(GetFolderPart(exportPath)));
                QTimer::singleShot(0, rip, [rip] { rip->OnRipTracks(); });
            } else if (state == "saving") {
                // Ready comes from the thread that watches the project's folder.
            } else {
                reached();
            }
        });
        watch->start(20);
        return dlg.DoModal();
    });
    QStringList args = app.arguments();
    args.removeFirst();
    theApp.InitInstance(args);
    driverEnds.store(true);
    if (saveWatch.joinable()) saveWatch.join();
    return 0;
}
