/*
 * Records sound from a capture device into one file and lets the user preview it, keep it or throw
 * it away. Two things drive the window: the recorder's state and hasRecording, from which
 * UpdateButtons derives which buttons work. Start hands the chosen format to the recorder, whose
 * notices come back through OnMessage and move the clock and the meters until Stop or a full disk
 * ends the take. Keep writes the caller's insert flag and position and leaves the file in place;
 * the ways of discarding a take delete it, closing the preview first.
 */
#include "mainwindow/VeltranoRecordDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>
#include <cstdlib>

#include "common/MessageBoxes.h"
#include "mainwindow/CustomControls.h"
#include "platform/audio/CaptureDevice.h"
#include "tools/ToolControls.h"

namespace mb = vl4::ui::mb;
using vl4::tools::SetControlId;

namespace {

constexpr const char* kCaption = "Record";
// This text, kCannotStart and kWillInsert are passed as format strings themselves, so their
// conversions must match the arguments: a path for the first two, a double for the last. The other
// messages go through "%s".
constexpr const char* kOutOfDiskSpace =
    "Out of disk space, when Recording to:\n\n   %s\n\nPlease free up some disk space before continuing, thanks.";
constexpr const char* kWillInsert = "The new Recording will now be inserted in to the current Song, at %.3f.";
constexpr const char* kWillOpenNew = "The new Recording will now be opened in another instance of Veltrano.";
constexpr const char* kStartOverQuestion = "Discard the current Recording, and start over?";
constexpr const char* kStillRecording = "A Recording is in progress.  Please Stop the Recording first, thanks.";
constexpr const char* kDiscardQuestion = "Discard the current Recording?";
constexpr const char* kCannotStart =
    "The Recording could not be started.\n\nPlease check that a recording device is connected, and that the Temp "
    "folder can be written to:\n\n   %s";
constexpr const char* kInitialTime = "0:00:00.0";

// The values of both enums are also row numbers in the combo boxes, so the order of the addItems
// calls in BuildControls must follow them.
enum Destination { kNewFile = 0, kCurrentFile = 1 };
enum Position { kBeginning = 0, kCurrentPosition = 1, kEnd = 2, kSpecifiedTime = 3 };

// Seconds with three decimals, rounded: 83.4567 gives "83.457". The decimal sign follows the C
// numeric locale, the same one atof reads by in OnKeep.
std::string Format3(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

}  // namespace

// Replaceable launcher for outside programs. The default one starts the program detached, so the
// dialog neither waits for it nor ends it, and the result only tells whether it could be started.
std::function<bool(const std::string&, const std::vector<std::string>&)> CVeltranoRecordDlg::startProgram =
    [](const std::string& program, const std::vector<std::string>& args) {
        QStringList list;
        for (const std::string& a : args) list << QString::fromStdString(a);
        return QProcess::startDetached(QString::fromStdString(program), list);
    };

// Empty when the program is not on the search path; BuildControls then disables the two buttons
// that need it.
std::string CVeltranoRecordDlg::MixerProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("pavucontrol")).toStdString();
}

// The recorder is built from the member recordingPath, since the parameter has been moved from by
// then; the member must therefore stay declared ahead of m_recorder. insertPosition and insertFlag
// may be null and are written only by OnKeep. The caller's position is copied at opening, so
// "Current Position" means the place the song had then.
CVeltranoRecordDlg::CVeltranoRecordDlg(int openRate_, int openChannels_, double* insertPosition_, double songEnd_,
                                       std::string recordingPath_, int* insertFlag_, QWidget* parent,
                                       std::unique_ptr<vl4::audio::CaptureDevice> capture, float previewVolume,
                                       vl4::audio::AudioDevice* previewDevice)
    : QDialog(parent),
      recordingPath(std::move(recordingPath_)),
      openRate(openRate_),
      openChannels(openChannels_),
      insertPosition(insertPosition_),
      songEnd(songEnd_),
      insertFlag(insertFlag_),
      m_recorder(recordingPath, std::move(capture)),
      m_previewVolume(previewVolume),
      m_previewDevice(previewDevice),
      m_callerPosition(insertPosition_ ? *insertPosition_ : 0.0) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    BuildControls();

    // The window as it opens: a new file in the first format, the position list
    // waiting for "Current File".
    m_destination->setCurrentIndex(kNewFile);
    m_position->setCurrentIndex(kBeginning);
    m_position->setEnabled(false);
    m_positionEdit->setText(QStringLiteral("0.000"));
    SetTimeText(kInitialTime);
    m_left->Reset();
    m_right->Reset();
    UpdateFormatChoices();
    UpdateButtons();
    // Created last, after the buttons are wired; no click can arrive before the constructor
    // returns, so OnPreview and OnKeep use it without a null test.
    preview = std::make_unique<CPreviewPlayer>(m_previewVolume, m_previewDevice);
}

