#pragma once
// Symbols reference files: small text files in the data folder, one per
// instrument, holding the key to its tablature symbols. The text toolbar's
// menu lists them and opens one in the desktop's text editor; the dialog
// "Create New Tablature Symbols Reference File..." writes a new one.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;

struct SSymbolsFile {
    std::string name;  // the menu text: the file name without "SymRef_" and ".txt"
    std::string path;
};
// The files "SymRef*.txt" of the folder, in name order.
std::vector<SSymbolsFile> ListSymbolsFiles(const std::string& folder);
// Whether an instrument name can name a file: letters, digits and blanks only.
bool IsValidInstrumentName(const std::string& name);

class CSymbolsReferenceDlg : public QDialog {
    Q_OBJECT
public:
    CSymbolsReferenceDlg(const std::string& dataFolder, QWidget* parent = nullptr);
    QLineEdit* nameEdit = nullptr;
    QPlainTextEdit* keyEdit = nullptr;
    void OnOK();
    void accept() override { OnOK(); }
    std::string m_name, m_keyText;

private:
    std::string m_folder;
};
