#pragma once
// One element of a page (a stamp, a shape, a text line, a text block or a time
// signature) as a plain record. Coordinates are screen pixels relative to the
// page's origin; drawing and hit tests live with the page view.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pad {
enum Kind : int { kStamp = 0, kVector = 1, kTextLine = 2, kTextBlock = 3, kTimeSignature = 4 };
enum Shape : int { kStaff = 0, kLine = 1, kSlur = 2, kTriplet = 3, kTablature = 4 };

inline constexpr int kStampCount = 37;
inline constexpr int kShapeCount = 5;
inline constexpr int kFontCount = 5;
inline constexpr int kTimeSignatureCount = 21;
inline constexpr int kSymbolFontIndex = 4;
inline constexpr int kSymbolFontPoints = 24;

// Values read from text are held to these bounds so that page arithmetic and
// drawing never overflow; real pages stay far inside them.
inline constexpr int kMaxPageCount = 9999;
inline constexpr int kMaxCoordinate = 1000000;
inline constexpr int kMaxPenWidth = 1000;
inline constexpr int kMaxTextSize = 10000;  // tenths of a point

extern const char* const kPadFontNames[kFontCount];

// Whether the index names an entry of its kind's table; elements outside it are
// kept and written but never drawn or hit.
bool IndexInRange(int kind, int index);
}  // namespace pad

struct CPagePoint {
    int x = 0;
    int y = 0;
    int dx = 0;  // drag offset, non-zero only while dragged
    int dy = 0;
};

// The attributes a text element's font carries.
struct SPageFont {
    std::string face;
    bool symbol = false;  // the music symbol font: 24 points, no angle or styles
    int angle = 0;        // tenths of a degree
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class CPageElement {
public:
    // bold is 1 for a bold font; angle in tenths of a degree; colour 0xRRGGBB.
    CPageElement(int bold, int kind, int index, int page, std::vector<CPagePoint> points, int penWidth, int size,
                 int angle, int italic, int underline, std::uint32_t colour, std::string text);

    int kind;
    int index;
    int page;
    std::vector<CPagePoint> points;
    int penWidth;
    int size;  // tenths of a point for text elements
    std::uint32_t colour;
    std::string text;  // CR LF between the lines of a text block
    // Present exactly when the text is not empty.
    std::optional<SPageFont> font;
    int selected = 0;

    // The font rule: the face from the font table (font 0 out of range), the
    // symbol font without angle or styles.
    void MakeFont(int bold, int angle, int italic, int underline);
    bool Dragged() const;
    int PointCount() const { return static_cast<int>(points.size()); }
};
