#pragma once
// The "Simple Text" dialog of text lines: font, point size, styles, angle,
// colour and the text; and the button that shows and chooses the colour.
#include <QDialog>
#include <QPushButton>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;

class LyrapaneColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit LyrapaneColorButton(QWidget* parent = nullptr);
    std::uint32_t Colour() const { return m_colour; }  // 0x00BBGGRR
    void SetColour(std::uint32_t colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnClicked();
    std::uint32_t m_colour = 0;
};

class CSimpleTextDlg : public QDialog {
    Q_OBJECT
public:
    // size in tenths of a point, angle in whole degrees, colour 0xRRGGBB.
    CSimpleTextDlg(int font, int size, int bold, int italic, int underline, int angle, std::uint32_t colour,
                   const std::string& text, QWidget* parent = nullptr);

    // Results after OK.
    int m_font = 0;
    double m_size = 12.0;  // points
    int m_bold = 0, m_italic = 0, m_underline = 0;
    int m_angle = 0;  // tenths of a degree
    std::uint32_t m_colour = 0;  // 0xRRGGBB
    std::string m_text;

    // The dialog's controls.
    QComboBox* fontList = nullptr;
    QLineEdit* sizeEdit = nullptr;
    LyrapaneColorButton* colourButton = nullptr;
    QCheckBox *boldBox = nullptr, *italicBox = nullptr, *underlineBox = nullptr;
    QLineEdit* angleEdit = nullptr;
    QLineEdit* textEdit = nullptr;

    void OnOK();
    void accept() override { OnOK(); }

private:
    void ApplyFontRule();
};

// A decimal number at the start of a text, as the C library reads it: blanks
// first, then the longest number; 0 when there is none.
double LeadingNumber(const std::string& text);
