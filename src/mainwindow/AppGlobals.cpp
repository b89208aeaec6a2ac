/*
 * Defines the main program's globals with their starting values and puts them back on request. The
 * defaults stand both here and in ResetAppGlobals, so a change to one must be made in the other.
 */
#include "mainwindow/AppGlobals.h"

std::string g_programFolder = "x";
std::string g_untitledWavPath = "x";
std::string g_ffmpegAudioOptions = "x";
std::string g_faacPath = "x";
std::string g_videoDownloaderPath = "x";

char g_playModeSetting = '0';
int g_autoPlayOnOpen = 1;
int g_alwaysOnTop = 0;
int g_markerLoopFontSize = 12;
int g_processingQuality = 303;
int g_customTempoValues[5] = {20, 30, 40, 50, 75};


void ResetAppGlobals() {
    g_appTitle.clear();
    // Also resets two paths declared in ToolHelpers.h.
    g_programFolder = g_untitledWavPath = g_ffmpegPath = g_ffplayPath = "x";
    g_ffmpegAudioOptions = g_faacPath = g_videoDownloaderPath = "x";
    g_playModeSetting = '0';
    g_autoPlayOnOpen = 1;
    g_alwaysOnTop = 0;
    g_formantValue = -9876.0;
    g_markerLoopFontSize = 12;
    g_processingQuality = 303;
    const int tempo[5] = {20, 30, 40, 50, 75};
    for (int i = 0; i < 5; ++i) g_customTempoValues[i] = tempo[i];
}
