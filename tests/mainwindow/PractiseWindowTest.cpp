// Practising on the offscreen main window, driven by simulated input: loops with
// B and N, markers by key, tempo at 60 % with the pitch unchanged, a loop that
// repeats with a delay and speed training, and the mouse drags on the chart.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <tuple>
#include <cmath>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "TestSupport.h"
#include "common/ToolHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/Clock.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"
#include "songfiles/SongFilesController.h"
#include "tools/EditLoopDlg.h"
#include "tools/ToolControls.h"
#include "mainwindow/CustomControls.h"

using namespace vl4::mw;

namespace {

constexpr int kRate = 44100;
constexpr double kSongSeconds = 30.0;

// A stereo song: a tone whose loudness swells once a second, so that the
// waveform has a shape to look at.
void WriteSong(const std::string& path) {
    ASSERT_TRUE(vl4::test::WriteStereoWav(path, kRate, static_cast<int>(kSongSeconds * kRate), [](int i) {
        const double t = double(i) / kRate;
        const double env = 0.2 + 0.7 * std::fabs(std::sin(M_PI * t * 0.5));
        return std::pair{static_cast<float>(env * std::sin(2 * M_PI * 220 * t)),
                         static_cast<float>(0.6 * env * std::sin(2 * M_PI * 330 * t))};
    }));
}

// A player whose position the test sets; it records what the window asks of it.
struct ScriptedState {
    bool open = false;
    int state = 0;  // 0 stopped, 1 playing, 3 paused
    std::uint64_t pos = 0;
    double tempo = 100.0, semitones = 0.0;
    double formantValue = 0.0;
    int seeking = 0, pauseOutputs = 0;
    struct PlayCall {
        std::uint64_t bytes;
        int seeking;
        double tempo;
    };
    std::vector<PlayCall> plays;
    std::string path;
    bool noDecodeStream = false;  // a player whose peak scan cannot read the song
};

class ScriptedPlayer : public ISongPlayer {
public:
    explicit ScriptedPlayer(std::shared_ptr<ScriptedState> s) : m(std::move(s)) {}
    static std::uint64_t Bytes(double s) { return static_cast<std::uint64_t>(s * kRate) * 8u; }
    int Open(const std::string& path, int, int, int) override {
        m->open = true;
        m->path = path;
        m->state = 0;
        m->pos = 0;
        if (!m->noDecodeStream) m_decode = vl4::audio::DecodeStream::Open(path);
        return 0;
    }
    int Close() override {
        m_decode.reset();
        m->open = false;
        return 1;
    }
    int IsOpen() const override { return m->open; }
    int IsActive() const override { return m->open && m->state == 1; }
    int IsPaused() const override { return m->open && m->state == 3; }
    int IsStopped() const override { return !IsActive() && !IsPaused(); }
    int Play(std::uint64_t start) override {
        m->plays.push_back({start, m->seeking, m->tempo});
        m->pos = start;
        m->state = 1;
        return 1;
    }
    int TogglePause() override {
        m->state = m->state == 1 ? 3 : 1;
        return 1;
    }
    int Stop() override {
        m->state = 0;
        m->pos = 0;
        return 1;
    }
    double GetLengthSeconds() const override { return Empty() ? 0.0 : kSongSeconds; }
    double GetPositionSeconds() const override { return double(m->pos / 8) / kRate; }
    std::uint64_t GetLengthBytes() const override { return Empty() ? 0 : Bytes(kSongSeconds); }
    int GetSampleRate() const override { return kRate; }
    int GetChannels() const override { return 2; }
    int GetBitsPerSample() const override { return 16; }
    std::uint64_t GetLengthFrames() const override { return Empty() ? 0 : static_cast<std::uint64_t>(kSongSeconds * kRate); }
    vl4::audio::DecodeStream* DecodeStream() const override { return m_decode.get(); }
    std::int64_t GetPositionBytes() const override { return static_cast<std::int64_t>(m->pos); }
    std::int64_t SecondsToBytes(double s) const override { return s < 0 ? -1 : static_cast<std::int64_t>(Bytes(s)); }
    double BytesToSeconds(std::uint64_t b) const override { return double(b / 8) / kRate; }
    void PauseOutput() override {
        ++m->pauseOutputs;
        if (m->state == 1) m->state = 3;
    }
    int GetLastChannelState() const override { return m->state; }
    void SetSeeking(int s) override { m->seeking = s; }
    void SuspendNotify(int) override {}
    int IsNotifySuspended() const override { return 0; }
    int SetPitch(double s, int) override {
        m->semitones = s;
        return 1;
    }
    int SetTempo(double p) override {
        m->tempo = p;
        return 1;
    }
    void SetProcessingOptions(std::uint32_t, std::uint32_t) override {}
    void RequestEngineRecreation() override {}
    void SetFormantPreserve(int) override {}
    void SetFormantValue(double v) override { m->formantValue = v; }
    void SetVolume(float) override {}
    void SetChannelMode(int, int) override {}

private:
    bool Empty() const { return m->path.find("Untitled") != std::string::npos; }
    std::shared_ptr<ScriptedState> m;
    std::unique_ptr<vl4::audio::DecodeStream> m_decode;
};

struct PractiseWindow {
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    std::shared_ptr<ScriptedState> player = std::make_shared<ScriptedState>();
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    // `settings` changes the context before the window is made.
    explicit PractiseWindow(const std::function<void(AppContext&)>& settings = {}) {
        if (settings) settings(context);
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        WriteSong(root.File("song.wav"));
        MainWindowServices s = fakes.Services();
        auto state = player;
        s.makePlayer = [state](QObject*) { return std::make_unique<ScriptedPlayer>(state); };
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, s);
        dlg->Seams().menuRunner = [](QMenu*, int) { return 0; };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->OpenAudioFile(root.File("song.wav"), 1, 1, 1), 1);
        dlg->UpdateControlStates();
    }
    CPlaybackRules& Rules() { return *dlg->Rules(); }
    CChartCtrl& Chart() { return *dlg->Chart(); }
    CSongMarks& Marks() { return dlg->Marks(); }
    QSlider* Slider(int id) { return static_cast<QSlider*>(dlg->Control(id)); }
    double Position() { return Rules().SliderSeconds(); }
    void Key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(dlg.get(), k, mods); }
    void SliderKeys(int id, Qt::Key k, int times) {
        for (int i = 0; i < times; ++i) QTest::keyClick(Slider(id), k);
    }
    void Tick(double seconds) {
        player->pos = ScriptedPlayer::Bytes(seconds);
        vl4::ui::SendMessage(dlg.get(), WM_PLAYER_NOTIFY, practise::PLAYER_TICK, 0);
    }
    // Mouse input on the chart, through the application as the window receives it.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* c = &Chart();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove     ? (m_down ? Qt::LeftButton : Qt::NoButton)
                                                                      : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(at), c->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
        QApplication::sendEvent(c, &e);
        if (type == QEvent::MouseButtonPress && button == Qt::LeftButton) m_down = true;
        if (type == QEvent::MouseButtonRelease && button == Qt::LeftButton) m_down = false;
    }
    void Drag(QPoint from, QPoint to) {
        Mouse(QEvent::MouseMove, from);  // hover: the target under the mouse
        Mouse(QEvent::MouseButtonPress, from);
        const QPoint mid((from.x() + to.x()) / 2, to.y());
        Mouse(QEvent::MouseMove, QPoint(from.x() + (to.x() > from.x() ? 6 : -6), to.y()));
        Mouse(QEvent::MouseMove, mid);
        Mouse(QEvent::MouseMove, to);
        Mouse(QEvent::MouseButtonRelease, to);
    }
    double At(int x) {
        return Chart().GetBottomAxis()->ScreenToValue(x) / 1000.0;
    }
    int PlotY() {
        const ChartRect& p = Chart().GetPlottingRect();
        return (p.top + p.bottom) / 2;
    }
    bool m_down = false;
};

}  // namespace

