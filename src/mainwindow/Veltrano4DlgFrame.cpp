// The main window's skinned frame and layout: the controls made from the dialog
// template, painting, anchoring and sizing, moving the borderless window, the
// pairs of buttons that swap, and which controls are enabled.
#include "mainwindow/Veltrano4Dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <cstring>

#include "common/FileHelpers.h"
#include "engine/AudioFileInfo.h"
#include "common/ToolHelpers.h"
#include "mainwindow/DialogTemplate.h"
#include "mainwindow/EditWindowAdapter.h"
#include "mainwindow/PractiseView.h"
#include "mainwindow/SkinArt.h"
#include "mainwindow/SongWindowAdapter.h"
#include "platform/ui/Color.h"
#include "tools/VeltranoEQProDlg.h"
#include "widgets/DialogSink.h"
#include "widgets/QtColor.h"
#include "widgets/DialogAnchors.h"

using namespace vl4::mw;
namespace mb = vl4::ui::mb;

namespace {

// kSkinFill lies under the whole window and behind the volume slider; the other two are slider
// backgrounds.
constexpr std::uint32_t kSkinFill = 0xACA9A7;
constexpr std::uint32_t kBrushLight = 0xBAB8B7;
constexpr std::uint32_t kBrushDark = 0xA09D9B;

}  // namespace

