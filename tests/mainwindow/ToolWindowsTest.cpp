// The tool windows on the offscreen main window with the real player: each opens
// from its button, the options dialog stores what it confirms, the equaliser and
// vocal stages go onto every new song's output stream, the note finder follows
// clicks on the waveform, and the loop editor stores into the loop.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <thread>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ModalHand.h"
#include "Readability.h"
#include "TestSupport.h"
#include "capture/SnifferEngine.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "engine/TimeStretchPlayer.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/Effects.h"
#include "platform/audio/FakeAudioDevice.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"
#include "tools/DefaultFileLocationsDlg.h"
#include "tools/EditLoopDlg.h"
#include "tools/ToolControls.h"
#include "tools/VeltranoEQProDlg.h"
#include "tools/VeltranoNoteFinderDlg.h"
#include "tools/VocalReductionDlg.h"
#include "widgets/DialogSink.h"

using namespace vl4::mw;

namespace {

constexpr int kRate = 44100;

void WriteTone(const std::string& path, double seconds, double hz) {
    ASSERT_TRUE(vl4::test::WriteStereoWav(path, kRate, static_cast<int>(seconds * kRate), [hz](int i) {
        const double t = double(i) / kRate;
        const float v = static_cast<float>((0.3 + 0.5 * std::fabs(std::sin(M_PI * t))) * std::sin(2 * M_PI * hz * t));
        return std::pair{v, v * 0.7f};
    }));
}

struct ToolWindow {
    vl4::test::TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink sink;
    vl4::audio::FakeAudioDevice device;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    ToolWindow() {
        context.settingsPath = root.File("Veltrano4.ini");
        vl4::test::WriteFile(context.settingsPath,
                             vl4::test::ReadFile(std::string(VL4_TEST_SOURCE_DIR) + "/resources/Veltrano4.ini.template"));
        for (const char* key : {"ProjectFilePath", "AudioFilePath", "ExportFilePath", "SnifferFilePath", "TempFilePath"})
            vl4::sys::WriteProfileString("Veltrano 4", key, root.Path(), context.settingsPath);
        context.untitledWavPath = root.File("Untitled.wav");
        WriteEmptyWav(context.untitledWavPath);
        WriteTone(root.File("song.wav"), 12.0, 220.0);
        WriteTone(root.File("second.wav"), 6.0, 330.0);
        EXPECT_EQ(device.Init({}), vl4::audio::AudioError::Ok);
        vl4::audio::SetDefaultDevice(&device);  // as the audio layer does: the note finder plays there
        MainWindowServices s = fakes.Services();
        s.makePlayer = [this](QObject* owner) { return std::unique_ptr<ISongPlayer>(std::make_unique<CTimeStretchPlayer>(owner, &device)); };
        s.makeToolWindow = MakeProgramToolWindow;
        // The sniffed-media window's engines see no device: no test captures this machine's traffic.
        SetCaptureDeviceSource([] { return std::vector<SCaptureDevice>{}; });
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, s);
        dlg->Seams().menuRunner = [](QMenu*, int) { return 0; };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg->OpenAudioFile(root.File("song.wav"), 1, 1, 1), 1);
        dlg->UpdateControlStates();
    }
    ~ToolWindow() {
        dlg.reset();
        vl4::audio::SetDefaultDevice(nullptr);
    }
    void Click(int id) {
        QWidget* b = dlg->Control(id);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(b->width() / 2, b->height() / 2));
    }
};

// The gains of the four equaliser stages as the chain holds them: a fingerprint of the setting heard.
std::vector<float> BandGains(vl4::audio::EffectChain* chain) {
    std::vector<float> gains;
    for (vl4::audio::StageId id = 1; id < 64; ++id)
        for (int band = 0; band < 31; ++band) {
            vl4::audio::PeakBand b{};
            if (chain->GetBand(id, band, &b)) gains.push_back(b.gainDb);
        }
    return gains;
}

}  // namespace

