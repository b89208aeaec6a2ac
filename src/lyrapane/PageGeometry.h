#pragma once
// The page view's geometry in screen pixels, free of any drawing: the stack of
// pages, the margins, the slur's circle, the triplet bracket and the test of a
// point against a four-corner polygon.
#include <optional>

namespace pad {
inline constexpr int kPageWidth = 816;
inline constexpr int kPageHeight = 1046;  // the frame; 20 pixels separate two pages
inline constexpr int kPagePitch = 1066;   // from the top of one page to the top of the next
inline constexpr int kPageLeft = 10;
inline constexpr int kPageTop = 10;
inline constexpr int kHandleHalf = 5;     // handles are 11 by 11, centred
inline constexpr int kHitGrow = 14;
}  // namespace pad

// Print margins in thousandths of an inch.
struct SPageMargins {
    int left = 500;
    int top = 500;
    int right = 500;
    int bottom = 500;
};

struct SPoint {
    int x = 0;
    int y = 0;
    bool operator==(const SPoint&) const = default;
};

// A margin in whole pixels at the given dots per inch.
int MarginPixels(int thousandths, int dpi);
// Top of page n's frame in the scroll area.
long long PageFrameTop(int page);
// Page n's origin on the unscrolled screen: the top-left corner of its margin rectangle.
SPoint PageOrigin(int page, const SPageMargins& margins, int dpiX, int dpiY);

struct SPagePosition {
    int page = 0;
    int x = 0;
    int y = 0;
};
// The page under a point of the window and the point in that page's
// coordinates; nothing when the point lies outside the window.
std::optional<SPagePosition> ClientToPagePosition(int x, int y, int clientWidth, int clientHeight, int scrollX,
                                                  int scrollY, const SPageMargins& margins, int dpiX, int dpiY);

// The circle of a slur's arc through two points: its centre and radius in
// whole pixels and the angle (degrees, counter-clockwise on screen) at which a
// 45-degree arc starts at the second point. Nothing when the points coincide or
// the arithmetic gives no finite circle.
struct SArcGeometry {
    int centreX = 0;
    int centreY = 0;
    int radius = 0;
    float startAngle = 0;
    float sweep = 45;
};
std::optional<SArcGeometry> ComputeArcGeometry(int x1, int y1, int x2, int y2, float sweep = 45.0f);

// A triplet bracket's two hooked halves and the place of its digit: lines
// hookStart-first-a and b-second-hookEnd; the digit is centred on `middle`.
// Nothing when the two points coincide.
struct STripletGeometry {
    SPoint hookStart, first, a, b, second, hookEnd, middle;
};
std::optional<STripletGeometry> ComputeTripletGeometry(int x1, int y1, int x2, int y2);

// Crossing-number test of a point against a closed four-corner polygon.
bool PointInQuad(double px, double py, const SPoint quad[4]);

// The box of a text of extent (w, h) whose bottom-left corner is (x, y),
// turned by angle tenths of a degree (counter-clockwise on screen).
void RotatedTextBox(int x, int y, int w, int h, int angleTenths, SPoint out[4]);
