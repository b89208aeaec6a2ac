/*
 * Lists the tracks of a CD, names them, previews one and rips the selected ones to files.
 * RefreshTrackList is the centre: changes of drive, naming source or base name lead to it, and it
 * reads the disc again and refills the list. List row i, trackNames[i] and track number i + 1
 * belong together; preview and rip both rely on that. The constructor fills the list once quietly,
 * before the signals are connected, and leaves the report of a failed lookup to
 * FallBackFromDatabase. OnRipTracks runs one progress dialog per selected track.
 */
#include "songfiles/RipCdTrackDlg.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "engine/PreviewPlayer.h"
#include "platform/cd/CdDisc.h"
#include "platform/sys/IniFile.h"
#include "songfiles/CdTrackNames.h"
#include "songfiles/ProjectFile.h"
#include "widgets/FileDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <thread>

using namespace vl4;
namespace mb = vl4::ui::mb;

namespace {
constexpr const char kCaption[] = "Rip CD Track";
constexpr const char kEmptyDrive[] = "[EMPTY]";
constexpr const char kMissingFile[] = "[MISSING: %s]";
constexpr const char kDefaultBaseName[] = "Track ";
constexpr const char kServerKey[] = "CDDBServer";
constexpr const char kLookupFailed[] = "Unable to get the CD Track Information from %s.";
constexpr const char kCdTextFailed[] = "Unable to get the CD-Text Track Information from the local CD.";
constexpr const char kDatabaseUnreachable[] = "The CD database could not be reached.";
constexpr const char kDatabaseNoMatch[] = "The CD database does not know this disc.";
constexpr const char kNamedFromCdText[] = "The tracks are named from the disc's CD-Text instead.";
constexpr const char kNoCdTextEither[] =
    "The disc has no CD-Text: clear \"Use lookup\" to name the tracks with a base file name.";
constexpr const char kOverwriteAllCaption[] = "Overwrite Existing Files?";
constexpr const char kOverwriteAllText[] = "Automatically overwrite existing files?";
constexpr const char kNoFolder[] = "The destination path can not be found:\n\n\t%s";
constexpr const char kNoTracksCaption[] = "No Tracks Selected";
constexpr const char kNoTracks[] = "No Tracks have been selected.  Please select some Tracks first, thanks.";

std::string Title() { return std::string(kAppTitle); }

// Gives the byte length of each track in disc order, the form in which both naming calls take it.
std::vector<std::int64_t> Lengths(const cd::DiscInfo& disc)
{
    std::vector<std::int64_t> lengths;
    for (const cd::TrackInfo& t : disc.tracks) lengths.push_back(t.LengthBytes());
    return lengths;
}

// The CD database is asked off the window's thread; the window repaints meanwhile
// but takes no input.
cd::CddbResult LookupWaiting(const cd::DiscInfo& disc, const cd::CddbServer& server, std::string* entry)
{
    // The worker writes result before it sets done, and the atomic store keeps that order, so the
    // loop cannot end while result is still unwritten.
    std::atomic<bool> done{false};
    cd::CddbResult result = cd::CddbResult::Failed;
    std::thread worker([&] {
        result = cd::LookupDisc(disc, server, entry);
        done = true;
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    while (!done) {
        // Input events are held back, not discarded: Qt delivers them on a later pass without this
        // flag.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // using a whole processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    QApplication::restoreOverrideCursor();
    // The worker refers to this function's locals and to the caller's entry, so it must have ended
    // before the return. Destroying a std::thread that was not joined would also end the program.
    worker.join();
    return result;
}
}  // namespace

// One folder for the whole run of the program, shared by every instance of the dialog. It is
// returned by reference because the constructor, OnBrowseFolder and OnRipTracks assign to it.
std::string& VeltranoRipCDTrackDlg::RipFolder()
{
    static std::string folder;
    return folder;
}

VeltranoRipCDTrackDlg::VeltranoRipCDTrackDlg(const std::string& aacEncoder, const std::string& settingsPath,
                                             QWidget* parent)
    : QDialog(parent), preview(std::make_unique<CPreviewPlayer>(1.0f)), m_aacEncoder(aacEncoder)
{
    setWindowTitle(kCaption);
    cd::ParseCddbServer(sys::GetProfileString(kSettingsSection, kServerKey, "", settingsPath), &m_server);

    m_driveList = new QComboBox(this);
    m_trackList = new QListWidget(this);
    m_trackList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_trackList->setMinimumHeight(200);
    m_useLookup = new QCheckBox("Use lookup", this);
    m_database = new QRadioButton(cd::kCddbServiceName, this);
    m_cdText = new QRadioButton("CD-Text", this);
    m_baseName = new QLineEdit(this);
    // File-name characters only, as the base name becomes part of the files' names.
    m_baseName->setValidator(new QRegularExpressionValidator(QRegularExpression("[^\\\\/:*?\"<>|\\x00-\\x1f]*"), this));
    m_formatList = new QComboBox(this);
    // The entries are added in format order, so the row of the combo box is the format number that
    // formatIndex later carries to the rip.
    for (int i = 0; i < rip::kFormatCount; ++i) m_formatList->addItem(rip::FormatEntry(i));
    m_folder = new QLineEdit(this);
    m_browse = new QPushButton("...", this);
    m_browse->setFixedWidth(32);
    m_overwriteBox = new QCheckBox("Overwrite existing files", this);
    m_autoPlay = new QCheckBox("Automatically play the selected file", this);
    m_rip = new QPushButton("Rip Track(s)", this);
    m_rip->setDefault(true);
    m_close = new QPushButton("Close", this);

    auto* naming = new QGroupBox("Track Naming", this);
    auto* namingLayout = new QGridLayout(naming);
    namingLayout->addWidget(m_useLookup, 0, 0);
    namingLayout->addWidget(m_database, 0, 1);
    namingLayout->addWidget(m_cdText, 0, 2);
    namingLayout->addWidget(new QLabel("Use base filename:", naming), 1, 0);
    namingLayout->addWidget(m_baseName, 1, 1, 1, 2);

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_rip);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("CD Drive From Which to Rip:", this));
    layout->addWidget(m_driveList);
    layout->addWidget(new QLabel("Track to Rip:", this));
    layout->addWidget(m_trackList, 1);
    layout->addWidget(naming);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel("Save as type:", this), 0, 0);
    form->addWidget(m_formatList, 0, 1);
    form->addWidget(new QLabel("Where to save files:", this), 1, 0);
    form->addLayout(folderRow, 1, 1);
    form->setColumnStretch(1, 1);
    layout->addLayout(form);
    layout->addWidget(m_overwriteBox);
    layout->addWidget(m_autoPlay);
    layout->addLayout(buttons);
    resize(460, 560);

