#pragma once
// The "Record" window: records from the default input into a file of the temp
// folder, with pause and resume, the elapsed time and two level meters; the user
// listens to the result and keeps it (into the open song at a chosen place, or
// in another main window) or starts over.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "engine/PreviewPlayer.h"
#include "platform/ui/Messages.h"
#include "songfiles/WavRecorder.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vl4::audio {
class AudioDevice;
class CaptureDevice;
}
namespace vl4::mw {
class CVLRecordLevelMeter;
class VLEditFloat;
}

class CVeltranoRecordDlg : public QDialog, public vl4::ui::MessageHandler {
public:
    // The dialog's controls.
    enum ControlId : int {
        kDestination = 2900,
        kAttributes = 2901,
        kPosition = 2902,
        kPositionEdit = 2903,
        kStart = 2904,
        kPause = 2905,
        kStop = 2906,
        kTime = 2907,
        kLeftMeter = 2908,
        kRightMeter = 2909,
        kPreview = 2910,
        kKeep = 2911,
        kStartOver = 2912,
        kDevices = 2913,
        kLevel = 2914,
        kClose = 2915,
        kRecordAttributes = 2916,
    };

    // The open song's rate and channels, the caller's play position (in: the
    // position now; out: where to insert), the song's length, the recording's
    // path and the caller's flag (out: 1 insert into the song, 0 open in another
    // window). `capture` is the input (the default capture device when null);
    // the preview plays on `previewDevice` (the default output when null).
    CVeltranoRecordDlg(int openRate, int openChannels, double* insertPosition, double songEnd,
                       std::string recordingPath, int* insertFlag, QWidget* parent,
                       std::unique_ptr<vl4::audio::CaptureDevice> capture = {}, float previewVolume = 1.0f,
                       vl4::audio::AudioDevice* previewDevice = nullptr);
    ~CVeltranoRecordDlg() override;

    vl4::ui::LRESULT OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) override;

    void OnStart();
    void OnPause();
    void OnStop();
    void OnPreview();
    void OnKeep();
    void OnStartOver();
    void OnCloseButton();
    // The program ends: the recording stops and is discarded, and the window
    // closes, without a question.
    void EndWithoutQuestions();

    CWavRecorder& Recorder() { return m_recorder; }
    CPreviewPlayer* Preview() const { return preview.get(); }
    bool HasRecording() const { return hasRecording != 0; }

    // The desktop's mixer that the two sound-settings buttons start (empty: none
    // installed, the buttons are disabled), and how it is started.
    static std::string MixerProgram();
    static std::function<bool(const std::string& program, const std::vector<std::string>& args)> startProgram;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildControls();
    void UpdateButtons();
    void UpdateFormatChoices();
    void UpdateAttributesText();
    void OnSelchangeDestination();
    void OnSelchangePosition();
    void OnRecorderNotify(std::uint32_t handle, int shortWrite);
    void OnRecordingDevices();
    void OnRecordLevel();
    bool ConfirmStartOver();
    bool ConfirmDiscard();
    bool CurrentFile() const;
    void SetTimeText(const std::string& text);

    std::string recordingPath;
    int openRate;
    int openChannels;
    double* insertPosition;
    double songEnd;
    int* insertFlag;
    int hasRecording = 0;
    CWavRecorder m_recorder;
    std::unique_ptr<CPreviewPlayer> preview;
    float m_previewVolume;
    vl4::audio::AudioDevice* m_previewDevice;
    double m_callerPosition;

    QComboBox* m_destination = nullptr;
    QComboBox* m_attributes = nullptr;
    QComboBox* m_position = nullptr;
    vl4::mw::VLEditFloat* m_positionEdit = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_stop = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_recordAttributes = nullptr;
    vl4::mw::CVLRecordLevelMeter* m_left = nullptr;
    vl4::mw::CVLRecordLevelMeter* m_right = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_keep = nullptr;
    QPushButton* m_startOver = nullptr;
    QPushButton* m_devices = nullptr;
    QPushButton* m_level = nullptr;
    QPushButton* m_close = nullptr;
};
