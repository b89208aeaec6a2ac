// The main window's commands in one place: each command id, or run of ids, once,
// with the window member it runs and, for a menu item, the text the menu shows.
// Clicks, menu choices and keys all arrive through OnCommand, which looks here;
// the menus are lists of ids that take their texts from here.
#include <QMenu>

#include "mainwindow/Veltrano4Dlg.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"
#include "songfiles/EditCommands.h"

using vl4::mw::CommandEntry;

namespace {

using Run = CommandEntry::Run;

// A button or key: no menu item.
CommandEntry Cmd(int id, Run run) { return {id, id, {}, run}; }
// A menu item; `run` null: a title that runs nothing (shown greyed).
CommandEntry Item(int id, const char* text, Run run) { return {id, id, {text}, run}; }
// A run of ids with one handler, told the id; `texts` one per id when they are menu items.
CommandEntry Ids(int first, int last, std::vector<const char*> texts, Run run) {
    // Texts are matched to ids by their distance from `first`, so they must stand in id order.
    // With an empty list MenuText returns an empty string for the whole run.
    return {first, last, std::move(texts), run};
}

// The separator in a menu's list of ids.
constexpr int kSeparator = 0;

}  // namespace

// Built on the first call and then shared by all windows, which is why the handlers take the
// window as an argument instead of capturing one. FindCommand stops at the first entry whose range
// holds the id, so ranges must not overlap: the earlier entry would hide the later one.
const std::vector<CommandEntry>& CVeltrano4Dlg::CommandTable() {
    using D = CVeltrano4Dlg;
    using R = CPlaybackRules;
    using namespace practise;
    // Handlers of a run turn the id into a value by its distance from a base id: two above
    // OnFontSize8 gives 8 + 2 * 2 = 12. The ids of a run must therefore stay consecutive and in
    // the order the handler expects; an id inserted in the middle shifts the values after it. The
    // mono conversions count from MixdownToMono, not from the first id of their own run, so the
    // place of that id matters as well.
    static const std::vector<CommandEntry> table = {
        // Title bar.
        Cmd(cmd::OnNewWindow, [](D& d, int) { d.StartNewWindow({}); }),
        Cmd(cmd::OnMinimize, [](D& d, int) { d.showMinimized(); }),
        Cmd(cmd::OnMaximize, [](D& d, int) { d.OnMaximize(); }),
        Cmd(cmd::OnRestore, [](D& d, int) { d.OnRestore(); }),
        Cmd(cmd::OnExit, [](D& d, int) { d.ExitProgram(); }),

        // Toolbar.
        Cmd(cmd::OnFileButton, [](D& d, int) { d.ShowToolbarMenu(cmd::FileMenu, cmd::OnFileButton); }),
        Cmd(cmd::OnExportButton, [](D& d, int) { d.ShowToolbarMenu(cmd::ExportMenu, cmd::OnExportButton); }),
        Cmd(cmd::OnStartFerrovane, [](D& d, int) { d.StartFerrovane(); }),
        Cmd(cmd::OnRipCd, [](D& d, int) { d.OnRipCd(); }),
        Cmd(cmd::OnRecord, [](D& d, int) { d.OnRecord(); }),
        Cmd(cmd::OnEditButton, [](D& d, int) { d.ShowToolbarMenu(cmd::EditMenu, cmd::OnEditButton); }),
        Cmd(cmd::Undo, [](D& d, int) { d.Undo(); }),
        Cmd(cmd::Redo, [](D& d, int) { d.Redo(); }),
        Cmd(cmd::OnFollowCentred, [](D& d, int) { d.SetFollowMode(0); }),
        Cmd(cmd::OnFollowPaged, [](D& d, int) { d.SetFollowMode(1); }),
        Cmd(cmd::OnAddMarker, [](D& d, int) { d.WithSongRules(&R::OnAddMarker); }),
        Cmd(cmd::OnToggleEq, [](D& d, int) { d.OnToggleEq(); }),
        Cmd(cmd::OnShowLyrapane, [](D& d, int) { d.ShowLyrapane(); }),
        Cmd(cmd::OnSnifferButton, [](D& d, int) { d.ShowToolbarMenu(cmd::SnifferMenu, cmd::OnSnifferButton); }),
        Cmd(cmd::OnToggleVocalReduction, [](D& d, int) { d.OnToggleVocalReduction(); }),
        Cmd(cmd::OnOptions, [](D& d, int) { d.OnOptions(); }),
        Cmd(cmd::OnHelpButton, [](D& d, int) { d.ShowToolbarMenu(cmd::HelpMenu, cmd::OnHelpButton); }),

        // Channels, play mode, formant, note finder.
        Ids(cmd::OnLeftChannelSwitchOn, cmd::OnRightChannelSwitchOff, {},
            [](D& d, int id) { d.WithSongRules([id](R& r) { r.OnChannelSwitch(id); }); }),
        Cmd(cmd::OnSwitchToTranscribe, [](D& d, int) { d.SwitchPlayMode(true); }),
        Cmd(cmd::OnSwitchToPerformance, [](D& d, int) { d.SwitchPlayMode(false); }),
        Cmd(cmd::OnFormantOn, [](D& d, int) { d.WithSongRules(&R::OnFormantOn); }),
        Cmd(cmd::OnFormantOff, [](D& d, int) { d.WithSongRules(&R::OnFormantOff); }),
        Cmd(cmd::OnNoteFinderOn, [](D& d, int) { d.OnNoteFinderOn(); }),
        Cmd(cmd::OnNoteFinderOff, [](D& d, int) { d.OnNoteFinderOff(); }),

        // Transport and song repeat.
        Cmd(cmd::OnPlay, [](D& d, int) { d.OnPlay(); }),
        Cmd(cmd::OnPause, [](D& d, int) { d.OnPause(); }),
        Cmd(cmd::OnStop, [](D& d, int) { d.OnStop(); }),
        Cmd(cmd::OnRepeatOn, [](D& d, int) { d.SwapPair(cmd::OnRepeatOn, cmd::OnRepeatOff); }),
        Cmd(cmd::OnRepeatOff, [](D& d, int) { d.SwapPair(cmd::OnRepeatOff, cmd::OnRepeatOn); }),

        // Tempo.
        Cmd(cmd::OnTempoDownOne, [](D& d, int) { d.WithSongRules([](R& r) { r.StepTempo(kStepDownOne); }); }),
        Cmd(cmd::OnTempoDownCent, [](D& d, int) { d.WithSongRules([](R& r) { r.StepTempo(kStepDownCent); }); }),
        Cmd(cmd::OnTempoUpCent, [](D& d, int) { d.WithSongRules([](R& r) { r.StepTempo(kStepUpCent); }); }),
        Cmd(cmd::OnTempoUpOne, [](D& d, int) { d.WithSongRules([](R& r) { r.StepTempo(kStepUpOne); }); }),
        Ids(cmd::OnTempoPreset1, cmd::OnTempoPreset5, {}, [](D& d, int id) {
            // The distance from the first preset is the array index, so an id two above
            // OnTempoPreset1 reads entry 2. The number is copied into the inner handler, which
            // converts it with CustomTempo and runs only if WithSongRules finds an open song.
            const int tempo = d.m_context.customTempoValues[static_cast<std::size_t>(id - cmd::OnTempoPreset1)];
            d.WithSongRules([tempo](R& r) { r.SetTempoValue(CustomTempo(tempo)); });
        }),
        Cmd(cmd::OnTempoReset, [](D& d, int) { d.WithSongRules([](R& r) { r.SetTempoValue(kTempoNormal); }); }),

        // Zoom.
        Ids(cmd::OnZoomPreset05, cmd::OnZoomPreset50, {}, [](D& d, int id) { d.ZoomToPreset(id - cmd::OnZoomPreset05); }),
        Cmd(cmd::OnZoomAll, [](D& d, int) { d.ZoomToAll(); }),
        Cmd(cmd::ZoomOut, [](D& d, int) { d.StepZoom(false); }),

        // Pitch.
        Cmd(cmd::OnPitchDownOne, [](D& d, int) { d.WithSongRules([](R& r) { r.StepPitch(kStepDownOne); }); }),
        Cmd(cmd::OnPitchDownCent, [](D& d, int) { d.WithSongRules([](R& r) { r.StepPitch(kStepDownCent); }); }),
        Cmd(cmd::OnPitchUpCent, [](D& d, int) { d.WithSongRules([](R& r) { r.StepPitch(kStepUpCent); }); }),
        Cmd(cmd::OnPitchUpOne, [](D& d, int) { d.WithSongRules([](R& r) { r.StepPitch(kStepUpOne); }); }),
        Cmd(cmd::OnPitchSignNegative, [](D& d, int) { d.SetPitchSign(-1); }),
        Cmd(cmd::OnPitchSignPositive, [](D& d, int) { d.SetPitchSign(1); }),
        Ids(cmd::OnPitchInterval1, cmd::OnPitchInterval5, {},
            [](D& d, int id) { d.SetPitchInterval(id - cmd::OnPitchInterval1); }),
        Cmd(cmd::OnPitchReset, [](D& d, int) { d.WithSongRules([](R& r) { r.SetPitchValue(0); }); }),

        // Loops.
        Cmd(cmd::OnLoopControlsOn, [](D& d, int) { d.WithSongRules(&R::OnLoopControlsOn); }),
        Cmd(cmd::OnLoopControlsOff, [](D& d, int) { d.WithSongRules(&R::OnLoopControlsOff); }),
        Cmd(cmd::OnLoopCreateStart, [](D& d, int) { d.WithSongRules(&R::OnLoopCreateStart); }),
        Cmd(cmd::OnLoopCreateEnd, [](D& d, int) { d.WithSongRules(&R::OnLoopCreateEnd); }),
        Cmd(cmd::OnLoopPrev, [](D& d, int) { d.WithSongRules(&R::OnLoopPrev); }),
        Cmd(cmd::OnLoopNext, [](D& d, int) { d.WithSongRules(&R::OnLoopNext); }),
        Cmd(cmd::OnLoopPrevPrev, [](D& d, int) { d.WithSongRules(&R::OnLoopPrevPrev); }),
        Cmd(cmd::OnLoopNextNext, [](D& d, int) { d.WithSongRules(&R::OnLoopNextNext); }),
        Cmd(cmd::OnLoopEdit, [](D& d, int) { d.EditLoopAtPosition(); }),
        Cmd(cmd::OnLoopDelete, [](D& d, int) { d.WithSongRules(&R::OnLoopDelete); }),

        // FILE menu and the recent-files menu.
        Item(cmd::OnFileNewWindow, "Open &New Window\tCtrl-N", [](D& d, int) { d.StartNewWindow({}); }),
        Item(cmd::OnFileOpen, "&Open Audio/Project File...\tCtrl-O", [](D& d, int) { d.OnFileOpen(); }),
        Item(cmd::SaveProject, "&Save Project\tCtrl-S", [](D& d, int) { d.SaveProject(0); }),
        Item(cmd::SaveProjectAs, "Save Project &As...", [](D& d, int) { d.SaveProject(1); }),
        Item(cmd::OnFileClose, "&Close", [](D& d, int) { d.CloseFile(); }),
        Item(cmd::OnFileExit, "E&xit", [](D& d, int) { d.ExitProgram(); }),
        Item(cmd::RecentNone, "(none)", nullptr),
        Item(cmd::RecentMenuTitle, "Recently Opened Files", nullptr),
        Ids(cmd::OnRecentFile1, cmd::OnRecentFile10, {}, [](D& d, int id) { d.OnRecentFile(id); }),

        // EXPORT menu (the loop item's text names the loop: MakeMenu writes it).
        Ids(cmd::OnExportLoop, cmd::OnExportSong, {nullptr, "&All Loops", "Entire &Song"},
            [](D& d, int id) { d.OnExport(id); }),
        Item(cmd::OnPortableProject, "Por&table Veltrano Project", [](D& d, int) { d.OnPortableProject(); }),

        // EDIT menu.
        Item(cmd::EditCut, "Cu&t\tCtrl+X", [](D& d, int) { d.Edits().Cut(); }),
        Item(cmd::EditCopy, "&Copy\tCtrl+C", [](D& d, int) { d.Edits().Copy(); }),
        Item(cmd::EditPaste, "&Paste\tCtrl+V", [](D& d, int) { d.Edits().Paste(); }),
        Item(cmd::DeleteSelection, "&Delete\tDel", [](D& d, int) { d.Edits().DeleteSelection(); }),
        Item(cmd::InsertSilence, "Insert &Silence\tShift+S", [](D& d, int) { d.Edits().InsertSilence(); }),
        Item(cmd::SilenceSelection, "Si&lence Highlighted Section\tShift+L",
             [](D& d, int) { d.Edits().SilenceSelection(); }),
        Item(cmd::ChangeVolume, "Change &Volume\tShift+V", [](D& d, int) { d.Edits().ChangeVolume(); }),
        Item(cmd::FadeIn, "Fade &In\tShift+I", [](D& d, int) { d.Edits().FadeIn(); }),
        Item(cmd::FadeOut, "Fade &Out\tShift+O", [](D& d, int) { d.Edits().FadeOut(); }),
        Item(cmd::MixdownToMono, "Mi&xdown Stereo to Mono File", [](D& d, int) { d.Edits().MixdownToMono(); }),
        Ids(cmd::MonoToLeftChannel, cmd::MonoToBothChannels,
            {"Put Mono Audio in &Left Channel", "Put Mono Audio in &Right Channel", "Put Mono Audio in &Both Channels"},
            [](D& d, int id) { d.Edits().ConvertMonoToStereo(id - cmd::MixdownToMono); }),
        Ids(cmd::SampleRate11025, cmd::SampleRate96000,
            {"11,025 Hz", "22,050 Hz", "44,100 Hz", "48,000 Hz", "88,200 Hz", "96,000 Hz"},
            [](D& d, int id) { d.Edits().ChangeSampleRate(kEditMenuRates[id - cmd::SampleRate11025]); }),

        // The chart's menu of the loop or marker under the mouse.
        Item(cmd::OnMenuEdit, "&Edit...", [](D& d, int) { d.EditChartMenuTarget(); }),
        Item(cmd::OnMenuDelete, "&Delete", [](D& d, int) { d.DeleteChartMenuTarget(false); }),
        Item(cmd::OnMenuDeleteAll, "Delete &All", [](D& d, int) { d.DeleteChartMenuTarget(true); }),
        Ids(cmd::OnFontSize8, cmd::OnFontSize16, {"8", "10", "12", "14", "16"},
            [](D& d, int id) { d.SetChartFontSize(8 + 2 * (id - cmd::OnFontSize8)); }),

        // SNIFFER menu.
        Item(cmd::OnToggleSnifferMain, "&Main Sniffer", [](D& d, int) { d.ToggleToolWindow(kSniffedMediaWindow); }),
        Item(cmd::OnToggleSnifferYouTube, "&YouTube Sniffer",
             [](D& d, int) { d.ToggleToolWindow(kVideoPageWindow); }),

        // HELP menu.
        Ids(cmd::OnQuickStartGuide, cmd::OnHelpDesk,
            {"&Quick Start Guide", "&User Guide", "&Training Videos", "&Help Desk"},
            [](D& d, int id) { d.ShowHelpPage(id); }),
        Item(cmd::OnHelpAbout, "&About Veltrano...", [](D& d, int) { d.OnHelpAbout(); }),

        // The quality menu.
        Item(cmd::QualityMenuTitle, "Processing Quality", nullptr),
        Ids(cmd::OnQualityPreview, cmd::OnQualityBest, {"&Preview", "&Good", "Be&tter", "&Best"}, [](D& d, int id) {
            // Needs the rules object but no open song, unlike the commands that go through
            // WithSongRules. The id's distance from OnQualityPreview is added to kQualityPreview,
            // so the menu ids and the quality values must run in the same order; MakeMenu uses the
            // same sum to tick the current quality.
            if (d.m_rules) d.m_rules->SetProcessingQuality(kQualityPreview + id - cmd::OnQualityPreview);
        }),

        // Key-only commands.
        Cmd(cmd::ToggleCaptureLog, [](D& d, int) { d.ToggleCaptureLog(); }),
        Cmd(cmd::ClearSelection, [](D& d, int) { d.ClearChartSelection(); }),
        Cmd(cmd::NudgeBack, [](D& d, int) { d.WithSongRules([](R& r) { r.NudgeBack(kNudgeSeconds); }); }),
        Cmd(cmd::NudgeForward, [](D& d, int) { d.WithSongRules([](R& r) { r.NudgeForward(kNudgeSeconds); }); }),
        Cmd(cmd::ZoomIn, [](D& d, int) { d.StepZoom(true); }),
        Cmd(cmd::DeleteAllLoops, [](D& d, int) { d.WithSongRules(&R::DeleteAllLoops); }),
        Cmd(cmd::NudgeTargetBack, [](D& d, int) {
            // The hover position is passed by address while it is set and as null otherwise.
            // Capturing the window by reference is fine because WithSongRules runs the work before
            // it returns.
            d.WithSongRules([&d](R& r) { r.NudgeTargetBack(d.m_chartHoverSet ? &d.m_chartHover : nullptr); });
        }),
        Cmd(cmd::NudgeTargetForward, [](D& d, int) {
            // The hover test is made when the work runs, as for the backward nudge, so both
            // directions act on the same target.
            d.WithSongRules([&d](R& r) { r.NudgeTargetForward(d.m_chartHoverSet ? &d.m_chartHover : nullptr); });
        }),
        Cmd(cmd::JumpToStart, [](D& d, int) { d.WithSongRules([](R& r) { r.JumpToPosition(0.0, 3); }); }),
        Cmd(cmd::AddMarkerKey, [](D& d, int) { d.WithSongRules(&R::AddMarkerKey); }),
    };
    return table;
}

