#pragma once
// Process-wide state of the main program, read once at start-up.
#include <cstdint>
#include <string>

#include "common/ToolHelpers.h"         // g_appTitle, g_ffmpegPath, g_ffplayPath
#include "engine/TimeStretchPlayer.h"  // g_formantValue

extern std::string g_programFolder;
extern std::string g_untitledWavPath;
extern std::string g_ffmpegAudioOptions;
extern std::string g_faacPath;
extern std::string g_videoDownloaderPath;

extern char g_playModeSetting;
extern int g_autoPlayOnOpen;
extern int g_alwaysOnTop;
extern int g_markerLoopFontSize;
extern int g_processingQuality;
extern int g_customTempoValues[5];


// The built-in values of the globals above (tests start from them).
void ResetAppGlobals();
