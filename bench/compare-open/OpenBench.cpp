// vl4-open-bench SONG [RUNS]: what a musician waits for when opening a song in
// the main window: the window's own Open path, from the command until the
// song is ready to play (title shown, peaks on the chart, the first step's
// project file written). Runs the real program's start-up and window
// (offscreen, SDL's dummy driver; APPDATA names a settings file with the
// tools); prints each of RUNS opens as "open S s", then the process' peak
// memory as "peak memory M MB".
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <sys/resource.h>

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
    std::vector<double> times;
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
                    times.push_back(s);
                }
                dlg.EndDialog(0);
            });
        };
        return dlg.DoModal();
    });
    theApp.InitInstance({});
    if (!ready || times.empty()) {
        std::fprintf(stderr, "vl4-open-bench: the song did not open\n");
        return 1;
    }
    for (double t : times) std::printf("open %.3f s\n", t);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
