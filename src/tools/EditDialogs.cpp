/*
 * Builds four modal questions on layouts drawn in dialog units. DialogFrame sets up the window,
 * places the controls and, once they hold their texts, widens what the font makes too narrow; it
 * is a local of each constructor and isn't needed afterwards. The volume percentage and the
 * silence position follow the controls at once, even if the dialog is then cancelled, while the
 * typed amount and the channel answers are gathered in accept(). The channel delete question has
 * no answer members and reports through its result code.
 */
#include "tools/EditDialogs.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>

#include "engine/NumberText.h"
#include "tools/ToolControls.h"

using namespace vl4::tools;

namespace {

// A small modal dialog in the tool windows' look, sized in dialog units.
struct DialogFrame {
    QDialog* dialog;
    DialogUnits units;

    // The look goes on before the units are measured, because they come from the dialog's font and
    // every position depends on them.
    DialogFrame(QDialog* d, const char* caption, int cx, int cy) : dialog(d) {
        d->setWindowTitle(QString::fromUtf8(caption));
        d->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint);
        d->setModal(true);
        ApplyToolLook(d);
        units = MeasureDialogUnits(d->font());
        d->setFixedSize(DluToPixels(0, 0, cx, cy, units).size());
    }
    // Id 0 means the control gets no id. The control must already have the dialog as its parent,
    // since the coordinates are the dialog's and Fit() looks through its direct children.
    template <class W>
    W* Place(W* w, int id, int x, int y, int cx, int cy) {
        if (id) SetControlId(w, id);
        w->setGeometry(DluToPixels(x, y, cx, cy, units));
        return w;
    }
    QLabel* Text(const char* text, int id, int x, int y, int cx, int cy, Qt::Alignment align) {
        auto* l = Place(new QLabel(QString::fromUtf8(text), dialog), id, x, y, cx, cy);
        l->setAlignment(align | Qt::AlignTop);
        return l;
    }
    QPushButton* Button(const char* text, int id, int x, int y, int cx, int cy) {
        return Place(new QPushButton(QString::fromUtf8(text), dialog), id, x, y, cx, cy);
    }
    // Texts wider than their place in dialog units (the desktop's font may be
    // wider than the one the layout was drawn for) grow: right-aligned ones to
    // the left, others to the right; the dialog grows to hold them.
    void Fit() {
        const int margin = DluToPixels(0, 0, 5, 0, units).width();
        const auto children = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        int minLeft = margin, maxRight = 0;
        for (QWidget* w : children) {
            QRect g = w->geometry();
            const int need = w->sizeHint().width();
            auto* wrapped = qobject_cast<QLabel*>(w);
            if (wrapped && wrapped->wordWrap()) {
                // A text that wraps keeps its width and takes the lines it needs.
                g.setHeight(std::max(g.height(), wrapped->heightForWidth(g.width())));
                w->setGeometry(g);
            } else if (need > g.width() && !qobject_cast<QSlider*>(w) && !qobject_cast<QLineEdit*>(w)) {
                // QRect::right() is the last pixel inside, hence the + 1: left 10 and width 90
                // give right 99, and a need of 120 sets left to -20 with the right edge unmoved.
                // Sliders and edit boxes don't come here, because their size hint doesn't measure
                // a text.
                auto* label = qobject_cast<QLabel*>(w);
                if (label && (label->alignment() & Qt::AlignRight)) g.setLeft(g.right() + 1 - need);
                else g.setWidth(need);
                w->setGeometry(g);
            }
            minLeft = std::min(minLeft, g.left());
            maxRight = std::max(maxRight, g.right());
        }
        // minLeft starts at margin, so shift can't be negative. With a margin of 8 and a label at
        // -20 the shift is 28, and all children move by it so that they keep their places relative
        // to each other.
        const int shift = margin - minLeft;
        if (shift > 0)
            for (QWidget* w : children) w->move(w->x() + shift, w->y());
        // maxRight was taken before the move, so the shift is added. The height is kept.
        dialog->setFixedSize(std::max(dialog->width(), maxRight + std::max(shift, 0) + margin), dialog->height());
    }
    // OK (default) and Cancel.
    void OkCancel(int okX, int cancelX, int y) {
        QPushButton* ok = Button("OK", 1, okX, y, 50, 14);
        ok->setDefault(true);
        QPushButton* cancel = Button("Cancel", 2, cancelX, y, 50, 14);
        QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    }
};

}  // namespace

// ================================================================ volume

