#pragma once
// "Default File Locations and Options": the five default folders with their pickers,
// the sound processing mode for new projects, auto-play, always-on-top and the five
// custom tempo values. OK checks the folders in order (one message, the box focused),
// then writes the settings and updates the values in force; Cancel stores nothing.
#include "tools/OptionsValues.h"

#include <QDialog>
#include <array>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class CDefaultFileLocationsDlg : public QDialog {
public:
    static constexpr int kTemplateId = 208;
    // `inForce`: the program's values (play mode, auto-play, always-on-top, tempo values);
    // the folders are read from the settings. On OK they take the confirmed values.
    // `settingsPath`: the settings file the options are read from and written to.
    CDefaultFileLocationsDlg(QWidget* parent, SOptionsValues& inForce, std::string settingsPath);

    void accept() override;
    void OnBrowse(int folder);        // 0 Project .. 4 Temp
    void OnKillFocusTempo(int slot);  // 0..4

    QLineEdit* FolderBox(int folder) const { return m_folders[static_cast<std::size_t>(folder)]; }
    QLineEdit* TempoBox(int slot) const { return m_tempo[static_cast<std::size_t>(slot)]; }
    QRadioButton* Performance() const { return m_performance; }
    QRadioButton* Transcribe() const { return m_transcribe; }
    QCheckBox* AutoPlay() const { return m_autoPlay; }
    QCheckBox* AlwaysOnTop() const { return m_alwaysOnTop; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckTempo(int slot);
    SOptionsValues& m_inForce;
    std::string m_settingsPath;
    std::array<QLineEdit*, kOptionsFolderCount> m_folders{};
    std::array<QLineEdit*, 5> m_tempo{};
    QRadioButton* m_performance = nullptr;
    QRadioButton* m_transcribe = nullptr;
    QCheckBox* m_autoPlay = nullptr;
    QCheckBox* m_alwaysOnTop = nullptr;
    bool m_checking = false;
};
