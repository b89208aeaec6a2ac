/*
 * Builds the window and runs each batch on a worker thread, with the widgets touched only on the
 * window's thread. OnConvert copies the controls into m_request and starts the worker; the worker
 * reports through Host, which posts or blocks its calls over to the window, and finally queues
 * BatchEnded. The two threads share m_cancel, which asks the batch to stop, and m_batchDone, which
 * says that RunBatch has returned. Converting() stays true until BatchEnded joins the thread, and
 * the handlers that could disturb a batch test it first.
 */
#include "converter/FerrovaneDlg.h"

#include "aacenc/AacQualityTable.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "converter/ConversionEngine.h"
#include "encoders/WmaWriter.h"
#include "widgets/DialogSink.h"
#include "widgets/EndingSinks.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace cv = vl4::convert;
namespace mb = vl4::ui::mb;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

constexpr const char* kFilter =
    "Audio Files (wav, mp3, aac, mp4, m4a, mp1, mp2, aif, aiff, wma, ogg, flac) "
    "(*.wav *.mp3 *.aac *.mp4 *.m4a *.mp1 *.mp2 *.aif *.aiff *.wma *.ogg *.flac)";

// A window message box, on the window's thread.
int Show(QWidget* owner, std::uint32_t style, const std::string& text) {
    // The text goes in as an argument and not as the format, so a percent sign in a file name is
    // printed as it is.
    return ShowMessage(owner, cv::kConverterCaption, style, "%s", text.c_str());
}

}  // namespace

// The batch's view of the window: calls from the batch thread run on the window's.
class CFerrovaneDlg::Host : public cv::IBatchHost {
public:
    explicit Host(CFerrovaneDlg* dlg) : m_dlg(dlg) {}
    int ShowMessage(std::uint32_t style, const std::string& text) override {
        int answer = 0;
        Run([&] { answer = Show(m_dlg, style, text); });
        return answer;
    }
    void SetStatus(const std::string& text) override {
        // Queued, so the batch does not wait for the label to be redrawn. The text is captured by
        // value because the caller's string may be gone when the call runs.
        QMetaObject::invokeMethod(m_dlg, [d = m_dlg, text] { d->SetStatus(text); }, Qt::QueuedConnection);
    }
    void Select(int entry, bool selected) override {
        QMetaObject::invokeMethod(m_dlg, [d = m_dlg, entry, selected] {
            // The row is looked up when the call runs on the window's thread; item() gives null
            // for a row that does not exist, and the call then does nothing.
            if (QListWidgetItem* item = d->m_files->item(entry)) item->setSelected(selected);
        }, Qt::QueuedConnection);
    }

private:
    template <class F>
    void Run(F&& f) {
        // OnConvert also calls RunBatch directly on the window's thread, and a blocking queued
        // call to one's own thread would deadlock, so f runs in place there. From the batch thread
        // the call returns only after f has run, which keeps the caller's locals that f refers to
        // alive and the answer filled in.
        if (QThread::currentThread() == m_dlg->thread())
            f();
        else
            QMetaObject::invokeMethod(m_dlg, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }
    CFerrovaneDlg* m_dlg;
};

CFerrovaneDlg::CFerrovaneDlg(std::unique_ptr<cv::IFileConverter> converter, std::string audioFolder,
                             std::string exportFolder, QWidget* parent)
    : QDialog(parent), m_converter(std::move(converter)), m_host(std::make_unique<Host>(this)),
      m_audioFolder(std::move(audioFolder)) {
    setWindowTitle(cv::kConverterCaption);
    auto* top = new QVBoxLayout(this);
    auto* intro = new QLabel(
        "This tool allows you to convert several Audio File from one format to another, in one batch operation.");
    intro->setWordWrap(true);
    top->addWidget(intro);

    auto* sources = new QGroupBox("Source Files");
    auto* sg = new QGridLayout(sources);
    sg->addWidget(new QLabel("Audio File Paths:"), 0, 0, 1, 2);
    m_files = new QListWidget;
    m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_files->setMinimumSize(460, 160);
    sg->addWidget(m_files, 1, 0, 4, 1);
    m_choose = new QPushButton("Choose Files...");
    m_clearSelected = new QPushButton("Clear Selected");
    m_clearAll = new QPushButton("Clear All");
    sg->addWidget(m_choose, 1, 1);
    sg->addWidget(m_clearSelected, 2, 1);
    sg->addWidget(m_clearAll, 3, 1);
    sg->setRowStretch(4, 1);
    top->addWidget(sources);

    auto* how = new QGroupBox("How and where to save the Audio Files");
    auto* hg = new QGridLayout(how);
    hg->addWidget(new QLabel("Output Format:"), 0, 0);
    m_format = new QComboBox;
    m_format->addItems({"WAV", "MP3", "AAC", "MP4", "M4A", "WMA"});
    hg->addWidget(m_format, 0, 1);
    m_bitrateLabel = new QLabel("Bitrate:");
    hg->addWidget(m_bitrateLabel, 0, 2, Qt::AlignRight);
    m_bitrate = new QComboBox;
    m_bitrate->setMinimumWidth(m_bitrate->fontMetrics().horizontalAdvance("0000 kbps") + 40);
    hg->addWidget(m_bitrate, 0, 3, Qt::AlignLeft);
    m_unattended = new QCheckBox(
        "Automatically skip errors, and continue.\n(A log file is created, which records any\nproblems encountered.)");
    hg->addWidget(m_unattended, 1, 0, 1, 4);
    hg->addWidget(new QLabel("Save to:"), 2, 0);
    m_folder = new QLineEdit(Q(exportFolder));
    m_folder->setReadOnly(true);
    hg->addWidget(m_folder, 2, 1, 1, 3);
    m_browse = new QPushButton("...");
    m_browse->setFixedWidth(m_browse->fontMetrics().horizontalAdvance("...") + 24);
    hg->addWidget(m_browse, 2, 4);
    hg->setColumnStretch(3, 1);
    top->addWidget(how);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel("Once you have chosen the Audio File Paths,\nclick Convert to start the conversion."), 1);
    m_convert = new QPushButton("Convert...");
    m_convert->setDefault(true);
    m_close = new QPushButton("Close");
    m_cancelButton = new QPushButton("Cancel");
    m_cancelButton->hide();
    m_cancelButton->setEnabled(false);
    bottom->addWidget(m_convert);
    bottom->addWidget(m_close);
    bottom->addWidget(m_cancelButton);
    top->addLayout(bottom);

