/*
 * Edits a loop or a marker in a modal dialog and stores an accepted loop in the list. The loop
 * dialog receives pitch, tempo and speed training values in hundredths, shows them divided by 100,
 * and hands them back in hundredths through its accessors. accept() reads the boxes into the
 * members as it checks them and stops at the first value it refuses, so the members count after an
 * accepted close, not before. ApplyEditedLoop() then copies them into the record, sending a
 * changed range through MoveLoopRange() and the preset through the EQ dialog.
 */
#include "tools/EditLoopDlg.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/Tokenizer.h"
#include "engine/NumberText.h"
#include "platform/sys/IniFile.h"
#include "practise/LoopList.h"
#include "tools/EqPresets.h"
#include "tools/ToolControls.h"
#include "tools/VeltranoEQProDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vl4::tools;
namespace mb = vl4::ui::mb;

namespace {

std::string Trimmed(const QLineEdit* e) { return e->text().trimmed().toStdString(); }
// atof and atoi take the leading number and give 0 for a text without one, so an empty box reads
// as zero.
double Decimal(const QLineEdit* e) { return std::atof(Trimmed(e).c_str()); }
int Whole(const QLineEdit* e) { return std::atoi(Trimmed(e).c_str()); }

// fmt must hold one conversion for a double. snprintf and atof follow the same C locale, so
// Decimal() can read back what this writes.
QString Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return QString::fromLatin1(buf);
}

// Rounds rather than truncates: 1.15 * 100.0 comes out slightly below 115 in binary, and a plain
// cast would give 114.
int Hundredths(double v) { return static_cast<int>(std::lround(v * 100.0)); }

// The tooltips of the loop editor.
struct Tip {
    int id;
    const char* text;
};
constexpr Tip kLoopTips[] = {
    {kEditLoopLabel, "Change the Text Label for this Loop"},
    {kEditLoopStart, "Change the Position of the Beginning Loop Point (in seconds)"},
    {kEditLoopEnd, "Change the Position of the Ending Loop Point (in seconds)"},
    {kEditLoopPitch, "Change the Pitch Setting for this Loop (semitones.cents)"},
    {kEditLoopTempo, "Change the Tempo Setting for this Loop (% speed)"},
    {kEditLoopLevel, "Change the Vocal Reduction Setting for this Loop"},
    {kEditLoopRepeatCount, "Specify the Loop Repeat Count (-1 is infinite)"},
    {kEditLoopDelay, "Specify the Delay between Looping (seconds)"},
    {kEditLoopStStart, "The Start Tempo for Speed Training"},
    {kEditLoopStEnd, "The End Tempo for Speed Training"},
    {kEditLoopStChange, "Speed Training Percent Change (% of Start Tempo)"},
    {kEditLoopStOff, "Bypass or Enable Speed Training"},
};

}  // namespace

// ================================================================ loop dialog