    // Initialisation, before the handlers are connected.
    m_drives = cd::ListDrives();
    // One row is added per drive, in the order of m_drives, because SelectedDevice uses the row as
    // an index into that vector.
    for (const std::string& d : m_drives) {
        std::string label = cd::DiscLabel(d);
        // An image that lacks a file says which.
        if (label.empty()) {
            const std::string missing = cd::MissingImageFile(d);
            label = missing.empty() ? kEmptyDrive : FormatC(kMissingFile, missing.c_str());
        }
        m_driveList->addItem(QString::fromStdString(d + " - " + label));
    }
    m_useLookup->setChecked(true);
    m_database->setChecked(true);
    if (!m_drives.empty()) {
        m_driveList->setCurrentIndex(0);
        // Quiet, so a failed database lookup shows no message here but is kept in
        // m_quietLookupFailure. The next call reads it, tries the CD-Text and shows a single
        // message for both.
        RefreshTrackList(1);
        FallBackFromDatabase();
    }
    // The base name counts only without lookup, and lookup starts switched on.
    m_baseName->setEnabled(false);
    m_baseName->setText(kDefaultBaseName);
    m_formatList->setCurrentIndex(0);
    m_autoPlay->setChecked(true);
    // The setting is read only while no folder is known; a later dialog starts with the folder
    // last browsed to or ripped into.
    if (RipFolder().empty()) RipFolder() = GetFolderSetting(settingsPath, "Audio");
    m_folder->setText(QString::fromStdString(RipFolder()));
    // Nothing is selected yet; OnSelchangeTrackList enables the button with the first selection.
    m_rip->setEnabled(false);