TEST(MainWindowTools, TheToolWindowsAreTheRealOnesAndOpenFromTheirButtons) {
    ToolWindow w;
    ASSERT_NE(w.dlg->EqDlg(), nullptr);
    ASSERT_NE(w.dlg->VocalDlg(), nullptr);
    ASSERT_NE(w.dlg->NoteFinderDlg(), nullptr);
    EXPECT_FALSE(w.dlg->EqDlg()->isVisible());
    EXPECT_FALSE(w.dlg->VocalDlg()->isVisible());
    EXPECT_FALSE(w.dlg->NoteFinderDlg()->isVisible());
    // The capture windows are hidden stand-ins still.
    ASSERT_NE(w.dlg->ToolWindow(1), nullptr);
    EXPECT_EQ(w.dlg->ToolWindow(1)->objectName(), "SnifferWindowMainDlg");

    // EQ: shown, then hidden by the same button.
    w.Click(1017);
    EXPECT_TRUE(w.dlg->EqDlg()->isVisible());
    w.Click(1017);
    EXPECT_FALSE(w.dlg->EqDlg()->isVisible());

    // Vocals: the strip under its button (its left edge 2 pixels left of the button's), then hidden.
    w.Click(1020);
    EXPECT_EQ(w.dlg->VocalStripVisible(), 1);
    ASSERT_TRUE(w.dlg->VocalDlg()->isVisible());
    QWidget* button = w.dlg->Control(1020);
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(w.dlg->VocalDlg()->pos(), QPoint(below.x() - 2, below.y()));
    w.Click(1020);
    EXPECT_EQ(w.dlg->VocalStripVisible(), 0);
    EXPECT_FALSE(w.dlg->VocalDlg()->isVisible());

    // Options: modal, from its button.
    bool ran = false;
    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        ran = dynamic_cast<CDefaultFileLocationsDlg*>(d) != nullptr;
        return int(QDialog::Rejected);
    };
    w.Click(1021);
    EXPECT_TRUE(ran);
}

TEST(MainWindowTools, OptionsOkStoresAndAppliesTheSettingsCancelStoresNothing) {
    ToolWindow w;
    const std::string folder = w.root.Path();
    // Cancel: nothing changes.
    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        auto* o = static_cast<CDefaultFileLocationsDlg*>(d);
        o->TempoBox(0)->setText("45");
        o->reject();
        return o->result();
    };
    const std::string before = vl4::test::ReadFile(w.context.settingsPath);
    w.dlg->OnCommand(1021);
    EXPECT_EQ(w.context.customTempoValues[0], 20);
    EXPECT_EQ(vl4::test::ReadFile(w.context.settingsPath), before);

    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        auto* o = static_cast<CDefaultFileLocationsDlg*>(d);
        for (int i = 0; i < 5; ++i) o->FolderBox(i)->setText(QString::fromStdString(folder));
        o->Transcribe()->setChecked(true);
        o->AutoPlay()->setChecked(false);
        o->TempoBox(0)->setText("45");
        o->TempoBox(4)->setText("90");
        o->accept();
        return o->result();
    };
    w.dlg->OnCommand(1021);
    EXPECT_EQ(w.context.playModeSetting, '1');
    EXPECT_EQ(w.context.autoPlayOnOpen, 0);
    EXPECT_EQ(w.context.customTempoValues[0], 45);
    EXPECT_EQ(w.context.customTempoValues[4], 90);
    EXPECT_EQ(vl4::sys::GetProfileString("Veltrano 4", "performance_transcribe", "", w.context.settingsPath), "1");
    EXPECT_EQ(vl4::sys::GetProfileString("Veltrano 4", "custom_tempo_values", "", w.context.settingsPath), "45 30 40 50 90");
    EXPECT_EQ(vl4::sys::GetProfileString("Veltrano 4", "AudioFilePath", "", w.context.settingsPath), folder);
    // The tempo preset button now plays 45 %.
    w.dlg->OnCommand(1506);
    EXPECT_EQ(static_cast<QSlider*>(w.dlg->Control(1505))->value(), 4500);
}

TEST(MainWindowTools, EveryOpenPutsTheEqualiserAndVocalStagesOnTheNewOutputStream) {
    ToolWindow w;
    auto* eq = w.dlg->EqDlg();
    vl4::audio::EffectChain* first = w.dlg->Player()->OutputEffects();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Empty());  // the equaliser's four stages
    const std::vector<float> flat = BandGains(first);
    ASSERT_EQ(flat.size(), 62u);  // two 31-band equalisers

    // A preset chosen in the window is heard: the bands change on the stream, and the
    // song's setting outside loops takes it.
    const int index = eq->FindPresetByName("Rock Bass +");
    ASSERT_GE(index, 0);
    auto* list = eq->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    const auto rows = list->findItems("Rock Bass +", Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    list->setCurrentItem(rows[0]);  // the user's choice in the list
    EXPECT_NE(BandGains(first), flat);
    EXPECT_EQ(w.dlg->Marks().GetDefaultName(), "Rock Bass +");
    EXPECT_NE(w.dlg->Marks().GetDefaultEq().ToText(), CEqSettings().ToText());

    // The vocal strip's hook on the stream: level up on the strip, a stage more on the chain.
    w.dlg->VocalDlg()->SetLevelAndRefresh(200, 0);
    EXPECT_EQ(w.dlg->VocalDlg()->GetLevel(), 200);

    // A new song: a new stream, with the stages again and the setting in force at its start (Flat).
    ASSERT_EQ(w.dlg->OpenAudioFile(w.root.File("second.wav"), 1, 1, 1), 1);
    vl4::audio::EffectChain* second = w.dlg->Player()->OutputEffects();
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->Empty());
    EXPECT_EQ(BandGains(second).size(), 62u);
    eq->ApplyPresetByIndex(index, 1, 0);
    EXPECT_NE(BandGains(second), flat);
}