TEST(MainWindowPractise, BAndNMakeALoopAndTheKeysNavigateLoopsAndMarkers) {
    PractiseWindow w;
    EXPECT_EQ(w.dlg->Label(1706)->Text(), "Loop Controls: On");  // the loops start switched on
    w.SliderKeys(1101, Qt::Key_PageUp, 10);  // one second a page
    EXPECT_NEAR(w.Position(), 10.0, 1e-3);
    EXPECT_EQ(w.Rules().IsRestartPending(), 1);
    w.Key(Qt::Key_B);
    EXPECT_EQ(w.Marks().Loops().GetCount(), 0);  // only the start so far
    EXPECT_EQ(w.dlg->Saved(), 1);
    w.SliderKeys(1101, Qt::Key_PageUp, 10);
    w.Key(Qt::Key_N);
    ASSERT_EQ(w.Marks().Loops().GetCount(), 1);
    EXPECT_NEAR(w.Marks().Loops().GetLoopStart(0), 10.0, 1e-3);
    EXPECT_NEAR(w.Marks().Loops().GetLoopEnd(0), 20.0, 1e-3);
    EXPECT_EQ(w.dlg->Label(1706)->Text(), "Loop Controls: On");
    EXPECT_FALSE(w.dlg->Control(1801)->isHidden());
    EXPECT_EQ(w.dlg->Saved(), 0);

    // M puts a marker at the play position; H goes home; ";" goes to the next loop's start.
    w.Key(Qt::Key_M);
    ASSERT_EQ(w.Marks().Markers().GetCount(), 1);
    EXPECT_NEAR(w.Marks().Markers().GetMarkerTime(0), 20.0, 1e-3);
    w.Key(Qt::Key_H);
    EXPECT_NEAR(w.Position(), 0.0, 1e-3);
    w.Key(Qt::Key_Semicolon);
    EXPECT_NEAR(w.Position(), 10.0, 0.01);
    // Right and Left nudge the position by a tenth of a second.
    w.Key(Qt::Key_Right);
    EXPECT_NEAR(w.Position(), 10.1, 0.01);
    w.Key(Qt::Key_Left);
    EXPECT_NEAR(w.Position(), 10.0, 0.01);

    // V and C move the marker under the mouse by a tenth of a second; none there: a beep.
    int mx = 0;
    ASSERT_TRUE(w.Chart().GetMarkerPixel(0, mx));
    w.Mouse(QEvent::MouseMove, QPoint(mx, 10));
    w.Key(Qt::Key_V);
    EXPECT_NEAR(w.Marks().Markers().GetMarkerTime(0), 20.1, 1e-6);
    w.Key(Qt::Key_C);
    w.Key(Qt::Key_C);
    EXPECT_NEAR(w.Marks().Markers().GetMarkerTime(0), 19.9, 1e-6);
    const int beeps = static_cast<int>(w.sink.beeps.size());
    w.Mouse(QEvent::MouseMove, QPoint(mx + 100, 10));
    w.Key(Qt::Key_V);
    EXPECT_EQ(static_cast<int>(w.sink.beeps.size()), beeps + 1);

    // Shift+Delete deletes the loop at the play position.
    w.Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(w.Marks().Loops().GetCount(), 0);
}