// Makes one widget for each template item, as a child of the window, so Qt deletes them with it.
// Each kind must set w in the switch, because the lines after it use w unchecked. Every control
// also gets this window as its event filter.
void CVeltrano4Dlg::BuildControls() {
    const DialogTemplate& t = MainWindowTemplate();
    for (const TemplateItem& item : t.items) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(item.text);
        switch (item.kind) {
            case ItemKind::Button: {
                auto* b = new QWidget(this);  // the hidden focus holder
                b->setFocusPolicy(Qt::StrongFocus);
                SetControlId(b, item.id);
                m_focusButton = b;
                w = b;
                break;
            }
            case ItemKind::BitmapButton:
                // The preset's place in customTempoValues is its distance from the first preset
                // id, so OnTempoPreset1 + 2 uses entry 2. These ids must stay consecutive. The
                // button receives the address of the entry, which therefore has to stay in place
                // while the button lives.
                if (cmd::InRange(item.id, cmd::OnTempoPreset1, cmd::OnTempoPreset5))
                    w = new CVLTempoButton(
                        this, item.id, text,
                        &m_context.customTempoValues[static_cast<std::size_t>(item.id - cmd::OnTempoPreset1)]);
                else if (cmd::InRange(item.id, cmd::OnTempoDownOne, cmd::OnTempoUpOne) ||
                         cmd::InRange(item.id, cmd::OnPitchDownOne, cmd::OnPitchUpOne))
                    w = new CVLBitmapButton(this, item.id, text);
                else
                    w = new CBitmapButton(this, item.id, text);
                break;
            case ItemKind::Chart:
                // The skin is filled before the chart is constructed with it.
                MakeDefaultChartSkin(m_chartSkin);
                m_chart = new CChartCtrl(m_chartSkin, this);
                SetControlId(m_chart, item.id);
                w = m_chart;
                break;
            case ItemKind::CustomStatic: {
                // The tuning and position texts have fonts of their own, Tahoma at 11 and LCDMono2
                // at 20; the other labels pass no font name and size 0.
                const bool tuning = item.id == cmd::TuningText;
                const bool lcd = item.id == cmd::PositionText;
                const int align = (item.id == cmd::PerformanceLetter || item.id == cmd::TranscribeLetter || lcd) ? 6
                                  : item.id == cmd::VolumeText                                                   ? 2
                                                                                                                 : 0;
                w = new CCustomStatic(this, item.id, 0xFFFFFF, tuning ? 0x171717 : 0x000000, !tuning,
                                      tuning ? "Tahoma" : lcd ? "LCDMono2" : "", tuning ? 11 : lcd ? 20 : 0, align);
                break;
            }
            case ItemKind::Slider: {
                // Each known slider has its own thumb, channel and measures. The default branch
                // builds the pitch slider and fixes its id to PitchSlider, so a further slider in
                // the template needs a case of its own.
                CCustomDrawSliderCtrl* s = nullptr;
                switch (item.id) {
                    case cmd::PositionSlider:
                        s = new CCustomDrawSliderCtrl(this, cmd::PositionSlider, kSkinPositionThumb,
                                                      kSkinPositionChannel, kSkinPositionMarks, 13, 17, 0, 0, 0, 5, 18,
                                                      true);
                        break;
                    case cmd::VolumeSlider:
                        s = new CCustomDrawSliderCtrl(this, cmd::VolumeSlider, kSkinVolumeThumb, kSkinVolumeChannel, 4,
                                                      11, 21, 0, 0, 9, 11, 0);
                        break;
                    case cmd::TempoSlider:
                        s = new CCustomDrawSliderCtrl(this, cmd::TempoSlider, kSkinTempoThumb, kSkinTempoChannel, 1, 13,
                                                      15, 0, 0, 0, 6, 0);
                        break;
                    case cmd::ZoomSlider:
                        s = new CCustomDrawSliderCtrl(this, cmd::ZoomSlider, kSkinSliderThumb, kSkinSliderChannel, 2,
                                                      13, 15, 0, 0, 0, 6, 0);
                        break;
                    default:
                        s = new CCustomDrawSliderCtrl(this, cmd::PitchSlider, kSkinSliderThumb, kSkinSliderChannel, 3,
                                                      13, 15, 0, 0, 0, 6, 0);
                        break;
                }
                // Slider backgrounds: the position slider dark, the volume slider as the skin, the rest light.
                s->SetBackColor(vl4::ui::ToQColor(item.id == cmd::PositionSlider ? kBrushDark
                                                  : item.id == cmd::VolumeSlider ? kSkinFill
                                                                                 : kBrushLight));
                // Copied out of the item because the lambdas below run long after this loop has
                // ended.
                const int id = item.id;
                // The second argument of OnSliderEvent tells the phase: 0 for a step by key, wheel
                // or a click beside the thumb, 1 while dragging, 2 on release. SliderMove is left
                // out here because a drag also arrives through sliderMoved and would be reported
                // twice.
                connect(s, &QAbstractSlider::actionTriggered, this, [this, id](int action) {
                    if (action != QAbstractSlider::SliderMove) OnSliderEvent(id, 0);
                });
                connect(s, &QAbstractSlider::sliderMoved, this, [this, id](int) { OnSliderEvent(id, 1); });
                connect(s, &QAbstractSlider::sliderReleased, this, [this, id] { OnSliderEvent(id, 2); });
                w = s;
                break;
            }
        }
        w->setGeometry(item.x, item.y, item.cx, item.cy);
        // The focus holder draws nothing and takes no clicks, but must be shown to hold the focus here.
        w->setVisible(item.visible || item.kind == ItemKind::Button);
        // The holder stays visible for the focus, so mouse events have to pass through it to what
        // lies beneath.
        if (item.kind == ItemKind::Button) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setEnabled(item.enabled);
        w->installEventFilter(this);
    }
}

// Hides before it shows, so the two buttons sharing one place are not visible together. An id
// without a control is skipped.
void CVeltrano4Dlg::SwapPair(int hide, int show) {
    if (QWidget* h = Control(hide)) h->hide();
    if (QWidget* s = Control(show)) s->show();
}

// ------------------------------------------------------------------ frame

void CVeltrano4Dlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The fill covers the whole window first, then the six skin pictures go on top, a later one
    // over an earlier one. The points belong to kSkinLowerPanel and the five ids after it, in that
    // order; the movable ones come from m_frameLayout, which OnSizing computes.
    p.fillRect(rect(), vl4::ui::ToQColor(kSkinFill));
    const QPoint at[6] = {{0, m_frameLayout[0]},
                          {0, 24},
                          {m_frameLayout[1], 24},
                          {m_frameLayout[2], m_frameLayout[3]},
                          {m_frameLayout[4], m_frameLayout[5]},
                          {0, 0}};
    for (int i = 0; i < 6; ++i) p.drawPixmap(at[i], SkinBitmap(kSkinLowerPanel + i));
}

