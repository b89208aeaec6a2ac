/*
 * Setters turn seconds into whole frames, refresh the read-only boxes and end in RestartLoop,
 * which seeks the stream and places a sync at the segment's end. LoadFile joins the same path once
 * it has a stream; until then RestartLoop does nothing, so position and duration may be set
 * beforehand. SyncProc runs on the audio thread and reads only the atomic members, while the
 * widgets and m_durationFrames belong to the window's thread. Set the sample rate before the
 * times, because it scales them and is not applied to frame counts already computed.
 */
#include "tools/VeltranoNoteFinderDlg.h"

#include "platform/audio/AudioDevice.h"
#include "tools/ToolControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cstdio>

using namespace vl4::tools;

namespace {
QString Seconds(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7f", s);
    return QString::fromLatin1(buf);
}
}  // namespace

CVeltranoNoteFinderDlg::CVeltranoNoteFinderDlg(QWidget* parent, vl4::audio::AudioDevice* device)
    : QDialog(parent), m_device(device) {
    setWindowTitle(QStringLiteral("Note Finder"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(false);
    ApplyToolLook(this);
    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 227, 161, u).size());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, u)); };

    auto* g1 = new QGroupBox(QStringLiteral("Start Position"), this);
    place(g1, 7, 5, 213, 46);
    auto* g2 = new QGroupBox(QStringLiteral("Duration"), this);
    place(g2, 7, 55, 213, 78);
    // ids and ys run in parallel, and an even index is a seconds box, an odd one a samples box.
    const int ids[4] = {kIdStartSeconds, kIdStartSamples, kIdDurationSeconds, kIdDurationSamples};
    const int ys[4] = {18, 33, 68, 83};
    for (int k = 0; k < 4; ++k) {
        auto* label = new QLabel(k % 2 == 0 ? QStringLiteral("Seconds:") : QStringLiteral("Samples:"), this);
        place(label, 16, ys[k] + 2, 40, 9);
        auto* box = new QLineEdit(this);
        SetControlId(box, ids[k]);
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::ClickFocus);
        place(box, 58, ys[k], 90, 12);
        m_boxes[k] = box;
    }
    m_slider = new QSlider(Qt::Horizontal, this);
    SetControlId(m_slider, kIdSlider);
    place(m_slider, 14, 101, 199, 15);
    m_slider->setTickPosition(QSlider::NoTicks);
    // The top of the range is one second at the default rate; SetSampleRate moves it with the
    // rate.
    m_slider->setRange(1, 44100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setToolTip(QStringLiteral("Length of the segment"));
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 4px; background: #12151a; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #3fb6e8; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: #c9d0d8; border: 1px solid #0b0d10; width: 11px;"
        " margin: -6px 0; border-radius: 3px; }"
        "QSlider::handle:horizontal:hover { background: #ffffff; }"));
    new TrackbarAdapter(m_slider, [this](int code, int) { OnSliderNotify(code); });
    m_autoRepeatBox = new QCheckBox(QStringLiteral("Auto Repeat"), this);
    SetControlId(m_autoRepeatBox, kIdAutoRepeat);
    place(m_autoRepeatBox, 14, 140, 70, 10);
    m_autoRepeatBox->setChecked(true);
    // clicked comes only from the user, so the setChecked call in SetAutoRepeat does not come back
    // here.
    connect(m_autoRepeatBox, &QCheckBox::clicked, this, [this](bool on) { SetAutoRepeat(on); });
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    SetControlId(close, 2);
    place(close, 163, 138, 57, 14);
    connect(close, &QPushButton::clicked, this, &CVeltranoNoteFinderDlg::reject);
    hide();
}

// The stream must go first: its sync callback uses m_frameBytes and m_autoRepeat, which are
// declared after m_stream and would otherwise be destroyed before it.
CVeltranoNoteFinderDlg::~CVeltranoNoteFinderDlg() { FreeStream(); }

// Gives null for an id that is not one of the four boxes.
QLineEdit* CVeltranoNoteFinderDlg::Box(int id) const {
    for (QLineEdit* b : m_boxes)
        if (b && ControlId(b) == id) return b;
    return nullptr;
}

void CVeltranoNoteFinderDlg::SetSampleRate(int rate) {
    if (rate <= 0) return;
    m_sampleRate = rate;
    // Changing the range can move the slider by itself; the flag makes OnSliderNotify ignore that,
    // so the duration is not overwritten.
    m_syncing = true;
    m_slider->setRange(1, rate);
    m_slider->setValue(m_durationFrames);
    m_syncing = false;
}

void CVeltranoNoteFinderDlg::SetStartTime(double seconds) {
    m_start = seconds;
    // The fraction of a frame is dropped: 0.25 s at 44100 Hz is frame 11025. The store is atomic
    // because SyncProc reads it during playback.
    m_startFrame.store(static_cast<int>(m_sampleRate * seconds));
    Box(kIdStartSeconds)->setText(Seconds(seconds));
    Box(kIdStartSamples)->setText(QString::number(m_startFrame.load()));
    RestartLoop();
}

