#pragma once
// The main window as host of its equaliser window and vocal-reduction strip:
// their reports, made on the window's thread, become the song's settings at the
// play position. One lives beside the window's tool windows, which let go of it
// before it goes (the window deletes them first).
#include <string>

#include "tools/VeltranoEQProDlg.h"
#include "tools/VocalReductionDlg.h"

class CVeltrano4Dlg;

namespace vl4::mw {

class ToolWindowHost : public IEqHost, public IVocalLevelHost {
public:
    explicit ToolWindowHost(CVeltrano4Dlg& dlg) : m_dlg(dlg) {}

    void OnEqSettingsChanged(const std::string& presetName, const CEqSettings* values) override;
    void OnReapplyEq() override;
    void OnVocalLevelChanged(int level) override;

private:
    // Only with a song open: the settings belong to a place in it.
    bool SongOpen() const;
    CVeltrano4Dlg& m_dlg;
};

}  // namespace vl4::mw
