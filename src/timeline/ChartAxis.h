/*
 * Keeps a visible value range together with the pixel span it is shown on, and leaves to a derived
 * class how ticks are chosen, labelled and placed. CChartAxis holds the shared state, and
 * CChartStandardAxis fills in its pure virtual methods. The chart first attaches an axis, giving
 * it a side, a direction and a scroll bar, and then runs the sizing and drawing steps on it at
 * each redraw. The setters written inline just store their value, so a change shows at the chart's
 * next redraw.
 */
#pragma once
// Axes of the timeline chart: value/pixel conversion, ticks and their labels,
// the room beside the plot, drawing with the grid, panning and scrolling.
#include <string>
#include <vector>

#include "timeline/ChartTypes.h"

class CChartCtrl;
class CChartSerie;
class CChartAxis;

// Grid lines at the ticks of one axis.
class CChartGrid {
public:
    explicit CChartGrid(CChartCtrl* parent) : m_parent(parent) {}
    // Ticks are kept as pixels, not values, so they go stale when the range or the size changes
    // and have to be cleared and added again.
    void AddTick(int pixel) { m_ticks.push_back(pixel); }
    void ClearTicks() { m_ticks.clear(); }
    void Draw(QPainter& p, const ChartRect& plot) const;
    void SetHorizontal(bool h) { m_horizontal = h; }
    void SetVisible(bool v) { m_visible = v; }
    bool IsVisible() const { return m_visible; }
    void SetColor(vl4::ui::ColorRef c) { m_color = c; }
    const std::vector<int>& Ticks() const { return m_ticks; }

private:
    CChartCtrl* m_parent;
    vl4::ui::ColorRef m_color = 0x808080;
    bool m_visible = true;
    bool m_horizontal = true;
    std::vector<int> m_ticks;
};

// The axis title. The program never gives one, so it takes no room.
class CChartAxisLabel {
public:
    explicit CChartAxisLabel(CChartCtrl* parent) : m_parent(parent) {}
    void SetText(const std::string& t) { m_text = t; }
    const std::string& GetText() const { return m_text; }
    void SetVisible(bool v) { m_visible = v; }
    void SetHorizontal(bool h) { m_horizontal = h; }
    // Width and height it takes (0 by 0 while hidden or empty).
    void GetSize(QPainter* p, int& w, int& h) const;
    void Draw(QPainter& p, const ChartRect& axisRect, int start, int end, bool secondary) const;

private:
    CChartCtrl* m_parent;
    bool m_visible = true;
    bool m_horizontal = true;
    vl4::ui::ColorRef m_textColor = 0;
    std::string m_fontFace = "Microsoft Sans Serif";
    int m_fontSize = 100;
    std::string m_text;
};

// The scroll bar of an axis. Nothing in the program enables it, so it is kept
// as a hidden position model without a window of its own.
class CChartScrollBar {
public:
    // The numbers equal the Win32 scroll codes from SB_LINEUP (0) to SB_ENDSCROLL (8), so such a
    // code can be passed to OnScroll unchanged.
    enum Code { kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3, kThumbPosition = 4,
                kThumbTrack = 5, kTop = 6, kBottom = 7, kEndScroll = 8 };
    explicit CChartScrollBar(CChartAxis* axis) : m_axis(axis) {}
    void Refresh();
    void OnScroll(int code, int thumb);
    // Hovering matters only for a bar that is both enabled and auto-hiding. With m_enabled at its
    // default of false, neither handler changes m_shown.
    void OnMouseEnter() { if (m_enabled && m_autoHide) m_shown = true; }
    void OnMouseLeave() { if (m_enabled && m_autoHide) m_shown = false; }
    int Position() const { return m_position; }
    int Maximum() const { return m_maximum; }
    bool IsShown() const { return m_shown; }
    bool IsScrollInverted() const;

private:
    CChartAxis* m_axis;
    bool m_enabled = false;
    bool m_autoHide = true;
    bool m_shown = false;
    int m_maximum = 0;
    int m_position = 0;
};

class CChartAxis {
public:
    explicit CChartAxis(CChartCtrl* parent = nullptr);
    virtual ~CChartAxis();

