#pragma once
// VeltranoRipCDTrackDlg, "Rip CD Track": picks a CD drive (or disc image), lists
// the disc's tracks with names from the online CD database, from CD-Text or from
// a base name, and rips the selected tracks into a folder, each through its own
// VeltranoRipTrackProgressDlg. A single selected track can be previewed.
#include "platform/cd/CddbLookup.h"
#include "songfiles/RipTrackProgressDlg.h"

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPreviewPlayer;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class VeltranoRipCDTrackDlg : public QDialog {
public:
    static constexpr int kTemplateId = 213;
    static constexpr int kIdDrives = 3600, kIdTracks = 3601, kIdUseLookup = 3602, kIdDatabase = 3603,
                         kIdCdText = 3604, kIdBaseName = 3605, kIdFormat = 3606, kIdFolder = 3607, kIdBrowse = 3608,
                         kIdOverwrite = 3609, kIdAutoPlay = 3610, kIdRip = 3611;

    // `aacEncoder`: the faac-compatible program (FAACExe). The CD database is the
    // one the settings file at `settingsPath` names under "CDDBServer" ("host[:port][/path]"),
    // else the default; the rip folder starts as its audio folder.
    VeltranoRipCDTrackDlg(const std::string& aacEncoder, const std::string& settingsPath, QWidget* parent);
    ~VeltranoRipCDTrackDlg() override;

    void RefreshTrackList(int quiet);
    void FillTrackNamesFromDatabase(const vl4::cd::DiscInfo& disc, int quiet);
    void FillTrackNamesFromCdText(const vl4::cd::DiscInfo& disc, const std::string& baseName, int quiet);
    void OnRipTracks();
    void OnSelchangeTrackList();
    void OnBnClickedRctCheckUselookup();
    void OnBaseFilenameChange();
    void OnBrowseFolder();
    void OnOverwriteClicked();
    void OnAutoPlayClicked();

    // The devices behind the drive list's entries.
    const std::vector<std::string>& Drives() const { return m_drives; }
    // The CD database asked (tests point it at their own server).
    vl4::cd::CddbServer& Database() { return m_server; }

    QComboBox* DriveList() const { return m_driveList; }
    QListWidget* TrackList() const { return m_trackList; }
    QCheckBox* UseLookup() const { return m_useLookup; }
    QRadioButton* DatabaseRadio() const { return m_database; }
    QRadioButton* CdTextRadio() const { return m_cdText; }
    QLineEdit* BaseName() const { return m_baseName; }
    QComboBox* FormatList() const { return m_formatList; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QCheckBox* OverwriteBox() const { return m_overwriteBox; }
    QCheckBox* AutoPlayBox() const { return m_autoPlay; }
    QPushButton* RipButton() const { return m_rip; }
    CPreviewPlayer& Preview() const { return *preview; }

    // The destination folder last used, kept for the life of the program.
    static std::string& RipFolder();

    std::vector<std::string> trackNames;
    int formatIndex = 0;
    int overwrite = 0;
    std::unique_ptr<CPreviewPlayer> preview;
    int refreshing = 0;

private:
    std::string SelectedDevice() const;
    std::string m_aacEncoder;
    vl4::cd::CddbServer m_server;
    // The database's answer when a quiet listing could not use it (none else).
    std::optional<vl4::cd::CddbResult> m_quietLookupFailure;
    // When the first listing found no database entry: says why and names the
    // tracks from the disc's CD-Text when it has some.
    void FallBackFromDatabase();
    std::vector<std::string> m_drives;
    QComboBox* m_driveList = nullptr;
    QListWidget* m_trackList = nullptr;
    QCheckBox* m_useLookup = nullptr;
    QRadioButton* m_database = nullptr;
    QRadioButton* m_cdText = nullptr;
    QLineEdit* m_baseName = nullptr;
    QComboBox* m_formatList = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QCheckBox* m_overwriteBox = nullptr;
    QCheckBox* m_autoPlay = nullptr;
    QPushButton* m_rip = nullptr;
    QPushButton* m_close = nullptr;
};
