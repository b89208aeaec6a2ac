#pragma once
// Small records shared by the chart, its axes, its series and the loop and
// marker lists. No widget header here: the lists draw through a QPainter only.
#include <cstdint>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Messages.h"
#include "practise/SongMarks.h"  // SChartDragTarget
#include "practise/TimeText.h"

class QPainter;
class QFont;

// A rectangle in client pixels; right and bottom lie just outside it.
struct ChartRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Where a client point lies on the chart (CChartCtrl::HitTestZone).
struct SChartHitInfo {
    int zone = 0;       // 0 outside, 1 band above the plot, 2 the plot, 3 below the plot
    int row = 0;        // zone 1: 1 marker row, 2 loop row; zone 2: 1 upper, 3 middle, 2 lower third
    int sideStrip = 0;  // 1 near the left edge, 3 near the right edge, else 2
};

// Notifications of the chart to its owner (sent, the owner runs first); lParam
// carries the client point, x in the low word and y in the high word.
inline constexpr std::uint32_t WM_CHART_LBUTTONDOWN = vl4::ui::kWmUser + 2000;
inline constexpr std::uint32_t WM_CHART_LBUTTONUP = vl4::ui::kWmUser + 2001;
inline constexpr std::uint32_t WM_CHART_RBUTTONDOWN = vl4::ui::kWmUser + 2002;
inline constexpr std::uint32_t WM_CHART_RBUTTONUP = vl4::ui::kWmUser + 2003;
inline constexpr std::uint32_t WM_CHART_MOUSEMOVE = vl4::ui::kWmUser + 2004;

inline vl4::ui::LPARAM MakeChartPointParam(int x, int y) {
    return static_cast<vl4::ui::LPARAM>((static_cast<std::uint32_t>(x) & 0xFFFFu) |
                                        ((static_cast<std::uint32_t>(y) & 0xFFFFu) << 16));
}
inline int ChartParamX(vl4::ui::LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
inline int ChartParamY(vl4::ui::LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }

namespace chartdraw {
// Text placed as the chart's labels are: baseline and horizontal centre at (x, y).
void TextBaselineCentre(QPainter& p, int x, int y, const std::string& text);
// Text with its top-left corner at (x, y) on an opaque band of the given colour.
void TextTopLeftOpaque(QPainter& p, int x, int y, const std::string& text, vl4::ui::ColorRef background);
using timetext::Format;
using timetext::Hundredths;
}  // namespace chartdraw
