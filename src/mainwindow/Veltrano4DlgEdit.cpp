// The main window's waveform edits: the Edit menu's commands and keys over the
// window's CEditCommands, and the window as those commands see it.
#include <QMenu>
#include <QSlider>

#include "common/ToolHelpers.h"
#include "mainwindow/EditWindowAdapter.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "songfiles/EditCommands.h"
#include "songfiles/SongFilesController.h"
#include "practise/PlaybackRules.h"
#include "practise/PracticeValues.h"
#include "tools/EditDialogs.h"

namespace vl4::mw {

QWidget* EditWindowAdapter::Owner() { return &m_dlg; }
std::string EditWindowAdapter::AppTitle() { return kAppTitle; }

SEditSelection EditWindowAdapter::Selection() {
    SEditSelection s;
    if (!m_dlg.m_chart->GetSelection(s.start, s.end, s.part)) s = SEditSelection{};
    if (m_dlg.m_pPlayer && m_dlg.m_pPlayer->GetChannels() == 1) s.part = 3;  // one channel is all channels
    return s;
}

void EditWindowAdapter::ClearSelection() { m_dlg.m_chart->SetSelection(-1.0, -1.0, 3); }

double EditWindowAdapter::PlayPosition() { return m_dlg.m_rules ? m_dlg.m_rules->SliderSeconds() : 0.0; }

void EditWindowAdapter::SetBusy(bool busy) {
    // The reload's progress texts paint while the edit runs; clicks and keys
    // wait (the status texts pump no user input) and find the controls disabled.
    if (busy) m_zoomBefore = m_dlg.m_zoomSeconds;
    m_dlg.EnableAllControls(!busy);
    if (!busy) m_dlg.UpdateControlStates();
}

void EditWindowAdapter::EnableChartRefresh(bool enable) {
    m_dlg.m_chart->EnableRefresh(enable);
    if (enable) m_dlg.m_chart->RefreshCtrl(0);
}

void EditWindowAdapter::ShiftForCut(double t1, double t2) { m_dlg.m_marks->ShiftForCut(t1, t2); }
void EditWindowAdapter::ShiftForInsert(double t, double d) { m_dlg.m_marks->ShiftForInsert(t, d); }

void EditWindowAdapter::ShowEditedSong(Completion kind, double position) {
    // The reload kept the chart's view; the zoom slider and text follow it again.
    const double song = m_dlg.m_songSeconds;
    if (m_zoomBefore >= 0.0 && m_zoomBefore < song) {
        m_dlg.m_zoomSeconds = m_zoomBefore;
        auto* z = static_cast<QSlider*>(m_dlg.Control(cmd::ZoomSlider));
        QSignalBlocker b(z);
        z->setValue(static_cast<int>(m_zoomBefore));
        m_dlg.Label(cmd::ZoomText)
            ->SetText(m_zoomBefore < 1.0
                          ? QStringLiteral("Zoom: 0.5 seconds")
                          : QString::fromStdString(practise::ZoomSecondsText(static_cast<int>(m_zoomBefore))));
    }
    // The position, the tempo and pitch in force there, and the next play
    // starting at it; an insertion brings it into view.
    if (m_dlg.m_rules && m_dlg.m_pPlayer && m_dlg.m_pPlayer->IsOpen())
        m_dlg.m_rules->JumpToPosition(position, kind == Completion::Insertion ? 3 : 0);
}

void EditWindowAdapter::PrepareEditedPeaks(const std::string& oldWav, const std::string& newWav,
                                           const SPeakSplice& splice) {
    // Only from the peaks the chart shows of that very audio.
    if (m_dlg.m_shownPeaks.wav != oldWav || !m_dlg.m_pPlayer) return;
    CVeltrano4Dlg::PreparedPeaks prepared;
    if (!SplicePeaks(oldWav, m_dlg.m_chart->SongPeaks(0), m_dlg.m_chart->SongPeaks(1), newWav, splice,
                     ThrottledProgress([this](const char* text) { m_dlg.ShowStatusText(text); }), prepared.left,
                     prepared.right))
        return;
    prepared.channels = m_dlg.m_shownPeaks.channels;
    prepared.identity = CVeltrano4Dlg::FileIdentity(newWav);
    m_dlg.m_preparedPeaks = std::move(prepared);
}

bool EditWindowAdapter::AskVolume(double& percent) {
    CChangeVolumeDlg dlg(&m_dlg);
    if (m_dlg.RunModal(&dlg) != QDialog::Accepted) return false;
    percent = dlg.percent;
    return true;
}

bool EditWindowAdapter::AskSilence(double& seconds, int& position) {
    CInsertSilenceDlg dlg(&m_dlg);
    if (m_dlg.RunModal(&dlg) != QDialog::Accepted) return false;
    seconds = dlg.seconds;
    position = dlg.position;
    return true;
}

int EditWindowAdapter::AskChannelDelete() {
    CVeltranoChannelDeleteDlg dlg(&m_dlg);
    return m_dlg.RunModal(&dlg);
}

bool EditWindowAdapter::AskChannelEdit(const std::string& prompt, int mode, int songChannels,
                                       SChannelEditAnswer& answer) {
    CChannelEditDlg dlg(prompt, mode, songChannels, &m_dlg);
    if (m_dlg.RunModal(&dlg) != QDialog::Accepted) return false;
    answer.channel = dlg.channelChoice;
    answer.position = dlg.position;
    answer.keepSync = dlg.keepSync;
    return true;
}

}  // namespace vl4::mw

using namespace vl4::mw;

void CVeltrano4Dlg::SetupEdits() {
    m_editWindow = std::make_unique<EditWindowAdapter>(*this);
    m_edits = std::make_unique<CEditCommands>(*m_editWindow, *m_files);
}

void CVeltrano4Dlg::GreyEditMenu(QMenu* menu) {
    // The conversions the song's channel count and rate rule out.
    const SSongStats& stats = m_files->Stats();
    const bool stereo = stats.songChannels == 2;
    for (QAction* a : menu->actions()) {
        const int id = a->data().toInt();
        if (id == cmd::MixdownToMono && !stereo) a->setEnabled(false);
        // The mono-to-stereo sub-menu is known by its first item.
        if (a->menu() && !a->menu()->actions().isEmpty() &&
            a->menu()->actions().front()->data().toInt() == cmd::MonoToLeftChannel && stereo)
            a->setEnabled(false);
        if (QMenu* sub = a->menu())
            for (QAction* r : sub->actions()) {
                const int rid = r->data().toInt();
                if (rid >= cmd::SampleRate11025 && rid <= cmd::SampleRate96000 &&
                    kEditMenuRates[rid - cmd::SampleRate11025] == stats.songSampleRate)
                    r->setEnabled(false);
            }
    }
}
