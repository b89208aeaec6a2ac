#pragma once
// The main window: one borderless, skinned window that holds the transport,
// tempo, pitch, zoom and loop controls, the timeline chart and the player.
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <optional>
#include <vector>

#include "common/AppContext.h"
#include "common/MessageBoxes.h"
#include "mainwindow/CustomControls.h"
#include "mainwindow/DialogFont.h"
#include "mainwindow/Services.h"
#include "mainwindow/ToolTips.h"
#include "platform/ui/Messages.h"
#include "practise/CommandIds.h"
#include "timeline/ChartCtrl.h"

class QDialog;
class QMenu;
class QDialog;
class CEqChainTarget;
class CImportAhead;
class CVeltranoEQGenericDlg;
class CVocalReductionDlg;
class CVeltranoRecordDlg;
class CVeltranoNoteFinderDlg;
class QTimer;
class CPlaybackRules;
class CSongFilesController;
class CEditCommands;
class CPadLinkHost;
class IPadLinkOwner;
class SnifferWindowYouTubeDlg;
namespace vl4::audio {
class CaptureDevice;
}
namespace vl4::mw {
class SongWindowAdapter;
class EditWindowAdapter;
class WindowRulesAdapter;
class ToolWindowHost;
}

#include "mainwindow/WindowMessages.h"
#include "widgets/DialogAnchors.h"

class CVeltrano4Dlg;
namespace vl4::mw {
// One line of the window's command table (CommandTable.cpp).
struct CommandEntry {
    using Run = void (*)(CVeltrano4Dlg&, int id);
    int first;                       // the command id, or the first of a run of ids
    int last;                        // the last id of the run (first for one command)
    std::vector<const char*> texts;  // the menu item text of each id of the run; empty without a menu item
    Run run;                         // null for a menu title, which runs nothing
};
}  // namespace vl4::mw

class CVeltrano4Dlg : public QWidget, public vl4::ui::MessageHandler {
public:
    // `context`: the program's settings values, tool paths and folders; it must
    // outlive the window, which changes the options in it.
    CVeltrano4Dlg(AppContext& context, int x, int y, QWidget* parent, vl4::mw::MainWindowServices services);
    ~CVeltrano4Dlg() override;

    // Runs the window modally: initialisation, then its own event loop until it ends.
    int DoModal();
    // The settings values, tool paths and folders the window was given.
    const AppContext& Context() const { return m_context; }
    // Builds the controls and starts up; false when the start-up ended the window.
    bool OnInitDialog();
    // Lays the window out, shows it and waits (briefly) until it is painted on the screen.
    void ShowFirstFrame();
    void EndDialog(int result);
    bool Ended() const { return m_ended; }

    // Private messages and WM_COMMAND.
    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;
    // A button click or menu command.
    void OnCommand(int id);

    // Frame (skin, layout, control states).
    void SetupAnchors();
    void UpdateControlStates();
    void EnableAllControls(bool enable);
    void OnSizing();
    // Shows `text` in the status line and repaints it at once (the peak scan and the
    // export report through here). Window thread only: a worker queues a copy of its
    // text to the window's thread.
    void ShowStatusText(const std::string& text);
    void OnMaximize();
    void OnRestore();
    static int CentringShift(int dW, int threshold) { return dW > threshold ? (dW - threshold) / 2 : 0; }
    const std::array<int, 6>& FrameLayout() const { return m_frameLayout; }

    // Exit.
    void ExitProgram();
    // Ends the program as Exit does, without any question (a signal to end).
    void EndWithoutQuestions();
    void OnFileExit();

