// Exports a whole song the way the user does, through the main window: the
// real program starts (offscreen), opens INPUT, takes the tempo preset, the
// semitones and the processing quality by their commands, then File > Export
// Song (command 2103) answers the save dialog with OUTPUT and the MP3 format
// choice with K kbps; the export runs as the window runs it.
//   vl4-export-bench [--quality 300..303] [--tempo PERCENT] [--semitones S] [--kbps K] INPUT OUTPUT
// PERCENT must be one of the window's tempo presets (20, 30, 40, 50, 75 by
// default). Prints the seconds from the command to "Export Complete." to stderr;
// exit status 1 when the export did not complete.
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/FileHelpers.h"
#include "encoders/OutputChoiceDlgs.h"
#include "mainwindow/CustomControls.h"
#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "practise/CommandIds.h"
#include "songfiles/SongFilesController.h"
#include "widgets/DialogSink.h"

int main(int argc, char** argv) {
    double quality = 303, tempo = 100, semitones = 0, kbps = 192;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double* target = arg == "--quality" ? &quality : arg == "--tempo" ? &tempo
                        : arg == "--semitones" ? &semitones : arg == "--kbps" ? &kbps : nullptr;
        if (target && i + 1 < argc) *target = std::atof(argv[++i]);
        else if (arg.rfind("--", 0) == 0) files.clear(), i = argc;
        else files.push_back(arg);
    }
    if (files.size() != 2 || quality < 300 || quality > 303) {
        std::fprintf(stderr, "usage: vl4-export-bench [--quality Q] [--tempo P] [--semitones S] [--kbps K] IN OUT\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");

    vl4::ui::ScriptedDialogSink dialogs;
    dialogs.QueueAnswer(files[1]);
    vl4::encode::SetOutputChoiceHook([&](vl4::encode::WriterSettings& s) {
        s.mp3.kbps = static_cast<int>(kbps);
        return true;
    });
    int failed = 1;
    double seconds = 0;
    CVeltrano4App theApp;
    theApp.SetWindowRunner([&](CVeltrano4Dlg& dlg) {
        dlg.Seams().afterDeferredInit = [&] {
            QTimer::singleShot(0, &dlg, [&] {
                dlg.OpenPathByType(files[0]);
                if (dlg.Files().Stats().songLength > 0.0) {
                    const auto& presets = dlg.Context().customTempoValues;
                    int preset = -1;
                    for (std::size_t i = 0; i < presets.size(); ++i)
                        if (presets[i] == std::lround(tempo)) preset = static_cast<int>(i);
                    if (std::lround(tempo) != 100 && preset < 0) {
                        std::fprintf(stderr, "vl4-export-bench: %g %% is none of the tempo presets\n", tempo);
                    } else {
                        if (preset >= 0) dlg.OnCommand(cmd::OnTempoPreset1 + preset);
                        for (long n = std::lround(semitones); n != 0; n += n > 0 ? -1 : 1)
                            dlg.OnCommand(n > 0 ? cmd::OnPitchUpOne : cmd::OnPitchDownOne);
                        dlg.OnCommand(cmd::OnQualityPreview + static_cast<int>(quality) - 300);
                        std::remove(files[1].c_str());
                        const auto t0 = std::chrono::steady_clock::now();
                        dlg.OnCommand(cmd::OnExportSong);
                        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                        if (FileExistsStr(files[1]) && dlg.Label(1202)->Text() == QStringLiteral("Export Complete.")) failed = 0;
                    }
                }
                dlg.EndDialog(0);
            });
        };
        return dlg.DoModal();
    });
    theApp.InitInstance({});
    vl4::encode::SetOutputChoiceHook({});
    if (failed) {
        std::fprintf(stderr, "vl4-export-bench: the export did not complete\n");
        return 1;
    }
    std::fprintf(stderr, "%.3f s\n", seconds);
    return 0;
}