// The settings file's formant factor and tempo presets are what the window plays with.
TEST(MainWindowPractise, TheSettingsFormantAndTempoPresetsReachThePlayer) {
    PractiseWindow w([](AppContext& c) {
        c.formantValue = 0.8;
        c.customTempoValues = {25, 35, 45, 55, 85};
    });
    EXPECT_EQ(w.player->formantValue, 0.8);
    w.dlg->OnCommand(cmd::OnTempoPreset5);
    EXPECT_EQ(w.Slider(cmd::TempoSlider)->value(), 8500);
    w.dlg->OnCommand(cmd::OnPlay);
    ASSERT_FALSE(w.player->plays.empty());
    EXPECT_DOUBLE_EQ(w.player->plays.back().tempo, 85.0);
}

TEST(MainWindowPractise, TempoAt60PercentKeepsThePitchAndIsStoredInTheSong) {
    PractiseWindow w;
    w.SliderKeys(1505, Qt::Key_PageDown, 4);
    EXPECT_EQ(w.Slider(1505)->value(), 6000);
    EXPECT_EQ(w.dlg->Label(1504)->Text(), "Tempo: 60.00%");
    EXPECT_EQ(w.dlg->Label(1704)->Text(), "Pitch: 0.00");
    EXPECT_DOUBLE_EQ(w.player->tempo, 60.0);
    EXPECT_DOUBLE_EQ(w.player->semitones, 0.0);
    EXPECT_EQ(w.Marks().GetDefaultTempo(), 6000);
    EXPECT_EQ(w.dlg->Saved(), 0);
    EXPECT_EQ(w.Rules().IsRestartPending(), 1);  // not playing: the restart waits for Play

    // Space plays, at the tempo in force.
    w.Key(Qt::Key_Space);
    ASSERT_FALSE(w.player->plays.empty());
    EXPECT_DOUBLE_EQ(w.player->plays.back().tempo, 60.0);
    EXPECT_EQ(w.player->state, 1);
    // While playing, a pitch step restarts at the position heard, with the seeking flag.
    w.player->pos = ScriptedPlayer::Bytes(3.0);
    const std::size_t plays = w.player->plays.size();
    QTest::mouseClick(w.dlg->Control(1703), Qt::LeftButton);
    ASSERT_EQ(w.player->plays.size(), plays + 1);
    EXPECT_EQ(w.player->plays.back().bytes, ScriptedPlayer::Bytes(3.0));
    EXPECT_EQ(w.player->plays.back().seeking, 1);
    EXPECT_DOUBLE_EQ(w.player->semitones, 1.0);
    EXPECT_DOUBLE_EQ(w.player->tempo, 60.0);

    // Moves the rules make on the sliders run no slider handler: no step is recorded.
    w.dlg->SetSavedState(1, 0);
    w.dlg->OnCommand(1302);  // stop: the sliders show the song's settings at 0
    EXPECT_EQ(w.dlg->Saved(), 1);
    EXPECT_EQ(w.Slider(1505)->value(), 6000);
    EXPECT_EQ(w.Slider(1707)->value(), 100);
}

