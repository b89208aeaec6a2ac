// The page editor as the main program starts it, with a hand for the tests:
// the same program as Lyrapane (same arguments, same link, same window), which
// also takes a user's actions from files. The test names a folder in
// VL4_LYRAPANE_DRIVE and writes "cmd-N" there (N = 1, 2, ...); the editor does
// what the line says with simulated mouse and keys on its own view and writes
// "done-N": the message boxes the action showed, then what the user sees
// (window shown, page label, the pages' text).
//   staff X1 Y1 X2 Y2        the staff tool, two clicks on page 1
//   stamp COMMAND X Y        a symbol tool (a note...), one click on page 1
//   textline X Y TEXT        the text line tool: the dialog answered with TEXT, one click
//   textblock X Y TEXT       the text block tool: one click, then TEXT typed in place
//   undo | redo | state
//   pid                      the editor's process id ("pid N") before the state
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <sstream>

#include "lyrapane/LyrapaneApp.h"
#include "lyrapane/SimpleTextDlg.h"
#include "lyrapane/ToolTable.h"
#include "platform/ui/MessageSink.h"

namespace {

class Hand {
public:
    Hand(CLyrapaneApp& app, QString folder) : m_app(app), m_folder(std::move(folder)) {}

    void Poll() {
        // An action waits for the main program's answers; a tick meanwhile must not start it again.
        if (m_busy) return;
        QFile cmd(m_folder + QStringLiteral("/cmd-%1").arg(m_next));
        if (!cmd.open(QIODevice::ReadOnly)) return;
        const std::string line = cmd.readAll().trimmed().toStdString();
        cmd.close();
        m_messages.Clear();
        m_busy = true;
        std::string out = Do(line);
        m_busy = false;
        for (const auto& m : m_messages.shown) out += "message " + m.caption + ": " + m.text + "\n";
        out += State();
        const QString done = m_folder + QStringLiteral("/done-%1").arg(m_next);
        QFile f(done + ".part");
        if (f.open(QIODevice::WriteOnly)) {
            f.write(out.data(), static_cast<qint64>(out.size()));
            f.close();
            QFile::rename(done + ".part", done);
        }
        ++m_next;
    }

private:
    std::string Do(const std::string& line) {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        CMainFrame& frame = m_app.Frame();
        if (verb == "staff") {
            int x1, y1, x2, y2;
            in >> x1 >> y1 >> x2 >> y2;
            frame.OnCommand(pad::kCmdStaff);
            Click(At(x1, y1));
            Click(At(x2, y2));
        } else if (verb == "stamp") {
            int command, x, y;
            in >> command >> x >> y;
            frame.OnCommand(command);
            Click(At(x, y));
        } else if (verb == "textline") {
            int x, y;
            std::string text;
            in >> x >> y;
            std::getline(in >> std::ws, text);
            frame.execDialog = [text](QDialog& d) {
                auto& t = static_cast<CSimpleTextDlg&>(d);
                t.textEdit->setText(QString::fromStdString(text));
                t.OnOK();
                return t.result();
            };
            frame.OnCommand(pad::kCmdTextLine);
            Click(At(x, y));
        } else if (verb == "textblock") {
            int x, y;
            std::string text;
            in >> x >> y;
            std::getline(in >> std::ws, text);
            frame.OnCommand(pad::kCmdTextBlock);
            Click(At(x, y));
            Mouse(QEvent::MouseButtonDblClick, At(x + 20, y + 20), Qt::LeftButton, Qt::LeftButton);
            if (!frame.TextBlockEditOpen()) return "error: no text block editor\n";
            frame.TextBlockEditor()->setPlainText(QString::fromStdString(text));
            Click(At(x + 500, y + 500));  // a click outside ends the edit
        } else if (verb == "undo") {
            frame.OnCommand(pad::kCmdUndo);
        } else if (verb == "redo") {
            frame.OnCommand(pad::kCmdRedo);
        } else if (verb == "pid") {
            return "pid " + std::to_string(QCoreApplication::applicationPid()) + "\n";
        } else if (verb != "state") {
            return "error: unknown " + verb + "\n";
        }
        return {};
    }

    std::string State() {
        CMainFrame& frame = m_app.Frame();
        std::string s = std::string("visible ") + (frame.isVisible() ? "1" : "0") + "\n";
        s += "page " + frame.PageLabel().toStdString() + "\n";
        return s + m_app.Content().FormatText(false);
    }

    QPoint At(int x, int y) const {
        CLyrapaneView* view = m_app.Frame().View();
        const SPoint o = view->PageOriginOnScreen(1);
        return QPoint(o.x + x, o.y + y) - view->ScrollPosition();
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QWidget* vp = m_app.Frame().View()->viewport();
        QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    }
    void Click(QPoint at) {
        Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    CLyrapaneApp& m_app;
    QString m_folder;
    int m_next = 1;
    bool m_busy = false;
    vl4::ui::ScriptedMessageSink m_messages;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PrepareLyrapaneProcess();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    CLyrapaneApp lyrapane(args);
    if (!lyrapane.InitInstance()) return 1;
    if (lyrapane.Unlinked()) lyrapane.Frame().show();
    // The editor's window at a known size, so the page positions are the same every run.
    lyrapane.Frame().resize(900, 720);
    lyrapane.Frame().View()->SetScreenDpi(96, 96);
    Hand hand(lyrapane, qEnvironmentVariable("VL4_LYRAPANE_DRIVE"));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { hand.Poll(); });
    poll.start(10);
    const int code = app.exec();
    lyrapane.ExitInstance();
    return code;
}
