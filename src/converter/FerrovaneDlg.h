#pragma once
// The converter's one window, "Veltrano Ferrovane": the source list, the output
// format and bitrate, the unattended box, the output folder, Convert, Close and
// Cancel, and the status line. A batch runs on a thread of its own; the window
// stays responsive, answers its questions and shows its progress. The output
// folder, at the start and when chosen, loses the half-written files of
// converters that were killed (".part<pid>-" of a process that no longer runs).
#include "converter/BatchRun.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CFerrovaneDlg : public QDialog {
public:
    static constexpr int kTemplateId = 102;
    enum Id {
        kFileList = 1000, kChooseFiles, kClearSelected, kClearAll, kFormat, kBitrateLabel, kBitrate, kUnattended,
        kFolder, kBrowse, kConvert, kClose, kCancel, kStatus
    };

    // `converter` does the work of each file; `audioFolder` and `exportFolder` are
    // the settings' folders.
    CFerrovaneDlg(std::unique_ptr<vl4::convert::IFileConverter> converter, std::string audioFolder,
                  std::string exportFolder, QWidget* parent = nullptr);
    ~CFerrovaneDlg() override;

    QWidget* Control(int id) const;
    QListWidget* FileList() const { return m_files; }
    QComboBox* FormatBox() const { return m_format; }
    QComboBox* BitrateBox() const { return m_bitrate; }
    QCheckBox* UnattendedBox() const { return m_unattended; }
    QLineEdit* FolderEdit() const { return m_folder; }
    std::string StatusText() const;
    bool Converting() const { return m_worker.joinable(); }
    const std::string& AudioFolder() const { return m_audioFolder; }
    // Files converted at once (0: one per core).
    void SetThreads(int threads) { m_threads = threads; }

    void OnChooseFiles();
    void OnClearSelected();
    void OnClearAll();
    void OnSelchangeFormat();
    void OnBrowse();
    void OnConvert();
    void OnCancelConversion();
    void OnClose();
    // As the program ends on a signal: a batch under way stops without a
    // question (its partial files go, completed ones stay), then the window closes.
    void EndWithoutQuestions();
    void AddFiles(const std::vector<std::string>& paths);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Host;
    void UpdateBitrateList();
    void EnableControls(bool converting);
    void BatchEnded();
    void SetStatus(const std::string& text);

    std::unique_ptr<vl4::convert::IFileConverter> m_converter;
    std::unique_ptr<Host> m_host;
    std::string m_audioFolder;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_batchDone{true};
    bool m_closeAfterBatch = false;
    bool m_askingCancel = false;  // the Cancel question is on the screen
    int m_threads = 0;
    vl4::convert::BatchRequest m_request;

    QListWidget* m_files = nullptr;
    QPushButton* m_choose = nullptr;
    QPushButton* m_clearSelected = nullptr;
    QPushButton* m_clearAll = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_bitrateLabel = nullptr;
    QComboBox* m_bitrate = nullptr;
    QCheckBox* m_unattended = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_convert = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_status = nullptr;
};