TEST(MainWindowPractise, MouseOnTheChartMakesSelectionsLoopsAndDragsMarkersAndEdges) {
    PractiseWindow w;
    CChartCtrl& c = w.Chart();
    const ChartRect plot = c.GetPlottingRect();
    ASSERT_GT(plot.Width(), 300);
    const int y = w.PlotY();

    // A drag in the plot selects; the selection is a project step.
    const int x0 = plot.left + 100, x1 = plot.left + 200;
    w.Drag(QPoint(x0, y), QPoint(x1, y));
    double s = 0, e = 0;
    int part = 0;
    ASSERT_TRUE(c.GetSelection(s, e, part));
    EXPECT_NEAR(s, w.At(x0), 1e-6);
    EXPECT_NEAR(e, w.At(x1), 1e-6);
    EXPECT_EQ(w.dlg->Saved(), 0);

    // The selection's end edge dragged further.
    int sx = 0, ex = 0;
    ASSERT_TRUE(c.GetSelectionPixels(sx, ex));
    w.Drag(QPoint(ex, y), QPoint(ex + 40, y));
    ASSERT_TRUE(c.GetSelection(s, e, part));
    EXPECT_NEAR(e, w.At(ex + 40), 0.05);

    // A click in the plot starts a loop and a right click ends it.
    const int lx0 = plot.left + 300, lx1 = plot.left + 400;
    w.Mouse(QEvent::MouseMove, QPoint(lx0, y));
    w.Mouse(QEvent::MouseButtonPress, QPoint(lx0, y));
    w.Mouse(QEvent::MouseButtonRelease, QPoint(lx0, y));
    EXPECT_EQ(c.Marks().Loops().GetCount(), 0);
    w.Mouse(QEvent::MouseButtonPress, QPoint(lx1, y), Qt::RightButton);
    w.Mouse(QEvent::MouseButtonRelease, QPoint(lx1, y), Qt::RightButton);
    ASSERT_EQ(c.Marks().Loops().GetCount(), 1);
    EXPECT_NEAR(c.Marks().Loops().GetLoopStart(0), w.At(lx0), 1e-6);
    EXPECT_NEAR(c.Marks().Loops().GetLoopEnd(0), w.At(lx1), 1e-6);
    EXPECT_EQ(w.dlg->Label(1706)->Text(), "Loop Controls: On");

    // The loop's end handle dragged to the right in the loop row.
    int ls = 0, le = 0;
    ASSERT_TRUE(c.GetLoopEdgePixels(0, ls, le));
    w.dlg->SetSavedState(1, 0);
    w.Drag(QPoint(le, 32), QPoint(le + 30, 32));
    EXPECT_NEAR(c.Marks().Loops().GetLoopEnd(0), w.At(le + 30), 0.05);
    EXPECT_EQ(w.Rules().SelectedLoop(), 0);
    EXPECT_EQ(w.dlg->Saved(), 0);

    // A click in the marker row adds a marker; its handle dragged moves it.
    const int mx = plot.left + 50;
    w.Mouse(QEvent::MouseMove, QPoint(mx, 10));
    w.Mouse(QEvent::MouseButtonPress, QPoint(mx, 10));
    w.Mouse(QEvent::MouseButtonRelease, QPoint(mx, 10));
    ASSERT_EQ(c.Marks().Markers().GetCount(), 1);
    EXPECT_NEAR(c.Marks().Markers().GetMarkerTime(0), w.At(mx), 1e-6);
    int px = 0;
    ASSERT_TRUE(c.GetMarkerPixel(0, px));
    w.Drag(QPoint(px, 10), QPoint(px + 25, 10));
    ASSERT_EQ(c.Marks().Markers().GetCount(), 1);
    EXPECT_NEAR(c.Marks().Markers().GetMarkerTime(0), w.At(px + 25), 0.05);

    // The play head dragged: the position follows, the restart waits for Play.
    const int cx = c.GetCursorPixel();
    w.Drag(QPoint(cx, y), QPoint(plot.left + 250, y));
    EXPECT_NEAR(w.Position(), w.At(plot.left + 250), 0.01);
    EXPECT_EQ(w.Rules().IsRestartPending(), 1);

    // A right click on a loop handle opens the loop menu.
    ASSERT_TRUE(c.GetLoopEdgePixels(0, ls, le));
    w.Mouse(QEvent::MouseMove, QPoint(ls, 32));
    int menuShown = 0;
    std::vector<std::string> items;
    w.dlg->Seams().menuRunner = [&](QMenu* m, int menuId) {
        menuShown = menuId;
        for (QAction* a : m->actions()) {
            items.push_back(a->isSeparator() ? "-" : a->text().toStdString() + "=" + a->data().toString().toStdString());
            if (a->menu())
                for (QAction* s : a->menu()->actions())
                    items.push_back(">" + s->text().toStdString() + "=" + s->data().toString().toStdString());
        }
        return 0;
    };
    w.Mouse(QEvent::MouseButtonPress, QPoint(ls, 32), Qt::RightButton);
    w.Mouse(QEvent::MouseButtonRelease, QPoint(ls, 32), Qt::RightButton);
    EXPECT_EQ(menuShown, 2300);
    EXPECT_EQ(items, (std::vector<std::string>{"&Edit...=2301", "&Delete=2302", "Delete &All=2303", "-",
                                               "&Font Size=", ">8=2304", ">10=2305", ">12=2306", ">14=2307",
                                               ">16=2308"}));
    // Its Delete takes the loop under the mouse; over a marker, Delete All takes the markers.
    w.dlg->OnCommand(2302);
    EXPECT_EQ(c.Marks().Loops().GetCount(), 0);
    ASSERT_TRUE(c.GetMarkerPixel(0, px));
    w.Mouse(QEvent::MouseMove, QPoint(px, 10));
    w.dlg->OnCommand(2303);
    EXPECT_EQ(c.Marks().Markers().GetCount(), 0);
}

