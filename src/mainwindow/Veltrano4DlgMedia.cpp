// The main window's recording command, the import of a video's sound track and
// the Open dialog's preview.
#include <QCheckBox>
#include <QPointer>
#include <cstdio>
#include <memory>

#include "capture/SnifferEngine.h"
#include "capture/SnifferWindowMainDlg.h"
#include "capture/SnifferWindowYouTubeDlg.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "engine/PreviewPlayer.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "mainwindow/VeltranoRecordDlg.h"
#include "platform/audio/CaptureDevice.h"
#include "widgets/DialogSink.h"
#include "practise/PlaybackRules.h"
#include "songfiles/EditCommands.h"
#include "songfiles/SongFilesController.h"
#include "songfiles/VideoImport.h"
#include "songfiles/WavRecorder.h"

void CVeltrano4Dlg::OnRecord() {
    if (m_rules) m_rules->PauseIfPlaying();
    double position = m_rules && m_pPlayer && m_pPlayer->IsOpen() ? m_rules->SliderSeconds() : 0.0;
    std::string path = NewRecordingFileName(GetFolderSetting(m_context.settingsPath, "Temp"));

    SSongStats stats = m_files->Stats();
    if (m_pPlayer && m_pPlayer->IsOpen()) {
        if (stats.songSampleRate <= 0) stats.songSampleRate = m_pPlayer->GetSampleRate();
        if (stats.songChannels <= 0) stats.songChannels = m_pPlayer->GetChannels();
        stats.songLength = m_pPlayer->GetLengthSeconds();
    }
    int insertFlag = 0;
    const float volume = m_rules ? m_rules->GetVolumeFactor() : 1.0f;
    int result = 0;
    {
        CVeltranoRecordDlg dlg(stats.songSampleRate, stats.songChannels, &position, stats.songLength, path,
                               &insertFlag, this, m_seams.makeCaptureDevice ? m_seams.makeCaptureDevice() : nullptr,
                               volume, m_services.audio ? m_services.audio->Device() : nullptr);
        m_recordDlg = &dlg;
        result = RunModal(&dlg);
        // The recorder may have taken another name when this one was in use.
        path = dlg.Recorder().Path();
    }
    if (result != CVeltranoRecordDlg::kKeep || m_ended) return;
    if (insertFlag == 1) {
        // Once in the song the take is needed no more; a refused one stays until the window ends.
        if (m_edits->PasteAudio("Insert", path, position, true) == 1) std::remove(path.c_str());
        else m_files->HoldTake(path);
    } else {
        // The new window holds the take from now on (OnDeferredInit).
        StartNewWindow(path);
    }
    UpdateControlStates();
}

int CVeltrano4Dlg::ExtractAudioFromVideo(const std::string& input, const std::string& output) {
    return ::ExtractAudioFromVideo(this, kAppTitle, m_context.ffmpegPath, m_context.ffmpegAudioOptions, input, output,
                                   GetFolderSetting(m_context.settingsPath, "Temp"));
}

std::optional<std::string> CVeltrano4Dlg::AskOpenFileWithPreview(const std::string& folder, const char* filter) {
    // The preview lives as long as the dialog; its box starts from the auto-play option.
    auto preview = std::make_unique<CPreviewPlayer>(m_rules ? m_rules->GetVolumeFactor() : 1.0f,
                                                    m_services.audio ? m_services.audio->Device() : nullptr);
    bool previewOn = m_context.autoPlayOnOpen != 0;
    vl4::ui::FileDialogRequest r;
    r.kind = vl4::ui::FileDialogRequest::Open;
    r.owner = this;
    r.caption = "Select Source File...";
    r.folder = folder;
    r.filter = filter;
    r.checkBoxText = "Automatically play the selected file";
    r.checkBoxChecked = previewOn;
    r.onCheckBox = [&](bool checked) {
        previewOn = checked;
        if (!checked && preview->IsPlaying()) preview->Stop();
    };
    r.onSelectionChanged = [&](const std::string& path) {
        if (!previewOn || !FileExistsStr(path)) return;
        if (preview->IsPlaying()) preview->Stop();
        // A file the preview cannot play is passed over in silence.
        if (preview->Open(path) == 0) preview->Play();
    };
    auto answer = vl4::ui::CurrentDialogSink().Ask(r);
    preview.reset();
    return answer;
}

// ------------------------------------------------------------------ the web capture windows

