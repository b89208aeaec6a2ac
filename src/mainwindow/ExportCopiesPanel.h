#pragma once
// The panel under the export's Save dialog where the user sets how many copies of
// the content go into the file (1 to 100). Every change of its text is checked at
// once: a value out of range, an empty text or letters beep and put the last
// accepted value back, selected, so the next key replaces it.
#include <QWidget>

class QLineEdit;

class CExportCopiesPanel : public QWidget {
public:
    static constexpr int kTemplateId = 205;
    static constexpr int kIdEdit = 1910;
    static constexpr int kMinCopies = 1, kMaxCopies = 100;

    // `copies` receives every accepted value; the box starts at "1" and sets it to 1.
    CExportCopiesPanel(int* copies, QWidget* parent = nullptr);

    QLineEdit* Edit() const { return m_edit; }

private:
    void Check();
    int* m_copies;
    QLineEdit* m_edit = nullptr;
};
