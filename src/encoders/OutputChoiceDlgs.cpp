/*
 * Asks the user for the encoder options of a compressed output and stores them in the writer
 * settings. ChooseWriterSettings first fills in what needs no question, then calls the installed
 * hook or runs the modal dialog for the format. A dialog copies its selection into public fields
 * in accept, and these are read only after exec reports acceptance, so a cancelled dialog passes
 * nothing back.
 */
#include "encoders/OutputChoiceDlgs.h"

#include "aacenc/AacQualityTable.h"
#include "encoders/WmaWriter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace {

// QDialog::accept is virtual, so OK runs the override of the dialog that is passed in, and its
// fields are filled before the dialog closes.
QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QString Kbps(int kbps) { return QString::asprintf("%d kbps", kbps); }

// Built at the first call, so it exists however early a hook is set. An empty function means that
// the dialogs are used.
vl4::encode::OutputChoiceHook& Hook() {
    static vl4::encode::OutputChoiceHook hook;
    return hook;
}

}  // namespace

VeltranoBitrateDlg::VeltranoBitrateDlg(int mode, QWidget* parent) : QDialog(parent), mode(mode) {
    setWindowTitle(QStringLiteral("Bitrate"));
    m_label = new QLabel(QStringLiteral("Please choose the output bitrate:"), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("3630"));
    if (mode == kModeWma) {
        // The label is in kbps but the item keeps bits per second: 128000 shows as "128 kbps".
        for (int bps : vl4::encode::kWmaBitrates) m_combo->addItem(Kbps(bps / 1000), bps);
    } else {
        for (const AacQualityRow& row : kAacQualityTable) m_combo->addItem(Kbps(row.kbps), row.kbps);
    }
    m_combo->setCurrentIndex(0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_combo);
    layout->addWidget(OkCancel(this));
    m_combo->setFocus();
}

void VeltranoBitrateDlg::accept() {
    const int row = m_combo->currentIndex();
    if (row < 0) return;  // nothing to choose
    if (mode == kModeWma) {
        bitrate = m_combo->itemData(row).toInt();
    } else {
        // The rows were added in table order, so the combo index is also the table index; sorting
        // or filtering the list would break this. aacOptions points at the table's text and is not
        // a copy.
        bitrate = kAacQualityTable[row].kbps;
        aacOptions = kAacQualityTable[row].options;
    }
    confirmed = 1;
    QDialog::accept();
}

CMp3FormatDlg::CMp3FormatDlg(int channels, int sampleRate, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("MP3 Format"));
    m_kbps = new QComboBox(this);
    for (int kbps : kMp3Kbps) m_kbps->addItem(Kbps(kbps), kbps);
    // The position of the default in the list: 192 is the fourth entry, so the index is 3.
    // kMp3DefaultKbps has to stay in kMp3Kbps for a row to be selected.
    m_kbps->setCurrentIndex(static_cast<int>(std::find(std::begin(kMp3Kbps), std::end(kMp3Kbps), kMp3DefaultKbps) -
                                             std::begin(kMp3Kbps)));
    m_rate = new QComboBox(this);
    for (int rate : kMp3Rates) m_rate->addItem(QString::asprintf("%d Hz", rate), rate);
    // A song at 22050 Hz keeps its rate and one at 96000 Hz gets 44100, so findData below has a
    // row to find.
    const int wanted = std::find(std::begin(kMp3Rates), std::end(kMp3Rates), sampleRate) != std::end(kMp3Rates)
                           ? sampleRate
                           : 44100;
    m_rate->setCurrentIndex(m_rate->findData(wanted));
    m_channels = new QComboBox(this);
    if (channels >= 2) m_channels->addItem(QStringLiteral("Stereo"), 2);
    m_channels->addItem(QStringLiteral("Mono"), 1);
    m_channels->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please choose the MP3 format:"), this));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Bitrate:"), m_kbps);
    form->addRow(QStringLiteral("Sample rate:"), m_rate);
    form->addRow(QStringLiteral("Channels:"), m_channels);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    m_kbps->setFocus();
}

void CMp3FormatDlg::accept() {
    settings.kbps = m_kbps->currentData().toInt();
    settings.sampleRate = m_rate->currentData().toInt();
    settings.channels = m_channels->currentData().toInt();
    confirmed = 1;
    QDialog::accept();
}

namespace vl4::encode {

void SetOutputChoiceHook(OutputChoiceHook hook) { Hook() = std::move(hook); }

bool ChooseWriterSettings(QWidget* parent, int channels, int sampleRate, const std::string& aacEncoder,
                          WriterSettings& settings) {
    settings.aac.encoderPath = aacEncoder;
    // Option text that is already set is kept; otherwise the first row applies, the same one that
    // the dialog preselects.
    if (settings.aac.options.empty()) settings.aac.options = kAacQualityTable[0].options;
    // Set on every call, so a value left from an earlier format does not carry over.
    settings.aac.mp4Container = settings.format == OutputFormat::Mp4;
    if (settings.format == OutputFormat::Wav) return true;
    // WAV has returned by now, so a hook is not asked about it. A false from the hook counts as
    // the user declining.
    if (Hook()) return Hook()(settings);
    switch (settings.format) {
        case OutputFormat::Mp3: {
            CMp3FormatDlg dlg(channels, sampleRate, parent);
            if (dlg.exec() != QDialog::Accepted) return false;
            settings.mp3 = dlg.settings;
            return true;
        }
        case OutputFormat::Wma: {
            VeltranoBitrateDlg dlg(VeltranoBitrateDlg::kModeWma, parent);
            if (dlg.exec() != QDialog::Accepted) return false;
            settings.wma.bitrate = dlg.bitrate;
            return true;
        }
        case OutputFormat::Aac:
        case OutputFormat::Mp4: {
            VeltranoBitrateDlg dlg(VeltranoBitrateDlg::kModeAac, parent);
            if (dlg.exec() != QDialog::Accepted) return false;
            settings.aac.options = dlg.aacOptions;
            return true;
        }
        case OutputFormat::Wav:
            break;
    }
    return true;
}

}  // namespace vl4::encode
