// The converter's window as the program runs it, with a batch started at
// once: FerrovaneDriver [--format=AAC] [--threads=N] <output folder> <source>...
// converts the sources unattended, to MP3 one at a time unless told otherwise
// (AAC, MP4 and M4A through the project's vl4-aacenc).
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
    QString format = "MP3";
    int threads = 1;
    int at = 1;
    for (; at < argc && QString(argv[at]).startsWith("--"); ++at) {
        const QString option(argv[at]);
        if (option.startsWith("--format=")) format = option.section('=', 1);
        if (option.startsWith("--threads=")) threads = option.section('=', 1).toInt();
    }
    if (argc - at < 2) return 2;
    CFerrovaneDlg dlg(vl4::convert::MakeEngineConverter(VL4_AACENC_PATH), "", argv[at]);
    std::vector<std::string> sources(argv + at + 1, argv + argc);
    dlg.AddFiles(sources);
    dlg.FolderEdit()->setText(argv[at]);
    dlg.FormatBox()->setCurrentText(format);
    dlg.UnattendedBox()->setChecked(true);
    dlg.SetThreads(threads);
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnConvert(); });
    return RunFerrovaneWindow(dlg);
}
