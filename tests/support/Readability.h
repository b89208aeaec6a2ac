#pragma once
// How readable the text of a window is as it is really painted: the contrast
// between each text and what it is drawn on (WCAG: 4.5 at least for normal text).
#include <string>
#include <vector>

class QColor;
class QWidget;

namespace vl4::test {

// WCAG contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

struct TextContrast {
    double ratio = 21.0;  // the least found
    std::string where;    // the text that has it
};

// The least contrast of the texts of a shown window (labels, check boxes,
// radio buttons, push buttons, the rows of lists that are not chosen; greyed
// ones are meant to stand back), measured in a picture of the window: in each
// text's area the colour most of it has is the background, and the pixel that
// stands out most from it is the text.
TextContrast LeastTextContrast(QWidget* window);

// Shows a question box through the desktop's message boxes, owned by `owner`
// as the program's boxes are, measures it and closes it.
TextContrast MessageBoxContrast(QWidget* owner);

// The texts of a shown window that are cut: a label, check box, radio button
// or push button smaller than its text needs, or reaching outside the window
// or outside the group box it stands in. Empty when every text shows whole.
std::vector<std::string> CutTexts(QWidget* window);

}  // namespace vl4::test
