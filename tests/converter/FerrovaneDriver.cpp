// The converter's window as the program runs it, with a batch started at
// once: FerrovaneDriver <output folder> <source>... converts the sources to
// MP3 one at a time, unattended.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <csignal>

#include "converter/ConversionEngine.h"
#include "converter/FerrovaneApp.h"
#include "converter/FerrovaneDlg.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    CFerrovaneDlg dlg(vl4::convert::MakeEngineConverter(""), "", argv[1]);
    std::vector<std::string> sources(argv + 2, argv + argc);
    dlg.AddFiles(sources);
    dlg.FolderEdit()->setText(argv[1]);
    dlg.FormatBox()->setCurrentText("MP3");
    dlg.UnattendedBox()->setChecked(true);
    dlg.SetThreads(1);
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnConvert(); });
    return RunFerrovaneWindow(dlg);
}
