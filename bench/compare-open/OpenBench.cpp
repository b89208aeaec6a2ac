// vl4-open-bench SONG [RUNS]: what a musician waits for when opening a song in
// the main window: the window's own Open path, from the command until the
// song is ready to play (title shown, peaks on the chart, the first step's
// project file written). Runs the real program's start-up and window
// (offscreen, SDL's dummy driver; APPDATA names a settings file with the
// tools); prints the best of RUNS opens as "open S s".
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/FileHelpers.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/SongFilesController.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vl4-open-bench SONG [RUNS]\n");
        return 2;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string song = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    double best = 1e9;
    bool ready = true;
    CVeltrano4App theApp;
    theApp.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        dlg.Seams().afterDeferredInit = [&] {
            QTimer::singleShot(0, &dlg, [&] {
                for (int i = 0; i < runs && ready; ++i) {
                    const auto t0 = std::chrono::steady_clock::now();
                    dlg.OpenPathByType(song);
                    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    std::string project, audio;
                    dlg.Files().Paths().GetCurrentStepFiles(project, audio);
                    ready = dlg.Files().Paths().GetSourcePath() == song && FileExistsStr(project) &&
                            dlg.Files().Stats().songLength > 0.0;
                    best = std::min(best, s);
                }
                dlg.EndDialog(0);
            });
        };
        return dlg.DoModal();
    });
    theApp.InitInstance({});
    if (!ready || best > 1e8) {
        std::fprintf(stderr, "vl4-open-bench: the song did not open\n");
        return 1;
    }
    std::printf("open %.3f s\n", best);
    return 0;
}
