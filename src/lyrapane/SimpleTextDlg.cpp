/*
 * Lets the user edit a text line's look and wording, and hands the result over only once it has
 * passed the checks. The constructor fills the controls from its arguments, ApplyFontRule greys
 * out what the symbol font does not use, and OnOK reads the controls back into the public members.
 * Those members hold the user's choice only after the dialog was accepted. Colours are swapped on
 * the way in and out, because the colour button keeps red in the low byte while callers keep it in
 * the high one.
 */
#include "lyrapane/SimpleTextDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "common/MessageBoxes.h"
#include "lyrapane/pages/PageElement.h"
#include "platform/ui/Color.h"
#include "widgets/DialogSink.h"
#include "widgets/QtColor.h"

namespace {
// Sizes and angles beyond these are refused or folded: larger values cannot
// be drawn and would overflow once turned into tenths.
constexpr double kMaxPointSize = 1000.0;

// Swaps the red and blue bytes and drops the top one: 0x112233 becomes 0x332211.
std::uint32_t RgbToColorRef(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16);
}
}  // namespace

double LeadingNumber(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow; these count as 0, like
    // text without a number. "12pt" gives 12.
    return end == s || !std::isfinite(v) ? 0.0 : v;
}

LyrapaneColorButton::LyrapaneColorButton(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(60, 24);
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

void LyrapaneColorButton::SetColour(std::uint32_t colour) {
    m_colour = colour;
    update();
}

// Replaces the push button's own painting, so neither a caption nor a pressed look appears.
void LyrapaneColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), vl4::ui::ToQColor(m_colour));
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws on the far edges of the rectangle it is given, so the frame is shrunk
    // by one to stay inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LyrapaneColorButton::OnClicked() {
    // A cancelled choice comes back empty and leaves the colour as it was.
    if (auto chosen = vl4::ui::AskColour(this, m_colour)) SetColour(*chosen);
}

// Units differ between input and result: 12 points at 45 degrees go in as 120 and 45 but come out
// as m_size 12.0 and m_angle 450, so a caller must convert before passing results back in.
CSimpleTextDlg::CSimpleTextDlg(int font, int size, int bold, int italic, int underline, int angle,
                               std::uint32_t colour, const std::string& text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Simple Text");
    auto* group = new QGroupBox("Text Appearance");
    auto* form = new QFormLayout(group);
    fontList = new QComboBox;
    for (const char* name : pad::kPadFontNames) fontList->addItem(name);
    // An index outside the font table falls back to the first font.
    fontList->setCurrentIndex(font >= 0 && font < pad::kFontCount ? font : 0);
    sizeEdit = new QLineEdit(QString::asprintf("%.1f", size / 10.0));
    colourButton = new LyrapaneColorButton;
    colourButton->SetColour(RgbToColorRef(colour));
    boldBox = new QCheckBox("Bold");
    italicBox = new QCheckBox("Italic");
    underlineBox = new QCheckBox("Underline");
    boldBox->setChecked(bold);
    italicBox->setChecked(italic);
    underlineBox->setChecked(underline);
    angleEdit = new QLineEdit(QString::asprintf("%d", angle));
    auto* styles = new QHBoxLayout;
    styles->addWidget(boldBox);
    styles->addWidget(italicBox);
    styles->addWidget(underlineBox);
    form->addRow("Font:", fontList);
    form->addRow("Point Size:", sizeEdit);
    form->addRow("", styles);
    form->addRow("Angle:", angleEdit);
    form->addRow("Color:", colourButton);
    textEdit = new QLineEdit(QString::fromStdString(text));
    textEdit->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSimpleTextDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    auto* textRow = new QFormLayout;
    textRow->addRow("Text:", textEdit);
    layout->addLayout(textRow);
    layout->addWidget(buttons);
    connect(fontList, &QComboBox::currentIndexChanged, this, [this] { ApplyFontRule(); });
    // The signal was connected after the initial index was set, so the rule has to be applied once
    // by hand.
    ApplyFontRule();
    textEdit->setFocus();
}

// Disabled fields keep their contents, and OnOK still reads and checks them.
void CSimpleTextDlg::ApplyFontRule() {
    const bool symbol = fontList->currentIndex() == pad::kSymbolFontIndex;
    for (QWidget* w : {static_cast<QWidget*>(sizeEdit), static_cast<QWidget*>(boldBox),
                       static_cast<QWidget*>(italicBox), static_cast<QWidget*>(underlineBox),
                       static_cast<QWidget*>(angleEdit)})
        w->setEnabled(!symbol);
}

void CSimpleTextDlg::OnOK() {
    const int font = fontList->currentIndex();
    const double size = LeadingNumber(sizeEdit->text().trimmed().toStdString());
    // Empty or non-numeric input reads as 0 and is refused here too.
    if (size < 8) {
        ShowMessage(this, "Lyrapane", vl4::ui::mb::kOk, "Please supply a Point Size of 8 or more, thanks.");
        sizeEdit->setFocus();
        return;
    }
    if (size > kMaxPointSize) {
        ShowMessage(this, "Lyrapane", vl4::ui::mb::kOk, "Please supply a Point Size of 1000 or less, thanks.");
        sizeEdit->setFocus();
        return;
    }
    // Whole turns add nothing; what is left fits in tenths of a degree.
    const double angle = std::fmod(LeadingNumber(angleEdit->text().trimmed().toStdString()), 360.0);
    std::string text = textEdit->text().trimmed().toStdString();
    if (text.empty()) {
        ShowMessage(this, "Lyrapane", vl4::ui::mb::kOk, "Please supply some Text, thanks.");
        textEdit->setFocus();
        return;
    }
    // Members are written only after every check has passed, so a refused entry leaves the earlier
    // values in place.
    m_font = font;
    m_size = size;
    const std::uint32_t c = colourButton->Colour();
    m_colour = RgbToColorRef(c);  // the swap is its own inverse
    m_bold = boldBox->isChecked() ? 1 : 0;
    m_italic = italicBox->isChecked() ? 1 : 0;
    m_underline = underlineBox->isChecked() ? 1 : 0;
    // Cuts to whole tenths and keeps the sign: 370.25 was folded to 10.25 and gives 102, -370
    // gives -100.
    m_angle = static_cast<int>(angle * 10);
    // A double quote cannot be stored in a text line: it reads back as an apostrophe.
    for (char& ch : text)
        if (ch == '"') ch = '\'';
    m_text = text;
    // Must name the base class: this class's own accept() calls OnOK and would recurse without
    // end.
    QDialog::accept();
}
