// The equaliser window driven offscreen: presets chosen and reported, slider moves,
// lock and bypass, New / Save / Delete with their messages, keys, and a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "ModalHand.h"
#include "Readability.h"
#include "TestSupport.h"
#include "ToolWindowSupport.h"
#include "platform/ui/MessageSink.h"
#include "practise/LoopList.h"
#include "tools/ToolControls.h"
#include "tools/ToolWindows.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/MenuColumns.h"

using namespace vl4::test;
using namespace vl4::tools;
namespace mb = vl4::ui::mb;

namespace {

// The ini template comes from the source tree. Each fixture test writes it into its own temporary
// folder, so a Save in one test cannot reach the template or another test.
std::string TemplateIni() { return ReadFile(std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template"); }

// Members are destroyed in reverse order, so the window in `eq` goes while the host it points at
// still exists. Keep `eq` below `host`.
struct EqFixture : ::testing::Test {
    TempFolder dir;
    std::string ini = dir.File("Veltrano4.ini");
    RecordingHost host;
    // No test installs this sink, yet the messages arrive in it, so constructing it is enough. The
    // one test that swaps it out puts it back.
    vl4::ui::ScriptedMessageSink sink;
    std::unique_ptr<CVeltranoEQProDlg> eq;
    RecordingEqTarget target;

    // The ini must be written before the window is built, because the constructor is given its
    // path and the library is loaded from it.
    void SetUp() override {
        WriteFile(ini, TemplateIni());
        eq = std::make_unique<CVeltranoEQProDlg>(&host, ini);
        eq->SetHost(&host);
    }
    // Gives the list row, not the library index; the two can differ, since the list can hide
    // presets. The match is exact and case-sensitive. A missing name gives -1, and passing that to
    // setCurrentRow clears the current row instead of choosing one.
    int RowOf(const std::string& name) {
        for (int r = 0; r < eq->PresetList()->count(); ++r)
            if (eq->PresetList()->item(r)->text().toStdString() == name) return r;
        return -1;
    }
    // A user drag of slider `index` to `position`, ended.
    void Drag(int index, int position) {
        // Slider positions are hundredths of a dB with the sign turned round: 350 means -3.50 dB
        // and -450 means +4.50 dB. The notifications are sent by hand in the order of a real drag:
        // track, final position, end. The whole sequence counts as one move and gives at most one
        // report.
        QSlider* s = eq->Slider(index);
        s->setSliderPosition(position);
        eq->OnSliderNotify(index, kTbCodeThumbTrack);
        eq->OnSliderNotify(index, kTbCodeThumbPosition);
        eq->OnSliderNotify(index, kTbCodeEndTrack);
    }
};

}  // namespace

TEST_F(EqFixture, OpensHiddenWithTheFactoryLibraryAndOneRow) {
    EXPECT_FALSE(eq->isVisible());
    EXPECT_EQ(eq->windowTitle().toStdString(), "EQ");
    EXPECT_EQ(RowOf("Flat"), 0);
    // A lower bound, not an exact count, so presets can be added to the template without touching
    // this test.
    EXPECT_GT(eq->PresetList()->count(), 60);
    EXPECT_FALSE(eq->BothChannelsShown());
    EXPECT_EQ(eq->size(), QSize(888, 254));
    EXPECT_EQ(eq->GetKind(), 2);
    EXPECT_EQ(eq->GetDefaultPresetName(), "Flat");
    // 1 means nothing is waiting to be saved; an edit turns it to 0 and a successful Save turns it
    // back to 1.
    EXPECT_EQ(eq->m_presetsSaved, 1);
    // Tooltips of the sliders follow the values.
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(17))->toolTip().toStdString(), "EQ Left: 1 kHz  0.00 dB");
    EXPECT_EQ(eq->Slider(0)->toolTip().toStdString(), "Preamp Left: 0.00 dB");
}