// Every shortcut key, on the open song, with what it changes.
TEST(MainWindowPractise, EveryShortcutKeyDoesItsCommand) {
    PractiseWindow w;
    vl4::ui::ScriptedMessageSink quiet;  // the commands that find nothing beep
    std::vector<std::string> dialogs;
    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        dialogs.push_back(d->windowTitle().toStdString());
        return 0;  // cancelled
    };
    auto zoom = [&] { return w.dlg->Label(cmd::ZoomText)->Text().toStdString(); };
    auto loopsText = [&] { return w.dlg->Label(cmd::LoopControlsText)->Text().toStdString(); };
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::function<void()> before;
        std::function<void()> check;
    };
    const std::function<void()> none;
    std::size_t beeps = 0;
    const Step steps[] = {
        {Qt::Key_Space, Qt::NoModifier, none, [&] { EXPECT_EQ(w.player->state, 1); }},  // play
        {Qt::Key_Space, Qt::NoModifier, none, [&] { EXPECT_EQ(w.player->state, 3); }},  // pause
        {Qt::Key_B, Qt::NoModifier, [&] { w.Rules().JumpToPosition(2.0, 0); },
         [&] { EXPECT_EQ(w.Marks().Loops().GetCount(), 0); }},
        {Qt::Key_N, Qt::NoModifier, [&] { w.Rules().JumpToPosition(5.0, 0); },
         [&] {
             ASSERT_EQ(w.Marks().Loops().GetCount(), 1);
             EXPECT_NEAR(w.Marks().Loops().GetLoopStart(0), 2.0, 1e-3);
             EXPECT_NEAR(w.Marks().Loops().GetLoopEnd(0), 5.0, 1e-3);
             EXPECT_EQ(loopsText(), "Loop Controls: On");
         }},
        {Qt::Key_M, Qt::NoModifier, [&] { w.Rules().JumpToPosition(8.0, 0); },
         [&] {
             ASSERT_EQ(w.Marks().Markers().GetCount(), 1);
             EXPECT_NEAR(w.Marks().Markers().GetMarkerTime(0), 8.0, 1e-3);
         }},
        {Qt::Key_H, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 0.0, 1e-3); }},
        {Qt::Key_Right, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 0.1, 0.01); }},
        {Qt::Key_Left, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 0.0, 1e-3) << "the start, not the end"; }},
        {Qt::Key_Left, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), kSongSeconds - 0.1, 0.01); }},
        {Qt::Key_Right, Qt::ShiftModifier, [&] { w.Rules().JumpToPosition(1.0, 0); },
         [&] { EXPECT_NEAR(w.Position(), 1.1, 0.01); }},
        {Qt::Key_Left, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 1.0, 0.01); }},
        {Qt::Key_Semicolon, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 2.0, 0.01); }},  // next loop
        {Qt::Key_Period, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 5.0, 0.01); }},  // its end
        {Qt::Key_Comma, Qt::NoModifier, none, [&] { EXPECT_NEAR(w.Position(), 2.0, 0.01); }},   // its start
        {Qt::Key_L, Qt::NoModifier, [&] { w.Rules().JumpToPosition(9.0, 0); },
         [&] { EXPECT_NEAR(w.Position(), 2.0, 0.01); }},  // the loop before
        {Qt::Key_Up, Qt::NoModifier, none, [&] { EXPECT_EQ(zoom(), "Zoom: 15 seconds"); }},
        {Qt::Key_Down, Qt::NoModifier, none, [&] { EXPECT_EQ(zoom(), "Zoom: 30 seconds"); }},
        {Qt::Key_Z, Qt::NoModifier, none, [&] { EXPECT_EQ(zoom(), "Zoom: All"); }},
        {Qt::Key_Slash, Qt::NoModifier, none, [&] { EXPECT_EQ(loopsText(), "Loop Controls: Off"); }},
        {Qt::Key_Slash, Qt::NoModifier, none, [&] { EXPECT_EQ(loopsText(), "Loop Controls: On"); }},
        // C and V move the marker under the mouse; none there: a beep each.
        {Qt::Key_C, Qt::NoModifier, [&] { beeps = quiet.beeps.size(); },
         [&] { EXPECT_EQ(quiet.beeps.size(), beeps + 1); }},
        {Qt::Key_V, Qt::NoModifier, none, [&] { EXPECT_EQ(quiet.beeps.size(), beeps + 2); }},
        {Qt::Key_Delete, Qt::ShiftModifier, [&] { w.Rules().JumpToPosition(3.0, 0); },
         [&] { EXPECT_EQ(w.Marks().Loops().GetCount(), 0); }},
        {Qt::Key_Delete, Qt::ControlModifier,
         [&] {
             w.Rules().LoopStartAt(10.0);
             w.Rules().LoopEndAt(12.0);
             w.Rules().LoopStartAt(14.0);
             w.Rules().LoopEndAt(16.0);
             ASSERT_EQ(w.Marks().Loops().GetCount(), 2);
         },
         [&] { EXPECT_EQ(w.Marks().Loops().GetCount(), 0); }},
        {Qt::Key_Escape, Qt::NoModifier, [&] { w.Chart().SetSelection(1.0, 2.0, 3); },
         [&] {
             double s = 0, e = 0;
             int part = 0;
             EXPECT_FALSE(w.Chart().GetSelection(s, e, part));
         }},
        {Qt::Key_V, Qt::ShiftModifier, [&] { w.Chart().SetSelection(1.0, 2.0, 3); },
         [&] { EXPECT_EQ(dialogs.back(), "Change Volume"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.mods).toString().toStdString());
        if (step.before) step.before();
        w.Key(step.key, step.mods);
        step.check();
    }
}

