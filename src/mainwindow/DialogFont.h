#pragma once
// The dialog font: a template's point size measured for 96 pixels per inch,
// and the dialog and its controls laid out from the template with the dialog
// units of that font, as the Windows dialog manager does.
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "mainwindow/DialogTemplate.h"

namespace vl4::mw {

struct BaseUnits {
    int width = 0;   // average character width in pixels
    int height = 0;  // character height in pixels
};

// Maps the Windows face names of our templates and labels ("MS Shell Dlg",
// "Tahoma", "LCDMono2") to fonts of this system; called once at start-up.
void InstallFontSubstitutions();

// -(whole part of (points x ppi / 72 + 0.5)) as a positive pixel size.
int DialogFontPixelSize(int points, double pixelsPerInch);
// Width of "a..zA..Z" / 26 + 1, halved (whole numbers); height of the font.
BaseUnits MeasureBaseUnits(const QFont& font);
BaseUnits BaseUnitsFromMetrics(int alphabetWidth, int fontHeight);
// A rectangle in dialog units in pixels: x * bw / 4 + 0.5, y * bh / 8 + 0.5 (whole parts).
QRect DialogUnitsToPixels(const QRect& dlu, const BaseUnits& units);

// Control id of a dialog's child (property "controlId"), and the search by id.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
QWidget* FindControl(const QWidget* dialog, int id);

class CDialogFont {
public:
    ~CDialogFont() { Restore(); }
    // Gives the dialog the template's font and lays it and its controls out.
    void Apply(QWidget* dialog, const DialogTemplate& dialogTemplate, double pixelsPerInch);
    // Gives the previous font back; positions stay.
    void Restore();

    const QFont& Font() const { return m_font; }
    BaseUnits Units() const { return m_units; }
    // Controls laid out by the last Apply.
    int LaidOut() const { return m_laidOut; }

private:
    const DialogTemplate* m_template = nullptr;
    QPointer<QWidget> m_dialog;
    QFont m_font;
    QFont m_previousFont;
    BaseUnits m_units;
    int m_laidOut = 0;
};

}  // namespace vl4::mw
