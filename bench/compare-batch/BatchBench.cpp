// Converts files through the converter window's own batch, as a user does who
// adds the files, picks the format and presses Convert in the window as it opens
// (the skip box unticked, unless --unattended):
//   vl4-batch-bench [--format MP3] [--kbps K] [--unattended] OUTPUT-FOLDER FILE...
// Any message box goes to stderr (answered with its default button); the exit
// code is 1 when one was shown or an output file is missing.
#include "converter/BatchRun.h"
#include "converter/FerrovaneDlg.h"
#include "platform/ui/MessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {
struct ConsoleSink : vl4::ui::MessageSink {
    bool shown = false;
    int ShowMessageBox(const vl4::ui::MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        shown = true;
        return vl4::ui::mb::DefaultAnswerOf(request.style);
    }
    void Beep(std::uint32_t) override {}
};
}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::string format = "MP3";
    int kbps = 192;
    bool unattended = false;
    int i = 1;
    for (; i < argc && std::string(argv[i]).rfind("--", 0) == 0; ++i) {
        const std::string arg = argv[i];
        if (arg == "--unattended") unattended = true;
        else if (arg == "--format" && i + 1 < argc) format = argv[++i];
        else if (arg == "--kbps" && i + 1 < argc) kbps = std::atoi(argv[++i]);
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "usage: vl4-batch-bench [--format F] [--kbps K] [--unattended] OUTPUT-FOLDER FILE...\n");
        return 2;
    }
    const std::string folder = argv[i++];
    std::vector<std::string> files(argv + i, argv + argc);

    ConsoleSink sink;
    vl4::ui::SetMessageSink(&sink);
    const std::string faac = QCoreApplication::applicationDirPath().toStdString() + "/vl4-aacenc";
    CFerrovaneDlg dlg(vl4::convert::MakeEngineConverter(faac), folder, folder);
    dlg.AddFiles(files);
    dlg.FormatBox()->setCurrentText(QString::fromStdString(format).toUpper());
    if (dlg.BitrateBox()->count() > 0) dlg.BitrateBox()->setCurrentText(QString("%1 kbps").arg(kbps));
    dlg.UnattendedBox()->setChecked(unattended);
    QTimer::singleShot(0, &dlg, [&] {
        static_cast<QPushButton*>(dlg.Control(CFerrovaneDlg::kConvert))->click();
        auto* watch = new QTimer(&dlg);
        QObject::connect(watch, &QTimer::timeout, &app, [&] {
            if (!dlg.Converting()) app.quit();
        });
        watch->start(2);
    });
    app.exec();
    vl4::ui::SetMessageSink(nullptr);

    bool missing = false;
    const std::string ext = QString::fromStdString(format).toLower().toStdString();
    for (const std::string& f : files) {
        const std::string out = folder + "/" + vl4::convert::GetFileTitleNoExt(f) + "." + ext;
        if (!std::filesystem::exists(out)) {
            std::fprintf(stderr, "missing: %s\n", out.c_str());
            missing = true;
        }
    }
    return sink.shown || missing ? 1 : 0;
}
