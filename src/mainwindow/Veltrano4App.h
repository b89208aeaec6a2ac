#pragma once
// The main program's start-up: command line, settings file, tool entries,
// options, the empty song, then the main window.
#include <QStringList>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/AppContext.h"
#include "mainwindow/Services.h"

class CVeltrano4Dlg;

struct CommandLine {
    int x = -1, y = -1;
    std::vector<std::string> tokens;  // what is left after the window position
};

// "-windowpos:x,y" anywhere, then the file arguments.
CommandLine ParseCommandLine(const QStringList& arguments);
// Reads the options of the settings file into the context (its values stay where unusable).
void ReadOptions(AppContext& context, const std::string& settingsPath);
// Reads the five tool entries into the context; false after the message of the first that fails.
bool ReadToolEntries(AppContext& context, const std::string& settingsPath);

class CVeltrano4App {
public:
    CVeltrano4App();
    // The whole life of the program; always returns false, as the process then ends.
    bool InitInstance(const QStringList& arguments);

    // The settings values, tool paths and folders the window works with.
    const AppContext& Context() const { return m_context; }

    // The start-up's seams for tests and the screenshot tool: the window's
    // services, the writer of the empty song, and what runs the window (by
    // default modally).
    void SetServices(vl4::mw::MainWindowServices services) { m_services = std::move(services); }
    void SetEmptyWavWriter(vl4::mw::EmptyWavWriter writer) { m_writeEmptyWav = std::move(writer); }
    void SetWindowRunner(std::function<int(CVeltrano4Dlg&)> run) { m_runWindow = std::move(run); }

private:
    AppContext m_context;
    vl4::mw::MainWindowServices m_services;
    vl4::mw::EmptyWavWriter m_writeEmptyWav;
    std::function<int(CVeltrano4Dlg&)> m_runWindow;
};