// Both ends of a range count as inside, so a single command is a range with first equal to last.
// The pointer leads into the static table and stays valid while the program runs.
const CommandEntry* CVeltrano4Dlg::FindCommand(int id) {
    for (const CommandEntry& c : CommandTable())
        if (id >= c.first && id <= c.last) return &c;
    // An id without an entry is a normal result: MenuText turns it into an empty text and MakeMenu
    // into a greyed item, so other callers must test for null too.
    return nullptr;
}

// Gives an empty string for an unknown id, for an id past the end of its entry's texts and for a
// null text. In the export run, distance 0 holds null and gives an empty string, while distance 1
// gives "&All Loops".
QString CVeltrano4Dlg::MenuText(int id) {
    const CommandEntry* c = FindCommand(id);
    // The 0 for a missing entry is a placeholder; the return line tests the entry before it uses
    // the index.
    const std::size_t i = c ? static_cast<std::size_t>(id - c->first) : 0;
    return c && i < c->texts.size() && c->texts[i] ? QString::fromUtf8(c->texts[i]) : QString();
}

// The gate for commands that need a song: the work is dropped without a message unless the rules
// and the player exist and the player has a song open. The work runs at once, so it may refer to
// the caller's locals. A member such as &R::OnAddMarker can be passed directly, as std::function
// calls it on the rules object.
void CVeltrano4Dlg::WithSongRules(const std::function<void(CPlaybackRules&)>& work) {
    if (m_rules && m_pPlayer && m_pPlayer->IsOpen()) work(*m_rules);
}

