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
#include "mainwindow/AppGlobals.h"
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

constexpr std::uint32_t kSkinFill = 0xACA9A7;
constexpr std::uint32_t kBrushLight = 0xBAB8B7;
constexpr std::uint32_t kBrushDark = 0xA09D9B;

bool InRange(int id, int a, int b) { return id >= a && id <= b; }

}  // namespace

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
                if (InRange(item.id, 1506, 1510))
                    w = new CVLTempoButton(this, item.id, text, &g_customTempoValues[item.id - 1506]);
                else if (InRange(item.id, 1500, 1503) || InRange(item.id, 1700, 1703))
                    w = new CVLBitmapButton(this, item.id, text);
                else
                    w = new CBitmapButton(this, item.id, text);
                break;
            case ItemKind::Chart:
                MakeDefaultChartSkin(m_chartSkin);
                m_chart = new CChartCtrl(m_chartSkin, this);
                SetControlId(m_chart, item.id);
                w = m_chart;
                break;
            case ItemKind::CustomStatic: {
                const bool tuning = item.id == 1705;
                const bool lcd = item.id == 1200;
                const int align = (item.id == 1029 || item.id == 1030 || lcd) ? 6 : item.id == 1402 ? 2 : 0;
                w = new CCustomStatic(this, item.id, 0xFFFFFF, tuning ? 0x171717 : 0x000000, !tuning,
                                      tuning ? "Tahoma" : lcd ? "LCDMono2" : "", tuning ? 11 : lcd ? 20 : 0, align);
                break;
            }
            case ItemKind::Slider: {
                CCustomDrawSliderCtrl* s = nullptr;
                switch (item.id) {
                    case 1101: s = new CCustomDrawSliderCtrl(this, 1101, 5006, 5007, 5008, 13, 17, 0, 0, 0, 5, 18, true); break;
                    case 1400: s = new CCustomDrawSliderCtrl(this, 1400, 5015, 5016, 4, 11, 21, 0, 0, 9, 11, 0); break;
                    case 1505: s = new CCustomDrawSliderCtrl(this, 1505, 5009, 5010, 1, 13, 15, 0, 0, 0, 6, 0); break;
                    case 1601: s = new CCustomDrawSliderCtrl(this, 1601, 5011, 5012, 2, 13, 15, 0, 0, 0, 6, 0); break;
                    default: s = new CCustomDrawSliderCtrl(this, 1707, 5011, 5012, 3, 13, 15, 0, 0, 0, 6, 0); break;
                }
                // Slider backgrounds: the position slider dark, the volume slider as the skin, the rest light.
                s->SetBackColor(vl4::ui::ToQColor(item.id == 1101 ? kBrushDark : item.id == 1400 ? kSkinFill : kBrushLight));
                const int id = item.id;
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
        if (item.kind == ItemKind::Button) w->setAttribute(Qt::WA_TransparentForMouseEvents);
        w->setEnabled(item.enabled);
        w->installEventFilter(this);
    }
}

void CVeltrano4Dlg::SwapPair(int hide, int show) {
    if (QWidget* h = Control(hide)) h->hide();
    if (QWidget* s = Control(show)) s->show();
}

// ------------------------------------------------------------------ frame

void CVeltrano4Dlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), vl4::ui::ToQColor(kSkinFill));
    const QPoint at[6] = {{0, m_frameLayout[0]},
                          {0, 24},
                          {m_frameLayout[1], 24},
                          {m_frameLayout[2], m_frameLayout[3]},
                          {m_frameLayout[4], m_frameLayout[5]},
                          {0, 0}};
    for (int i = 0; i < 6; ++i) p.drawPixmap(at[i], SkinBitmap(5000 + i));
}