TEST_F(EqFixture, ChoosingAPresetMakesItAudibleAndReportsIt) {
    // Handing over the target pushes the current settings to it at once, in a single call. The
    // preamp's 0 dB arrives as a linear volume of 1.0.
    eq->ResetEffects(&target);
    ASSERT_EQ(target.calls, 1);
    EXPECT_EQ(target.last.channel[0].volume, 1.0f);

    const int row = RowOf("All -5db");
    // Fatal on purpose: with -1 the next step would clear the row, and the checks below would fail
    // for a misleading reason.
    ASSERT_GE(row, 0);
    eq->PresetList()->setCurrentRow(row);

    const HostReport* m = host.Last(HostCall::EqSettingsChanged);
    // The report pointer is null when no such call was made, so this has to stop the test before
    // it is dereferenced.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "All -5db");
    ASSERT_TRUE(m->hasValues);
    EXPECT_FLOAT_EQ(m->values.Get(CEqSettings::LeftBand(10)), -5.0f);
    // -5 dB becomes position 500, by the reversed sign.
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(10))->value(), 500);
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[10].gainDb, -5.0f);
    // The right channel's last band is checked as well, to show that the preset reaches both
    // channels over their full width.
    EXPECT_FLOAT_EQ(target.last.channel[1].bands[30].gainDb, -5.0f);
    // A preset moves many sliders at once, yet the host hears of it in one report.
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
}

TEST_F(EqFixture, ApplySettingsFromTheMainWindowShowsWithoutReporting) {
    eq->ResetEffects(&target);
    CEqSettings v;
    v.Init(2);
    v.Set(CEqSettings::LeftBand(5), 45.0f);    // held to +30
    v.Set(CEqSettings::LeftBand(6), 0.21f);    // shown at -21, stored 0
    // Cut to two decimals, not rounded: 1.239 becomes 1.23, where rounding would give 1.24.
    v.Set(CEqSettings::LeftBand(7), 1.239f);   // 1.23
    // The last argument chooses the mode: 0 sets the sliders and drives the target, 1 sets the
    // sliders alone. Neither reports to the host, which is where these values come from.
    eq->ApplySettings("", &v, 0);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(5))->value(), -3000);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(6))->value(), -21);
    EXPECT_FLOAT_EQ(eq->Model().Bands().Current().Get(CEqSettings::LeftBand(6)), 0.0f);
    EXPECT_FLOAT_EQ(eq->Model().Bands().Current().Get(CEqSettings::LeftBand(7)), 1.23f);
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[5].gainDb, 30.0f);
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 0);

    // Display only: the sliders show it, the stages stay.
    const int calls = target.calls;
    v.Set(CEqSettings::LeftBand(5), -12.0f);
    eq->ApplySettings("", &v, 1);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(5))->value(), 1200);
    EXPECT_EQ(target.calls, calls);

    // Export: the values unchanged.
    RecordingEqTarget exportTarget;
    v.Set(CEqSettings::LeftBand(5), 45.0f);
    // ApplyGains writes straight to the target it is given and skips the limit: the same 45 dB
    // that ApplySettings held to 30 arrives here as 45.
    eq->ApplyGains(&exportTarget, &v);
    EXPECT_FLOAT_EQ(exportTarget.last.channel[0].bands[5].gainDb, 45.0f);
}

TEST_F(EqFixture, LockedMovesMirrorAndReportAtTheEndOfTheMove) {
    eq->ResetEffects(&target);
    // The window opens locked, so a move of a left band is copied to the right band, on the slider
    // and in the target alike.
    Drag(CEqSettings::LeftBand(5), 350);  // -3.50 dB
    EXPECT_EQ(eq->Slider(CEqSettings::RightBand(5))->value(), 350);
    EXPECT_FLOAT_EQ(target.last.channel[1].bands[5].gainDb, -3.5f);
    ASSERT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
    // The name is empty because values changed by hand no longer stand for a preset.
    EXPECT_EQ(host.Last(HostCall::EqSettingsChanged)->name, "");
    EXPECT_EQ(eq->m_presetsSaved, 0);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(5))->toolTip().toStdString(), "EQ Left: 63 Hz  -3.50 dB");

    // Unlocked: two rows, only the moved slider changes.
    eq->findChild<QAbstractButton*>("ctl9303")->click();
    EXPECT_TRUE(eq->BothChannelsShown());
    EXPECT_EQ(eq->size(), QSize(888, 418));
    Drag(CEqSettings::LeftBand(6), -600);
    EXPECT_EQ(eq->Slider(CEqSettings::RightBand(6))->value(), 0);
}

TEST_F(EqFixture, AReadOnlyPresetLosesTheSelectionWhenMoved) {
    // The values of a built-in preset cannot be edited, so moving a slider detaches the window
    // from it: the report carries no name and the list lets go of the row.
    eq->PresetList()->setCurrentRow(RowOf("All +5db"));
    Drag(CEqSettings::LeftBand(1), 100);
    EXPECT_EQ(host.Last(HostCall::EqSettingsChanged)->name, "");
    EXPECT_EQ(eq->PresetList()->currentRow(), -1);
    // Qt keeps the current row and the selection apart, so clearing one does not prove the other
    // is cleared.
    EXPECT_TRUE(eq->PresetList()->selectedItems().isEmpty());
}

