// vl4-startup-bench [--plain]: the main program's start as the user waits for
// it, from the process' start until the main window is first painted on the
// screen: main()'s steps, then the application object's InitInstance with its
// real window. Prints the wall clock at that paint as "shown NS" (ns since the
// epoch) and ends the window. --plain shows an empty Qt window instead, the
// least any Qt program waits.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "mainwindow/Veltrano4App.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "widgets/DesktopServices.h"

namespace {
// Ends the run at the first paint of the watched window.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<void()> done) : m_done(std::move(done)) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            std::printf("shown %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
            std::fflush(stdout);
            QTimer::singleShot(0, o, m_done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
    bool m_seen = false;
};
}  // namespace

int main(int argc, char** argv) {
    const bool plain = argc > 1 && std::strcmp(argv[1], "--plain") == 0;
    QApplication app(argc, argv);
    if (plain) {
        QWidget w;
        w.resize(800, 600);
        FirstPaint watch([&] { app.quit(); });
        w.installEventFilter(&watch);
        w.show();
        return app.exec();
    }
    vl4::ui::UseDesktopServices();
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Veltrano 4");
    CVeltrano4App theApp;
    theApp.SetWindowRunner([](CVeltrano4Dlg& dlg) {
        FirstPaint watch([&dlg] { dlg.EndDialog(0); });
        dlg.installEventFilter(&watch);
        return dlg.DoModal();
    });
    QStringList args = app.arguments();
    args.removeFirst();
    theApp.InitInstance(args);
    return 0;
}
