/*
 * Turns a dialog template into pixels: it picks the font, measures its average character and
 * scales the template's rectangles by that measure. CDialogFont::Apply drives the path through
 * font size, base units and client size, then places one control after another, matched by the id
 * that SetControlId stored on the widget. Controls therefore need their ids before Apply runs, and
 * a child with id 0 stays where it is.
 */
#include "mainwindow/DialogFont.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QVariant>

namespace vl4::mw {

void InstallFontSubstitutions() {
    // Dialog units of the templates were measured with an 8-point font whose
    // base units are 6 x 13 pixels; DejaVu Sans Condensed has the same.
    const QStringList sans{"DejaVu Sans Condensed", "DejaVu Sans", "Noto Sans"};
    QFont::insertSubstitutions("MS Shell Dlg", sans);
    QFont::insertSubstitutions("MS Shell Dlg 2", sans);
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "DejaVu Sans", "Noto Sans"});
    QFont::insertSubstitutions("LCDMono2", {"DejaVu Sans Mono", "Noto Sans Mono"});
}

// A point is 1/72 inch, so 8 points at 96 pixels per inch give 10.67, rounded to 11.
int DialogFontPixelSize(int points, double pixelsPerInch) {
    return static_cast<int>(points * pixelsPerInch / 72.0 + 0.5);
}

// alphabetWidth covers 52 letters, so dividing by 26 gives twice the average, and the + 1 rounds
// the halving: 312 / 26 = 12, (12 + 1) / 2 = 6.
BaseUnits BaseUnitsFromMetrics(int alphabetWidth, int fontHeight) {
    return BaseUnits{(alphabetWidth / 26 + 1) / 2, fontHeight};
}

BaseUnits MeasureBaseUnits(const QFont& font) {
    QFontMetrics fm(font);
    return BaseUnitsFromMetrics(fm.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                                fm.height());
}

QRect DialogUnitsToPixels(const QRect& dlu, const BaseUnits& u) {
    auto h = [&](int v) { return static_cast<int>(v * u.width / 4.0 + 0.5); };
    auto v = [&](int y) { return static_cast<int>(y * u.height / 8.0 + 0.5); };
    return QRect(h(dlu.x()), v(dlu.y()), h(dlu.width()), v(dlu.height()));
}

void SetControlId(QWidget* control, int id) {
    control->setProperty("controlId", id);
    control->setObjectName(QStringLiteral("ctl%1").arg(id));
}

int ControlId(const QWidget* control) {
    // 0 stands for both a null control and a widget without an id, so it can't serve as a real id.
    QVariant v = control ? control->property("controlId") : QVariant();
    return v.isValid() ? v.toInt() : 0;
}

QWidget* FindControl(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    for (QObject* o : dialog->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && ControlId(w) == id) return w;
    return nullptr;
}

void CDialogFont::Apply(QWidget* dialog, const DialogTemplate& t, double ppi) {
    // The dialog handled before gets its font back first; otherwise m_previousFont would be
    // overwritten below and lost.
    if (m_dialog) Restore();
    m_template = &t;
    m_dialog = dialog;
    InstallFontSubstitutions();
    QFont font(t.setFont ? t.fontFace : "Tahoma");
    font.setPixelSize(DialogFontPixelSize(t.setFont ? t.pointSize : 8, ppi));
    int weight = t.setFont ? t.weight : 400;
    if (weight > 0) font.setWeight(weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(t.setFont && t.italic);
    m_font = font;
    m_previousFont = dialog->font();
    dialog->setFont(font);
    m_units = MeasureBaseUnits(font);
    QRect client = DialogUnitsToPixels(QRect(0, 0, t.cx, t.cy), m_units);
    dialog->resize(client.size());

    // Items in template order; the search for each starts after the previous
    // control found and the walk stops at the first item without a control.
    QList<QWidget*> children;
    for (QObject* o : dialog->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && ControlId(w)) children.push_back(w);
    int from = 0;
    m_laidOut = 0;
    for (const TemplateItem& item : t.items) {
        int found = -1;
        for (int i = from; i < children.size(); ++i)
            if (ControlId(children[i]) == item.id) {
                found = i;
                break;
            }
        // Child order must follow the template: with items 1, 2, 3 and children 1, 3, 2, item 2
        // matches the last child, item 3 finds nothing and m_laidOut ends at 2.
        if (found < 0) break;
        children[found]->setGeometry(DialogUnitsToPixels(QRect(item.x, item.y, item.cx, item.cy), m_units));
        from = found + 1;
        ++m_laidOut;
    }
}

void CDialogFont::Restore() {
    if (!m_dialog) return;
    m_dialog->setFont(m_previousFont);
    m_dialog = nullptr;
    m_template = nullptr;
}

}  // namespace vl4::mw
