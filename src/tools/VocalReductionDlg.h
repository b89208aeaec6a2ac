#pragma once
// The vocal-reduction strip: a narrow window without caption, opened under the main
// window's vocal-reduction button, with the level text and a vertical level slider
// (the top is 256, the bottom 0 = off). The level is mixed into playback by a 16-bit
// hook on the playback stream's effect chain (priority 2, before the equaliser) and
// into an export by a float hook on the export stream's chain. The end of each slider
// move is reported to the strip's host (IVocalLevelHost, the main window).
#include "platform/audio/Effects.h"
#include "tools/VocalReductionState.h"

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QSlider;
namespace vl4::tools {
class TrackbarAdapter;
}

// What the vocal-reduction strip tells the window that hosts it, on the window's thread.
class IVocalLevelHost {
public:
    virtual ~IVocalLevelHost() = default;
    // The end of a move of the strip's slider: the level 0..256 now chosen.
    virtual void OnVocalLevelChanged(int level) = 0;
};

class CVocalReductionDlg : public QWidget {
public:
    static constexpr int kTemplateId = 225;
    static constexpr int kIdLabel = 4200, kIdSlider = 4201;
    // Made hidden, as a child tool window of `parent` (the main window).
    CVocalReductionDlg(int level, QWidget* parent);
    ~CVocalReductionDlg() override;
    // Who gets the slider's reports (null: nobody); it must outlive the strip or be unset first.
    void SetHost(IVocalLevelHost* host) { m_host = host; }

    // The playback stream's effect chain (nullptr is ignored); the hook on the old one is taken off.
    void SetChannel(vl4::audio::EffectChain* channel);
    int GetLevel() const { return m_state.GetLevel(); }
    void SetLevel(int level);
    void SetLevelAndRefresh(int level, int displayOnly);
    // The playback hook made ready for `level` and the change that sets it, to be run
    // on the audio thread where it is heard (it only stores the level); empty without a
    // stream. SetLevelAndRefresh then shows it.
    std::function<void()> LevelChange(int level);
    void RefreshFromLevel();
    void Refresh(int displayOnly);
    // Export: the float hook on `channel` with `level` (0 or below takes it off).
    void ApplyToExportChannel(vl4::audio::EffectChain* channel, int level);
    void RemoveExportDSP(vl4::audio::EffectChain* channel);

    // Places the strip's top-left corner at (button's left - 2, button's bottom) in screen
    // coordinates and shows it.
    void ShowUnder(const QRect& buttonScreenRect);

    CVocalReductionState& State() { return m_state; }
    QSlider* Slider() const { return m_slider; }
    QString LabelText() const;
    // A slider notification as a user move gives it.
    void OnSliderNotify(int code);

private:
    void SyncWidgets();
    void PublishLevels();
    CVocalReductionState m_state;
    IVocalLevelHost* m_host = nullptr;
    QLabel* m_label = nullptr;
    QSlider* m_slider = nullptr;
    vl4::audio::EffectChain* m_playbackChain = nullptr;
    vl4::audio::StageId m_hPlaybackDsp = vl4::audio::kNoStage;
    vl4::audio::StageId m_hExportDsp = vl4::audio::kNoStage;
    vl4::audio::EffectChain* m_exportChain = nullptr;
    bool m_syncing = false;
    bool m_switching = false;
    // The levels the hooks mix with, shared with them.
    std::shared_ptr<std::atomic<int>> m_playbackLevel = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> m_exportLevel = std::make_shared<std::atomic<int>>(0);
};
