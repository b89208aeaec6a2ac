#pragma once
// "Note Finder": plays one short, sample-exact segment of the song again and again
// (or once) so that a single note can be picked out. It plays the working WAV file
// from a stream of its own on the output device, at normal speed and pitch; a
// position sync at the segment's end jumps back to its start at mixing time, so the
// repetitions join without a gap. Positions are frames of the stream that is played
// (16-bit), whatever the file's own sample format.
#include "platform/audio/OutputStream.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QSlider;
namespace vl4::audio {
class AudioDevice;
}

class CVeltranoNoteFinderDlg : public QDialog {
public:
    static constexpr int kTemplateId = 228;
    static constexpr int kIdStartSeconds = 4400, kIdStartSamples = 4401, kIdDurationSeconds = 4402,
                         kIdDurationSamples = 4403, kIdSlider = 4404, kIdAutoRepeat = 4405;

    // Made hidden. The stream is made on `device` (the process's default device when null).
    explicit CVeltranoNoteFinderDlg(QWidget* parent = nullptr, vl4::audio::AudioDevice* device = nullptr);
    ~CVeltranoNoteFinderDlg() override;

    void SetSampleRate(int rate);
    void SetStartTime(double seconds);
    void SetDuration(double seconds);
    double GetDuration() const { return m_duration; }
    // Opens the file and starts the segment; 0 (and no stream) when it cannot be opened.
    int LoadFile(const std::string& path);
    void FreeStream();
    void RestartLoop();
    void SetAutoRepeat(bool on);

    // What Close and the close box do: end note-finder mode in the main window
    // (CVeltrano4Dlg::OnNoteFinderOff, which frees the stream and hides this window).
    // Without a handler the window frees its stream and hides itself.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }

    int SampleRate() const { return m_sampleRate; }
    int StartFrame() const { return m_startFrame.load(); }
    int DurationFrames() const { return m_durationFrames; }
    vl4::audio::FileStream* Stream() const { return m_stream.get(); }
    QLineEdit* Box(int id) const;
    QSlider* DurationSlider() const { return m_slider; }
    QCheckBox* AutoRepeatBox() const { return m_autoRepeatBox; }
    // A slider notification as a user move gives it.
    void OnSliderNotify(int code);

    void reject() override;  // Close

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ShowDuration();
    void SyncProc(vl4::audio::FileStream* s);  // the audio thread, at the segment's end
    void EndMode();

    vl4::audio::AudioDevice* m_device;
    int m_sampleRate = 44100;
    double m_start = 0.0;
    std::atomic<int> m_startFrame{0};
    double m_duration = 0.0;
    int m_durationFrames = 0;
    std::unique_ptr<vl4::audio::FileStream> m_stream;
    vl4::audio::SyncId m_endSync = 0;
    std::atomic<int> m_frameBytes{0};
    std::atomic<int> m_autoRepeat{1};
    QLineEdit* m_boxes[4] = {};
    QSlider* m_slider = nullptr;
    QCheckBox* m_autoRepeatBox = nullptr;
    std::function<void()> m_onClose;
    bool m_syncing = false;
};