TEST_F(EqFixture, BypassFlattensBlocksAndAsksForReapply) {
    eq->ResetEffects(&target);
    eq->PresetList()->setCurrentRow(RowOf("All -10db"));
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[3].gainDb, -10.0f);

    // Bypass flattens what the target plays but leaves the sliders alone, so the target reads 0 dB
    // while band 3 still stands at 1000, its -10 dB.
    eq->findChild<QAbstractButton*>("ctl9309")->click();
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[3].gainDb, 0.0f);
    EXPECT_FALSE(eq->Slider(5)->isEnabled());
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(3))->value(), 1000);  // positions kept
    CEqSettings v;
    v.Init(2);
    // Had this been taken, band 3 would have gone to 0, since `v` holds no gains.
    eq->ApplySettings("Flat", &v, 0);  // ignored while bypassed
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(3))->value(), 1000);
    EXPECT_EQ(host.Count(HostCall::ReapplyEq), 0);

    eq->findChild<QAbstractButton*>("ctl9308")->click();
    // Settings that arrive during bypass are dropped, so on leaving it the window asks the host to
    // send the ones in force. The count was 0 just before, so the request comes from this click.
    EXPECT_EQ(host.Count(HostCall::ReapplyEq), 1);
    EXPECT_TRUE(eq->Slider(5)->isEnabled());
}

TEST_F(EqFixture, NewSaveAndDeleteThroughTheWindow) {
    eq->ResetEffects(&target);
    eq->Model().Library().Sort(0);
    Drag(CEqSettings::LeftBand(20), -450);  // +4.50 dB at 2 kHz
    // Stands in for the name dialog, which would otherwise wait for a user. It has to be set
    // before New is clicked.
    eq->m_askPresetName = [] { return std::optional<std::string>("My Guitar"); };
    // New stores the values now on the sliders under the given name, selects the new row and
    // reports the name to the host.
    eq->findChild<QAbstractButton*>("ctl9306")->click();
    const int row = RowOf("My Guitar");
    ASSERT_GE(row, 0);
    EXPECT_EQ(eq->PresetList()->currentRow(), row);
    EXPECT_EQ(host.Last(HostCall::EqSettingsChanged)->name, "My Guitar");

    eq->findChild<QAbstractButton*>("ctl9305")->click();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Your Presets have been saved.");
    EXPECT_EQ(eq->m_presetsSaved, 1);
    const std::string saved = ReadFile(ini);
    // The name is written between double quotes, which is why the name dialog refuses a name that
    // contains one. The gain is looked for with spaces round it, so 4.50 cannot match inside a
    // longer number.
    EXPECT_NE(saved.find("\"My Guitar\" 0.000000 0.000000"), std::string::npos);
    EXPECT_NE(saved.find(" 4.50 "), std::string::npos);

    // A fresh window reads it back.
    CVeltranoEQProDlg again(&host, ini);
    // The lookup ignores case, and its result is an index into the library, not a row of the list.
    const int idx = again.FindPresetByName("my guitar");
    ASSERT_GE(idx, 0);
    EXPECT_FLOAT_EQ(again.Model().Library().At(idx).values.Get(CEqSettings::LeftBand(20)), 4.5f);

    // Delete asks (No is the default); Yes removes it and puts "Flat" in force: heard and reported.
    sink.Clear();
    // The answer has to be queued before the click, because the question is asked and answered
    // inside it.
    sink.QueueAnswer(mb::kIdYes);
    eq->PresetList()->setCurrentRow(RowOf("My Guitar"));
    // Sets the starting point: band 20 is heard at 4.5 dB, so the 0 dB after the deletion is a
    // real change.
    ASSERT_FLOAT_EQ(target.last.channel[0].bands[20].gainDb, 4.5f);
    eq->findChild<QAbstractButton*>("ctl9307")->click();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Delete the Preset?");
    EXPECT_EQ(sink.shown[0].style & mb::kDefButtonMask, mb::kDefButton2);
    EXPECT_EQ(RowOf("My Guitar"), -1);
    const HostReport* flat = host.Last(HostCall::EqSettingsChanged);
    EXPECT_EQ(flat->name, "Flat");
    ASSERT_TRUE(flat->hasValues);
    EXPECT_FLOAT_EQ(flat->values.Get(CEqSettings::LeftBand(20)), 0.0f);
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[20].gainDb, 0.0f);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(20))->value(), 0);
    EXPECT_EQ(eq->PresetList()->currentItem()->text().toStdString(), "Flat");
    // The deletion is made in memory and the ini still holds the preset, so the library counts as
    // unsaved again.
    EXPECT_EQ(eq->m_presetsSaved, 0);

    // A built-in preset is read-only.
    sink.Clear();
    eq->PresetList()->setCurrentRow(RowOf("All +5db"));
    eq->findChild<QAbstractButton*>("ctl9307")->click();
    // One message alone: the refusal comes in place of the question, not after it.
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Sorry, but that Preset is Read Only");
}

