// Ferrovane: converts a list of audio files into one format, in one folder.
#include <QApplication>
#include <csignal>

#include "converter/FerrovaneApp.h"
#include "widgets/DesktopServices.h"

int main(int argc, char** argv) {
    // An encoder that ends early closes its pipe: that is an error to report, not a reason to end.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    QApplication::setApplicationName("Ferrovane");
    return RunFerrovane();
}
