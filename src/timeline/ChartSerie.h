#pragma once
// Series of the timeline chart: the waveform line series drawn from the peak
// arrays, and the bitmap holder of the chart's skin.
#include <QPixmap>
#include <QPoint>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/ChartPoint.h"
#include "timeline/ChartTypes.h"

class CChartCtrl;
class CChartAxis;

class CChartSerie {
public:
    explicit CChartSerie(CChartCtrl* chart);
    virtual ~CChartSerie();

    virtual int GetPointsCount() const = 0;
    virtual QPoint GetPointScreenPos(int index) const = 0;
    virtual bool GetSerieYMinMax(double& min, double& max) const = 0;
    virtual bool GetSerieXMinMax(double& min, double& max) const = 0;
    virtual bool GetVisibleXMinMax(double& min, double& max) const = 0;
    virtual bool GetVisibleYMinMax(double& min, double& max) const = 0;
    virtual bool HitTest(const QPoint& point, int& index) const = 0;
    virtual bool GetVisiblePointRange(int& first, int& last) const = 0;
    virtual void DrawLegendSample(QPainter& p, const ChartRect& r) const = 0;
    virtual void DrawNewPoints(QPainter& p) = 0;
    virtual void DrawAll(QPainter& p) = 0;
    virtual void DrawLabels(QPainter& p) = 0;
    virtual void SetSeriesOrdering(int ordering) = 0;

    void SetColor(vl4::ui::ColorRef colour);
    vl4::ui::ColorRef GetColor() const { return m_colour; }
    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    void SetVisible(bool v) { m_visible = v; }
    bool IsVisible() const { return m_visible; }
    void SetPlottingRect(const ChartRect& r) { m_plot = r; }
    const ChartRect& GetPlottingRect() const { return m_plot; }
    unsigned GetSerieId() const { return m_id; }
    void SetAxes(CChartAxis* horizontal, CChartAxis* vertical) { m_hAxis = horizontal; m_vAxis = vertical; }
    CChartAxis* GetHorizontalAxis() const { return m_hAxis; }
    CChartAxis* GetVerticalAxis() const { return m_vAxis; }
    // An axis being destroyed forgets the series and the series the axis.
    void DetachAxis(CChartAxis* axis);

protected:
    CChartCtrl* m_chart;
    CChartAxis* m_vAxis = nullptr;
    CChartAxis* m_hAxis = nullptr;
    std::string m_name;
    bool m_visible = true;
    bool m_shadow = false;
    vl4::ui::ColorRef m_colour = 0;
    vl4::ui::ColorRef m_shadowColour = 0x969696;
    int m_shadowDepth = 2;
    ChartRect m_plot;
    unsigned m_id;
};

template <typename PointT>
class CChartSerieBase : public CChartSerie {
public:
    explicit CChartSerieBase(CChartCtrl* chart) : CChartSerie(chart) { m_points.reserve(1000); }

    int GetPointsCount() const override { return static_cast<int>(m_points.size()); }
    QPoint GetPointScreenPos(int index) const override;
    bool GetSerieYMinMax(double& min, double& max) const override;
    bool GetSerieXMinMax(double& min, double& max) const override;
    bool GetVisibleXMinMax(double& min, double& max) const override;
    bool GetVisibleYMinMax(double& min, double& max) const override;
    bool GetVisiblePointRange(int& first, int& last) const override;
    void DrawLabels(QPainter& p) override;
    void SetSeriesOrdering(int ordering) override;

    void SetPoints(const PointT* points, int count);
    const std::vector<PointT>& Points() const { return m_points; }
    void SetPointLabel(int index, const std::string& text) { m_labels[index] = text; }

protected:
    void SortPoints();
    void RecomputeExtremes();

    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
    std::vector<PointT> m_points;
    int m_ordering = 1;
    int m_lastDrawn = 0;
    std::map<int, std::string> m_labels;
};

class CChartXYSerie : public CChartSerieBase<SChartXYPoint> {
public:
    using CChartSerieBase<SChartXYPoint>::CChartSerieBase;
};

class CChartLineSerie : public CChartXYSerie {
public:
    CChartLineSerie(CChartCtrl* chart, int channelSign);
    ~CChartLineSerie() override = default;

    // Peak values given by SetPeakValues are kept as they are (x implied by
    // the index) rather than as points; these answer for both forms.
    int GetPointsCount() const override;
    QPoint GetPointScreenPos(int index) const override;
    bool GetSerieYMinMax(double& min, double& max) const override;
    bool GetSerieXMinMax(double& min, double& max) const override;
    bool GetVisibleXMinMax(double& min, double& max) const override;
    bool GetVisibleYMinMax(double& min, double& max) const override;
    bool GetVisiblePointRange(int& first, int& last) const override;
    void SetSeriesOrdering(int ordering) override;

