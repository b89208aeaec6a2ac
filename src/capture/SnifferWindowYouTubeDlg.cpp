/*
 * Takes a video page's address from a text field, asks an external tool for the media address
 * behind it, downloads the media and has it imported as an audio file. DownloadAndImport holds the
 * whole sequence, and each step needs the result of the one before: format code, media address,
 * media file, audio file. The two buttons differ in the folder the Save As dialog starts in and in
 * whether the result is opened afterwards. Closing hides the window, and showing it again may
 * first run the tool's updater.
 */
#include "capture/SnifferWindowYouTubeDlg.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdarg>
#include <cstdio>

#include "capture/DownloaderToolUpdate.h"
#include "capture/HttpDownloadDlg.h"
#include "capture/VideoToolAnswers.h"
#include "common/ConsolePipe.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "widgets/FileDialogs.h"

namespace mb = vl4::ui::mb;

namespace {

// Enables the two buttons again on every way out of a capture.
class ButtonsDisabled {
public:
    // Both buttons go off here and come back in the destructor. The object must be a named local,
    // since a temporary would enable them again at once.
    ButtonsDisabled(QPushButton* a, QPushButton* b) : m_a(a), m_b(b) {
        m_a->setEnabled(false);
        m_b->setEnabled(false);
    }
    ~ButtonsDisabled() {
        m_a->setEnabled(true);
        m_b->setEnabled(true);
    }

private:
    QPushButton* m_a;
    QPushButton* m_b;
};

// Pasted addresses often bring blanks or line ends with them. A text of nothing else becomes
// empty, which DownloadAndImport rejects.
std::string Trimmed(const std::string& s) {
    const char* space = " \t\r\n\v\f";
    std::size_t first = s.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

}  // namespace

SnifferWindowYouTubeDlg::SnifferWindowYouTubeDlg(QWidget* mainWindow, std::string toolPath, SnifferWindowHooks hooks)
    : QDialog(mainWindow, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      m_mainWindow(mainWindow),
      m_toolPath(std::move(toolPath)),
      m_hooks(std::move(hooks)) {
    setWindowTitle("YouTube Sniffer");
    if (mainWindow) setWindowIcon(mainWindow->windowIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(new QLabel("Please enter the YouTube URL below:", this));
    m_urlEdit = new QLineEdit(this);
    m_urlEdit->setMinimumWidth(280);
    layout->addWidget(m_urlEdit);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_playButton = new QPushButton("Download && Play", this);
    m_downloadOnlyButton = new QPushButton("Download Only", this);
    for (QPushButton* b : {m_playButton, m_downloadOnlyButton}) {
        // Keeps Enter in the address field from starting a download.
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
    }
    row->addStretch(1);
    row->addWidget(m_playButton);
    row->addWidget(m_downloadOnlyButton);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_playButton, &QPushButton::clicked, this, [this] { OnDownloadAndPlay(); });
    connect(m_downloadOnlyButton, &QPushButton::clicked, this, [this] { OnDownloadOnly(); });
    // Showing the window leaves the keyboard with the window in use; enterEvent takes it once the
    // mouse moves in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    move(760, 200);
}

vl4::ui::LRESULT SnifferWindowYouTubeDlg::OnMessage(std::uint32_t, vl4::ui::WPARAM, vl4::ui::LPARAM) {
    return 0;  // the tool's output is read whole once it has ended
}

// Qt's show() and hide() both come through here. The check for a hidden window limits the updater
// to real showings, and it runs before the window appears, so the tool is not replaced during a
// capture started from here.
void SnifferWindowYouTubeDlg::setVisible(bool visible) {
    if (visible && !isVisible()) {
        // Without the hook the keyboard is queried directly, because the modifiers of the last
        // event may be out of date when the window is opened.
        bool shift = m_hooks.shiftHeld ? m_hooks.shiftHeld()
                                       : QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
        if (NeedsDownloaderUpdate(m_toolPath, shift, std::time(nullptr))) {
            YouTubeSnifferUpdaterDlg updater(m_toolPath);
            updater.Run();
        }
    }
    QDialog::setVisible(visible);
}

void SnifferWindowYouTubeDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void SnifferWindowYouTubeDlg::enterEvent(QEnterEvent* event) {
    // A field that already has the focus is left alone, so moving the mouse in and out does not
    // disturb typing.
    if (!m_urlEdit->hasFocus()) {
        activateWindow();
        m_urlEdit->setFocus();
    }
    QDialog::enterEvent(event);
}

std::string SnifferWindowYouTubeDlg::GetImportedFile() const {
    return FileExistsStr(m_importedFile) ? m_importedFile : std::string();
}

void SnifferWindowYouTubeDlg::Message(const char* format, ...) {
    // Longer texts are cut to 1023 characters. The finished text is then passed on through "%s",
    // so a percent sign that came in with an argument is not read as a format again.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowMessage(this, kAppTitle, mb::kOk, "%s", text);
}

// Each argument stays an element of its own, with the tool's path first. If the tool cannot be
// started the result is empty, which the callers take like an answer without content: the format
// code becomes "1" and no media address is found.
std::string SnifferWindowYouTubeDlg::RunTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{m_toolPath};
    argv.insert(argv.end(), args.begin(), args.end());
    CMyConsolePipe pipe(1, this, 0);
    if (pipe.Create(argv) != 0) return {};
    // The output is complete only after this wait, so it must come before Output().
    WaitForConsolePipe(pipe);
    return pipe.Output();
}

void SnifferWindowYouTubeDlg::OnDownloadAndPlay() {
    // Asked before anything is fetched, since opening the new song would replace the project. An
    // unset hook goes on.
    if (m_hooks.promptSaveProject && m_hooks.promptSaveProject() == 0) return;
    std::string media;
    std::string audio = DownloadAndImport("Project", media);
    if (!audio.empty() && m_hooks.openDownloadedMedia) m_hooks.openDownloadedMedia(GetImportedFile());
}

void SnifferWindowYouTubeDlg::OnDownloadOnly() {
    if (m_hooks.promptSaveProject && m_hooks.promptSaveProject() == 0) return;
    std::string media;
    DownloadAndImport("Sniffer", media);
}

// Every failure after the address check returns an empty string and leaves mediaFile and
// m_importedFile unchanged, so the last successful capture stays available.
std::string SnifferWindowYouTubeDlg::DownloadAndImport(const std::string& folderKey, std::string& mediaFile) {
    std::string url = Trimmed(m_urlEdit->text().toStdString());
    // An address starting with "-" would reach the tool as one of its options.
    if (url.empty() || url[0] == '-') {
        Message("Please provide a URL, thanks.");
        m_urlEdit->setFocus();
        return {};
    }
    // Asked before the tool runs, so cancelling here costs no waiting and leaves the buttons as
    // they are.
    std::string audioFile = SaveFileAsDialog(this, GetFolderSetting(m_hooks.settingsPath, folderKey));
    if (audioFile.empty()) return {};

    // Stays in force to the end of the function, over both tool runs, the download and the import.
    // Windows that process events in between cannot start a second capture, which would write to
    // the same temporary files.
    ButtonsDisabled busy(m_playButton, m_downloadOnlyButton);
    const std::string folder = GetFolderSetting(m_hooks.settingsPath, "Sniffer");
    const std::string textPath = folder + "/" + kFileStem + ".txt";

    // The tool runs twice: the first answer lists the formats, and the code picked from it goes
    // into the second run, which prints the address and the file name.
    std::string code = vl4::capture::ChooseFormatCode(RunTool({"--list-formats", url}));
    vl4::capture::MediaAddress found =
        vl4::capture::FindMediaAddress(RunTool({"--get-url", "--get-filename", "--format", code, url}));
    if (!found.found) {
        // The two numbers tell what was lacking: (-1, -1) means no address, and (0, -1) means an
        // address at the start without a line feed after it.
        Message("Could not get the YouTube download URL (%d, %d).", found.addressPos, found.lineFeedPos);
        return {};
    }
    std::string ext = vl4::capture::MediaExtension(found.hasFileNameLine, found.fileNameLine);
    std::string mediaPath = folder + "/" + kFileStem + "." + ext;
    // Line one is the media address and line two the file name the tool gave, which is empty when
    // it printed none.
    WriteTextFile(textPath, found.address + "\n" + found.fileNameLine);

    std::string statusLine = "Saving to \"" + audioFile + "\"";
    {
        // The inner block ends the download window before the import opens anything of its own.
        CHttpDownloadDlg download(this);
        download.url = found.address;
        download.localFile = mediaPath;
        download.userAgent = kUserAgent;
        download.promptOverwrite = 0;
        const int result = download.DoModal();
        if (result == CHttpDownloadDlg::kResultCancel) {
            Message("Download cancelled.");
            return {};
        }
        // The media file may be the last capture's: nothing of it is imported.
        if (result == CHttpDownloadDlg::kResultNotFound) {
            Message("%s", CHttpDownloadDlg::kNotFoundText);
            return {};
        }
    }

    // An unset hook gives 0 and ends in the same message as an import the user cancelled.
    int imported = m_hooks.importMedia ? m_hooks.importMedia(this, mediaPath, audioFile, statusLine) : 0;
    if (imported == 0) {
        Message("Import cancelled.");
        return {};
    }
    if (imported == SnifferWindowHooks::kImportFailedReported) return {};
    // An empty sound file is no song.
    if (!FileExists(audioFile)) {
        ShowConverterError(this, GetFolderSetting(m_hooks.settingsPath, "Temp"));
        return {};
    }
    // Both paths are set together once the audio file is known to exist.
    mediaFile = mediaPath;
    m_importedFile = audioFile;
    return audioFile;
}
