/*
 * Lays out a fixed-size options dialog in dialog units, fills it once, and on OK carries the
 * answers through checks into a settings file. The constructor takes the folder texts from the
 * settings and the rest from m_inForce. A tempo box is checked when it loses the focus, through
 * the event filter, and again in accept(), after the folders. accept() works on a copy of
 * m_inForce that replaces the original once the file has been written, so a refused or failed OK
 * leaves the program's values as they were and the dialog open.
 */
#include "tools/DefaultFileLocationsDlg.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "tools/ToolControls.h"
#include "widgets/FileDialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace vl4::tools;
namespace mb = vl4::ui::mb;

namespace {

// Indexed by folder number, 0 to 4. The edit boxes, SOptionsValues::folders and the messages used
// in accept() share this order, so an entry can't be moved here alone.
constexpr const char* kFolderLabels[kOptionsFolderCount] = {
    "Project Files:", "Audio Files:", "Exported Files:", "Sniffer Files:",
    "Temporary Files (takes effect after restart):"};

constexpr const char* kOptionsWriteFailedText =
    "The settings could not be saved, because the settings file \"%s\" could not be written.\n\n"
    "The file was left as it was.";

const char* Title() { return kAppTitle; }

}  // namespace

// The dialog keeps a reference to inForce, so that object must outlive it. The controls get the
// dialog as their parent and Qt deletes them with it; the member pointers own nothing.
CDefaultFileLocationsDlg::CDefaultFileLocationsDlg(QWidget* parent, SOptionsValues& inForce, std::string settingsPath)
    : QDialog(parent), m_inForce(inForce), m_settingsPath(std::move(settingsPath)) {
    setWindowTitle(QStringLiteral("Default File Locations and Options"));
    ApplyToolLook(this);
    // Measured after the look is applied, so the units match the font the dialog then has; every
    // position below depends on them.
    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 408, 306, u).size());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, u)); };
    auto& f = CurrentToolControlFactory();

    auto* intro = new QLabel(
        QStringLiteral("Here you can change the default locations for Project Files, Exported Audio Files, Downloaded "
                       "Sniffer Files, and Temporary Files.  Use the Edit boxes to paste in a new path, or click the "
                       "buttons to the right of them to use a Directory picker dialog box."),
        this);
    intro->setWordWrap(true);
    place(intro, 10, 7, 388, 26);

    for (int k = 0; k < kOptionsFolderCount; ++k) {
        // Rows are 27 units apart: k = 4 gives y = 146 and a box from 156 to 169, just above the
        // group box at 176. Edit ids are even and picker ids odd, 3000/3001 up to 3008/3009, which
        // leaves 3010 for the first radio button.
        const int y = 38 + 27 * k;
        auto* label = new QLabel(QString::fromUtf8(kFolderLabels[k]), this);
        place(label, 10, y, 300, 9);
        QLineEdit* box = f.CreateEdit(this, 3000 + 2 * k);
        place(box, 10, y + 10, 360, 13);
        m_folders[static_cast<std::size_t>(k)] = box;
        auto* browse = new QPushButton(QStringLiteral("..."), this);
        SetControlId(browse, 3001 + 2 * k);
        place(browse, 374, y + 10, 24, 13);
        connect(browse, &QPushButton::clicked, this, [this, k] { OnBrowse(k); });
    }

    auto* group = new QGroupBox(QStringLiteral("Additional Options"), this);
    place(group, 10, 176, 388, 98);
    // The options are siblings of the frame, placed in the dialog's own coordinates, so the frame
    // goes to the bottom of the stack and can't cover them.
    group->lower();
    auto* also = new QLabel(
        QStringLiteral("Also, there are Options for Performance/Transcribe, File Open Auto-play, and Always on Top."),
        this);
    place(also, 18, 189, 372, 10);
    auto* mode = new QLabel(QStringLiteral("Sound Processing Mode\n(for new Projects):"), this);
    place(mode, 18, 205, 90, 20);
    m_performance = new QRadioButton(QStringLiteral("Performance"), this);
    SetControlId(m_performance, 3010);
    place(m_performance, 112, 205, 70, 10);
    m_transcribe = new QRadioButton(QStringLiteral("Transcribe"), this);
    SetControlId(m_transcribe, 3011);
    place(m_transcribe, 112, 217, 70, 10);
    m_autoPlay = new QCheckBox(QStringLiteral("Auto-play When Opening Files"), this);
    SetControlId(m_autoPlay, 3012);
    place(m_autoPlay, 215, 205, 160, 10);
    m_alwaysOnTop = new QCheckBox(QStringLiteral("Always on Top"), this);
    SetControlId(m_alwaysOnTop, 3013);
    place(m_alwaysOnTop, 215, 217, 160, 10);
    auto* tempoLabel = new QLabel(QStringLiteral("Custom Tempo Preset Values (20-99):"), this);
    place(tempoLabel, 18, 245, 130, 10);
    for (int k = 0; k < 5; ++k) {
        QLineEdit* box = f.CreateIntEdit(this, 3014 + k, 2, 99);
        box->setMaxLength(2);
        box->setAlignment(Qt::AlignCenter);
        place(box, 150 + 34 * k, 243, 28, 13);
        box->installEventFilter(this);
        m_tempo[static_cast<std::size_t>(k)] = box;
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    place(ok, 290, 284, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    place(cancel, 348, 284, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opening: the folders from the settings, the rest from the values in force.
    SOptionsValues shown = m_inForce;
    // Read into a copy: m_inForce keeps its own folders until OK succeeds.
    ReadOptionsFolders(m_settingsPath, shown);
    for (int k = 0; k < kOptionsFolderCount; ++k)
        m_folders[static_cast<std::size_t>(k)]->setText(QString::fromStdString(shown.folders[static_cast<std::size_t>(k)]));
    (m_inForce.playMode == '0' ? m_performance : m_transcribe)->setChecked(true);
    m_autoPlay->setChecked(m_inForce.autoPlay != 0);
    m_alwaysOnTop->setChecked(m_inForce.alwaysOnTop != 0);
    for (int k = 0; k < 5; ++k)
        m_tempo[static_cast<std::size_t>(k)]->setText(QString::number(m_inForce.customTempo[static_cast<std::size_t>(k)]));
}

void CDefaultFileLocationsDlg::OnBrowse(int folder) {
    QLineEdit* box = FolderBox(folder);
    const std::string chosen = BrowseForFolder(this, box->text().toStdString());
    if (!chosen.empty()) box->setText(QString::fromStdString(chosen));
}

// Returns true when the slot's trimmed text is accepted. Otherwise it beeps, puts the text
// supplied by CheckTempoBox into the box and brings the focus back, so the user sees the
// replacement before going on.
bool CDefaultFileLocationsDlg::CheckTempo(int slot) {
    QLineEdit* box = TempoBox(slot);
    std::string restored;
    if (CheckTempoBox(box->text().trimmed().toStdString(), m_inForce.customTempo[static_cast<std::size_t>(slot)],
                      &restored))
        return true;
    MessageBeep();
    // setFocus() can take the focus from another tempo box, and that box's FocusOut would start a
    // second check inside this one. The flag makes eventFilter() ignore it.
    m_checking = true;
    box->setText(QString::fromStdString(restored));
    box->setFocus();
    box->selectAll();
    m_checking = false;
    return false;
}

void CDefaultFileLocationsDlg::OnKillFocusTempo(int slot) { CheckTempo(slot); }

bool CDefaultFileLocationsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !m_checking) {
        // A hidden dialog is passed over, so it neither beeps nor pulls the focus back.
        for (int k = 0; k < 5; ++k)
            if (watched == m_tempo[static_cast<std::size_t>(k)] && isVisible()) OnKillFocusTempo(k);
    }
    // The event goes on, because the box needs its FocusOut too.
    return QDialog::eventFilter(watched, event);
}