    virtual void SetDiscrete(bool discrete);
    virtual double ScreenToValue(int pixel) const;
    virtual int ValueToScreenDiscrete(double value) const = 0;
    virtual int ValueToScreen(double value) const;
    virtual double GetFirstTickValue() const = 0;
    virtual bool GetNextTickValue(double value, double& next) const = 0;
    virtual int GetTickPos(double value) const = 0;
    virtual std::string GetTickLabel(double value) const = 0;
    virtual void RefreshTickIncrement() = 0;
    virtual void RefreshFirstTick() = 0;
    virtual void GetScrollBarSteps(int& steps, int& position) const;
    virtual void ScrollBySteps(int previous, int now, bool inverted);
    // Takes two positions, not a distance: the chart passes the last mouse x and the new one, then
    // uses the new one as the start of the next step.
    virtual void PanByPixels(int oldPixel, int newPixel);
    virtual void SetRangeLimited(double a, double b);

    // Attachment (done by the chart).
    void SetParent(CChartCtrl* parent) { m_parent = parent; }
    CChartCtrl* GetParent() const { return m_parent; }
    void SetSecondary(bool s) { m_secondary = s; }
    bool IsSecondary() const { return m_secondary; }
    void SetHorizontal(bool h);
    bool IsHorizontal() const { return m_horizontal; }
    void SetInverted(bool i) { m_inverted = i; }
    bool IsInverted() const { return m_inverted; }
    void SetVisible(bool v) { m_visible = v; }
    bool IsVisible() const { return m_visible; }
    // AttachAxis calls this after parent and direction are set. Until then m_scrollBar is null and
    // RefreshScrollBar does nothing.
    void CreateScrollBar();
    CChartScrollBar* GetScrollBar() const { return m_scrollBar; }

    // Range.
    void SetMinMax(double min, double max);
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }
    double GetFullMin() const { return m_fullMin; }
    double GetFullMax() const { return m_fullMax; }
    // Writes the visible range only (cursor following, panning).
    void SetRangeDirect(double min, double max) { m_min = min; m_max = max; }
    // The span is in the axis's own unit. The chart's time axis counts milliseconds, so the 500 it
    // sets there is half a second.
    void SetMinSpan(double span) { m_minSpan = span; }
    double GetMinSpan() const { return m_minSpan; }
    void SetRangeLimit(bool on) { m_rangeLimit = on; }
    void SetAutomaticMode(int mode) { m_autoMode = mode; }
    void RefreshAutoRange();

    // Display mode: 0 plain, 1 mono, 2 stereo.
    void SetDisplayMode(int channelCount) { m_channelCount = channelCount; }
    int GetDisplayMode() const { return m_channelCount; }
    // Loads the countdown with the channel count: 2 in stereo, 1 in mono, and 0 in plain mode,
    // which requests nothing. The display mode must therefore be set before this call, as
    // LoadSongPeaks does.
    void InvalidateSeriesPoints() { m_recompute = m_channelCount; }
    // Returned by reference so that whoever works the countdown off can lower it in place.
    int& RecomputeCountdown() { return m_recompute; }

    // Pixels.
    int ValueToScreenInt(double value) const;
    bool IsValueVisible(double value) const;
    // The ends may lie in either order, so the larger one is found first: start 300 and end 20
    // give 280, and so does the reverse.
    int GetLength() const { return m_end > m_start ? m_end - m_start : m_start - m_end; }
    int GetStartPos() const { return m_start; }
    int GetEndPos() const { return m_end; }
    void SetPixelEnds(int start, int end) { m_start = start; m_end = end; }
    const ChartRect& GetAxisRect() const { return m_rect; }

    // Drawing steps of the chart, in this order.
    void SetAxisSize(bool keepEnd, const ChartRect& chart, const ChartRect& plot);
    void RefreshAxis();
    // The plot is passed by reference and may come back changed, so axes sized before this call
    // must be sized again for the final plot.
    void ClipMargin(const ChartRect& chart, ChartRect& plot, QPainter& p);
    void Draw(QPainter& p, const ChartRect& plot);

    // Series drawn against the axis.
    void RegisterSerie(CChartSerie* serie);
    void UnregisterSerie(CChartSerie* serie);
    const std::vector<CChartSerie*>& Series() const { return m_series; }

    void SetTextColor(vl4::ui::ColorRef c) { m_textColor = c; }
    void SetAxisColor(vl4::ui::ColorRef c) { m_axisColor = c; }
    void SetTickFont(int tenthsOfPoint, const std::string& face) { m_fontSize = tenthsOfPoint; m_fontFace = face; }
    // Leaving out the margin stores 0, so a fixed margin set earlier is lost.
    void SetAutoMargin(bool a, int margin = 0) { m_autoMargin = a; m_margin = margin; }
    int GetMargin() const { return m_margin; }
    CChartGrid* GetGrid() const { return m_grid; }
    CChartAxisLabel* GetTitle() const { return m_title; }

    void PositionScrollBar() {}
    void RefreshScrollBar() { if (m_scrollBar) m_scrollBar->Refresh(); }

    // Widest and tallest tick label in the tick font.
    void GetLargestTickLabel(QPainter* p, int& w, int& h) const;

