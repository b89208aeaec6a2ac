#pragma once
// The main window as the waveform edit commands see it: the chart's selection
// and marks, the play position, the edit dialogs and the displays after an
// edit, behind IEditWindow. One lives beside the window's CEditCommands.
#include "songfiles/EditCommands.h"

class CVeltrano4Dlg;

namespace vl4::mw {

class EditWindowAdapter : public IEditWindow {
public:
    explicit EditWindowAdapter(CVeltrano4Dlg& dlg) : m_dlg(dlg) {}

    QWidget* Owner() override;
    std::string AppTitle() override;
    SEditSelection Selection() override;
    void ClearSelection() override;
    double PlayPosition() override;
    void SetBusy(bool busy) override;
    void EnableChartRefresh(bool enable) override;
    void ShiftForCut(double t1, double t2) override;
    void ShiftForInsert(double t, double d) override;
    void ShowEditedSong(Completion kind, double position) override;
    void PrepareEditedPeaks(const std::string& oldWav, const std::string& newWav,
                            const SPeakSplice& splice) override;
    bool AskVolume(double& percent) override;
    bool AskSilence(double& seconds, int& position) override;
    int AskChannelDelete() override;
    bool AskChannelEdit(const std::string& prompt, int mode, int songChannels, SChannelEditAnswer& answer) override;

private:
    CVeltrano4Dlg& m_dlg;
    double m_zoomBefore = -1.0;  // the zoom span when the edit started
};

}  // namespace vl4::mw
