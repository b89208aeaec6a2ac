/*
 * Shows the equaliser as two rows of sliders and a preset list, and keeps these widgets in step
 * with m_model, which holds the settings. A user action goes to the model first; SyncSliders or
 * SyncList then brings the widgets up to date, and PushStages sends the filter stages to the
 * channel if their version has changed. m_syncing marks changes made by the code itself, so that
 * they are not taken for user actions. Reports to the main window pass through m_host. Two small
 * dialogs, for preset categories and for a new preset's name, complete the window.
 */
#include "tools/VeltranoEQProDlg.h"

#include "tools/HelpPages.h"
#include "tools/MenuColumns.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/ToolHelpers.h"
#include "platform/ui/Messages.h"
#include "practise/LoopList.h"
#include "tools/ToolControls.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QUrl>

using namespace vl4::tools;
namespace mb = vl4::ui::mb;

namespace {

// The window's runtime layout is in pixels; its template items use the dialog units
// those pixels were made for (6 x 13), so everything lines up whatever the desktop font.
constexpr DialogUnits kEqUnits{6, 13};

// The left row covers y 18 to 194 and the right row 205 to 381; the frequency labels at y 193 sit
// in the gap between them.
constexpr int kSliderTop = 18, kSliderTopRight = 205, kSliderHeight = 176;

// fromRgb ignores the alpha byte, so a plain 0xRRGGBB value comes out opaque.
QColor Rgb(unsigned rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// Uses the fixed 6 x 13 units and not the measured font, so results agree with the pixel sizes
// written elsewhere: a width of 574 gives 574 * 6 / 4 = 861, the group width in ShowBothChannels.
void Place(QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, kEqUnits)); }

