/*
 * Maps window points to page coordinates and turns pairs of element points into circles, brackets
 * and boxes. It is pure arithmetic without shared state, so calls may come in any order.
 * PageOrigin and ClientToPagePosition both build on PageFrameTop and MarginPixels and so agree on
 * where a page starts. Shapes are computed in floating point, with y running down, and cut to
 * whole pixels last.
 */
#include "lyrapane/PageGeometry.h"

#include <cmath>

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegree = kPi / 180.0f;

// Guards the casts to int: converting a NaN, an infinity or a float beyond int's range is
// undefined.
bool Representable(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e9f; }
}  // namespace

// Multiplies in 64 bits, then drops the fraction: 500 thousandths at 96 dpi give 48.
int MarginPixels(int thousandths, int dpi) {
    return static_cast<int>(static_cast<long long>(thousandths) * dpi / 1000);
}

long long PageFrameTop(int page) { return static_cast<long long>(page - 1) * pad::kPagePitch + pad::kPageTop; }

SPoint PageOrigin(int page, const SPageMargins& m, int dpiX, int dpiY) {
    return {pad::kPageLeft + MarginPixels(m.left, dpiX),
            static_cast<int>(PageFrameTop(page) + MarginPixels(m.top, dpiY))};
}

std::optional<SPagePosition> ClientToPagePosition(int x, int y, int clientWidth, int clientHeight, int scrollX,
                                                  int scrollY, const SPageMargins& m, int dpiX, int dpiY) {
    if (x < 0 || y < 0 || x >= clientWidth || y >= clientHeight) return std::nullopt;
    const long long ax = static_cast<long long>(x) + scrollX;
    const long long ay = static_cast<long long>(y) + scrollY;
    SPagePosition p;
    // The gap above a frame belongs to the page below it: ay 1055 is still page 1, ay 1056 is page
    // 2, whose frame starts at 1076. The resulting x and y can therefore be negative, and the page
    // number is not checked against the number of pages.
    p.page = static_cast<int>((ay + 10) / pad::kPagePitch + 1);
    p.x = static_cast<int>(ax - (pad::kPageLeft + MarginPixels(m.left, dpiX)));
    p.y = static_cast<int>(ay - PageFrameTop(p.page) - MarginPixels(m.top, dpiY));
    return p;
}

// Crosses two radii, one through each point, at half the sweep either side of the chord's
// perpendicular. For (0,0) and (100,0) the angles are 112.5 and 67.5 and the slopes 2.41 and
// -2.41, which gives centre (50,120) and radius 130.
std::optional<SArcGeometry> ComputeArcGeometry(int x1, int y1, int x2, int y2, float sweep) {
    if (x1 == x2 && y1 == y2) return std::nullopt;
    const float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    const float fx2 = static_cast<float>(x2), fy2 = static_cast<float>(y2);
    // The slope's angle; a vertical pair is +-90 degrees.
    const float t = x2 == x1 ? (y2 > y1 ? 90.0f : -90.0f) : std::atan((fy2 - fy1) / (fx2 - fx1)) / kDegree;
    const float a = t - 90.0f;
    const float half = sweep / 2.0f;
    float start1 = -(a - half);
    float start2 = -(a + half);
    // atan covers only half a turn. Since tan repeats every 180 degrees, this moves the start
    // angle but not the centre.
    if (x2 < x1) {
        start1 += 180.0f;
        start2 += 180.0f;
    }
    const float d = std::tan(-start1 * kDegree);
    const float c = std::tan(-start2 * kDegree);
    if (!(d != c)) return std::nullopt;
    const float f = fy1 - fx1 * d;
    const float e = fy2 - fx2 * c;
    const float cx = (e - f) / (d - c);
    // A nearly vertical first radius would magnify rounding errors, so y is then taken from the
    // second one.
    const float cy = std::fabs(d) >= 100000.0f ? e + cx * c : f + cx * d;
    const float r = std::sqrt((cx - fx1) * (cx - fx1) + (cy - fy1) * (cy - fy1));
    if (!Representable(cx) || !Representable(cy) || !Representable(r)) return std::nullopt;
    SArcGeometry g;
    g.centreX = static_cast<int>(cx);
    g.centreY = static_cast<int>(cy);
    g.radius = static_cast<int>(r);
    g.startAngle = start2;
    g.sweep = sweep;
    return g;
}

std::optional<STripletGeometry> ComputeTripletGeometry(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return std::nullopt;
    const float dx = static_cast<float>(x2) - static_cast<float>(x1);
    const float dy = static_cast<float>(y2) - static_cast<float>(y1);
    const float length = std::sqrt(dx * dx + dy * dy);
    float angle = x2 == x1 ? (y2 > y1 ? kPi / 2 : -kPi / 2) : std::atan(dy / dx);
    if (x2 < x1) angle += kPi;
    const float ux = std::cos(angle), uy = std::sin(angle);
    const int h = x2 < x1 ? -10 : 10;
    // Stops each half 10 pixels short of the middle: from (0,0) to (100,0), a is (40,0) and b is
    // (60,0), with the digit between them.
    const float arm = length / 2 - 10;
    auto at = [](float x, float y) { return SPoint{static_cast<int>(x), static_cast<int>(y)}; };
    STripletGeometry g;
    g.hookStart = {x1, y1 + h};
    g.first = {x1, y1};
    g.a = at(x1 + ux * arm, y1 + uy * arm);
    g.b = at(x2 - ux * arm, y2 - uy * arm);
    g.second = {x2, y2};
    g.hookEnd = {x2, y2 + h};
    g.middle = at(x1 + ux * length / 2, y1 + uy * length / 2);
    return g;
}

bool PointInQuad(double px, double py, const SPoint q[4]) {
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double xi = q[i].x, yi = q[i].y, xj = q[j].x, yj = q[j].y;
        // The one-sided comparison counts a corner shared by two edges once and skips level edges,
        // which would divide by zero.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

void RotatedTextBox(int x, int y, int w, int h, int angleTenths, SPoint out[4]) {
    const double a = angleTenths / 10.0 * 3.14159265358979323846 / 180.0;
    // The angle is negated because y runs down; v is a further quarter turn, up the text. At angle
    // 0, a 40 by 10 text at (0,100) gives (0,100), (40,100), (40,90), (0,90), the order round the
    // outline that PointInQuad needs.
    const double ux = std::cos(-a), uy = std::sin(-a);
    const double vx = std::cos(-a - 3.14159265358979323846 / 2), vy = std::sin(-a - 3.14159265358979323846 / 2);
    auto corner = [&](double ox, double oy) { return SPoint{static_cast<int>(x + ox), static_cast<int>(y + oy)}; };
    out[0] = {x, y};
    out[1] = corner(w * ux, w * uy);
    out[2] = corner(w * ux + h * vx, w * uy + h * vy);
    out[3] = corner(h * vx, h * vy);
}
