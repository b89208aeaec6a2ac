/*
 * Writes a line edit's number through to the caller's int: each text change, the constructor's own
 * "1" included, goes through Check(), which stores a value in range or puts the stored one back.
 */
#include "mainwindow/ExportCopiesPanel.h"

#include "common/MessageBoxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cstdlib>

CExportCopiesPanel::CExportCopiesPanel(int* copies, QWidget* parent) : QWidget(parent), m_copies(copies) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    auto* label = new QLabel("Export Duplicate Count\n(number of copies to export\nto the output file, 1-100)", this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QString::number(kIdEdit));
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance("00000") + 12);
    layout->addStretch(1);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { Check(); });
    // Comes after the connect so that Check() runs and fills *m_copies, the value a refused text
    // falls back to.
    m_edit->setText("1");
}

void CExportCopiesPanel::Check() {
    // A decimal number from the start of the first 19 characters; no digits reads as 0.
    const std::string text = m_edit->text().left(19).toStdString();
    // Trailing letters pass: "12x" counts as 12 and stays in the box.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value >= kMinCopies && value <= kMaxCopies) {
        *m_copies = static_cast<int>(value);
        return;
    }
    MessageBeep();
    // Re-enters Check(), which accepts the restored number: "250" beeps at the 0 and returns to
    // 25.
    m_edit->setText(QString::number(*m_copies));
    m_edit->selectAll();
}