// A transparent layer over the equaliser group on which the window paints its scale.
class CEqScaleLayer : public QWidget {
public:
    CEqScaleLayer(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), m_paint(std::move(paint)) {
        // Mouse events pass through to whatever lies below, and widgetAt() skips the layer too, so
        // the lookups by pointer position find the group boxes and the window beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAttribute(Qt::WA_NoSystemBackground, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

}  // namespace

CVeltranoEQProDlg::CVeltranoEQProDlg(QWidget* parent, std::string settingsPath)
    : CVeltranoEQGenericDlg(kTemplateId, parent), m_settingsPath(std::move(settingsPath)) {
    setWindowTitle(QStringLiteral("EQ"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(false);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come just while a button is held, and mouseMoveEvent
    // could not steer the focus as the pointer passes.
    setMouseTracking(true);
    ApplyToolLook(this);

    m_model.SetMessageOwner(this);
    m_model.SetCaption(std::string(kAppTitle));
    m_model.SetSettingsChanged([this](const std::string& name, const CEqSettings* values) { Report(name, values); });
    // The host is looked up at the time of the call and not captured, since it may be set after
    // construction; until then the request is dropped.
    m_model.SetReapplyRequest([this] {
        if (m_host) m_host->OnReapplyEq();
    });
    m_model.ReadCategories(m_settingsPath);

    // The gate, the layout and the redraw below all reach into m_sliders and the group boxes, so
    // the controls must exist first.
    BuildControls();
    // Initialisation: gate open, one-row layout, sliders drawn, library read.
    SetNotifyGate(true);
    ShowBothChannels(false);
    RedrawSliders();
    LoadPresets();
}

CVeltranoEQProDlg::~CVeltranoEQProDlg() = default;

void CVeltranoEQProDlg::BuildControls() {
    auto& factory = CurrentToolControlFactory();

    m_groupEq = new QGroupBox(QStringLiteral("Professional Equalizer"), this);
    SetControlId(m_groupEq, kIdGroupEq);
    Place(m_groupEq, 7, 4, 574, 233);
    m_groupPresets = new QGroupBox(QStringLiteral("Presets"), this);
    SetControlId(m_groupPresets, kIdGroupPresets);
    Place(m_groupPresets, 445, 12, 128, 218);

    m_preampText = new QLabel(QStringLiteral("Preamp"), this);
    m_preampText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Place(m_preampText, 15, 118, 29, 8);
    // Four pixels is no whole number of vertical units (13/8 pixel each), so the shift is made
    // after the conversion.
    m_preampText->setGeometry(m_preampText->geometry().translated(0, 4));

    m_list = new QListWidget(this);
    SetControlId(m_list, kIdList);
    Place(m_list, 455, 25, 81, 196);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list does not take the focus when clicked, so Up and Down go on moving the selected
    // sliders and not the current row.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setContextMenuPolicy(Qt::PreventContextMenu);  // the menu comes with the right button's release
    m_list->setUniformItemSizes(true);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Row changes made by SyncList or FillPresetList are not choices of the user, and -1 means
        // no row is current; neither may apply a preset.
        if (m_syncing || row < 0) return;
        m_model.OnListSelectionChange(row);
        SyncSliders();
        PushStages();
    });

    auto button = [&](int id, const char* bitmap, int x, int y, int cx, int cy, const char* tip) {
        QAbstractButton* b = factory.CreateBitmapButton(this, id, bitmap);
        Place(b, x, y, cx, cy);
        // NoFocus keeps Tab and clicks from moving the focus here; SteerFocus can still give it
        // with a direct setFocus().
        b->setFocusPolicy(Qt::NoFocus);
        b->setToolTip(QString::fromUtf8(tip));
        return b;
    };
    // The two lock buttons share one place, as do the two bypass buttons below. Each stands for a
    // state and its click asks for the opposite one: m_btnLock belongs to the locked state and
    // calls OnLock(false).
    m_btnLock = button(kIdLock, "BITMAP_EQLOCK", 47, 115, 10, 10, "Unlock Left/Right Channels [Locked - Mini Mode]");
    m_btnUnlock = button(kIdUnlock, "BITMAP_EQUNLOCK", 47, 115, 10, 10,
                         "Lock Left/Right Channels [Unlocked - Normal Mode]");
    m_btnSave = button(kIdSave, "BITMAP_EQSAVE", 545, 30, 14, 14, "Save all EQ presets");
    m_btnNew = button(kIdNew, "BITMAP_EQCREATE", 545, 51, 14, 14, "Create a new preset");
    m_btnDelete = button(kIdDelete, "BITMAP_EQDELETE", 545, 72, 14, 14, "Delete the selected preset");
    m_btnBypassOn = button(kIdBypassOn, "BITMAP_EQBYPASSON", 540, 97, 14, 8, "Toggle EQ Bypass On/Off [Currently On]");
    m_btnBypassOff =
        button(kIdBypassOff, "BITMAP_EQBYPASSOFF", 540, 97, 14, 8, "Toggle EQ Bypass On/Off [Currently Off]");
    // Bypass starts off, so the button for the "on" state is hidden until OnBypass swaps the pair.
    m_btnBypassOn->hide();
    connect(m_btnLock, &QAbstractButton::clicked, this, [this] { OnLock(false); });
    connect(m_btnUnlock, &QAbstractButton::clicked, this, [this] { OnLock(true); });
    connect(m_btnSave, &QAbstractButton::clicked, this, [this] { OnSave(); });
    connect(m_btnNew, &QAbstractButton::clicked, this, [this] { OnNew(); });
    connect(m_btnDelete, &QAbstractButton::clicked, this, [this] { OnDelete(); });
    connect(m_btnBypassOn, &QAbstractButton::clicked, this, [this] { OnBypass(false); });
    connect(m_btnBypassOff, &QAbstractButton::clicked, this, [this] { OnBypass(true); });

    m_btnFocus = new QPushButton(QStringLiteral("HF"), this);
    SetControlId(m_btnFocus, kIdFocus);
    Place(m_btnFocus, 558, 19, 11, 8);
    // Never seen, yet able to hold the focus (a hidden widget cannot).
    m_btnFocus->setFixedSize(0, 0);
    m_btnFocus->setAutoDefault(false);
    m_btnFocus->setFocusPolicy(Qt::StrongFocus);

    // The 64 sliders: preamps, then band by band the left and the right slider.
    auto makeSlider = [&](int index, int x, int y, int w) {
        QSlider* s = factory.CreateEqSlider(this, EqSliderIdFromIndex(index));
        s->setOrientation(Qt::Vertical);
        s->setRange(kEqSliderMin, kEqSliderMax);
        s->setInvertedAppearance(true);  // the top is +30 dB (position -3000)
        s->setInvertedControls(true);    // Up raises the gain
        s->setFocusPolicy(Qt::NoFocus);
        s->setGeometry(x, y, w, kSliderHeight);
        s->setValue(0);
        m_sliders[static_cast<std::size_t>(index)] = s;
        // The adapter's position argument is dropped because OnSliderNotify reads the slider's
        // position itself. The index is captured by value, since the lambda outlives this call.
        m_adapters[static_cast<std::size_t>(index)] =
            new TrackbarAdapter(s, [this, index](int code, int) { OnSliderNotify(index, code); });
        s->installEventFilter(this);
        s->setMouseTracking(false);
    };
    makeSlider(CEqSettings::kPreampLeft, 39, kSliderTop, 18);
    makeSlider(CEqSettings::kPreampRight, 39, kSliderTopRight, 18);
    const auto& table = EqBandTable();
    for (int i = 0; i < CEqSettings::kBandCount; ++i) {
        // Sliders are 21 pixels wide but 18 apart, so neighbours overlap by 3. Band 30 starts at
        // 102 + 540 = 642 and ends at 663, just before the preset group at 668.
        makeSlider(CEqSettings::LeftBand(i), 102 + 18 * i, kSliderTop, 21);
        // Bands without an axis label in the table get no label widget.
        if (table[static_cast<std::size_t>(i)].axisLabel) {
            auto* l = new QLabel(QString::fromUtf8(table[static_cast<std::size_t>(i)].axisLabel), this);
            l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            l->setGeometry(99 + 18 * i, 193, 22, 14);
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Rgb(look::kDimText));
            l->setPalette(p);
            m_axisLabels.push_back(l);
        }
        makeSlider(CEqSettings::RightBand(i), 102 + 18 * i, kSliderTopRight, 21);
    }
    // Keys reach the window whichever child has them.
    m_scale = new CEqScaleLayer(this, [this](QPainter& p) { PaintScale(p); });
    // The layer has the size of the two-row window in both layouts; in the one-row layout the
    // window's edge cuts off the lower part.
    m_scale->setGeometry(0, 0, 888, 418);
    // The search goes through all levels, so the list's viewport is included, which the
    // right-button menu depends on. A widget made after this line would not be watched. Installing
    // a filter again moves it to the front, so the window sees slider events before filters
    // installed earlier.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // Each lower() goes beneath the one before, so from the bottom up the order is equaliser
    // group, preset group, scale, then the sliders and buttons. Another order would let a group
    // box cover the scale.
    m_scale->lower();
    m_groupPresets->lower();
    m_groupEq->lower();
}

// ---------------------------------------------------------------- layout and gates

