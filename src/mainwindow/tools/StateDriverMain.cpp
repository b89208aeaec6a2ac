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
//   VL4_DRIVE_READY=FILE        written (empty) once the state is reached
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "engine/SongPlayer.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "mainwindow/VeltranoRecordDlg.h"
#include "practise/CommandIds.h"
#include "songfiles/SongCommands.h"
#include "widgets/DesktopServices.h"

namespace {

constexpr int kWholeSong = -1;
constexpr int kExportCopies = 100;

CVeltranoRecordDlg* RecordWindow() { return dynamic_cast<CVeltranoRecordDlg*>(QApplication::activeModalWidget()); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    const QString state = qEnvironmentVariable("VL4_DRIVE_STATE", "idle");
    const QString readyFile = qEnvironmentVariable("VL4_DRIVE_READY");
    const std::string exportPath = qEnvironmentVariable("VL4_DRIVE_EXPORT").toStdString();

    bool started = false, ready = false, stopAsked = false;
    auto reached = [&] {
        if (ready) return;
        ready = true;
        QFile file(readyFile);
        if (!readyFile.isEmpty() && !file.open(QIODevice::WriteOnly))
            std::fprintf(stderr, "vl4-state-driver: cannot write %s\n", qPrintable(readyFile));
    };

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
    return 0;
}