// The window's boxes on the desktop, as they are painted: every text stands out
// from what it is drawn on (4.5:1 at least), and so do the window's own dialogs.
TEST_F(EqFixture, ItsMessageBoxesAndDialogsCanBeRead) {
    eq->ResetEffects(&target);
    eq->show();
    eq->m_askPresetName = [] { return std::optional<std::string>("My Guitar"); };
    eq->findChild<QAbstractButton*>("ctl9306")->click();
    std::vector<std::pair<std::string, TextContrast>> boxes;
    ModalHand hand;
    // Arms the helper for the next message box. A box holds up the click that opens it until it is
    // answered, so this must run before each of those clicks, once per box.
    std::function<void()> expectBox = [&] {
        hand.When<QMessageBox>([&](QMessageBox* box) {
            boxes.emplace_back(box->text().toStdString(), LeastTextContrast(box));
            // Pictures are saved when this variable is set. The number is taken after the box was
            // added to `boxes`, so the files count from 1.
            if (const char* shot = std::getenv("VL4_SHOT_FOLDER"))
                box->grab().save(QString("%1/eq-box-%2.png").arg(shot).arg(boxes.size()));
            // QMessageBox::button gives null for a button the box does not have, so a question is
            // answered No and a plain message OK. With No the preset is kept.
            box->button(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok)->click();
        });
    };
    // With no sink set, the messages open as real QMessageBox windows, which is what has to be
    // measured.
    vl4::ui::SetMessageSink(nullptr);  // the desktop's boxes
    expectBox();
    eq->findChild<QAbstractButton*>("ctl9305")->click();  // Save
    expectBox();
    eq->PresetList()->setCurrentRow(RowOf("My Guitar"));
    eq->findChild<QAbstractButton*>("ctl9307")->click();  // Delete: the question
    expectBox();
    eq->PresetList()->setCurrentRow(RowOf("All +5db"));
    eq->findChild<QAbstractButton*>("ctl9307")->click();  // Delete: read only
    // Put back before the first fatal check, since a failed ASSERT leaves the function at once and
    // would skip it.
    vl4::ui::SetMessageSink(&sink);
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& [text, contrast] : boxes)
        EXPECT_GE(contrast.ratio, 4.5) << text << ": \"" << contrast.where << "\"";

    EXPECT_GE(MessageBoxContrast(eq.get()).ratio, 4.5);
    // The string holds one character per category, 18 in all, with '1' for a ticked box.
    CVeltranoEQProCategories categories(std::string(18, '1'), eq.get());
    CVeltranoPresetNameDlg name(&eq->Model(), eq.get());
    for (QWidget* window : std::initializer_list<QWidget*>{eq.get(), &categories, &name}) {
        window->show();
        const TextContrast c = LeastTextContrast(window);
        EXPECT_GE(c.ratio, 4.5) << window->windowTitle().toStdString() << ": \"" << c.where << "\"";
    }
}

TEST_F(EqFixture, SaveThatCannotWriteSaysSoAndKeepsTheChangeUnsaved) {
    Drag(CEqSettings::LeftBand(2), 200);
    // The folder does not exist, so the window can be built but its file cannot be written.
    auto broken = std::make_unique<CVeltranoEQProDlg>(&host, dir.File("no/such/folder/Veltrano4.ini"));
    // Marked unsaved by hand, so that a Save which wrongly claimed success would show as 1.
    broken->m_presetsSaved = 0;
    broken->OnSave();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_NE(sink.shown[0].text.find("could not be saved"), std::string::npos);
    EXPECT_EQ(broken->m_presetsSaved, 0);
}