void CVeltranoEQProDlg::ShowBothChannels(bool both) {
    m_bothChannels = both;
    Slider(CEqSettings::kPreampRight)->setVisible(both);
    for (int i = 0; i < CEqSettings::kBandCount; ++i) Slider(CEqSettings::RightBand(i))->setVisible(both);
    const QPoint g = m_groupEq->pos(), gp = m_groupPresets->pos(), lp = m_list->pos();
    m_groupEq->setGeometry(g.x(), g.y(), 861, both ? 379 : 215);
    m_groupPresets->setGeometry(gp.x(), gp.y(), 192, both ? 354 : 190);
    m_list->setGeometry(lp.x(), lp.y(), 122, both ? 319 : 155);
    setFixedSize(888, both ? 418 : 254);
    if (m_scale) m_scale->update();
    update();
}

// Opens or shuts the model's notifications together with the sliders' own steps. With steps of 0 a
// key or a click in the groove cannot shift a slider while Ctrl is used for selecting.
void CVeltranoEQProDlg::SetNotifyGate(bool open) {
    m_model.SetNotifyGate(open);
    for (QSlider* s : m_sliders) {
        s->setSingleStep(open ? 5 : 0);
        s->setPageStep(open ? 5 : 0);
    }
}

// The bypass buttons are left enabled, as they are the way back out of bypass. A disabled slider
// also refuses painting with the right button, see eventFilter.
void CVeltranoEQProDlg::EnableEditing(bool enable) {
    for (QSlider* s : m_sliders) s->setEnabled(enable);
    m_list->setEnabled(enable);
    m_btnSave->setEnabled(enable);
    m_btnNew->setEnabled(enable);
    m_btnDelete->setEnabled(enable);
}

// ---------------------------------------------------------------- model -> widgets

void CVeltranoEQProDlg::SyncSliders() {
    const bool was = m_syncing;
    m_syncing = true;
    const CEqBandModel& bands = m_model.Bands();
    for (int i = 0; i < CEqSettings::kValueCount; ++i) {
        QSlider* s = m_sliders[static_cast<std::size_t>(i)];
        const int pos = bands.Position(i);
        // A slider held by the mouse is left alone, otherwise the update would pull it from under
        // the pointer during the drag. Its tooltip is still renewed below.
        if (s->value() != pos && !s->isSliderDown()) {
            const QSignalBlocker block(s);
            s->setValue(pos);
            s->update();
        }
        s->setToolTip(QString::fromStdString(EqSliderTooltip(i, bands.Reading(i))));
    }
    SyncList();
    m_syncing = was;
}

void CVeltranoEQProDlg::SyncList() {
    const bool was = m_syncing;
    m_syncing = true;
    const int row = m_model.SelectedRow();
    if (m_list->currentRow() != row) {
        // currentRowChanged would otherwise fire and apply the preset again.
        const QSignalBlocker block(m_list);
        if (row < 0) {
            m_list->clearSelection();
            m_list->setCurrentRow(-1);
        } else {
            m_list->setCurrentRow(row);
        }
    }
    // Current row and selection are kept separately by the list, so a row can stay highlighted
    // although the current row is already -1.
    if (row < 0) m_list->clearSelection();
    m_syncing = was;
}

// Sends the playback stages just when the bands' version differs from the one last noted, which
// makes it cheap to call after every change. The version is noted even with no channel set, so a
// channel that comes later gets its stages through ResetEffects.
void CVeltranoEQProDlg::PushStages() {
    const CEqBandModel& bands = m_model.Bands();
    if (bands.StagesVersion() == m_pushedVersion) return;
    m_pushedVersion = bands.StagesVersion();
    if (m_channel) m_channel->SetStages(bands.PlaybackStages());
}

// The model's settings callback ends here; with no host set the report is dropped.
void CVeltranoEQProDlg::Report(const std::string& name, const CEqSettings* values) {
    if (m_host) m_host->OnEqSettingsChanged(name, values);
}

// ---------------------------------------------------------------- operations

void CVeltranoEQProDlg::RedrawSliders() {
    const bool was = m_syncing;
    m_syncing = true;
    for (QSlider* s : m_sliders) {
        const QSignalBlocker block(s);
        s->setValue(100);
        // repaint() draws at once; update() would merge both moves into a single later paint,
        // which could find the slider where it began.
        s->repaint();
        s->setValue(0);
        s->update();
    }
    m_syncing = was;
    SyncSliders();
}

// Makes this the channel in force and resets the model's effects. The channel may be null; the
// stages are then worked out but not sent.
void CVeltranoEQProDlg::ResetEffects(CEqEffectTarget* channel) {
    m_channel = channel;
    m_model.ResetEffects();
    // The all-ones value stands for "nothing pushed yet", so the stages go out even if the version
    // number is the one last sent to another channel.
    m_pushedVersion = ~std::uint64_t{0};
    PushStages();
}

void CVeltranoEQProDlg::LoadPresets() {
    m_model.LoadPresets(m_settingsPath);
    FillPresetList();
}

// Rebuilds the list from the model's rows and leaves no row selected. A caller that wants to keep
// the selection must read it beforehand and set it again, as OnNew and OnDelete do.
void CVeltranoEQProDlg::FillPresetList() {
    m_model.FillPresetList();
    const bool was = m_syncing;
    m_syncing = true;
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (int index : m_model.Rows()) {
        auto* item = new QListWidgetItem(QString::fromStdString(m_model.Library().At(index).name), m_list);
        // A row number is not a library index, since Rows() gives the indexes to be shown in their
        // order; the item therefore carries its index along.
        item->setData(Qt::UserRole, index);
        if (m_model.Library().At(index).builtIn) item->setForeground(Rgb(0xb9c3ce));
    }
    m_list->setCurrentRow(-1);
    m_list->clearSelection();
    m_syncing = was;
}

