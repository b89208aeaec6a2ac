/*
 * Draws UTF-8 chart labels, measuring them with the font already set on the painter, so a caller
 * sets its font first.
 */
#include "timeline/ChartTypes.h"
#include "widgets/QtColor.h"

#include <QFontMetrics>
#include <QPainter>

namespace chartdraw {

void TextBaselineCentre(QPainter& p, int x, int y, const std::string& text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const int w = p.fontMetrics().horizontalAdvance(s);
    p.drawText(QPoint(x - w / 2, y), s);
}

void TextTopLeftOpaque(QPainter& p, int x, int y, const std::string& text, vl4::ui::ColorRef background) {
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    const QFontMetrics fm = p.fontMetrics();
    const QRect r(x, y, fm.horizontalAdvance(s), fm.height());
    p.fillRect(r, vl4::ui::ToQColor(background));
    // drawText expects the baseline, so adding the ascent puts the top of the text at y.
    p.drawText(QPoint(x, y + fm.ascent()), s);
}

}  // namespace chartdraw
