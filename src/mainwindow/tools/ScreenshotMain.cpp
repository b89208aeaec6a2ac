// vl4-screenshot: the main program as scripts/screenshot runs it. It starts the
// program as Veltrano4 does, prepares what the environment asks for, and saves a
// picture of the screen (every window shown, message boxes included), then ends.
// When the program has not got that far in time (a question waiting for an
// answer, a start that hangs), it still saves the screen as it is and says so.
//
//   VL4_SCREENSHOT=OUT.png           where the picture goes (required)
//   VL4_SCREENSHOT_SIZE=WxH          shows the main window at that size first
//   VL4_SCREENSHOT_LOOP=START,END    a loop on the open song (seconds)
//   VL4_SCREENSHOT_MARKER=SECONDS    a marker there, and the play position
//   VL4_SCREENSHOT_PLAY=1            plays from there until the picture is taken
//   VL4_SCREENSHOT_EQ=PRESET         opens the equaliser window with that preset chosen
//   VL4_SCREENSHOT_MENU=ID           presses that toolbar button (1006 FILE...): its menu shows
//   VL4_SCREENSHOT_KEY=H             presses that key in the main window (one letter or digit)
//   VL4_SCREENSHOT_HOVER=1           rests the mouse on the first loop's start handle
//   VL4_SCREENSHOT_TIMEOUT=SECONDS   how long to wait for the window (default 30)
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QListWidget>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/CommandIds.h"
#include "practise/PlaybackRules.h"
#include "timeline/ChartCtrl.h"
#include "widgets/DesktopServices.h"

namespace {

constexpr int kExitTimedOut = 3;

// The screen, cut to the windows shown on it (the whole screen when none shows).
bool SaveScreen(const QString& out) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    QRect shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) shown |= w->frameGeometry();
    shown &= screen->geometry();
    const QPixmap all = screen->grabWindow(0);
    const QPixmap picture = shown.isEmpty() ? all : all.copy(shown.adjusted(-8, -8, 8, 8) & all.rect());
    return picture.save(out);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    const QString out = qEnvironmentVariable("VL4_SCREENSHOT");
    if (out.isEmpty()) {
        std::fprintf(stderr, "vl4-screenshot: set VL4_SCREENSHOT to the picture's file name\n");
        return 2;
    }
    const QStringList size = qEnvironmentVariable("VL4_SCREENSHOT_SIZE").split('x');
    const QStringList loop = qEnvironmentVariable("VL4_SCREENSHOT_LOOP").split(',');
    const QString marker = qEnvironmentVariable("VL4_SCREENSHOT_MARKER");
    const bool play = qEnvironmentVariable("VL4_SCREENSHOT_PLAY") == "1";
    const QString eqPreset = qEnvironmentVariable("VL4_SCREENSHOT_EQ");
    const int menuButton = qEnvironmentVariableIntValue("VL4_SCREENSHOT_MENU");
    const QString key = qEnvironmentVariable("VL4_SCREENSHOT_KEY").toUpper();
    const bool hover = qEnvironmentVariable("VL4_SCREENSHOT_HOVER") == "1";
    bool ok = false;
    const int timeoutSeconds = qEnvironmentVariableIntValue("VL4_SCREENSHOT_TIMEOUT", &ok);

    // Timers keep running under a message box's own event loop, so the picture
    // shows whatever waits there.
    QTimer::singleShot((ok && timeoutSeconds > 0 ? timeoutSeconds : 30) * 1000, &app, [out] {
        const bool saved = SaveScreen(out);
        std::fprintf(stderr, "vl4-screenshot: the program did not finish in time; %s\n",
                     saved ? "the picture shows the screen as it was" : "no picture could be saved");
        std::fflush(stderr);
        std::_Exit(kExitTimedOut);
    });

    CVeltrano4App theApp;
    theApp.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        dlg.Seams().afterDeferredInit = [&] {
            if (size.size() == 2) dlg.resize(size[0].toInt(), size[1].toInt());
            if (CPlaybackRules* rules = dlg.Rules()) {
                if (loop.size() == 2) {
                    rules->LoopStartAt(loop[0].toDouble());
                    rules->LoopEndAt(loop[1].toDouble());
                }
                if (!marker.isEmpty()) {
                    dlg.Marks().AddMarker("", marker.toDouble());
                    rules->JumpToPosition(marker.toDouble(), 0);
                }
                dlg.Chart()->RefreshCtrl(0);
                if (play) dlg.OnCommand(cmd::OnPlay);
            }
            if (key.size() == 1) {
                const auto code = static_cast<Qt::Key>(key[0].unicode());
                for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    QKeyEvent e(type, code, Qt::NoModifier, key.toLower());
                    QApplication::sendEvent(&dlg, &e);
                }
            }
            int startX = 0, endX = 0;
            if (hover && dlg.Chart() && dlg.Chart()->GetLoopEdgePixels(0, startX, endX)) {
                const QPointF at(startX, 32);  // the loop row, above the plot
                QMouseEvent e(QEvent::MouseMove, at, dlg.Chart()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
                QApplication::sendEvent(dlg.Chart(), &e);
            }
            if (!eqPreset.isEmpty() && dlg.EqDlg()) {
                dlg.OnCommand(cmd::OnToggleEq);
                if (auto* list = dlg.ToolWindow(0)->findChild<QListWidget*>()) {
                    const auto rows = list->findItems(eqPreset, Qt::MatchExactly);
                    if (!rows.isEmpty()) list->setCurrentItem(rows[0]);
                }
            }
            QTimer::singleShot(800, &dlg, [&] {
                if (!SaveScreen(out)) std::fprintf(stderr, "vl4-screenshot: the picture could not be saved\n");
                // An open menu runs its own loop: it closes before the window ends.
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                dlg.EndDialog(0);
            });
            // After the picture's timer: the menu waits in its own loop until then.
            if (menuButton) QTimer::singleShot(0, &dlg, [&] { dlg.OnCommand(menuButton); });
        };
        return dlg.DoModal();
    });
    QStringList args = app.arguments();
    args.removeFirst();
    theApp.InitInstance(args);
    return 0;
}