    // Song files (Veltrano4DlgFiles.cpp): the window's commands over its CSongFilesController.
    CSongFilesController& Files() const { return *m_files; }
    // The waveform edits (Veltrano4DlgEdit.cpp).
    CEditCommands& Edits() const { return *m_edits; }
    int OpenAudioFile(const std::string& path, int writeProject, int resetDefaults, int modeFromSetting);
    void CloseFile();
    void OpenPathByType(const std::string& path);
    void UpdateTitle();
    void SetSavedState(int saved, int addUndoStep);
    int PromptSaveProject();
    int SaveProject(int saveAs);
    void OnFileOpen();
    void OnRecentFile(int command);
    void Undo();
    void Redo();
    void OnDropFiles(const std::vector<std::string>& files);
    // Starts another main window 40 pixels left of and below this one, on a file (may be empty).
    void StartNewWindow(const std::string& file);
    // Recording, the video import and the Open dialog's preview (Veltrano4DlgMedia.cpp).
    void OnRecord();
    // The sound track of a video into a WAV file: 1 done, 0 after its message.
    int ExtractAudioFromVideo(const std::string& input, const std::string& output);
    // The video page window (null when the tool-window factory made another kind).
    SnifferWindowYouTubeDlg* VideoPageDlg() const;
    // Shows or hides a capture window (commands 2401 and 2402).
    void ToggleToolWindow(std::size_t index);
    // The hidden key's capture log flags (0 or 255), also handed to the capture engines.
    void SetSnifferLogging(int flags);
    void WireCaptureWindows();
    // A capture window made a song from a download (`path`, the audio file it made): opens and plays it.
    void OpenDownloadedMedia(const std::string& path);
    static constexpr std::size_t kSniffedMediaWindow = 1, kVideoPageWindow = 2;  // in ToolWindow()
    // The recent-file paths the last recent-files menu showed (commands 2013 + i).
    const std::vector<std::string>& RecentMenuShown() const { return m_recentMenuEntries; }

    QWidget* Control(int id) const { return vl4::mw::FindControl(this, id); }
    vl4::mw::CCustomStatic* Label(int id) const;
    ISongPlayer* Player() const { return m_pPlayer.get(); }
    CChartCtrl* Chart() const { return m_chart; }
    // The song's loops, markers and settings outside loops.
    CSongMarks& Marks() const { return *m_marks; }
    // The practising rules (tick, loops, transport, tempo and pitch); null before OnInitDialog.
    CPlaybackRules* Rules() const { return m_rules.get(); }
    // The single place of the project-only undo step after a change of the song's
    // settings, loops or markers.
    void RecordProjectStep();
    const vl4::mw::CDialogFont& DialogFont() const { return m_dialogFont; }
    int ToolTipCount() const { return m_toolTips.CreatedCount(); }

    // The window's seams for tests and the screenshot tool: each one set replaces
    // the window's own way of doing that thing.
    struct WindowSeams {
        // The recording input of the Record window; unset: the default capture device.
        std::function<std::unique_ptr<vl4::audio::CaptureDevice>()> makeCaptureDevice;
        // Runs once the deferred start-up is done.
        std::function<void()> afterDeferredInit;
        // Starts another program detached (another main window, a help page, the converter).
        std::function<void(const QString& program, const QStringList& arguments)> startProgram;
        // Shows a popup menu and returns the command chosen (0 for none); unset: the menu's own loop.
        std::function<int(QMenu*, int menuId)> menuRunner;
        // Runs a modal dialog and returns its result; unset: the dialog's exec().
        std::function<int(QDialog*)> dialogRunner;
    };
    WindowSeams& Seams() { return m_seams; }

    // The song named on the command line, opened once the window is up; an
    // audio file starts decoding at once, while the window is built.
    void SetPendingOpen(const std::string& path);
    const std::string& PendingOpen() const { return m_pendingOpenPath; }
    bool SongOpensFirst() const;
    // A popup menu closed without a command: the next click in the window only ends that state.
    bool MenuOpen() const { return m_menuOpen == 1; }
    // The song-file commands' saved state, as the title line last showed it (1 saved, 0 changed).
    int Saved() const { return m_saved; }
    // 1 while note-finder mode is on.
    int NoteFinderMode() const { return m_noteFinderMode; }
    // The note finder's listening length in seconds, kept from one use to the next.
    double NoteFinderSeconds() const { return m_noteFinderSeconds; }
    // The hidden key's capture log flags (0 or 255).
    int SnifferLogFlags() const { return m_snifferLogFlags; }
    // 1 while the vocal-reduction strip is shown under the window.
    int VocalStripVisible() const { return m_vocalStripVisible; }
    // Places the vocal-reduction strip under its button when it is shown.
    void PlaceVocalStrip();
    // The workspace's audio path; empty when no song is open.
    const std::string& SongPath() const { return m_songPath; }

