#include "timeline/ChartTypes.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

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
    p.drawText(QPoint(x, y + fm.ascent()), s);
}

int Hundredths(double t) {
    const int h = static_cast<int>((t - std::floor(t)) * 100 + 1e-6);
    return h > 99 ? 99 : h;
}

std::string Format(const char* fmt, ...) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t old = uselocale(cLocale);
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string out;
    if (n >= static_cast<int>(sizeof buf)) {
        out.resize(static_cast<std::size_t>(n) + 1);
        va_start(ap, fmt);
        std::vsnprintf(out.data(), out.size(), fmt, ap);
        va_end(ap);
        out.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.assign(buf, static_cast<std::size_t>(n));
    }
    uselocale(old);
    return out;
}

}  // namespace chartdraw