    m_status = new QLabel("STATUS TEXT");
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFrameShape(QFrame::StyledPanel);
    top->addWidget(m_status);

    const std::pair<QWidget*, int> ids[] = {
        {m_files, kFileList}, {m_choose, kChooseFiles}, {m_clearSelected, kClearSelected}, {m_clearAll, kClearAll},
        {m_format, kFormat}, {m_bitrateLabel, kBitrateLabel}, {m_bitrate, kBitrate}, {m_unattended, kUnattended},
        {m_folder, kFolder}, {m_browse, kBrowse}, {m_convert, kConvert}, {m_close, kClose},
        {m_cancelButton, kCancel}, {m_status, kStatus}};
    // The number becomes the object name, which is how Control finds a widget again: kFileList is
    // looked up as "1000". A new control needs an entry here to be found by its id.
    for (const auto& [w, id] : ids) w->setObjectName(QString::number(id));

    connect(m_choose, &QPushButton::clicked, this, [this] { OnChooseFiles(); });
    connect(m_clearSelected, &QPushButton::clicked, this, [this] { OnClearSelected(); });
    connect(m_clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeFormat(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_convert, &QPushButton::clicked, this, [this] { OnConvert(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnClose(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnCancelConversion(); });

    m_format->setCurrentIndex(0);
    // The first format became current as soon as the box was filled, before its signal was
    // connected. Setting index 0 again therefore changes nothing and emits nothing, so the
    // bitrates have to be filled by a direct call.
    UpdateBitrateList();
    SetStatus(cv::kReadyText);
    // What converters that were killed half-way left in the output folder goes.
    RemoveLeftPartFiles(m_folder->text().toStdString());
}

CFerrovaneDlg::~CFerrovaneDlg() {
    // A window going away mid-batch stops it after the current block.
    m_cancel = true;
    while (!m_batchDone) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // BatchEnded may have run inside the loop above and joined the thread already. A thread still
    // joinable when its std::thread is destroyed would end the whole program, so the join can't be
    // left out.
    if (m_worker.joinable()) m_worker.join();
}

// Gives null for an id that the constructor did not assign.
QWidget* CFerrovaneDlg::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

std::string CFerrovaneDlg::StatusText() const { return m_status->text().toStdString(); }

void CFerrovaneDlg::SetStatus(const std::string& text) { m_status->setText(Q(text)); }

// Refills the list from scratch, so a bitrate picked earlier is lost when the format changes. WAV
// leaves the list empty and greyed out; AAC, MP4 and M4A share the last branch and its table.
void CFerrovaneDlg::UpdateBitrateList() {
    const QString format = m_format->currentText();
    m_bitrate->clear();
    if (format == "WAV") {
        m_bitrate->setEnabled(false);
        m_bitrateLabel->setEnabled(false);
        return;
    }
    m_bitrate->setEnabled(!Converting());
    m_bitrateLabel->setEnabled(!Converting());
    if (format == "MP3") {
        for (int kbps : cv::kMp3ConverterKbps) m_bitrate->addItem(QString("%1 kbps").arg(kbps));
        m_bitrate->setCurrentIndex(3);
    } else if (format == "WMA") {
        int select = 0;
        for (int bps : vl4::encode::kWmaBitrates) {
            // Taken before the item is added, the count is the index the item is about to get.
            // 192000 / 1000 gives 192 and is preselected; without such a rate the first entry
            // stays selected.
            if (bps / 1000 == 192) select = m_bitrate->count();
            m_bitrate->addItem(QString("%1 kbps").arg(bps / 1000));
        }
        m_bitrate->setCurrentIndex(select);
    } else {
        for (const AacQualityRow& row : kAacQualityTable) m_bitrate->addItem(QString("%1 kbps").arg(row.kbps));
        m_bitrate->setCurrentIndex(1);
    }
}

void CFerrovaneDlg::OnSelchangeFormat() { UpdateBitrateList(); }

void CFerrovaneDlg::AddFiles(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        // Unsupported files are dropped without a message, while a path that is already listed is
        // added again. The folder of the last accepted file becomes the place where the next file
        // dialog starts.
        if (!cv::IsSupportedAudioFile(p)) continue;
        m_files->addItem(Q(p));
        m_audioFolder = cv::GetDirectoryPart(p);
    }
}

void CFerrovaneDlg::OnChooseFiles() {
    std::optional<std::vector<std::string>> chosen =
        vl4::ui::AskOpenFiles(this, "Select Audio File(s)...", m_audioFolder, kFilter);
    if (chosen) AddFiles(*chosen);
}

void CFerrovaneDlg::OnClearSelected() {
    // Goes from the bottom up because takeItem moves the later rows up by one. With rows 1 and 2
    // selected, an upward count would remove row 1, find the old row 2 in its place and step past
    // it. takeItem also hands the item over to the caller, hence the delete.
    for (int i = m_files->count() - 1; i >= 0; --i)
        if (m_files->item(i)->isSelected()) delete m_files->takeItem(i);
}

void CFerrovaneDlg::OnClearAll() { m_files->clear(); }

void CFerrovaneDlg::OnBrowse() {
    std::optional<std::string> chosen =
        vl4::ui::AskFolder(this, "Please select the location for the new files:", m_folder->text().toStdString());
    // A dismissed dialog leaves the folder as it was. The field is read-only, so this method is
    // the one way for the user to change where a batch writes.
    if (!chosen || chosen->empty()) return;
    std::string folder = *chosen;
    if (cv::IsExistingDirectory(folder)) {
        m_folder->setText(Q(folder));
        RemoveLeftPartFiles(folder);
        return;
    }
    ShowMessage(this, cv::kConverterCaption, mb::kIconWarning, "%s",
                "The chosen path can not be used to store computer files.  Please pick a directory that is on a "
                "physical hard drive.");
}

void CFerrovaneDlg::EnableControls(bool converting) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_files, m_choose, m_clearSelected, m_clearAll, m_format,
                                                       m_bitrateLabel, m_bitrate, m_browse, m_convert})
        w->setEnabled(!converting);
    // The loop above has just enabled both bitrate controls, but WAV has no bitrate to choose, so
    // they are greyed out again as UpdateBitrateList does.
    if (!converting && m_format->currentText() == "WAV") {
        m_bitrate->setEnabled(false);
        m_bitrateLabel->setEnabled(false);
    }
    m_close->setVisible(!converting);
    m_close->setEnabled(!converting);
    m_cancelButton->setVisible(converting);
    m_cancelButton->setEnabled(converting);
}