CChangeVolumeDlg::CChangeVolumeDlg(QWidget* parent) : QDialog(parent) {
    DialogFrame f(this, "Change Volume", 142, 164);
    // The top end is the loudest: position 0 at the top, as the percent formula reads it.
    m_slider = f.Place(new QSlider(Qt::Vertical, this), 3400, 58, 40, 26, 98);
    m_slider->setInvertedAppearance(true);
    // Makes the Up key lower the position, so the knob still moves up, towards louder.
    m_slider->setInvertedControls(true);
    m_slider->setRange(0, 5000);
    m_slider->setPageStep(100);
    m_slider->setSingleStep(1);
    m_slider->setTickPosition(QSlider::TicksBothSides);
    m_slider->setTickInterval(4000);  // ticks at 0 and at 4000 (100 %)
    // Set before valueChanged is connected, so OnVScroll() doesn't run: percent keeps its initial
    // 100.0 and the label gets its text by hand. (5000 - 4000) / 10.0 is the same 100.0.
    m_slider->setValue(4000);
    f.OkCancel(13, 79, 141);
    f.Text("Change Volume by (percent):", 0, 24, 11, 95, 8, Qt::AlignRight);
    m_label = f.Text("100.0 %", 3401, 16, 28, 113, 8, Qt::AlignHCenter);
    m_label->setText(QStringLiteral("100.0%"));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { OnVScroll(v); });
    f.Fit();
}

QString CChangeVolumeDlg::LabelFor(double percent) {
    std::string text = vl4::FormatFixed(percent, 1) + "%";
    if (percent > 300.0) text += " (may cause clipping)";
    return QString::fromStdString(text);
}

// Dividing by 10.0 keeps the tenth: position 1999 gives 300.1 and the clipping note, 2000 gives
// 300.0 without it, and the two ends give 500.0 and 0.0.
void CChangeVolumeDlg::OnVScroll(int position) {
    percent = (5000 - position) / 10.0;
    m_label->setText(LabelFor(percent));
}

QString CChangeVolumeDlg::LabelText() const { return m_label->text(); }

// ================================================================ silence

CInsertSilenceDlg::CInsertSilenceDlg(QWidget* parent) : QDialog(parent) {
    DialogFrame f(this, "Insert Silence", 159, 100);
    m_amount = f.Place(new QLineEdit(this), 3300, 83, 11, 63, 14);
    const char* names[] = {"Beginning", "Current Position", "End"};
    const int widths[] = {47, 67, 28};
    for (int i = 0; i < 3; ++i) {
        m_place[i] = f.Place(new QRadioButton(QString::fromUtf8(names[i]), this), 3301 + i, 83, 34 + 12 * i, widths[i], 10);
        // The button index is the position value. The setChecked() below doesn't emit clicked, so
        // button 1 has to agree with the initial position of 1.
        connect(m_place[i], &QRadioButton::clicked, this, [this, i] { position = i; });
    }
    f.OkCancel(21, 87, 78);
    f.Text("Amount of silence to\ninsert (seconds):", 0, 5, 9, 73, 20, Qt::AlignRight);
    f.Text("Where to insert:", 0, 24, 46, 54, 8, Qt::AlignRight);
    m_amount->setText(QStringLiteral("10.0"));
    m_place[1]->setChecked(true);
    f.Fit();
    m_amount->setFocus();
    m_amount->selectAll();
}

void CInsertSilenceDlg::accept() {
    // Read in the C locale: a decimal point whatever the desktop's language.
    seconds = vl4::ParseDouble(m_amount->text().trimmed().toStdString());
    QDialog::accept();
}

// ================================================================ channel edit