// Ends recording and playback but leaves the file on disk, because after Keep it belongs to the
// caller.
CVeltranoRecordDlg::~CVeltranoRecordDlg() {
    m_recorder.Stop();
    if (preview) preview->Close();
}

// Positions and sizes are in dialog units, converted by `place` with units measured from the
// dialog's font. The font must therefore be set before the measuring, or the layout would not fit
// the text.
void CVeltranoRecordDlg::BuildControls() {
    setFont(vl4::tools::ToolDialogFont());
    const vl4::tools::DialogUnits u = vl4::tools::MeasureDialogUnits(font());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(vl4::tools::DluToPixels(x, y, cx, cy, u)); };
    auto label = [&](const char* text, int x, int y, int cx, Qt::Alignment align = Qt::AlignLeft) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setAlignment(align | Qt::AlignVCenter);
        place(l, x, y, cx, 10);
        return l;
    };
    auto button = [&](int id, const char* text, int x, int y, int cx) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        // Without this, Enter in the dialog could press one of the buttons.
        b->setAutoDefault(false);
        SetControlId(b, id);
        place(b, x, y, cx, 14);
        return b;
    };
    auto group = [&](const char* text, int x, int y, int cx, int cy) {
        auto* g = new QGroupBox(QString::fromUtf8(text), this);
        place(g, x, y, cx, cy);
        // Group boxes are siblings of the controls they frame, so they go to the bottom of the
        // stacking order and cannot cover them.
        g->lower();
    };

    group("Record Type", 7, 4, 256, 86);
    label("Destination:", 12, 18, 58, Qt::AlignRight);
    m_destination = new QComboBox(this);
    m_destination->addItems({QStringLiteral("New File"), QStringLiteral("Current File")});
    SetControlId(m_destination, kDestination);
    place(m_destination, 74, 17, 100, 12);
    label("Attributes:", 12, 34, 58, Qt::AlignRight);
    m_attributes = new QComboBox(this);
    SetControlId(m_attributes, kAttributes);
    place(m_attributes, 74, 33, 130, 12);
    label("Postiion:", 12, 50, 58, Qt::AlignRight);
    m_position = new QComboBox(this);
    m_position->addItems({QStringLiteral("Beginning"), QStringLiteral("Current Position"), QStringLiteral("End"),
                          QStringLiteral("Specified Time")});
    SetControlId(m_position, kPosition);
    place(m_position, 74, 49, 100, 12);
    label("Song Position:", 12, 67, 58, Qt::AlignRight);
    // The bounds passed are zero and the song's end; with no song, or a negative end, both are 0.
    m_positionEdit = new vl4::mw::VLEditFloat(0.0, songEnd > 0.0 ? songEnd : 0.0, this);
    SetControlId(m_positionEdit, kPositionEdit);
    place(m_positionEdit, 74, 66, 50, 12);
    label("seconds", 128, 67, 40);

    group("Recording Controls", 7, 94, 256, 84);
    m_start = button(kStart, "Start", 14, 108, 50);
    m_pause = button(kPause, "Pause", 68, 108, 50);
    m_stop = button(kStop, "Stop", 122, 108, 50);
    label("Record Time:", 14, 130, 64);
    m_time = new QLabel(this);
    SetControlId(m_time, kTime);
    place(m_time, 80, 130, 70, 10);
    label("Record Attributes:", 14, 146, 64);
    m_recordAttributes = new QLabel(this);
    SetControlId(m_recordAttributes, kRecordAttributes);
    place(m_recordAttributes, 80, 146, 90, 10);
    m_left = new vl4::mw::CVLRecordLevelMeter(this);
    SetControlId(m_left, kLeftMeter);
    place(m_left, 196, 104, 18, 50);
    m_right = new vl4::mw::CVLRecordLevelMeter(this);
    SetControlId(m_right, kRightMeter);
    place(m_right, 222, 104, 18, 50);
    label("L", 196, 160, 18, Qt::AlignHCenter);
    label("R", 222, 160, 18, Qt::AlignHCenter);

    group("With Current Recording...", 7, 182, 256, 30);
    m_preview = button(kPreview, "Preview", 14, 194, 60);
    m_keep = button(kKeep, "Keep", 80, 194, 60);
    m_startOver = button(kStartOver, "Start Over", 146, 194, 60);

    m_devices = button(kDevices, "Recording Devices...", 7, 218, 80);
    m_level = button(kLevel, "Record Level...", 91, 218, 70);
    m_close = button(kClose, "Close", 213, 218, 50);
    setFixedSize(vl4::tools::DluToPixels(0, 0, 270, 240, u).size());

    // The desktop's mixer stands in for the system's sound settings.
    const bool mixer = !MixerProgram().empty();
    m_devices->setEnabled(mixer);
    m_level->setEnabled(mixer);

    // `activated` fires on a user's choice only, not on setCurrentIndex, so the handlers may
    // refill lists and reset rows without calling themselves again.
    connect(m_destination, &QComboBox::activated, this, [this] { OnSelchangeDestination(); });
    connect(m_attributes, &QComboBox::activated, this, [this] { UpdateAttributesText(); });
    connect(m_position, &QComboBox::activated, this, [this] { OnSelchangePosition(); });
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    connect(m_keep, &QPushButton::clicked, this, [this] { OnKeep(); });
    connect(m_startOver, &QPushButton::clicked, this, [this] { OnStartOver(); });
    connect(m_devices, &QPushButton::clicked, this, [this] { OnRecordingDevices(); });
    connect(m_level, &QPushButton::clicked, this, [this] { OnRecordLevel(); });
    connect(m_close, &QPushButton::clicked, this, [this] { OnCloseButton(); });
}

