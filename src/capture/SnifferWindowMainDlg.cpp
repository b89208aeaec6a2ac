/*
 * Collects media addresses that capture threads report, lists them newest first, and previews,
 * removes or downloads and imports the selected one. A report crosses from a capture thread to the
 * window's thread through a locked deque and a posted message. From there it enters the queue,
 * whose callbacks redraw the rows. Rows run opposite to queue indices, so button handlers convert
 * the selected row with ItemOfRow before they touch the queue. A download ends with an audio file
 * whose path is kept for GetImportedFile. The engines must stop before the window's members go,
 * because their callbacks use the window.
 */
#include "capture/SnifferWindowMainDlg.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QShowEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>

#include "capture/HttpDownloadDlg.h"
#include "capture/SnifferWindowYouTubeDlg.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "widgets/FileDialogs.h"

namespace {

// Found media are waiting in the window's list of reports (the message carries no data).
constexpr std::uint32_t WM_MEDIA_SNIFFED = vl4::ui::kWmUser + 310;

// The position in this array is also the position in kButtonTexts and m_buttons, and the
// constructor connects the handlers by that position, so the order of all three must change
// together. A doubled "&&" in a text shows as one ampersand in Qt.
constexpr int kButtonIds[4] = {3901, 3902, 3903, 3904};
constexpr const char* kButtonTexts[4] = {"Preview", "Remove", "Download && Play", "Download Only"};

// Blanks at both ends go and inner ones stay. A text of blanks alone gives an empty string, which
// the early return handles before the length is computed from two positions.
std::string Trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A type from the network as a file extension: letters and digits only.
std::string ExtensionOf(const std::string& type) {
    // Other characters are dropped, not replaced: "audio/mpeg" becomes "audiompeg" and "mp3" stays
    // as it is. No slash or dot survives, so the type cannot change the folder of the file named
    // with it. A type with nothing left gives "bin".
    std::string ext;
    for (char c : type)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ext += c;
    return ext.empty() ? "bin" : ext;
}

// The state icons: red, amber and green squares.
QIcon StateIcon(int state) {
    QPixmap pm(16, 15);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // State 2 is green and 1 is amber. Any other value, 0 included, falls through to red.
    const QColor c = state == 2 ? QColor(0x2e, 0xb8, 0x4c) : state == 1 ? QColor(0xf0, 0xa8, 0x20) : QColor(0xd8, 0x30, 0x30);
    p.fillRect(3, 3, 10, 10, c);
    p.setPen(c.darker(160));
    p.drawRect(3, 3, 9, 9);
    return QIcon(pm);
}

}  // namespace

