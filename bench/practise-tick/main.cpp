// Benchmark: the playback tick of the main window with a full loop list of 300
// loops and the position after the last one, so that both scans of the list
// run to its end on every tick. Prints the median over 20 runs of 20,000 ticks:
//   practise tick us T
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <memory>

#include "practise/PlaybackRules.h"
#include "timeline/ChartCtrl.h"

namespace {
// Positions count 8 bytes a frame, so one second is 352,800 bytes.
constexpr double kBytesPerSecond = 44100.0 * 8;
constexpr int kEqualiserKind = 2;  // the 64-float equaliser value

// A song of one hour that stays open and playing, with no decoder or device behind it. Apart from
// pos nothing in it changes, so a tick's time holds the rules' and the chart's work and no audio
// work.
class Player : public ISongPlayer {
public:
    // Main moves this by hand before each tick, in place of a device; Play also sets it, so a
    // restart made by the rules would show up here.
    std::uint64_t pos = 0;
    int Open(const std::string&, int, int, int) override { return 0; }
    int Close() override { return 1; }
    int IsOpen() const override { return 1; }
    int IsActive() const override { return 1; }
    int IsStopped() const override { return 0; }
    int IsPaused() const override { return 0; }
    std::int64_t GetPositionBytes() const override { return static_cast<std::int64_t>(pos); }
    double GetPositionSeconds() const override { return pos / kBytesPerSecond; }
    // The cast cuts to a whole frame before the multiplication, so the result stays on a frame
    // boundary: 0.5001 s is 22054.41 frames, cut to 22054, which gives 176,432 bytes.
    std::int64_t SecondsToBytes(double s) const override { return static_cast<std::int64_t>(s * 44100) * 8; }
    double BytesToSeconds(std::uint64_t b) const override { return b / kBytesPerSecond; }
    double GetLengthSeconds() const override { return 3600; }
    std::uint64_t GetLengthBytes() const override { return static_cast<std::uint64_t>(3600 * kBytesPerSecond); }
    std::uint64_t GetLengthFrames() const override { return 3600 * 44100; }
    int GetSampleRate() const override { return 44100; }
    int GetChannels() const override { return 2; }
    int GetBitsPerSample() const override { return 16; }
    vl4::audio::DecodeStream* DecodeStream() const override { return nullptr; }
    int Play(std::uint64_t start) override {
        pos = start;
        return 1;
    }
    int TogglePause() override { return 1; }
    int Stop() override { return 1; }
    void PauseOutput() override {}
    int GetLastChannelState() const override { return 1; }
    void SetSeeking(int) override {}
    int SetPitch(double, int) override { return 1; }
    int SetTempo(double) override { return 1; }
    void SuspendNotify(int) override {}
    int IsNotifySuspended() const override { return 0; }
    void SetProcessingOptions(std::uint32_t, std::uint32_t) override {}
    void SetFormantPreserve(int) override {}
    void SetFormantValue(double) override {}
    void RequestEngineRecreation() override {}
    void SetVolume(float) override {}
    void SetChannelMode(int, int) override {}
};

// Passes the two chart calls on to the real chart, so their cost counts in the tick; the sliders
// are plain numbers and the texts are dropped.
class Window : public IPlaybackWindow {
public:
    explicit Window(CChartCtrl& chart) : m_chart(chart) {}
    void ShowChartPosition(double seconds, int scrollMode) override { m_chart.SetPosition(seconds, scrollMode); }
    void RefreshChart(int keepEnd) override { m_chart.RefreshCtrl(keepEnd); }
    std::int64_t slider = 0;
    // Tempo counts hundredths of a percent, so 10000 is 100 %.
    int pitch = 0, tempo = 10000;
    std::int64_t GetPositionSlider() const override { return slider; }
    void SetPositionSlider(std::int64_t p) override { slider = p; }
    void SetPitchSlider(int c) override { pitch = c; }
    void SetTempoSlider(int t) override { tempo = t; }
    void SetPitchText(const std::string&) override {}
    void SetTempoText(const std::string&) override {}
    void SetPositionText(const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    void SetTuningText(const std::string&) override {}
    void ApplyEqSettings(const std::string&, const CEqSettings&, int) override {}
    void SetVocalLevel(int, int) override {}
    bool IsSongRepeatOn() const override { return false; }
    void RecordProjectStep() override {}
    void BeginLoopGapWait(int) override {}
    void EndLoopGapWait() override {}
    bool IsLoopControlsOn() const override { return true; }
    void ShowLoopControls(bool, const std::string&) override {}
    std::string GetDefaultPresetName() const override { return "Flat"; }
    void ShowPlayMode(int) override {}
    void ShowFormant(bool, bool) override {}
    void SetVolumeText(const std::string&) override {}
    void ShowChannels(bool, bool) override {}
    // Held by reference: the chart must outlive the window, which main ensures by declaring it
    // first.
    CChartCtrl& m_chart;
};
}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any widget, so it comes before the chart.
    QApplication app(argc, argv);
    // The chart shares these marks and the rules get a reference to the same object, so loops
    // added below reach both.
    auto marks = std::make_shared<CSongMarks>();
    CChartCtrl chart;
    chart.resize(1920, 300);
    chart.SetupStandardChart();
    chart.SetMarks(marks);
    marks->InitEqSettings(kEqualiserKind);
    marks->SetSongLength(3600);
    chart.SetSongLength(3600);
    chart.EnableRefresh(false);
    SLoopValues v;
    // Loop i runs from 10i to 10i + 5 seconds, with no overlap; the last one is 2990 to 2995 s.
    for (int i = 0; i < 300; ++i) {
        marks->SetNewLoopStart(i * 10.0, v);
        marks->SetNewLoopEnd(i * 10.0 + 5.0, v);
    }
    // A shorter list would give a faster tick that can't be compared with other runs, so the bench
    // stops before any timing.
    if (marks->Loops().GetCount() != 300) {
        std::fprintf(stderr, "only %d loops\n", marks->Loops().GetCount());
        return 1;
    }
    Player player;
    Window window(chart);
    CPlaybackRules rules(&player, *marks, window);
    rules.SetSongSeconds(3600);
    // 3005 s lies 10 s behind the end of the last loop. The product 132,520,500 still fits an int;
    // the cast makes the multiplication by 8 a 64-bit one.
    player.pos = static_cast<std::uint64_t>(3005 * 44100) * 8;

    std::vector<double> runs;
    constexpr int kTicks = 20000;
    for (int r = 0; r < 20; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i) {
            // 220 frames are about 5 ms of song. A run of 20,000 ticks adds about 99.8 s, so from
            // 3005 s it ends near 3104.8 s, behind the loops and well before the song's end at
            // 3600 s.
            player.pos += 220 * 8;
            rules.OnPlayerNotify(practise::PLAYER_TICK, 0);
        }
        const auto t1 = std::chrono::steady_clock::now();
        runs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kTicks);
        // Each run starts from the same place. Without this the position would pass the song's end
        // during the sixth run. It comes after t1, so it isn't timed.
        player.pos = static_cast<std::uint64_t>(3005 * 44100) * 8;
    }
    std::sort(runs.begin(), runs.end());
    // Of 20 sorted runs this takes index 10, the upper of the two middle values.
    std::printf("practise tick us %.3f\n", runs[runs.size() / 2]);
    return 0;
}
