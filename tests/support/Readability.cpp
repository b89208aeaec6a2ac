/*
 * Judges a window by its picture and its geometry. LeastTextContrast grabs the window once, maps
 * each text's rectangle into that picture and keeps the lowest result of AreaContrast, which
 * compares colours through ContrastRatio. MessageBoxContrast runs the same measurement on a live
 * question box, with a ModalHand step that measures and then closes it. CutTexts looks at no
 * pixels: it compares the widgets' rectangles with their size hints and with the window and group
 * boxes around them.
 */
#include "Readability.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QApplication>
#include <QColor>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ModalHand.h"
#include "platform/ui/MessageSink.h"

namespace vl4::test {

namespace {

double Luminance(const QColor& c) {
    // Turns an sRGB channel value into linear light, since the weights below hold only for linear
    // values. The curve is a straight line near black and a power function above it.
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast of the text inside `area` of `picture`.
double AreaContrast(const QImage& picture, const QRect& area) {
    const QRect r = area.intersected(picture.rect());
    // Nothing to see here: the highest possible ratio is returned, so that this area can never
    // become the least.
    if (r.isEmpty()) return 21.0;
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque so that equal colours share one count.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    // An area of a single colour stays at 1.0, so text painted in its background's colour gets the
    // worst ratio. For black text on white, the blended edge pixels give lower ratios and the
    // fully black ones give the result, 21.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ContrastRatio(QColor(background), QColor(it.key())));
    return best;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21; two equal colours give 1. Ordering by max
    // and min makes the arguments interchangeable.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast LeastTextContrast(QWidget* window) {
    TextContrast least;
    const QImage picture = window->grab().toImage();
    // Widget positions are in logical units but the picture is in device pixels: at a scale of 2,
    // a label at x = 10 starts at pixel 20.
    const qreal scale = picture.devicePixelRatio();
    auto measure = [&](QWidget* w, const QString& text, int inset) {
        // A control that cannot be used may look it (WCAG asks nothing of it).
        if (!w->isVisibleTo(window) || !w->isEnabled() || text.trimmed().isEmpty()) return;
        if (w->width() <= 2 * inset || w->height() <= 2 * inset) return;  // never seen
        // The inset keeps a frame out of the measurement, where a dark border would pass for well
        // readable text. A push button of 100 by 30 with an inset of 3 is measured over 94 by 24.
        const QRect local = w->rect().adjusted(inset, inset, -inset, -inset);
        const QRect inWindow(w->mapTo(window, local.topLeft()), local.size());
        const QRect pixels(QPoint(qRound(inWindow.x() * scale), qRound(inWindow.y() * scale)),
                           QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
        const double ratio = AreaContrast(picture, pixels);
        if (ratio < least.ratio) least = {ratio, text.toStdString()};
    };
    for (QLabel* label : window->findChildren<QLabel*>()) measure(label, label->text(), 0);
    // The rows that a list shows.
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisibleTo(window) || !view->model()) continue;
        const QModelIndex root = view->rootIndex();
        // At most the first 20 rows are measured, and of each only column 0.
        for (int row = 0; row < std::min(view->model()->rowCount(root), 20); ++row) {
            const QModelIndex index = view->model()->index(row, 0, root);
            // A chosen row has the desktop style's selection colours.
            if (view->selectionModel() && view->selectionModel()->isSelected(index)) continue;
            // visualRect is relative to the viewport, not to the view. Clipping drops rows that
            // are scrolled out of sight and trims those half shown.
            const QRect r = view->visualRect(index).intersected(view->viewport()->rect());
            if (r.isEmpty()) continue;
            const QRect inWindow(view->viewport()->mapTo(window, r.topLeft()), r.size());
            const QRect pixels(QPoint(qRound(inWindow.x() * scale), qRound(inWindow.y() * scale)),
                               QSize(qRound(inWindow.width() * scale), qRound(inWindow.height() * scale)));
            const double ratio = AreaContrast(picture, pixels);
            if (ratio < least.ratio) least = {ratio, index.data().toString().toStdString()};
        }
    }
    // Inside a button's frame: its text, not its border.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        measure(button, button->text(), qobject_cast<QPushButton*>(button) ? 3 : 0);
    return least;
}

TextContrast MessageBoxContrast(QWidget* owner) {
    // Starts at 0.0, below any real ratio, so a box that never came cannot pass for readable.
    TextContrast seen{0.0, "no box was shown"};
    ModalHand hand;
    // Set up before the box is shown, so that the step is already waiting when the box's event
    // loop runs.
    hand.When<QMessageBox>([&](QMessageBox* box) {
        seen = LeastTextContrast(box);
        box->button(QMessageBox::No)->click();
    });
    // Kept so that the caller's sink can be put back once the box has closed.
    vl4::ui::MessageSink* before = &vl4::ui::CurrentMessageSink();
    vl4::ui::SetMessageSink(nullptr);  // the desktop's boxes
    vl4::ui::CurrentMessageSink().ShowMessageBox(
        {owner, "Readable?", "Can this question be read?", vl4::ui::mb::kYesNo | vl4::ui::mb::kIconQuestion});
    vl4::ui::SetMessageSink(before);
    return seen;
}

std::vector<std::string> CutTexts(QWidget* window) {
    std::vector<std::string> cut;
    const QRect inside = window->rect();
    auto check = [&](QWidget* w, const QString& text) {
        // A widget of no size is never seen (one that only holds the focus).
        if (!w->isVisibleTo(window) || text.trimmed().isEmpty() || w->size().isEmpty()) return;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        const QSize need = w->sizeHint();
        const auto* label = qobject_cast<QLabel*>(w);
        // A wrapping label has no single natural width: what counts is the height its text takes
        // at the width it was given. Other widgets are held to their size hint, so one 80 wide
        // with a hint of 95 is too narrow.
        const int needHeight = label && label->wordWrap() ? label->heightForWidth(w->width()) : need.height();
        const bool wrapped = label && label->wordWrap();
        QString why;
        if (!inside.contains(at)) why = "outside the window";
        else if (!wrapped && w->width() < need.width()) why = "too narrow";
        else if (w->height() < needHeight) why = "too low";
        // A text over a group box whose frame it crosses.
        for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
            // The group boxes that contain this widget as a child are skipped, as is the widget
            // itself.
            if (group == w || group->isAncestorOf(w) || !group->isVisibleTo(window)) continue;
            const QRect box(group->mapTo(window, QPoint(0, 0)), group->size());
            // Overlapping without lying wholly inside means that the frame runs through the text.
            // This reason replaces one found above, so each text is reported once at most.
            if (box.intersects(at) && !box.contains(at)) why = "across the frame of \"" + group->title() + "\"";
        }
        if (!why.isEmpty()) cut.push_back((text + ": " + why).toStdString());
    };
    for (QLabel* label : window->findChildren<QLabel*>()) check(label, label->text());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) check(button, button->text());
    for (QGroupBox* group : window->findChildren<QGroupBox*>()) {
        const QRect at(group->mapTo(window, QPoint(0, 0)), group->size());
        if (!inside.contains(at) || group->width() < group->minimumSizeHint().width())
            cut.push_back((group->title() + ": cut").toStdString());
    }
    return cut;
}

}  // namespace vl4::test
