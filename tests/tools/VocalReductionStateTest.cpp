#include "tools/VocalReductionState.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> calls;
    CVocalReductionState::Hooks Hooks() {
        auto rec = [this](const char* what) {
            return [this, what](CVocalReductionState::Channel c) { calls.push_back(what + std::to_string(c)); };
        };
        return {rec("on:"), rec("off:"), rec("export on:"), rec("export off:")};
    }
};

constexpr int kThumbTrack = 5, kEndTrack = 8;

TEST(VocalReductionState, TheHookIsOnOnlyWhileTheLevelIsAboveZero) {
    Recorder r;
    CVocalReductionState s;
    s.SetHooks(r.Hooks());
    // Before a song: the slider moves, nothing else changes, the end still reports.
    EXPECT_FALSE(s.OnSliderNotify(256 - 40, kThumbTrack));
    EXPECT_EQ(s.Label(), " Off ");
    EXPECT_EQ(s.GetLevel(), 0);
    EXPECT_EQ(s.OnSliderNotify(256 - 40, kEndTrack), 40);
    EXPECT_TRUE(r.calls.empty());

    s.SetChannel(7);
    s.SetLevelAndRefresh(0, false);
    EXPECT_TRUE(r.calls.empty());  // level 0 puts nothing on
    EXPECT_FALSE(s.OnSliderNotify(256 - 10, kThumbTrack));
    EXPECT_EQ(s.Label(), "  10  ");
    EXPECT_EQ(s.GetLevel(), 10);
    EXPECT_FALSE(s.OnSliderNotify(256 - 20, kThumbTrack));
    EXPECT_EQ(s.GetLevel(), 20);
    EXPECT_FALSE(s.OnSliderNotify(256, kThumbTrack));
    EXPECT_EQ(s.Label(), " Off ");
    EXPECT_EQ(s.GetLevel(), 0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"on:7", "off:7"}));

    // Display only: the label follows, the hook keeps mixing with the level before.
    s.SetLevelAndRefresh(128, false);
    s.SetLevelAndRefresh(30, true);
    EXPECT_EQ(s.Label(), "  30  ");
    EXPECT_EQ(s.GetLevel(), 128);
    EXPECT_EQ(s.SliderPosition(), 226);

    // A new stream takes the hook off the old one; the next refresh puts it on the new one.
    s.SetChannel(0);
    EXPECT_EQ(s.GetChannel(), 7u);
    s.SetChannel(9);
    EXPECT_FALSE(s.PlaybackHookInstalled());
    s.RefreshFromLevel();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"on:7", "off:7", "on:7", "off:7", "on:9"}));
    EXPECT_EQ(s.SliderPosition(), 128);
}

TEST(VocalReductionState, LevelsAreHeldAndTheHooksMix) {
    CVocalReductionState s;
    s.SetLevel(300);
    EXPECT_EQ(s.GetLevel(), 256);
    s.SetLevel(-5);
    EXPECT_EQ(s.GetLevel(), 0);
    s.SetLevelAndRefresh(500, false);  // no stream yet: only the slider
    EXPECT_EQ(s.SliderPosition(), 0);
    EXPECT_EQ(s.GetLevel(), 0);

    std::int16_t pcm[2] = {1000, -1000};
    s.ProcessPlayback(pcm, 2);
    EXPECT_EQ(pcm[0], 1000);  // level 0: untouched
    s.SetLevel(128);
    s.ProcessPlayback(pcm, 2);
    EXPECT_EQ(pcm[0], 500);
}

TEST(VocalReductionState, ExportHook) {
    Recorder r;
    CVocalReductionState s;
    s.SetHooks(r.Hooks());
    s.ApplyToExportChannel(3, 100);
    s.ApplyToExportChannel(3, 128);  // stays on, new level
    EXPECT_EQ(s.ExportLevel(), 128);
    float f[2] = {0.5f, 0.25f};
    s.ProcessExport(f, 2);
    EXPECT_EQ(f[0], 0.0625f);
    s.ApplyToExportChannel(3, 0);
    s.ApplyToExportChannel(4, 50);
    s.RemoveExportDSP(4);
    s.RemoveExportDSP(4);
    EXPECT_EQ(s.ExportLevel(), 0);
    EXPECT_EQ(r.calls,
              (std::vector<std::string>{"export on:3", "export off:3", "export on:4", "export off:4"}));
}

}  // namespace
