// The edit dialogs driven offscreen: what the volume slider gives and shows,
// how the silence text is read, which channel-edit choices can be used, and
// what the channel-delete question returns.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "TestSupport.h"
#include "tools/EditDialogs.h"

namespace {

// Runs the dialog modally, answering with `act` once it shows; the dialog's result.
template <class D, class F>
int RunShown(D& dlg, F act) {
    QMetaObject::invokeMethod(&dlg, [&] { act(); }, Qt::QueuedConnection);
    return dlg.exec();
}

// VL4_EDIT_DIALOG_SHOTS=FOLDER saves a picture of each dialog there, to look at.
void Shot(QWidget& w, const char* name) {
    if (const char* folder = std::getenv("VL4_EDIT_DIALOG_SHOTS")) {
        w.show();
        w.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
}

}  // namespace

TEST(ChangeVolumeDlg, SliderGivesPercentAndLabelWarnsAboveThreeHundred) {
    struct Case {
        int position;
        double percent;
        const char* label;
    };
    const Case cases[] = {
        {0, 500.0, "500.0% (may cause clipping)"},
        {1499, 350.1, "350.1% (may cause clipping)"},
        {1999, 300.1, "300.1% (may cause clipping)"},
        {2000, 300.0, "300.0%"},
        {4000, 100.0, "100.0%"},
        {4875, 12.5, "12.5%"},
        {5000, 0.0, "0.0%"},
    };
    for (const Case& c : cases) {
        CChangeVolumeDlg dlg(nullptr);
        EXPECT_EQ(dlg.LabelText(), "100.0%");
        dlg.Slider()->setValue(c.position);
        EXPECT_DOUBLE_EQ(dlg.percent, c.percent) << c.position;
        EXPECT_EQ(dlg.LabelText().toStdString(), c.label) << c.position;
        if (c.position == 1499) Shot(dlg, "volume");
    }
}

TEST(ChangeVolumeDlg, OkUntouchedGivesHundredAndKeysMoveTowardLouderAtTop) {
    CChangeVolumeDlg dlg(nullptr);
    EXPECT_EQ(RunShown(dlg, [&] { dlg.accept(); }), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dlg.percent, 100.0);

    // The slider's top is the loud end: Up raises the percentage.
    CChangeVolumeDlg keys(nullptr);
    keys.show();
    keys.Slider()->setFocus();
    QTest::keyClick(keys.Slider(), Qt::Key_Up);
    EXPECT_DOUBLE_EQ(keys.percent, 100.1);
    QTest::keyClick(keys.Slider(), Qt::Key_PageDown);
    EXPECT_DOUBLE_EQ(keys.percent, 90.1);
}

TEST(InsertSilenceDlg, AmountIsTheLeadingNumberOfTheTextAndPlaceFollowsClicks) {
    struct Case {
        const char* text;
        double seconds;
    };
    const Case cases[] = {{"  2.5 ", 2.5}, {"abc", 0.0}, {"-3", -3.0}, {"1.25s", 1.25}, {"", 0.0}, {"10.0", 10.0}};
    vl4::test::CommaLocale comma;  // a decimal comma on the desktop still reads "2.5" as 2.5
    for (const Case& c : cases) {
        CInsertSilenceDlg dlg(nullptr);
        EXPECT_EQ(dlg.AmountBox()->text(), "10.0");
        EXPECT_TRUE(dlg.PlaceButton(1)->isChecked());
        dlg.AmountBox()->setText(QString::fromUtf8(c.text));
        dlg.accept();
        EXPECT_DOUBLE_EQ(dlg.seconds, c.seconds) << c.text;
        EXPECT_EQ(dlg.position, 1);
    }
    CInsertSilenceDlg dlg(nullptr);
    Shot(dlg, "silence");
    dlg.show();
    QTest::mouseClick(dlg.PlaceButton(2), Qt::LeftButton);
    EXPECT_TRUE(dlg.PlaceButton(2)->isChecked());
    EXPECT_FALSE(dlg.PlaceButton(1)->isChecked());
    EXPECT_EQ(RunShown(dlg, [&] { dlg.accept(); }), QDialog::Accepted);
    EXPECT_EQ(dlg.position, 2);
}

TEST(ChannelEditDlg, EnablementFollowsModeChannelsAndClicks) {
    auto state = [](CChannelEditDlg& d) {
        std::string s;
        for (int id = 3201; id <= 3207; ++id) {
            QAbstractButton* b = d.Button(id);
            s += b->isChecked() ? (b->isEnabled() ? "X" : "x") : (b->isEnabled() ? "O" : "o");
        }
        return s;  // L R B | Beg Cur End | Sync; upper case usable, X checked
    };
    struct Step {
        int click;  // 0: as opened
        const char* expected;
    };
    struct Case {
        int mode, channels;
        std::vector<Step> steps;
        int choice, position, keepSync;
    };
    const Case cases[] = {
        // Equal channel counts: only the place can be chosen.
        {0, 2, {{0, "oooOXOx"}, {3204, "oooXOOx"}}, 0, 0, 1},
        // A mono clip into a stereo song: Both preset, sync fixed until Left or Right.
        {3, 2, {{0, "OOXOXOx"}, {3201, "XOOOXOX"}, {3207, "XOOOXOO"}, {3206, "XOOOOXO"}}, 1, 2, 0},
        {3, 2, {{3202, "OXOOXOX"}, {3207, "OXOOXOO"}, {3203, "OOXOXOx"}}, 3, 1, 1},
        // Into a mono song the sync box never becomes usable.
        {3, 1, {{0, "OOXOXOx"}, {3201, "XOOOXOx"}, {3202, "OXOOXOx"}}, 2, 1, 1},
        {1, 2, {{0, "XOOOXOX"}}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        CChannelEditDlg dlg("\n\nChannel:", c.mode, c.channels, nullptr);
        dlg.show();
        EXPECT_EQ(dlg.PromptText(), "\n\nChannel:");
        for (const Step& s : c.steps) {
            if (s.click) QTest::mouseClick(dlg.Button(s.click), Qt::LeftButton);
            EXPECT_EQ(state(dlg), s.expected) << "mode " << c.mode << " channels " << c.channels << " click " << s.click;
        }
        if (c.mode == 3 && c.channels == 1) Shot(dlg, "channel-edit");
        dlg.accept();
        EXPECT_EQ(dlg.channelChoice, c.choice) << "mode " << c.mode;
        EXPECT_EQ(dlg.position, c.position) << "mode " << c.mode;
        EXPECT_EQ(dlg.keepSync, c.keepSync) << "mode " << c.mode;
    }
}

TEST(ChannelDeleteDlg, ResultsOfButtonsEnterAndEscape) {
    struct Case {
        const char* what;
        std::function<void(CVeltranoChannelDeleteDlg&)> act;
        int result;
    };
    auto click = [](int id) {
        return [id](CVeltranoChannelDeleteDlg& d) {
            for (auto* b : d.findChildren<QAbstractButton*>())
                if (b->property("controlId").toInt() == id) QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    const Case cases[] = {
        {"Delete and Loose Sync", click(4300), 4300},
        {"Silence the Selection", click(4301), 4301},
        {"Cancel", click(2), 2},
        {"Escape", [](CVeltranoChannelDeleteDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 2},
        {"Enter", [](CVeltranoChannelDeleteDlg& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1},
    };
    for (const Case& c : cases) {
        CVeltranoChannelDeleteDlg dlg(nullptr);
        EXPECT_EQ(dlg.windowTitle(), "Channel Delete");
        if (c.result == 1) Shot(dlg, "channel-delete");
        EXPECT_EQ(RunShown(dlg, [&] { c.act(dlg); }), c.result) << c.what;
    }
}