// Builds the window by hand, then connects the queue, then opens the engines. The engines come
// last because a callback may arrive from a capture thread as soon as it is set, and by then the
// list and the queue's callbacks must be in place.
SnifferWindowMainDlg::SnifferWindowMainDlg(QWidget* mainWindow, SnifferMainHooks hooks,
                                           const std::function<std::vector<std::string>()>& listDevices)
    : QDialog(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow), m_hooks(std::move(hooks)) {
    setWindowTitle(QString::fromUtf8(kTitle));
    if (m_mainWindow) setWindowIcon(m_mainWindow->windowIcon());
    setObjectName(QStringLiteral("SnifferWindowMainDlg"));
    // The program's grey behind the list and the buttons.
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(167, 169, 172));
    setPalette(grey);
    setAutoFillBackground(true);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("Time Sniffed"), QStringLiteral("Type"), QStringLiteral("Size")});
    // 106 pixels, or what "25. 12:59:59 PM" and its icon need in the desktop's font.
    m_list->setColumnWidth(0, std::max(106, m_list->fontMetrics().horizontalAdvance(QStringLiteral("25. 12:59:59 PM")) + 32));
    m_list->setColumnWidth(1, 44);
    m_list->setColumnWidth(2, 64);
    m_list->setGeometry(10, 10, 239, 110);
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(QString::fromUtf8(kButtonTexts[i]), this);
        m_buttons[i]->setObjectName(QStringLiteral("ctl%1").arg(kButtonIds[i]));
        // Without this, Enter in the dialog could press one of the buttons.
        m_buttons[i]->setAutoDefault(false);
        m_buttons[i]->setEnabled(false);
        // Two columns and two rows: even positions stand at x 25 and odd ones at 133, the first
        // two at y 133 and the others at 167. Button 2 therefore lands at (25, 167).
        m_buttons[i]->setGeometry(i % 2 == 0 ? 25 : 133, i < 2 ? 133 : 167, 99, 24);
    }
    resize(259, 201);
    setMinimumSize(269 - 10, 201);
    setMaximumHeight(1000);
    move(760, 200);
    // These starting sizes and positions are what resizeEvent measures from. They are taken after
    // the last geometry call, and m_layoutTaken then lets resizeEvent use them.
    m_client0 = size();
    m_list0 = m_list->size();
    for (int i = 0; i < 4; ++i) m_button0[i] = m_buttons[i]->pos();
    m_layoutTaken = true;

    connect(m_buttons[0], &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(m_buttons[2], &QPushButton::clicked, this, [this] { OnDownloadAndPlay(); });
    connect(m_buttons[3], &QPushButton::clicked, this, [this] { OnDownloadOnly(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnItemChanged(); });
    m_queue.onRowsChanged = [this] { RefreshRows(); };
    // A state change swaps one icon and keeps the selection, where RefreshRows would rebuild the
    // list and select the top row. The newest item has the highest index but stands in row 0: with
    // 5 items, index 4 is row 0 and index 0 is row 4.
    m_queue.onStateChanged = [this](int index) {
        if (QTreeWidgetItem* row = m_list->topLevelItem(m_queue.Count() - 1 - index))
            row->setIcon(0, StateIcon(m_queue.Item(index).state));
    };

    // Capture runs from here on, also while the window is hidden.
    const std::vector<std::string> devices = listDevices ? listDevices() : CSnifferEngine::ListDevices();
    std::string why;
    for (const std::string& name : devices) {
        auto engine = std::make_unique<CSnifferEngine>(name);
        // Runs outside the window's thread, so it must hand the report on through OnMediaSniffed
        // and leave the widgets and the queue alone.
        engine->SetCallback([this](std::string a, std::string l, std::string t) {
            OnMediaSniffed(std::move(a), std::move(l), std::move(t));
        });
        // The first failure's text is kept. It is shown if no device at all could be captured; one
        // working engine is enough to count capture as on.
        if (!engine->IsCapturing() && why.empty()) why = engine->OpenError();
        m_engines.push_back(std::move(engine));
    }
    bool any = false;
    for (const auto& e : m_engines) any = any || e->IsCapturing();
    if (!any) {
        m_captureOff = devices.empty() ? "no usable network device was found" : why;
        m_list->setToolTip(QStringLiteral("Capture is off: %1").arg(QString::fromStdString(m_captureOff)));
    }
}

SnifferWindowMainDlg::~SnifferWindowMainDlg() {
    // Every capture thread ends before any engine is freed.
    for (auto& e : m_engines) e->Stop();
    m_engines.clear();
    // The queue outlives this body as a member, and its callbacks reach into the list.
    m_queue.onRowsChanged = nullptr;
    m_queue.onStateChanged = nullptr;
}

QPushButton* SnifferWindowMainDlg::Button(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kButtonIds[i] == id) return m_buttons[i];
    return nullptr;
}

// The existence test is made at each call, so a file deleted since the import gives an empty path.
std::string SnifferWindowMainDlg::GetImportedFile() const {
    return FileExistsStr(m_importedFile) ? m_importedFile : std::string();
}

void SnifferWindowMainDlg::OnMediaSniffed(std::string address, std::string length, std::string type) {
    {
        // Reports still waiting when the window goes are freed with it.
        std::lock_guard<std::mutex> lock(m_sniffedLock);
        m_sniffed.push_back({"http://" + address, std::move(length), std::move(type)});
    }
    // Posted after the lock is released, so the window's thread does not wait for it when it takes
    // the reports.
    vl4::ui::PostMessage(this, WM_MEDIA_SNIFFED);
}

vl4::ui::LRESULT SnifferWindowMainDlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM, vl4::ui::LPARAM) {
    if (msg != WM_MEDIA_SNIFFED) return 0;
    std::deque<SniffedReport> reports;
    {
        std::lock_guard<std::mutex> lock(m_sniffedLock);
        // Swapping keeps the lock short: the queue and the rows are updated after it is released,
        // while capture threads can already add more. One message may take several reports, and
        // the messages posted for the others then find an empty deque and add nothing.
        reports.swap(m_sniffed);
    }
    for (const SniffedReport& r : reports) m_queue.AddItem(r.address, r.length, r.type);
    return 1;
}