void CFerrovaneDlg::OnConvert() {
    // The worker reads m_request without a lock. That works because this test keeps the request
    // from being rewritten until BatchEnded has joined the thread.
    if (Converting()) return;
    m_request = {};
    for (int i = 0; i < m_files->count(); ++i) m_request.sources.push_back(m_files->item(i)->text().toStdString());
    m_request.extension = m_format->currentText().toLower().toStdString();
    // The number is read back from the item's text: "128 kbps" is cut at the first space and gives
    // 128. The list is empty for WAV, which gets 0.
    m_request.kbps = m_request.extension == "wav" ? 0 : m_bitrate->currentText().section(' ', 0, 0).toInt();
    m_request.folder = m_folder->text().toStdString();
    m_request.unattended = m_unattended->isChecked();
    m_request.threads = m_threads;
    if (m_request.sources.empty()) {
        // The batch's own checks come first: nothing to start a thread for.
        cv::RunBatch(m_request, *m_converter, *m_host, &m_cancel);
        return;
    }
    m_cancel = false;
    // Both flags are reset before the thread exists. Set later, m_batchDone could overwrite the
    // worker's own true, and the destructor would then wait for ever.
    m_batchDone = false;
    // Rows are selected through Host::Select while the batch runs, so the user's own selection is
    // cleared first.
    m_files->clearSelection();
    EnableControls(true);
    m_worker = std::thread([this] {
        cv::RunBatch(m_request, *m_converter, *m_host, &m_cancel);
        // Set after RunBatch has made its last call to Host, so whoever sees it true may join
        // without serving events. The thread can't join itself, so the rest of the work is queued
        // to the window; the destructor's join keeps `this` valid up to here.
        m_batchDone = true;
        QMetaObject::invokeMethod(this, [this] { BatchEnded(); }, Qt::QueuedConnection);
    });
}

