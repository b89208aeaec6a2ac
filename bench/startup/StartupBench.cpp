// vl4-startup-bench [--plain | --song FILE | --open FILE]: the main program's
// start as the user waits for it, on the screen of a virtual X server.
//   (none)       from the process' start until the main window is first
//                painted: prints the wall clock then as "shown NS" (ns since
//                the epoch);
//   --plain      the same for an empty Qt window, the least any Qt program waits;
//   --song FILE  started with FILE as its argument, as "Open With" and a
//                double-click start it, until the window shows the song ready
//                to play (its waveform drawn, Play enabled): "ready NS";
//   --open FILE  started without a song; once it is up, File > Open's path on
//                FILE until the same readiness: "open S" (seconds).
// The main program's own main() steps, then the application object's
// InitInstance with its real window; the window ends once measured.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/CommandIds.h"
#include "songfiles/SongFilesController.h"
#include "timeline/ChartCtrl.h"
#include "widgets/DesktopServices.h"

namespace {
long long NowNs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Ends the run at the first paint of the watched window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> done) : m_done(std::move(done)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("shown %lld\n", NowNs());
            std::fflush(stdout);
            QTimer::singleShot(0, o, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_seen = false;
};

// What the user sees as "ready to play": the song's waveform on the chart,
// the window taking commands again and Play enabled.
bool SongReady(const CVeltrano4Dlg& dlg, const std::string& song) {
    const QWidget* play = dlg.Control(cmd::OnPlay);
    return dlg.Files().Paths().GetSourcePath() == song && dlg.Player() && dlg.Player()->IsOpen() &&
           dlg.isEnabled() && play && play->isEnabled() && dlg.Chart() && !dlg.Chart()->SongPeaks(0).empty();
}

// Calls `ready` once, right after the window has drawn the song ready to play.
// The check runs at every turn of the window's events (a zero timer), so it
// also sees the song become ready inside the open's own event pumping.
void WhenSongShown(CVeltrano4Dlg& dlg, const std::string& song, std::function<void()> ready) {
    auto* poll = new QTimer(&dlg);
    QObject::connect(poll, &QTimer::timeout, &dlg, [&dlg, song, poll, ready = std::move(ready)] {
        if (!SongReady(dlg, song)) return;
        poll->stop();
        dlg.Chart()->repaint();  // the waveform as it now stands reaches the screen
        ready();
    });
    poll->start(0);
}
}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string song = argc > 2 ? argv[2] : "";
    QApplication app(argc, argv);
    if (mode == "--plain") {
        QWidget w;
        w.resize(800, 600);
        FirstPaint watch([&] { app.quit(); });
        w.installEventFilter(&watch);
        w.show();
        return app.exec();
    }
    if ((mode == "--song" || mode == "--open") && song.empty()) {
        std::fprintf(stderr, "usage: vl4-startup-bench [--plain | --song FILE | --open FILE]\n");
        return 2;
    }
    vl4::ui::UseDesktopServices();
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    CVeltrano4App theApp;
    bool measured = false;
    theApp.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        if (mode == "--song") {
            WhenSongShown(dlg, song, [&] {
                std::printf("ready %lld\n", NowNs());
                std::fflush(stdout);
                measured = true;
                QTimer::singleShot(0, &dlg, [&dlg] { dlg.EndDialog(0); });
            });
            return dlg.DoModal();
        }
        if (mode == "--open") {
            dlg.Seams().afterDeferredInit = [&] {
                // As a user does: the window is up and idle, then File > Open.
                QTimer::singleShot(0, &dlg, [&] {
                    const auto t0 = std::chrono::steady_clock::now();
                    WhenSongShown(dlg, song, [&, t0] {
                        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                        std::printf("open %.3f\n", s);
                        std::fflush(stdout);
                        measured = true;
                        QTimer::singleShot(0, &dlg, [&dlg] { dlg.EndDialog(0); });
                    });
                    dlg.OpenPathByType(song);
                    dlg.UpdateControlStates();
                    dlg.UpdateTitle();
                });
            };
            return dlg.DoModal();
        }
        FirstPaint watch([&dlg] { dlg.EndDialog(0); });
        dlg.installEventFilter(&watch);
        measured = true;
        return dlg.DoModal();
    });
    QStringList args;
    if (mode == "--song") args << QString::fromStdString(song);
    theApp.InitInstance(args);
    return measured ? 0 : 1;
}
