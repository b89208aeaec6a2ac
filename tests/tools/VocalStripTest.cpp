// The vocal-reduction strip and the equaliser's chain target on a fake output device:
// what is heard follows the strip's level and the equaliser's setting.
#include <gtest/gtest.h>

#include <QSlider>
#include <cmath>
#include <vector>

#include "TestSupport.h"
#include "ToolWindowSupport.h"
#include "platform/audio/FakeAudioDevice.h"
#include "tools/EqChainTarget.h"
#include "tools/ToolControls.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/VocalReductionDlg.h"

using namespace vl4::test;
using namespace vl4::tools;
using vl4::audio::FakeAudioDevice;

namespace {

struct ToolAudioFixture : ::testing::Test {
    FakeAudioDevice device;
    std::unique_ptr<vl4::audio::PushStream> stream;
    void SetUp() override {
        ASSERT_EQ(device.Init({44100, 2, 256}), vl4::audio::AudioError::Ok);
        stream = device.CreatePushStream(44100, 2, 4.0);
        ASSERT_TRUE(stream);
    }
    void Queue(const std::vector<std::int16_t>& samples) {
        stream->PutData(samples.data(), samples.size() * 2);
    }
    // Frames of a constant stereo pair.
    static std::vector<std::int16_t> Pairs(std::int16_t l, std::int16_t r, int frames) {
        std::vector<std::int16_t> v;
        for (int i = 0; i < frames; ++i) {
            v.push_back(l);
            v.push_back(r);
        }
        return v;
    }
};

}  // namespace

TEST_F(ToolAudioFixture, VocalStripMixesWhatItShowsAndReportsTheEndOfAMove) {
    RecordingHost host;
    CVocalReductionDlg strip(0, &host);
    strip.SetHost(&host);
    EXPECT_FALSE(strip.isVisible());

    // Before a song: the slider moves, nothing changes, the end is still reported.
    strip.Slider()->setSliderPosition(256 - 40);
    strip.OnSliderNotify(kTbCodeThumbTrack);
    EXPECT_EQ(strip.LabelText().toStdString(), " Off ");
    EXPECT_EQ(strip.GetLevel(), 0);
    strip.OnSliderNotify(kTbCodeEndTrack);
    ASSERT_EQ(host.Count(HostCall::VocalLevelChanged), 1);
    EXPECT_EQ(host.Last(HostCall::VocalLevelChanged)->level, 40);

    strip.SetChannel(&stream->Effects());
    strip.SetLevelAndRefresh(128, 0);
    EXPECT_EQ(strip.LabelText().toStdString(), "  128  ");
    EXPECT_EQ(strip.Slider()->value(), 128);
    strip.grab().save(QStringLiteral(VL4_TEST_BIN_DIR "/../vocal_strip.png"));

    Queue(Pairs(1000, -1000, 512));
    stream->Play();
    const std::vector<float> out = device.Advance(256);
    ASSERT_EQ(out.size(), 512u);
    EXPECT_NEAR(out[200] * 32768.0f, 500.0f, 0.5f);  // (L - R) / 4 in both channels
    EXPECT_NEAR(out[201] * 32768.0f, 500.0f, 0.5f);

    // Off: the hook comes off and the audio passes unchanged.
    strip.SetLevelAndRefresh(0, 0);
    EXPECT_EQ(strip.LabelText().toStdString(), " Off ");
    EXPECT_FALSE(strip.State().PlaybackHookInstalled());
    const std::vector<float> plain = device.Advance(256);
    EXPECT_NEAR(plain[100] * 32768.0f, 1000.0f, 0.5f);
    EXPECT_NEAR(plain[101] * 32768.0f, -1000.0f, 0.5f);

    // Display only: the label follows, the level mixed stays.
    strip.SetLevelAndRefresh(200, 1);
    EXPECT_EQ(strip.LabelText().toStdString(), "  200  ");
    EXPECT_EQ(strip.GetLevel(), 0);
    strip.SetLevel(300);
    EXPECT_EQ(strip.GetLevel(), 256);

    // A failed open leaves no stream: the strip lets go and a later move touches nothing.
    strip.SetLevelAndRefresh(128, 0);
    ASSERT_TRUE(strip.State().PlaybackHookInstalled());
    strip.SetChannel(nullptr);
    EXPECT_FALSE(strip.State().PlaybackHookInstalled());
    stream.reset();
    strip.Slider()->setSliderPosition(256 - 60);
    strip.OnSliderNotify(kTbCodeEndTrack);
    strip.SetLevelAndRefresh(60, 0);
    EXPECT_FALSE(strip.State().PlaybackHookInstalled());
}

