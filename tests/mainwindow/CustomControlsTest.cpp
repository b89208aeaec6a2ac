// The custom controls: text rules of the edit boxes, tick patterns, level meter, labels, band sliders.
#include <QTest>
#include <gtest/gtest.h>

#include "mainwindow/CustomControls.h"
#include "platform/ui/MessageSink.h"

using namespace vl4::mw;

TEST(CustomControls, TextRules) {
    struct Case {
        const char* text;
        int integer, number, fileName;
    };
    // Unfinished input must pass or nobody could type it: empty text and "-" pass both number
    // rules, and "-." passes as a number only. A file name may not be empty or hold path and
    // wildcard characters, but a byte above 127 is allowed. The escape \xE9 ends before the t,
    // which is not a hex digit.
    const Case cases[] = {
        {"", 1, 1, 0},       {"15", 1, 1, 1},     {"-", 1, 1, 1},      {"-12", 1, 1, 1},   {"1-2", 0, 0, 1},
        {"-.", 0, 1, 1},     {".", 0, 1, 1},      {"1.2", 0, 1, 1},    {"1.2.3", 0, 0, 1}, {"a b", 0, 0, 1},
        {"a/b", 0, 0, 0},    {"a\\b", 0, 0, 0},   {"c:", 0, 0, 0},     {"*", 0, 0, 0},     {"?", 0, 0, 0},
        {"\"", 0, 0, 0},     {"<", 0, 0, 0},      {">", 0, 0, 0},      {"|", 0, 0, 0},     {"\xE9t\xE9", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsSignedInteger(c.text), c.integer);
        EXPECT_EQ(IsSignedNumber(c.text), c.number);
        EXPECT_EQ(IsValidFileName(c.text), c.fileName);
    }
}