void CVeltranoEQProDlg::SavePresets() {
    // The library and the categories are written in one replacement of the settings file.
    m_model.OnSave(m_settingsPath);
}

// This method and the next few share one pattern: the model changes first, the widgets follow, and
// the stages go out last.
void CVeltranoEQProDlg::SelectDefaultPreset() {
    m_model.SelectDefaultPreset();
    SyncSliders();
    PushStages();
}

void CVeltranoEQProDlg::ApplySettings(const std::string& name, const CEqSettings* values, int displayOnly) {
    m_model.ApplySettings(name, values, displayOnly != 0);
    SyncSliders();
    PushStages();
}

void CVeltranoEQProDlg::ReapplySettings() {
    m_model.ReapplySettings();
    SyncSliders();
    PushStages();
}

void CVeltranoEQProDlg::SelectPreset(const std::string& name) {
    m_model.SelectPreset(name);
    SyncSliders();
    PushStages();
}

int CVeltranoEQProDlg::ApplyPresetByIndex(int index, int selectInList, int displayOnly) {
    const int r = m_model.ApplyPresetByIndex(index, selectInList != 0, displayOnly != 0);
    SyncSliders();
    PushStages();
    return r;
}

// Touches the list alone: sliders and stages stay as they are.
void CVeltranoEQProDlg::SelectListItemByName(const std::string& name) {
    m_model.SelectListItemByName(name);
    SyncList();
}

// Writes a preset's name and values into a loop record. The values are first fetched into a local
// copy, so a null loop or a refusal by the model returns 0 and leaves the record unchanged.
int CVeltranoEQProDlg::CopyPresetToLoop(SLoopRecord* loop, const std::string& name) {
    if (!loop) return 0;
    CEqSettings values;
    values.Init(CEqSettings::kKindEq);
    if (!m_model.CopyPresetToLoop(name, values)) return 0;
    loop->eqPresetName = name;
    loop->eq.Init(CEqSettings::kKindEq);
    loop->eq.CopyFrom(&values);
    return 1;
}

// Sends the stages for the given values straight to any channel. The window's own bands, sliders
// and pushed version take no part, so its display does not change.
void CVeltranoEQProDlg::ApplyGains(CEqEffectTarget* channel, const CEqSettings* values) {
    if (!channel || !values) return;
    channel->SetStages(CEqProModel::ApplyGains(*values));
}

// Prepares a change of stages without making it: the bands on show, their version and the sliders
// stay untouched. The result is empty when no channel is set or bypass is on, so the caller must
// test it before calling it.
std::function<void()> CVeltranoEQProDlg::StagesChange(const CEqSettings* values) {
    if (!m_channel || m_model.Bypassed()) return {};
    // The stages the bands will hold once the setting is shown, worked out on a copy.
    CEqBandModel next = m_model.Bands();
    next.ApplySettings(values, false);
    return m_channel->StagesChange(next.PlaybackStages());
}

// In spite of its name this does not enable or disable the sliders; the flag decides whether
// Ctrl+click may flip their selection.
void CVeltranoEQProDlg::EnableControls(int flag) {
    auto& factory = CurrentToolControlFactory();
    for (QSlider* s : m_sliders) factory.SetEqToggleAllowed(s, flag);
}

// ---------------------------------------------------------------- commands

void CVeltranoEQProDlg::OnSliderNotify(int index, int code) {
    if (m_syncing) return;
    // The saved flag exists here and in the model. Each command copies it in before the work and
    // back after it, so a value set on the window in between is not lost.
    m_model.SetPresetsSaved(m_presetsSaved);
    QSlider* s = Slider(index);
    // sliderPosition() is where the handle stands now, which can run ahead of value() while an
    // action or a drag is in progress.
    m_model.OnSliderNotify(index, code, s->sliderPosition());
    m_presetsSaved = m_model.PresetsSaved();
    SyncSliders();
    PushStages();
}

void CVeltranoEQProDlg::OnSave() {
    m_model.SetPresetsSaved(m_presetsSaved);
    SavePresets();
    m_presetsSaved = m_model.PresetsSaved();
}

// Asks for the new preset's name. A callback in m_askPresetName, if set, answers in place of the
// dialog; nullopt means the user cancelled.
std::optional<std::string> CVeltranoEQProDlg::RunNameDialog() {
    if (m_askPresetName) return m_askPresetName();
    CVeltranoPresetNameDlg dlg(&m_model, this);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.m_name;
}

// Works like RunNameDialog: the callback comes first if set, and nullopt means cancelled. The text
// holds one '1' or '0' for each category.
std::optional<std::string> CVeltranoEQProDlg::RunCategoriesDialog(const std::string& start) {
    if (m_askCategories) return m_askCategories(start);
    CVeltranoEQProCategories dlg(start, this);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    return dlg.m_picked;
}

void CVeltranoEQProDlg::OnNew() {
    m_model.SetPresetsSaved(m_presetsSaved);
    const auto name = RunNameDialog();
    const int before = m_model.Library().Count();
    // A cancelled name is handed on as nullopt too. Whether a preset was made is then told by the
    // library's count.
    m_model.OnNew(name);
    if (m_model.Library().Count() != before) {
        // The row is read before the refill, which empties the list's selection, and is set again
        // afterwards.
        const int row = m_model.SelectedRow();
        FillPresetList();
        m_model.SelectRow(row);
        SyncList();
    }
    m_presetsSaved = m_model.PresetsSaved();
}

