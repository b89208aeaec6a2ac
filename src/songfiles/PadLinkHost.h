#pragma once
// The main program's side of the link with the page editor: starts Lyrapane
// hidden with the window's id and the temp folder, waits up to 3 seconds for
// its hello, hands it the settings folder, and then carries the commands both
// ways. A changed-pages notice is taken only for the temp file this side
// named; the pages it holds go to the owner.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/link/PadLink.h"

class QProcess;
class QWidget;

inline constexpr const char* kLyrapaneNotFoundText = "Unable to open Lyrapane - it was not found on the computer.";
inline constexpr const char* kLyrapaneNoContactText = "Could not contact Lyrapane!";
// How long a start waits for the editor's hello.
inline constexpr int kLyrapaneHelloWaitMs = 3000;

class IPadLinkOwner {
public:
    virtual ~IPadLinkOwner() = default;
    // The editor's whole pad page text (LF line ends) after a change.
    virtual void PagesChanged(const std::string& padText) = 0;
    // Undo or redo asked for from the editor: 1 when a step was taken.
    virtual int PadUndo() = 0;
    virtual int PadRedo() = 0;
    virtual void RaiseMainWindow() {}
};

class CPadLinkHost {
public:
    CPadLinkHost(IPadLinkOwner& owner, std::uint32_t windowId, std::string tempFolder);
    ~CPadLinkHost();

    // Starts the editor program; true when it said hello within 3 seconds.
    bool Start(const std::string& program, const std::string& settingsFolder);
    // The first half of Start: listens and starts the program without waiting
    // for its hello, which AwaitHello takes later (the editor meanwhile
    // starts up beside the caller). False when the program could not start.
    bool Launch(const std::string& program);
    // After Start: whether the program itself could be started.
    bool ProgramStarted() const { return m_programStarted; }
    // The two halves of Start: listen on the socket the editor looks for, then
    // wait for an editor's hello and hand it the settings folder.
    bool Listen();
    bool AwaitHello(const std::string& settingsFolder, int ms);
    bool Running() const;
    // Sends a command; false after "Could not contact Lyrapane!" when it is gone.
    bool Send(int command, const std::string& text, QWidget* messageOwner = nullptr);
    const std::string& TempPath() const { return m_tempPath; }
    vl4::link::CPadLink& Link() { return *m_link; }
    // Ends the link and waits briefly for the editor to leave.
    void Stop();

private:
    std::int32_t OnRecord(const PadCommand& c);

    IPadLinkOwner& m_owner;
    std::uint32_t m_windowId;
    std::string m_tempFolder;
    std::string m_tempPath;
    std::unique_ptr<vl4::link::CPadLink> m_link;
    std::unique_ptr<QProcess> m_process;
    bool m_hello = false;
    bool m_programStarted = false;
};
