#pragma once
// The small questions of the waveform edits: the volume change, the silence
// to insert, where (and into which channel) a pasted clip goes, and whether a
// one-channel delete removes the range or silences it. Each is a modal dialog;
// the caller reads the answer from its members after OK.
#include <QDialog>
#include <QString>
#include <string>

class QAbstractButton;
class QKeyEvent;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

class CChangeVolumeDlg : public QDialog {
public:
    static constexpr int kTemplateId = 212;
    explicit CChangeVolumeDlg(QWidget* parent);

    // The percentage of the slider's last move; 100.0 until it moves.
    double percent = 100.0;

    // "%.1f%%", with " (may cause clipping)" above 300 percent.
    static QString LabelFor(double percent);
    // What a move of the slider to `position` (0 at the top, 5000 at the bottom) does.
    void OnVScroll(int position);
    QSlider* Slider() const { return m_slider; }
    QString LabelText() const;

private:
    QSlider* m_slider = nullptr;
    QLabel* m_label = nullptr;
};

class CInsertSilenceDlg : public QDialog {
public:
    static constexpr int kTemplateId = 211;
    explicit CInsertSilenceDlg(QWidget* parent);

    double seconds = 10.0;
    int position = 1;  // 0 Beginning, 1 Current Position, 2 End

    // OK: the amount as typed (the longest leading number, 0.0 when there is none).
    void accept() override;
    QLineEdit* AmountBox() const { return m_amount; }
    QRadioButton* PlaceButton(int place) const { return m_place[place]; }

private:
    QLineEdit* m_amount = nullptr;
    QRadioButton* m_place[3] = {};
};

class CChannelEditDlg : public QDialog {
public:
    static constexpr int kTemplateId = 227;
    // mode: 0 the channel counts are equal (only the place is asked), 1 Left,
    // 2 Right, 3 Both preset.
    CChannelEditDlg(const std::string& prompt, int mode, int songChannelCount, QWidget* parent);

    int channelChoice;      // after OK: 1 Left, 2 Right, 3 Both, 0 none
    int songChannelCount;
    int position = 1;       // 0 Beginning, 1 Current Position, 2 End
    int keepSync = 1;

    // The clicks of the six choices (ids 3201 to 3206): each set of three stays exclusive.
    void OnChoice(int id);
    void accept() override;
    // Controls by id: 3201 to 3206 the choices, 3207 the sync box.
    QAbstractButton* Button(int id) const;
    QString PromptText() const;

private:
    QAbstractButton* m_buttons[7] = {};
    QLabel* m_prompt = nullptr;
};

// Results of the one-channel delete question (2 for Cancel or Escape, 1 for Enter).
class CVeltranoChannelDeleteDlg : public QDialog {
public:
    static constexpr int kTemplateId = 226;
    static constexpr int kDeleteAndLoseSync = 4300;
    static constexpr int kSilenceSelection = 4301;
    explicit CVeltranoChannelDeleteDlg(QWidget* parent);

    void reject() override { done(2); }
    void accept() override { done(1); }

protected:
    // Enter closes with 1, as a dialog's default OK would; Escape with 2.
    void keyPressEvent(QKeyEvent* event) override;
};
