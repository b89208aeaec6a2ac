/*
 * Drives the equaliser window's logic without a window: list choices, buttons, slider
 * notifications and bypass go in, and the tests read back library, sliders, stages, messages and
 * reports. Choosing a preset or finishing a slider move reports a name and values through a
 * callback, while settings applied from outside are not reported back. An empty name means that no
 * preset describes the gains. A saved flag falls to 0 whenever the presets may differ from the
 * file and returns to 1 after a successful save. Rows are built by FillPresetList, so the list has
 * to be refilled after the library is changed directly.
 */
#include "tools/EqProModel.h"

#include "TestSupport.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

namespace mb = vl4::ui::mb;

namespace {

// One call of the settings callback. The needed value is copied out, so the record does not depend
// on how long the pointer passed to the callback stays valid.
struct Report {
    std::string name;
    bool hasValues;
    float band5;
};

class EqProModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m.SetCaption("Veltrano 4");
        // The values pointer may be null, hence the test before it is read; band5 is then 0 and
        // hasValues tells the two cases apart.
        m.SetSettingsChanged([this](const std::string& name, const CEqSettings* v) {
            reports.push_back({name, v != nullptr, v ? v->Get(CEqSettings::LeftBand(5)) : 0.0f});
        });
        m.SetReapplyRequest([this] { ++reapplies; });
        AddPreset("Flat", 1, 0.0f);
        AddPreset("Rock Bass +", 1, 6.0f);
        AddPreset("Mine", 0, -4.0f);
        // Comes after the presets, because the rows are built from what the library holds at this
        // moment.
        m.FillPresetList();
    }
    // Goes past the model, so the new preset has no row until FillPresetList runs. Both channels
    // get the same gain, as a locked move would leave them.
    void AddPreset(const std::string& name, int builtIn, float band5) {
        SEqPresetRecord r;
        r.name = name;
        r.builtIn = builtIn;
        r.values.Set(CEqSettings::LeftBand(5), band5);
        r.values.Set(CEqSettings::RightBand(5), band5);
        m.Library().Presets().push_back(r);
    }
    // Rows hold library indices, and hidden presets have no row, so row and index can differ.
    // Gives -1 for a name that is not listed.
    int RowOf(const std::string& name) {
        for (std::size_t r = 0; r < m.Rows().size(); ++r)
            if (m.Library().At(m.Rows()[r]).name == name) return static_cast<int>(r);
        return -1;
    }

    // Takes the place of message boxes: it records texts and beeps and returns the queued answers.
    // It is declared before the model, so it exists first and is destroyed last.
    vl4::ui::ScriptedMessageSink sink;
    CEqProModel m;
    std::vector<Report> reports;
    int reapplies = 0;
};

TEST_F(EqProModelTest, ChoosingAPresetAppliesAndReportsIt) {
    m.OnListSelectionChange(RowOf("Rock Bass +"));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Rock Bass +");
    EXPECT_EQ(reports[0].band5, 6.0f);
    EXPECT_EQ(m.Bands().PlaybackStages().channel[1].bands[5].gainDb, 6.0f);
    EXPECT_EQ(m.SelectedPreset(), 1);

    // Main-window operations: display only keeps the gains heard, the row follows.
    m.SelectDefaultPreset();
    // The default goes to the sliders for display only. Position and row change to Flat while
    // Current still holds the 6 dB being heard.
    EXPECT_EQ(m.SelectedPreset(), 0);
    EXPECT_EQ(m.Bands().Position(CEqSettings::LeftBand(5)), 0);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(5)), 6.0f);
    // Unlike the default, a preset selected by name is really applied, and the name is matched
    // without regard to case.
    m.SelectPreset("MINE");
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(5)), -4.0f);
    EXPECT_EQ(m.SelectedPreset(), 2);
    // With an empty name the values take effect but no row is selected, even though they equal
    // those of a listed preset.
    m.ApplySettings("", &m.Library().At(1).values, false);
    EXPECT_EQ(m.SelectedRow(), -1);
    EXPECT_EQ(reports.size(), 1u);  // applying never reports
    EXPECT_EQ(m.ApplyPresetByIndex(7, true, false), -1);
}