void CVeltrano4Dlg::SetupAnchors() {
    for (CDialogAnchors& a : m_anchors) a = CDialogAnchors();
    for (int id = 1001; id <= 1005; ++id) m_anchors[0].AddControl(Control(id), 1.0f, 1.0f);
    for (int id = 1006; id <= 1022; ++id) m_anchors[1].AddControl(Control(id), 1.0f, 1.0f);
    m_anchors[2].AddControl(Control(1023), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(1024), 1.0f, 0.245f);
    m_anchors[2].AddControl(Control(1025), 1.0f, 0.75f);
    m_anchors[2].AddControl(Control(1026), 1.0f, 0.75f);
    for (int id : {1027, 1028, 1029, 1030, 1705, 1101, 1033, 1034}) m_anchors[2].AddControl(Control(id), 1.0f, 1.0f);
    for (int id : {1301, 1300, 1302, 1303, 1304, 1400, 1401, 1402, 1202, 1200})
        m_anchors[3].AddControl(Control(id), 1.0f, 1.0f);
    std::vector<int> lower;
    for (int id = 1500; id <= 1503; ++id) lower.push_back(id);
    lower.insert(lower.end(), {1504, 1505, 1506, 1507, 1508, 1509, 1510, 1511, 1600, 1601});
    for (int id = 1602; id <= 1608; ++id) lower.push_back(id);
    for (int id = 1700; id <= 1703; ++id) lower.push_back(id);
    lower.insert(lower.end(), {1704, 1707, 1031, 1032});
    for (int id = 1708; id <= 1715; ++id) lower.push_back(id);
    lower.push_back(1706);
    for (int id = 1800; id <= 1809; ++id) lower.push_back(id);
    for (int id : lower) m_anchors[4].AddControl(Control(id), 1.0f, 1.0f);
    m_anchorsSet = true;
}

void CVeltrano4Dlg::OnSizing() {
    if (m_initialWindowSize.isEmpty()) return;
    const int dW = width() - m_initialWindowSize.width();
    const int dH = height() - m_initialWindowSize.height();
    m_chart->resize(m_initialChartSize.width() + dW, m_initialChartSize.height() + dH);
    Control(1101)->resize(m_initialPositionSliderSize.width() + dW, m_initialPositionSliderSize.height());
    m_chart->RefreshCtrl(0);
    const int c63 = CentringShift(dW, 63), c260 = CentringShift(dW, 260);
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
    PlaceVocalStrip();
}

void CVeltrano4Dlg::PlaceVocalStrip() {
    if (m_vocalStripVisible != 1 || m_toolWindows.size() < 4) return;
    QWidget* strip = m_toolWindows[3];
    QWidget* button = Control(1020);
    strip->move(button->mapToGlobal(QPoint(-2, button->height())));
    strip->show();
}

void CVeltrano4Dlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Re-laid out at every size change, also while the border is dragged, so the
    // controls and the skin always follow the window.
    OnSizing();
}

void CVeltrano4Dlg::OnMaximize() {
    showMaximized();
    Control(1003)->hide();
    Control(1004)->show();
    OnSizing();
}

void CVeltrano4Dlg::OnRestore() {
    showNormal();
    Control(1003)->show();
    Control(1004)->hide();
    OnSizing();
}

void CVeltrano4Dlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    if (Control(1705)->geometry().contains(pt)) {
        CycleTuning();  // the click belongs to the tuning
        return;
    }
    // The lower right corner and the right and bottom edges resize the borderless window.
    const int edge = 5;
    Qt::Edges edges;
    if (pt.x() >= width() - edge) edges |= Qt::RightEdge;
    if (pt.y() >= height() - edge) edges |= Qt::BottomEdge;
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) return;
    m_draggingWindow = 1;
    m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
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
    if (e->position().y() < SkinBitmapSize(5005).height()) {
        if (Control(1003)->isVisible())
            OnMaximize();
        else
            OnRestore();
    }
}

void CVeltrano4Dlg::UpdateControlStates() {
    const bool open = !m_songPath.empty();
    auto set = [this](int a, int b, bool on) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(on);
    };
    set(1007, 1007, open);
    set(1008, 1010, true);
    set(1011, 1018, open);
    set(1020, 1020, open);
    set(1023, 1028, open);
    set(1031, 1032, open && m_rules && m_rules->GetPlayMode() == 200);
    if (open) set(1033, 1034, true);
    set(1100, 1101, open);
    set(1300, 1304, open);
    set(1400, 1400, open);
    set(1500, 1503, open);
    set(1505, 1505, open);
    set(1506, 1511, open);
    set(1601, 1608, open);
    set(1700, 1703, open);
    set(1707, 1715, open);
    set(1800, 1809, open);
}

void CVeltrano4Dlg::EnableAllControls(bool enable) {
    auto set = [this, enable](int a, int b) {
        for (int id = a; id <= b; ++id)
            if (QWidget* w = Control(id)) w->setEnabled(enable);
    };
    set(1006, 1028);
    set(1031, 1032);
    set(1100, 1101);
    set(1300, 1304);
    set(1511, 1511);
    set(1500, 1503);
    set(1505, 1510);
    set(1700, 1703);
    set(1707, 1715);
    set(1800, 1809);
}
