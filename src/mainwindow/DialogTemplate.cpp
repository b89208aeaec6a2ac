/*
 * Holds the main window's layout as constant data and hands it out. Each entry of the item table
 * joins a command id to a control kind, a text and a rectangle in dialog units, and the template
 * adds the window size and font. MainWindowTemplate gives callers the whole template, FindItem a
 * single entry by id. CDialogFont::Apply walks a template in order and matches entries to child
 * widgets by id, so the sequence of the entries matters as well as their content.
 */
#include "mainwindow/DialogTemplate.h"

#include "practise/CommandIds.h"

namespace vl4::mw {

namespace {
// Short names keep each table entry on one line, and the unnamed namespace keeps them out of other
// source files. Entries of this kind carry a bitmap name as their text.
constexpr ItemKind B = ItemKind::BitmapButton;
// Here the text is a plain caption, such as "Idle" or "Pitch".
constexpr ItemKind S = ItemKind::CustomStatic;
// The sliders in the table have an empty text and are told apart by id alone.
constexpr ItemKind T = ItemKind::Slider;

// The four numbers are x, y, width and height. With base units of 6 x 13 pixels, OnPlay's 222,
// 228, 31, 30 becomes 333, 371, 47, 49 pixels. Some entries share a rectangle, as OnMaximize and
// OnRestore do, with the first flag set in at most one of the two; move or resize both together.
// The partner may be far off: OnPitchSignPositive comes well after OnPitchSignNegative. Tempo and
// pitch arrows use the same bitmap names, so look entries up by id. A new entry must take the
// place its control has among the dialog's children.
constexpr TemplateItem kItems101[] = {
    {cmd::FocusButton, ItemKind::Button, "HF", 5, 47, 14, 13, false, true},
    {cmd::OnNewWindow, B, "BITMAP_NEWINSTANCE", 556, 3, 11, 10, true, true},
    {cmd::OnMinimize, B, "BITMAP_MINIMIZE", 574, 3, 11, 10, true, true},
    {cmd::OnMaximize, B, "BITMAP_MAXIMIZE", 591, 3, 11, 10, true, true},
    {cmd::OnRestore, B, "BITMAP_RESTORE", 591, 3, 11, 10, false, true},
    {cmd::OnExit, B, "BITMAP_EXIT", 607, 3, 11, 10, true, true},
    {cmd::OnFileButton, B, "BITMAP_FILE", 53, 18, 18, 14, true, true},
    {cmd::OnExportButton, B, "BITMAP_EXPORT", 88, 18, 18, 14, true, true},
    {cmd::OnStartFerrovane, B, "BITMAP_CONVERTFILES", 123, 18, 18, 14, true, true},
    {cmd::OnRipCd, B, "BITMAP_RIP", 158, 18, 18, 14, true, true},
    {cmd::OnRecord, B, "BITMAP_RECORD", 193, 18, 18, 14, true, true},
    {cmd::OnEditButton, B, "BITMAP_EDIT", 228, 18, 18, 14, true, true},
    {cmd::Undo, B, "BITMAP_UNDO", 263, 18, 18, 14, true, true},
    {cmd::Redo, B, "BITMAP_REDO", 298, 18, 18, 14, true, true},
    {cmd::OnFollowCentred, B, "BITMAP_DISPLAYMODE1", 333, 18, 18, 14, true, true},
    {cmd::OnFollowPaged, B, "BITMAP_DISPLAYMODE2", 333, 18, 18, 14, false, true},
    {cmd::OnAddMarker, B, "BITMAP_ADDMARKER", 368, 18, 18, 14, true, true},
    {cmd::OnToggleEq, B, "BITMAP_TOGGLEEQ", 403, 18, 18, 14, true, true},
    {cmd::OnShowLyrapane, B, "BITMAP_LYRAPANE", 438, 18, 18, 14, true, true},
    {cmd::OnSnifferButton, B, "BITMAP_SNIFFER", 473, 18, 18, 14, true, true},
    {cmd::OnToggleVocalReduction, B, "BITMAP_VOCALREDUCTION", 508, 18, 18, 14, true, true},
    {cmd::OnOptions, B, "BITMAP_OPTIONS", 543, 18, 18, 14, true, true},
    {cmd::OnHelpButton, B, "BITMAP_HELP", 578, 18, 18, 14, true, true},
    {cmd::OnLeftChannelSwitchOn, B, "BITMAP_LEFTCHANNEL1", 9, 91, 19, 16, false, true},
    {cmd::OnLeftChannelSwitchOff, B, "BITMAP_LEFTCHANNEL2", 9, 91, 19, 16, true, true},
    {cmd::OnRightChannelSwitchOn, B, "BITMAP_RIGHTCHANNEL1", 9, 144, 19, 16, false, true},
    {cmd::OnRightChannelSwitchOff, B, "BITMAP_RIGHTCHANNEL2", 9, 144, 19, 16, true, true},
    {cmd::Chart, ItemKind::Chart, "ChartCtrl Stereo", 52, 56, 559, 145, true, true},
    {cmd::OnSwitchToTranscribe, B, "BITMAP_PERFORMANCE", 11, 210, 14, 12, true, true},
    {cmd::OnSwitchToPerformance, B, "BITMAP_TRANSCRIBE", 11, 210, 14, 12, false, true},
    {cmd::PerformanceLetter, S, "P", 14, 227, 10, 8, true, true},
    {cmd::TranscribeLetter, S, "T", 32, 227, 10, 8, true, true},
    {cmd::OnFormantOn, B, "BITMAP_FORMANTOFF", 403, 284, 14, 7, true, true},
    {cmd::OnFormantOff, B, "BITMAP_FORMANTON", 403, 284, 14, 7, false, true},
    {cmd::OnNoteFinderOn, B, "BITMAP_NOTEFINDER1", 14, 266, 19, 18, false, false},
    {cmd::OnNoteFinderOff, B, "BITMAP_NOTEFINDER2", 14, 266, 19, 18, false, false},
    {cmd::PositionSlider, T, "", 65, 203, 533, 17, true, true},
    {cmd::StatusText, S, "Idle", 506, 229, 99, 11, true, true},
    {cmd::TitleText, S, "VL4", 5, 3, 539, 11, true, true},
    {cmd::OnPlay, B, "BITMAP_PLAY", 222, 228, 31, 30, true, true},
    {cmd::OnPause, B, "BITMAP_PAUSE", 186, 238, 31, 30, true, true},
    {cmd::OnStop, B, "BITMAP_STOP", 266, 238, 31, 30, true, true},
    {cmd::OnRepeatOn, B, "BITMAP_REPEAT1", 304, 249, 19, 18, true, true},
    {cmd::OnRepeatOff, B, "BITMAP_REPEAT2", 304, 249, 19, 18, false, true},
    {cmd::VolumeSlider, T, "", 333, 252, 119, 16, true, true},
    {cmd::VolumeLabel, S, "Volume1", 339, 241, 41, 8, true, true},
    {cmd::VolumeText, S, "Volume2", 404, 241, 41, 8, true, true},
    {cmd::PositionText, S, "Position", 462, 251, 145, 15, true, true},
    {cmd::OnTempoUpOne, B, "BITMAP_TEMPOUPONE", 59, 284, 9, 8, true, true},
    {cmd::OnTempoUpCent, B, "BITMAP_TEMPOUPCENT", 59, 296, 9, 8, true, true},
    {cmd::OnTempoDownCent, B, "BITMAP_TEMPODNCENT", 59, 308, 9, 8, true, true},
    {cmd::OnTempoDownOne, B, "BITMAP_TEMPODNONE", 59, 320, 9, 8, true, true},
    {cmd::TempoText, S, "Tempo:", 79, 285, 77, 8, true, true},
    {cmd::TempoSlider, T, "", 69, 298, 99, 15, true, true},
    {cmd::OnTempoPreset1, B, "BITMAP_TEMPO1", 77, 315, 15, 12, true, true},
    {cmd::OnTempoPreset2, B, "BITMAP_TEMPO2", 94, 315, 15, 12, true, true},
    {cmd::OnTempoPreset3, B, "BITMAP_TEMPO3", 111, 315, 15, 12, true, true},
    {cmd::OnTempoPreset4, B, "BITMAP_TEMPO4", 127, 315, 15, 12, true, true},
    {cmd::OnTempoPreset5, B, "BITMAP_TEMPO5", 143, 315, 15, 12, true, true},
    {cmd::OnTempoReset, B, "BITMAP_TEMPORESET", 167, 316, 12, 11, true, true},
    {cmd::ZoomText, S, "Zoom", 199, 285, 71, 8, true, true},
    {cmd::ZoomSlider, T, "", 189, 298, 117, 15, true, true},
    {cmd::OnZoomPreset05, B, "BITMAP_ZOOMHALF", 197, 315, 15, 12, true, true},
    {cmd::OnZoomPreset1, B, "BITMAP_ZOOM1", 213, 315, 15, 12, true, true},
    {cmd::OnZoomPreset5, B, "BITMAP_ZOOM5", 230, 315, 15, 12, true, true},
    {cmd::OnZoomPreset10, B, "BITMAP_ZOOM10", 247, 315, 15, 12, true, true},
    {cmd::OnZoomPreset50, B, "BITMAP_ZOOM50", 264, 315, 15, 12, true, true},
    {cmd::OnZoomAll, B, "BITMAP_ZOOMALL", 282, 315, 15, 12, true, true},
    {cmd::ZoomOut, B, "BITMAP_ZOOMOUT", 290, 283, 15, 12, true, true},
    {cmd::OnPitchUpOne, B, "BITMAP_TEMPOUPONE", 313, 284, 9, 8, true, true},
    {cmd::OnPitchUpCent, B, "BITMAP_TEMPOUPCENT", 313, 296, 9, 8, true, true},
    {cmd::OnPitchDownCent, B, "BITMAP_TEMPODNCENT", 313, 308, 9, 8, true, true},
    {cmd::OnPitchDownOne, B, "BITMAP_TEMPODNONE", 313, 320, 9, 8, true, true},
    {cmd::PitchText, S, "Pitch", 336, 285, 48, 9, true, true},
    {cmd::TuningText, S, "Tuning: 440", 9, 241, 40, 9, true, true},
    {cmd::PitchSlider, T, "", 323, 298, 117, 15, true, true},
    {cmd::OnPitchSignNegative, B, "BITMAP_PITCHPOS", 330, 315, 15, 12, true, true},
    {cmd::OnPitchInterval1, B, "BITMAP_PITCH2ND", 347, 315, 15, 12, true, true},
    {cmd::OnPitchInterval2, B, "BITMAP_PITCH3RD", 365, 315, 15, 12, true, true},
    {cmd::OnPitchInterval3, B, "BITMAP_PITCH4TH", 382, 315, 15, 12, true, true},
    {cmd::OnPitchInterval4, B, "BITMAP_PITCH5TH", 399, 315, 15, 12, true, true},
    {cmd::OnPitchInterval5, B, "BITMAP_PITCHOCT", 417, 315, 15, 12, true, true},
    {cmd::OnPitchReset, B, "BITMAP_PITCHRESET", 438, 316, 12, 11, true, true},
    {cmd::OnPitchSignPositive, B, "BITMAP_PITCHNEG", 330, 315, 15, 12, false, true},
    {cmd::LoopControlsText, S, "Loop Controls: OFF", 469, 285, 74, 9, true, true},
    {cmd::OnLoopControlsOn, B, "BITMAP_MLOOPBYPASSON", 570, 284, 14, 7, false, true},
    {cmd::OnLoopControlsOff, B, "BITMAP_MLOOPBYPASSOFF", 570, 284, 14, 7, true, true},
    {cmd::OnLoopCreateStart, B, "BITMAP_LOOPCREATESTART", 463, 299, 15, 12, true, true},
    {cmd::OnLoopCreateEnd, B, "BITMAP_LOOPCREATEEND", 463, 316, 15, 11, true, true},
    {cmd::OnLoopPrev, B, "BITMAP_LOOPPREV", 512, 298, 15, 12, true, true},
    {cmd::OnLoopNext, B, "BITMAP_LOOPNEXT", 535, 298, 15, 12, true, true},
    {cmd::OnLoopPrevPrev, B, "BITMAP_LOOPPREVPREV", 512, 315, 15, 12, true, true},
    {cmd::OnLoopNextNext, B, "BITMAP_LOOPNEXTNEXT", 535, 315, 15, 12, true, true},
    {cmd::OnLoopEdit, B, "BITMAP_LOOPEDIT", 558, 299, 15, 12, true, true},
    {cmd::OnLoopDelete, B, "BITMAP_LOOPDELETE", 558, 316, 15, 12, true, true},
};

// 622 x 341 dialog units become a client area of 933 x 554 pixels at base units of 6 x 13. The
// items fit inside: the furthest right edge is 607 + 11 = 618, the lowest 320 + 8 = 328. Apply
// sizes the dialog from these two numbers and not from the items, so an item placed beyond them
// needs a larger size here too. The weight 0 makes Apply keep the font's default weight.
const DialogTemplate kTemplate101{101, 622, 341, true, "MS Shell Dlg", 8, 0, false, kItems101};
}  // namespace

// The referenced constant lives until the program ends, so CDialogFont can hold a pointer to it
// between Apply and Restore.
const DialogTemplate& MainWindowTemplate() { return kTemplate101; }

// Searches in table order, so the first entry would win if an id occurred twice. The result points
// at the entry itself and is valid only as long as the template's items are.
const TemplateItem* FindItem(const DialogTemplate& t, int id) {
    for (const TemplateItem& i : t.items)
        if (i.id == id) return &i;
    // An id that the template lacks gives null, so callers must test the result before they read a
    // rectangle from it.
    return nullptr;
}

}  // namespace vl4::mw
