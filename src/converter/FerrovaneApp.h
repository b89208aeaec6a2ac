#pragma once
// The converter's start: the three settings it needs, read from the shared
// settings file (never written), and the check of the decoding libraries.
#include <string>

struct ConverterSettings {
    std::string settingsPath;
    std::string audioFolder;   // AudioFilePath
    std::string exportFolder;  // ExportFilePath
    std::string faacPath;      // FAACExe
};

// Reads the settings; false after the message that stops the program.
bool ReadConverterSettings(ConverterSettings& settings);
// The run-time FFmpeg libraries are those the program was built with; false after the message.
bool CheckAudioLibraries();
class CFerrovaneDlg;

// The window until it closes; SIGTERM, SIGINT and SIGHUP meanwhile stop a
// batch under way without questions and close it. The exit code.
int RunFerrovaneWindow(CFerrovaneDlg& dlg);
// The whole program: start-up, then the window until it closes. The exit code.
int RunFerrovane();
