// Lyrapane: the page editor.
#include <QApplication>

#include "lyrapane/LyrapaneApp.h"
#include "widgets/DesktopServices.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vl4::ui::UseDesktopServices();
    PrepareLyrapaneProcess();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CLyrapaneApp lyrapane(args);
    // A main program that cannot be reached would leave a hidden editor behind.
    if (!lyrapane.InitInstance()) return 1;
    // Linked, the window waits for the main program's show.
    if (lyrapane.Unlinked()) {
        lyrapane.Frame().show();
    }
    const int code = app.exec();
    lyrapane.ExitInstance();
    return code;
}