// Rebuilds the whole list from the queue. Signals are blocked because clearing and selecting would
// otherwise run OnItemChanged against half-built rows; it is called once by hand at the end. The
// selection moves to row 0, the newest item, whatever was selected before.
void SnifferWindowMainDlg::RefreshRows() {
    QSignalBlocker block(m_list);
    m_list->clear();
    const std::vector<SSniffedRow> rows = m_queue.Rows();
    for (const SSniffedRow& r : rows) {
        auto* item = new QTreeWidgetItem(m_list, {QString::fromStdString(r.when), QString::fromStdString(r.type),
                                                  QString::fromStdString(r.size)});
        item->setIcon(0, StateIcon(r.icon));
    }
    // Enables all four or none. OnItemChanged must follow, since it may turn Preview off again for
    // the selected item.
    for (QPushButton* b : m_buttons) b->setEnabled(!rows.empty());
    if (!rows.empty()) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
    block.unblock();
    OnItemChanged();
}

// The list allows several selected rows, but the topmost one is what the buttons act on.
int SnifferWindowMainDlg::FindSelected() const {
    for (int r = 0; r < m_list->topLevelItemCount(); ++r)
        if (m_list->topLevelItem(r)->isSelected()) return r;
    return -1;
}

void SnifferWindowMainDlg::OnItemChanged() {
    const int row = FindSelected();
    if (row < 0) return;
    // Preview is off for items with a nonzero videoSite. With no selection the function has
    // already returned and the button keeps its state.
    m_buttons[0]->setEnabled(m_queue.Item(m_queue.ItemOfRow(row)).videoSite == 0);
}

void SnifferWindowMainDlg::RegisterOnEngines(const std::string& address) {
    std::string bare = address;
    for (std::size_t at; (at = bare.find("http://")) != std::string::npos;) bare.erase(at, 7);
    for (auto& e : m_engines) e->AddKnownUrl(bare, 1);
}

// The text goes through "%s", so a percent sign in it is printed and not read as a format.
void SnifferWindowMainDlg::Message(const char* text) { ShowMessage(this, kAppTitle, vl4::ui::mb::kOk, "%s", text); }

void SnifferWindowMainDlg::OnPreview() {
    const int row = FindSelected();
    if (row < 0) return;
    // Copied before the engines and the player are involved, so the address no longer depends on
    // the queue's entry.
    const std::string address = m_queue.Item(m_queue.ItemOfRow(row)).address;
    RegisterOnEngines(address);
    OpenWithProgram(nullptr, m_hooks.playerPath, address);
}

void SnifferWindowMainDlg::OnRemove() {
    const int row = FindSelected();
    if (row >= 0) m_queue.RemoveItem(m_queue.ItemOfRow(row));
}

void SnifferWindowMainDlg::OnDownloadAndPlay() {
    // An unset hook counts as consent. The row is looked up after the question, so the selection
    // at that moment decides.
    if (m_hooks.promptSaveProject && !m_hooks.promptSaveProject()) return;
    const int row = FindSelected();
    if (row < 0) return;
    std::string media;
    // An empty result covers every cancelled or failed download and import, and then nothing is
    // opened.
    if (!DownloadAndImport(m_queue.ItemOfRow(row), media, "Project").empty() && m_hooks.openDownloadedMedia)
        m_hooks.openDownloadedMedia(GetImportedFile());
}

void SnifferWindowMainDlg::OnDownloadOnly() {
    const int row = FindSelected();
    if (row < 0) return;
    std::string media;
    DownloadAndImport(m_queue.ItemOfRow(row), media, "Sniffer");
}

