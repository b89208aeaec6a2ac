#pragma once
// The timeline chart: the open song's waveform on a time line with the song's
// marks (loops and markers, a CSongMarks it is given), the selection and the
// position cursor over it. It draws the marks and redraws at their change
// notices, classifies mouse positions, pans, reports mouse clicks and moves to
// its owner as private messages, and paints double-buffered over a skinned frame.
#include <QFont>
#include <QImage>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "engine/EqSettings.h"
#include "timeline/ChartAxis.h"
#include "timeline/ChartSerie.h"
#include "timeline/ChartTypes.h"
#include "practise/LoopList.h"
#include "practise/MarkerList.h"

class QPagedPaintDevice;

class CChartCtrl : public QWidget {
public:
    enum Side { kLeft = 0, kBottom = 1, kRight = 2, kTop = 3 };
    // Band above the plot for the marker row and the loop row; 4 pixels more
    // than the rows need, so that marker names keep their ascenders.
    static constexpr int kBandHeight = 40;

    // skin: the eight frame bitmaps (corners TL, TR, BL, BR, then edges left,
    // top, right, bottom), owned by the caller; may be null (plain frame).
    explicit CChartCtrl(const CPropertiesBitmap* skin = nullptr, QWidget* parent = nullptr);
    ~CChartCtrl() override;

    // Set-up, in the owner's order.
    void SetOwnerWindow(QObject* owner) { m_owner = owner; }
    QObject* GetOwnerWindow() const { return m_owner; }
    void SetLabelFont(int height, int redraw);
    // The marks drawn and hit-tested, shared with their other users; until then
    // the chart has an empty set of its own.
    void SetMarks(std::shared_ptr<CSongMarks> marks);
    CSongMarks& Marks() { return *m_marks; }
    const CSongMarks& Marks() const { return *m_marks; }
    void EnableRefresh(bool enable);
    void SetBackgroundColor(vl4::ui::ColorRef colour) { m_background = colour; }
    vl4::ui::ColorRef GetBackgroundColor() const { return m_background; }
    void SetSkin(const CPropertiesBitmap* skin) { m_skin = skin; }
    void RefreshCtrl(int keepEnd = 0);
    CChartStandardAxis* CreateStandardAxis(int side);
    void AttachAxis(CChartAxis* axis, int side);
    CChartAxis* GetAxis(int side) const { return side >= 0 && side < 4 ? m_axes[side] : nullptr; }
    CChartAxis* GetBottomAxis() const { return m_axes[kBottom]; }
    CChartAxis* GetLeftAxis() const { return m_axes[kLeft]; }
    // The axis the marks are drawn on (the time axis).
    void SetMarksAxis(CChartAxis* axis) { m_marksAxis = axis; }
    CChartLineSerie* CreateLineSerie(int channelSign, bool secondaryHorizontal, bool secondaryVertical);
    void AddSerie(CChartSerie* serie, bool secondaryHorizontal, bool secondaryVertical);
    CChartSerie* GetSerie(unsigned number) const;
    int GetSerieCount() const { return static_cast<int>(m_series.size()); }
    void RefreshAllAxes();

    // The main window's whole set-up in one call: background 0xEDD2BA, a time
    // axis at the bottom (minimum span 500 ms, time labels), the amplitude axis
    // at the left (-65536..65536 step 16384, stereo), the two channel series
    // (0xFF0080 left, 0xFF0040 right, no ordering) and the cursor at 0.
    void SetupStandardChart(int labelFontHeight = 12);
    CChartLineSerie* GetChannelSerie(int channel) const { return channel == 0 ? m_leftSerie : m_rightSerie; }
    // A song's peaks as the scan gives them (value i at x = i / 2 ms): clears the
    // selection, sets the length, the channel count, the peaks and the whole-song view.
    void LoadSongPeaks(double seconds, int channels, const std::int16_t* left, const std::int16_t* right, int count);
    // The same, taking the arrays over (right empty for mono).
    void LoadSongPeaks(double seconds, int channels, std::vector<std::int16_t>&& left,
                       std::vector<std::int16_t>&& right);
    // The peaks shown for the left (0) or right (1) channel; empty when none.
    const std::vector<std::int16_t>& SongPeaks(int channel) const;