void CVeltranoNoteFinderDlg::ShowDuration() {
    Box(kIdDurationSeconds)->setText(Seconds(m_duration));
    Box(kIdDurationSamples)->setText(QString::number(m_durationFrames));
}

void CVeltranoNoteFinderDlg::SetDuration(double seconds) {
    m_duration = seconds;
    m_durationFrames = static_cast<int>(m_sampleRate * seconds);
    ShowDuration();
    m_syncing = true;
    // The slider stops at one second but m_durationFrames keeps the full length: 1.5 s at 44100 Hz
    // is 66150 frames with the slider at 44100.
    m_slider->setValue(m_durationFrames);
    m_syncing = false;
    RestartLoop();
}

int CVeltranoNoteFinderDlg::LoadFile(const std::string& path) {
    FreeStream();
    vl4::audio::AudioDevice* device = m_device ? m_device : vl4::audio::DefaultDevice();
    if (!device) return 0;
    m_stream = device->CreateFileStream(path);
    if (!m_stream) return 0;
    // Positions are frames of the played stream (16-bit samples), not of the file's format.
    m_frameBytes.store(m_stream->BytesPerFrame());
    RestartLoop();
    m_stream->Play(false);
    return 1;
}

void CVeltranoNoteFinderDlg::FreeStream() {
    m_stream.reset();  // its sync goes with it
    m_endSync = 0;
}

// Removes the old sync before adding the new one, so that just one end position is active. With
// 4-byte frames, start 11025 and duration 4410, it seeks to byte 44100 and puts the sync at 61740.
// Negative values count as 0, and the products are 64-bit so long files do not overflow.
void CVeltranoNoteFinderDlg::RestartLoop() {
    if (!m_stream) return;
    m_stream->Pause();
    if (m_endSync) m_stream->RemoveSync(m_endSync);
    m_endSync = 0;
    const auto fb = static_cast<std::uint64_t>(m_frameBytes.load());
    const auto start = static_cast<std::uint64_t>(std::max(0, m_startFrame.load()));
    m_stream->SetPositionBytes(start * fb);
    const std::uint64_t end = (start + static_cast<std::uint64_t>(std::max(0, m_durationFrames))) * fb;
    m_endSync = m_stream->AddPositionSync(end, [this, s = m_stream.get()] { SyncProc(s); });
    m_stream->Play(false);
}

void CVeltranoNoteFinderDlg::SyncProc(vl4::audio::FileStream* s) {
    // With repeat off the segment stops here but is still rewound below, so the stream waits at
    // the start.
    if (!m_autoRepeat.load(std::memory_order_relaxed)) s->Pause();
    const auto fb = static_cast<std::uint64_t>(m_frameBytes.load(std::memory_order_relaxed));
    const auto start = static_cast<std::uint64_t>(std::max(0, m_startFrame.load(std::memory_order_relaxed)));
    // A start the stream refuses falls back to the beginning of the file.
    if (s->SetPositionBytes(start * fb) != vl4::audio::AudioError::Ok) s->SetPositionBytes(0);
}

void CVeltranoNoteFinderDlg::SetAutoRepeat(bool on) {
    m_autoRepeat.store(on ? 1 : 0);
    if (m_autoRepeatBox->isChecked() != on) m_autoRepeatBox->setChecked(on);
    if (on) {
        RestartLoop();
    } else if (m_stream) {
        // Switching off stops the sound at once instead of letting the segment finish. A later
        // RestartLoop adds a sync again, and SyncProc then pauses after one pass.
        m_stream->Pause();
        if (m_endSync) m_stream->RemoveSync(m_endSync);
        m_endSync = 0;
    }
}

void CVeltranoNoteFinderDlg::OnSliderNotify(int code) {
    if (m_syncing || code == kTbCodeThumbPosition || code == kTbCodeEndTrack) return;
    m_durationFrames = m_slider->sliderPosition();
    // The rate cannot be zero, since SetSampleRate rejects such values. A slider at 22050 with
    // 44100 Hz gives 0.5 s.
    m_duration = static_cast<unsigned>(m_durationFrames) / static_cast<double>(m_sampleRate);
    ShowDuration();
    RestartLoop();
}

void CVeltranoNoteFinderDlg::EndMode() {
    // A handler takes over completely: it has to free the stream and hide the window itself.
    if (m_onClose) {
        m_onClose();
    } else {
        FreeStream();
        hide();
    }
}

void CVeltranoNoteFinderDlg::reject() { EndMode(); }

void CVeltranoNoteFinderDlg::closeEvent(QCloseEvent* e) {
    // Refusing the event leaves hiding to EndMode, so the close box and the Close button end the
    // same way.
    e->ignore();
    EndMode();
}