bool CVeltranoRecordDlg::CurrentFile() const { return m_destination->currentIndex() == kCurrentFile; }

void CVeltranoRecordDlg::SetTimeText(const std::string& text) { m_time->setText(QString::fromStdString(text)); }

// Rebuilds the format list for the destination. A new file offers the rows of kRecordFormats, in
// table order so that a row number is also a table index. The current file allows one entry, the
// open song's own format, and unlocks the position list; the seconds box opens only for "Specified
// Time".
void CVeltranoRecordDlg::UpdateFormatChoices() {
    m_attributes->clear();
    if (!CurrentFile()) {
        for (const SRecordFormat& f : kRecordFormats) m_attributes->addItem(QString::fromUtf8(f.text));
        m_attributes->setCurrentIndex(0);
        m_attributes->setEnabled(true);
        m_position->setEnabled(false);
        m_positionEdit->setEnabled(false);
    } else {
        m_attributes->addItem(QString::fromUtf8(kMatchOpenFile));
        m_attributes->setCurrentIndex(0);
        m_attributes->setEnabled(false);
        m_position->setEnabled(true);
        m_positionEdit->setEnabled(m_position->currentIndex() == kSpecifiedTime);
    }
    UpdateAttributesText();
}

void CVeltranoRecordDlg::UpdateAttributesText() {
    int rate = openRate, channels = openChannels;
    if (!CurrentFile()) {
        // currentIndex is -1 when nothing is selected; the first format is taken then, which keeps
        // the table index from going negative.
        const int row = std::max(0, m_attributes->currentIndex());
        rate = kRecordFormats[row].rate;
        channels = kRecordFormats[row].channels;
    }
    m_recordAttributes->setText(QString::fromStdString(RecordAttributesText(rate, channels)));
}

// The position goes back to the beginning on each change, so a time chosen earlier does not carry
// over to the other destination.
void CVeltranoRecordDlg::OnSelchangeDestination() {
    m_position->setCurrentIndex(kBeginning);
    m_positionEdit->setText(QStringLiteral("0.000"));
    UpdateFormatChoices();
}