TEST_F(EqFixture, NameDialogRefusesEmptyQuotedAndUsedNames) {
    CVeltranoPresetNameDlg dlg(&eq->Model(), eq.get());
    // Names are trimmed first, so spaces alone count as empty. That is answered with a beep and no
    // message, and the result stays at 0, as the dialog has not closed.
    dlg.Edit()->setText("   ");
    dlg.accept();
    EXPECT_EQ(sink.beeps.size(), 1u);
    EXPECT_EQ(dlg.result(), 0);

    // The name is trimmed and then compared without regard to case, so this clashes with "Flat".
    // The message quotes the trimmed text as typed, not the library's spelling.
    dlg.Edit()->setText("  FLAT ");
    dlg.accept();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Preset Name");
    EXPECT_EQ(sink.shown[0].text, "A Preset called \"FLAT\" already exists.  Please choose a different name, thanks.");

    dlg.Edit()->setText("My \"best\" sound");
    dlg.accept();
    // The sink was not cleared, so this is the second message and sits at index 1.
    ASSERT_EQ(sink.shown.size(), 2u);
    EXPECT_NE(sink.shown[1].text.find("double quote"), std::string::npos);

    dlg.Edit()->setText("  Warm Bass ");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_name, "Warm Bass");
}

TEST_F(EqFixture, CategoriesDialogChoosesWhatTheListShows) {
    // Stands in for the category dialog. It is handed the choice now in force, which is every
    // category in a fresh window, and gives back the new one.
    eq->m_askCategories = [](const std::string& start) {
        EXPECT_EQ(start, std::string(18, '1'));
        std::string only(18, '0');
        only[17] = '1';  // Custom only
        return std::optional<std::string>(only);
    };
    eq->OnMenuCommand(CVeltranoEQProDlg::kCmdCategories);
    EXPECT_EQ(eq->PresetList()->count(), 0);  // the factory library has no user presets
    // The choice of categories counts as a change to be saved, just like an edited preset.
    EXPECT_EQ(eq->m_presetsSaved, 0);
    eq->OnMenuCommand(CVeltranoEQProDlg::kCmdShowAll);
    EXPECT_GT(eq->PresetList()->count(), 60);

    // The real dialog: Check None, then one box, OK.
    CVeltranoEQProCategories dlg(std::string(18, '1'), eq.get());
    FindControlAs<QAbstractButton>(&dlg, 9401)->click();
    // Box 16 sets the character at index 16, the last but one, since the boxes count from 0.
    dlg.Box(16)->setChecked(true);
    dlg.accept();
    EXPECT_EQ(dlg.m_picked, "000000000000000010");
}

// The Category dialog shows every text whole, at the desktop's font and at a
// larger one (a desktop set to larger text).
TEST_F(EqFixture, CategoriesDialogShowsEveryTextWhole) {
    const QFont desktop = QApplication::font();
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QFont font = desktop;
        // Qt gives a font a size in points or in pixels and reports -1 for the other, so the one
        // in use is the one to scale.
        if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
        else font.setPixelSize(qRound(font.pixelSize() * scale));
        QApplication::setFont(font);
        {
            // The inner scope destroys the dialog before the font is put back, so it lives under
            // one font throughout.
            CVeltranoEQProCategories dlg(std::string(18, '1'), eq.get());
            dlg.show();
            // Lets the pending layout and paint events run, so that the texts are measured at
            // their final sizes.
            QApplication::processEvents();
            EXPECT_EQ(CutTexts(&dlg), std::vector<std::string>{});
            if (const char* shot = std::getenv("VL4_SHOT_FOLDER"))
                dlg.grab().save(QString("%1/eq-categories-%2.png").arg(shot).arg(scale));
        }
        // The font belongs to the whole application and would carry over into later tests. The
        // checks above are non-fatal, so a cut text does not skip this.
        QApplication::setFont(desktop);
    }
}

TEST_F(EqFixture, CtrlClickSelectsAndArrowKeysStepTheSelection) {
    eq->show();
    QApplication::setActiveWindow(eq.get());
    // The point lies on the window's own face, below the sliders: y 240 of a height of 254.
    QTest::mouseClick(eq.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 240));
    auto& f = CurrentToolControlFactory();
    EXPECT_EQ(f.GetEqToggle(eq->Slider(CEqSettings::LeftBand(4))), 1);
    EXPECT_EQ(f.GetEqToggle(eq->Slider(CEqSettings::RightBand(4))), 0);  // hidden row not selected

    // Press and release are sent apart because they do different work: the press moves the sliders
    // by one step of 5, the release reports the finished move.
    QTest::keyPress(eq.get(), Qt::Key_Up);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(4))->value(), -5);  // +0.05 dB
    EXPECT_EQ(eq->Slider(CEqSettings::RightBand(4))->value(), -5);  // mirrored
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 0);
    QTest::keyRelease(eq.get(), Qt::Key_Up);
    ASSERT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
    EXPECT_FLOAT_EQ(host.Last(HostCall::EqSettingsChanged)->values.Get(CEqSettings::LeftBand(4)), 0.05f);

    // A plain click deselects; Up then moves nothing and reports nothing.
    QTest::mouseClick(eq.get(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 240));
    QTest::keyPress(eq.get(), Qt::Key_Up);
    QTest::keyRelease(eq.get(), Qt::Key_Up);
    // Still the one report from before, as a key that moved nothing must not report.
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(4))->value(), -5);
}

