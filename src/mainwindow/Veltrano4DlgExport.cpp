// The main window's EXPORT menu: the loop at the play position, all loops, or the
// whole song into one audio file that the user names, with the copy-count panel
// under the Save dialog. The run itself (ExportRun) works on a thread of its own
// while the window, disabled, shows its progress on the status line. The button
// beside EXPORT starts the batch converter.
#include <QEventLoop>
#include <QCoreApplication>
#include <QMenu>
#include <QSlider>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "encoders/OutputChoiceDlgs.h"
#include "common/ToolHelpers.h"
#include "mainwindow/ExportCopiesPanel.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/DecodeStream.h"
#include "widgets/DialogSink.h"
#include "practise/PlaybackRules.h"
#include "songfiles/ExportRun.h"
#include "songfiles/SongFilesController.h"
#include "tools/ExportStages.h"

namespace se = vl4::songexport;

namespace {

constexpr int kIdStatusLine = cmd::StatusText;

constexpr const char* kExportFilter =
    "WAV (*.wav);;MP3 (*.mp3);;AAC (*.aac);;MP4 (*.mp4);;M4A (*.m4a);;WMA (*.wma)";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

int CVeltrano4Dlg::ExportLoopChoice() const {
    const CLoopList& loops = m_marks->Loops();
    const int count = loops.GetCount();
    int k = -1;
    if (count == 1) {
        k = 0;
    } else {
        if (m_rules) k = loops.FindLoopAt(m_rules->SliderSeconds(), false);
        if (k == -1 && m_rules) k = m_rules->SelectedLoop();
    }
    // The last-used loop may have been deleted since.
    return k >= 0 && k < count ? k : -1;
}

std::string CVeltrano4Dlg::ExportLoopLabel() const {
    const int k = ExportLoopChoice();
    return "Current Loop [" + (k >= 0 ? m_marks->Loops().GetLoopName(k) : std::string("none")) + "]";
}

// The batch converter beside the EXPORT button: another program from ours, each press another one.
void CVeltrano4Dlg::StartFerrovane() {
    m_seams.startProgram(QString::fromStdString(m_context.programFolder + "/Ferrovane"), {});
}

void CVeltrano4Dlg::OnExport(int command) {
    if (!m_pPlayer || !m_pPlayer->IsOpen()) {
        ShowMessage(this, "No Audio Files Open", vl4::ui::mb::kOk, "Please open an Audio File first, thanks.");
        return;
    }
    int target = se::kTargetSong;
    std::string title = "Export Song As...";
    if (command == cmd::OnExportLoop) {
        target = ExportLoopChoice();
        if (target < 0) {
            ShowMessage(this, "Export Loop", vl4::ui::mb::kOk,
                        "Please put the Position indicator between a Loop first, thanks.");
            return;
        }
        title = "Export Loop \"" + m_marks->Loops().GetLoopName(target) + "\" As...";
    } else if (command == cmd::OnExportAllLoops) {
        if (m_marks->Loops().GetCount() == 0) {
            ShowMessage(this, "Export Loop", vl4::ui::mb::kOk,
                        "No Loops have been defined.  Please create some Loops first, thanks.");
            return;
        }
        target = se::kTargetAllLoops;
        title = "Export All Loops As...";
    }
    if (m_pPlayer->IsActive()) m_pPlayer->TogglePause();

    if (!m_exportFolderSet) {
        m_exportFolder = GetFolderSetting(m_context.settingsPath, "Export");
        m_exportFolderSet = true;
    }
    std::string proposed;
    std::string chosen;
    for (;;) {
        CExportCopiesPanel panel(&m_exportCopies);
        std::optional<std::string> answer =
            vl4::ui::AskSaveFile(this, title, m_exportFolder, proposed, kExportFilter, "wav", &panel);
        if (!answer || answer->empty()) return;
        if (Lower(*answer) != Lower(m_files->Paths().GetAudioPath())) {
            chosen = *answer;
            break;
        }
        ShowMessage(this, "Duplicate File Name", vl4::ui::mb::kOk,
                    "The Destination File Name is the same as the Source File Name.  Please use a different File "
                    "Name, thanks.");
        proposed = *answer;
    }
    m_exportFolder = GetFolderPart(chosen);
    ExportToFile(chosen, target, m_exportCopies);
}

void CVeltrano4Dlg::ExportToFile(const std::string& path, int target, int copies) {
    se::ExportJob job;
    std::string project;
    m_files->Paths().GetWorkingFiles(project, job.sourceWav);
    if (job.sourceWav.empty()) job.sourceWav = m_songPath;
    job.outputPath = path;
    job.target = target;
    job.copies = std::clamp(copies, 1, se::kMaxCopies);
    job.volume = m_rules->GetVolumeFactor();
    m_marks->SongDefaults(job.song.pitchCents, job.song.tempo, job.song.eq, job.song.vocalLevel);
    const CLoopList& loops = m_marks->Loops();
    for (int i = 0; i < loops.GetCount(); ++i) {
        se::SegmentSettings s;
        loops.GetLoopSettings(i, s.start, s.end, s.pitchCents, s.tempo, s.eq, s.vocalLevel);
        job.loops.push_back(s);
    }
    job.stretch.playMode = m_rules->GetPlayMode();
    job.stretch.quality = m_rules->GetProcessingQuality();
    job.stretch.tuningOffsetCents = m_rules->GetTuningCents();
    job.stretch.formantPreserve = m_rules->IsFormantOn() ? 1 : 0;
    job.stretch.formantValue = m_context.formantValue;

    // The format's own choices (MP3 format, bitrate) come before anything is written.
    job.writer.format = vl4::encode::FormatForPath(path);
    int channels = 2, rate = 44100;
    if (auto probe = vl4::audio::DecodeStream::Open(job.sourceWav)) {
        channels = probe->Info().channels;
        rate = probe->Info().sampleRate;
    }
    if (!vl4::encode::ChooseWriterSettings(this, channels, rate, m_context.faacPath, job.writer)) return;

    // The run goes on its own thread; the window takes no input meanwhile but
    // keeps painting its progress.
    auto progressText = std::make_shared<std::string>();
    se::ExportHooks hooks;
    hooks.makeStages = [](vl4::audio::EffectChain& chain) -> se::StageApplier {
        auto stages = std::make_shared<CExportStages>(&chain);
        return [stages](const se::SegmentSettings& s) { stages->Apply(s.eq, s.vocalLevel); };
    };
    QPointer<CVeltrano4Dlg> self(this);
    hooks.progress = [self, progressText](const std::string& text) {
        if (text == *progressText) return;  // only a changed figure is worth a repaint
        *progressText = text;
        // The worker's text goes to the window's thread as a copy inside the queued call.
        QMetaObject::invokeMethod(self, [self, text] {
            if (self) self->ShowStatusText(text);
        }, Qt::QueuedConnection);
    };

    hooks.stop = &m_stopExport;
    if (m_stopExport) return;
    setEnabled(false);
    m_exporting = true;
    se::ExportResult result;
    QEventLoop wait;
    std::thread worker([&] {
        result = se::RunExport(job, hooks);
        QMetaObject::invokeMethod(&wait, [&wait] { wait.quit(); }, Qt::QueuedConnection);
    });
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    QCoreApplication::sendPostedEvents(this);  // the last progress figure before the result
    m_exporting = false;
    setEnabled(true);

    if (result.ok) {
        OnMessage(WM_EXPORT_DONE, 0, 0);
        return;
    }
    Label(kIdStatusLine)->SetText(se::kExportFailedText);
    if (!result.stopped) ShowMessage(this, kAppTitle, vl4::ui::mb::kOk, "%s", result.error.c_str());
}
