#pragma once
// The sound track of a video (or of downloaded media) taken out by the external
// converter: the progress window that runs it, shows how far it got and offers
// Cancel, and the reading of its progress lines.
#include <QDialog>
#include <string>
#include <vector>

#include "platform/ui/Messages.h"

class CMyConsolePipe;
class QLabel;
class QProgressBar;
class QPushButton;

// Set to 1 by the Cancel button of any import window; set back to 0 by the
// window that acts on it. User-interface thread only.
extern int importCancelRequested;

// The converter's time in one piece of its output: the number after the first
// " time=", either plain seconds ("42.50") or hours, minutes and seconds
// ("00:00:42.50"). 0.0 when there is none, it does not read as a time, or it is
// 1e10 or more.
double ParseImportProgressSeconds(const std::string& piece);
// "%2.1f of %2.1f Seconds".
std::string ImportProgressText(double current, double duration);
// The bar's position (0 to 10000) for the time reached.
int ImportProgressPosition(double current, double duration);
// The converter's arguments: -y, the input with the limits local media open with
// (file protocol, audio and video demuxers only), the options (split at blanks, a
// double-quoted part kept whole), the output. Both paths go as "file:" paths so
// that no name is read as an option or a protocol.
std::vector<std::string> ImportCommandArguments(const std::string& converter, const std::string& input,
                                                const std::string& options, const std::string& output);

class VideoImportProgressDlg : public QDialog, public vl4::ui::MessageHandler {
public:
    // `mode` tells who runs the import (0 the main window, 1 a capture window);
    // the run is the same for both. `converter` is the converter's path.
    VideoImportProgressDlg(int mode, std::string caption, std::string label, std::string line,
                           std::string inputFile, std::string outputFile, std::string converter,
                           std::string ffmpegOptions, QWidget* parent);
    ~VideoImportProgressDlg() override;

    // Shows the window and runs the converter to its end (1, whatever it made) or
    // to a Cancel (0, the output deleted). Windows stay alive meanwhile.
    int Run();

    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;

    QProgressBar* Bar() const { return m_bar; }
    QLabel* ProgressText() const { return m_progressText; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The converter's process while it runs (0 otherwise).
    long ChildProcessId() const;
    // Called on each progress update (tests watch the bar move).
    std::function<void()> onProgress;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void UpdateProgress(const std::string& piece);

    int m_mode;
    std::string caption, label, line, inputFile, outputFile, converter, ffmpegOptions;
    QLabel* m_label = nullptr;
    QLabel* m_line = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    CMyConsolePipe* pipe = nullptr;
    double currentSeconds = 0.0;
    double durationSeconds = 1.0;
};

// Runs the import window for the main window: 1 when the output exists and is
// not empty; else 0 after "Import cancelled." or the converter's error output.
int ExtractAudioFromVideo(QWidget* owner, const std::string& appTitle, const std::string& converter,
                          const std::string& ffmpegOptions, const std::string& inputFile,
                          const std::string& outputFile, const std::string& tempFolder);