// Sorts the controls into five groups by the way OnSizing shifts them: 0 by the full extra width,
// 1 by a centring shift, 2 by the extra height, 3 and 4 by a centring shift and the extra height.
// A control in no group stays where the template put it.
void CVeltrano4Dlg::SetupAnchors() {
    // Starts from empty groups, so that a second call does not enter the controls twice.
    for (CDialogAnchors& a : m_anchors) a = CDialogAnchors();
    // Walks an id range, here and below, so the order of the ids in cmd decides which controls
    // belong; an id inserted into a range joins its group.
    for (int id = cmd::OnNewWindow; id <= cmd::OnExit; ++id) m_anchors[0].AddControl(Control(id), 1.0f, 1.0f);
    for (int id = cmd::OnFileButton; id <= cmd::OnHelpButton; ++id) m_anchors[1].AddControl(Control(id), 1.0f, 1.0f);
    // The channel switches carry 0.245 and 0.75 as their vertical factor, where the rest have 1.0,
    // since they sit beside the two halves of a chart that grows in height.
    m_anchors[2].AddControl(Control(cmd::OnLeftChannelSwitchOn), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(cmd::OnLeftChannelSwitchOff), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(cmd::OnRightChannelSwitchOn), 1.0f, 0.75f);
    m_anchors[2].AddControl(Control(cmd::OnRightChannelSwitchOff), 1.0f, 0.75f);
    for (int id : {cmd::OnSwitchToTranscribe, cmd::OnSwitchToPerformance, cmd::PerformanceLetter, cmd::TranscribeLetter,
                   cmd::TuningText, cmd::PositionSlider, cmd::OnNoteFinderOn, cmd::OnNoteFinderOff})
        m_anchors[2].AddControl(Control(id), 1.0f, 1.0f);
    for (int id : {cmd::OnPause, cmd::OnPlay, cmd::OnStop, cmd::OnRepeatOn, cmd::OnRepeatOff, cmd::VolumeSlider,
                   cmd::VolumeLabel, cmd::VolumeText, cmd::StatusText, cmd::PositionText})
        m_anchors[3].AddControl(Control(id), 1.0f, 1.0f);
    // Collects the ids of the tempo, zoom, pitch and loop controls, which all move with the lower
    // panel and so share group 4.
    std::vector<int> lower;
    for (int id = cmd::OnTempoDownOne; id <= cmd::OnTempoUpOne; ++id) lower.push_back(id);
    lower.insert(lower.end(),
                 {cmd::TempoText, cmd::TempoSlider, cmd::OnTempoPreset1, cmd::OnTempoPreset2, cmd::OnTempoPreset3,
                  cmd::OnTempoPreset4, cmd::OnTempoPreset5, cmd::OnTempoReset, cmd::ZoomText, cmd::ZoomSlider});
    for (int id = cmd::OnZoomPreset05; id <= cmd::ZoomOut; ++id) lower.push_back(id);
    for (int id = cmd::OnPitchDownOne; id <= cmd::OnPitchUpOne; ++id) lower.push_back(id);
    lower.insert(lower.end(), {cmd::PitchText, cmd::PitchSlider, cmd::OnFormantOn, cmd::OnFormantOff});
    for (int id = cmd::OnPitchSignNegative; id <= cmd::OnPitchReset; ++id) lower.push_back(id);
    lower.push_back(cmd::LoopControlsText);
    for (int id = cmd::OnLoopControlsOn; id <= cmd::OnLoopDelete; ++id) lower.push_back(id);
    for (int id : lower) m_anchors[4].AddControl(Control(id), 1.0f, 1.0f);
    // Until this is set, OnSizing lays out the chart and the skin but moves no group.
    m_anchorsSet = true;
}

void CVeltrano4Dlg::ShowStatusText(const std::string& text) {
    if (CCustomStatic* l = Label(cmd::StatusText)) l->SetText(QString::fromStdString(text));
    // Lets the new text paint while a long task holds the window's thread, so other events may be
    // handled before this returns.
    PumpMessages();
}

