// Benchmark: a content of 20 pages with 200 mixed elements each (stamps,
// staves, lines, slurs, triplet brackets, tablature, text lines, text blocks,
// time signatures, some selected); the view shows page 10 at 96 dpi and is
// repainted 50 times; prints the median last:
//   page paint ms T
// With --png FILE it saves a picture of a page that holds every kind of
// element (for looking at, not for timing).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "lyrapane/LyrapaneView.h"
#include "lyrapane/StampArt.h"

namespace {
void Add(CLyrapaneFileArray& list, int kind, int index, int page, std::vector<CPagePoint> pts, int pen = 1,
         int size = 0, int angle = 0, int bold = 0, int italic = 0, int underline = 0, std::uint32_t colour = 0,
         std::string text = {}, int selected = 0) {
    auto e = std::make_unique<CPageElement>(bold, kind, index, page, std::move(pts), pen, size, angle, italic,
                                            underline, colour, std::move(text));
    e->selected = selected;
    list.Add(std::move(e));
}

CPagePoint P(int x, int y) {
    CPagePoint p;
    p.x = x;
    p.y = y;
    return p;
}

void FillBenchContent(CLyrapaneFileArray& list) {
    std::mt19937 rng(11);
    auto r = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    static const char* words[] = {"Verse 2: let ring", "rit. poco a poco", "Chorus x2", "capo 3", "100% legato",
                                  "palm mute", "D.S. al Coda"};
    for (int page = 1; page <= 20; ++page) {
        for (int i = 0; i < 200; ++i) {
            const int pick = i % 20;
            const int x = r(0, 680), y = r(0, 900);
            const int sel = r(0, 19) == 0 ? 1 : 0;
            if (pick < 8) Add(list, pad::kStamp, r(0, 36), page, {P(x, y)}, 0, 0, 0, 0, 0, 0, 0, {}, sel);
            else if (pick == 8) Add(list, pad::kVector, pad::kStaff, page, {P(x, y), P(x + r(100, 600), y + r(40, 140))});
            else if (pick == 9) Add(list, pad::kVector, pad::kLine, page, {P(x, y), P(r(0, 700), r(0, 900))}, r(1, 3));
            else if (pick == 10) Add(list, pad::kVector, pad::kSlur, page, {P(x, y), P(x + r(-120, 120), y + r(-20, 20))}, 2);
            else if (pick == 11) Add(list, pad::kVector, pad::kTriplet, page, {P(x, y), P(x + r(40, 120), y)}, 1, 0, 0, 0, 0, 0, 0, {}, sel);
            else if (pick == 12) Add(list, pad::kVector, pad::kTablature, page, {P(x, y), P(x + r(100, 600), y + 84)});
            else if (pick < 17)
                Add(list, pad::kTextLine, r(0, 3), page, {P(x, y)}, 1, r(80, 240), r(0, 1) ? 0 : r(-900, 900), r(0, 1),
                    r(0, 1), r(0, 1), static_cast<std::uint32_t>(r(0, 0xffffff)), words[r(0, 6)], sel);
            else if (pick == 17)
                Add(list, pad::kTextBlock, r(0, 3), page, {P(x, y), P(x + 220, y + 90)}, 1, 100, 0, 0, 0, 0, 0,
                    "Practise the bridge slowly, then speed up.\r\nWatch the accents in bar 12.");
            else Add(list, pad::kTimeSignature, r(2, 20), page, {P(x, y)}, 0, 0, 0, 0, 0, 0, 0, {}, sel);
        }
    }
    list.SetPageCount(20);
}

// One page that shows every kind of element, some of them selected.
void FillShowcase(CLyrapaneFileArray& list) {
    const std::uint32_t black = 0, blue = 0x1f4fbf, red = 0xc02020;
    Add(list, pad::kTextLine, 1, 1, {P(250, 40)}, 1, 240, 0, 1, 0, 0, black, "Practice Sheet");
    // A treble staff with every stamp across two rows.
    for (int row = 0; row < 3; ++row) {
        const int top = 90 + row * 110;
        Add(list, pad::kVector, pad::kStaff, 1, {P(10, top), P(710, top + 40)}, 1);
        for (int k = 0; k < 13; ++k) {
            const int i = row * 13 + k;
            if (i >= pad::kStampCount) break;
            const QSize s = pad::StampSize(i);
            // Sit notes and clefs on the staff; centre small signs on its middle line.
            const int y = top + 16 - s.height() / 2;
            Add(list, pad::kStamp, i, 1, {P(20 + k * 52, y)}, 0, 0, 0, 0, 0, 0, 0, {}, i == 4 ? 1 : 0);
        }
    }
    // Grand staff with a clef, a time signature, notes and a slur.
    Add(list, pad::kVector, pad::kStaff, 1, {P(10, 440), P(710, 530)}, 1);
    Add(list, pad::kStamp, 2, 1, {P(18, 424)}, 0);
    Add(list, pad::kStamp, 3, 1, {P(16, 497)}, 0);
    Add(list, pad::kTimeSignature, 8, 1, {P(70, 438)}, 0, 0, 0, 0, 0, 0, black);
    Add(list, pad::kTimeSignature, 8, 1, {P(70, 498)}, 0, 0, 0, 0, 0, 0, black, {}, 1);
    for (int k = 0; k < 6; ++k) Add(list, pad::kStamp, 19, 1, {P(110 + k * 40, 430 - (k % 3) * 4)}, 0);
    Add(list, pad::kVector, pad::kSlur, 1, {P(112, 425), P(312, 425)}, 2, 0, 0, 0, 0, 0, blue);
    Add(list, pad::kVector, pad::kSlur, 1, {P(560, 540), P(360, 540)}, 2, 0, 0, 0, 0, 0, blue, {}, 1);
    Add(list, pad::kVector, pad::kTriplet, 1, {P(400, 410), P(500, 410)}, 1);
    Add(list, pad::kVector, pad::kTriplet, 1, {P(660, 560), P(560, 560)}, 1, 0, 0, 0, 0, 0, 0, {}, 1);
    // Tablature and lines.
    Add(list, pad::kVector, pad::kTablature, 1, {P(10, 600), P(710, 680)}, 1);
    Add(list, pad::kTextLine, 3, 1, {P(40, 622)}, 1, 100, 0, 1, 0, 0, black, "3 5 7 5 3");
    Add(list, pad::kVector, pad::kLine, 1, {P(720, 600), P(720, 680)}, 3, 0, 0, 0, 0, 0, red, {}, 1);
    Add(list, pad::kVector, pad::kLine, 1, {P(730, 90), P(730, -1)}, 1);
    list.GetAt(list.GetSize() - 1)->points[1] = P(-1, -1);
    // Text lines in the five fonts, styles and angles.
    Add(list, pad::kTextLine, 0, 1, {P(10, 740)}, 1, 140, 0, 0, 0, 0, black, "Arial: Verse 1");
    Add(list, pad::kTextLine, 1, 1, {P(200, 740)}, 1, 140, 0, 0, 1, 0, red, "Times: rit. 100% legato", 1);
    Add(list, pad::kTextLine, 2, 1, {P(450, 740)}, 1, 120, 0, 0, 0, 1, blue, "Verdana underlined");
    Add(list, pad::kTextLine, 3, 1, {P(10, 780)}, 1, 120, 0, 1, 0, 0, black, "Courier: capo 3");
    Add(list, pad::kTextLine, 4, 1, {P(250, 790)}, 1, 120, 0, 0, 0, 0, black, "\xf0\x9d\x84\x9e \xf0\x9d\x85\x9f \xe2\x99\xaf");
    Add(list, pad::kTextLine, 0, 1, {P(600, 900)}, 1, 120, 450, 0, 0, 0, black, "at 45 degrees", 1);
    // A word-wrapped text block, selected.
    Add(list, pad::kTextBlock, 0, 1, {P(10, 820), P(330, 920)}, 1, 100, 0, 0, 0, 0, black,
        "Practise the bridge at 70% first, then at full speed.\r\nWatch the accents\tin bar 12 and the "
        "very-long-word-that-has-to-break-somewhere-inside-the-block.", 1);
    list.SetPageCount(2);
}

double MedianMs(CLyrapaneView& view, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        view.viewport()->repaint();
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

    if (png) {
        // The view itself as a window shows it: the first page and the top of the second.
        CLyrapaneFileArray list;
        FillShowcase(list);
        CLyrapaneView view;
        view.SetContent(&list);
        view.resize(870, 1130);
        view.show();
        view.OnInitialUpdate();
        view.SetScreenDpi(96, 96);
        app.processEvents();
        if (!view.grab().save(png)) {
            std::fprintf(stderr, "page-paint: cannot write %s\n", png);
            return 1;
        }
    }

    CLyrapaneFileArray list;
    FillBenchContent(list);
    CLyrapaneView view;
    view.SetContent(&list);
    view.resize(860, 1000);  // one page fills the window
    view.show();
    view.SetScreenDpi(96, 96);
    view.OnInitialUpdate();
    view.SetScreenDpi(96, 96);
    view.ScrollToPage(10);
    app.processEvents();
    MedianMs(view, 5);  // warm the font caches
    const double t = MedianMs(view, 50);
    std::printf("page paint ms %.2f\n", t);
    return 0;
}
