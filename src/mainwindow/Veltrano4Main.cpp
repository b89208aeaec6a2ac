// Veltrano4: the main program.
#include <QApplication>
#include <clocale>

#include "mainwindow/Veltrano4App.h"
#include "widgets/DesktopServices.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    // On Unix the QApplication constructor takes the locale from the environment, so this must
    // follow it to keep the point as decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    CVeltrano4App theApp;
    QStringList args = app.arguments();
    args.removeFirst();
    theApp.InitInstance(args);
    return 0;
}
