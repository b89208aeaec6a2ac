// Veltrano4Launch: repairs the settings file, starts the main program beside it, ends.
#include <QCoreApplication>
#include <QProcess>

#include "launcher/SettingsRepair.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    vl4::launcher::repairDefaultFileLocations(vl4::launcher::ContextOfThisProcess());
    // Started by its full path: this system does not look for programs beside the caller.
    // A file given to the launcher (scripts/run FILE) is handed on; without one the main program gets no arguments.
    QStringList args = app.arguments();
    args.removeFirst();
    QProcess::startDetached(QCoreApplication::applicationDirPath() + "/Veltrano4", args);
    return 0;
}
