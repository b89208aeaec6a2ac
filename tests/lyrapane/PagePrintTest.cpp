// Printing through Qt's printer into a PDF, rasterised by pdftoppm and checked:
// the page origin on the top-left margin, screen pixels scaled to the paper,
// no frames and no selection marks on paper, the right margin clipped.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <QProcess>

#include "TestSupport.h"
#include "lyrapane/LyrapaneView.h"

namespace {
constexpr int kDpi = 192;  // the raster: two pixels for each screen pixel

bool Red(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool Ink(QRgb c) { return qGray(c) < 200; }

// Columns and rows of ink inside an area.
QRect InkBox(const QImage& image, QRect area, bool (*test)(QRgb)) {
    QRect box;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(PagePrint, PagesOnPaperAtTheMarginsWithoutMarks) {
    vl4::test::TempFolder dir;
    CLyrapaneFileArray list;
    list.SetFromText(
        "lyrapane_pagecount 3\n"
        "lyrapane_vector 1 2 0 0 100 0 3 0xff0000\n"
        "lyrapane_vector 1 2 0 200 2000 200 3 0xff0000\n"
        "lyrapane_bitmap 2 2 300 300\n"
        "lyrapane_textline 0 3 0 100 120 0 0 0 0 0x000000 \"Hg\"\n");
    for (const auto& e : list.Elements()) e->selected = 1;
    CLyrapaneView view;
    view.SetContent(&list);
    view.OnInitialUpdate();
    view.SetScreenDpi(96, 96);
    bool sawPrinting = false;
    QObject::connect(&view, &CLyrapaneView::printingChanged, [&](bool on) { sawPrinting |= on; });

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.File("pages.pdf")));
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    ASSERT_TRUE(view.PrintTo(printer));
    EXPECT_TRUE(sawPrinting);
    EXPECT_FALSE(view.IsPrinting());

    QProcess raster;
    raster.start("pdftoppm", {"-r", QString::number(kDpi), "-png", QString::fromStdString(dir.File("pages.pdf")),
                              QString::fromStdString(dir.File("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000)) << "pdftoppm (poppler-utils) is needed";
    ASSERT_EQ(raster.exitCode(), 0);
    QImage pages[3];
    for (int i = 0; i < 3; ++i) {
        pages[i].load(QString::fromStdString(dir.File("page-" + std::to_string(i + 1) + ".png")));
        ASSERT_FALSE(pages[i].isNull()) << i;
        EXPECT_EQ(pages[i].size(), QSize(8.5 * kDpi, 11 * kDpi));
    }
    // Page 1 is empty: no frame, no margin box.
    EXPECT_TRUE(InkBox(pages[0], pages[0].rect(), Ink).isEmpty());

    // Page 2: the short line starts on the half-inch margin and is 100 screen
    // pixels (200 raster pixels) long; the long one stops at the right margin.
    const QImage& two = pages[1];
    const QRect shortLine = InkBox(two, QRect(0, 0, two.width(), 150), Red);
    EXPECT_NEAR(shortLine.left(), kDpi / 2, 3);
    EXPECT_NEAR(shortLine.center().y(), kDpi / 2, 3);
    EXPECT_NEAR(shortLine.width(), 200, 6);
    const QRect longLine = InkBox(two, QRect(0, 450, two.width(), 100), Red);
    EXPECT_NEAR(longLine.right(), two.width() - kDpi / 2, 3);
    // The selected clef is printed, without its handle or box.
    const QRect clef = InkBox(two, QRect(kDpi / 2 + 560, kDpi / 2 + 560, 200, 200), Ink);
    EXPECT_NEAR(clef.left(), kDpi / 2 + 600, 8);
    EXPECT_NEAR(clef.height(), 2 * 67, 12);
    int green = 0;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x) green += qGreen(two.pixel(x, y)) > 200 && qRed(two.pixel(x, y)) < 100;
    EXPECT_EQ(green, 0);

    // Page 3: 12-point text is 16 screen pixels high, scaled once to the paper.
    const QRect text = InkBox(pages[2], pages[2].rect(), Ink);
    EXPECT_NEAR(text.left(), kDpi / 2, 6);
    EXPECT_LE(text.bottom(), kDpi / 2 + 200);
    EXPECT_GT(text.height(), 20);
    EXPECT_LT(text.height(), 44);
}
}  // namespace
