// The Rip CD command (button 1009): playback stops, then the CD rip dialog runs.
#include "mainwindow/AppGlobals.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/RipCdTrackDlg.h"

void CVeltrano4Dlg::OnRipCd() {
    OnStop();
    VeltranoRipCDTrackDlg dlg(g_faacPath, this);
    RunModal(&dlg);
}
