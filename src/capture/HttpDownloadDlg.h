#pragma once
// The modal "File Download" window: runs one CHttpDownloader on a worker
// thread and shows its status, file, progress, time left and rate, with
// Cancel. The worker reaches the window only through queued calls; the window
// waits for the worker before it goes.
#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "capture/HttpDownloader.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vl4::capture {
class DownloadAnimation;
}

class CHttpDownloadDlg : public QDialog, public CHttpDownloader {
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kResultNotFound = 4;
    // What the capture windows say after kResultNotFound: nothing was downloaded.
    static constexpr const char* kNotFoundText = "Download failed: the server has no file at that address (404).";

    explicit CHttpDownloadDlg(QWidget* parent);
    ~CHttpDownloadDlg() override;

    // Runs the download modally: 1 done, 2 cancelled or failed (after the error
    // message), 4 the server answered 404 (no message).
    int DoModal();

    // What the window shows, for tests and the screenshot.
    QString StatusLineText() const;
    QString FileLineText() const;
    QString TimeLeftLineText() const;
    QString RateLineText() const;
    int ProgressPosition() const;
    bool IsFinished() const { return m_finished; }
    const std::string& ErrorText() const { return m_errorText; }
    // Presses Cancel.
    void CancelDownload();

protected:
    void OnStatusCallback(vl4::net::Stage stage, const std::string& info) override;
    void SetErrorText(int messageId, std::uint32_t code) override;
    bool OnAuthenticationRequired(bool proxy, int& result) override;
    void SetStatusText(const std::string& text) override;
    void OnContentLength(std::uint64_t length) override;
    void OnProgress(std::uint64_t done, bool lengthKnown, std::uint64_t total) override;

    virtual void DoDownload();
    virtual void SetPercentage(int percent);
    virtual void SetTimeLeft(std::uint64_t secondsLeft, std::uint64_t done, std::uint64_t total);
    virtual void SetTransferRate(double bytesPerMs);

    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnDownloadFinished();
    // Runs on the window's thread: at once from it, queued from the worker.
    void OnUiThread(std::function<void()> fn);

    QLabel* m_statusLine;
    QLabel* m_rateText;
    QLabel* m_timeLeftText;
    QProgressBar* m_progress;
    QLabel* m_fileLine;
    vl4::capture::DownloadAnimation* m_animation;
    QPushButton* m_cancel;

    std::string m_fileName;
    std::string m_errorText;
    bool m_finished = false;
    std::thread m_worker;
    bool m_loginFromPrompt = false;  // the login was typed in for this download only
    std::uint64_t m_lastSampleBytes = 0;
    int m_lastPercent = -1;
    std::int64_t m_lastSampleTick = 0;
    std::int64_t m_startTick = 0;
};