CEditLoopDlg::CEditLoopDlg(const std::string& label, int bypass, double start, double end, double pitch, double tempo,
                           const std::string& presetName, int level, int repeatCount, int delay, double stStartTempo,
                           double stEndTempo, double stPercentChange, int stOff, double songLength, QWidget* parent,
                           std::string settingsPath)
    : QDialog(parent),
      m_label(label),
      m_bypass(bypass),
      m_start(start),
      m_end(end),
      m_pitch(pitch / 100.0),
      m_tempo(tempo / 100.0),
      m_presetName(presetName),
      m_level(level),
      m_repeatCount(repeatCount),
      m_delay(delay),
      m_stStartTempo(stStartTempo / 100.0),
      m_stEndTempo(stEndTempo / 100.0),
      m_stPercentChange(stPercentChange / 100.0),
      m_stOff(stOff),
      m_songLength(songLength),
      m_settingsPath(std::move(settingsPath)) {
    setWindowTitle(QStringLiteral("Edit Loop"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    ApplyToolLook(this);
    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 144, 362, u).size());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, u)); };
    auto& f = CurrentToolControlFactory();
    auto group = [&](const char* title, int y, int h) {
        auto* g = new QGroupBox(QString::fromUtf8(title), this);
        place(g, 7, y, 130, h);
        g->lower();
    };
    // A label starts 2 units below its box's y to line up with the text in the 12-unit box, and
    // ends at x = 60, where the boxes begin.
    auto text = [&](const char* t, int y) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        place(l, 14, y + 2, 46, 9);
    };

    text("Label:", 7);
    QLineEdit* labelBox = f.CreateEdit(this, kEditLoopLabel);
    place(labelBox, 60, 7, 70, 12);
    m_bypassBox = new QCheckBox(QStringLiteral("Loop Bypass"), this);
    SetControlId(m_bypassBox, kEditLoopBypass);
    place(m_bypassBox, 60, 23, 70, 10);

    group("Loop Position (seconds)", 38, 48);
    text("Start:", 51);
    place(f.CreateFloatEdit(this, kEditLoopStart, 0.0, songLength), 60, 51, 70, 12);
    text("End:", 67);
    place(f.CreateFloatEdit(this, kEditLoopEnd, 0.0, songLength), 60, 67, 70, 12);

    group("Audio Parameters", 92, 82);
    text("Pitch:", 105);
    place(f.CreateFloatEdit(this, kEditLoopPitch, -24.0, 24.0), 60, 105, 70, 12);
    text("Tempo:", 121);
    // The edit is given 0.0 as its lower limit; accept() is what asks for 10.0. The two speed
    // training tempos work the same way.
    place(f.CreateFloatEdit(this, kEditLoopTempo, 0.0, 400.0), 60, 121, 70, 12);
    text("EQ:", 137);
    m_preset = new QComboBox(this);
    SetControlId(m_preset, kEditLoopPreset);
    place(m_preset, 60, 137, 70, 12);
    m_preset->setMaxVisibleItems(20);
    text("VR:", 153);
    place(f.CreateIntEdit(this, kEditLoopLevel, 0, 256), 60, 153, 70, 12);

    group("Playback Parameters", 180, 48);
    text("Loop Count:", 193);
    place(f.CreateIntEdit(this, kEditLoopRepeatCount, -1, 999), 60, 193, 70, 12);
    text("Delay:", 209);
    place(f.CreateIntEdit(this, kEditLoopDelay, 0, 60), 60, 209, 70, 12);

    group("Speed Trainer", 234, 96);
    text("Start Tempo:", 247);
    place(f.CreateFloatEdit(this, kEditLoopStStart, 0.0, 400.0), 60, 247, 70, 12);
    text("End Tempo:", 263);
    place(f.CreateFloatEdit(this, kEditLoopStEnd, 0.0, 400.0), 60, 263, 70, 12);
    text("% Change:", 279);
    place(f.CreateFloatEdit(this, kEditLoopStChange, -100.0, 100.0), 60, 279, 70, 12);
    m_stOffBox = new QCheckBox(QStringLiteral("ST Bypass"), this);
    SetControlId(m_stOffBox, kEditLoopStOff);
    place(m_stOffBox, 60, 297, 70, 10);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    place(ok, 14, 339, 54, 15);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    place(cancel, 76, 339, 54, 15);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the values shown.
    labelBox->setText(QString::fromStdString(m_label));
    m_bypassBox->setChecked(m_bypass != 0);
    // Kept as shown, so that accept() can tell an untouched position from a typed one.
    m_startText = Format("%.4f", m_start);
    m_endText = Format("%.4f", m_end);
    Box(kEditLoopStart)->setText(m_startText);
    Box(kEditLoopEnd)->setText(m_endText);
    Box(kEditLoopPitch)->setText(Format("%.4f", m_pitch));
    Box(kEditLoopTempo)->setText(Format("%.4f", m_tempo));
    FillPresetList();
    SelectPreset(m_presetName);
    Box(kEditLoopLevel)->setText(QString::number(m_level));
    Box(kEditLoopRepeatCount)->setText(QString::number(m_repeatCount));
    Box(kEditLoopDelay)->setText(QString::number(m_delay));
    Box(kEditLoopStStart)->setText(Format("%.4f", m_stStartTempo));
    Box(kEditLoopStEnd)->setText(Format("%.4f", m_stEndTempo));
    Box(kEditLoopStChange)->setText(Format("%.4f", m_stPercentChange));
    m_stOffBox->setChecked(m_stOff != 0);
    for (const Tip& t : kLoopTips)
        if (QWidget* w = FindControl(this, t.id)) w->setToolTip(QString::fromUtf8(t.text));
    labelBox->setFocus();
    labelBox->selectAll();
}

QLineEdit* CEditLoopDlg::Box(int id) const { return FindControlAs<QLineEdit>(this, id); }

// Puts the custom name in row 0, where SelectPreset() falls back to, then the names of the usable
// presets in the order of their numbers.
void CEditLoopDlg::FillPresetList() {
    m_preset->clear();
    m_preset->addItem(QString::fromUtf8(kEqCustomPresetName));
    vl4::sys::IniDocument doc;
    doc.Load(m_settingsPath);
    for (int n = 0; n < kEqMaxPresets; ++n) {
        const std::string value =
            doc.Get(kEqPresetsSection, "Preset" + std::to_string(n)).value_or(std::string("<none>"));
        if (value.empty() || value[0] == '<') continue;
        CStringTokens tokens(value);
        // Token(2) is taken as the name, so a shorter entry has none to show.
        if (tokens.Count() < 3) continue;
        m_preset->addItem(QString::fromStdString(tokens.Token(2)));
    }
}

