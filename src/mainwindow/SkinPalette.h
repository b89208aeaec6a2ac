#pragma once
// The colours of our skin, shared by the panels and the button faces.
#include <QColor>

namespace vl4::mw::skin {

inline const QColor kPanel(0x26, 0x2a, 0x31);
inline const QColor kPanelHi(0x31, 0x36, 0x3e);
inline const QColor kModule(0x1d, 0x20, 0x25);
inline const QColor kEdge(0x3d, 0x43, 0x4d);
inline const QColor kDeep(0x0e, 0x10, 0x13);
inline const QColor kInk(0xdc, 0xe1, 0xe7);
inline const QColor kMuted(0x9a, 0xa3, 0xae);
inline const QColor kAccent(0x3f, 0xb6, 0xff);
inline const QColor kGreen(0x5a, 0xd1, 0x6a);
inline const QColor kRed(0xff, 0x5a, 0x5a);

}  // namespace vl4::mw::skin
