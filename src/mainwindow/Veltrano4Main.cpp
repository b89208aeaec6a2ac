// Veltrano4: the main program.
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "mainwindow/AppGlobals.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/PlaybackRules.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    CVeltrano4App theApp;
    // scripts/screenshot: save a picture of the window once it shows, then end.
    if (const char* shot = std::getenv("VL4_SCREENSHOT"); shot && *shot) {
        const QString out = QString::fromLocal8Bit(shot);
        // VL4_SCREENSHOT_SIZE=WIDTHxHEIGHT shows the window at that size first.
        const QStringList size = qEnvironmentVariable("VL4_SCREENSHOT_SIZE").split('x');
        // VL4_SCREENSHOT_LOOP=START,END and VL4_SCREENSHOT_MARKER=SECONDS put a loop
        // and a marker on the open song first (seconds).
        const QStringList loop = qEnvironmentVariable("VL4_SCREENSHOT_LOOP").split(',');
        const QString marker = qEnvironmentVariable("VL4_SCREENSHOT_MARKER");
        // VL4_SCREENSHOT_PLAY=1 plays the song from there until the picture is taken.
        const bool play = qEnvironmentVariable("VL4_SCREENSHOT_PLAY") == "1";
        // VL4_SCREENSHOT_EQ=PRESET opens the equaliser window, chooses the preset in its
        // list and puts the window's picture under the main window's.
        const QString eqPreset = qEnvironmentVariable("VL4_SCREENSHOT_EQ");
        theApp.m_runWindow = [out, size, loop, marker, play, eqPreset](CVeltrano4Dlg& dlg) {
            dlg.m_afterDeferredInit = [&dlg, out, size, loop, marker, play, eqPreset] {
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
                    if (play) dlg.OnCommand(1300);
                }
                QWidget* eq = nullptr;
                if (!eqPreset.isEmpty() && dlg.EqDlg()) {
                    dlg.OnCommand(1017);
                    eq = dlg.ToolWindow(0);
                    if (auto* list = eq->findChild<QListWidget*>()) {
                        const auto rows = list->findItems(eqPreset, Qt::MatchExactly);
                        if (!rows.isEmpty()) list->setCurrentItem(rows[0]);
                    }
                }
                QTimer::singleShot(800, &dlg, [&dlg, out, eq] {
                    QPixmap main = dlg.grab();
                    if (eq && eq->isVisible()) {
                        const QPixmap tool = eq->grab();
                        QPixmap both(std::max(main.width(), tool.width()), main.height() + 8 + tool.height());
                        both.fill(QColor(0x30, 0x30, 0x30));
                        QPainter p(&both);
                        p.drawPixmap(0, 0, main);
                        p.drawPixmap(0, main.height() + 8, tool);
                        p.end();
                        main = both;
                    }
                    main.save(out);
                    dlg.EndDialog(0);
                });
            };
            return dlg.DoModal();
        };
    }
    QStringList args = app.arguments();
    args.removeFirst();
    theApp.InitInstance(args);
    return 0;
}
