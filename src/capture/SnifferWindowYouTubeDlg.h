#pragma once
// The "YouTube Sniffer" window: turns a video page's address into a song. The
// downloader tool names the best format and its media address, the download
// window fetches the media into the sniffer folder, the import makes the audio
// file the user named, and "Download && Play" asks the main window to open it.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"

class QLineEdit;
class QPushButton;

// What the window needs of the main window, given by it at construction.
struct SnifferWindowHooks {
    static constexpr int kImportFailedReported = 2;
    // The save question about the open project; 0 stops the capture. Unset: go on.
    std::function<int()> promptSaveProject;
    // Makes the audio file from the downloaded media, showing `statusLine`
    // meanwhile: 1 done, 0 cancelled by the user, kImportFailedReported when it
    // failed and has told the user why. Unset: nothing is imported.
    std::function<int(QWidget* owner, const std::string& mediaFile, const std::string& audioFile,
                      const std::string& statusLine)>
        importMedia;
    // Asks the main window to open the audio file just made (GetImportedFile()) as a song and play it.
    std::function<void(const std::string& audioFile)> openDownloadedMedia;
    // Whether Shift is held now (forces the tool update). Unset: the keyboard's state.
    std::function<bool()> shiftHeld;
    // The settings file, for the download, sniffer and temp folders.
    std::string settingsPath;
};

class SnifferWindowYouTubeDlg : public QDialog, public vl4::ui::MessageHandler {
public:
    // The agent text the downloads send.
    static constexpr const char* kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; GTB5; .NET CLR 1.1.4322)";
    static constexpr const char* kFileStem = "Sniffer_YT_Tmp";

    // `toolPath` is the downloader tool (the settings value YTDLExe).
    SnifferWindowYouTubeDlg(QWidget* mainWindow, std::string toolPath, SnifferWindowHooks hooks = {});

    // The audio file of the last successful capture while it exists, else empty.
    std::string GetImportedFile() const;
    // One whole capture; the audio file made, or empty. folderKey ("Project" or
    // "Sniffer") chooses where the Save As dialog starts.
    std::string DownloadAndImport(const std::string& folderKey, std::string& mediaFile);

    void OnDownloadAndPlay();
    void OnDownloadOnly();

    QLineEdit* UrlEdit() const { return m_urlEdit; }
    QPushButton* PlayButton() const { return m_playButton; }
    QPushButton* DownloadOnlyButton() const { return m_downloadOnlyButton; }

    // Every showing first lets the downloader tool update itself when due.
    void setVisible(bool visible) override;

    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void reject() override { hide(); }

private:
    // Runs the tool with the arguments and returns all it printed.
    std::string RunTool(const std::vector<std::string>& args);
    void Message(const char* format, ...) __attribute__((format(printf, 2, 3)));

    QLineEdit* m_urlEdit;
    QPushButton* m_playButton;
    QPushButton* m_downloadOnlyButton;
    QWidget* m_mainWindow;
    std::string m_toolPath;
    SnifferWindowHooks m_hooks;
    std::string m_importedFile;
};
