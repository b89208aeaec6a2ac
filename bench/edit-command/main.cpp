// Cut, undo and redo in the main window, as the user waits for them: a song
// is open in the offscreen main window with its real player; each run
// highlights START to END seconds, cuts it (the clip written, the new step
// written, the audio reloaded and its peaks shown), undoes the cut and redoes
// it, each timed, and undoes it again untimed.
//   vl4-edit-command-bench SONG START END RUNS
// Prints "cut S", "undo S" and "redo S" for each run, one per line; exit
// status 1 when a command failed.
#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "common/ToolHelpers.h"
#include "engine/TimeStretchPlayer.h"
#include "StandInServices.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/IniFile.h"
#include "songfiles/SongFilesController.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: vl4-edit-command-bench SONG START END RUNS\n");
        return 64;
    }
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const std::string song = argv[1];
    const double start = std::atof(argv[2]), end = std::atof(argv[3]);
    const int runs = std::atoi(argv[4]);

    // The window's folders beside the song, in a settings file of the bench's own.
    const std::string folder = std::filesystem::path(song).parent_path().string();
    const std::string temp = folder + "/temp";
    std::filesystem::create_directories(temp);
    AppContext context;
    context.settingsPath = folder + "/Veltrano4.ini";
    for (const char* key : {"TempFilePath", "ProjectFilePath", "AudioFilePath"})
        vl4::sys::WriteProfileString(kSettingsSection, key, temp, context.settingsPath);
    context.untitledWavPath = temp + "/Untitled.wav";
    WriteEmptyWav(context.untitledWavPath);

    vl4::mw::MainWindowServices services = vl4::mw::MakeStandInServices();
    services.audio = vl4::mw::MakeSdlAudioLayer();
    services.makePlayer = [audio = services.audio](QObject* owner) {
        return std::unique_ptr<ISongPlayer>(std::make_unique<CTimeStretchPlayer>(owner, audio->Device()));
    };
    CVeltrano4Dlg dlg(context, -1, -1, nullptr, services);
    if (!dlg.OnInitDialog()) return 1;
    dlg.Files().OpenPathByType(song);
    if (!dlg.Player() || !dlg.Player()->IsOpen()) return 1;

    int failed = 0;
    for (int i = 0; i < runs; ++i) {
        const int step = dlg.Files().Paths().History().Index();
        dlg.Chart()->SetSelection(start, end, 3);
        auto timed = [&](const char* name, int command, int expectedStep) {
            const auto t0 = std::chrono::steady_clock::now();
            dlg.OnCommand(command);
            const auto t1 = std::chrono::steady_clock::now();
            if (dlg.Files().Paths().History().Index() != expectedStep) failed = 1;
            std::printf("%s %.4f\n", name, std::chrono::duration<double>(t1 - t0).count());
            std::fflush(stdout);
        };
        timed("cut", 2106, step + 1);
        timed("undo", 1012, step);
        timed("redo", 1013, step + 1);
        dlg.OnCommand(1012);  // undo, untimed
    }
    return failed;
}