    bool HitTest(const QPoint& point, int& index) const override;
    void DrawLegendSample(QPainter& p, const ChartRect& r) const override;
    void DrawNewPoints(QPainter& p) override;
    void DrawAll(QPainter& p) override;

    // Replaces the points with {x[i], y[i]}; (nullptr, nullptr, 0, 0) empties the series.
    void SetPeaks(const std::int32_t* x, const std::int16_t* y, int count, int channelCount);
    // The same from ready-made points.
    void SetPeaks(const SChartXYPoint* points, int count, int channelCount);
    // The peak scan's array of one channel: one (maximum, minimum) pair per
    // millisecond, so value i lies at x = i / 2.
    void SetPeakValues(const std::int16_t* peaks, int count, int channelCount);
    // The same, taking the array over.
    void SetPeakValues(std::vector<std::int16_t>&& peaks, int channelCount);
    // The peak values SetPeakValues gave (empty for points given otherwise).
    const std::vector<std::int16_t>& PeakValues() const { return m_values; }
    // Recomputes the screen points for the current zoom: for peak values only
    // the columns in view (a pan beyond them adds more as it is drawn).
    void ComputeScreenPoints();

    void SetPenWidth(int w) { m_penWidth = w; }
    void SetPenStyle(int s) { m_penStyle = s; }
    void SetSmooth(bool s) { m_smooth = s; }
    int GetChannelCount() const { return m_channelCount; }
    int GetChannelSign() const { return m_channelSign; }
    const std::vector<QPoint>& ScreenPoints() const { return m_screen; }
    int ScreenPointCount() const { return m_screenCount; }
    // Index of the first screen point whose x is greater than limit (count when none).
    int FindScreenIndex(int limit) const;

private:
    // What a screen point's place depends on, fixed at each recompute.
    struct SScreenScale {
        double xScale = 0, yScale = 0, vMin = 0;
        int hStart = 0, vStart = 0;
        bool stereo = false;
    };
    void AfterPeaksChanged(int channelCount);
    void ComputeAllScreenPoints();
    bool TakeScreenScale(SScreenScale& scale) const;
    // Columns (relative to x = 0) whose points a drawing at the current view uses: (from, to].
    void NeededColumns(const SScreenScale& scale, int& from, int& to) const;
    void ComputeColumns(const SScreenScale& scale, int from, int to);
    std::int64_t FirstMsOfColumn(double xScale, std::int64_t column) const;
    std::int64_t MsCount() const { return (static_cast<std::int64_t>(m_values.size()) + 1) / 2; }
    void BuildSummary();
    // Smallest and largest of the peak values [a, b).
    void ValueRange(std::size_t a, std::size_t b, std::int16_t& lo, std::int16_t& hi) const;

    // Peak values (value i at x = i / 2) and their summary: level L holds the
    // smallest and largest value of each whole block of kSummaryBase x
    // kSummaryFan^L values, so that any run's extremes take a few steps per level.
    static constexpr std::size_t kSummaryBase = 32;
    static constexpr std::size_t kSummaryFan = 4;
    bool m_useValues = false;
    std::vector<std::int16_t> m_values;
    std::vector<std::vector<std::int16_t>> m_sumMin, m_sumMax;
    std::int16_t m_valueMin = 0, m_valueMax = 0;
    SScreenScale m_scale;
    // Columns [m_firstColumn, m_endColumn) the screen points were computed for.
    int m_firstColumn = 0, m_endColumn = 0;

    int m_penWidth = 1;
    int m_penStyle = 0;
    bool m_smooth = false;
    int m_screenCount = 0;
    std::vector<QPoint> m_screen;
    int m_channelSign;
    int m_channelCount = 0;
    std::vector<QPoint> m_scratch;
};

// A bitmap that knows its size: the skin pieces of the chart and other skinned controls.
class CPropertiesBitmap {
public:
    CPropertiesBitmap() = default;
    // Loads ":/bitmaps/<id>.png" from the program's resources; 0 on failure.
    int LoadBitmap(int resourceId);
    // Takes a picture made by code.
    int Attach(const QPixmap& pixmap);
    const QPixmap& Pixmap() const { return m_pixmap; }
    bool IsNull() const { return m_pixmap.isNull(); }
    int m_width = 0;
    int m_height = 0;

private:
    QPixmap m_pixmap;
};