void CVeltranoRecordDlg::OnSelchangePosition() {
    // Must come before the switch: it enables the seconds box for "Specified Time", and a disabled
    // box would not take the focus.
    UpdateFormatChoices();
    switch (m_position->currentIndex()) {
        case kBeginning: m_positionEdit->setText(QStringLiteral("0.000")); break;
        case kCurrentPosition: m_positionEdit->setText(QString::fromStdString(Format3(m_callerPosition))); break;
        case kEnd: m_positionEdit->setText(QString::fromStdString(Format3(songEnd))); break;
        case kSpecifiedTime:
            m_positionEdit->setFocus();
            m_positionEdit->selectAll();
            break;
    }
}

// Recorder state 0 means idle, and 2 and 3 make the pause button read "Resume". Idle without a
// take allows Start alone; idle with a take allows Preview, Keep and Start Over. Call it after
// each change of the state or of hasRecording.
void CVeltranoRecordDlg::UpdateButtons() {
    const int state = m_recorder.IsActive();
    m_start->setEnabled(state == 0 && hasRecording == 0);
    m_pause->setEnabled(state != 0);
    m_stop->setEnabled(state != 0);
    m_pause->setText(state == 2 || state == 3 ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_preview->setEnabled(hasRecording == 1);
    m_keep->setEnabled(hasRecording == 1);
    m_startOver->setEnabled(hasRecording == 1);
}

void CVeltranoRecordDlg::OnStart() {
    if (!ConfirmStartOver()) return;
    int rate = openRate, channels = openChannels;
    if (!CurrentFile()) {
        const int row = std::max(0, m_attributes->currentIndex());
        rate = kRecordFormats[row].rate;
        channels = kRecordFormats[row].channels;
    }
    // The dialog passes itself as the target of the recorder's notices, which arrive in OnMessage.
    if (!m_recorder.Start(this, rate, channels, &CWavRecorder::RecorderNotifyCallback)) {
        // Nothing has changed: the user may try again, or close the window.
        ShowMessage(this, kCaption, mb::kOk, kCannotStart, m_recorder.Path().c_str());
        return;
    }
    // Destination and format stay locked until Start Over, so what OnKeep reads from them still
    // matches the format recorded. The position is left open and may be changed up to Keep.
    // Locking Close also blocks the window's close box, see closeEvent.
    m_destination->setEnabled(false);
    m_attributes->setEnabled(false);
    m_close->setEnabled(false);
    m_left->Reset();
    m_right->Reset();
    UpdateButtons();
}

vl4::ui::LRESULT CVeltranoRecordDlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    if (msg == WM_RECORDER_NOTIFY) OnRecorderNotify(static_cast<std::uint32_t>(wParam), static_cast<int>(lParam));
    return 1;
}

// A short write means the disk is full: the recorder is stopped before the message appears, and
// what was written so far counts as a take that can be previewed or kept. Other notices only
// refresh the clock and the meters.
void CVeltranoRecordDlg::OnRecorderNotify(std::uint32_t handle, int shortWrite) {
    if (shortWrite == 1) {
        m_recorder.Stop();
        hasRecording = 1;
        m_left->Reset();
        m_right->Reset();
        m_close->setEnabled(true);
        UpdateButtons();
        ShowMessage(this, kCaption, mb::kOk, kOutOfDiskSpace, m_recorder.Path().c_str());
        return;
    }
    // Notices still queued from a recording that has ended are of no use.
    if (handle == 0 || m_recorder.IsActive() == 0) return;
    const double seconds = m_recorder.PositionSeconds();
    const std::int32_t level = m_recorder.Level();
    // -1 marks a missing level and must be caught before unpacking, where it would read as 65535
    // on both sides.
    if (level == -1) return;
    SetTimeText(RecordTimeText(seconds));
    // Left is in the low 16 bits, right in the high 16: 0x00400020 gives 32 and 64. The mask after
    // the shift drops any sign bits.
    m_left->SetLevel(level & 0xFFFF);
    m_right->SetLevel((level >> 16) & 0xFFFF);
}

void CVeltranoRecordDlg::OnPause() {
    m_recorder.TogglePause();
    UpdateButtons();
}

// Close is unlocked here, while destination and format stay locked until the take is dropped
// through Start Over.
void CVeltranoRecordDlg::OnStop() {
    m_recorder.Stop();
    hasRecording = 1;
    m_left->Reset();
    m_right->Reset();
    m_close->setEnabled(true);
    UpdateButtons();
}