// Case matters in the match. A name that isn't listed selects the custom row, and accept() then
// returns the custom name instead of it.
void CEditLoopDlg::SelectPreset(const std::string& name) {
    const int row = m_preset->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_preset->setCurrentIndex(row >= 0 ? row : 0);
}

// Shows the message and returns the user to the box with its text selected. text is a printf-style
// format, so a percent sign in it must be doubled. The result is false in every case; accept()
// ignores it and returns by itself.
bool CEditLoopDlg::Refuse(int id, const char* caption, const char* text) {
    ShowMessage(this, caption, mb::kOk, text);
    if (QLineEdit* e = Box(id)) {
        e->setFocus();
        e->selectAll();
        e->setCursorPosition(0);
        // Moving the cursor cleared the selection, so it is made again.
        e->selectAll();
    }
    return false;
}

// The box shows four decimals, so parsing an untouched 12.34567 would give 12.3457 and look like a
// move. For an untouched text the value behind it is returned without parsing, and
// ApplyEditedLoop() can compare it exactly.
double CEditLoopDlg::Position(int id, double shownValue, const QString& shownText) const {
    QLineEdit* box = Box(id);
    return box->text() == shownText ? shownValue : Decimal(box);
}

void CEditLoopDlg::accept() {
    m_label = Trimmed(Box(kEditLoopLabel));
    m_bypass = m_bypassBox->isChecked() ? 1 : 0;
    m_start = Position(kEditLoopStart, m_start, m_startText);
    m_end = Position(kEditLoopEnd, m_end, m_endText);
    // Written as a negation so that a NaN is refused too, along with equal positions. A gap as
    // small as 0.005 passes here; MoveLoopRange() is stricter.
    if (!(m_end > m_start)) {
        Refuse(kEditLoopStart, "Loop Position",
               "Please supply a Start Loop Position that is less than the End Loop Position, thanks.");
        return;
    }
    m_pitch = Decimal(Box(kEditLoopPitch));
    if (m_pitch < -24.0 || m_pitch > 24.0) {
        Refuse(kEditLoopPitch, "Pitch", "Please supply a Pitch value that is from -24.0 to 24.0, thanks.");
        return;
    }
    m_tempo = Decimal(Box(kEditLoopTempo));
    if (m_tempo < 10.0 || m_tempo > 400.0) {
        Refuse(kEditLoopTempo, "Tempo", "Please supply a Tempo value that is from 10.0 to 400.0, thanks.");
        return;
    }
    m_presetName = m_preset->currentText().trimmed().toStdString();
    // These three have no check here; their limits are the ones given to the edits in the
    // constructor.
    m_level = Whole(Box(kEditLoopLevel));
    m_repeatCount = Whole(Box(kEditLoopRepeatCount));
    m_delay = Whole(Box(kEditLoopDelay));
    m_stStartTempo = Decimal(Box(kEditLoopStStart));
    if (m_stStartTempo < 10.0 || m_stStartTempo > 400.0) {
        Refuse(kEditLoopStStart, "Tempo", "Please supply a Start Tempo value that is from 10.0 to 400.0, thanks.");
        return;
    }
    m_stEndTempo = Decimal(Box(kEditLoopStEnd));
    if (m_stEndTempo < 10.0 || m_stEndTempo > 400.0) {
        Refuse(kEditLoopStEnd, "Tempo", "Please supply an End Tempo value that is from 10.0 to 400.0, thanks.");
        return;
    }
    m_stPercentChange = Decimal(Box(kEditLoopStChange));
    if (m_stPercentChange < -100.0 || m_stPercentChange > 100.0) {
        Refuse(kEditLoopStChange, "Tempo",
               "Please supply a Percent Change value that is from -100.0 to 100.0, thanks.");
        return;
    }
    // The change must point from the start tempo to the end tempo. 50 to 100 with -5 stops here,
    // 100 to 50 with 5 stops at the next test, and 0 passes both. Equal tempos count as rising.
    if (m_stEndTempo >= m_stStartTempo && m_stPercentChange < 0.0) {
        Refuse(kEditLoopStChange, "Tempo",
               "Please supply a positive %% Change value for these Start & End Tempo values, thanks.");
        return;
    }
    if (m_stEndTempo < m_stStartTempo && m_stPercentChange > 0.0) {
        Refuse(kEditLoopStChange, "Tempo",
               "Please supply a negative %% Change value for these Start & End Tempo values, thanks.");
        return;
    }
    m_stOff = m_stOffBox->isChecked() ? 1 : 0;
    QDialog::accept();
}