CChannelEditDlg::CChannelEditDlg(const std::string& prompt, int mode, int channels, QWidget* parent)
    : QDialog(parent), channelChoice(mode), songChannelCount(channels) {
    DialogFrame f(this, "Channel Edit", 159, 146);
    const char* names[] = {"Left", "Right", "Both", "Beginning", "Current Position", "End"};
    const int y[] = {22, 34, 46, 63, 75, 87};
    const int widths[] = {29, 33, 31, 47, 67, 28};
    for (int i = 0; i < 6; ++i) {
        auto* r = f.Place(new QRadioButton(QString::fromUtf8(names[i]), this), 3201 + i, 86, y[i], widths[i], 10);
        r->setAutoExclusive(false);  // each set of three is kept exclusive here
        m_buttons[i] = r;
        // With auto-exclusion off, clicking a checked button switches it off; OnChoice() runs
        // after that and checks it again.
        connect(r, &QRadioButton::clicked, this, [this, i] { OnChoice(3201 + i); });
    }
    m_buttons[6] = f.Place(new QCheckBox(QStringLiteral("Maintain Channel Sync"), this), 3207, 39, 105, 88, 10);
    f.OkCancel(22, 88, 124);
    f.Text("Please choose how to insert the Audio:", 0, 7, 7, 126, 8, Qt::AlignRight);
    m_prompt = f.Text("CH", 3200, 6, 18, 75, 40, Qt::AlignRight);
    f.Text("Where to insert:", 0, 27, 75, 54, 8, Qt::AlignRight);

    m_prompt->setText(QString::fromStdString(prompt));
    m_prompt->setWordWrap(true);
    // Mode 0 leaves the channel buttons unchecked, so accept() reports channel 0. The sync box is
    // disabled here but still gets checked below.
    if (mode == 0) {
        for (int i : {0, 1, 2, 6}) m_buttons[i]->setEnabled(false);
    } else if (mode >= 1 && mode <= 3) {
        m_buttons[mode - 1]->setChecked(true);
        if (mode == 3) m_buttons[6]->setEnabled(false);
    }
    m_buttons[4]->setChecked(true);
    m_buttons[6]->setChecked(true);
    // Has to follow the prompt's text and word wrap, which Fit() measures.
    f.Fit();
}

QAbstractButton* CChannelEditDlg::Button(int id) const {
    return id >= 3201 && id <= 3207 ? m_buttons[id - 3201] : nullptr;
}

QString CChannelEditDlg::PromptText() const { return m_prompt->text(); }

void CChannelEditDlg::OnChoice(int id) {
    const int i = id - 3201;
    if (i < 0 || i > 5) return;
    // Channels are 0 to 2 and places 3 to 5: id 3205 is i = 4, so buttons 3 to 5 are set and the
    // channel set isn't touched.
    const int first = i < 3 ? 0 : 3;
    for (int k = first; k < first + 3; ++k) m_buttons[k]->setChecked(k == i);
    if (i == 0 || i == 1) {
        // Left or Right opens the sync box to choice when the song has two channels or more;
        // otherwise the box keeps its state.
        if (songChannelCount >= 2) m_buttons[6]->setEnabled(true);
    } else if (i == 2) {
        // Both channels move on together: the sync is kept and cannot be changed.
        m_buttons[6]->setChecked(true);
        m_buttons[6]->setEnabled(false);
    }
}

void CChannelEditDlg::accept() {
    channelChoice = m_buttons[0]->isChecked() ? 1 : m_buttons[1]->isChecked() ? 2 : m_buttons[2]->isChecked() ? 3 : 0;
    position = m_buttons[3]->isChecked() ? 0 : m_buttons[5]->isChecked() ? 2 : 1;
    // A disabled box still reports its check mark, so Both and mode 0 give 1.
    keepSync = m_buttons[6]->isChecked() ? 1 : 0;
    QDialog::accept();
}

// ================================================================ channel delete

CVeltranoChannelDeleteDlg::CVeltranoChannelDeleteDlg(QWidget* parent) : QDialog(parent) {
    DialogFrame f(this, "Channel Delete", 256, 66);
    QPushButton* cancel = f.Button("Cancel", 2, 194, 43, 50, 14);
    f.Text("Deleting the select section will cause the synchronization between the\ntwo Channels to be lost.  Do "
           "you want to continue with this operation,\nor do you want to keep the synchronization, by silencing the "
           "selection?\n",
           0, 14, 9, 231, 27, Qt::AlignLeft);
    QPushButton* lose = f.Button("Delete and Loose Sync", kDeleteAndLoseSync, 10, 43, 86, 14);
    QPushButton* silence = f.Button("Silence the Selection", kSilenceSelection, 102, 43, 86, 14);
    // No default button: Enter closes the dialog with 1 (accept), Escape with 2.
    for (QPushButton* b : {cancel, lose, silence}) b->setAutoDefault(false);
    // done() closes with the given code directly; it skips accept() and reject(), which report 1
    // and 2.
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(lose, &QPushButton::clicked, this, [this] { done(kDeleteAndLoseSync); });
    connect(silence, &QPushButton::clicked, this, [this] { done(kSilenceSelection); });
    f.Fit();
}

// Without a default button QDialog would do nothing on Enter, so it is caught here. Other keys go
// to QDialog, which turns Escape into reject() and so into 2.
void CVeltranoChannelDeleteDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
