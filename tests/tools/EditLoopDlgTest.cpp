// The loop and marker editors driven offscreen: what they show, what OK refuses and
// in which order, what they hand back, and storing a loop (the two mends).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "TestSupport.h"
#include "ToolWindowSupport.h"
#include "platform/ui/MessageSink.h"
#include "practise/LoopList.h"
#include "tools/EditLoopDlg.h"
#include "tools/ToolControls.h"
#include "tools/VeltranoEQProDlg.h"

using namespace vl4::test;
using namespace vl4::tools;

namespace {

// The template supplies the equaliser presets, such as "All -5db", that the tests pick by name.
std::string TemplateIni() { return ReadFile(std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template"); }

// Gives each test its own folder with a fresh settings file, so nothing one test stores reaches
// another. The folder is declared before the path that is built from it, and the sink collects
// messages and beeps that would otherwise need a user.
struct LoopDlgFixture : ::testing::Test {
    TempFolder dir;
    std::string ini = dir.File("Veltrano4.ini");
    vl4::ui::ScriptedMessageSink sink;
    void SetUp() override { WriteFile(ini, TemplateIni()); }

    // A loop 10..30 s of a 60 s song, pitch +2 semitones, tempo 85 %, speed training 50 -> 100 by 5 %.
    std::unique_ptr<CEditLoopDlg> Make(double end = 30.0, const std::string& preset = "All -5db") {
        // Pitch and tempos go in as hundredths: 200 is 2 semitones and 8500 is 85 %. The edges and
        // the song length are in seconds.
        return std::make_unique<CEditLoopDlg>("Verse", 0, 10.0, end, 200.0, 8500.0, preset, 128, -1, 2, 5000.0,
                                              10000.0, 500.0, 0, 60.0, nullptr, ini);
    }
    // Enters text by key events, so the boxes' typing rules apply to each character, which setText
    // in other tests does not imitate. An empty text needs the Backspace, as typing no keys would
    // leave the selected old text in place.
    static void Type(QLineEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
    }
};

}  // namespace

TEST_F(LoopDlgFixture, ShowsTheLoopAsNumbers) {
    auto dlg = Make();
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Edit Loop");
    EXPECT_EQ(dlg->Box(3102)->text().toStdString(), "Verse");
    EXPECT_EQ(dlg->Box(3104)->text().toStdString(), "10.0000");
    EXPECT_EQ(dlg->Box(3105)->text().toStdString(), "30.0000");
    EXPECT_EQ(dlg->Box(3106)->text().toStdString(), "2.0000");
    EXPECT_EQ(dlg->Box(3107)->text().toStdString(), "85.0000");
    EXPECT_EQ(dlg->Box(3109)->text().toStdString(), "128");
    EXPECT_EQ(dlg->Box(3110)->text().toStdString(), "-1");
    EXPECT_EQ(dlg->Box(3112)->text().toStdString(), "50.0000");
    EXPECT_EQ(dlg->Box(3114)->text().toStdString(), "5.0000");
    EXPECT_EQ(dlg->PresetBox()->itemText(0).toStdString(), "- Custom -");
    EXPECT_EQ(dlg->PresetBox()->currentText().toStdString(), "All -5db");
    EXPECT_EQ(dlg->Box(3107)->toolTip().toStdString(), "Change the Tempo Setting for this Loop (% speed)");

    dlg->grab().save(QStringLiteral(VL4_TEST_BIN_DIR "/../edit_loop_dialog.png"));
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // Compared exactly: an untouched end comes back as the number given.
    EXPECT_EQ(dlg->m_end, 30.0);

    auto unknown = Make(30.0, "all -5DB");  // case counts
    EXPECT_EQ(unknown->PresetBox()->currentText().toStdString(), "- Custom -");
    // A preset name that isn't in the list is not kept: OK hands back "- Custom -" in place of the
    // name passed in.
    unknown->accept();
    EXPECT_EQ(unknown->m_presetName, "- Custom -");
}

TEST_F(LoopDlgFixture, OkRefusesOneValueAtATimeInOrder) {
    struct Case {
        int box;
        QString typed;
        int focusBox;
        const char* caption;
        const char* text;
    };
    // The box typed into, the text, and the box that must get the focus. These differ in the first
    // case: an end of 10 equals the start of 10, which is refused too, and the start box is the
    // one pointed out. In the last case tempo rises from 50 to 100, so a change of -5 has the
    // wrong sign.
    const Case cases[] = {
        {3105, "10", 3104, "Loop Position",
         "Please supply a Start Loop Position that is less than the End Loop Position, thanks."},
        {3107, "", 3107, "Tempo", "Please supply a Tempo value that is from 10.0 to 400.0, thanks."},
        {3107, "5", 3107, "Tempo", "Please supply a Tempo value that is from 10.0 to 400.0, thanks."},
        {3112, "", 3112, "Tempo", "Please supply a Start Tempo value that is from 10.0 to 400.0, thanks."},
        {3113, "5", 3113, "Tempo", "Please supply an End Tempo value that is from 10.0 to 400.0, thanks."},
        {3114, "-5", 3114, "Tempo",
         "Please supply a positive % Change value for these Start & End Tempo values, thanks."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        sink.Clear();
        auto dlg = Make();
        dlg->show();
        // Without an active window Qt reports no focus widget, and the focus check below would
        // fail.
        QApplication::setActiveWindow(dlg.get());
        Type(dlg->Box(c.box), c.typed);
        dlg->accept();
        EXPECT_NE(dlg->result(), QDialog::Accepted);
        // Just one message per OK: the checks stop at the first value refused.
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_EQ(sink.shown[0].caption, c.caption);
        EXPECT_EQ(sink.shown[0].text, c.text);
        EXPECT_EQ(QApplication::focusWidget(), dlg->Box(c.focusBox));
        // The refused text is selected whole, so that typing replaces it.
        EXPECT_EQ(dlg->Box(c.focusBox)->selectedText(), dlg->Box(c.focusBox)->text());
    }

    // Start 100, end 50, change +5: the negative-change message; change 0 passes both ways.
    sink.Clear();
    auto down = Make();
    down->Box(3112)->setText("100");
    down->Box(3113)->setText("50");
    down->accept();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "Please supply a negative % Change value for these Start & End Tempo values, thanks.");
    // The same dialog is used again: a refusal leaves it open to correction, and a second OK can
    // succeed.
    down->Box(3114)->setText("0");
    down->accept();
    EXPECT_EQ(down->result(), QDialog::Accepted);
}

TEST_F(LoopDlgFixture, TypingRulesRefuseOutOfRangeTextWithABeep) {
    auto dlg = Make();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    Type(dlg->Box(3109), "300");  // VR 0..256: "30" is kept, the last "0" refused
    EXPECT_EQ(dlg->Box(3109)->text().toStdString(), "30");
    EXPECT_EQ(sink.beeps.size(), 1u);
    Type(dlg->Box(3106), "1.2.");  // the second point is refused; the last good text comes back selected
    EXPECT_EQ(dlg->Box(3106)->text().toStdString(), "1.2");
    EXPECT_EQ(dlg->Box(3106)->selectedText().toStdString(), "1.2");
    // The sink isn't cleared in between, so this is the earlier beep plus one more.
    EXPECT_EQ(sink.beeps.size(), 2u);
}

// Follows an edit from the boxes through OK into the list: the dialog keeps the typed numbers, and
// ApplyEditedLoop writes them to the record and brings the equaliser window into line.
TEST_F(LoopDlgFixture, StoringTheEditKeepsWhatWasTyped) {
    CLoopList list;
    list.InitEqSettings(2);
    list.SetSongLength(120.0);
    SLoopValues values;
    int idx = -1;
    list.SetNewLoopStart(10.0, values, idx);
    list.SetNewLoopEnd(20.0, values, idx);
    ASSERT_EQ(list.GetCount(), 1);

    TempFolder d2;
    RecordingHost host;
    CVeltranoEQProDlg eq(&host, ini);

    auto dlg = std::make_unique<CEditLoopDlg>("L1", 0, 10.0, 20.0, 0.0, 10000.0, "Flat", 0, -1, 0, 10000.0, 10000.0,
                                              0.0, 1, 120.0, nullptr, ini);
    // The new range 25 to 35 lies wholly behind the stored 10 to 20, so the new start is past the
    // old end. Moving one edge at a time within the old range could not get there.
    dlg->Box(3104)->setText("25");
    dlg->Box(3105)->setText("35");
    dlg->Box(3106)->setText("1.15");
    dlg->Box(3107)->setText("87.3");
    dlg->Box(3112)->setText("60.7");
    dlg->Box(3113)->setText("90");
    dlg->Box(3114)->setText("2.3");
    dlg->PresetBox()->setCurrentText("All -5db");
    dlg->accept();
    ASSERT_EQ(dlg->result(), QDialog::Accepted);

    EXPECT_TRUE(ApplyEditedLoop(list, 0, *dlg, &eq));
    const SLoopRecord* r = list.GetLoop(0);
    EXPECT_DOUBLE_EQ(r->start, 25.0);  // a range entirely after the old end is kept whole
    EXPECT_DOUBLE_EQ(r->end, 35.0);
    // Stored in hundredths, which needs rounding: in doubles 1.15 * 100 comes out just under 115,
    // and cutting it off would store 114. The 2.3 % change below has the same trap, with 229 for
    // 230.
    EXPECT_EQ(r->pitch, 115);  // 1.15 semitones
    EXPECT_EQ(r->tempo, 8730);
    EXPECT_EQ(r->stStartTempo, 6070);
    // The running tempo of the speed training goes back to the new start tempo.
    EXPECT_EQ(r->stCurrentTempo, 6070);
    EXPECT_EQ(r->stPercentChange, 230);
    EXPECT_EQ(r->eqPresetName, "All -5db");
    // The preset's band values are copied into the loop as well as its name.
    EXPECT_FLOAT_EQ(r->eq.Get(CEqSettings::LeftBand(0)), -5.0f);
    EXPECT_EQ(eq.PresetList()->currentItem()->text().toStdString(), "All -5db");

    // A pair that would overlap another loop is refused whole: the old range stays.
    list.SetNewLoopStart(50.0, values, idx);
    list.SetNewLoopEnd(60.0, values, idx);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_FALSE(MoveLoopRange(list, 0, 40.0, 55.0));
    EXPECT_DOUBLE_EQ(list.GetLoop(0)->start, 25.0);
    EXPECT_DOUBLE_EQ(list.GetLoop(0)->end, 35.0);
    // A range before the old start works as well.
    EXPECT_TRUE(MoveLoopRange(list, 0, 1.0, 5.0));
    EXPECT_DOUBLE_EQ(list.GetLoop(0)->end, 5.0);
}

TEST_F(LoopDlgFixture, OkWithoutEditingTheEdgesLeavesTheLoopWhereItWas) {
    // Edges finer than the four decimals shown, one at the song's end: each OK
    // that leaves the boxes alone keeps the loop exactly; a typed edge is taken as typed.
    struct Case {
        double start, end;
        const char* typedEnd;  // nullptr: left alone
        double storedEnd;
    };
    // An edge of 29.987654 shows as 29.9877, so reading the box back would shift the loop. Near
    // the song's end, rounding up could even push an edge past 60. In the last case only the end
    // is typed, and the start must still keep all its decimals.
    const Case cases[] = {
        {10.0, 30.0, nullptr, 30.0},
        {10.123456, 29.987654, nullptr, 29.987654},
        {40.0, 60.0, nullptr, 60.0},
        {40.0, 59.99995, nullptr, 59.99995},
        {10.123456, 29.987654, "29.5", 29.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        CLoopList list;
        list.InitEqSettings(2);
        list.SetSongLength(60.0);
        SLoopValues values;
        int idx = -1;
        list.SetNewLoopStart(c.start, values, idx);
        list.SetNewLoopEnd(c.end, values, idx);
        ASSERT_EQ(list.GetCount(), 1);
        // Each round opens the dialog on what the previous one stored, so a small shift per OK
        // would add up and show.
        for (int round = 0; round < 5; ++round) {
            const SLoopRecord* r = list.GetLoop(0);
            CEditLoopDlg dlg("L1", 0, r->start, r->end, 0.0, 10000.0, "Flat", 0, -1, 0, 10000.0, 10000.0, 0.0, 1,
                             60.0, nullptr, ini);
            if (c.typedEnd) dlg.Box(3105)->setText(QString::fromUtf8(c.typedEnd));
            dlg.accept();
            ASSERT_EQ(dlg.result(), QDialog::Accepted);
            // No equaliser window is passed here; storing the loop doesn't depend on one.
            ASSERT_TRUE(ApplyEditedLoop(list, 0, dlg, nullptr));
        }
        // Exact equality on purpose, since a tolerance would hide the very rounding being tested.
        EXPECT_EQ(list.GetLoop(0)->start, c.start);
        EXPECT_EQ(list.GetLoop(0)->end, c.storedEnd);
    }
}

TEST_F(LoopDlgFixture, MarkerDialogShowsTwoDecimalsAndHandsBackTheLabel) {
    CEditMarkerDlg dlg("Chorus", 12.345, 60.0, nullptr);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit Marker");
    EXPECT_EQ(dlg.Box(3101)->text().toStdString(), "12.35");
    dlg.Box(3100)->setText("  Bridge ");
    dlg.accept();
    // Spaces around the label are dropped.
    EXPECT_EQ(dlg.m_label, "Bridge");
    // Unlike a loop's edges, the marker's position is taken from the box even when untouched, so
    // 12.345 comes back as the 12.35 shown.
    EXPECT_DOUBLE_EQ(dlg.m_position, 12.35);
    // An emptied position is not refused; it reads as 0.
    dlg.Box(3101)->setText("");
    dlg.accept();
    EXPECT_DOUBLE_EQ(dlg.m_position, 0.0);
}
