/*
 * Runs one file download behind a modal progress window. DoModal asks about overwriting, splits
 * the address and starts a worker thread that executes the inherited RunDownload. Callbacks on
 * that thread become finished texts and numbers, which are queued to the window's thread; a login
 * question travels the same way, and its answer returns through a shared exchange on which the
 * worker waits. As its last act the worker queues OnDownloadFinished, which picks the result from
 * the abort state and m_errorText. The destructor joins the thread before any of this goes away.
 */
#include "capture/HttpDownloadDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "capture/DownloadTexts.h"
#include "capture/LoginDlg.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "platform/net/HttpTransfer.h"
#include "platform/sys/Clock.h"

using vl4::capture::DownloaderString;
using vl4::capture::FillIn;
namespace mb = vl4::ui::mb;

namespace vl4::capture {

// A short looping picture of a page travelling from the network to a folder.
class DownloadAnimation : public QWidget {
public:
    explicit DownloadAnimation(QWidget* parent) : QWidget(parent) {
        setFixedHeight(48);
        // 24 frames of 60 ms make one trip last about 1.4 seconds.
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_frame = (m_frame + 1) % kFrames;
            update();
        });
    }
    void Start() { m_timer.start(); }
    void Stop() { m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::WindowText);
        const int h = height();
        // The network: a globe on the left.
        QRectF globe(8, h / 2.0 - 16, 32, 32);
        p.setPen(QPen(QColor(40, 110, 190), 2));
        p.setBrush(QColor(120, 180, 235));
        p.drawEllipse(globe);
        p.drawLine(QPointF(globe.left(), globe.center().y()), QPointF(globe.right(), globe.center().y()));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(globe.adjusted(9, 0, -9, 0));
        // The folder on the right.
        const qreal fx = width() - 48;
        QRectF folder(fx, h / 2.0 - 10, 38, 26);
        p.setPen(QPen(QColor(150, 110, 30), 1.5));
        p.setBrush(QColor(240, 200, 90));
        QPainterPath tab;
        tab.addRoundedRect(QRectF(fx, h / 2.0 - 15, 16, 8), 2, 2);
        p.drawPath(tab);
        p.drawRoundedRect(folder, 3, 3);
        // The page on its way, along an arc.
        if (m_timer.isActive()) {
            // Dividing by kFrames - 1 makes t run from exactly 0 on the first frame to exactly 1
            // on the last.
            const qreal t = static_cast<qreal>(m_frame) / (kFrames - 1);
            const qreal x0 = globe.right() + 4, x1 = fx - 4;
            // The 14 is the page's width, taken off so that its right edge, not its left, stops at
            // x1.
            const qreal x = x0 + (x1 - x0 - 14) * t;
            // 4 * t * (1 - t) is 0 at both ends and 1 at t = 0.5, so the page rises 14 pixels
            // midway and comes back down.
            const qreal y = h / 2.0 - 6 - 14 * 4 * t * (1 - t);
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(x, y, 14, 18));
            for (int i = 0; i < 3; ++i) p.drawLine(QPointF(x + 3, y + 5 + 4 * i), QPointF(x + 11, y + 5 + 4 * i));
        }
    }

private:
    static constexpr int kFrames = 24;
    QTimer m_timer;
    int m_frame = 0;
};

}  // namespace vl4::capture

