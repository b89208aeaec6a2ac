/*
 * Gives dialog controls their tooltips from one constant table. The caller names a template number
 * and passes the dialog; AddToolTips walks the table, skips the rows of other templates and hands
 * each match to AddToolTip, which looks the control up by id and sets the text. The dialog must
 * have its controls before the call, since one created later gets nothing from it. Controls are
 * looked up afresh on each call and no widget pointer is kept; the count of the latest run is the
 * only state.
 */
#include "mainwindow/ToolTips.h"

#include <QWidget>

#include "mainwindow/DialogFont.h"
#include "practise/CommandIds.h"
#include "tools/EditLoopDlg.h"

namespace vl4::mw {

namespace {
// A toggle takes two rows, one per command id, and the bracketed word differs between them, so a
// new toggle needs both. \xC2\xBD is the UTF-8 form of the one-half sign; keep a character that is
// not a hex digit right behind it, because a hex escape swallows every hex digit that follows.
// Nothing checks for duplicates: if two rows share template and control, the later text replaces
// the earlier one.
constexpr ToolTipRow kRows[] = {
    {101, cmd::OnNewWindow, "Open a New Instance of Veltrano, with a blank Project"},
    {101, cmd::OnMinimize, "Minimize"},
    {101, cmd::OnMaximize, "Maximize"},
    {101, cmd::OnRestore, "Restore"},
    {101, cmd::OnExit, "Exit"},
    {101, cmd::OnFileButton, "New, Open, Save, Save As, Close, Recent, Exit"},
    {101, cmd::OnExportButton, "Export changes to an Audio file"},
    {101, cmd::OnStartFerrovane, "Convert multiple Audio Files from one format to another"},
    {101, cmd::OnRipCd, "Rip Track(s) from a CD"},
    {101, cmd::OnRecord, "Record Audio and save it to a file"},
    {101, cmd::OnEditButton, "Perform edits on an Audio File"},
    {101, cmd::Undo, "Undo previous changes"},
    {101, cmd::Redo, "Reapply previously undone changes"},
    {101, cmd::OnFollowCentred, "Toggle Song Position indicator between Fixed and Float mode [Float]"},
    {101, cmd::OnFollowPaged, "Toggle Song Position indicator between Fixed and Float mode [Fixed]"},
    {101, cmd::OnAddMarker, "Insert an informational Marker"},
    {101, cmd::OnToggleEq, "Open the EQ Window"},
    {101, cmd::OnShowLyrapane, "Open the Lyrapane"},
    {101, cmd::OnSnifferButton, "Open the Main Sniffer or the YouTube Sniffer Window"},
    {101, cmd::OnToggleVocalReduction, "Open the Vocal Reduction controls"},
    {101, cmd::OnOptions, "Change Various Program Options and Settings"},
    {101, cmd::OnHelpButton, "Help and Links to Useful Resources"},
    {101, cmd::OnLeftChannelSwitchOn, "Toggle Left Channel On/Off [Off]"},
    {101, cmd::OnLeftChannelSwitchOff, "Toggle Left Channel On/Off [On]"},
    {101, cmd::OnRightChannelSwitchOn, "Toggle Right Channel On/Off [Off]"},
    {101, cmd::OnRightChannelSwitchOff, "Toggle Right Channel On/Off [On]"},
    {101, cmd::OnSwitchToTranscribe, "Toggle between Performance and Transcribe Mode [Performance]"},
    {101, cmd::OnSwitchToPerformance, "Toggle between Performance and Transcribe Mode [Transcribe]"},
    {101, cmd::OnFormantOn, "Toggle Formant On/Off [Off - No \"Munchkin\" sound removal]"},
    {101, cmd::OnFormantOff, "Toggle Formant On/Off [On - Remove the \"Munchkin\" sounds]"},
    {101, cmd::PositionText, "Current Song Position /  Total Song Length"},
    {101, cmd::OnPlay, "Play"},
    {101, cmd::OnPause, "Pause"},
    {101, cmd::OnStop, "Stop"},
    {101, cmd::OnRepeatOn, "Toggle Repeat Play On or Off [Off]"},
    {101, cmd::OnRepeatOff, "Toggle Repeat Play On or Off [On]"},
    {101, cmd::VolumeSlider, "Adjust the Volume Level"},
    {101, cmd::OnTempoDownOne, "Decrease Tempo by 1% (hold to repeat)"},
    {101, cmd::OnTempoDownCent, "Decrease Tempo by 0.01% (hold to repeat)"},
    {101, cmd::OnTempoUpCent, "Increase Tempo by 0.01% (hold to repeat)"},
    {101, cmd::OnTempoUpOne, "Increase Tempo by 1% (hold to repeat)"},
    {101, cmd::TempoSlider, "Adjust the Tempo by variable amounts"},
    {101, cmd::OnTempoPreset1, "Set the Tempo to your first custom value"},
    {101, cmd::OnTempoPreset2, "Set the Tempo to your second custom value"},
    {101, cmd::OnTempoPreset3, "Set the Tempo to your third custom value"},
    {101, cmd::OnTempoPreset4, "Set the Tempo to your fourth custom value"},
    {101, cmd::OnTempoPreset5, "Set the Tempo to your fifth custom value"},
    {101, cmd::OnTempoReset, "Reset the Tempo to 100%"},
    {101, cmd::ZoomSlider, "Adjust the Zoom by variable amounts"},
    {101, cmd::OnZoomPreset05, "Display 1/2 second of Wave Data"},
    {101, cmd::OnZoomPreset1, "Display 1 second of Wave Data"},
    {101, cmd::OnZoomPreset5, "Display 5 seconds of Wave Data"},
    {101, cmd::OnZoomPreset10, "Display 10 seconds of Wave Data"},
    {101, cmd::OnZoomPreset50, "Display 50 seconds of Wave Data"},
    {101, cmd::OnZoomAll, "Display All the Wave Data"},
    {101, cmd::ZoomOut, "Zoom the Wave Data Window out"},
    {101, cmd::OnPitchDownOne, "Decrease the Pitch by \xC2\xBD Step (hold to repeat)"},
    {101, cmd::OnPitchDownCent, "Decrease the Pitch by 1 Cent (hold to repeat)"},
    {101, cmd::OnPitchUpCent, "Increase the Pitch by 1 Cent (hold to repeat)"},
    {101, cmd::OnPitchUpOne, "Increase the Pitch by \xC2\xBD Step (hold to repeat)"},
    {101, cmd::TuningText, "Alternate Tuning - Choose 440, 442, 444, or 432"},
    {101, cmd::PitchSlider, "Adjust the Pitch by variable amounts"},
    {101, cmd::OnPitchSignNegative, "Toggle between Increase or Decrease Pitch Presets [+]"},
    {101, cmd::OnPitchSignPositive, "Toggle between Increase or Decrease Pitch Presets [-]"},
    {101, cmd::OnPitchInterval1, "Set Pitch to a Major 2nd, or 2 \xC2\xBD Steps"},
    {101, cmd::OnPitchInterval2, "Set Pitch to a Major 3rd, or 4 \xC2\xBD Steps"},
    {101, cmd::OnPitchInterval3, "Set Pitch to a Perfect 4th, or 5 \xC2\xBD Steps"},
    {101, cmd::OnPitchInterval4, "Set Pitch to a Perfect 5th, or 7 \xC2\xBD Steps"},
    {101, cmd::OnPitchInterval5, "Set Pitch to 1 Octave, or 12 \xC2\xBD Steps"},
    {101, cmd::OnPitchReset, "Reset the Pitch to 0 (off)"},
    {101, cmd::OnLoopControlsOn, "Toggle Master Loop Bypass On/Off [Currently On]"},
    {101, cmd::OnLoopControlsOff, "Toggle Master Loop Bypass On/Off [Currently Off]"},
    {101, cmd::OnLoopCreateStart, "Set a Beginning Loop Point"},
    {101, cmd::OnLoopCreateEnd, "Set an Ending Loop Point"},
    {101, cmd::OnLoopPrev, "Jump Back to Beginning of Loop"},
    {101, cmd::OnLoopNext, "Jump Forward to End of Loop"},
    {101, cmd::OnLoopPrevPrev, "Jump Backward to Previous Loop"},
    {101, cmd::OnLoopNextNext, "Jump Forward to Next Loop"},
    {101, cmd::OnLoopEdit, "Open Loop Edit Window on the Current Loop"},
    {101, cmd::OnLoopDelete, "Delete the Current Loop"},
    {210, kEditLoopLabel, "Change the Text Label for this Loop"},
    {210, kEditLoopStart, "Change the Position of the Beginning Loop Point (in seconds)"},
    {210, kEditLoopEnd, "Change the Position of the Ending Loop Point (in seconds)"},
    {210, kEditLoopPitch, "Change the Pitch Setting for this Loop (semitones.cents)"},
    {210, kEditLoopTempo, "Change the Tempo Setting for this Loop (% speed)"},
    {210, kEditLoopLevel, "Change the Vocal Reduction Setting for this Loop"},
    {210, kEditLoopRepeatCount, "Specify the Loop Repeat Count (-1 is infinite)"},
    {210, kEditLoopDelay, "Specify the Delay between Looping (seconds)"},
    {210, kEditLoopStStart, "The Start Tempo for Speed Training"},
    {210, kEditLoopStEnd, "The End Tempo for Speed Training"},
    {210, kEditLoopStChange, "Speed Training Percent Change (% of Start Tempo)"},
    {210, kEditLoopStOff, "Bypass or Enable Speed Training"},
};
}  // namespace

// The span points straight at the table, which lives as long as the program, so callers may keep
// it. It covers the rows of all templates together, which makes RowCount the size of the whole
// table and not the number of tooltips one dialog gets.
std::span<const ToolTipRow> ToolTipTable() { return kRows; }

// The text replaces whatever tooltip the control had, so a second call for the same id leaves only
// the newer one.
int AddToolTip(QWidget* window, int controlId, const QString& text) {
    QWidget* control = FindControl(window, controlId);
    // A missing control is an ordinary result: nothing changes and no message appears.
    if (!control) return 0;
    control->setToolTip(text);
    return 1;
}

// Scans the whole table, so the rows of one template need not stand together. A template number
// that no row carries returns 0. For 210 the twelve rows at the end match, and the result is 12
// even if the dialog lacks some of those controls.
int CCreateToolTips::AddToolTips(int templateId, QWidget* dialog) {
    // Starts again at zero, so CreatedCount tells of the latest call only: 101 followed by 210 on
    // one object leaves 12, not the sum.
    m_created = 0;
    for (const ToolTipRow& row : kRows) {
        if (row.templateId != templateId) continue;
        // The texts are stored as UTF-8 and have to be decoded as such; taken byte by byte, the
        // one-half sign would become two characters.
        AddToolTip(dialog, row.controlId, QString::fromUtf8(row.text));
        ++m_created;  // a row whose control is missing still counts, as a tooltip without a tool
    }
    return m_created;
}

}  // namespace vl4::mw
