#pragma once
// The main window's services for tests and benchmarks: a silent audio layer, a
// player that reads WAV files and keeps time without sound (telling its owner
// the position as the real player does), the window's own song-file service
// and hidden plain tool windows.
#include "mainwindow/Services.h"

namespace vl4::mw {

MainWindowServices MakeStandInServices();

}  // namespace vl4::mw