TEST_F(EqFixture, CopyPresetToLoopAndSelectPreset) {
    SLoopRecord loop;
    loop.eq.Init(2);
    // The custom entry is a label and not a stored preset, so it is refused like an unknown name.
    // A null loop is refused as well.
    EXPECT_EQ(eq->CopyPresetToLoop(&loop, "- Custom -"), 0);
    EXPECT_EQ(eq->CopyPresetToLoop(&loop, "nothing like it"), 0);
    EXPECT_EQ(eq->CopyPresetToLoop(nullptr, "Flat"), 0);
    ASSERT_EQ(eq->CopyPresetToLoop(&loop, "all -5DB"), 1);
    // The lookup ignores case, but the loop keeps the name as the caller wrote it, not as the
    // library spells it.
    EXPECT_EQ(loop.eqPresetName, "all -5DB");
    EXPECT_FLOAT_EQ(loop.eq.Get(CEqSettings::RightBand(3)), -5.0f);

    eq->SelectPreset("All -5db");
    EXPECT_EQ(eq->PresetList()->currentItem()->text().toStdString(), "All -5db");
    eq->SelectDefaultPreset();
    EXPECT_EQ(eq->PresetList()->currentItem()->text().toStdString(), "Flat");
}

TEST_F(EqFixture, ScreenshotWithAPresetApplied) {
    eq->ResetEffects(&target);
    eq->PresetList()->setCurrentRow(RowOf("Rock Bass +"));
    eq->show();
    // The window has just been shown; its pending events must run before the grab, or the picture
    // could miss part of the layout.
    QApplication::processEvents();
    const QPixmap shot = eq->grab();
    const QString out = QDir(QStringLiteral(VL4_TEST_BIN_DIR "/..")).absoluteFilePath("eq_window.png");
    EXPECT_TRUE(shot.save(out));
    // Unlocked too.
    eq->OnLock(false);
    QApplication::processEvents();
    eq->grab().save(QDir(QStringLiteral(VL4_TEST_BIN_DIR "/..")).absoluteFilePath("eq_window_two_rows.png"));
}

TEST(ToolWindows, MadeHiddenByClassName) {
    TempFolder dir;
    // Points APPDATA at the temporary folder for the length of this test, so that windows which
    // look there find an empty folder and not the user's own.
    ScopedEnv appdata("APPDATA", dir.Path());
    RecordingHost host;
    for (const char* name : {"CVeltranoEQProDlg", "CVocalReductionDlg", "CVeltranoNoteFinderDlg"}) {
        // The window is a child of `host` but owned here. It is deleted at the end of each pass,
        // and Qt then takes it off its parent, so the host does not delete it again.
        std::unique_ptr<QWidget> w(MakeToolWindow(name, &host, dir.File("Veltrano4.ini")));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), &host);
    }
    // A class name that is not known gives null, not a default window.
    EXPECT_EQ(MakeToolWindow("SnifferWindowMainDlg", &host, dir.File("Veltrano4.ini")), nullptr);
}

TEST_F(EqFixture, RightButtonPaintsBandSlidersAndReportsOnReleaseOverTheBackground) {
    eq->show();
    QApplication::setActiveWindow(eq.get());
    QApplication::processEvents();
    QSlider* band3 = eq->Slider(CEqSettings::LeftBand(3));
    // A press alone already sets the band from the height of the mouse, with no drag needed.
    QTest::mousePress(band3, Qt::RightButton, Qt::NoModifier, QPoint(10, 15));
    EXPECT_EQ(band3->value(), -3000);  // +30 dB at y 15
    EXPECT_EQ(eq->Slider(CEqSettings::RightBand(3))->value(), -3000);  // mirrored while locked
    QSlider* preamp = eq->Slider(CEqSettings::kPreampLeft);
    QTest::mousePress(preamp, Qt::RightButton, Qt::NoModifier, QPoint(9, 15));
    EXPECT_EQ(preamp->value(), 0);  // preamps are not painted
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 0);
    // The release goes to the window and not to the slider where the press was made. The move must
    // still be closed there, with one report for all that was painted.
    QTest::mouseRelease(eq.get(), Qt::RightButton, Qt::NoModifier, QPoint(30, 240));
    ASSERT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
    EXPECT_FLOAT_EQ(host.Last(HostCall::EqSettingsChanged)->values.Get(CEqSettings::LeftBand(3)), 30.0f);
}