void CVeltranoEQProDlg::OnDelete() {
    m_model.SetPresetsSaved(m_presetsSaved);
    const int before = m_model.Library().Count();
    const int saved = m_model.PresetsSaved();
    m_model.OnDelete();
    // Either a changed count or a changed saved flag counts as a delete; with neither, the list,
    // the sliders and the stages are left alone.
    if (m_model.Library().Count() != before || m_model.PresetsSaved() != saved) {
        // The list was refilled and "Flat" put in force.
        const int row = m_model.SelectedRow();
        FillPresetList();
        m_model.SelectRow(row);
        SyncSliders();
        PushStages();
    }
    m_presetsSaved = m_model.PresetsSaved();
}

// Swaps the two bypass buttons and locks editing while bypass is on. Switching on resets the
// effects here; switching off pushes nothing itself and leaves that to the host.
void CVeltranoEQProDlg::OnBypass(bool on) {
    m_btnBypassOn->setVisible(on);
    m_btnBypassOff->setVisible(!on);
    EnableEditing(!on);
    if (on) {
        m_model.SetBypass(true);
        // Passing the current channel back keeps it in force while forcing the reset stages to be
        // sent.
        ResetEffects(m_channel);
    } else {
        m_model.SetBypass(false);  // asks the main window to apply the setting in force
    }
}

// Locked means one row of sliders for both channels, so the right-hand row is hidden; unlocked
// shows both rows.
void CVeltranoEQProDlg::OnLock(bool locked) {
    m_btnLock->setVisible(locked);
    m_btnUnlock->setVisible(!locked);
    m_model.SetLocked(locked);
    ShowBothChannels(!locked);
}

// Carries out a choice from the list's menu. Commands that change the order or the visibility of
// presets reach the refill at the end; help, a cancelled categories dialog and unknown ids return
// before it.
void CVeltranoEQProDlg::OnMenuCommand(int command) {
    m_model.SetPresetsSaved(m_presetsSaved);
    const int row = m_model.SelectedRow();
    switch (command) {
        case kCmdSortAscending: m_model.OnSort(1); break;
        case kCmdSortDescending: m_model.OnSort(2); break;
        case kCmdShowAll: m_model.OnShowAll(); break;
        case kCmdCategories: {
            const auto picked = RunCategoriesDialog(m_model.Library().CategoriesForDialog());
            if (!picked) return;
            m_model.OnCategoriesAccepted(*picked);
            break;
        }
        case kCmdHelp: {
            const std::string page = vl4::help::HelpPagePath(vl4::help::kEqualiserHelp);
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
            return;
        }
        default:
            // Show/Hide ids run on from kCmdShowHide0, and the difference is the preset's index in
            // the library, matching the ids given out in ShowListMenu.
            if (command >= kCmdShowHide0 && command <= 12000) {
                m_model.OnToggleVisible(command - kCmdShowHide0);
                break;
            }
            return;
    }
    (void)row;
    FillPresetList();
    m_presetsSaved = m_model.PresetsSaved();
}

void CVeltranoEQProDlg::ShowListMenu(const QPoint& globalPos) {
    QMenu menu(this);
    QMenu* sort = menu.addMenu(QStringLiteral("&Sort"));
    sort->addAction(QStringLiteral("&Ascending"))->setData(kCmdSortAscending);
    sort->addAction(QStringLiteral("&Descending"))->setData(kCmdSortDescending);
    QMenu* show = menu.addMenu(QStringLiteral("Show/Hide"));
    // One item per preset; the 30th, 60th, 90th ... preset starts a new column.
    std::vector<CMenuColumns::Item> items{{QStringLiteral("--- Show &All ---"), kCmdShowAll, false, false}};
    const CEqPresetLibrary& lib = m_model.Library();
    // At most 999 presets are listed, which bounds the range of ids used.
    for (int k = 0; k < lib.Count() && k < 999; ++k) {
        QString text = QString::fromStdString(lib.At(k).name);
        // A single "&" marks a shortcut letter in a menu: "Rock & Roll" must be passed as "Rock &&
        // Roll" to appear as written.
        text.replace('&', QStringLiteral("&&"));
        items.push_back({text, kCmdShowHide0 + k, true, lib.At(k).visible != 0});
    }
    int columnsChoice = 0;
    // A choice in the columns arrives through this callback and not as the menu's chosen action.
    // It writes to a local variable, which is valid because exec() returns after the menu has
    // closed.
    CMenuColumns::AddTo(show, std::move(items), kShowHideColumnRows, [&columnsChoice](int c) { columnsChoice = c; });
    menu.addAction(QStringLiteral("Category..."))->setData(kCmdCategories);
    menu.addAction(QStringLiteral("Help..."))->setData(kCmdHelp);
    QAction* chosen = m_runListMenu ? m_runListMenu(menu, globalPos) : menu.exec(globalPos);
    // An action without an id yields 0, which falls to the default case of OnMenuCommand if no
    // command has that id.
    if (chosen) OnMenuCommand(chosen->data().toInt());
    else if (columnsChoice) OnMenuCommand(columnsChoice);
}

// ---------------------------------------------------------------- selection and keys

void CVeltranoEQProDlg::SelectAllSliders() {
    SetNotifyGate(false);
    auto& f = CurrentToolControlFactory();
    f.SetEqToggle(Slider(CEqSettings::kPreampLeft), 1);
    for (int i = 0; i < CEqSettings::kBandCount; ++i) f.SetEqToggle(Slider(CEqSettings::LeftBand(i)), 1);
    if (m_bothChannels) {
        f.SetEqToggle(Slider(CEqSettings::kPreampRight), 1);
        for (int i = 0; i < CEqSettings::kBandCount; ++i) f.SetEqToggle(Slider(CEqSettings::RightBand(i)), 1);
    }
    // The gate stays shut if Ctrl is still down; keyReleaseEvent opens it then.
    SetNotifyGate(!m_ctrlHeld);
}

