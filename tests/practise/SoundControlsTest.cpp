/*
 * Checks how sound commands reach the player, the window, the song's marks and the settings file.
 * Each test builds its own Harness, sends commands to its rules and reads the results from the
 * fake player and window or from the marks. Tests that expect a restart start playback first and
 * count the player's plays before and after the command.
 */
#include <gtest/gtest.h>

#include "PracticeFakes.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "platform/sys/IniFile.h"
#include "practise/CommandIds.h"

using namespace practise_test;

namespace {

TEST(PractiseSound, TranscribeSwitchesFormantOffAndPerformanceLeavesItOff) {
    Harness h;
    h.PlayFrom(3);
    h.rules.OnFormantOn();
    EXPECT_EQ(h.player.formant, 1);
    EXPECT_TRUE(h.window.formantShownOn);
    // Counted just before the switch, so that the check below proves exactly one restart.
    const std::size_t plays = h.player.plays.size();
    h.rules.OnSwitchToTranscribe();
    EXPECT_EQ(h.player.mode, 206u);
    EXPECT_EQ(h.player.formant, 0);
    EXPECT_FALSE(h.window.formantEnabled);
    EXPECT_FALSE(h.window.formantShownOn);
    EXPECT_EQ(h.window.playModeShown, 206);
    EXPECT_EQ(h.player.recreates, 1);
    EXPECT_EQ(h.player.plays.size(), plays + 1) << "heard at once: a restart at the position heard";
    h.rules.OnFormantOn();  // the buttons are disabled in Transcribe mode
    EXPECT_EQ(h.player.formant, 0);
    h.rules.OnSwitchToPerformance();
    EXPECT_EQ(h.player.mode, 200u);
    EXPECT_TRUE(h.window.formantEnabled);
    EXPECT_FALSE(h.window.formantShownOn);
    EXPECT_EQ(h.player.formant, 0);
    // Four commands leave three steps, which fits the formant command ignored in Transcribe mode
    // adding none.
    EXPECT_EQ(h.window.projectSteps, 3);
}

TEST(PractiseSound, QualityIsStoredInTheSettingsOnlyWhenItChanges) {
    vl4::test::TempFolder dir;
    const std::string settings = dir.File("Veltrano4.ini");
    Harness h;
    h.rules.SetSettingsPath(settings);
    // Takes 302 as the current quality without writing it, so setting 302 again is no change. The
    // folder is new, so a settings file there could only come from these calls.
    h.rules.UseProcessingQuality(302);
    h.rules.SetProcessingQuality(302);
    EXPECT_FALSE(FileExistsStr(settings));
    EXPECT_EQ(h.player.recreates, 0);
    h.rules.SetProcessingQuality(303);
    EXPECT_EQ(h.player.quality, 303u);
    EXPECT_EQ(h.player.mode, 200u) << "the mode is kept";
    EXPECT_EQ(h.player.recreates, 1);
    EXPECT_EQ(h.rules.IsRestartPending(), 1);
    // The default of 0 would show a missing entry, as it differs from the 303 expected.
    EXPECT_EQ(vl4::sys::GetProfileInt("Veltrano 4", "processing_quality", 0, settings), 303);
    EXPECT_EQ(h.window.projectSteps, 0);
}

TEST(PractiseSound, VolumeAndChannels) {
    Harness h;
    h.rules.SetVolume(35);
    EXPECT_FLOAT_EQ(h.player.volume, 0.35f);
    EXPECT_FLOAT_EQ(h.rules.GetVolumeFactor(), 0.35f);
    EXPECT_EQ(h.window.volumeText, "35%");

    h.rules.OnChannelSwitch(cmd::OnLeftChannelSwitchOff);
    EXPECT_EQ(h.player.leftOff, 1);
    EXPECT_EQ(h.player.rightOff, 0);
    // The left channel is off at this point, so switching the right one off has to bring the left
    // back.
    h.rules.OnChannelSwitch(cmd::OnRightChannelSwitchOff);  // never both silent
    EXPECT_EQ(h.player.leftOff, 0);
    EXPECT_EQ(h.player.rightOff, 1);
    EXPECT_TRUE(h.window.rightOffShown);
    EXPECT_FALSE(h.window.leftOffShown);
    h.rules.OnChannelSwitch(cmd::OnRightChannelSwitchOn);
    EXPECT_EQ(h.player.rightOff, 0);
}

TEST(PractiseSound, StoringTheEqualiserOrLevelAtThePosition) {
    Harness h;
    h.AddLoop({10, 20, -1, 0, 8000});
    CEqSettings eq;
    eq.Init(kEqualiserKind);
    eq.Values()[5] = 3.5f;

    h.rules.JumpToPosition(25, 0);  // outside loops: the song's settings
    // Moves the tempo shown to 9000 without a store of its own; the equaliser store below then
    // writes it to the song's defaults along with the preset.
    h.rules.OnTempoSliderScroll(5, 9000);  // the thumb moves
    h.rules.StoreEqAtPosition("Warm", &eq);
    EXPECT_EQ(h.marks.GetDefaultName(), "Warm");
    EXPECT_EQ(h.marks.GetDefaultTempo(), 9000) << "the tempo shown goes with it";
    EXPECT_EQ(h.marks.GetDefaultEq().IsEqual(&eq), 1);
    EXPECT_EQ(h.rules.AppliedTempo(), 9000);
    EXPECT_EQ(h.window.projectSteps, 1);

    h.rules.JumpToPosition(15, 0);  // inside the loop
    h.rules.StoreEqAtPosition("Bright", nullptr);  // no value: only the name changes
    EXPECT_EQ(h.marks.Loops().GetLoop(0)->eqPresetName, "Bright");
    EXPECT_EQ(h.marks.Loops().GetLoop(0)->eq.IsEqual(&eq), 0);

    // Playback has to run inside the loop for the new level to be heard through a restart.
    h.PlayFrom(15);
    const std::size_t plays = h.player.plays.size();
    h.rules.StoreVocalLevelAtPosition(128);
    EXPECT_EQ(h.marks.Loops().GetLoop(0)->vrLevel, 128);
    EXPECT_EQ(h.rules.AppliedVocalLevel(), 128);
    EXPECT_EQ(h.player.plays.size(), plays + 1);
    h.Run(0.5);  // the tick finds the level applied: no second restart
    EXPECT_EQ(h.player.plays.size(), plays + 1);
}

}  // namespace