namespace {

// Makes the audio file from downloaded media: 1 done, 0 cancelled, or
// kImportFailedReported after the converter's error report.
int ImportDownloadedMedia(QWidget* owner, const std::string& converter, const std::string& audioOptions,
                          const std::string& settingsPath, const std::string& media, const std::string& audio,
                          const std::string& statusLine) {
    int result = 0;
    {
        VideoImportProgressDlg dlg(1, "Extracting Audio From Video", "Importing:", statusLine, media, audio,
                                   converter, audioOptions, owner);
        result = dlg.Run();
    }
    if (result == 0) return 0;
    // An empty sound file is no song.
    if (!FileExists(audio)) {
        ShowConverterError(owner, GetFolderSetting(settingsPath, "Temp"));
        return SnifferWindowHooks::kImportFailedReported;
    }
    return 1;
}

// The capture windows' import step, with the converter and folders the settings name.
auto ImportHook(const AppContext& context) {
    return [converter = context.ffmpegPath, options = context.ffmpegAudioOptions, settings = context.settingsPath](
               QWidget* owner, const std::string& media, const std::string& audio, const std::string& status) {
        return ImportDownloadedMedia(owner, converter, options, settings, media, audio, status);
    };
}

}  // namespace

namespace vl4::mw {

// The video page window, with the main window's part of a capture: the save
// question, the import of the downloaded media and the request to open the song.
QWidget* MakeVideoPageWindow(QWidget* parent) {
    QPointer<CVeltrano4Dlg> main = dynamic_cast<CVeltrano4Dlg*>(parent);
    const AppContext context = main ? main->Context() : AppContext{};
    SnifferWindowHooks hooks;
    hooks.promptSaveProject = [main] { return main ? main->PromptSaveProject() : 1; };
    hooks.importMedia = ImportHook(context);
    hooks.settingsPath = context.settingsPath;
    hooks.openDownloadedMedia = [main](const std::string& audio) {
        if (main) main->OpenDownloadedMedia(audio);
    };
    return new SnifferWindowYouTubeDlg(parent, context.videoDownloaderPath, std::move(hooks));
}

// The sniffed-media window: a window of its own (not a child of `parent`), whose engines start capturing now.
QWidget* MakeSniffedMediaWindow(QWidget* parent) { return new SnifferWindowMainDlg(parent); }

}  // namespace vl4::mw

void CVeltrano4Dlg::WireCaptureWindows() {
    auto* sniffed = dynamic_cast<SnifferWindowMainDlg*>(ToolWindow(kSniffedMediaWindow));
    if (!sniffed) return;
    QPointer<CVeltrano4Dlg> main = this;
    SnifferMainHooks hooks;
    hooks.promptSaveProject = [main] { return main ? main->PromptSaveProject() : 1; };
    hooks.importMedia = ImportHook(m_context);
    hooks.playerPath = m_context.ffplayPath;
    hooks.settingsPath = m_context.settingsPath;
    hooks.openDownloadedMedia = [main](const std::string& audio) {
        if (main) main->OpenDownloadedMedia(audio);
    };
    sniffed->SetHooks(std::move(hooks));
}

SnifferWindowYouTubeDlg* CVeltrano4Dlg::VideoPageDlg() const {
    return dynamic_cast<SnifferWindowYouTubeDlg*>(ToolWindow(kVideoPageWindow));
}

void CVeltrano4Dlg::ToggleToolWindow(std::size_t index) {
    // The two capture windows take turns: choosing one hides the other, so at
    // most one of them is visible after either command.
    const std::size_t other = index == kSniffedMediaWindow ? kVideoPageWindow : kSniffedMediaWindow;
    if (QWidget* o = ToolWindow(other)) o->hide();
    if (QWidget* w = ToolWindow(index)) w->setVisible(!w->isVisible());
    m_menuOpen = 0;
}

// The hidden key (Ctrl+Shift+L) turns the capture log on (all flags) or off.
void CVeltrano4Dlg::ToggleCaptureLog() {
    const int flags = m_snifferLogFlags == 0 ? 255 : 0;
    SetSnifferLogging(flags);
    ShowMessage(this, kAppTitle, vl4::ui::mb::kOk, "Sniffer Logging set to: %s (%d)", flags ? "All" : "Off",
                flags);
}

void CVeltrano4Dlg::SetSnifferLogging(int flags) {
    m_snifferLogFlags = flags;
    SetSnifferLogFlags(static_cast<std::uint8_t>(flags));
}

void CVeltrano4Dlg::OpenDownloadedMedia(const std::string& path) {
    if (!PromptSaveProject()) return;
    OpenPathByType(path);
    UpdateControlStates();
    UpdateTitle();
    OnPlay();
}