    connect(m_driveList, &QComboBox::currentIndexChanged, this, [this] { RefreshTrackList(0); });
    connect(m_formatList, &QComboBox::currentIndexChanged, this, [this](int i) { formatIndex = i; });
    connect(m_trackList, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeTrackList(); });
    // Qt emits clicked and textEdited for the user's actions only, not for setChecked or setText.
    // The handlers can therefore set these controls from code without starting another refresh or
    // asking a question again.
    connect(m_useLookup, &QCheckBox::clicked, this, [this] { OnBnClickedRctCheckUselookup(); });
    connect(m_database, &QRadioButton::clicked, this, [this] { RefreshTrackList(0); });
    connect(m_cdText, &QRadioButton::clicked, this, [this] { RefreshTrackList(0); });
    connect(m_baseName, &QLineEdit::textEdited, this, [this] { OnBaseFilenameChange(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    connect(m_overwriteBox, &QCheckBox::clicked, this, [this] { OnOverwriteClicked(); });
    connect(m_autoPlay, &QCheckBox::clicked, this, [this] { OnAutoPlayClicked(); });
    connect(m_rip, &QPushButton::clicked, this, [this] { OnRipTracks(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because destroying the unique_ptr needs the complete CPreviewPlayer type.
VeltranoRipCDTrackDlg::~VeltranoRipCDTrackDlg() = default;

// Gives an empty text when no drive is chosen, as the combo box then reports row -1.
std::string VeltranoRipCDTrackDlg::SelectedDevice() const
{
    const int i = m_driveList->currentIndex();
    return i >= 0 && i < static_cast<int>(m_drives.size()) ? m_drives[static_cast<std::size_t>(i)] : std::string();
}

// Stops the preview, empties the list and trackNames together, then reads the disc and picks the
// source of the names: database, CD-Text, or base name when lookup is off. With quiet set, the
// naming steps show no message. A disc that cannot be read leaves the list empty and the rip
// button disabled.
void VeltranoRipCDTrackDlg::RefreshTrackList(int quiet)
{
    if (preview->IsPlaying()) preview->Stop();
    {
        // Clearing a list with a selection would otherwise call OnSelchangeTrackList in the middle
        // of the refresh. The block ends with this scope, before new rows are added.
        const QSignalBlocker block(m_trackList);
        m_trackList->clear();
    }
    trackNames.clear();
    cd::DiscInfo disc;
    // A disc whose first track holds data is listed all the same.
    if (m_driveList->currentIndex() < 0 || !cd::ReadDisc(SelectedDevice(), &disc)) {
        m_rip->setEnabled(false);
        return;
    }
    if (m_useLookup->isChecked() && m_database->isChecked()) FillTrackNamesFromDatabase(disc, quiet);
    else if (m_useLookup->isChecked()) FillTrackNamesFromCdText(disc, std::string(), quiet);
    else FillTrackNamesFromCdText(disc, m_baseName->text().toStdString(), quiet);
}

// Waits for the lookup with the window still repainting. On failure the list stays empty; the
// result is then either reported at once or, when quiet, remembered for FallBackFromDatabase.
void VeltranoRipCDTrackDlg::FillTrackNamesFromDatabase(const cd::DiscInfo& disc, int quiet)
{
    std::string entry;
    const cd::CddbResult result = LookupWaiting(disc, m_server, &entry);
    if (result != cd::CddbResult::Found) {
        m_rip->setEnabled(false);
        if (!quiet) ShowMessage(this, Title().c_str(), mb::kOk, kLookupFailed, cd::kCddbServiceName);
        else m_quietLookupFailure = result;
        return;
    }
    const rip::TrackNames names = rip::NamesFromDatabase(entry, Lengths(disc));
    // The names go into the files' names and the entries into the list; both must have the same
    // order, as OnRipTracks looks up a name by its row.
    trackNames = names.names;
    for (const std::string& e : names.entries) m_trackList->addItem(QString::fromStdString(e));
}

// Does nothing unless the quiet lookup of the constructor failed. If the disc has CD-Text, it
// switches to that source and fills the list again; in either case one message gives the reason
// and what to do or expect.
void VeltranoRipCDTrackDlg::FallBackFromDatabase()
{
    if (!m_quietLookupFailure) return;
    // Taken before the reset, which empties the optional.
    const bool unreachable = *m_quietLookupFailure == cd::CddbResult::Failed;
    m_quietLookupFailure.reset();
    cd::DiscInfo disc;
    const bool cdText = cd::ReadDisc(SelectedDevice(), &disc) && !disc.cdText.empty();
    if (cdText) {
        // The two radio buttons exclude each other, so this also clears the database choice and
        // the refresh below takes the CD-Text branch. It has to be called here, since setChecked
        // does not emit clicked.
        m_cdText->setChecked(true);
        RefreshTrackList(1);
    }
    const std::string why = FormatC(kLookupFailed, cd::kCddbServiceName) + "\n\n" +
                            (unreachable ? kDatabaseUnreachable : kDatabaseNoMatch) + "\n\n" +
                            (cdText ? kNamedFromCdText : kNoCdTextEither);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format.
    ShowMessage(this, Title().c_str(), mb::kOk, "%s", why.c_str());
}

// Serves two cases: an empty baseName asks for the CD-Text, any other names the tracks from the
// base name. With lookup off and the base name field cleared, the call arrives with an empty name
// too, so the CD-Text is used if the disc has one, else the failure is reported.
void VeltranoRipCDTrackDlg::FillTrackNamesFromCdText(const cd::DiscInfo& disc, const std::string& baseName,
                                                     int quiet)
{
    if (disc.cdText.empty() && baseName.empty()) {
        m_rip->setEnabled(false);
        if (!quiet) ShowMessage(this, Title().c_str(), mb::kOk, kCdTextFailed);
        return;
    }
    const rip::TrackNames names = rip::NamesFromCdText(disc.cdText, baseName, Lengths(disc));
    trackNames = names.names;
    for (const std::string& e : names.entries) m_trackList->addItem(QString::fromStdString(e));
}

// Enables the controls of the chosen naming method and refills the list. While refreshing is 1,
// OnBaseFilenameChange ignores edits, so the list is filled once, by the call at the end.
void VeltranoRipCDTrackDlg::OnBnClickedRctCheckUselookup()
{
    refreshing = 1;
    const bool lookup = m_useLookup->isChecked();
    m_database->setEnabled(lookup);
    m_cdText->setEnabled(lookup);
    m_baseName->setEnabled(!lookup);
    if (!lookup) {
        m_baseName->setFocus();
        m_baseName->selectAll();
    }
    refreshing = 0;
    RefreshTrackList(0);
}

// Each edit of the name reads the disc again and rebuilds the list, which also drops the
// selection.
void VeltranoRipCDTrackDlg::OnBaseFilenameChange()
{
    if (!m_useLookup->isChecked() && refreshing == 0) RefreshTrackList(0);
}

void VeltranoRipCDTrackDlg::OnSelchangeTrackList()
{
    const QList<QListWidgetItem*> selected = m_trackList->selectedItems();
    m_rip->setEnabled(!selected.isEmpty());
    // Only a single selected track is previewed; selecting several leaves a preview that is
    // already playing as it is.
    if (!m_autoPlay->isChecked() || selected.size() != 1) return;
    const int i = m_trackList->row(selected.front());
    if (preview->IsPlaying()) preview->Stop();
    // Rows count from 0 and tracks from 1, so row 4 opens track 5. Open returns 0 on success.
    if (preview->Open(cd::FormatTrackPath(SelectedDevice(), i + 1)) == 0) preview->Play();
}

void VeltranoRipCDTrackDlg::OnAutoPlayClicked()
{
    if (!m_autoPlay->isChecked() && preview->IsPlaying()) preview->Stop();
}

// Ticking the box takes effect only after a Yes, and No is the default button. Any other answer
// sets both the flag and the box back, so the two agree.
void VeltranoRipCDTrackDlg::OnOverwriteClicked()
{
    overwrite = m_overwriteBox->isChecked() ? 1 : 0;
    if (overwrite && ShowMessage(this, kOverwriteAllCaption, mb::kYesNo | mb::kDefButton2, kOverwriteAllText) !=
                         mb::kIdYes) {
        overwrite = 0;
        m_overwriteBox->setChecked(false);
    }
}

void VeltranoRipCDTrackDlg::OnBrowseFolder()
{
    const std::string chosen = BrowseForFolder(this, m_folder->text().toStdString());
    // An empty result means no folder was chosen; the old one stays.
    if (chosen.empty()) return;
    RipFolder() = chosen;
    m_folder->setText(QString::fromStdString(chosen));
}

// Checks the folder first, then the selection, and rips the tracks one after another in list
// order. The trimmed folder is remembered and shown even when no track turns out to be selected.
void VeltranoRipCDTrackDlg::OnRipTracks()
{
    const std::string folder = rip::TrimFolder(m_folder->text().toStdString());
    if (!IsValidFolderPath(folder)) {
        ShowMessage(this, Title().c_str(), mb::kOk, kNoFolder, folder.c_str());
        return;
    }
    RipFolder() = folder;
    m_folder->setText(QString::fromStdString(folder));
    // A refresh empties the list with its signals blocked and so does not pass through
    // OnSelchangeTrackList; the button's state alone does not prove a selection.
    if (m_trackList->selectedItems().isEmpty()) {
        ShowMessage(this, kNoTracksCaption, mb::kOk, kNoTracks);
        return;
    }
    // The preview reads from the disc that the rip is about to use.
    if (preview->IsPlaying()) preview->Stop();
    const std::string device = SelectedDevice();
    // The format's choice is asked by the first track that needs it and serves the rest.
    rip::RipSession session;
    session.appTitle = Title();
    session.aacEncoder = m_aacEncoder;
    // The root folder becomes an empty base, as a slash is added below: "/" gives "/name", not
    // "//name", while "/music" gives "/music/name".
    const std::string base = folder == "/" ? std::string() : folder;
    for (int i = 0; i < m_trackList->count(); ++i) {
        if (!m_trackList->item(i)->isSelected()) continue;
        // A row without a name passes an empty text to TrackFileName instead of reading past the
        // end of trackNames.
        const std::string name = i < static_cast<int>(trackNames.size()) ? trackNames[static_cast<std::size_t>(i)]
                                                                          : std::string();
        const std::string destination = base + "/" + rip::TrackFileName(name) + rip::FormatExtension(formatIndex);
        VeltranoRipTrackProgressDlg dlg(cd::FormatTrackPath(device, i + 1), destination, formatIndex, overwrite,
                                        &session, this);
        // Cancel ends the whole run, including the tracks still waiting; after any other result
        // the next selected track follows.
        if (dlg.Run() == mb::kIdCancel) break;
    }
}
