/*
 * Connects the level logic in m_state with the slider, the label and the audio effect chains.
 * m_state decides when a hook is installed or removed, through the callbacks set in the
 * constructor; the hooks themselves read their level from shared atomics. Level changes therefore
 * go to m_state first and are then published to those atomics, and SyncWidgets also brings the
 * slider and label into line. Slider moves take the same path and end with a report to the host.
 */
#include "tools/VocalReductionDlg.h"

#include "tools/ToolControls.h"
#include "tools/VocalReduction.h"

#include <QLabel>
#include <QSlider>

using namespace vl4::tools;

namespace {
// m_state handles channels as opaque values, so this cast and the one in ChannelOf must stay exact
// inverses.
vl4::audio::EffectChain* ChainOf(CVocalReductionState::Channel c) {
    return reinterpret_cast<vl4::audio::EffectChain*>(c);
}
CVocalReductionState::Channel ChannelOf(vl4::audio::EffectChain* c) {
    return reinterpret_cast<CVocalReductionState::Channel>(c);
}
}  // namespace

CVocalReductionDlg::CVocalReductionDlg(int level, QWidget* parent) : QWidget(parent), m_state(level) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ApplyToolLook(this);
    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 30, 132, u).size());
    m_label = new QLabel(QStringLiteral(" Off "), this);
    SetControlId(m_label, kIdLabel);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_label->setGeometry(DluToPixels(0, 5, 30, 9, u));
    QFont f = m_label->font();
    f.setBold(true);
    m_label->setFont(f);
    m_slider = CurrentToolControlFactory().CreateLevelSlider(this, kIdSlider);
    m_slider->setOrientation(Qt::Vertical);
    m_slider->setRange(0, kVocalLevelMax);
    m_slider->setInvertedAppearance(true);  // position 0 (level 256) at the top
    // Up and Page Up now lower the position, which raises the level because position is 256 -
    // level.
    m_slider->setInvertedControls(true);
    m_slider->setPageStep(10);
    m_slider->setSingleStep(1);
    m_slider->setGeometry(DluToPixels(6, 17, 19, 108, u));
    // Set before the adapter is attached, so the initial position is not taken for a user's move.
    m_slider->setValue(m_state.SliderPosition());
    m_slider->setToolTip(QStringLiteral("Vocal Reduction"));
    new TrackbarAdapter(m_slider, [this](int code, int) { OnSliderNotify(code); });

    CVocalReductionState::Hooks hooks;
    hooks.installPlayback = [this](CVocalReductionState::Channel c) {
        // The hook holds only the shared level, so neither the strip nor the stream has to outlive the other.
        auto level = m_playbackLevel;
        // The level is read anew for each block, so a change is heard without reinstalling the
        // hook. Frames times channels gives the sample count that the mixer expects.
        m_hPlaybackDsp = ChainOf(c)->AddDsp16(
            [level](std::int16_t* s, std::size_t frames, int channels) {
                VocalReducePcm16(s, frames * static_cast<std::size_t>(channels), level->load(std::memory_order_relaxed));
            },
            2);
    };
    hooks.removePlayback = [this](CVocalReductionState::Channel c) {
        // A new stream replaces the old one, which the player has freed (its hooks went with it).
        if (m_hPlaybackDsp && !m_switching) ChainOf(c)->Remove(m_hPlaybackDsp);
        // Cleared even when nothing was removed, because the id means nothing on another chain.
        m_hPlaybackDsp = vl4::audio::kNoStage;
    };
    hooks.installExport = [this](CVocalReductionState::Channel c) {
        m_exportChain = ChainOf(c);
        // Export has its own level, so rendering can use a different one from playback.
        auto level = m_exportLevel;
        m_hExportDsp = ChainOf(c)->AddDspFloat(
            [level](float* s, std::size_t frames, int channels) {
                VocalReduceFloat(s, frames * static_cast<std::size_t>(channels), level->load(std::memory_order_relaxed));
            },
            2);
    };
    hooks.removeExport = [this](CVocalReductionState::Channel c) {
        if (m_hExportDsp) ChainOf(c)->Remove(m_hExportDsp);
        m_hExportDsp = vl4::audio::kNoStage;
        m_exportChain = nullptr;
    };
    m_state.SetHooks(std::move(hooks));
    hide();
}

