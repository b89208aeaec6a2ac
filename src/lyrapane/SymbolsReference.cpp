/*
 * Lists a folder's symbols reference files for a menu and runs the dialog that writes a new one.
 * OnOK checks the typed name and key text, asks before replacing a file, writes it, and closes the
 * dialog only when the write succeeded; its earlier exits leave the dialog open for another try.
 * Listing and writing share one file name pattern, so a file written here turns up in the next
 * listing of the same folder.
 */
#include "lyrapane/SymbolsReference.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"

namespace mb = vl4::ui::mb;

namespace {
// The text in what must not be empty: find would match it at 0 forever.
void RemoveAll(std::string& s, const std::string& what) {
    for (std::size_t at; (at = s.find(what)) != std::string::npos;) s.erase(at, what.size());
}
}  // namespace

std::vector<SSymbolsFile> ListSymbolsFiles(const std::string& folder) {
    std::vector<SSymbolsFile> files;
    QDir dir(QString::fromStdString(folder));
    const QStringList names = dir.entryList({"SymRef*.txt"}, QDir::Files, QDir::Name);
    for (const QString& n : names) {
        std::string name = n.toStdString();
        const std::string path = folder + "/" + name;
        // The path above already holds the full file name, so only the menu text is cut:
        // "SymRef_Bass.txt" becomes "Bass".
        RemoveAll(name, "SymRef_");
        RemoveAll(name, ".txt");
        if (name.rfind("SymRef", 0) == 0) name.erase(0, 6);  // "SymRefDrums.txt" is Drums
        files.push_back({name, path});
    }
    return files;
}

// Checks byte by byte. In UTF-8 each byte of a non-ASCII character is 0x80 or more, so accented
// letters pass, while '/' and '.' fail. Taking the byte as unsigned char keeps the argument of
// isalnum in its permitted range.
bool IsValidInstrumentName(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == ' ' || c >= 0x80; });
}

CSymbolsReferenceDlg::CSymbolsReferenceDlg(const std::string& dataFolder, QWidget* parent)
    : QDialog(parent), m_folder(dataFolder) {
    setWindowTitle("Create New Tablature Symbols Reference File...");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Instrument Name (please use letters and numbers only, thanks):"));
    nameEdit = new QLineEdit;
    layout->addWidget(nameEdit);
    layout->addWidget(new QLabel("Tablature Symbols Key Text:"));
    keyEdit = new QPlainTextEdit;
    keyEdit->setMinimumSize(420, 220);
    layout->addWidget(keyEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSymbolsReferenceDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CSymbolsReferenceDlg::OnOK() {
    const std::string name = nameEdit->text().trimmed().toStdString();
    if (name.empty()) {
        ShowMessage(this, "Lyrapane", mb::kOk, "Please supply an Instrument Name, thanks.");
        nameEdit->setFocus();
        return;
    }
    // The name becomes part of a file name: no folder separators or odd signs.
    if (!IsValidInstrumentName(name)) {
        ShowMessage(this, "Lyrapane", mb::kOk, "Please use only letters, numbers and blanks in the Instrument Name, thanks.");
        nameEdit->setFocus();
        return;
    }
    const std::string key = keyEdit->toPlainText().trimmed().toStdString();
    if (key.empty()) {
        ShowMessage(this, "Lyrapane", mb::kOk, "Please supply some Symbols Key Text, thanks.");
        keyEdit->setFocus();
        return;
    }
    const std::string path = m_folder + "/SymRef_" + name + ".txt";
    // The question comes up only when the file exists; any answer but Yes returns to the open
    // dialog with the typed text intact.
    if (FileExistsStr(path) &&
        ShowMessage(this, "Overwrite?", mb::kYesNo | mb::kDefButton2,
                    "The destination file already exists:\n\n\t%s\n\nDo you want to overwrite it?",
                    path.c_str()) != mb::kIdYes)
        return;
    if (!WriteTextFile(path, key)) {
        ShowMessage(this, "Lyrapane", mb::kOk, "The Symbols Reference File could not be written:\n\n\t%s",
                    path.c_str());
        return;
    }
    ShowMessage(this, "Lyrapane", mb::kOk,
                "The new Symbols Reference File has been saved to:\n\n\t%s\n\nPlease make note of this, in  case you "
                "want to backup your files, thanks.",
                path.c_str());
    // Filled in only after the write succeeded; until then both stay empty.
    m_name = name;
    m_keyText = key;
    // Has to name the base class: the accept() of this class calls OnOK and would recurse without
    // end.
    QDialog::accept();
}
