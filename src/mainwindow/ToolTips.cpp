#include "mainwindow/ToolTips.h"

#include <QWidget>

#include "mainwindow/DialogFont.h"

namespace vl4::mw {

namespace {
constexpr ToolTipRow kRows[] = {
    {101, 1001, "Open a New Instance of Veltrano, with a blank Project"},
    {101, 1002, "Minimize"},
    {101, 1003, "Maximize"},
    {101, 1004, "Restore"},
    {101, 1005, "Exit"},
    {101, 1006, "New, Open, Save, Save As, Close, Recent, Exit"},
    {101, 1007, "Export changes to an Audio file"},
    {101, 1008, "Convert multiple Audio Files from one format to another"},
    {101, 1009, "Rip Track(s) from a CD"},
    {101, 1010, "Record Audio and save it to a file"},
    {101, 1011, "Perform edits on an Audio File"},
    {101, 1012, "Undo previous changes"},
    {101, 1013, "Reapply previously undone changes"},
    {101, 1014, "Toggle Song Position indicator between Fixed and Float mode [Float]"},
    {101, 1015, "Toggle Song Position indicator between Fixed and Float mode [Fixed]"},
    {101, 1016, "Insert an informational Marker"},
    {101, 1017, "Open the EQ Window"},
    {101, 1018, "Open the Lyrapane"},
    {101, 1019, "Open the Main Sniffer or the YouTube Sniffer Window"},
    {101, 1020, "Open the Vocal Reduction controls"},
    {101, 1021, "Change Various Program Options and Settings"},
    {101, 1022, "Help and Links to Useful Resources"},
    {101, 1023, "Toggle Left Channel On/Off [Off]"},
    {101, 1024, "Toggle Left Channel On/Off [On]"},
    {101, 1025, "Toggle Right Channel On/Off [Off]"},
    {101, 1026, "Toggle Right Channel On/Off [On]"},
    {101, 1027, "Toggle between Performance and Transcribe Mode [Performance]"},
    {101, 1028, "Toggle between Performance and Transcribe Mode [Transcribe]"},
    {101, 1031, "Toggle Formant On/Off [Off - No \"Munchkin\" sound removal]"},
    {101, 1032, "Toggle Formant On/Off [On - Remove the \"Munchkin\" sounds]"},
    {101, 1200, "Current Song Position /  Total Song Length"},
    {101, 1300, "Play"},
    {101, 1301, "Pause"},
    {101, 1302, "Stop"},
    {101, 1303, "Toggle Repeat Play On or Off [Off]"},
    {101, 1304, "Toggle Repeat Play On or Off [On]"},
    {101, 1400, "Adjust the Volume Level"},
    {101, 1500, "Decrease Tempo by 1% (hold to repeat)"},
    {101, 1501, "Decrease Tempo by 0.01% (hold to repeat)"},
    {101, 1502, "Increase Tempo by 0.01% (hold to repeat)"},
    {101, 1503, "Increase Tempo by 1% (hold to repeat)"},
    {101, 1505, "Adjust the Tempo by variable amounts"},
    {101, 1506, "Set the Tempo to your first custom value"},
    {101, 1507, "Set the Tempo to your second custom value"},
    {101, 1508, "Set the Tempo to your third custom value"},
    {101, 1509, "Set the Tempo to your fourth custom value"},
    {101, 1510, "Set the Tempo to your fifth custom value"},
    {101, 1511, "Reset the Tempo to 100%"},
    {101, 1601, "Adjust the Zoom by variable amounts"},
    {101, 1602, "Display 1/2 second of Wave Data"},
    {101, 1603, "Display 1 second of Wave Data"},
    {101, 1604, "Display 5 seconds of Wave Data"},
    {101, 1605, "Display 10 seconds of Wave Data"},
    {101, 1606, "Display 50 seconds of Wave Data"},
    {101, 1607, "Display All the Wave Data"},
    {101, 1608, "Zoom the Wave Data Window out"},
    {101, 1700, "Decrease the Pitch by \xC2\xBD Step (hold to repeat)"},
    {101, 1701, "Decrease the Pitch by 1 Cent (hold to repeat)"},
    {101, 1702, "Increase the Pitch by 1 Cent (hold to repeat)"},
    {101, 1703, "Increase the Pitch by \xC2\xBD Step (hold to repeat)"},
    {101, 1705, "Alternate Tuning - Choose 440, 442, 444, or 432"},
    {101, 1707, "Adjust the Pitch by variable amounts"},
    {101, 1708, "Toggle between Increase or Decrease Pitch Presets [+]"},
    {101, 1709, "Toggle between Increase or Decrease Pitch Presets [-]"},
    {101, 1710, "Set Pitch to a Major 2nd, or 2 \xC2\xBD Steps"},
    {101, 1711, "Set Pitch to a Major 3rd, or 4 \xC2\xBD Steps"},
    {101, 1712, "Set Pitch to a Perfect 4th, or 5 \xC2\xBD Steps"},
    {101, 1713, "Set Pitch to a Perfect 5th, or 7 \xC2\xBD Steps"},
    {101, 1714, "Set Pitch to 1 Octave, or 12 \xC2\xBD Steps"},
    {101, 1715, "Reset the Pitch to 0 (off)"},
    {101, 1800, "Toggle Master Loop Bypass On/Off [Currently On]"},
    {101, 1801, "Toggle Master Loop Bypass On/Off [Currently Off]"},
    {101, 1802, "Set a Beginning Loop Point"},
    {101, 1803, "Set an Ending Loop Point"},
    {101, 1804, "Jump Back to Beginning of Loop"},
    {101, 1805, "Jump Forward to End of Loop"},
    {101, 1806, "Jump Backward to Previous Loop"},
    {101, 1807, "Jump Forward to Next Loop"},
    {101, 1808, "Open Loop Edit Window on the Current Loop"},
    {101, 1809, "Delete the Current Loop"},
    {210, 3102, "Change the Text Label for this Loop"},
    {210, 3104, "Change the Position of the Beginning Loop Point (in seconds)"},
    {210, 3105, "Change the Position of the Ending Loop Point (in seconds)"},
    {210, 3106, "Change the Pitch Setting for this Loop (semitones.cents)"},
    {210, 3107, "Change the Tempo Setting for this Loop (% speed)"},
    {210, 3109, "Change the Vocal Reduction Setting for this Loop"},
    {210, 3110, "Specify the Loop Repeat Count (-1 is infinite)"},
    {210, 3111, "Specify the Delay between Looping (seconds)"},
    {210, 3112, "The Start Tempo for Speed Training"},
    {210, 3113, "The End Tempo for Speed Training"},
    {210, 3114, "Speed Training Percent Change (% of Start Tempo)"},
    {210, 3115, "Bypass or Enable Speed Training"},
};
}  // namespace

std::span<const ToolTipRow> ToolTipTable() { return kRows; }

int AddToolTip(QWidget* window, int controlId, const QString& text) {
    QWidget* control = FindControl(window, controlId);
    if (!control) return 0;
    control->setToolTip(text);
    return 1;
}

int CCreateToolTips::AddToolTips(int templateId, QWidget* dialog) {
    m_created = 0;
    for (const ToolTipRow& row : kRows) {
        if (row.templateId != templateId) continue;
        AddToolTip(dialog, row.controlId, QString::fromUtf8(row.text));
        ++m_created;  // a row whose control is missing still counts, as a tooltip without a tool
    }
    return m_created;
}

}  // namespace vl4::mw