// Lays out everything from the first size and not from the previous one, so repeated resizing adds
// up no rounding errors and returning to the first size restores the first layout.
void CVeltrano4Dlg::OnSizing() {
    // Size events can come before the first size is recorded; there is nothing to measure against
    // then.
    if (m_initialWindowSize.isEmpty()) return;
    const int dW = width() - m_initialWindowSize.width();
    const int dH = height() - m_initialWindowSize.height();
    m_chart->resize(m_initialChartSize.width() + dW, m_initialChartSize.height() + dH);
    // The position slider grows in width only; its height stays as built.
    Control(cmd::PositionSlider)
        ->resize(m_initialPositionSliderSize.width() + dW, m_initialPositionSliderSize.height());
    m_chart->RefreshCtrl(0);
    const int c63 = CentringShift(dW, 63), c260 = CentringShift(dW, 260);
    // These are the picture positions that paintEvent reads. With 50 pixels of extra height the
    // entries 0, 3 and 5 become 371, 416 and 501. The same shifts go to the groups below, which
    // keeps the controls on their pictures.
    m_frameLayout[0] = dH + 321;
    m_frameLayout[1] = 50 + c63;
    m_frameLayout[2] = 278 + c260;
    m_frameLayout[3] = dH + 366;
    m_frameLayout[4] = 82 + c63;
    m_frameLayout[5] = dH + 451;
    if (m_anchorsSet) {
        m_anchors[0].Move(dW, 0);
        m_anchors[1].Move(c63, 0);
        m_anchors[2].Move(0, dH);
        m_anchors[3].Move(c260, dH);
        m_anchors[4].Move(c63, dH);
    }
    update();
    // Comes after the moves, because the strip is placed by where its button now stands.
    PlaceVocalStrip();
}

void CVeltrano4Dlg::PlaceVocalStrip() {
    // The strip is the fourth tool window, so the list needs at least four entries before index 3
    // may be read.
    if (m_vocalStripVisible != 1 || m_toolWindows.size() < 4) return;
    QWidget* strip = m_toolWindows[3];
    QWidget* button = Control(cmd::OnToggleVocalReduction);
    // The strip is placed in screen coordinates, directly under the button and 2 pixels to its
    // left. It does not follow the window by itself, so OnSizing and mouseMoveEvent both call
    // this.
    strip->move(button->mapToGlobal(QPoint(-2, button->height())));
    strip->show();
}

void CVeltrano4Dlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Re-laid out at every size change, also while the border is dragged, so the
    // controls and the skin always follow the window.
    OnSizing();
}

// Swaps the two buttons along with the state. Keep them in step, since mouseDoubleClickEvent looks
// at which one is visible to choose between maximizing and restoring.
void CVeltrano4Dlg::OnMaximize() {
    showMaximized();
    Control(cmd::OnMaximize)->hide();
    Control(cmd::OnRestore)->show();
    OnSizing();
}

void CVeltrano4Dlg::OnRestore() {
    showNormal();
    Control(cmd::OnMaximize)->show();
    Control(cmd::OnRestore)->hide();
    OnSizing();
}

// A left press is tried in a fixed order: the tuning text, then the resize edges, then dragging
// the window. Each earlier match returns, so a click on the tuning never starts a drag.
void CVeltrano4Dlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    if (Control(cmd::TuningText)->geometry().contains(pt)) {
        CycleTuning();  // the click belongs to the tuning
        return;
    }
    // The lower right corner and the right and bottom edges resize the borderless window.
    const int edge = 5;
    // In a window 800 wide, x from 795 on counts as the right edge. When right and bottom both
    // match, the corner resizes in both directions.
    Qt::Edges edges;
    if (pt.x() >= width() - edge) edges |= Qt::RightEdge;
    if (pt.y() >= height() - edge) edges |= Qt::BottomEdge;
    // If there is no native window yet, or the system declines the resize, the press goes on as an
    // ordinary drag.
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
    m_draggingWindow = 1;
    // Keeps the distance from the window's corner to the pointer. Pressed at (500, 300) with the
    // frame at (400, 250) it is (100, 50); a pointer at (520, 310) then puts the window at (420,
    // 260).
    m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
    // Wayland does not let a program place its own window, so the system carries out the move. The
    // flag is cleared, as mouseMoveEvent must not move the window as well.
    if (windowHandle() && QGuiApplication::platformName() == "wayland" && windowHandle()->startSystemMove())
        m_draggingWindow = 0;
}