TEST_F(EqFixture, AMoveEndedWithCtrlHeldIsNotReported) {
    eq->show();
    QApplication::setActiveWindow(eq.get());
    QTest::keyPress(eq.get(), Qt::Key_Control);
    EXPECT_EQ(eq->Slider(7)->singleStep(), 0);  // the gate is closed: no steps
    // The drag runs to its end, but with Ctrl down that end is not reported.
    Drag(CEqSettings::LeftBand(7), 300);
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 0);
    QTest::keyRelease(eq.get(), Qt::Key_Control);
    // The normal step of 5 is 0.05 dB. Its return shows that releasing Ctrl opened the gate, so
    // the next drag is reported.
    EXPECT_EQ(eq->Slider(7)->singleStep(), 5);
    Drag(CEqSettings::LeftBand(7), 400);
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), 1);
}

TEST_F(EqFixture, TheFocusFollowsTheMouseSoArrowKeysAlwaysReachTheSliders) {
    eq->show();
    QApplication::setActiveWindow(eq.get());
    QWidget* holder = FindControl(eq.get(), CVeltranoEQProDlg::kIdFocus);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->width() * holder->height(), 0);  // never seen
    // Sends the enter event directly, so the test does not depend on where the real pointer is.
    // The handlers run before the call returns.
    auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(w, &e);
    };
    // Cases that take the focus alternate with those that do not, so each false case starts with
    // the focus on a button and has to bring it back to the holder.
    const struct {
        QWidget* hovered;
        bool takesFocus;
    } cases[] = {
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdSave), true},
        {eq->Slider(CEqSettings::LeftBand(3)), false},
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdNew), true},
        {eq->PresetList(), false},
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdDelete), true},
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdGroupEq), false},
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdBypassOff), true},
        {FindControl(eq.get(), CVeltranoEQProDlg::kIdLock), false},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.hovered, nullptr);
        SCOPED_TRACE(c.hovered->objectName().toStdString() + " " + std::to_string(ControlId(c.hovered)));
        enter(c.hovered);
        EXPECT_EQ(eq->focusWidget(), c.takesFocus ? c.hovered : holder);
    }
    // Back over the window's face after a button: the holder has the focus again.
    enter(FindControl(eq.get(), CVeltranoEQProDlg::kIdSave));
    QTest::mouseMove(eq.get(), QPoint(30, 240));
    EXPECT_EQ(eq->focusWidget(), holder);

    // With the focus on the holder or on a hovered button, Up steps the selected sliders.
    QTest::mouseClick(eq.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 240));
    QTest::keyClick(holder, Qt::Key_Up);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(4))->value(), -5);
    QWidget* save = FindControl(eq.get(), CVeltranoEQProDlg::kIdSave);
    enter(save);
    QTest::keyClick(save, Qt::Key_Up);
    // The key went to the Save button and still reached the sliders: a second step on top of the
    // first, from -5 to -10.
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(4))->value(), -10);
}

TEST_F(EqFixture, ARightClickOnAPresetOpensTheMenuAndChoosesNothing) {
    eq->show();
    eq->ResetEffects(&target);
    eq->PresetList()->setCurrentRow(RowOf("All -5db"));
    const int reports = host.Count(HostCall::EqSettingsChanged);
    const int pushes = target.calls;
    int menus = 0;
    // Takes the place of running the menu, which would wait for a user. Returning null means that
    // nothing was picked.
    eq->m_runListMenu = [&](QMenu&, const QPoint&) -> QAction* {
        ++menus;
        return nullptr;
    };
    QListWidget* list = eq->PresetList();
    for (const char* name : {"All +5db", "Flat"}) {
        SCOPED_TRACE(name);
        const QRect row = list->visualItemRect(list->item(RowOf(name)));
        // A row scrolled out of view would be missed by the click, and the test would then pass
        // without trying anything.
        ASSERT_TRUE(list->viewport()->rect().contains(row.center()));
        QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
        QTest::mouseDClick(list->viewport(), Qt::RightButton, Qt::NoModifier, row.center());
        EXPECT_EQ(list->currentItem()->text().toStdString(), "All -5db");
    }
    // At least one menu for each of the two names; whether the double click opens more is left
    // open.
    EXPECT_GE(menus, 2);
    EXPECT_EQ(host.Count(HostCall::EqSettingsChanged), reports);
    EXPECT_EQ(target.calls, pushes);
    EXPECT_FLOAT_EQ(target.last.channel[0].bands[10].gainDb, -5.0f);
    EXPECT_EQ(eq->Slider(CEqSettings::LeftBand(10))->value(), 500);
}