TEST(MainWindowTools, TheStripsMoveAndTheEqualisersBypassReachTheSong) {
    ToolWindow w;
    auto levelAt = [&](double t) {
        int pitch = 0, tempo = 0, level = -1, index = -1;
        std::string name;
        CEqSettings eq;
        w.dlg->Marks().GetSettingsAt(t, pitch, tempo, name, eq, level, index);
        return level;
    };
    ASSERT_EQ(levelAt(1.0), 0);

    // A user's move of the strip's slider, ended: the song's setting takes the level, as a step.
    w.dlg->SetSavedState(1, 0);
    CVocalReductionDlg* strip = w.dlg->VocalDlg();
    strip->Slider()->setSliderPosition(256 - 90);
    strip->OnSliderNotify(vl4::tools::kTbCodeThumbTrack);
    strip->OnSliderNotify(vl4::tools::kTbCodeEndTrack);
    EXPECT_EQ(levelAt(1.0), 90);
    EXPECT_EQ(w.dlg->Saved(), 0);
    w.dlg->Undo();
    EXPECT_EQ(levelAt(1.0), 0);

    // Bypass on flattens what is heard; off again, the song's setting at the position is heard.
    auto* eq = w.dlg->EqDlg();
    vl4::audio::EffectChain* chain = w.dlg->Player()->OutputEffects();
    const std::vector<float> flat = BandGains(chain);
    auto* list = eq->findChild<QListWidget*>();
    list->setCurrentItem(list->findItems("All -10db", Qt::MatchExactly).value(0));
    ASSERT_EQ(w.dlg->Marks().GetDefaultName(), "All -10db");
    const std::vector<float> chosen = BandGains(chain);
    ASSERT_NE(chosen, flat);
    eq->findChild<QAbstractButton*>("ctl9309")->click();
    EXPECT_EQ(BandGains(chain), flat);
    eq->findChild<QAbstractButton*>("ctl9308")->click();
    EXPECT_EQ(BandGains(chain), chosen);
}

TEST(MainWindowTools, NoteFinderModeFollowsTheWaveformAndKeepsItsLength) {
    ToolWindow w;
    auto* nf = w.dlg->NoteFinderDlg();
    w.Click(1033);
    EXPECT_EQ(w.dlg->NoteFinderMode(), 1);
    EXPECT_TRUE(nf->isVisible());
    EXPECT_FALSE(w.dlg->Control(1033)->isVisible());
    EXPECT_TRUE(w.dlg->Control(1034)->isVisible());
    EXPECT_FALSE(w.dlg->Control(1300)->isEnabled());  // the main window's controls are off
    EXPECT_EQ(nf->SampleRate(), kRate);
    EXPECT_EQ(nf->DurationFrames(), 22050);  // 0.5 s
    EXPECT_EQ(nf->StartFrame(), 0);
    EXPECT_NE(nf->Stream(), nullptr);

    // A click on the plot moves the segment's start there (and the play position).
    CChartCtrl* chart = w.dlg->Chart();
    const ChartRect& plot = chart->GetPlottingRect();
    const int x = (plot.left + plot.right) / 2, y = (plot.top + plot.bottom) / 2;
    const double t = chart->GetBottomAxis()->ScreenToValue(x) / 1000.0;
    ASSERT_GT(t, 1.0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), chart->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &press);
    EXPECT_EQ(nf->StartFrame(), static_cast<int>(kRate * t));
    EXPECT_NEAR(w.dlg->Rules()->SliderSeconds(), t, 0.01);
    // A click in the band above the plot (loops and markers) does nothing.
    const int before = nf->StartFrame();
    const int xLeft = plot.left + 5;
    QMouseEvent above(QEvent::MouseButtonPress, QPointF(xLeft, plot.top - 3), chart->mapToGlobal(QPointF(xLeft, plot.top - 3)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &above);
    EXPECT_EQ(nf->StartFrame(), before);

    // Off from the finder's own Close: the length is kept for the next time.
    nf->SetDuration(0.25);
    nf->reject();
    EXPECT_EQ(w.dlg->NoteFinderMode(), 0);
    EXPECT_FALSE(nf->isVisible());
    EXPECT_EQ(nf->Stream(), nullptr);
    EXPECT_TRUE(w.dlg->Control(1033)->isVisible());
    EXPECT_TRUE(w.dlg->Control(1300)->isEnabled());
    EXPECT_DOUBLE_EQ(w.dlg->NoteFinderSeconds(), 0.25);
    w.dlg->OnCommand(1033);
    EXPECT_EQ(nf->DurationFrames(), 11025);
    w.dlg->OnCommand(1034);
    EXPECT_FALSE(nf->isVisible());
}