namespace {

// One login question handed from the worker to the window and its answer back.
struct LoginExchange {
    // Guards the three fields below; the worker releases it while it waits on the condition
    // variable.
    std::mutex lock;
    std::condition_variable changed;
    // Set once the window has replied at all, also when the user declined.
    bool answered = false;
    // True when a login was entered; answer has meaning for the worker in that case alone.
    bool given = false;
    vl4::capture::LoginAnswer answer;
};

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CHttpDownloadDlg::CHttpDownloadDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("File Download");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);
    m_animation = new vl4::capture::DownloadAnimation(this);
    layout->addWidget(m_animation);
    m_statusLine = new QLabel(this);
    m_fileLine = new QLabel(this);
    for (QLabel* l : {m_statusLine, m_fileLine}) {
        // File names and server texts come from outside, so they must not be read as rich text
        // markup.
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(320);
        layout->addWidget(l);
    }
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(16);
    layout->addWidget(m_progress);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    m_timeLeftText = new QLabel(this);
    m_rateText = new QLabel(this);
    grid->addWidget(new QLabel("Estimated time left:", this), 0, 0);
    grid->addWidget(m_timeLeftText, 0, 1);
    grid->addWidget(new QLabel("Transfer rate:", this), 1, 0);
    grid->addWidget(m_rateText, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setDefault(true);
    m_cancel->setMinimumWidth(80);
    // Cancel asks the worker to stop and leaves the window open, since the worker still uses it.
    connect(m_cancel, &QPushButton::clicked, this, [this] { CancelDownload(); });
    row->addWidget(m_cancel);
    layout->addLayout(row);
    setFixedWidth(380);
}

// Destroying a joinable std::thread ends the program, so the worker is joined here, while the
// members it uses still exist. Abort comes first to keep the join from lasting as long as the
// transfer; it also ends a wait for a login answer that this blocked thread could no longer give.
CHttpDownloadDlg::~CHttpDownloadDlg() {
    if (m_worker.joinable()) {
        if (!m_finished) Abort();
        m_worker.join();
    }
}

QString CHttpDownloadDlg::StatusLineText() const { return m_statusLine->text(); }
QString CHttpDownloadDlg::FileLineText() const { return m_fileLine->text(); }
QString CHttpDownloadDlg::TimeLeftLineText() const { return m_timeLeftText->text(); }
QString CHttpDownloadDlg::RateLineText() const { return m_rateText->text(); }
int CHttpDownloadDlg::ProgressPosition() const { return m_progress->value(); }