void CFerrovaneDlg::BatchEnded() {
    // Queuing this call was the worker's last act, so the join is short. It also turns
    // Converting() false, which the code below and a Cancel question still on the screen depend
    // on.
    if (m_worker.joinable()) m_worker.join();
    // Nothing is left to cancel: the question goes, and its answer counts for nothing.
    if (m_askingCancel) vl4::ui::CloseModalsAbove(this);
    EnableControls(false);
    SetStatus(cv::kReadyText);
    // Set by reject or EndWithoutQuestions, which could not close the window while the thread was
    // running.
    if (m_closeAfterBatch) done(0);
}

void CFerrovaneDlg::OnCancelConversion() {
    // The window keeps handling events while the question is shown, so Escape or the close box
    // could bring a second one; m_askingCancel prevents that.
    if (!Converting() || m_askingCancel) return;
    m_askingCancel = true;
    const int answer = Show(this, mb::kYesNo | mb::kDefButton2, "Cancel the Conversion?");
    m_askingCancel = false;
    // The batch goes on behind the question and may end before it is answered. BatchEnded has then
    // joined the thread, Converting() is false, and a Yes has no effect.
    if (answer == mb::kIdYes && Converting()) m_cancel = true;
}

void CFerrovaneDlg::OnClose() {
    if (Converting()) return;
    done(0);
}

void CFerrovaneDlg::EndWithoutQuestions() {
    if (Converting()) {
        m_cancel = true;
        // The thread can't be joined yet, so BatchEnded closes the window once the worker has
        // finished.
        m_closeAfterBatch = true;
        return;
    }
    done(0);
}

void CFerrovaneDlg::reject() {
    // Escape or the close box during a batch: as Cancel, and the window closes
    // once the current file is finished.
    if (Converting()) {
        OnCancelConversion();
        // A No leaves m_cancel as it was, so a batch that has not been cancelled carries on and
        // the window stays open afterwards.
        if (m_cancel) m_closeAfterBatch = true;
        return;
    }
    QDialog::reject();
}

void CFerrovaneDlg::closeEvent(QCloseEvent* event) {
    if (Converting()) {
        // An accepted close event would hide the window while its batch is still running. It is
        // refused here, and reject decides whether the window closes later.
        event->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(event);
}