TEST(MainWindowTools, LoopEditButtonEditsTheLoopAtThePosition) {
    ToolWindow w;
    CPlaybackRules& r = *w.dlg->Rules();
    // No loop at the position: a beep, no dialog.
    int dialogs = 0;
    w.dlg->Seams().dialogRunner = [&](QDialog*) {
        ++dialogs;
        return int(QDialog::Rejected);
    };
    w.dlg->OnCommand(1800);  // loop controls on
    w.dlg->OnCommand(1808);
    EXPECT_EQ(dialogs, 0);

    r.JumpToPosition(2.0, 0);
    w.dlg->OnCommand(1802);
    r.JumpToPosition(5.0, 0);
    w.dlg->OnCommand(1803);
    ASSERT_EQ(w.dlg->Marks().Loops().GetCount(), 1);
    r.JumpToPosition(3.0, 0);
    w.dlg->Seams().dialogRunner = [&](QDialog* d) {
        ++dialogs;
        auto* e = dynamic_cast<CEditLoopDlg*>(d);
        if (!e) return int(QDialog::Rejected);
        e->m_label = "Solo";
        e->m_repeatCount = 3;
        e->m_pitch = 1.15;
        e->QDialog::accept();
        return int(QDialog::Accepted);
    };
    w.dlg->OnCommand(1808);
    EXPECT_EQ(dialogs, 1);
    const SLoopRecord* loop = w.dlg->Marks().Loops().GetLoop(0);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->name, "Solo");
    EXPECT_EQ(loop->repeatCount, 3);
    EXPECT_EQ(loop->pitch, 115);
    EXPECT_NEAR(loop->start, 2.0, 0.01);
    EXPECT_NEAR(loop->end, 5.0, 0.01);
    EXPECT_EQ(w.dlg->Saved(), 0);  // a project step
}

TEST(MainWindowTools, ExitAsksAboutUnsavedEqualiserPresets) {
    ToolWindow w;
    w.dlg->EqDlg()->m_presetsSaved = 0;
    w.sink.QueueAnswer(vl4::ui::mb::kIdNo);
    w.dlg->ExitProgram();
    ASSERT_FALSE(w.sink.shown.empty());
    EXPECT_NE(w.sink.shown.back().text.find("The EQ has Presets"), std::string::npos);
    EXPECT_FALSE(w.dlg->Ended());
    w.sink.QueueAnswer(vl4::ui::mb::kIdYes);
    w.dlg->ExitProgram();
    EXPECT_TRUE(w.dlg->Ended());
}