void CDefaultFileLocationsDlg::accept() {
    SOptionsValues v = m_inForce;
    for (int k = 0; k < kOptionsFolderCount; ++k)
        v.folders[static_cast<std::size_t>(k)] = FolderBox(k)->text().toStdString();
    // The result is a folder index, negative when all pass; it picks both the message and the box
    // to focus.
    const int bad = CheckOptionsFolders(v);
    if (bad >= 0) {
        ShowMessage(this, Title(), mb::kOk | mb::kIconWarning, "%s", kOptionsFolderMessages[static_cast<std::size_t>(bad)]);
        FolderBox(bad)->setFocus();
        return;
    }
    // The tempo values are held to 20..99 here too: Enter does not leave the box first.
    for (int k = 0; k < 5; ++k)
        if (!CheckTempo(k)) return;
    std::array<std::string, 5> texts;
    for (int k = 0; k < 5; ++k) texts[static_cast<std::size_t>(k)] = TempoBox(k)->text().trimmed().toStdString();
    v.customTempo = TempoValuesOf(texts);
    v.playMode = m_performance->isChecked() ? '0' : '1';
    v.autoPlay = m_autoPlay->isChecked() ? 1 : 0;
    v.alwaysOnTop = m_alwaysOnTop->isChecked() ? 1 : 0;
    if (!WriteOptions(v, m_settingsPath)) {
        ShowMessage(this, Title(), mb::kOk | mb::kIconError, kOptionsWriteFailedText, m_settingsPath.c_str());
        return;
    }
    // v is shown back, so the boxes hold the folder strings as they stand after the check and the
    // write.
    for (int k = 0; k < kOptionsFolderCount; ++k)
        FolderBox(k)->setText(QString::fromStdString(v.folders[static_cast<std::size_t>(k)]));
    m_inForce = v;
    QDialog::accept();
}