// ------------------------------------------------------------------ menus

QMenu* CVeltrano4Dlg::MakeMenu(int menuId) {
    // The window is the parent, so a menu that the caller does not delete lives until the window
    // goes. Submenus made through `sub` are children of this menu and are deleted with it.
    auto* m = new QMenu(this);
    // An item that runs nothing is a title and shows greyed.
    auto add = [](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            // The separator mark is 0 and is tested before any lookup, so a command with id 0
            // could not be shown in a menu.
            if (id == kSeparator) {
                menu->addSeparator();
                continue;
            }
            // A tab in the text splits the label from the key shown at the right edge. QMenu just
            // displays that part and binds no key, so a changed shortcut has to be changed in the
            // key handling as well as in the text.
            QAction* a = menu->addAction(MenuText(id));
            // The id travels with the action, so code that holds the finished menu can tell which
            // command an item stands for; the quality ticks below depend on it.
            a->setData(id);
            const CommandEntry* c = FindCommand(id);
            // A missing table entry is greyed like a title, so a listed id that was left out of
            // the table shows as a blank item that cannot be chosen.
            if (!c || !c->run) a->setEnabled(false);
        }
    };
    // The title is passed as UTF-8, like the texts in the table. Submenu titles are written in the
    // cases below because they have no command id of their own.
    auto sub = [m](const char* title) { return m->addMenu(QString::fromUtf8(title)); };
    switch (menuId) {
        case cmd::FileMenu:
            add(m, {cmd::OnFileNewWindow, cmd::OnFileOpen, cmd::SaveProject, cmd::SaveProjectAs, cmd::OnFileClose,
                    kSeparator});
            // The recent files go into a submenu here and straight into the menu for RecentMenu;
            // the same filler serves both because it is handed the menu to fill.
            FillRecentMenu(sub("&Recently Opened Files..."));
            add(m, {kSeparator, cmd::OnFileExit});
            break;
        case cmd::RecentMenu:
            add(m, {cmd::RecentMenuTitle, kSeparator});
            // Runs after the title and the separator are in place, so that the files are listed
            // below them.
            FillRecentMenu(m);
            break;
        case cmd::ExportMenu:
            // Made by hand because the label depends on the loop and the table holds a null text
            // for this id. The data must then be set here too, and the cast stores a plain int
            // like the items made by `add`. The item stays enabled, as the test for a handler in
            // `add` is not passed through.
            m->addAction(QString::fromStdString(ExportLoopLabel()))->setData(int(cmd::OnExportLoop));
            add(m, {cmd::OnExportAllLoops, cmd::OnExportSong, kSeparator, cmd::OnPortableProject});
            break;
        case cmd::EditMenu:
            add(m, {cmd::EditCut, cmd::EditCopy, cmd::EditPaste, kSeparator, cmd::DeleteSelection, cmd::InsertSilence,
                    cmd::SilenceSelection, cmd::ChangeVolume, cmd::FadeIn, cmd::FadeOut, kSeparator,
                    cmd::MixdownToMono});
            // The submenu takes its place when `sub` is called, so the order of these calls is the
            // order on screen.
            add(sub("Convert &Mono to Stereo File"),
                {cmd::MonoToLeftChannel, cmd::MonoToRightChannel, cmd::MonoToBothChannels});
            m->addSeparator();
            add(sub("Change Sample &Rate of File To"),
                {cmd::SampleRate11025, cmd::SampleRate22050, cmd::SampleRate44100, cmd::SampleRate48000,
                 cmd::SampleRate88200, cmd::SampleRate96000});
            // Called last, so that it receives the menu with its items and both submenus in place.
            GreyEditMenu(m);
            break;
        case cmd::ChartMenu:
            add(m, {cmd::OnMenuEdit, cmd::OnMenuDelete, cmd::OnMenuDeleteAll, kSeparator});
            add(sub("&Font Size"),
                {cmd::OnFontSize8, cmd::OnFontSize10, cmd::OnFontSize12, cmd::OnFontSize14, cmd::OnFontSize16});
            break;
        case cmd::SnifferMenu: add(m, {cmd::OnToggleSnifferMain, cmd::OnToggleSnifferYouTube}); break;
        case cmd::HelpMenu:
            add(m, {cmd::OnQuickStartGuide, cmd::OnUserGuide, cmd::OnHelpTrainingVideos, cmd::OnHelpDesk,
                    cmd::OnHelpAbout});
            break;
        case cmd::QualityMenu:
            add(m, {cmd::QualityMenuTitle, kSeparator, cmd::OnQualityPreview, cmd::OnQualityGood, cmd::OnQualityBetter,
                    cmd::OnQualityBest});
            // The list also holds the title and the separator. The separator carries no data and
            // reads as id 0, and the range test keeps the ticks to the quality items.
            for (QAction* a : m->actions()) {
                const int id = a->data().toInt();
                if (!cmd::InRange(id, cmd::OnQualityPreview, cmd::OnQualityBest)) continue;
                a->setCheckable(true);
                // The reverse of the table's quality handler: an item is ticked when its distance
                // from OnQualityPreview, added to kQualityPreview, equals the current quality.
                // Without a rules object the items can still carry a tick but none is set.
                a->setChecked(m_rules &&
                              m_rules->GetProcessingQuality() == practise::kQualityPreview + id - cmd::OnQualityPreview);
            }
            break;
        // An unknown menu id gives an empty menu, not null, so the caller can use the result
        // without a test.
        default: break;
    }
    return m;
}