TEST_F(EqProModelTest, WithoutFlatTheDefaultChangesNothingAndDeleteReportsTheGainsInForce) {
    // Removes Flat, so "Rock Bass +" moves to index 0 and "Mine" to 1.
    m.Library().Presets().erase(m.Library().Presets().begin());
    m.FillPresetList();
    m.OnListSelectionChange(RowOf("Mine"));
    m.SelectDefaultPreset();
    m.SelectPreset("Flat");
    EXPECT_EQ(m.SelectedPreset(), 1);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(5)), -4.0f);
    AddPreset("Other", 0, 1.0f);
    m.FillPresetList();
    // Selecting a row by code does not report. The first of the two reports expected below comes
    // from the list choice further up.
    m.SelectRow(RowOf("Mine"));
    sink.QueueAnswer(mb::kIdYes);
    m.OnDelete();
    // Nothing takes the deleted preset's place: the gains heard stay, under no preset's name.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].name, "");
    ASSERT_TRUE(reports[1].hasValues);
    EXPECT_EQ(reports[1].band5, -4.0f);
    EXPECT_EQ(m.Bands().PlaybackStages().channel[0].bands[5].gainDb, -4.0f);
}

TEST_F(EqProModelTest, DeleteChecksAsksAndKeepsTheLastPreset) {
    m.OnDelete();
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Sorry, but a Preset is not selected, so there is nothing to Delete.");
    EXPECT_EQ(sink.shown[0].caption, "Veltrano 4");

    m.SelectRow(RowOf("Flat"));
    // A built-in preset is refused before the question, so no answer has to be queued for this
    // call.
    m.OnDelete();
    EXPECT_EQ(sink.shown[1].text, "Sorry, but that Preset is Read Only");

    m.OnListSelectionChange(RowOf("Mine"));
    reports.clear();
    sink.QueueAnswer(mb::kIdNo);
    m.OnDelete();
    EXPECT_EQ(sink.shown[2].caption, "Delete the Preset?");
    EXPECT_EQ(sink.shown[2].text,
              "The EQ Preset called \"Mine\" will be permanently deleted.  Are you sure you want to delete this Preset?");
    EXPECT_EQ(sink.shown[2].style & mb::kButtonMask, mb::kYesNo);
    // The second button, No, is the default, so pressing Enter by reflex does not delete anything.
    EXPECT_EQ(sink.shown[2].style & mb::kDefButtonMask, mb::kDefButton2);
    EXPECT_EQ(m.Library().Count(), 3);
    // A declined deletion leaves the saved flag alone; only the accepted one below lowers it.
    EXPECT_EQ(m.PresetsSaved(), 1);

    sink.QueueAnswer(mb::kIdYes);
    m.OnDelete();
    EXPECT_EQ(m.Library().Count(), 2);
    // Flat takes the deleted preset's place on the sliders, in the sound and in the report.
    EXPECT_EQ(m.SelectedPreset(), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Flat");
    ASSERT_TRUE(reports[0].hasValues);
    EXPECT_EQ(reports[0].band5, 0.0f);
    EXPECT_EQ(m.Bands().Position(CEqSettings::LeftBand(5)), 0);
    EXPECT_EQ(m.Bands().PlaybackStages().channel[0].bands[5].gainDb, 0.0f);
    EXPECT_EQ(m.Bands().PlaybackStages().channel[1].bands[5].gainDb, 0.0f);
    EXPECT_EQ(m.PresetsSaved(), 0);

    // The only preset: the question is asked, the preset stays.
    CEqProModel one;
    SEqPresetRecord r;
    r.name = "Solo";
    one.Library().Presets().push_back(r);
    one.FillPresetList();
    one.SelectRow(0);
    sink.QueueAnswer(mb::kIdYes);
    one.OnDelete();
    EXPECT_EQ(one.Library().Count(), 1);
}

TEST_F(EqProModelTest, NewPresetsAreSortedInSelectedAndLimited) {
    // No value means that the name dialog was cancelled, which is different from an empty name.
    m.OnNew(std::nullopt);
    EXPECT_EQ(m.Library().Count(), 3);
    m.OnSort(1);
    // Position 250 is -2.5 dB. A new preset takes its values from the sliders as they stand, not
    // from the selected preset.
    m.Bands().UserMove(CEqSettings::LeftBand(5), 250);
    m.OnNew(std::string("Aardvark"));
    EXPECT_EQ(m.Library().At(0).name, "Aardvark");
    EXPECT_EQ(m.SelectedPreset(), 0);
    EXPECT_EQ(m.SelectedRow(), 0);
    EXPECT_EQ(m.Library().At(0).values.Get(CEqSettings::RightBand(5)), -2.5f);  // mirrored while locked
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Aardvark");
    EXPECT_EQ(m.PresetsSaved(), 0);

    while (m.Library().Count() < kEqMaxPresets) m.Library().Presets().push_back(SEqPresetRecord());
    m.OnNew(std::string("Too many"));
    EXPECT_EQ(m.Library().Count(), 999);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text, "Sorry, but the maximum number of Presets has been reached (999).");
}