    // Export (Veltrano4DlgExport.cpp): the EXPORT menu's loop label and its three
    // commands, which write the song, the current loop or all loops to a file.
    std::string ExportLoopLabel() const;
    void ExportToFile(const std::string& path, int target, int copies);
    bool Exporting() const { return m_exporting; }

    // Tool windows (Veltrano4DlgTools.cpp): the equaliser window, the vocal-reduction
    // strip, the note finder, the options dialog and the loop and marker editors.
    CVeltranoEQGenericDlg* EqDlg() const;
    CVocalReductionDlg* VocalDlg() const;
    CVeltranoNoteFinderDlg* NoteFinderDlg() const;
    QWidget* ToolWindow(std::size_t index) const { return index < m_toolWindows.size() ? m_toolWindows[index] : nullptr; }
    // Puts the equaliser and vocal-reduction stages on the player's output stream; after every open.
    void AttachToolStages();
    void OnToggleEq();
    void OnToggleVocalReduction();
    void OnOptions();
    void OnNoteFinderOn();
    void OnNoteFinderOff();
    // A left click anywhere in the program while note-finder mode is on (screen coordinates).
    void NoteFinderClick(const QPoint& globalPos);
    // What the playback rules hand to the equaliser window and the vocal strip.
    void ShowEqInWindow(const std::string& presetName, const CEqSettings& values, int displayOnly);
    void ShowVocalLevelInStrip(int level, int displayOnly);
    std::string EqDefaultPresetName() const;
    // Runs a modal dialog through the dialog-runner seam (tests) or exec(); QDialog::Accepted for OK.
    int RunModal(QDialog* dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void BuildControls();
    // The command table and the menus built from it (CommandTable.cpp).
    static const std::vector<vl4::mw::CommandEntry>& CommandTable();
    static const vl4::mw::CommandEntry* FindCommand(int id);
    static QString MenuText(int id);
    // Runs `work` on the playback rules while a song is open; nothing otherwise.
    void WithSongRules(const std::function<void(CPlaybackRules&)>& work);
    void SetupToolWindows();
    friend class vl4::mw::ToolWindowHost;
    std::unique_ptr<vl4::mw::ToolWindowHost> m_toolHost;  // the equaliser's and the vocal strip's host
    std::shared_ptr<CEqChainTarget> m_eqTarget;  // the equaliser's stages on the current output stream
    int ShowMenu(int menuId, const QPoint& globalPos);
    void ShowToolbarMenu(int menuId, int buttonId);
    QMenu* MakeMenu(int menuId);
    bool PreTranslateMessage(QWidget* target, QEvent* event);
    bool HandleKeyDown(QKeyEvent* key);
    void OnDeferredInit();
    void OnDestroy();
    void SwapPair(int hide, int show);
    void UpdatePositionDisplay();
    void OnHScroll(int id);
    void OnPlay();
    void OnPause();
    void OnStop();
    void CycleTuning();
    vl4::ui::LRESULT OnPlayerNotify(int code, vl4::ui::LPARAM value);

    // Export (Veltrano4DlgExport.cpp).
    void OnExport(int command);
    void StartFerrovane();
    int ExportLoopChoice() const;
    int m_exportCopies = 1;        // 1..100, set by the Save dialog's copy-count panel
    std::string m_exportFolder;    // where the next Save dialog opens
    bool m_exportFolderSet = false;
    bool m_exporting = false;
    // Set when the program ends: a running export stops and leaves no file.
    std::atomic<bool> m_stopExport{false};
    // The Record window while it is open.
    QPointer<CVeltranoRecordDlg> m_recordDlg;

    // Song files (Veltrano4DlgFiles.cpp).
    friend class vl4::mw::SongWindowAdapter;
    void SetupFiles();
    void OnPortableProject();
    void FillRecentMenu(QMenu* menu);
    // CD ripping (Veltrano4DlgRipCd.cpp).
    void OnRipCd();
    bool LoadSongAudio(const std::string& wav, bool newSong, double keepSeconds);
    bool ScanSongPeaks(std::vector<std::int16_t>& left, std::vector<std::int16_t>& right);
    // Peaks scanned while a new song was decoded, taken by the next scan when
    // it reads that very file (same inode, size and time: the file is renamed
    // into the workspace, not copied) instead of reading the file again.
    struct PreparedPeaks {
        std::string identity;
        int channels = 0;
        std::vector<std::int16_t> left, right;
    };
    std::optional<PreparedPeaks> m_preparedPeaks;
    // The audio whose peaks the chart shows, as they were scanned.
    struct ShownPeaks {
        std::string wav;
        int channels = 0;
        int rate = 0;
    } m_shownPeaks;
    static std::string FileIdentity(const std::string& path);

    // Recording, video import, the Open dialog's preview (Veltrano4DlgMedia.cpp).
    void ToggleCaptureLog();
    // The Help menu and the About box (Veltrano4DlgHelp.cpp).
    void ShowHelpPage(int command);
    void OnHelpAbout();
    std::optional<std::string> AskOpenFileWithPreview(const std::string& folder, const char* filter);

    // Waveform edits (Veltrano4DlgEdit.cpp).
    friend class vl4::mw::EditWindowAdapter;
    void SetupEdits();
    void GreyEditMenu(QMenu* menu);

    // Practising (Veltrano4DlgPractise.cpp): the rules, their adapters and the chart's mouse.
    friend class vl4::mw::WindowRulesAdapter;
    void SetupPractise();
    void OnSliderEvent(int id, int kind);
    void SetFollowMode(int mode);
    void SwitchPlayMode(bool transcribe);
    void ZoomToPreset(int index);
    void ZoomToAll();
    void StepZoom(bool in);
    void SetPitchSign(int sign);
    void SetPitchInterval(int index);
    void EditLoopAtPosition();
    void EditChartMenuTarget();
    void DeleteChartMenuTarget(bool all);
    void SetChartFontSize(int size);
    void ClearChartSelection();
    void ResetPractiseForSong();
    bool PractiseKey(QKeyEvent* key);
    bool FilterLoopGapInput(QEvent* event);
    void SetZoom(double seconds, const std::string& text, int slider, bool save);
    void EditLoop(int index);
    void EditMarker(int index);
    double ChartSeconds(int x, bool clamp) const;
    void ShowChartMenu(const QPoint& chartPoint);
    vl4::ui::LRESULT OnChartLButtonDown(vl4::ui::LPARAM point);
    vl4::ui::LRESULT OnChartLButtonUp(vl4::ui::WPARAM panned, vl4::ui::LPARAM point);
    vl4::ui::LRESULT OnChartRButtonUp(vl4::ui::LPARAM point);
    vl4::ui::LRESULT OnChartMouseMove(vl4::ui::LPARAM point);
    // The view moved under the pointer: a drag follows it as a mouse move would.
    void FollowDragWithView();

    AppContext& m_context;
    vl4::mw::MainWindowServices m_services;
    WindowSeams m_seams;
    int m_menuOpen = 0;
    // The first Open dialog of the window starts in the audio folder, later ones
    // where the last file was chosen.
    bool m_firstOpenDialog = true;
    std::string m_lastOpenFolder;
    std::string m_pendingOpenPath;
    std::unique_ptr<CImportAhead> m_importAhead;  // the pending song's decode, until its open takes it
    bool m_firstFrameShown = false;
    int m_saved = 1;
    int m_noteFinderMode = 0;
    double m_noteFinderSeconds = 0.5;
    int m_snifferLogFlags = 0;
    int m_vocalStripVisible = 0;  // its toggle sets it
    std::string m_songPath;
    int m_startX, m_startY;
    vl4::mw::CDialogFont m_dialogFont;
    std::array<int, 6> m_frameLayout{321, 50, 278, 366, 82, 451};
    std::array<CDialogAnchors, 5> m_anchors;
    bool m_anchorsSet = false;
    QSize m_initialWindowSize, m_initialChartSize, m_initialPositionSliderSize;
    QPointer<QWidget> m_focusButton;
    CChartCtrl* m_chart = nullptr;
    CPropertiesBitmap m_chartSkin[8];
    std::shared_ptr<CSongMarks> m_marks = std::make_shared<CSongMarks>();
    std::unique_ptr<vl4::mw::WindowRulesAdapter> m_windowAdapter;
    std::unique_ptr<CPlaybackRules> m_rules;
    QTimer* m_gapTimer = nullptr;
    // The chart's drag target under the mouse (m_chartHover) and the drag in progress.
    SChartDragTarget m_chartHover;
    bool m_chartHoverSet = false;
    enum class ChartDrag { None, Plot, Marker, LoopEdge, SelectionEdge, Playhead };
    ChartDrag m_chartDrag = ChartDrag::None;
    SChartDragTarget m_dragTarget;
    int m_dragX0 = 0;
    int m_dragMaxDistance = 0;
    double m_dragAnchor = -1.0;
    double m_dragLast = -1.0;
    vl4::ui::LPARAM m_dragPoint = 0;  // where the pointer was at the drag's last move
    double m_zoomSeconds = -1.0;
    std::unique_ptr<ISongPlayer> m_pPlayer;
    std::unique_ptr<vl4::mw::SongWindowAdapter> m_songWindow;
    std::unique_ptr<CSongFilesController> m_files;
    std::unique_ptr<vl4::mw::EditWindowAdapter> m_editWindow;
    std::unique_ptr<CEditCommands> m_edits;
    std::vector<std::string> m_recentMenuEntries;
    vl4::mw::CCreateToolTips m_toolTips;
    std::vector<QWidget*> m_toolWindows;  // equaliser, sniffed media, video page, vocal strip, note finder
    int m_draggingWindow = 0;
    QPoint m_dragOffset;
    double m_songSeconds = 0.0;
    bool m_ended = false;
    int m_result = 0;
    QEventLoop* m_loop = nullptr;

public:
    // The page editor (Veltrano4DlgLyrapane.cpp): started hidden with the window
    // and shown by the Lyrapane button; its changes, undo and redo come back here.
    // Starts it unless it runs (an editor that ended is started afresh with the
    // song's pages); false, after a message, when it could not be started.
    bool StartLyrapaneLink();
    // Starts the editor's program without waiting for its hello (start-up: it
    // comes up beside the window); StartLyrapaneLink then waits for it.
    void LaunchLyrapaneLink();
    bool SendToLyrapaneLink(int command, const std::string& text);

private:
    void ShowLyrapane();
    std::unique_ptr<IPadLinkOwner> m_padOwner;
    std::unique_ptr<CPadLinkHost> m_padLink;
    bool m_padLaunched = false;  // the editor's program started, its hello not yet awaited

public:
    // The USB foot pedal (Veltrano4DlgPedal.cpp): buttons 1, 2 and 3 walk back a
    // loop, play or pause, and walk on a loop.
    vl4::ui::LRESULT OnFootPedalButton(vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam);
    vl4::ui::LRESULT OnDeviceChange(vl4::ui::WPARAM event, vl4::ui::LPARAM record);
    vl4::hid::CFootPedal* FootPedal() const { return m_footPedal.get(); }

private:
    void StartFootPedal();
    // Last member: its reader ends before anything it posts to goes.
    std::unique_ptr<vl4::hid::CFootPedal> m_footPedal;
};