// Installed hooks end with their streams; they hold nothing of the strip but the shared levels.
CVocalReductionDlg::~CVocalReductionDlg() = default;

void CVocalReductionDlg::PublishLevels() {
    // Relaxed order is enough: each level is a single number and no other data depends on it.
    m_playbackLevel->store(m_state.GetLevel(), std::memory_order_relaxed);
    m_exportLevel->store(m_state.ExportLevel(), std::memory_order_relaxed);
}

QString CVocalReductionDlg::LabelText() const { return m_label->text(); }

void CVocalReductionDlg::SyncWidgets() {
    PublishLevels();
    m_syncing = true;
    // A slider held by the user is left where it is, so the refresh does not pull it out of their
    // hand.
    if (m_slider->value() != m_state.SliderPosition() && !m_slider->isSliderDown()) {
        // Signals are blocked and m_syncing is set, so this move is not handled as a new choice of
        // level.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(m_state.SliderPosition());
        m_slider->update();
    }
    m_label->setText(QString::fromStdString(m_state.Label()));
    m_syncing = false;
}

void CVocalReductionDlg::SetChannel(vl4::audio::EffectChain* channel) {
    if (!channel) {  // the stream is gone (a failed open): hold nothing of it
        m_state.ForgetChannel();
        m_playbackChain = nullptr;
        return;
    }
    // During the switch removePlayback only forgets its id and does not touch the old chain, which
    // may no longer exist.
    m_switching = true;
    m_state.SetChannel(ChannelOf(channel));
    m_switching = false;
    m_playbackChain = channel;
}

// Changes what is heard but leaves the slider and label as they are; RefreshFromLevel brings them
// up to date.
void CVocalReductionDlg::SetLevel(int level) {
    m_state.SetLevel(level);
    PublishLevels();
}

// The returned change captures the shared level and a clamped number, not the strip, so it can run
// after the strip is gone. A level of 300 is stored as 256. Test the result before calling it,
// since an empty std::function throws.
std::function<void()> CVocalReductionDlg::LevelChange(int level) {
    if (!m_state.PrepareLevel(level)) return {};
    return [shared = m_playbackLevel, held = HoldVocalLevel(level)] { shared->store(held, std::memory_order_relaxed); };
}

void CVocalReductionDlg::SetLevelAndRefresh(int level, int displayOnly) {
    m_state.SetLevelAndRefresh(level, displayOnly != 0);
    SyncWidgets();
}

void CVocalReductionDlg::RefreshFromLevel() {
    m_state.RefreshFromLevel();
    SyncWidgets();
}

void CVocalReductionDlg::Refresh(int displayOnly) {
    m_state.Refresh(displayOnly != 0);
    SyncWidgets();
}

void CVocalReductionDlg::ApplyToExportChannel(vl4::audio::EffectChain* channel, int level) {
    // The state is updated first, because PublishLevels copies the export level from it.
    m_state.ApplyToExportChannel(ChannelOf(channel), level);
    PublishLevels();
}

void CVocalReductionDlg::RemoveExportDSP(vl4::audio::EffectChain* channel) {
    m_state.RemoveExportDSP(ChannelOf(channel));
    PublishLevels();
}

void CVocalReductionDlg::OnSliderNotify(int code) {
    if (m_syncing) return;
    const auto report = m_state.OnSliderNotify(m_slider->sliderPosition(), code);
    SyncWidgets();
    // The host is told last, when the label and the shared levels already match the new level.
    if (report && m_host) m_host->OnVocalLevelChanged(*report);
}

void CVocalReductionDlg::ShowUnder(const QRect& buttonScreenRect) {
    // QRect::bottom() is the last row inside the rectangle, so + 1 starts just below: a button
    // with top 100 and height 20 has bottom 119 and the strip opens at 120.
    move(buttonScreenRect.left() - 2, buttonScreenRect.bottom() + 1);
    show();
}