TEST_F(EqProModelTest, NameDialogChecks) {
    std::string name;
    EXPECT_FALSE(m.CheckNameDialog("   ", &name));
    // A blank name gets a beep without a message box, while a taken name and one with quotes each
    // show a message.
    EXPECT_EQ(sink.beeps.size(), 1u);
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_FALSE(m.CheckNameDialog("  mine ", &name));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].caption, "Preset Name");
    // The message quotes the trimmed text as typed, "mine", not the stored spelling "Mine".
    EXPECT_EQ(sink.shown[0].text, "A Preset called \"mine\" already exists.  Please choose a different name, thanks.");
    EXPECT_FALSE(m.CheckNameDialog("My \"best\"", &name));
    EXPECT_EQ(sink.shown.size(), 2u);
    EXPECT_TRUE(m.CheckNameDialog("  Brand New\t", &name));
    EXPECT_EQ(name, "Brand New");
}

TEST_F(EqProModelTest, SaveStoresTheSlidersIntoAUserPresetAndReportsFailure) {
    vl4::test::TempFolder tmp;
    const std::string ini = tmp.File("Veltrano4.ini");
    m.SetPresetsSaved(0);
    m.SelectRow(RowOf("Rock Bass +"));
    // Moves the slider without a notification, so the built-in preset stays selected and the save
    // has to decide what to do with the changed values.
    m.Bands().UserMove(CEqSettings::LeftBand(5), 900);
    ASSERT_TRUE(m.OnSave(ini));
    EXPECT_EQ(m.Library().At(1).values.Get(CEqSettings::LeftBand(5)), 6.0f);  // built-in unchanged
    EXPECT_EQ(sink.shown.back().text, "Your Presets have been saved.");
    EXPECT_EQ(m.PresetsSaved(), 1);

    m.SelectRow(RowOf("Mine"));
    ASSERT_TRUE(m.OnSave(ini));
    // Selecting the row did not touch the sliders: they still hold the -9 dB from the earlier
    // move, and that is what the save stores in "Mine".
    EXPECT_EQ(m.Library().At(2).values.Get(CEqSettings::LeftBand(5)), -9.0f);
    CEqPresetLibrary back;
    ASSERT_TRUE(back.Load(ini));
    EXPECT_EQ(back.At(2).values.Get(CEqSettings::LeftBand(5)), -9.0f);
    EXPECT_EQ(back.Count(), 3);

    m.SetPresetsSaved(0);
    EXPECT_FALSE(m.OnSave(tmp.File("no/such/folder.ini")));
    EXPECT_EQ(sink.shown.back().style & mb::kIconMask, mb::kIconError);
    EXPECT_NE(sink.shown.back().text.find("could not be saved"), std::string::npos);
    // After a failed write the presets still count as unsaved, so the user can be asked again.
    EXPECT_EQ(m.PresetsSaved(), 0);
}

TEST_F(EqProModelTest, SliderMovesReportAtTheEnd) {
    // A read-only preset selected: the selection is cleared and the empty name reported.
    m.OnListSelectionChange(RowOf("Rock Bass +"));
    reports.clear();
    m.SetPresetsSaved(1);
    m.OnSliderNotify(CEqSettings::LeftBand(5), kTbLineUp, -5);
    EXPECT_EQ(m.PresetsSaved(), 1);  // a line-up step alone keeps it
    // Tracking moves the slider and lowers the saved flag, but the report waits for the end of the
    // move. One drag therefore gives one report, not one for each step.
    m.OnSliderNotify(CEqSettings::LeftBand(5), kTbThumbTrack, 350);
    EXPECT_EQ(m.PresetsSaved(), 0);
    EXPECT_TRUE(reports.empty());
    m.OnSliderNotify(CEqSettings::LeftBand(5), kTbEndTrack, 350);
    ASSERT_EQ(reports.size(), 1u);
    // A built-in preset cannot take on the change, so its name would no longer fit the gains.
    EXPECT_EQ(reports[0].name, "");
    EXPECT_EQ(reports[0].band5, -3.5f);
    EXPECT_EQ(m.SelectedRow(), -1);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::RightBand(5)), -3.5f);

    // A user preset selected: its name is reported.
    m.OnListSelectionChange(RowOf("Mine"));
    reports.clear();
    m.OnSliderNotify(CEqSettings::LeftBand(6), kTbThumbTrack, 100);
    m.OnSliderNotify(CEqSettings::LeftBand(6), kTbEndTrack, 100);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Mine");

    // Ctrl held (gate closed): nothing is reported.
    m.SetNotifyGate(false);
    m.OnSliderNotify(CEqSettings::LeftBand(6), kTbEndTrack, 100);
    EXPECT_EQ(reports.size(), 1u);
    m.SetNotifyGate(true);

    // Arrow keys: nothing selected, nothing reported.
    m.OnArrowKeyDown(0);
    m.OnArrowKeyUp();
    EXPECT_EQ(reports.size(), 1u);
    // A key press with sliders selected arms one report, and the release sends it. The second
    // release finds nothing armed, so the count grows by one only.
    m.OnArrowKeyDown(3);
    m.OnArrowKeyUp();
    m.OnArrowKeyUp();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].name, "");
}