TEST_F(ToolAudioFixture, EqualiserPresetIsHeardThroughTheChainTarget) {
    TempFolder dir;
    const std::string ini = dir.File("Veltrano4.ini");
    WriteFile(ini, ReadFile(std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template"));
    RecordingHost host;
    CVeltranoEQProDlg eq(&host, ini);
    CEqChainTarget target(&stream->Effects());
    eq.ResetEffects(&target);
    EXPECT_TRUE(target.Installed());

    // A 1 kHz tone at half scale; "All -10db" lowers every band by 10 dB.
    std::vector<std::int16_t> tone;
    for (int i = 0; i < 44100; ++i) {
        const auto v = static_cast<std::int16_t>(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0));
        tone.push_back(v);
        tone.push_back(v);
    }
    Queue(tone);
    stream->Play();
    auto rms = [](const std::vector<float>& v) {
        double s = 0;
        for (std::size_t i = 0; i < v.size(); i += 2) s += double(v[i]) * v[i];
        return std::sqrt(s / (v.size() / 2));
    };
    device.Advance(4096);
    const double flat = rms(device.Advance(8192));
    eq.SelectPreset("All -10db");
    device.Advance(4096);
    const double cut = rms(device.Advance(8192));
    const double db = 20.0 * std::log10(cut / flat);
    EXPECT_LT(db, -7.0);
    EXPECT_GT(db, -25.0);  // neighbouring bands add to the cut

    // Bypass: flat again.
    eq.OnBypass(true);
    device.Advance(4096);
    EXPECT_NEAR(20.0 * std::log10(rms(device.Advance(8192)) / flat), 0.0, 0.5);
}

// A change made ready for a frame further on (a loop's end) changes nothing until it
// runs; then it is heard as showing the same setting makes it heard.
TEST_F(ToolAudioFixture, ChangesMadeReadyForAFrameAreHeardOnlyOnceRunAndAsShowingThemSets) {
    RecordingHost host;
    CVocalReductionDlg strip(0, &host);
    EXPECT_FALSE(strip.LevelChange(128)) << "no stream: nothing to change";
    strip.SetChannel(&stream->Effects());
    strip.SetLevelAndRefresh(0, 0);
    Queue(Pairs(1000, -1000, 2048));
    stream->Play();
    const auto change = strip.LevelChange(128);
    ASSERT_TRUE(change);
    EXPECT_NEAR(device.Advance(256)[200] * 32768.0f, 1000.0f, 0.5f);  // made ready, not yet heard
    change();
    EXPECT_NEAR(device.Advance(256)[200] * 32768.0f, 500.0f, 0.5f);
    EXPECT_EQ(strip.LabelText().toStdString(), " Off ");  // shown only when shown
    strip.SetLevelAndRefresh(128, 0);
    EXPECT_EQ(strip.LabelText().toStdString(), "  128  ");
    EXPECT_NEAR(device.Advance(256)[200] * 32768.0f, 500.0f, 0.5f);

    TempFolder dir;
    const std::string ini = dir.File("Veltrano4.ini");
    WriteFile(ini, ReadFile(std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template"));
    CVeltranoEQProDlg eq(&host, ini);
    auto eqStream = device.CreatePushStream(44100, 2, 4.0);  // its stages are 1 to 4
    vl4::audio::EffectChain& chain = eqStream->Effects();
    CEqChainTarget target(&chain);
    eq.ResetEffects(&target);
    CEqSettings values;
    values.Init(CEqSettings::kKindEq);
    values.Set(CEqSettings::kPreampLeft, -6.0f);
    values.Set(CEqSettings::kPreampRight, -6.0f);
    for (int b = 0; b < CEqSettings::kBandCount; ++b) {
        values.Set(CEqSettings::LeftBand(b), 3.0f);
        values.Set(CEqSettings::RightBand(b), 3.0f);
    }
    // The stages the change sets are those that showing the setting sets.
    const auto eqChange = eq.StagesChange(&values);
    ASSERT_TRUE(eqChange);
    auto stagesOf = [&] {
        std::vector<float> v{chain.GetGain(1), chain.GetGain(2)};
        for (vl4::audio::StageId id : {3u, 4u})
            for (int b = 0; b < CEqSettings::kBandCount; ++b) {
                vl4::audio::PeakBand band;
                chain.GetBand(id, b, &band);
                v.insert(v.end(), {band.centerHz, band.bandwidthOct, band.gainDb});
            }
        return v;
    };
    const auto flat = stagesOf();
    eqChange();
    const auto changed = stagesOf();
    EXPECT_NE(changed, flat);
    eq.ApplySettings("", &values, 1);  // shown only: the stages stay
    EXPECT_EQ(stagesOf(), changed);
    eq.ApplySettings("", &values, 0);
    EXPECT_EQ(stagesOf(), changed);
    eq.OnBypass(true);
    EXPECT_FALSE(eq.StagesChange(&values)) << "bypassed: nothing to change";
}
