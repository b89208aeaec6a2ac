#pragma once
// The choices made before a compressed output is written:
// - VeltranoBitrateDlg, "Bitrate": one WMA bitrate (mode 1) or one row of the AAC
//   option table (mode 2), the first row preselected;
// - CMp3FormatDlg, "MP3 Format": bitrate, sample rate and channels of an MP3.
// ChooseWriterSettings asks the one that a format needs; tests answer through
// SetOutputChoiceHook without a window.
#include "encoders/AudioWriter.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;

class VeltranoBitrateDlg : public QDialog {
public:
    static constexpr int kTemplateId = 215;
    static constexpr int kIdCombo = 3630, kIdLabel = 3631;
    static constexpr int kModeWma = 1, kModeAac = 2;

    VeltranoBitrateDlg(int mode, QWidget* parent);
    // OK: the selected row's values; confirmed becomes 1.
    void accept() override;

    int mode;
    const char* aacOptions = nullptr;  // mode 2, after OK
    int bitrate = 0;                   // mode 1: bits per second; mode 2: nominal kbps
    int confirmed = 0;

    QComboBox* Combo() const { return m_combo; }

private:
    QComboBox* m_combo = nullptr;
    QLabel* m_label = nullptr;
};

// Bitrates (kbps) and sample rates (Hz) offered for MP3 output.
inline constexpr int kMp3Kbps[] = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
inline constexpr int kMp3Rates[] = {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
inline constexpr int kMp3DefaultKbps = 192;

class CMp3FormatDlg : public QDialog {
public:
    // `channels` and `sampleRate`: the song's; they are preselected (44,100 Hz when
    // the song's rate is not an MP3 rate), and a mono song offers mono only.
    CMp3FormatDlg(int channels, int sampleRate, QWidget* parent);
    void accept() override;

    vl4::encode::Mp3Settings settings;  // after OK
    int confirmed = 0;

    QComboBox* BitrateBox() const { return m_kbps; }
    QComboBox* RateBox() const { return m_rate; }
    QComboBox* ChannelBox() const { return m_channels; }

private:
    QComboBox* m_kbps = nullptr;
    QComboBox* m_rate = nullptr;
    QComboBox* m_channels = nullptr;
};

namespace vl4::encode {

// Asks what `settings.format` needs (MP3 format, WMA bitrate, AAC row) and fills it in;
// WAV needs nothing. False when the user declines. `aacEncoder` is the FAACExe setting.
bool ChooseWriterSettings(QWidget* parent, int channels, int sampleRate, const std::string& aacEncoder,
                          WriterSettings& settings);

// For tests: answers in place of the dialogs (the settings arrive with the format,
// the encoder path and the defaults filled in); empty restores the dialogs.
using OutputChoiceHook = std::function<bool(WriterSettings& settings)>;
void SetOutputChoiceHook(OutputChoiceHook hook);

}  // namespace vl4::encode
