#pragma once
// The song's loops and markers as the chart draws them: the marker row, the
// loop row with the shaded loop spans, and the hover panels.
#include <QFont>

#include "practise/LoopList.h"
#include "practise/MarkerList.h"
#include "timeline/ChartTypes.h"

class CChartAxis;

namespace chartdraw {
void DrawLoops(QPainter& p, const ChartRect& plot, const CLoopList& loops, const CChartAxis& axis, const QFont* font);
// The fixed-pitch font of a loop's hover panel.
QFont HoverPanelFont();
void DrawLoopHoverPanel(QPainter& p, const ChartRect& plot, const CLoopList& loops, const CChartAxis& axis, int index);
void DrawMarkers(QPainter& p, const ChartRect& plot, const CMarkerList& markers, const CChartAxis& axis,
                 const QFont* font);
void DrawMarkerHoverPanel(QPainter& p, const ChartRect& plot, const CMarkerList& markers, const CChartAxis& axis,
                          int index);
}  // namespace chartdraw
