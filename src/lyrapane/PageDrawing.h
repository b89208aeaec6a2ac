#pragma once
// Drawing and hit testing of page elements. CPageArt holds what the view
// builds once: the stamp bitmaps, the time-signature table with its font, the
// triplet font and the screen resolution that turns text sizes into pixels.
// Every drawing function takes the page's origin on the device, whether the
// element is marked (selected, not dragged, not on paper) and paints with
// QPainter in screen pixels; a printer's painter is scaled beforehand.
#include <QFont>
#include <QImage>
#include <QSize>
#include <array>

#include "lyrapane/PageGeometry.h"
#include "lyrapane/pages/LyrapaneFileArray.h"

class QPainter;

struct STimeSignature {
    int numerator;
    int denominator;
};

class CPageArt {
public:
    explicit CPageArt(int screenDpiY = 96);

    static const std::array<STimeSignature, pad::kTimeSignatureCount> kTimeSignatures;

    const QImage& Stamp(int index) const;  // null outside the table
    QSize StampSize(int index) const;
    const QFont& TimeSignatureFont() const { return m_timeFont; }
    const QFont& TripletFont() const { return m_timeFont; }
    // The font of a text element (its attributes, size converted at the screen
    // resolution; the symbol font always 24 points).
    QFont ElementFont(const CPageElement& element) const;
    // Width and height of a text line's text in its font on the screen.
    QSize TextExtent(const CPageElement& element) const;

    int ScreenDpiY() const { return m_dpiY; }
    void SetScreenDpiY(int dpi);
    // The frame's default text-block size: the place of a block being placed,
    // and block marks show only while it is 300 by 150.
    QSize defaultBlockSize{300, 150};

private:
    std::array<QImage, pad::kStampCount> m_stamps;
    QFont m_timeFont;
    int m_dpiY;
};

// Whether an element is drawn with its selection marks.
bool IsMarked(const CPageElement& element, bool printing);

void DrawSelectionHandle(QPainter& p, int x, int y);
void DrawBitmapElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked);
void DrawVectorElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked);
void DrawTextLineElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked);
void DrawTextBlockElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked);
void DrawTimeSignatureElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool marked);
// Dispatches on the element's kind; elements with an index outside their table draw nothing.
void DrawPageElement(QPainter& p, const CPageArt& art, const CPageElement& e, SPoint origin, bool printing);

// The two ends of a vector shape in page coordinates, the default second point
// applied, with or without the drag offsets.
void VectorEnds(const CPageElement& e, SPoint& first, SPoint& second, bool withDrag = true);

// The element of `page` under a point in page coordinates, or null.
CPageElement* HitTestElements(const CLyrapaneFileArray& list, const CPageArt& art, int page, SPoint point);
// The element point of `page` that is a handle under the point, or null.
CPagePoint* HitTestHandles(const CLyrapaneFileArray& list, int page, SPoint point);
