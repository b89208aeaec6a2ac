#pragma once
// The folder picker and the Save As dialog for audio files that several windows share.
#include <string>

class QWidget;

// Folder picker: the chosen, usable folder, or an empty text (cancel, or the
// refusal message for a folder that cannot hold files).
std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder);
// Save As for an audio file (WAV or MP3), starting in `startFolder`; the chosen
// path or an empty text.
std::string SaveFileAsDialog(QWidget* owner, const std::string& startFolder);