// A queued function runs after its caller has moved on, so callers capture their texts by value,
// not by reference.
void CHttpDownloadDlg::OnUiThread(std::function<void()> fn) {
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

// Call it on the window's thread, and once per window: m_worker stays joinable until the
// destructor, and assigning to a joinable std::thread ends the program.
int CHttpDownloadDlg::DoModal() {
    m_errorText.clear();
    // -1 means that no progress has come in yet; OnProgress takes it as the sign to note the start
    // time.
    m_lastPercent = -1;
    m_lastSampleBytes = 0;
    // A resumed download continues the existing file, so the question is left out for it.
    if (promptOverwrite && !localFile.empty() && FileExistsStr(localFile) && resumeOffset == 0) {
        int answer = ShowMessage(this, kAppTitle, mb::kYesNo | mb::kIconQuestion, "%s",
                                 FillIn(DownloaderString(27333), {localFile}).c_str());
        if (answer != mb::kIdYes) return kResultCancel;
    }
    // Fills server and object, from which the name and the file line below are made.
    if (!SplitUrl()) return kResultCancel;
    m_fileName = vl4::capture::DownloadFileName(object);
    m_fileLine->setText(Text(FillIn(DownloaderString(27308), {m_fileName, server})));
    m_animation->Start();
    try {
        // From here on the worker owns the transfer fields. Constructing a thread throws
        // system_error when the system can start none, which counts as cancelled.
        m_worker = std::thread([this] { DoDownload(); });
    } catch (const std::system_error&) {
        m_animation->Stop();
        return kResultCancel;
    }
    // A worker that finishes before this line does no harm to the order: its queued
    // OnDownloadFinished waits until this event loop delivers it.
    return exec();
}

void CHttpDownloadDlg::DoDownload() {
    RunDownload();
    if (m_loginFromPrompt) {
        // A typed-in login serves this download only.
        for (std::string* s : {&userName, &password, &proxyUserName, &proxyPassword}) {
            // clear on its own would leave the characters in the buffer, so they are overwritten
            // first. RunDownload has returned by now and needs them no more.
            s->assign(s->size(), '\0');
            s->clear();
        }
    }
    // Posted last, so the texts queued earlier reach the window before it closes.
    QMetaObject::invokeMethod(this, [this] { OnDownloadFinished(); }, Qt::QueuedConnection);
}

void CHttpDownloadDlg::OnDownloadFinished() {
    // Set before the message box below, so that Cancel or closing the window no longer aborts
    // anything.
    m_finished = true;
    m_animation->Stop();
    // One more repaint takes the page off the picture, as it is drawn only while the timer runs.
    m_animation->update();
    // The abort is tested first because a cancelled transfer may have left an error text as well,
    // which should not pop up.
    if (IsAborted()) {
        done(kResultCancel);
    } else if (m_errorText.empty()) {
        done(kResultOk);
    } else if (m_errorText.find("Response Code:404", 1) != std::string::npos) {
        // The search relies on the wording of text 27319 with the status filled in. Changing that
        // pattern in the table would turn a 404 into an ordinary error message.
        done(kResultNotFound);
    } else {
        ShowMessage(this, kAppTitle, mb::kOk, "%s", m_errorText.c_str());
        done(kResultCancel);
    }
}

// Shared by the button, Escape and the window's close box. It returns at once; the window stays
// until the worker's final call arrives.
void CHttpDownloadDlg::CancelDownload() {
    if (m_finished) return;
    Abort();
    m_cancel->setEnabled(false);
    StatusById(27335);
}

void CHttpDownloadDlg::reject() {
    // Escape cancels the transfer; the window closes when the worker has ended.
    CancelDownload();
}

void CHttpDownloadDlg::closeEvent(QCloseEvent* event) {
    if (m_finished) {
        QDialog::closeEvent(event);
        return;
    }
    CancelDownload();
    event->ignore();
}

void CHttpDownloadDlg::OnStatusCallback(vl4::net::Stage stage, const std::string& info) {
    // A stage without a case keeps 0, which the table does not hold, so the status line would go
    // blank.
    int id = 0;
    switch (stage) {
        case vl4::net::Stage::Resolving: id = 27310; break;
        case vl4::net::Stage::Resolved: id = 27311; break;
        case vl4::net::Stage::Connecting: id = 27312; break;
        case vl4::net::Stage::Connected: id = 27309; break;
        case vl4::net::Stage::Redirecting: id = 27313; break;
    }
    StatusFormat(id, info);
}

void CHttpDownloadDlg::SetErrorText(int messageId, std::uint32_t code) {
    // Both arguments are passed for any message; the disk-full text uses the file as %2, and
    // patterns without %2 ignore it. The window reads the result after the worker's final queued
    // call.
    m_errorText = FillIn(DownloaderString(messageId), {std::to_string(code), localFile});
}

// Called on the worker, which must not open windows itself. True makes Download send the request
// again; false with result 0 ends it without an error report.
bool CHttpDownloadDlg::OnAuthenticationRequired(bool proxy, int& result) {
    // Shared ownership, because the worker may leave on an abort while the question is still open;
    // the late answer then still has somewhere to go.
    auto exchange = std::make_shared<LoginExchange>();
    // proxyServer carries no scheme of its own here, so one is put in front before the host is
    // taken out.
    vl4::capture::LoginRequest request{proxy, proxy ? vl4::net::HostOf("http://" + proxyServer) : server};
    if (request.server.empty()) request.server = proxy ? proxyServer : server;
    QMetaObject::invokeMethod(
        this,
        [this, exchange, request] {
            vl4::capture::LoginAnswer answer;
            bool given = vl4::capture::AskForLogin(this, request, answer);
            // Locked after the question has been answered. Holding the lock during AskForLogin
            // would keep the worker from waking up to test for an abort.
            std::lock_guard<std::mutex> lock(exchange->lock);
            exchange->given = given;
            exchange->answer = std::move(answer);
            exchange->answered = true;
            exchange->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(exchange->lock);
    // The worker never waits for the window unconditionally: an abort ends the wait.
    while (!exchange->answered) {
        // Abort does not signal this condition, so the wait is cut into 100 ms turns to notice it.
        exchange->changed.wait_for(lock, std::chrono::milliseconds(100));
        if (!exchange->answered && IsAborted()) {
            result = 0;
            return false;
        }
    }
    if (!exchange->given) {
        result = 0;
        lock.unlock();
        // Declining counts as cancelling: with the abort set, OnDownloadFinished returns
        // kResultCancel without a message.
        Abort();
        return false;
    }
    m_loginFromPrompt = true;
    if (proxy) {
        proxyUserName = std::move(exchange->answer.user);
        proxyPassword = std::move(exchange->answer.password);
        // Must follow the assignments, since it marks the login for the next request only if the
        // name is not empty.
        SetProxyCredentials();
    } else {
        userName = std::move(exchange->answer.user);
        password = std::move(exchange->answer.password);
        SetServerCredentials();
    }
    result = kLoginRetry;
    return true;
}

void CHttpDownloadDlg::SetStatusText(const std::string& text) {
    OnUiThread([this, text] { m_statusLine->setText(Text(text)); });
}

void CHttpDownloadDlg::OnContentLength(std::uint64_t) {
    OnUiThread([this] { m_progress->setRange(0, 100); });
}

// Runs on the worker, which alone touches the sampling fields during the transfer. done counts
// this run's bytes, while total includes the resumed part.
void CHttpDownloadDlg::OnProgress(std::uint64_t done, bool lengthKnown, std::uint64_t total) {
    std::int64_t now = vl4::sys::CurrentClock().NowMs();
    if (m_lastPercent == -1) m_startTick = m_lastSampleTick = now;
    if (lengthKnown && total > 0) {
        int percent = vl4::capture::PercentDone(resumeOffset, done, total);
        // A block that leaves the percent unchanged queues nothing, which spares the window's
        // event queue.
        if (percent != m_lastPercent) {
            SetPercentage(percent);
            m_lastPercent = percent;
        }
    } else if (m_lastPercent == -1) {
        m_lastPercent = 0;  // the start is noted once, also without a length
    }
    if (now - m_lastSampleTick > 1000) {
        // The rate covers the time since the last sample: 120000 bytes in 1200 ms give 100, shown
        // as "100 KB/Sec". The time left uses the average since the start instead, so it jumps
        // less.
        SetTransferRate(static_cast<double>(done - m_lastSampleBytes) / static_cast<double>(now - m_lastSampleTick));
        m_lastSampleTick = now;
        m_lastSampleBytes = done;
        if (lengthKnown && done != 0)
            SetTimeLeft(vl4::capture::SecondsLeft(total, resumeOffset, done, now - m_startTick), resumeOffset + done,
                        total);
    }
}

void CHttpDownloadDlg::SetPercentage(int percent) {
    // m_fileName was set before the thread started and is not changed afterwards, so the worker
    // can read it without a lock.
    std::string caption = FillIn(DownloaderString(27321), {std::to_string(percent), m_fileName});
    OnUiThread([this, percent, caption] {
        m_progress->setValue(percent);
        setWindowTitle(Text(caption));
    });
}

void CHttpDownloadDlg::SetTimeLeft(std::uint64_t secondsLeft, std::uint64_t done, std::uint64_t total) {
    std::string text = vl4::capture::TimeLeftText(secondsLeft, done, total);
    OnUiThread([this, text] { m_timeLeftText->setText(Text(text)); });
}

void CHttpDownloadDlg::SetTransferRate(double bytesPerMs) {
    std::string text = vl4::capture::TransferRateText(bytesPerMs);
    OnUiThread([this, text] { m_rateText->setText(Text(text)); });
}
