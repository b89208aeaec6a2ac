#pragma once
// The "Recently Sniffed Media" window: the media that the capture engines (one
// per usable network device, opened when the window is made) found, newest
// first, with Preview, Remove, Download && Play and Download Only.
#include <QDialog>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/SnifferEngine.h"
#include "capture/SnifferQueue.h"
#include "platform/ui/Messages.h"

class QPushButton;
class QTreeWidget;

// What the window needs of the main window, given at construction.
struct SnifferMainHooks {
    // The save question about the open project; 0 stops "Download && Play". Unset: go on.
    std::function<int()> promptSaveProject;
    // Makes the audio file from the downloaded media (see SnifferWindowHooks::importMedia).
    std::function<int(QWidget* owner, const std::string& mediaFile, const std::string& audioFile,
                      const std::string& statusLine)>
        importMedia;
    // Asks the main window to open the audio file just made (GetImportedFile()) as a song and play it.
    std::function<void(const std::string& audioFile)> openDownloadedMedia;
    // The external player that Preview starts (empty: Preview plays nothing).
    std::string playerPath;
    // The settings file, for the download, sniffer and temp folders.
    std::string settingsPath;
};

class SnifferWindowMainDlg : public QDialog, public vl4::ui::MessageHandler {
public:
    static constexpr const char* kTitle = "Sonarix - Recently Sniffed Media";
    static constexpr int kImportFailedReported = 2;

    // Opens an engine on each device that `listDevices` names (unset: every usable device).
    explicit SnifferWindowMainDlg(QWidget* mainWindow, SnifferMainHooks hooks = {},
                                  const std::function<std::vector<std::string>()>& listDevices = {});
    void SetHooks(SnifferMainHooks hooks) { m_hooks = std::move(hooks); }
    ~SnifferWindowMainDlg() override;

    std::string GetImportedFile() const;
    std::string DownloadAndImport(int index, std::string& mediaPath, const std::string& folderKey);
    void OnPreview();
    void OnRemove();
    void OnDownloadAndPlay();
    void OnDownloadOnly();

    // A found medium as the engines report it (any thread): handed to the window's thread.
    void OnMediaSniffed(std::string address, std::string length, std::string type);

    CSnifferQueue& Queue() { return m_queue; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    const std::vector<std::unique_ptr<CSnifferEngine>>& Engines() const { return m_engines; }
    // Why capture is off, when no engine could capture (empty otherwise).
    const std::string& CaptureOffReason() const { return m_captureOff; }
    // The first selected row, -1 when none.
    int FindSelected() const;

    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void reject() override { hide(); }

private:
    void RefreshRows();
    void OnItemChanged();
    void RegisterOnEngines(const std::string& address);
    void Message(const char* text);

    QWidget* m_mainWindow;
    SnifferMainHooks m_hooks;
    CSnifferQueue m_queue;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_buttons[4] = {};
    std::string m_importedFile;
    std::vector<std::unique_ptr<CSnifferEngine>> m_engines;
    // Found media on their way from the capture threads to this window's thread.
    struct SniffedReport {
        std::string address, length, type;
    };
    std::mutex m_sniffedLock;
    std::deque<SniffedReport> m_sniffed;
    std::string m_captureOff;
    QSize m_client0, m_list0;
    QPoint m_button0[4];
    bool m_layoutTaken = false;
    bool m_toldCaptureOff = false;
};
