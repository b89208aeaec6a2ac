#pragma once
// The main window's tool windows by class name, for its start-up: each is made hidden
// with the main window as parent, which then makes itself their host (SetHost).
//   "CVeltranoEQProDlg"       the equaliser window (CVeltranoEQProDlg, tools/VeltranoEQProDlg.h)
//   "CVocalReductionDlg"      the vocal-reduction strip (tools/VocalReductionDlg.h)
//   "CVeltranoNoteFinderDlg"  the note finder (tools/VeltranoNoteFinderDlg.h)
// Any other name gives nullptr (the capture windows are made elsewhere).
// `settingsPath` is the settings file that holds the equaliser's presets.
#include <string>

class QWidget;

namespace vl4::tools {
QWidget* MakeToolWindow(const char* name, QWidget* parent, const std::string& settingsPath);
}
