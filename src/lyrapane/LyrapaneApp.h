#pragma once
// The page editor as a program. Started by the main program with two
// arguments, the main window's id and its temp folder, it is linked: it says
// hello, stays hidden until asked to show, reports every change through the
// pad temp file, asks the main program for undo and redo, and ends when told
// to close. Started any other way it is a standalone editor.
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lyrapane/MainFrame.h"
#include "lyrapane/pages/LyrapaneFileArray.h"
#include "platform/link/PadLink.h"
#include "widgets/EndingSinks.h"

namespace vl4::sys {
class EndSignalWatcher;
}

struct SLyrapaneStart {
    bool unlinked = true;
    std::uint32_t mainWindow = 0;
    std::string folder;
    std::string tempPath;  // empty when unlinked
};
// The arguments after the program's name: exactly two (an id in decimal and
// a folder) start linked.
SLyrapaneStart ParseLyrapaneArguments(const std::vector<std::string>& args);

// What the editor's process sets up once its QApplication exists: C-locale
// numbers and the music font's stand-ins.
void PrepareLyrapaneProcess();

class CLyrapaneApp : public QObject {
    Q_OBJECT
public:
    explicit CLyrapaneApp(const std::vector<std::string>& args, QObject* parent = nullptr);
    ~CLyrapaneApp() override;

    // Creates the frame, connects and says hello when linked; false when the
    // main program cannot be reached (the editor then works unlinked). From
    // here SIGTERM, SIGINT and SIGHUP end the editor as a close does.
    bool InitInstance();
    CMainFrame& Frame() { return *m_frame; }
    CLyrapaneFileArray& Content() { return *m_content; }
    const SLyrapaneStart& Start() const { return m_start; }
    bool Unlinked() const { return m_start.unlinked; }
    vl4::link::CPadLink& Link() { return *m_link; }

    // Handles a record from the main program; the answer goes back to it.
    std::int32_t OnCopyData(const PadCommand& command);
    // Replaces the content by a file's pad page text; 1 when it changed.
    int LoadPadFile(const std::string& path);
    // The temp file goes with the program.
    void ExitInstance();

private:
    // Ends every piece of work on the pages that holds elements across a wait.
    void CancelWork(bool keepEditorText);
    // Every event loop ends, the pages' work is dropped, no box waits.
    void Close();
    void EndOnSignal();

    SLyrapaneStart m_start;
    std::unique_ptr<CLyrapaneFileArray> m_content;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<vl4::link::CPadLink> m_link;
    vl4::ui::EndingSinks m_ending;
    std::unique_ptr<vl4::sys::EndSignalWatcher> m_endSignals;
};