// Asks for the audio file, downloads the media into the sniffer folder, then imports it. folderKey
// affects just where the Save As dialog starts. An empty return means that no audio file was made,
// and mediaPath is then left as it was.
std::string SnifferWindowMainDlg::DownloadAndImport(int index, std::string& mediaPath, const std::string& folderKey) {
    const std::string audio = SaveFileAsDialog(this, GetFolderSetting(m_hooks.settingsPath, folderKey));
    if (audio.empty()) return {};
    // A copy, because the list may change while the download window is open.
    const SSniffedItem item = m_queue.Item(index);
    const std::string address = Trimmed(item.address);
    const std::string folder = GetFolderSetting(m_hooks.settingsPath, "Sniffer");
    // Index and size keep the files of different items apart: item 3 with size 5000 and type "mp3"
    // is saved as Sniffer_3_5000.mp3, with its address in Sniffer_3_5000.txt.
    const std::string stem = folder + "/Sniffer_" + std::to_string(index) + "_" + std::to_string(item.size);
    const std::string media = stem + "." + ExtensionOf(item.type);
    WriteTextFile(stem + ".txt", address);  // one line: the file helper ends it
    const std::string status = "Saving to \"" + audio + "\"";

    RegisterOnEngines(address);
    m_queue.SetState(index, 1);
    m_buttons[2]->setEnabled(false);
    int result = 0;
    {
        CHttpDownloadDlg download(this);
        download.url = address;
        download.localFile = media;
        download.userAgent = SnifferWindowYouTubeDlg::kUserAgent;
        download.promptOverwrite = 0;
        result = download.DoModal();
    }
    // The list may have changed meanwhile: the item is found again by its address.
    auto stateOf = [&](int state) {
        // The search uses the address as the queue holds it, not the trimmed copy. An item removed
        // meanwhile gives a negative index, and its state is dropped.
        const int i = m_queue.FindByUrl(item.address);
        if (i >= 0) m_queue.SetState(i, state);
    };
    // After a 404 the media file, if any, is an earlier download's: nothing of it is imported.
    if (result == CHttpDownloadDlg::kResultCancel || result == CHttpDownloadDlg::kResultNotFound) {
        stateOf(0);
        m_buttons[2]->setEnabled(true);
        Message(result == CHttpDownloadDlg::kResultNotFound ? CHttpDownloadDlg::kNotFoundText : "Download cancelled.");
        return {};
    }
    // Reached for every result other than cancel and not found. The item stays green even if the
    // import below is cancelled or fails, since the state follows the download.
    stateOf(2);
    // An unset hook gives 0, the same as an import cancelled by the user.
    const int imported = m_hooks.importMedia ? m_hooks.importMedia(this, media, audio, status) : 0;
    m_buttons[2]->setEnabled(m_queue.Count() > 0);
    if (imported == 0) {
        Message("Import cancelled.");
        return {};
    }
    // The import has already told the user why it failed, so no second message follows.
    if (imported == kImportFailedReported) return {};
    if (!FileExists(audio)) {
        ShowConverterError(this, GetFolderSetting(m_hooks.settingsPath, "Temp"));
        return {};
    }
    mediaPath = media;
    // Set on success alone. After a cancelled or failed run, GetImportedFile still names the
    // previous audio file.
    m_importedFile = audio;
    return audio;
}

// The list takes all of the growth, and the buttons move down with the bottom edge and sideways by
// half, which keeps them centred. From 259x201 to 359x251, dw is 100 and dh is 50: the list grows
// from 239x110 to 339x160 and each button moves by (50, 50).
void SnifferWindowMainDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!m_layoutTaken) return;
    const int dw = width() - m_client0.width();
    const int dh = height() - m_client0.height();
    m_list->resize(m_list0.width() + dw, m_list0.height() + dh);
    for (int i = 0; i < 4; ++i) m_buttons[i]->move(m_button0[i].x() + dw / 2, m_button0[i].y() + dh);
}

// Closing just hides the window, so its engines go on capturing and the list is kept.
void SnifferWindowMainDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

// Without capture the window still works; the user hears once why nothing is listed.
void SnifferWindowMainDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_captureOff.empty() || m_toldCaptureOff) return;
    // Set before the box opens, so another showing of the window meanwhile does not open a second
    // one.
    m_toldCaptureOff = true;
    ShowMessage(this, kAppTitle, vl4::ui::mb::kOk,
                "Media on web pages cannot be sniffed on this computer (%s).\n\nCapturing network traffic needs the "
                "capability CAP_NET_RAW, which the install step gives the capture helper vl4-capture.",
                m_captureOff.c_str());
}

void SnifferWindowMainDlg::enterEvent(QEnterEvent* event) {
    // The mouse over the window gives it the keyboard (a window manager may refuse).
    activateWindow();
    setFocus();
    QDialog::enterEvent(event);
}
