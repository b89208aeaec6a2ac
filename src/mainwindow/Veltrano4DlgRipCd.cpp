// The Rip CD command (button 1009): playback stops, then the CD rip dialog runs.
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/RipCdTrackDlg.h"

void CVeltrano4Dlg::OnRipCd() {
    OnStop();
    VeltranoRipCDTrackDlg dlg(m_context.faacPath, m_context.settingsPath, this);
    RunModal(&dlg);
}