TEST_F(EqProModelTest, RightButtonPainting) {
    m.PaintSliderAtCursor(CEqSettings::LeftBand(3), 15);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(3)), 30.0f);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::RightBand(3)), 30.0f);
    m.PaintSliderAtCursor(CEqSettings::LeftBand(4), 88);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(4)), -15.0f);
    // Rows 162 and 14 lie just outside the painting range of 15 to 161, and the slider keeps its
    // -15 dB instead of jumping to an end.
    m.PaintSliderAtCursor(CEqSettings::LeftBand(4), 162);
    m.PaintSliderAtCursor(CEqSettings::LeftBand(4), 14);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(4)), -15.0f);
    m.PaintSliderAtCursor(CEqSettings::kPreampLeft, 15);  // preamps are not painted
    EXPECT_EQ(m.Bands().Current().Get(0), 0.0f);
    EXPECT_TRUE(reports.empty());
    // Painting itself reports nothing, so a stroke across many sliders ends in a single report
    // when the button is released. The second release has nothing left to report.
    m.OnRightButtonUpOnBackground();
    m.OnRightButtonUpOnBackground();
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(EqProModelTest, BypassBlocksApplyingAndAsksForTheSettingAgain) {
    m.OnListSelectionChange(RowOf("Rock Bass +"));
    m.SetBypass(true);
    EXPECT_EQ(m.Bands().PlaybackStages().channel[0].bands[5].gainDb, 0.0f);
    // During bypass the whole call is refused: neither the gains nor the selected row go over to
    // "Mine".
    m.ApplySettings("Mine", &m.Library().At(2).values, false);
    EXPECT_EQ(m.Bands().Current().Get(CEqSettings::LeftBand(5)), 6.0f);
    EXPECT_EQ(m.SelectedPreset(), 1);
    EXPECT_EQ(reapplies, 0);
    m.SetBypass(false);
    // Only leaving bypass asks for the setting again, and it asks once. The callback here just
    // counts, so the test has to do the owner's part and call ReapplySettings itself.
    EXPECT_EQ(reapplies, 1);
    m.ReapplySettings();
    EXPECT_EQ(m.Bands().PlaybackStages().channel[0].bands[5].gainDb, 6.0f);
    // The gains return without a preset's name, so no row is selected even though they came from
    // "Rock Bass +".
    EXPECT_EQ(m.SelectedRow(), -1);
}

TEST_F(EqProModelTest, ListCommandsMarkUnsavedChanges) {
    m.OnSort(2);
    EXPECT_EQ(m.Library().At(0).name, "Rock Bass +");
    EXPECT_EQ(m.PresetsSaved(), 0);
    // Raised again before each command, so that each one has to lower the flag itself.
    m.SetPresetsSaved(1);
    m.OnToggleVisible(0);
    EXPECT_EQ(m.Rows().size(), 2u);
    EXPECT_EQ(m.PresetsSaved(), 0);
    m.SetPresetsSaved(1);
    m.OnShowAll();
    EXPECT_EQ(m.Rows().size(), 3u);
    EXPECT_EQ(m.PresetsSaved(), 0);
    m.SetPresetsSaved(1);
    // Only the last category, Custom, is picked, which leaves the one user preset in the list.
    m.OnCategoriesAccepted("000000000000000001");
    ASSERT_EQ(m.Rows().size(), 1u);
    EXPECT_EQ(m.Library().At(m.Rows()[0]).name, "Mine");
    EXPECT_EQ(m.PresetsSaved(), 0);
}

}  // namespace
