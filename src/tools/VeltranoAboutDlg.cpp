/*
 * Builds the modal About box at a fixed size and fills in its texts. The constructor makes the
 * version label, the three link rows, the notice and the OK button, then calls OnInitDialog, which
 * writes into those widgets and so must come last. AboutVersionText joins the parts of the version
 * text with "\r"; m_versionText keeps that form, while the label shows a copy with "\n".
 */
#include "tools/VeltranoAboutDlg.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "common/ToolHelpers.h"
#include "tools/HelpPages.h"
#include "tools/HyperLink.h"
#include "tools/ToolControls.h"

using namespace vl4::tools;

std::string AboutVersionText(const std::string& title, const std::string& version, const std::string& engineText) {
    std::string engine = engineText;
    const std::string studio = " STUDIO";
    // The search resumes at the same position after an erase, because the following text has moved
    // up to it; "A STUDIO STUDIO" thus becomes "A".
    for (std::size_t at = engine.find(studio); at != std::string::npos; at = engine.find(studio, at))
        engine.erase(at, studio.size());
    return title + " - Version " + version + "\r" + "Audio Engine Version: " + engine;
}

const char* VeltranoAboutDlg::NoticeText() {
    return "Veltrano 4 is free software: you can redistribute it and/or modify it under the terms of the GNU "
           "General Public License as published by the Free Software Foundation, either version 3 of the "
           "License, or (at your option) any later version.\n\n"
           "It is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
           "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE. See the GNU General "
           "Public License for more details.\n\n"
           "Veltrano 4 is built on Qt, FFmpeg, libsndfile, Rubber Band, SDL2, libsoxr, LAME, libcdio, "
           "libcurl and libpcap, each under its own licence. Recordings you open, change and export remain "
           "yours; respect the rights of their owners.";
}

VeltranoAboutDlg::VeltranoAboutDlg(QWidget* parent, std::string version, std::string engineText)
    : QDialog(parent), m_fileVersion(std::move(version)), m_engineText(std::move(engineText)) {
    setWindowTitle(QStringLiteral("About Veltrano..."));
    // CustomizeWindowHint switches off the default title bar buttons, so just the title, the
    // system menu and the close button named here appear.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setModal(true);
    // A light face: the links' blue and purple are drawn for it.
    setFont(ToolDialogFont());
    setAutoFillBackground(true);
    // The child widgets inherit this palette from the dialog, so they need no colours of their
    // own.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
    p.setColor(QPalette::Button, QColor(0xe1, 0xe1, 0xe1));
    p.setColor(QPalette::ButtonText, Qt::black);
    setPalette(p);

    const DialogUnits u = MeasureDialogUnits(font());
    setFixedSize(DluToPixels(0, 0, 254, 161, u).size());
    // Converts dialog units to pixels for one widget. An id of 0 means no control id, as for the
    // captions in front of the links.
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        if (id) SetControlId(w, id);
        w->setGeometry(DluToPixels(x, y, cx, cy, u));
    };

    m_version = new QLabel(this);
    QFont bold = font();
    bold.setBold(true);
    m_version->setFont(bold);
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(m_version, kIdVersion, 10, 9, 234, 20);

    struct LinkRow {
        const char* label;
        int id;
        const char* text;
        std::string url;
    };
    // The rows stand in the order of their ids, 4501 to 4503; Link() turns an id into an index by
    // subtraction and relies on that order.
    const LinkRow rows[3] = {
        {"Website:", kIdWebsite, "Veltrano 4 User Guide", vl4::help::HelpPageUrl(vl4::help::kUserGuide)},
        {"Help Desk:", kIdHelpDesk, "Questions and problems",
         vl4::help::HelpPageUrl(vl4::help::kUserGuide, vl4::help::kHelpDeskSection)},
        {"Developed by:", kIdDeveloper, "The Veltrano 4 developers",
         vl4::help::HelpPageUrl(vl4::help::kUserGuide, vl4::help::kCreditsSection)},
    };
    for (int i = 0; i < 3; ++i) {
        // Rows are 12 units apart: y is 36, 48 and 60, which ends above the notice at 75.
        const int y = 36 + 12 * i;
        auto* label = new QLabel(QString::fromUtf8(rows[i].label), this);
        place(label, 0, 10, y, 52, 9);
        m_links[i] = new CHyperLink(QString::fromUtf8(rows[i].text), QString::fromStdString(rows[i].url), this);
        place(m_links[i], rows[i].id, 64, y, 180, 9);
        m_links[i]->SetAutoSize(true);
    }

    m_notice = new QPlainTextEdit(this);
    m_notice->setReadOnly(true);
    m_notice->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_notice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    place(m_notice, kIdNotice, 10, 75, 234, 58);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, 1, 102, 140, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    OnInitDialog();
}

bool VeltranoAboutDlg::OnInitDialog() {
    const std::string title = std::string(kAppTitle);
    m_versionText = AboutVersionText(title, m_fileVersion, m_engineText);
    // A label breaks its lines at "\n".
    QString shown = QString::fromStdString(m_versionText);
    shown.replace('\r', '\n');
    m_version->setText(shown);

    m_notice->setPlainText(QString::fromUtf8(NoticeText()));
    // Selects the ten characters from position 1 up to 11 of the notice, then scrolls so that the
    // cursor's end of the selection is in view.
    QTextCursor c = m_notice->textCursor();
    c.setPosition(1);
    c.setPosition(11, QTextCursor::KeepAnchor);
    m_notice->setTextCursor(c);
    m_notice->ensureCursorVisible();
    return true;
}

// Id 4501 gives index 0 and 4503 gives 2; an id outside the three links, such as 4500 (index -1),
// gives nullptr.
CHyperLink* VeltranoAboutDlg::Link(int id) const {
    const int i = id - kIdWebsite;
    return i >= 0 && i < 3 ? m_links[i] : nullptr;
}