// Clears the right-hand row even when it is hidden, so no selection survives there from the
// two-row layout.
void CVeltranoEQProDlg::DeselectAllSliders() {
    SetNotifyGate(false);
    for (QSlider* s : m_sliders) CurrentToolControlFactory().SetEqToggle(s, 0);
    SetNotifyGate(!m_ctrlHeld);
}

// Moves each selected slider one line step through its adapter, so a key takes the same path as
// other slider moves, OnSliderNotify included. The model then learns how many were selected, which
// may be 0.
void CVeltranoEQProDlg::StepSelectedSliders(bool up) {
    auto& f = CurrentToolControlFactory();
    int selected = 0;
    auto step = [&](int index) {
        if (!f.GetEqToggle(Slider(index))) return;
        ++selected;
        m_adapters[static_cast<std::size_t>(index)]->Step(up ? kTbCodeLineUp : kTbCodeLineDown);
    };
    step(CEqSettings::kPreampLeft);
    step(CEqSettings::kPreampRight);
    for (int i = 0; i < CEqSettings::kBandCount; ++i) {
        step(CEqSettings::LeftBand(i));
        step(CEqSettings::RightBand(i));
    }
    m_model.OnArrowKeyDown(selected);
}

// Finds the slider under a screen position, or -1. While a button is held, Qt sends the moves to
// the widget first pressed, so a sweep across several sliders can be followed just by looking up
// the position.
int CVeltranoEQProDlg::SliderIndexAt(const QPoint& globalPos) const {
    QWidget* w = QApplication::widgetAt(globalPos);
    for (int i = 0; i < CEqSettings::kValueCount; ++i)
        if (w && w == m_sliders[static_cast<std::size_t>(i)]) return i;
    return -1;
}

// Gives the focus to the save, new, delete or bypass button under the pointer, and otherwise to
// the invisible m_btnFocus. The focus thus has a definite place in the window from which keys
// reach it.
void CVeltranoEQProDlg::SteerFocus(QObject* under) {
    QWidget* hovered = qobject_cast<QWidget*>(under);
    const bool takes = hovered && hovered->isEnabled() &&
                       (hovered == m_btnSave || hovered == m_btnNew || hovered == m_btnDelete ||
                        hovered == m_btnBypassOn || hovered == m_btnBypassOff);
    QWidget* target = takes ? hovered : m_btnFocus;
    // The comparison avoids setting the focus anew on each mouse move.
    if (target && focusWidget() != target) target->setFocus(Qt::MouseFocusReason);
}

void CVeltranoEQProDlg::mouseMoveEvent(QMouseEvent* e) {
    // Over the window's own face (a child's area gives the child an Enter).
    SteerFocus(this);
    QDialog::mouseMoveEvent(e);
}

bool CVeltranoEQProDlg::eventFilter(QObject* watched, QEvent* event) {
    // The right button opens the list's menu when released and never chooses a
    // preset (a press would make its row current, which applies it).
    if (watched == m_list->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick ||
         event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (event->type() == QEvent::MouseButtonRelease)
            ShowListMenu(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        // The press, the double click and the release are all swallowed, so the list does not see
        // the right button at all.
        return true;
    }
    switch (event->type()) {
        case QEvent::Enter:
            SteerFocus(watched);
            return false;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            // The window's own key events reach its handlers in the normal way; forwarding them
            // here would handle each key twice.
            if (watched == this) return false;
            // These three keys belong to the window: they are passed to its handlers and then
            // swallowed, so the focused child does not act on them as well. Other keys go on to
            // the child.
            if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down || k->key() == Qt::Key_Control) {
                if (event->type() == QEvent::KeyPress)
                    keyPressEvent(k);
                else
                    keyReleaseEvent(k);
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(event);
            // For a move button() is always NoButton, so the held buttons are tested instead.
            const bool right = event->type() == QEvent::MouseButtonPress ? m->button() == Qt::RightButton
                                                                         : (m->buttons() & Qt::RightButton);
            if (!right) return false;
            const int index = SliderIndexAt(m->globalPosition().toPoint());
            // Painting with the right button works on enabled band sliders; an index without a
            // band, or no slider under the pointer, lets the event pass.
            if (index < 0 || EqBandOfIndex(index) < 0 || !Slider(index)->isEnabled()) return false;
            // The position is converted for the slider under the pointer, which may differ from
            // the watched widget that received the event.
            const QPoint local = Slider(index)->mapFromGlobal(m->globalPosition().toPoint());
            m_model.SetPresetsSaved(m_presetsSaved);
            m_model.PaintSliderAtCursor(index, local.y());
            m_presetsSaved = m_model.PresetsSaved();
            SyncSliders();
            PushStages();
            // The press is kept from the slider; moves are passed on after use.
            return event->type() == QEvent::MouseButtonPress;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() != Qt::RightButton) return false;
            // The release goes to the widget where the press began, so what lies under the pointer
            // now has to be looked up.
            QWidget* under = QApplication::widgetAt(m->globalPosition().toPoint());
            if (under == this || under == m_groupEq || under == m_groupPresets) {
                m_model.OnRightButtonUpOnBackground();
                SyncSliders();
            }
            return false;
        }
        default:
            return false;
    }
}

// A left click on the window's face clears the selection, or selects all with Ctrl. Presses that a
// child leaves unhandled arrive here too, since Qt passes them up to the parent.
void CVeltranoEQProDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        if (e->modifiers() & Qt::ControlModifier)
            SelectAllSliders();
        else
            DeselectAllSliders();
    }
    QDialog::mousePressEvent(e);
}