// A loop with its own vocal level, played once and then on at the song's level (none):
// the level the strip mixes changes at the loop's end frame, and the strip shows it
// once that frame is heard, not when the player asked what follows (well before).
TEST(MainWindowTools, ALoopsVocalLevelGivesWayAtItsEndFrameAndTheStripFollowsWhenItIsHeard) {
    ToolWindow w;
    CPlaybackRules& rules = *w.dlg->Rules();
    rules.LoopStartAt(1.0);
    ASSERT_TRUE(rules.LoopEndAt(1.6));
    w.dlg->Marks().EditLoops().GetLoop(0)->repeatCount = 0;  // one pass, then on
    w.dlg->Marks().EditLoops().GetLoop(0)->vrLevel = 128;
    w.dlg->Player()->SetVolume(1.0f);
    rules.JumpToPosition(1.0, 0);
    const auto startFrame = static_cast<std::int64_t>(rules.SliderBytes() / 8);
    w.dlg->OnCommand(1300);  // play
    auto* player = dynamic_cast<CTimeStretchPlayer*>(w.dlg->Player());
    ASSERT_NE(player, nullptr);
    CVocalReductionDlg* strip = w.dlg->VocalDlg();
    const auto playedFrom = static_cast<std::int64_t>(w.device.FramesMixed());
    // At 100 % the loop's end frame is heard this many frames after the start.
    const std::int64_t seam = playedFrom + static_cast<std::int64_t>(1.6 * kRate) - startFrame;
    std::int64_t shownOff = -1;
    constexpr std::size_t kStep = 64;
    while (static_cast<std::int64_t>(w.device.FramesMixed()) < seam + kRate / 2) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        auto* out = player->OutputStream();
        while (std::chrono::steady_clock::now() < end && !player->FeederFinished() &&
               out->QueuedBytes() < kStep * static_cast<std::size_t>(out->BytesPerFrame()))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        w.device.Advance(kStep);
        vl4::ui::SendMessage(w.dlg.get(), WM_PLAYER_NOTIFY, practise::PLAYER_TICK, 0);
        QCoreApplication::processEvents();
        if (shownOff < 0 && strip->LabelText() == QStringLiteral(" Off "))
            shownOff = static_cast<std::int64_t>(w.device.FramesMixed());
    }
    w.dlg->OnCommand(1302);  // stop
    // The left channel: L - 0.7 L mixed at level 128 (a fortieth of the tone's level) in
    // the loop, the tone itself after it (past the seam's 4 ms fade).
    const auto& played = w.device.Output();
    auto peak = [&](std::int64_t from, std::int64_t to) {
        float m = 0.0f;
        for (std::int64_t f = from; f < to; ++f) m = std::max(m, std::fabs(played[static_cast<std::size_t>(f) * 2]));
        return m;
    };
    const std::int64_t fade = kRate * 5 / 1000;
    EXPECT_LT(peak(playedFrom + fade, seam - fade), 0.07f) << "the loop's last frames at the song's level";
    EXPECT_GT(peak(seam + fade, seam + fade + kRate / 100), 0.2f) << "the song's level late after the loop";
    // The strip shows the song's level once the end frame has been heard (a step or two later).
    EXPECT_GE(shownOff, seam);
    EXPECT_LE(shownOff, seam + static_cast<std::int64_t>(3 * kStep));
}

// The boxes of the main window and of each window it opens, and those windows'
// own texts, on the desktop: every text stands out from what it is drawn on
// (4.5:1 at least), the folder dialog of the options included.
TEST(MainWindowTools, EveryWindowsMessageBoxesAndDialogsCanBeRead) {
    ToolWindow w;
    w.dlg->show();
    const vl4::test::TextContrast mainBox = vl4::test::MessageBoxContrast(w.dlg.get());
    EXPECT_GE(mainBox.ratio, 4.5) << "main window: " << mainBox.where;
    SOptionsValues values;
    CDefaultFileLocationsDlg options(w.dlg.get(), values, w.context.settingsPath);
    const std::pair<const char*, QWidget*> windows[] = {{"equaliser", w.dlg->EqDlg()},
                                                        {"vocal reduction", w.dlg->VocalDlg()},
                                                        {"note finder", w.dlg->NoteFinderDlg()},
                                                        {"sniffed media", w.dlg->ToolWindow(1)},
                                                        {"options", &options}};
    for (const auto& [name, window] : windows) {
        SCOPED_TRACE(name);
        window->show();
        QCoreApplication::processEvents();
        const vl4::test::TextContrast own = vl4::test::LeastTextContrast(window);
        if (const char* shot = std::getenv("VL4_SHOT_FOLDER")) window->grab().save(QString("%1/%2.png").arg(shot, name));
        EXPECT_GE(own.ratio, 4.5) << own.where;
        const vl4::test::TextContrast box = vl4::test::MessageBoxContrast(window);
        EXPECT_GE(box.ratio, 4.5) << box.where;
        window->hide();
    }
    // A folder dialog from the options, as its browse buttons open it.
    vl4::test::TextContrast folder{0.0, "no folder dialog was shown"};
    std::filesystem::create_directories(w.root.File("Songs of this year"));
    vl4::test::ModalHand hand;
    hand.When<QFileDialog>([&](QFileDialog* d) {
        // Its list shows the folder's folder (read on a thread of its own).
        auto* list = d->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (list && list->model()->rowCount(list->rootIndex()) == 0 && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        folder = vl4::test::LeastTextContrast(d);
        if (const char* shot = std::getenv("VL4_SHOT_FOLDER")) d->grab().save(QString("%1/options-folder.png").arg(shot));
        d->reject();
    });
    vl4::ui::DialogSink* before = &vl4::ui::CurrentDialogSink();
    vl4::ui::SetDialogSink(nullptr);
    vl4::ui::AskFolder(&options, "Pick a folder", w.root.Path());
    vl4::ui::SetDialogSink(before);
    EXPECT_GE(folder.ratio, 4.5) << folder.where;
}