void CVeltrano4Dlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_draggingWindow == 1) {
        move(e->globalPosition().toPoint() - m_dragOffset);
        PlaceVocalStrip();
    }
}

void CVeltrano4Dlg::mouseReleaseEvent(QMouseEvent*) { m_draggingWindow = 0; }

void CVeltrano4Dlg::mouseDoubleClickEvent(QMouseEvent* e) {
    // Only a double click within the height of the title bar picture counts.
    if (e->position().y() < SkinBitmapSize(kSkinTitleBar).height()) {
        if (Control(cmd::OnMaximize)->isVisible()) OnMaximize();
        else
            OnRestore();
    }
}

// Enables controls by whether m_songPath is set, so callers must have updated the path first. The
// formant buttons also need the playback rules and a matching play mode. Ids without a control
// inside a range are skipped.
void CVeltrano4Dlg::UpdateControlStates() {
    const bool open = !m_songPath.empty();
    auto set = [this](int a, int b, bool on) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(on);
    };
    set(cmd::OnExportButton, cmd::OnExportButton, open);
    set(cmd::OnStartFerrovane, cmd::OnRecord, true);
    set(cmd::OnEditButton, cmd::OnShowLyrapane, open);
    set(cmd::OnToggleVocalReduction, cmd::OnToggleVocalReduction, open);
    set(cmd::OnLeftChannelSwitchOn, cmd::OnSwitchToPerformance, open);
    set(cmd::OnFormantOn, cmd::OnFormantOff, open && m_rules && m_rules->GetPlayMode() == 200);
    // Only ever enabled here; without a song these buttons keep the state they have.
    if (open) set(cmd::OnNoteFinderOn, cmd::OnNoteFinderOff, true);
    set(cmd::Chart, cmd::PositionSlider, open);
    set(cmd::OnPlay, cmd::OnRepeatOff, open);
    set(cmd::VolumeSlider, cmd::VolumeSlider, open);
    set(cmd::OnTempoDownOne, cmd::OnTempoUpOne, open);
    set(cmd::TempoSlider, cmd::TempoSlider, open);
    set(cmd::OnTempoPreset1, cmd::OnTempoReset, open);
    set(cmd::ZoomSlider, cmd::ZoomOut, open);
    set(cmd::OnPitchDownOne, cmd::OnPitchUpOne, open);
    set(cmd::PitchSlider, cmd::OnPitchReset, open);
    set(cmd::OnLoopControlsOn, cmd::OnLoopDelete, open);
}

// Switches whole id ranges without looking at the song or the play mode. It serves to block the
// window during long work; after enabling, UpdateControlStates has to follow to restore the proper
// states.
void CVeltrano4Dlg::EnableAllControls(bool enable) {
    auto set = [this, enable](int a, int b) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(enable);
    };
    set(cmd::OnFileButton, cmd::OnSwitchToPerformance);
    set(cmd::OnFormantOn, cmd::OnFormantOff);
    set(cmd::Chart, cmd::PositionSlider);
    set(cmd::OnPlay, cmd::OnRepeatOff);
    set(cmd::OnTempoReset, cmd::OnTempoReset);
    set(cmd::OnTempoDownOne, cmd::OnTempoUpOne);
    set(cmd::TempoSlider, cmd::OnTempoPreset5);
    set(cmd::OnPitchDownOne, cmd::OnPitchUpOne);
    set(cmd::PitchSlider, cmd::OnPitchReset);
    set(cmd::OnLoopControlsOn, cmd::OnLoopDelete);
}