// Handles right-button releases delivered to the window itself; those that go to a child are
// caught in eventFilter.
void CVeltranoEQProDlg::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) {
        m_model.OnRightButtonUpOnBackground();
        SyncSliders();
    }
    QDialog::mouseReleaseEvent(e);
}

// Holding Ctrl shuts the notification gate until the key is released. Up and Down move the
// selected sliders, one step for each press, auto-repeats included.
void CVeltranoEQProDlg::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Control) {
        m_ctrlHeld = true;
        SetNotifyGate(false);
        return;
    }
    if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        StepSelectedSliders(e->key() == Qt::Key_Up);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Hiding directly, rather than through QDialog's own handling of Escape, ends the display
        // without a dialog result or a rejected() signal.
        hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

void CVeltranoEQProDlg::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Control) {
        m_ctrlHeld = false;
        SetNotifyGate(true);
        return;
    }
    // A held key sends repeated pairs of release and press. Just the true release is reported to
    // the model, so a long hold ends once and not at each repeat.
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !e->isAutoRepeat()) {
        m_model.OnArrowKeyUp();
        return;
    }
    QDialog::keyReleaseEvent(e);
}

// ---------------------------------------------------------------- scale

void CVeltranoEQProDlg::paintEvent(QPaintEvent* e) { QDialog::paintEvent(e); }

// Draws ticks, numbers and channel names beside the preamp sliders, and the 0 dB line across the
// bands. It runs from the scale layer's paint event, so the painter's coordinates are those of the
// window.
void CVeltranoEQProDlg::PaintScale(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f = font();
    p.setFont(f);
    // The scale sits on the sliders' own dB positions: 30, 0, -30, -60 and a tick every 15 dB.
    auto drawRow = [&](QSlider* s, const char* channel, const char* unit) {
        QStyleOptionSlider opt;
        // initFrom fills in just the general widget state, so the orientation and the range must
        // be set by hand before the style is asked for the handle.
        opt.initFrom(s);
        opt.orientation = Qt::Vertical;
        opt.minimum = s->minimum();
        opt.maximum = s->maximum();
        opt.sliderPosition = 0;
        opt.upsideDown = false;
        const QRect handle = s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s);
        // The handle's centre cannot reach the slider's ends, so the scale begins and ends half a
        // handle inside. With a handle 20 pixels high, the left row runs from 18 + 10 = 28 to 194
        // - 10 = 184.
        const int half = handle.height() / 2;
        const double top = s->y() + half, bottom = s->y() + s->height() - half;
        // Spreads the 90 dB from +30 to -60 evenly over that travel. In the same example 0 dB lies
        // at 28 + 30 / 90 * 156 = 80.
        auto yOf = [&](double db) { return top + (30.0 - db) / 90.0 * (bottom - top); };
        p.setPen(QPen(Rgb(look::kDimText), 1));
        // Seven ticks, from +30 down to -60, on both sides of the numbers, which are centred on x
        // = 79.
        for (int k = 0; k <= 6; ++k) {
            const double y = yOf(30.0 - 15.0 * k);
            p.drawLine(QPointF(61, y), QPointF(66, y));
            p.drawLine(QPointF(93, y), QPointF(98, y));
        }
        p.setPen(Rgb(look::kText));
        const int nums[4] = {30, 0, -30, -60};
        for (int n : nums) {
            const double y = yOf(n);
            p.drawText(QRectF(79 - 16, y - 7, 32, 14), Qt::AlignCenter, QString::number(n));
        }
        p.setPen(Rgb(look::kAccent));
        p.drawText(QRectF(28 - 20, s->y() + 51 - 7, 40, 14), Qt::AlignCenter, QString::fromUtf8(channel));
        p.setPen(Rgb(look::kDimText));
        p.drawText(QRectF(28 - 20, s->y() + 63 - 7, 40, 14), Qt::AlignCenter, QString::fromUtf8(unit));
    };
    // Row guide under the band sliders.
    if (m_bothChannels) {
        drawRow(Slider(CEqSettings::kPreampLeft), "L", "(db)");
        drawRow(Slider(CEqSettings::kPreampRight), "R", "(dB)");
    } else {
        drawRow(Slider(CEqSettings::kPreampLeft), "L/R", "(db)");
    }
    // A thin rule at 0 dB across the band sliders.
    p.setPen(QPen(QColor(255, 255, 255, 22), 1, Qt::DashLine));
    auto zeroLine = [&](QSlider* first, QSlider* last) {
        QStyleOptionSlider opt;
        opt.initFrom(first);
        opt.orientation = Qt::Vertical;
        opt.minimum = first->minimum();
        opt.maximum = first->maximum();
        const QRect handle = first->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, first);
        const int half = handle.height() / 2;
        const double top = first->y() + half, bottom = first->y() + first->height() - half;
        // 0 dB lies 30 / 90 of the way down, by the same reckoning as yOf above, so the line meets
        // the number 0 of its row.
        const double y = top + (30.0 / 90.0) * (bottom - top);
        p.drawLine(QPointF(first->x(), y), QPointF(last->x() + last->width(), y));
    };
    // Bands 0 and 30 are the first and the last, so the line spans them all.
    zeroLine(Slider(CEqSettings::LeftBand(0)), Slider(CEqSettings::LeftBand(30)));
    if (m_bothChannels) zeroLine(Slider(CEqSettings::RightBand(0)), Slider(CEqSettings::RightBand(30)));
}

// ================================================================ categories dialog

