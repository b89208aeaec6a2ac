#pragma once
// The loop and marker editors: "Edit Loop" shows every value of one loop as numbers,
// checks the ranges at OK (one message at a time, the box at fault focused) and hands
// the values back; "Edit Marker" shows a marker's label and position. Neither changes
// a loop or a marker: the caller stores what they return (ApplyEditedLoop does it for
// a loop of the list).
#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class CLoopList;
class CVeltranoEQGenericDlg;

// The editors' controls.
enum EditorControlId : int {
    kEditMarkerLabel = 3100,
    kEditMarkerPosition = 3101,
    kEditLoopLabel = 3102,
    kEditLoopBypass = 3103,
    kEditLoopStart = 3104,
    kEditLoopEnd = 3105,
    kEditLoopPitch = 3106,
    kEditLoopTempo = 3107,
    kEditLoopPreset = 3108,
    kEditLoopLevel = 3109,
    kEditLoopRepeatCount = 3110,
    kEditLoopDelay = 3111,
    kEditLoopStStart = 3112,
    kEditLoopStEnd = 3113,
    kEditLoopStChange = 3114,
    kEditLoopStOff = 3115,
};

class CEditLoopDlg : public QDialog {
public:
    static constexpr int kTemplateId = 210;
    // pitch in cents, tempo and the three speed-training values in hundredths of a percent,
    // start, end and song length in seconds. `settingsPath` holds the presets of the drop-down.
    CEditLoopDlg(const std::string& label, int bypass, double start, double end, double pitch, double tempo,
                 const std::string& presetName, int level, int repeatCount, int delay, double stStartTempo,
                 double stEndTempo, double stPercentChange, int stOff, double songLength, QWidget* parent,
                 std::string settingsPath);

    // The values, as shown: pitch in semitones, tempo and the speed-training values in percent.
    std::string m_label;
    int m_bypass;
    double m_start, m_end;
    double m_pitch, m_tempo;
    std::string m_presetName;
    int m_level, m_repeatCount, m_delay;
    double m_stStartTempo, m_stEndTempo, m_stPercentChange;
    int m_stOff;
    double m_songLength;

    // The confirmed values in the loop record's units, rounded to the nearest unit so that
    // what was typed is what is stored (1.15 semitones is 115 cents, 87.3 % is 8730).
    int PitchCents() const;
    int TempoHundredths() const;
    int StStartHundredths() const;
    int StEndHundredths() const;
    int StChangeHundredths() const;

    void FillPresetList();
    void SelectPreset(const std::string& name);
    void accept() override;  // OK: the checks, then the values

    QLineEdit* Box(int id) const;
    QComboBox* PresetBox() const { return m_preset; }

private:
    // A position box left as it was shown gives back the exact position: the
    // four decimals shown never shift a loop that was not edited.
    double Position(int id, double shownValue, const QString& shownText) const;
    QString m_startText, m_endText;

public:

private:
    bool Refuse(int id, const char* caption, const char* text);
    std::string m_settingsPath;
    QComboBox* m_preset = nullptr;
    QCheckBox* m_bypassBox = nullptr;
    QCheckBox* m_stOffBox = nullptr;
};

class CEditMarkerDlg : public QDialog {
public:
    static constexpr int kTemplateId = 209;
    CEditMarkerDlg(const std::string& label, double position, double songLength, QWidget* parent);
    std::string m_label;
    double m_position;
    double m_songLength;
    void accept() override;
    QLineEdit* Box(int id) const;
};

// Stores a confirmed loop dialog into loop `index` of `list`, as the loop command does:
// name and bypass; the new start and end as one pair (both edges move, in the order the
// list's rules allow, or neither does when the pair is refused: the loop keeps its old
// range and false is returned); pitch, tempo and speed-training values rounded from what
// was typed; the preset copied from the equaliser window when it has one of that name
// (and then selected there); level, repeat count, delay, speed-training off flag.
bool ApplyEditedLoop(CLoopList& list, int index, const CEditLoopDlg& dlg, CVeltranoEQGenericDlg* eq);
// Moves both edges of loop `index` to start..end, or leaves the loop as it was.
bool MoveLoopRange(CLoopList& list, int index, double start, double end);
