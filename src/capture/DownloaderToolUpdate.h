#pragma once
// The downloader tool's daily self-update: whether one is due, and the modal
// window that runs it. The tool file's own date records the last update.
#include <QDialog>
#include <QTimer>
#include <ctime>
#include <string>

class QLabel;
class QPushButton;

// True when Shift is held, else when the tool file exists and was last
// modified on another local calendar day than `now`.
bool NeedsDownloaderUpdate(const std::string& toolPath, bool shiftHeld, std::time_t now);
// The same for this moment and the keyboard's Shift key.
bool NeedsDownloaderUpdate(const std::string& toolPath);

// "%s Please wait %s" with the last (tick mod 10) + 1 of ten stars on both sides.
std::string UpdaterWaitText(int tickCount);

class YouTubeSnifferUpdaterDlg : public QDialog {
public:
    // Cancel becomes usable after this many seconds.
    static constexpr int kCancelAfterTicks = 90;

    YouTubeSnifferUpdaterDlg(const std::string& toolPath, QWidget* parent = nullptr);
    ~YouTubeSnifferUpdaterDlg() override;

    // Runs the update modally: the tool with "--update", then the window closes.
    int Run();

    // One timer tick (a second): the wait text and the Cancel rule.
    void Tick();
    int TickCount() const { return m_tickCount; }
    QString WaitText() const;
    bool CancelEnabled() const;
    // Cancel: ends the tool early; the window closes when the run has returned.
    void CancelRun();
    // What the run did: whether the tool file was marked as updated today.
    bool Touched() const { return m_touched; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}  // only the end of the run closes the window

private:
    void RunUpdate();

    std::string m_toolPath;
    QLabel* m_waitText;
    QPushButton* m_cancelButton;
    QTimer m_timer;
    int m_tickCount = 0;
    bool m_touched = false;
};