    // Song, view and cursor (seconds).
    void SetSongLength(double seconds);
    double GetSongLength() const { return m_songLength; }
    void SetViewWindow(double length, int mode, double centre);
    void GetViewRange(double& length, double& centre) const { length = m_viewLength; centre = m_viewCentre; }
    void ApplyViewWindow(int mode);
    void SetPosition(double seconds, int scrollMode);
    double GetPosition() const { return m_cursor / 1000.0; }
    void ScrollToCursor(int mode);
    void SetFollowMode(int mode);
    int GetFollowMode() const { return m_followMode; }
    void ScrollLeft(double percent);
    void ScrollRight(double percent);

    // Selection (seconds; part 1 left channel, 2 right channel, 3 both).
    bool GetSelection(double& start, double& end, int& part) const;
    void SetSelection(double a, double b, int part);
    int SetSelectionEdge(int edge, double time, int part);

    // Hit testing (client pixels).
    SChartHitInfo* HitTestZone(int x, int y);
    SChartDragTarget* UpdateHoverCursor();
    SChartDragTarget* UpdateHoverCursorAt(const QPoint& client);
    SChartDragTarget* GetDragTarget() const { return m_dragTarget; }
    bool GetLoopEdgePixels(int index, int& startX, int& endX) const;
    bool GetMarkerPixel(int index, int& x) const;
    bool GetSelectionPixels(int& startX, int& endX) const;
    int GetCursorPixel() const;
    const ChartRect& GetPlottingRect() const { return m_plot; }

    // The finished picture (drawn on demand).
    const QImage& GetMemDC() const { return m_picture; }

    // Printing: the picture on pages of a paint device.
    virtual bool PrintChart(QPagedPaintDevice* device);
    virtual void PreparePrintFont(QPagedPaintDevice* device);
    virtual bool PrintPage(QPainter& p, const QRect& page);
    virtual void EndPrinting();
    virtual void DrawChart(int keepEnd, QPainter& p, const ChartRect& rect);
    virtual void DrawBackground(QPainter& p, const ChartRect& rect);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void Notify(std::uint32_t msg, vl4::ui::WPARAM wParam, const QPoint& at);
    void OnMarksChanged(const CSongMarks::SChange& change);
    int XOfSeconds(double seconds) const;
    void DrawSelection(QPainter& p);

    const CPropertiesBitmap* m_skin;
    QObject* m_owner = nullptr;
    QFont* m_labelFont = nullptr;
    int m_refreshCounter = 1;
    bool m_refreshPending = false;
    QImage m_picture;
    bool m_pictureDrawn = false;
    vl4::ui::ColorRef m_background;
    ChartRect m_plot;
    std::map<unsigned, CChartSerie*> m_series;
    CChartAxis* m_axes[4] = {nullptr, nullptr, nullptr, nullptr};
    bool m_panEnabled = true;
    bool m_panning = false;
    QPoint m_panAnchor;
    int m_followMode = 1;
    double m_songLength = 0.0;
    double m_cursor = 0.0;  // milliseconds
    double m_viewLength = -1.0;
    double m_viewCentre = -1.0;
    SChartDragTarget* m_dragTarget = nullptr;
    SChartDragTarget m_hoverTarget;
    SChartHitInfo m_hitInfo;
    std::shared_ptr<CSongMarks> m_marks;
    int m_marksListener = 0;
    CChartAxis* m_marksAxis = nullptr;
    double m_selStart = -1.0;
    double m_selEnd = -1.0;
    int m_selPart = 3;
    CChartLineSerie* m_leftSerie = nullptr;
    CChartLineSerie* m_rightSerie = nullptr;
    QFont m_printFont;
};

// A frame for the chart drawn by code (the eight skin pieces in the order the
// chart takes them): a soft bevel in the chart's blues.
void MakeDefaultChartSkin(CPropertiesBitmap skin[8]);
