/*
 * Checks by the tool file's date whether it was already updated today, and runs the tool with
 * "--update" behind a modal waiting window. Run starts a one-second timer and queues RunUpdate,
 * which closes the window when the tool has returned. Cancel merely sets the global g_runAbort,
 * which RunUpdate reads afterwards. A good run renews the file's date, and that is what makes
 * NeedsDownloaderUpdate answer false for the rest of the day.
 */
#include "capture/DownloaderToolUpdate.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/FileHelpers.h"
#include "common/ProcessRunner.h"

bool NeedsDownloaderUpdate(const std::string& toolPath, bool shiftHeld, std::time_t now) {
    if (shiftHeld) return true;
    struct stat st {};
    // Without a tool file there is no date to compare, so no update is due unless Shift has
    // already decided it.
    if (::stat(toolPath.c_str(), &st) != 0) return false;
    std::tm today {}, modified {};
    std::time_t changed = st.st_mtime;
    if (!localtime_r(&now, &today) || !localtime_r(&changed, &modified)) return false;
    // Calendar days are compared, not 24 hours: a file changed at 23:59 is due again at 00:01. A
    // date in the future differs too and counts as due.
    return today.tm_year != modified.tm_year || today.tm_mon != modified.tm_mon || today.tm_mday != modified.tm_mday;
}

bool NeedsDownloaderUpdate(const std::string& toolPath) {
    // The query reads the keyboard at this moment rather than the state left by the last processed
    // event.
    bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    return NeedsDownloaderUpdate(toolPath, shift, std::time(nullptr));
}

std::string UpdaterWaitText(int tickCount) {
    static const std::string kStars = "**********";
    // The double modulo keeps negative counts in range: 0 gives 1 star, 9 gives 10, 10 gives 1
    // again and -1 gives 10. The substr start therefore stays between 0 and 9.
    int n = ((tickCount % 10) + 10) % 10 + 1;
    std::string stars = kStars.substr(kStars.size() - static_cast<std::size_t>(n));
    return stars + " Please wait " + stars;
}

YouTubeSnifferUpdaterDlg::YouTubeSnifferUpdaterDlg(const std::string& toolPath, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_toolPath(toolPath) {
    setWindowTitle("You Tube Sniffer Updater");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    m_waitText = new QLabel("* Please wait *", this);
    m_waitText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_waitText);
    auto* explanation = new QLabel(
        "We are currently checking for updates to\n"
        "the YouTube Sniffer.  This process can take\n"
        "up to 90 seconds.  Please wait until it is\n"
        "complete, and the Window closes, thanks.",
        this);
    explanation->setTextFormat(Qt::PlainText);
    layout->addWidget(explanation);
    auto* row = new QHBoxLayout;
    m_cancelButton = new QPushButton("Cancel", this);
    m_cancelButton->setDefault(true);
    m_cancelButton->setEnabled(false);
    m_cancelButton->setMinimumWidth(80);
    row->addStretch(1);
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    layout->addLayout(row);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { CancelRun(); });

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
}

int YouTubeSnifferUpdaterDlg::Run() {
    m_timer.start();
    // Queued, so that the update begins once exec runs the event loop; a direct call would reach
    // done before the window was modal.
    QMetaObject::invokeMethod(this, [this] { RunUpdate(); }, Qt::QueuedConnection);
    return exec();
}

YouTubeSnifferUpdaterDlg::~YouTubeSnifferUpdaterDlg() { m_timer.stop(); }

void YouTubeSnifferUpdaterDlg::Tick() {
    ++m_tickCount;
    // The comparison is strict, so Cancel comes alive at tick 91.
    if (m_tickCount > kCancelAfterTicks && !m_cancelButton->isEnabled()) m_cancelButton->setEnabled(true);
    m_waitText->setText(QString::fromStdString(UpdaterWaitText(m_tickCount)));
}

QString YouTubeSnifferUpdaterDlg::WaitText() const { return m_waitText->text(); }
bool YouTubeSnifferUpdaterDlg::CancelEnabled() const { return m_cancelButton->isEnabled(); }

void YouTubeSnifferUpdaterDlg::CancelRun() { g_runAbort = 1; }

void YouTubeSnifferUpdaterDlg::RunUpdate() {
    show();
    std::string output;
    int started = RunAndCapture(nullptr, {}, m_toolPath, {"--update"}, &output);
    // Only a run that started, ended by itself and reported no error counts as an
    // update: a tool that cannot start must not mark the day as done.
    if (started == 1 && g_runAbort == 0 && output.find("ERROR:") == std::string::npos)
        m_touched = TouchFile(m_toolPath) == 0;
    // Reached whatever the outcome. It has to be done, because reject is empty and closeEvent
    // refuses.
    done(0);
}

// QDialog would press the default button on Return or Enter and call reject on Escape; accepting
// these keys here keeps them from doing so.
void YouTubeSnifferUpdaterDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_F4: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}

void YouTubeSnifferUpdaterDlg::closeEvent(QCloseEvent* event) { event->ignore(); }
