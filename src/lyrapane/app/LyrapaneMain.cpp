// Lyrapane: the page editor.
#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QTimer>
#include <clocale>
#include <csignal>

#include "lyrapane/LyrapaneApp.h"

namespace {
void OnSignal(int) { QCoreApplication::quit(); }
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QFont::insertSubstitutions("MusicalSymbols", {"Noto Music", "Euterpe"});
    // A signal ends the editor as a close does.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGHUP, OnSignal);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CLyrapaneApp lyrapane(args);
    lyrapane.InitInstance();
    // Linked, the window waits for the main program's show.
    if (lyrapane.Unlinked()) {
        lyrapane.Frame().show();
    }
    // VL4_SCREENSHOT=OUT.png saves a picture of the window once it shows, then
    // ends; VL4_SCREENSHOT_PAGES names a file whose pages it shows.
    if (const QString shot = qEnvironmentVariable("VL4_SCREENSHOT"); !shot.isEmpty()) {
        const QString pages = qEnvironmentVariable("VL4_SCREENSHOT_PAGES");
        if (!pages.isEmpty()) {
            lyrapane.Content().LoadFromFile(&lyrapane.Frame(), pages.toStdString());
            lyrapane.Frame().View()->SetPageCount(lyrapane.Content().PageCount(), false);
        }
        lyrapane.Frame().show();
        QTimer::singleShot(600, &app, [&lyrapane, shot] {
            lyrapane.Frame().grab().save(shot);
            QCoreApplication::quit();
        });
    }
    const int code = app.exec();
    lyrapane.ExitInstance();
    return code;
}
