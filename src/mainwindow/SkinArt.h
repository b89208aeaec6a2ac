#pragma once
// Our own skin: the frame panels, slider parts and button faces. They come from
// the program's resources (resources/skin, written by vl4-skin-export); a part
// that is not there, or a button of another size, is drawn by the same code.
#include <QPixmap>
#include <QSize>
#include <QString>

namespace vl4::mw {

// The skin bitmaps by number: they are also the names of the files in resources/skin.
enum SkinBitmapId : int {
    // The frame, in the order it is painted.
    kSkinLowerPanel = 5000,
    kSkinToolbarBand = 5001,
    kSkinToolbarCentre = 5002,
    kSkinTransportPanel = 5003,
    kSkinLowerControlPanel = 5004,
    kSkinTitleBar = 5005,
    // The sliders of the main window.
    kSkinPositionThumb = 5006,
    kSkinPositionChannel = 5007,
    kSkinPositionMarks = 5008,
    kSkinTempoThumb = 5009,
    kSkinTempoChannel = 5010,
    kSkinSliderThumb = 5011,  // zoom and pitch
    kSkinSliderChannel = 5012,
    kSkinVerticalThumb = 5013,
    kSkinVerticalChannel = 5014,
    kSkinVolumeThumb = 5015,
    kSkinVolumeChannel = 5016,
    // The equaliser's band sliders: the thumb by the band's value, and the channel.
    kSkinBandThumbZero = 5017,
    kSkinBandThumbBelow = 5018,
    kSkinBandThumbAbove = 5019,
    kSkinBandThumbDisabled = 5020,
    kSkinBandChannel = 5021,
    kSkinBandChannelLit = 5022,
    // The level meter.
    kSkinMeterDark = 5023,
    kSkinMeterLit = 5024,
    // The chart's parts.
    kSkinChartFirst = 5100,
    kSkinChartLast = 5107,
};

// A skin bitmap by its number; null for an unknown number.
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
