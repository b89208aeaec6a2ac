#pragma once
// VeltranoRipTrackProgressDlg, "Rip Track Progress": rips one audio CD track into
// one file (WAV, MP3, AAC, MP4, M4A or WMA) through the shared output writers and
// shows its progress. Run() gives IDOK when the rip goes on with the next track,
// IDCANCEL when it stops. The output takes its name only once it is written: a
// failed track leaves no partial file, a cancelled one keeps what was ripped of
// it as a complete file (one cut short by an end signal does not), and a file
// it replaces stays until then.
#include "encoders/AudioWriter.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vl4::rip {

// What the tracks of one Rip command share.
struct RipSession {
    std::string appTitle = "Veltrano 4";
    std::string aacEncoder;               // the faac-compatible program (FAACExe)
    encode::WriterSettings settings;      // the MP3 format or bitrate chosen for this rip
    bool chosen = false;                  // asked already in this rip
};

// The format list's order.
enum FormatIndex { kFormatWav = 0, kFormatMp3, kFormatAac, kFormatMp4, kFormatM4a, kFormatWma };
inline constexpr int kFormatCount = 6;
const char* FormatEntry(int formatIndex);      // "WAV (*.wav)"...
const char* FormatExtension(int formatIndex);  // ".wav"...

}  // namespace vl4::rip

class VeltranoRipTrackProgressDlg : public QDialog {
public:
    static constexpr int kTemplateId = 214;
    static constexpr int kIdStatus = 3620, kIdProgressText = 3621, kIdProgressBar = 3622, kIdCancel = 3623;
    // Bytes read from the track at a time: a run of 32 sectors (about 0.43 s of audio).
    static constexpr int kBlockBytes = 32 * 2352;

    VeltranoRipTrackProgressDlg(std::string source, std::string destination, int formatIndex, int overwrite,
                                vl4::rip::RipSession* session, QWidget* parent);
    ~VeltranoRipTrackProgressDlg() override;

    // Asks about an existing destination, then rips modally. IDOK (1) or IDCANCEL (2).
    int Run();

    // For tests: called on the window's thread after every block written,
    // while the rip waits.
    using BlockHook = std::function<void(VeltranoRipTrackProgressDlg&)>;
    static void SetBlockHook(BlockHook hook);

    QLabel* Status() const { return m_status; }
    QLabel* ProgressText() const { return m_progressText; }
    QProgressBar* ProgressBar() const { return m_bar; }
    QPushButton* CancelButton() const { return m_cancel; }

    std::string source;
    std::string destination;
    int cancelRequested = 0;
    int formatIndex;
    int overwrite;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void OnRip();
    void End(int result);
    vl4::rip::RipSession* m_session;
    // cancelRequested as the ripping thread sees it.
    std::atomic<bool> m_stop{false};
    QLabel* m_status = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};