// Back to the unit the constructor received: a tempo box of 87.5 becomes 8750.
int CEditLoopDlg::PitchCents() const { return Hundredths(m_pitch); }
int CEditLoopDlg::TempoHundredths() const { return Hundredths(m_tempo); }
int CEditLoopDlg::StStartHundredths() const { return Hundredths(m_stStartTempo); }
int CEditLoopDlg::StEndHundredths() const { return Hundredths(m_stEndTempo); }
int CEditLoopDlg::StChangeHundredths() const { return Hundredths(m_stPercentChange); }

// ================================================================ marker dialog

CEditMarkerDlg::CEditMarkerDlg(const std::string& label, double position, double songLength, QWidget* parent)
    : QDialog(parent), m_label(label), m_position(position), m_songLength(songLength) {
    setWindowTitle(QStringLiteral("Edit Marker"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    ApplyToolLook(this);
    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 165, 73, u).size());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, u)); };
    auto& f = CurrentToolControlFactory();
    auto* l1 = new QLabel(QStringLiteral("Label:"), this);
    place(l1, 10, 11, 36, 9);
    QLineEdit* labelBox = f.CreateEdit(this, kEditMarkerLabel);
    place(labelBox, 48, 9, 108, 12);
    auto* l2 = new QLabel(QStringLiteral("Position:"), this);
    place(l2, 10, 29, 36, 9);
    // The song length is passed as the edit's upper limit; accept() makes no comparison with it.
    QLineEdit* posBox = f.CreateFloatEdit(this, kEditMarkerPosition, 0.0, songLength);
    place(posBox, 48, 27, 60, 12);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    place(ok, 30, 51, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    place(cancel, 86, 51, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    labelBox->setText(QString::fromStdString(m_label));
    labelBox->setFocus();
    labelBox->selectAll();
    posBox->setText(Format("%.2f", m_position));
}

QLineEdit* CEditMarkerDlg::Box(int id) const { return FindControlAs<QLineEdit>(this, id); }

void CEditMarkerDlg::accept() {
    m_label = Trimmed(Box(kEditMarkerLabel));
    m_position = Decimal(Box(kEditMarkerPosition));
    QDialog::accept();
}

// ================================================================ storing a loop

bool MoveLoopRange(CLoopList& list, int index, double start, double end) {
    SLoopRecord* r = list.GetLoop(index);
    // An index at or past the count is refused even if GetLoop() returns a record for it.
    if (!r || index >= list.GetCount()) return false;
    // The loop must start at 0 or later, be longer than 0.01 and pass Overlaps(): 5.0 to 5.005 is
    // refused, while 5.0 to 5.02 goes on to the overlap test.
    if (start < 0 || !(start + 0.01 < end) || list.Overlaps(index, start, end)) {
        MessageBeep();
        return false;
    }
    // Both ends are written after all the tests, so a refused move leaves the record unchanged.
    r->start = start;
    r->end = end;
    return true;
}

bool ApplyEditedLoop(CLoopList& list, int index, const CEditLoopDlg& dlg, CVeltranoEQGenericDlg* eq) {
    SLoopRecord* r = list.GetLoop(index);
    // Nothing has been stored at this point. A false from the last line means something else: the
    // range alone was refused and the other values were stored.
    if (!r || index >= list.GetCount()) return false;
    r->name = dlg.m_label;
    r->bypass = dlg.m_bypass;
    // An unchanged range skips MoveLoopRange(), so a loop whose present range would fail its tests
    // can still have its other values edited without a beep. If the move is refused, the old range
    // stays and the lines below run all the same.
    const bool moved = (r->start == dlg.m_start && r->end == dlg.m_end) || MoveLoopRange(list, index, dlg.m_start, dlg.m_end);
    r->pitch = dlg.PitchCents();
    r->tempo = dlg.TempoHundredths();
    // eq may be null, and then the preset isn't applied. The EQ dialog is switched to the preset
    // after a successful copy, not otherwise.
    if (eq && eq->CopyPresetToLoop(r, dlg.m_presetName)) eq->SelectPreset(dlg.m_presetName);
    r->vrLevel = dlg.m_level;
    r->repeatCount = dlg.m_repeatCount;
    r->delay = dlg.m_delay;
    r->stStartTempo = dlg.StStartHundredths();
    r->stEndTempo = dlg.StEndHundredths();
    r->stPercentChange = dlg.StChangeHundredths();
    // Storing an edit sends the speed trainer back to its start tempo, even when the label alone
    // was changed.
    r->stCurrentTempo = r->stStartTempo;
    r->stOff = dlg.m_stOff;
    return moved;
}
