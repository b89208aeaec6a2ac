#pragma once
// Our own skin: the frame panels, slider parts and button faces. They come from
// the program's resources (resources/skin, written by vl4-skin-export); a part
// that is not there, or a button of another size, is drawn by the same code.
#include <QPixmap>
#include <QSize>
#include <QString>

namespace vl4::mw {

// A skin bitmap by its number (5000-5005 frame, 5006-5016 sliders, 5017-5022
// band sliders, 5023/5024 level meter, 5100-5107 chart); null for an unknown number.
QPixmap SkinBitmap(int id);
// Size of a skin bitmap as the layout expects it.
QSize SkinBitmapSize(int id);
// A button face: the bitmap text ("BITMAP_PLAY") and the face 'U', 'D', 'F' or 'X', at the button's size.
QPixmap ButtonFace(const QString& bitmapName, char face, const QSize& size);
// The same, always drawn by code (what vl4-skin-export writes to resources/skin).
QPixmap SkinBitmapDrawn(int id);
QPixmap ButtonFaceDrawn(const QString& bitmapName, char face, const QSize& size);
// The program's icon.
QPixmap AppIcon(int size);

}  // namespace vl4::mw