void CVeltranoRecordDlg::OnPreview() {
    // The file is opened at the first preview and stays open for later ones; Open returns 0 on
    // success. The same button then switches between playing and stopping.
    if (!preview->IsOpen() && preview->Open(m_recorder.Path()) != 0) return;
    if (preview->IsPlaying()) preview->Stop();
    else preview->Play();
}

void CVeltranoRecordDlg::OnKeep() {
    if (hasRecording != 1) return;
    preview->Stop();
    if (CurrentFile()) {
        double position = 0.0;
        switch (m_position->currentIndex()) {
            case kCurrentPosition: position = m_callerPosition; break;
            case kEnd: position = songEnd; break;
            // atof gives 0 for text that is not a number, which means the beginning of the song.
            case kSpecifiedTime: position = std::atof(m_positionEdit->text().toStdString().c_str()); break;
            default: break;
        }
        // Cancel leaves the dialog open with the take intact; the caller's variables are written
        // only after OK.
        if (ShowMessage(this, kCaption, mb::kOkCancel, kWillInsert, position) == mb::kIdCancel) return;
        if (insertFlag) *insertFlag = 1;
        if (insertPosition) *insertPosition = position;
    } else {
        if (ShowMessage(this, kCaption, mb::kOkCancel, "%s", kWillOpenNew) == mb::kIdCancel) return;
        if (insertFlag) *insertFlag = 0;
    }
    done(kKeep);
}

// True means the way is free for a new take: either there was none, or the user agreed and the old
// one is gone. "No" is the default button, so a stray Enter loses nothing. The preview is closed
// before its file is removed.
bool CVeltranoRecordDlg::ConfirmStartOver() {
    if (hasRecording == 0) return true;
    if (ShowMessage(this, kCaption, mb::kYesNo | mb::kDefButton2, "%s", kStartOverQuestion) != mb::kIdYes) return false;
    preview->Close();
    std::remove(m_recorder.Path().c_str());
    hasRecording = 0;
    SetTimeText(kInitialTime);
    UpdateButtons();
    return true;
}

void CVeltranoRecordDlg::OnStartOver() {
    if (!ConfirmStartOver()) return;
    m_destination->setEnabled(true);
    m_attributes->setEnabled(!CurrentFile());
}

// Refuses while recording, asks if there is a take, and otherwise goes straight on. The file is
// removed in either case; if none exists, the failing remove is ignored.
bool CVeltranoRecordDlg::ConfirmDiscard() {
    if (m_recorder.IsActive() != 0) {
        ShowMessage(this, kCaption, mb::kOk, "%s", kStillRecording);
        return false;
    }
    if (hasRecording == 1 &&
        ShowMessage(this, kCaption, mb::kYesNo | mb::kDefButton2, "%s", kDiscardQuestion) != mb::kIdYes)
        return false;
    preview->Close();
    std::remove(m_recorder.Path().c_str());
    return true;
}

void CVeltranoRecordDlg::OnCloseButton() {
    if (ConfirmDiscard()) done(0);
}

// Ends the dialog whatever its state, taking the recording with it. The recorder and the preview
// let go of the file before it is deleted, and result 0 is the same as for Close.
void CVeltranoRecordDlg::EndWithoutQuestions() {
    m_recorder.Stop();
    if (preview) preview->Close();
    std::remove(m_recorder.Path().c_str());
    hasRecording = 0;
    done(0);
}

// Escape does nothing here.
void CVeltranoRecordDlg::reject() {}

// QDialog would turn Escape into reject(), so the key is consumed here; other keys keep their
// usual handling.
void CVeltranoRecordDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The close box follows the Close button: ignored while that is disabled during a recording,
// otherwise the same questions. The event itself is always refused, so that only done() ends the
// dialog.
void CVeltranoRecordDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (!m_close->isEnabled()) return;
    OnCloseButton();
}

// Input devices and their levels, then the applications' recording streams.
void CVeltranoRecordDlg::OnRecordingDevices() {
    const std::string mixer = MixerProgram();
    if (!mixer.empty()) startProgram(mixer, {"--tab=4"});
}

// The mixer is looked up again at each click, so one removed since the window opened simply does
// nothing.
void CVeltranoRecordDlg::OnRecordLevel() {
    const std::string mixer = MixerProgram();
    if (!mixer.empty()) startProgram(mixer, {"--tab=2"});
}
