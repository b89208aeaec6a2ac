// Benchmark: paints the chart of a generated 180-minute stereo song into its
// picture, 1,920 pixels wide, fully zoomed out and zoomed in at the middle,
// 50 times each, and prints the median of each case; then times the zoom
// steps (whole song down to half a second and back, at three places) and the
// scroll steps (a tenth of the view at a time, at four zoom levels) that the
// window's zoom and scroll commands make, each redrawn, with the memory each
// step left allocated; the last line is the larger of the two kinds' 95th
// percentiles:
//   zoom step ms Z
// With --png FILE it also saves a picture of a song with a loop, a marker,
// a selection and the cursor (for looking at, not for timing).
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>
#include <malloc.h>

#include "timeline/ChartCtrl.h"

namespace {
// One (maximum, minimum) pair per millisecond, as the peak scan gives them: a
// song with a quiet intro, verses, louder choruses, a beat every half second.
void MakeSong(double seconds, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) {
    const int ms = static_cast<int>(seconds * 1000);
    left.resize(static_cast<std::size_t>(ms) * 2);
    right.resize(left.size());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(0.75, 1.0);
    for (int i = 0; i < ms; ++i) {
        const double t = i / 1000.0;
        double section = 0.35;
        if (t > seconds * 0.08) section = (std::fmod(t, 48.0) < 24.0) ? 0.55 : 0.8;  // verse / chorus
        if (t > seconds * 0.95) section *= (seconds - t) / (seconds * 0.05);           // fade out
        const double beat = std::exp(-std::fmod(t, 0.5) / 0.09);
        const double body = section * (0.45 + 0.55 * beat);
        for (int c = 0; c < 2; ++c) {
            const double a = std::min(1.0, body * jitter(rng) * (c == 0 ? 1.0 : 0.9));
            const double b = std::min(1.0, body * jitter(rng) * (c == 0 ? 1.0 : 0.9));
            auto& v = c == 0 ? left : right;
            v[2 * static_cast<std::size_t>(i)] = static_cast<std::int16_t>(32767 * a);
            v[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::int16_t>(-32767 * b);
        }
    }
}

double MedianMs(CChartCtrl& chart, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        chart.RefreshCtrl();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    const char* png = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--png") == 0) png = argv[i + 1];
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    const double seconds = 180.0 * 60.0;
    std::vector<std::int16_t> left, right;
    MakeSong(seconds, left, right);

    CPropertiesBitmap skin[8];
    MakeDefaultChartSkin(skin);
    CChartCtrl chart(skin);
    chart.resize(1920, 320);
    chart.SetupStandardChart();
    chart.LoadSongPeaks(seconds, 2, left.data(), right.data(), static_cast<int>(left.size()));

    if (png) {
        CChartCtrl shot(skin);
        shot.resize(1200, 320);
        shot.SetupStandardChart();
        CSongMarks& marks = shot.Marks();
        const double len = 95.0;
        std::vector<std::int16_t> l2(left.begin(), left.begin() + static_cast<long>(len * 2000)),
            r2(right.begin(), right.begin() + static_cast<long>(len * 2000));
        marks.SetSongLength(len);
        shot.LoadSongPeaks(len, 2, l2.data(), r2.data(), static_cast<int>(l2.size()));
        SLoopValues chorus;
        chorus.name = "Chorus";
        chorus.tempo = 8500;
        marks.SetNewLoopStart(24.0, chorus);
        marks.SetNewLoopEnd(48.0, chorus);
        SLoopValues solo;
        solo.bypass = 1;
        marks.SetNewLoopStart(62.0, solo);
        marks.SetNewLoopEnd(70.5, solo);
        marks.AddMarker("Verse 1", 8.0);
        marks.AddMarker("", 72.0);
        shot.SetSelection(52.0, 58.5, 3);
        shot.SetPosition(33.25, 0);
        shot.UpdateHoverCursorAt(QPoint(-100, -100));
        int ls = 0, le = 0;
        shot.GetLoopEdgePixels(0, ls, le);
        shot.RefreshCtrl();
        shot.GetMemDC().save(QString::fromLocal8Bit(png));
        // A second picture with the loop's details panel under the mouse.
        const ChartRect P = shot.GetPlottingRect();
        shot.UpdateHoverCursorAt(QPoint(ls, P.top - 3));
        shot.RefreshCtrl();
        QString second = QString::fromLocal8Bit(png);
        second.replace(".png", "-hover.png");
        shot.GetMemDC().save(second);
        // And zoomed in to two seconds around the cursor.
        shot.UpdateHoverCursorAt(QPoint(-100, -100));
        shot.SetViewWindow(2.0, 1, 33.25);
        QString third = QString::fromLocal8Bit(png);
        third.replace(".png", "-zoom.png");
        shot.GetMemDC().save(third);
    }

    chart.SetPosition(seconds / 2, 0);
    chart.SetViewWindow(-1.0, 0, 0.0);
    chart.RefreshCtrl();  // the zoom's one recompute of the screen points
    const double whole = MedianMs(chart, 50);
    chart.SetViewWindow(10.0, 1, seconds / 2);
    chart.RefreshCtrl();
    const double zoomed = MedianMs(chart, 50);
    std::printf("whole song paint ms %.3f\n", whole);
    std::printf("zoomed in paint ms %.3f\n", zoomed);

    // Each step as the window makes it: a new view window, redrawn.
    std::vector<double> zoomSteps, scrollSteps;
    double grownKb = 0;
    auto step = [&](std::vector<double>& into, double length, double centre) {
        const std::size_t before = mallinfo2().uordblks;
        const auto t0 = std::chrono::steady_clock::now();
        chart.SetViewWindow(length, 1, centre);
        into.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        const std::size_t after = mallinfo2().uordblks;
        if (after > before) grownKb = std::max(grownKb, (after - before) / 1024.0);
    };
    for (double centre : {seconds * 0.1, seconds / 2, seconds * 0.93}) {
        std::vector<double> lengths{-1.0};
        for (double l = seconds / 2; l >= 0.5; l /= 2) lengths.push_back(l);
        for (double l : lengths) step(zoomSteps, l, centre);
        for (auto it = lengths.rbegin(); it != lengths.rend(); ++it) step(zoomSteps, *it, centre);
    }
    for (double length : {2.0, 30.0, 600.0, 3600.0}) {
        double centre = seconds * 0.3;
        chart.SetViewWindow(length, 1, centre);
        for (int i = 0; i < 40; ++i) {
            centre += length / 10;
            step(scrollSteps, length, centre);
        }
    }
    // The 95th percentile: one step in twenty may wait for a busy machine's scheduler.
    auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const double p95 = v[v.size() * 95 / 100];
        std::printf("%s: %zu, median ms %.3f, 95th percentile ms %.3f, slowest ms %.3f\n", what, v.size(),
                    v[v.size() / 2], p95, v.back());
        return p95;
    };
    const double z = report("zoom steps", zoomSteps);
    const double sc = report("scroll steps", scrollSteps);
    std::printf("most memory a step left allocated KB %.0f\n", grownKb);
    std::printf("zoom step ms %.3f\n", std::max(z, sc));
    return 0;
}