protected:
    QFont TickFont() const;
    void DrawTick(QPainter& p, double value, int titleWidth);
    void RefreshChart();

    CChartCtrl* m_parent;
    // Pixel position of the two ends of the axis; m_start may be larger than m_end.
    int m_start = 0;
    int m_end = 0;
    // The range now in view. The chart scrolls by moving these two and leaving their distance
    // alone.
    double m_max = 0.0;
    double m_min = 0.0;
    // Kept apart from the visible range, so scrolling through SetRangeDirect does not touch it.
    double m_fullMin = 0.0;
    double m_fullMax = 0.0;
    int m_channelCount = 0;
    int m_recompute = 0;
    bool m_horizontal = true;
    bool m_inverted = false;
    bool m_visible = true;
    bool m_secondary = false;
    int m_autoMode = 0;
    bool m_autoTicks = true;
    bool m_discrete = false;
    ChartRect m_rect;
    // In tenths of a point, as SetTickFont takes it: 80 means 8 points.
    int m_fontSize = 80;
    std::string m_fontFace = "Microsoft Sans Serif";
    vl4::ui::ColorRef m_textColor = 0;
    vl4::ui::ColorRef m_axisColor = 0;
    // Grid and title have no initialiser here, unlike m_scrollBar, so the constructor has to set
    // both.
    CChartGrid* m_grid;
    CChartAxisLabel* m_title;
    // Pointers without ownership: the chart deletes the series, and does so before it deletes the
    // axes.
    std::vector<CChartSerie*> m_series;
    bool m_autoMargin = true;
    int m_margin = 0;
    bool m_rangeLimit = true;
    double m_minSpan = 0.001;
    CChartScrollBar* m_scrollBar = nullptr;
};

// The standard chart uses two of these: time along the bottom, with time labels and automatic
// steps, and level on the left with a fixed step.
class CChartStandardAxis : public CChartAxis {
public:
    explicit CChartStandardAxis(CChartCtrl* parent = nullptr) : CChartAxis(parent) {}
    ~CChartStandardAxis() override = default;

    int ValueToScreenDiscrete(double value) const override;
    double GetFirstTickValue() const override;
    bool GetNextTickValue(double value, double& next) const override;
    int GetTickPos(double value) const override;
    std::string GetTickLabel(double value) const override;
    void RefreshTickIncrement() override;
    void RefreshFirstTick() override;

    // The standard chart passes a step of 0 along with automatic, and a real step in axis units
    // (16384 for the level) without it.
    void SetTickIncrement(bool automatic, double step);
    void SetTimeLabels(bool on) { m_timeLabels = on; }
    double GetTickIncrement() const { return m_step; }
    int GetDecimals() const { return m_decimals; }
    double GetFirstTick() const { return m_firstTick; }

private:
    bool m_timeLabels = false;
    double m_firstTick = 0.0;
    double m_step = 1.0;
    int m_decimals = 0;
};