TEST_F(EqFixture, ShowHideMenuStartsANewColumnAtEveryThirtiethPreset) {
    eq->show();
    struct Seen {
        std::vector<std::pair<int, int>> places;  // (column, row) of each item by its rectangle
        std::vector<std::string> texts;
        std::vector<bool> checked;
    } seen;
    // -1 means the menu is just read; any other value is the item to click while it is open.
    int clickAt = -1;
    // The menu can be examined only while it is being run, so the hook copies what it needs into
    // `seen` for the checks outside.
    eq->m_runListMenu = [&](QMenu& menu, const QPoint&) -> QAction* {
        seen = {};
        CMenuColumns* columns = nullptr;
        // The columns are one widget inside the first action of the Show/Hide submenu. An empty
        // submenu gives a null action from value(0), and the cast passes the null on, so `columns`
        // stays null.
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == "Show/Hide")
                if (auto* w = dynamic_cast<QWidgetAction*>(a->menu()->actions().value(0)))
                    columns = dynamic_cast<CMenuColumns*>(w->defaultWidget());
        if (!columns) return nullptr;
        const QSize cell = columns->ItemRect(0).size();
        for (int i = 0; i < columns->Count(); ++i) {
            const QRect r = columns->ItemRect(i);
            // All cells share the size of item 0, so dividing a corner by that size gives whole
            // column and row numbers.
            seen.places.emplace_back(r.x() / cell.width(), r.y() / cell.height());
            seen.texts.push_back(columns->At(i).text.toStdString());
            seen.checked.push_back(columns->At(i).checked);
        }
        // Adding 29 before the division rounds up: 62 items give 91 / 30 = 3 columns, while 60
        // give 89 / 30 = 2.
        EXPECT_EQ(columns->sizeHint().width(), cell.width() * ((columns->Count() + 29) / 30));
        EXPECT_EQ(columns->sizeHint().height(), cell.height() * 30);
        if (const char* png = std::getenv("VL4_MENU_PNG")) {
            columns->show();
            columns->grab().save(QString::fromUtf8(png));
        }
        if (clickAt >= 0) {
            const QPointF at = columns->ItemRect(clickAt).center();
            // The click is built by hand: the left button is still down in the press event and no
            // longer down in the release event, as Qt reports a real one.
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, at, columns->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(columns, &e);
            }
        }
        // Null even after a click: the hiding is done by the columns widget itself and not through
        // the returned action.
        return nullptr;
    };
    QTest::mouseClick(eq->PresetList()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_GT(seen.places.size(), 61u);  // the factory library fills three columns
    EXPECT_EQ(seen.texts[0], "--- Show &All ---");
    // "Show All" and presets 1 to 29 fill the first column; presets 30 and 60 head the next ones.
    for (std::size_t i = 0; i < seen.places.size(); ++i) {
        SCOPED_TRACE(i);
        // Item 29 is at (0, 29), item 30 at (1, 0) and item 60 at (2, 0).
        EXPECT_EQ(seen.places[i], std::make_pair(static_cast<int>(i / 30), static_cast<int>(i % 30)));
    }
    // The 30th preset heads the second column, shown in the list while checked.
    const std::string name = seen.texts[30];
    EXPECT_TRUE(seen.checked[30]);
    EXPECT_FALSE(eq->PresetList()->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty());

    // Choosing the 30th preset in the second column hides it from the list.
    clickAt = 30;
    QTest::mouseClick(eq->PresetList()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // Reset, so that the next opening reads the menu without switching the preset back on.
    clickAt = -1;
    EXPECT_TRUE(eq->PresetList()->findItems(QString::fromStdString(name), Qt::MatchExactly).isEmpty());
    QTest::mouseClick(eq->PresetList()->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    // A hidden preset leaves the list but keeps its place in the menu, unticked, so it can be
    // brought back.
    EXPECT_EQ(seen.texts[30], name);
    EXPECT_FALSE(seen.checked[30]);
}
