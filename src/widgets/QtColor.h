#pragma once
// Stored colours (0x00BBGGRR) to and from Qt's colours.
#include <QColor>

#include "platform/ui/Color.h"

namespace vl4::ui {

inline QColor ToQColor(ColorRef c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline ColorRef FromQColor(const QColor& c) { return MakeColorRef(c.red(), c.green(), c.blue()); }

}  // namespace vl4::ui