TEST(CustomControls, EditBoxesRefuseWrongTextWithABeep) {
    vl4::ui::ScriptedMessageSink sink;
    struct Case {
        QLineEdit* box;
        QString start;
        QString typed;
        QString shown;
    };
    VLEditNegative tempo(2, 99);
    VLEditFloat pitch(-24.0, 24.0);
    VLEditPath name;
    // The typed text replaces the whole content of the box; it is not added to the start text. The
    // range applies to complete numbers, while "-." gets through because it has no value out of
    // range yet. A name of blanks only is refused.
    const Case cases[] = {
        {&tempo, "25", "1", "25"},        // 1 is below the minimum
        {&tempo, "25", "", "25"},         // empty is 0, below the minimum
        {&tempo, "2", "25", "25"},
        {&tempo, "25", "100", "25"},
        {&pitch, "1", "-.", "-."},
        {&pitch, "1.2", "1.2.3", "1.2"},
        {&pitch, "1", "30", "1"},
        {&name, "song", "my song", "my song"},
        {&name, "song", "   ", "song"},
        {&name, "song", "a:b", "song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        c.box->setText(c.start);
        c.box->setFocus();
        // The boxes are not shown, so setFocus alone brings no focus event; it is sent by hand.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(c.box, &in);  // the text in the box becomes the last valid one
        // Setting up the start text must not count, so the beeps are cleared just before the
        // typing.
        sink.Clear();
        c.box->setText(c.typed);
        // QLineEdit sends textEdited only for a user's typing and not for setText, so the test
        // sends it itself to start the check.
        emit c.box->textEdited(c.typed);
        EXPECT_EQ(c.box->text(), c.shown);
        // A row expects refusal when the shown text differs from the typed one, and then exactly
        // one beep.
        EXPECT_EQ(sink.beeps.size(), c.shown == c.typed ? 0u : 1u);
    }
}

TEST(CustomControls, TickPatterns) {
    EXPECT_EQ(SliderTickPositions(1), (std::vector<int>{6, 11, 18, 33, 63, 124}));
    // Patterns 2 and 3 both run from 6 to 151, in 6 and 12 steps, but their middle ticks are 78
    // and 79. One list cannot be made by leaving out ticks of the other.
    EXPECT_EQ(SliderTickPositions(2), (std::vector<int>{6, 30, 54, 78, 103, 127, 151}));
    EXPECT_EQ(SliderTickPositions(3), (std::vector<int>{6, 18, 30, 42, 54, 66, 79, 91, 103, 115, 127, 139, 151}));
    EXPECT_EQ(SliderTickPositions(4), (std::vector<int>{5, 20, 35, 49, 64, 79, 94, 109, 123, 138, 153}));
    EXPECT_EQ(SliderTickPositions(5), (std::vector<int>{6, 21, 35, 50, 64, 79, 93, 108, 122, 137, 151}));
    // An unknown pattern number gives no ticks at all.
    EXPECT_TRUE(SliderTickPositions(0).empty());
    EXPECT_TRUE(SliderTickPositions(5008).empty());
}

TEST(CustomControls, LevelMeterHoldsItsPeakFor22Updates) {
    CVLRecordLevelMeter meter;
    // 32768 is full scale, 0 dB. Other levels are 20 * log10(level / 32768): 16384 gives -6.0 and
    // 100 gives -50.3. Silence, which has no logarithm, is shown as -60.0.
    meter.SetLevel(32768);
    EXPECT_EQ(meter.Caption(), "Clip");
    EXPECT_DOUBLE_EQ(meter.LevelDb(), 0.0);
    // Without the reset the held peak would hide the lower level that follows.
    meter.Reset();
    meter.SetLevel(0);
    EXPECT_EQ(meter.Caption(), "-60.0");
    meter.Reset();
    meter.SetLevel(16384);  // -6.0 dB
    EXPECT_EQ(meter.Caption(), "-6.0");
    // Starting at 1, the loop makes 21 updates, the last ones for which the peak is still held.
    for (int i = 1; i < 22; ++i) meter.SetLevel(100);
    EXPECT_EQ(meter.Caption(), "-6.0");  // held
    meter.SetLevel(100);                  // the 22nd update without a new peak starts afresh
    EXPECT_EQ(meter.Caption(), "-50.3");
}

TEST(CustomControls, LabelsPaintTheirTextAndLetClicksThrough) {
    QWidget parent;
    parent.resize(200, 50);
    CCustomStatic label(&parent, 1504, 0xFFFFFF, 0x000000, true, "", 0, 6);
    label.setGeometry(10, 10, 100, 20);
    label.SetText("Tempo: 100.00%");
    EXPECT_EQ(label.Text(), "Tempo: 100.00%");
    EXPECT_EQ(label.LabelFont().pixelSize(), 12);
    EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
    // grab() paints the label into a pixmap although its parent is not shown.
    QImage img = label.grab().toImage();
    bool white = false;
    for (int x = 0; x < img.width() && !white; ++x)
        for (int y = 0; y < img.height() && !white; ++y) white = QColor(img.pixel(x, y)).lightness() > 200;
    EXPECT_TRUE(white);
}

TEST(CustomControls, BandSliderThumbAndToggle) {
    QWidget parent;
    CCustomEQSliderCtrl s(&parent, 9313);
    s.setRange(-3000, 6000);
    struct Case {
        int position;
        bool enabled;
        int thumb;
    };
    // The rows step over the borders: -21 still has the thumb of 0, and -22 gets the next one. The
    // last two rows share position 5, so the different thumb comes from the disabled state alone.
    for (const Case& c : {Case{0, true, 5017}, Case{-21, true, 5017}, Case{-22, true, 5018}, Case{5, true, 5019},
                          Case{5, false, 5020}}) {
        s.setEnabled(c.enabled);
        s.setSliderPosition(c.position);
        EXPECT_EQ(s.ThumbBitmapId(), c.thumb) << c.position;
    }
    // The last row left the slider disabled, and a disabled widget does not react to mouse
    // presses.
    s.setEnabled(true);
    s.resize(20, 200);
    QTest::mousePress(&s, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 100));
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 100));
    EXPECT_EQ(s.GetToggle(), 1);
    // The toggle stays at 1 after this. Had the second click still worked, it would have changed
    // the value.
    s.SetToggleAllowed(0);
    QTest::mousePress(&s, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 100));
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 100));
    EXPECT_EQ(s.GetToggle(), 1);
}