CVeltranoEQProCategories::CVeltranoEQProCategories(const std::string& picked, QWidget* parent)
    : QDialog(parent), m_picked(picked.size() == kEqCategoryCount ? picked : std::string(kEqCategoryCount, '1')) {
    // m_picked holds one '1' or '0' for each category. A starting text of any other length has
    // been replaced by all ones, so the loop below can index it without a check.
    setWindowTitle(QStringLiteral("EQ Pro Categories"));
    ApplyToolLook(this);
    // Laid out by what its texts need in the font it has, so that no text is
    // cut whatever the desktop's font; the sizes of the plan are the least.
    const DialogUnits u = MeasureDialogUnits(font());
    const auto dluX = [&](int x) { return DluToPixels(0, 0, x, 0, u).width(); };
    const auto dluY = [&](int y) { return DluToPixels(0, 0, 0, y, u).height(); };
    auto* text = new QLabel(QStringLiteral("Please select the EQ Pro Preset Categories that you would like to see.\n"
                                           "Note: This will reset view customizations made using the Show/Hide Menu."),
                            this);
    auto* group = new QGroupBox(QStringLiteral("Preset Categories"), this);
    auto* all = new QPushButton(QStringLiteral("Check All"), group);
    SetControlId(all, 9400);
    auto* none = new QPushButton(QStringLiteral("Check None"), group);
    SetControlId(none, 9401);
    // Both buttons get the width of the wider text, and never less than the 46 units of the plan.
    const int commandWidth = std::max({dluX(46), all->sizeHint().width(), none->sizeHint().width()});
    for (QPushButton* b : {all, none}) {
        b->setMinimumSize(commandWidth, dluY(13));
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    auto* checks = new QGridLayout;
    checks->setHorizontalSpacing(dluX(7));
    checks->setVerticalSpacing(dluY(2));
    for (int c = 0; c < kEqCategoryCount; ++c) {
        auto* b = new QCheckBox(QString::fromUtf8(kEqCategoryNames[static_cast<std::size_t>(c)]), group);
        SetControlId(b, 9402 + c);
        b->setChecked(m_picked[static_cast<std::size_t>(c)] == '1');
        // Boxes fill downwards in columns of six: category 7 goes to row 1, column 1.
        checks->addWidget(b, c % 6, c / 6);
        m_boxes[static_cast<std::size_t>(c)] = b;
    }
    auto* commands = new QVBoxLayout;
    commands->addStretch();
    commands->addWidget(all);
    commands->addSpacing(dluY(7));
    commands->addWidget(none);
    commands->addStretch();
    auto* inGroup = new QHBoxLayout(group);
    inGroup->setContentsMargins(dluX(12), dluY(12), dluX(8), dluY(6));
    inGroup->setSpacing(dluX(12));
    inGroup->addLayout(commands);
    inGroup->addLayout(checks);
    inGroup->addStretch();
    // Both commands change the boxes alone; m_picked is not written until accept().
    connect(all, &QPushButton::clicked, this, [this] {
        for (auto* b : m_boxes) b->setChecked(true);
    });
    connect(none, &QPushButton::clicked, this, [this] {
        for (auto* b : m_boxes) b->setChecked(false);
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    for (QPushButton* b : {ok, cancel}) b->setMinimumSize(dluX(50), dluY(14));
    auto* answers = new QHBoxLayout;
    answers->addStretch();
    answers->addWidget(ok);
    answers->addSpacing(dluX(15));
    answers->addWidget(cancel);
    answers->addStretch();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(dluX(8), dluY(6), dluX(8), dluY(7));
    column->setSpacing(dluY(6));
    column->addWidget(text);
    column->addWidget(group);
    column->addLayout(answers);
    // The dialog follows the layout's size hint and cannot be resized by the user.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // accept() is virtual, so this connection runs the override below and not just QDialog's own.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the text from the boxes before closing. Cancel does not come this way and leaves
// m_picked as it started.
void CVeltranoEQProCategories::accept() {
    m_picked.assign(kEqCategoryCount, '0');
    for (int c = 0; c < kEqCategoryCount; ++c)
        if (m_boxes[static_cast<std::size_t>(c)]->isChecked()) m_picked[static_cast<std::size_t>(c)] = '1';
    QDialog::accept();
}

// ================================================================ name dialog

CVeltranoPresetNameDlg::CVeltranoPresetNameDlg(CEqProModel* owner, QWidget* parent)
    : QDialog(parent), m_pOwner(owner) {
    setWindowTitle(QStringLiteral("New Preset Name"));
    ApplyToolLook(this);
    const DialogUnits u = MeasureDialogUnits(font());
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) { w->setGeometry(DluToPixels(x, y, cx, cy, u)); };
    setFixedSize(DluToPixels(0, 0, 186, 75, u).size());
    auto* text = new QLabel(QStringLiteral("Please supply a name for the new Preset:"), this);
    place(text, 13, 10, 163, 8);
    m_edit = CurrentToolControlFactory().CreateEdit(this, 3800);
    // The limit counts UTF-16 units; as UTF-8, the form given to the model, a name can take more
    // than 200 bytes.
    m_edit->setMaxLength(200);
    place(m_edit, 12, 26, 160, 13);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    place(ok, 37, 50, 50, 14);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    place(cancel, 98, 50, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_edit->setFocus();
}

// Lets the model check the name first. If it refuses, the dialog stays open with the text selected
// for retyping and m_name unchanged; otherwise m_name takes the text the model gave back, not the
// raw input.
void CVeltranoPresetNameDlg::accept() {
    std::string accepted;
    if (!m_pOwner->CheckNameDialog(m_edit->text().toStdString(), &accepted)) {
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_name = accepted;
    QDialog::accept();
}