// Held arrows step the position by tenths, there and back, without creeping
// short of the tenth (the slider reads the position to within 100 bytes, 0.28 ms here).
TEST(MainWindowPractise, HeldArrowsStepByTenthsThereAndBack) {
    PractiseWindow w;
    auto text = [&] { return w.dlg->Label(cmd::PositionText)->Text().toStdString(); };
    for (int k = 1; k <= 25; ++k) {
        QTest::keyPress(w.dlg.get(), Qt::Key_Right, Qt::NoModifier);  // a held key repeats its press
        ASSERT_NEAR(w.Rules().SliderSeconds(), k * 0.1, 3e-4) << k << " presses forward";
    }
    EXPECT_EQ(text(), "0:02.50 * 0:30.00");
    for (int k = 24; k >= 0; --k) {
        QTest::keyPress(w.dlg.get(), Qt::Key_Left, Qt::NoModifier);
        ASSERT_NEAR(w.Rules().SliderSeconds(), k * 0.1, 3e-4) << "back to " << k << " tenths";
    }
    EXPECT_EQ(text(), "0:00.00 * 0:30.00");
    QTest::keyPress(w.dlg.get(), Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(text(), "0:29.90 * 0:30.00") << "a step back from the start goes round to the end";
}

// Every practising command, as its button or menu item sends it, with the state
// it changes: the values shown and held by the rules, what the player hears, the
// loop and marker lists, zoom, follow mode, channels, play mode and quality.
TEST(MainWindowPractise, EveryPractisingCommandChangesWhatItShould) {
    PractiseWindow w;
    vl4::ui::ScriptedMessageSink quiet;
    auto text = [&](int id) { return w.dlg->Label(id)->Text().toStdString(); };
    auto shown = [&](int id) { return !w.dlg->Control(id)->isHidden(); };
    auto tempoIs = [&](int tempo, const char* shownText) {
        return [&w, &text, tempo, shownText] {
            EXPECT_EQ(w.Rules().GetTempo(), tempo);
            EXPECT_EQ(w.Slider(cmd::TempoSlider)->value(), tempo);
            EXPECT_EQ(text(cmd::TempoText), shownText);
        };
    };
    auto pitchIs = [&](int cents, const char* shownText) {
        return [&w, &text, cents, shownText] {
            EXPECT_EQ(w.Rules().GetPitch(), cents);
            EXPECT_EQ(w.Slider(cmd::PitchSlider)->value(), cents);
            EXPECT_EQ(text(cmd::PitchText), shownText);
        };
    };
    struct Step {
        int id;
        std::function<void()> check;
    };
    const Step steps[] = {
        // Transport and song repeat.
        {cmd::OnPlay, [&] { EXPECT_EQ(w.player->state, 1); }},
        {cmd::OnPause, [&] { EXPECT_EQ(w.player->state, 3); }},
        {cmd::OnPlay, [&] { EXPECT_EQ(w.player->state, 1); }},
        {cmd::OnStop,
         [&] {
             EXPECT_EQ(w.player->state, 0);
             EXPECT_NEAR(w.Position(), 0.0, 1e-6);
         }},
        {cmd::OnRepeatOn, [&] { EXPECT_TRUE(shown(cmd::OnRepeatOff)); }},
        {cmd::OnRepeatOff, [&] { EXPECT_TRUE(shown(cmd::OnRepeatOn)); }},
        // Tempo.
        {cmd::OnTempoDownOne, tempoIs(9900, "Tempo: 99.00%")},
        {cmd::OnTempoDownCent, tempoIs(9899, "Tempo: 98.99%")},
        {cmd::OnTempoUpCent, tempoIs(9900, "Tempo: 99.00%")},
        {cmd::OnTempoUpOne, tempoIs(10000, "Tempo: 100.00%")},
        {cmd::OnTempoPreset1, tempoIs(2000, "Tempo: 20.00%")},
        {cmd::OnTempoPreset5, tempoIs(7500, "Tempo: 75.00%")},
        {cmd::OnTempoReset, tempoIs(10000, "Tempo: 100.00%")},
        // Pitch: steps, intervals (with their sign) and reset.
        {cmd::OnPitchUpOne, pitchIs(100, "Pitch: 1.00")},
        {cmd::OnPitchUpCent, pitchIs(101, "Pitch: 1.01")},
        {cmd::OnPitchDownCent, pitchIs(100, "Pitch: 1.00")},
        {cmd::OnPitchDownOne, pitchIs(0, "Pitch: 0.00")},
        {cmd::OnPitchInterval1, pitchIs(200, "Pitch: 2.00")},
        {cmd::OnPitchInterval5, pitchIs(1200, "Pitch: 12.00")},
        {cmd::OnPitchSignNegative, pitchIs(-1200, "Pitch: -12.00")},
        {cmd::OnPitchInterval3, pitchIs(-500, "Pitch: -5.00")},
        {cmd::OnPitchSignPositive, pitchIs(500, "Pitch: 5.00")},
        {cmd::OnPitchReset, pitchIs(0, "Pitch: 0.00")},
        // Zoom.
        {cmd::OnZoomPreset05, [&] { EXPECT_EQ(text(cmd::ZoomText), "Zoom: 0.5 seconds"); }},
        {cmd::OnZoomPreset10, [&] { EXPECT_EQ(text(cmd::ZoomText), "Zoom: 10 seconds"); }},
        {cmd::ZoomOut, [&] { EXPECT_EQ(text(cmd::ZoomText), "Zoom: 20 seconds"); }},
        {cmd::OnZoomAll, [&] { EXPECT_EQ(text(cmd::ZoomText), "Zoom: All"); }},
        // Follow mode.
        {cmd::OnFollowCentred,
         [&] {
             EXPECT_EQ(w.Chart().GetFollowMode(), 0);
             EXPECT_TRUE(shown(cmd::OnFollowPaged));
         }},
        {cmd::OnFollowPaged,
         [&] {
             EXPECT_EQ(w.Chart().GetFollowMode(), 1);
             EXPECT_TRUE(shown(cmd::OnFollowCentred));
         }},
        // Channels: the visible button of a pair is the one that changes the state.
        {cmd::OnLeftChannelSwitchOff,
         [&] {
             EXPECT_TRUE(w.Rules().IsLeftOff());
             EXPECT_TRUE(shown(cmd::OnLeftChannelSwitchOn));
         }},
        {cmd::OnRightChannelSwitchOff,
         [&] {
             EXPECT_TRUE(w.Rules().IsRightOff());
             EXPECT_FALSE(w.Rules().IsLeftOff());  // at most one channel is off
         }},
        {cmd::OnRightChannelSwitchOn, [&] { EXPECT_FALSE(w.Rules().IsRightOff()); }},
        {cmd::OnLeftChannelSwitchOff, [&] { EXPECT_TRUE(w.Rules().IsLeftOff()); }},
        {cmd::OnLeftChannelSwitchOn,
         [&] {
             EXPECT_FALSE(w.Rules().IsLeftOff());
             EXPECT_TRUE(shown(cmd::OnLeftChannelSwitchOff));
         }},
        // Formant, play mode and quality.
        {cmd::OnFormantOn,
         [&] {
             EXPECT_TRUE(w.Rules().IsFormantOn());
             EXPECT_TRUE(shown(cmd::OnFormantOff));
         }},
        {cmd::OnFormantOff, [&] { EXPECT_FALSE(w.Rules().IsFormantOn()); }},
        {cmd::OnSwitchToTranscribe,
         [&] {
             EXPECT_EQ(w.Rules().GetPlayMode(), practise::kModeTranscribe);
             EXPECT_FALSE(w.dlg->Control(cmd::OnFormantOn)->isEnabled());
         }},
        {cmd::OnSwitchToPerformance,
         [&] {
             EXPECT_EQ(w.Rules().GetPlayMode(), practise::kModePerformance);
             EXPECT_TRUE(w.dlg->Control(cmd::OnFormantOn)->isEnabled());
         }},
        {cmd::OnQualityBest, [&] { EXPECT_EQ(w.Rules().GetProcessingQuality(), practise::kQualityBest); }},
        {cmd::OnQualityPreview, [&] { EXPECT_EQ(w.Rules().GetProcessingQuality(), practise::kQualityPreview); }},
        // Loops and markers.
        {cmd::OnAddMarker, [&] { EXPECT_EQ(w.Marks().Markers().GetCount(), 1); }},
        {cmd::OnLoopControlsOn,
         [&] {
             EXPECT_EQ(text(cmd::LoopControlsText), "Loop Controls: On");
             EXPECT_TRUE(shown(cmd::OnLoopControlsOff));
         }},
        {cmd::OnLoopControlsOff, [&] { EXPECT_EQ(text(cmd::LoopControlsText), "Loop Controls: Off"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        vl4::ui::SendMessage(w.dlg.get(), kWmCommand, static_cast<unsigned>(step.id), 0);
        step.check();
    }

    // The loop buttons make two loops and move over them, from inside the first.
    const std::pair<int, double> made[] = {{cmd::OnLoopCreateStart, 4.0},
                                           {cmd::OnLoopCreateEnd, 8.0},
                                           {cmd::OnLoopCreateStart, 12.0},
                                           {cmd::OnLoopCreateEnd, 16.0}};
    for (const auto& [id, seconds] : made) {
        w.Rules().JumpToPosition(seconds, 0);
        w.dlg->OnCommand(id);
    }
    ASSERT_EQ(w.Marks().Loops().GetCount(), 2);
    EXPECT_EQ(text(cmd::LoopControlsText), "Loop Controls: On");
    w.Rules().JumpToPosition(6.0, 0);
    const std::pair<int, double> jumps[] = {{cmd::OnLoopPrev, 4.0},
                                            {cmd::OnLoopNext, 8.0},
                                            {cmd::OnLoopNextNext, 12.0},
                                            {cmd::OnLoopPrevPrev, 4.0}};
    for (const auto& [id, seconds] : jumps) {
        w.dlg->OnCommand(id);
        EXPECT_NEAR(w.Position(), seconds, 0.01) << id;
    }
    w.dlg->OnCommand(cmd::OnLoopDelete);
    ASSERT_EQ(w.Marks().Loops().GetCount(), 1);
    EXPECT_NEAR(w.Marks().Loops().GetLoopStart(0), 12.0, 1e-3);
}

// The interval sign buttons negate the pitch in force and give it back.
TEST(MainWindowPractise, PitchSignButtonsNegateAndRestoreThePitch) {
    PractiseWindow w;
    w.Rules().SetPitchValue(300);
    struct Step {
        int button;
        int cents;
        bool negativeShown;
        const char* text;
    } steps[] = {{1708, -300, true, "Pitch: -3.00"},
                 {1709, 300, false, "Pitch: 3.00"},
                 {1709, 300, false, "Pitch: 3.00"},
                 {1708, -300, true, "Pitch: -3.00"}};
    for (const Step& s : steps) {
        w.dlg->OnCommand(s.button);
        EXPECT_EQ(w.Slider(1707)->value(), s.cents) << s.button;
        EXPECT_EQ(w.dlg->Label(1704)->Text(), s.text);
        EXPECT_DOUBLE_EQ(w.player->semitones, s.cents / 100.0) << "the player hears the pitch";
        EXPECT_EQ(!w.dlg->Control(1709)->isHidden(), s.negativeShown);
    }
    // A sign of 0 is 0: the sign changes, the pitch stays.
    w.Rules().SetPitchValue(0);
    w.dlg->OnCommand(1709);
    EXPECT_EQ(w.Slider(1707)->value(), 0);
    // The intervals then go up again.
    w.dlg->OnCommand(1710);
    EXPECT_GT(w.Slider(1707)->value(), 0);
}

// Either follow button centres the view on the cursor at once.
TEST(MainWindowPractise, FollowButtonsCentreTheCursorAtOnce) {
    PractiseWindow w;
    w.dlg->OnCommand(1604);  // a 5-second view
    for (int button : {1014, 1015}) {
        w.Rules().JumpToPosition(4.0, 0);
        w.Chart().SetViewWindow(5.0, 1, 20.0);  // the cursor out of view
        w.dlg->OnCommand(button);
        const CChartAxis* time = w.Chart().GetBottomAxis();
        EXPECT_NEAR((time->GetMin() + time->GetMax()) / 2000.0, 4.0, 0.05) << button;  // what the chart shows
        EXPECT_NEAR((time->GetMax() - time->GetMin()) / 1000.0, 5.0, 0.05);
        EXPECT_NEAR(w.Chart().GetPosition(), 4.0, 1e-6);
    }
}

TEST(MainWindowPractise, APeakScanThatFailsSaysSo) {
    PractiseWindow w;
    w.player->noDecodeStream = true;
    EXPECT_EQ(w.dlg->OpenAudioFile(w.root.File("song.wav"), 1, 1, 1), 0);
    ASSERT_FALSE(w.sink.shown.empty());
    EXPECT_EQ(w.sink.shown.back().text, "Failed to Scan the Audio Peaks.");
    EXPECT_EQ(w.sink.shown.back().caption, "Read Error");
}

// Playing in centred follow mode, the view scrolls under a still pointer: the
// loop edge or marker being dragged stays under the pointer.
TEST(MainWindowPractise, ADragFollowsTheViewScrollingUnderAStillPointer) {
    struct Case {
        const char* what;
        int row;  // y in the chart
        std::function<int(PractiseWindow&)> pixel;
        std::function<double(PractiseWindow&)> time;
    };
    const Case cases[] = {
        {"a loop's start", 32,
         [](PractiseWindow& w) {
             int s = 0, e = 0;
             EXPECT_TRUE(w.Chart().GetLoopEdgePixels(0, s, e));
             return s;
         },
         [](PractiseWindow& w) { return w.Marks().Loops().GetLoopStart(0); }},
        {"a marker", 10,
         [](PractiseWindow& w) {
             int x = 0;
             EXPECT_TRUE(w.Chart().GetMarkerPixel(0, x));
             return x;
         },
         [](PractiseWindow& w) { return w.Marks().Markers().GetMarkerTime(0); }},
    };
    // The chart is moved on every tenth tick.
    auto play = [](PractiseWindow& w, double t) {
        for (int i = 0; i < 10; ++i) w.Tick(t);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PractiseWindow w;
        ASSERT_FALSE(w.Rules().LoopStartAt(5.0));
        ASSERT_TRUE(w.Rules().LoopEndAt(6.0));
        ASSERT_EQ(w.Marks().AddMarker("Verse", 5.0), 1);
        w.dlg->OnCommand(1604);  // a 5-second view
        w.dlg->OnCommand(1014);  // centred follow
        w.Rules().JumpToPosition(3.0, 0);
        w.Key(Qt::Key_Space);
        ASSERT_EQ(w.player->state, 1);
        play(w, 3.0);

        const int x = c.pixel(w) + 20;
        w.Mouse(QEvent::MouseMove, QPoint(x - 20, c.row));
        w.Mouse(QEvent::MouseButtonPress, QPoint(x - 20, c.row));
        w.Mouse(QEvent::MouseMove, QPoint(x, c.row));
        const double first = c.time(w);
        EXPECT_NEAR(first, w.At(x), 0.01);
        for (double t : {3.2, 3.4}) {
            play(w, t);
            EXPECT_NEAR(c.time(w), w.At(x), 0.01) << t;
        }
        EXPECT_NEAR(c.time(w), first + 0.4, 0.02);
        w.Mouse(QEvent::MouseButtonRelease, QPoint(x, c.row));
        // Once released, the view scrolls on alone.
        play(w, 3.6);
        EXPECT_NEAR(c.time(w), first + 0.4, 0.02);
    }
}
