#pragma once
// The main program's settings values, tool paths and folders. The application
// owns one, fills it at start-up from the settings file and hands it by
// reference to the main window, which passes on the values others need.
#include <array>
#include <string>

struct AppContext {
    // The settings file (empty: none, every setting reads as unset).
    std::string settingsPath;
    // "x" stands for "not read yet" in every path and option text.
    std::string programFolder = "x";
    std::string untitledWavPath = "x";
    // The external converter, player, encoder and video downloader, and the
    // converter's audio options for a video's sound track.
    std::string ffmpegPath = "x";
    std::string ffplayPath = "x";
    std::string ffmpegAudioOptions = "x";
    std::string faacPath = "x";
    std::string videoDownloaderPath = "x";

    // Options: '0' performance or '1' transcribe at start, open-and-play,
    // window on top, the chart's label size, the processing quality (300-303),
    // the formant factor (-9876.0 for "1/pitch") and the five tempo presets.
    char playModeSetting = '0';
    int autoPlayOnOpen = 1;
    int alwaysOnTop = 0;
    int markerLoopFontSize = 12;
    int processingQuality = 303;
    double formantValue = -9876.0;
    std::array<int, 5> customTempoValues{20, 30, 40, 50, 75};
};
