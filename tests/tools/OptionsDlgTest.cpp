// The options dialog driven offscreen: folders checked in order, settings written,
// values in force updated, Cancel, the tempo boxes' checks and the folder picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "tools/DefaultFileLocationsDlg.h"

using namespace vl4::test;

namespace {

// The dialog is never handed the sink, yet its messages and beeps are read from there. Each test
// starts with five existing folders, an ini file that names them, and its own inForce values.
struct OptionsFixture : ::testing::Test {
    TempFolder dir;
    // Built from dir by its initialiser, so dir must stay declared above it.
    std::string ini = dir.File("Veltrano4.ini");
    vl4::ui::ScriptedMessageSink sink;
    SOptionsValues inForce;

    void SetUp() override {
        for (const char* f : {"proj", "audio", "export", "sniff", "temp"}) QDir().mkpath(QString::fromStdString(dir.File(f)));
        // Play mode, autoplay and tempo have no key here, so what a new dialog shows for them has
        // to agree with inForce.
        WriteFile(ini, "[Veltrano 4]\r\nProjectFilePath=" + dir.File("proj") + "\r\nAudioFilePath=" + dir.File("audio") +
                           "\r\nExportFilePath=" + dir.File("export") + "\r\nSnifferFilePath=" + dir.File("sniff") +
                           "\r\nTempFilePath=" + dir.File("temp") + "\r\nalwaysontop=1\r\n");
        // A character, not a number: '0' ticks Performance and '1' stands for Transcribe.
        inForce.playMode = '0';
        inForce.autoPlay = 1;
        inForce.alwaysOnTop = 0;
        inForce.customTempo = {50, 60, 70, 80, 90};
    }
    // Reads the file afresh; a missing key gives "x", which matches no value the tests expect.
    std::string Key(const char* key) {
        return vl4::sys::GetProfileString("Veltrano 4", key, "x", ini);
    }
};

}  // namespace

TEST_F(OptionsFixture, OkWritesTrimmedFoldersAndOptionsAndUpdatesTheValuesInForce) {
    CDefaultFileLocationsDlg dlg(nullptr, inForce, ini);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Default File Locations and Options");
    EXPECT_EQ(dlg.FolderBox(1)->text().toStdString(), dir.File("audio"));
    EXPECT_TRUE(dlg.Performance()->isChecked());
    EXPECT_TRUE(dlg.AutoPlay()->isChecked());
    EXPECT_EQ(dlg.TempoBox(2)->text().toStdString(), "70");
    dlg.grab().save(QStringLiteral(VL4_TEST_BIN_DIR "/../options_dialog.png"));

    // The padding must be gone from the stored path, and the folder itself exists, so the check
    // lets it through.
    dlg.FolderBox(2)->setText(QString::fromStdString("   " + dir.File("temp") + "  "));
    dlg.Transcribe()->setChecked(true);
    dlg.AutoPlay()->setChecked(false);
    dlg.AlwaysOnTop()->setChecked(true);
    // 25 lies within 20 to 99, so it passes, and only the last number of the stored line changes.
    dlg.TempoBox(4)->setText("25");
    dlg.accept();
    ASSERT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_EQ(Key("ExportFilePath"), dir.File("temp"));
    EXPECT_EQ(Key("performance_transcribe"), "1");
    EXPECT_EQ(Key("autoplayonopen"), "0");
    EXPECT_EQ(Key("custom_tempo_values"), "50 60 70 80 25");
    EXPECT_EQ(Key("alwaysontop"), "1");  // never written
    // The dialog writes back into the caller's inForce, so the new values count without reading
    // the ini file again.
    EXPECT_EQ(inForce.playMode, '1');
    EXPECT_EQ(inForce.autoPlay, 0);
    EXPECT_EQ(inForce.alwaysOnTop, 1);
    EXPECT_EQ(inForce.customTempo[4], 25);
}

// Two boxes are bad, 1 (blank) and 4 (missing). The check goes by box number and not by the order
// of editing, so box 1 is named and gets the focus.
TEST_F(OptionsFixture, OnlyTheFirstMissingFolderIsReportedAndNothingIsWritten) {
    const std::string before = ReadFile(ini);
    CDefaultFileLocationsDlg dlg(nullptr, inForce, ini);
    dlg.show();
    // Qt reports a focus widget only for the active window, so the focus check below depends on
    // this call.
    QApplication::setActiveWindow(&dlg);
    dlg.FolderBox(4)->setText("/no/such/temp");
    dlg.FolderBox(1)->setText("  ");
    dlg.AlwaysOnTop()->setChecked(true);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "The chosen Audio Files path was not found, and can not be used to store computer files.  Please pick "
              "a directory that is on a physical hard drive.");
    // The mask keeps just the icon bits, so the buttons in the style do not matter.
    EXPECT_EQ(sink.shown[0].style & vl4::ui::mb::kIconMask, vl4::ui::mb::kIconWarning);
    EXPECT_EQ(QApplication::focusWidget(), dlg.FolderBox(1));
    EXPECT_EQ(ReadFile(ini), before);
    // The box was ticked before accept(), so a 0 here shows that a refused OK copies nothing, not
    // even the valid choices.
    EXPECT_EQ(inForce.alwaysOnTop, 0);

    dlg.reject();
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(inForce.alwaysOnTop, 0);
}

TEST_F(OptionsFixture, TempoBoxesKeepToTwentyToNinetyNine) {
    CDefaultFileLocationsDlg dlg(nullptr, inForce, ini);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // Typing: 2..99 only; "1" alone is refused at once.
    dlg.TempoBox(0)->setFocus();
    // With the old text selected, the typed 5 replaces 50 instead of being added to it.
    dlg.TempoBox(0)->selectAll();
    QTest::keyClicks(dlg.TempoBox(0), "5");
    EXPECT_EQ(dlg.TempoBox(0)->text().toStdString(), "5");
    // Leaving the box: below 20, so the value in force comes back with a beep.
    dlg.TempoBox(1)->setFocus();
    // The old number comes from inForce.customTempo[0], not from the ini file, which holds no
    // tempo values.
    EXPECT_EQ(dlg.TempoBox(0)->text().toStdString(), "50");
    EXPECT_GE(sink.beeps.size(), 1u);

    // Enter while a box holds 5: refused the same way, nothing stored.
    const std::string before = ReadFile(ini);
    // The focus stays in box 1, so box 3 never sees a focus change and only the check inside
    // accept() can catch this 5. It puts back customTempo[3], which is 80.
    dlg.TempoBox(3)->setText("5");
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.TempoBox(3)->text().toStdString(), "80");
    EXPECT_EQ(ReadFile(ini), before);
}

TEST_F(OptionsFixture, FolderPickerReplacesTheBoxOnlyWithAChosenFolder) {
    vl4::ui::ScriptedDialogSink dialogs;
    CDefaultFileLocationsDlg dlg(nullptr, inForce, ini);
    // The answer has to be queued before OnBrowse, which takes it during the call.
    dialogs.QueueAnswer(dir.File("export"));
    dlg.OnBrowse(0);
    EXPECT_EQ(dlg.FolderBox(0)->text().toStdString(), dir.File("export"));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // The picker starts at the folder the box held before, here the project folder from the ini
    // file.
    EXPECT_EQ(dialogs.asked[0].folder, dir.File("proj"));
    // An empty optional plays the part of a cancelled picker, so the box keeps the folder chosen
    // before.
    dialogs.QueueAnswer(std::nullopt);
    dlg.OnBrowse(0);
    EXPECT_EQ(dlg.FolderBox(0)->text().toStdString(), dir.File("export"));
}
