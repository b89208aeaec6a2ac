/*
 * Rips one CD track into one audio file behind a modal window. Run() settles the question of an
 * existing destination and enters exec(); a timer then starts OnRip(), which settles the encoder
 * settings, opens the track and the writer, and starts a reading and a writing thread joined by a
 * CBlockPipe. Meanwhile a nested event loop keeps the window alive until the writing thread quits
 * it. Cancelling only raises cancelRequested and m_stop, and the dialog ends through End() after
 * both threads are joined. The settings chosen stay in the shared RipSession, so later tracks are
 * not asked again.
 */
#include "songfiles/RipTrackProgressDlg.h"

#include "common/BlockPipe.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "encoders/OutputChoiceDlgs.h"
#include "platform/cd/CdDisc.h"
#include "platform/cd/TrackReader.h"
#include "platform/sys/EndSignals.h"
#include "songfiles/CdTrackNames.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <QEventLoop>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace vl4::rip {

namespace {
struct FormatRow {
    const char* entry;
    const char* extension;
};
// Indexed by FormatIndex, so the rows must stay in that enum's order.
constexpr FormatRow kFormats[kFormatCount] = {
    {"WAV (*.wav)", ".wav"},
    {"MPEG-Layer 3 (*.mp3)", ".mp3"},
    {"Advanced Audio Coding (*.aac)", ".aac"},
    {"MPEG-4 (*.mp4)", ".mp4"},
    {"MP4 Audio (*.m4a)", ".m4a"},
    {"Windows Media (*.wma)", ".wma"},
};

// MP4 and M4A share one writer and differ only in their extension.
encode::OutputFormat WriterFormat(int formatIndex)
{
    switch (formatIndex) {
    case kFormatWav: return encode::OutputFormat::Wav;
    case kFormatMp3: return encode::OutputFormat::Mp3;
    case kFormatAac: return encode::OutputFormat::Aac;
    case kFormatMp4:
    case kFormatM4a: return encode::OutputFormat::Mp4;
    default: return encode::OutputFormat::Wma;
    }
}

// Returned by reference so that SetBlockHook can assign to it; it stays empty until then, which
// OnRip tests before each call.
VeltranoRipTrackProgressDlg::BlockHook& Hook()
{
    static VeltranoRipTrackProgressDlg::BlockHook hook;
    return hook;
}

constexpr const char kOverwriteCaption[] = "Overwrite?";
constexpr const char kOverwriteText[] = "The destination file already exists:\n\n\t%s\n\nDo you want to overwrite it?";
// The two status texts use QString's %1, while the message texts use printf forms; the two kinds
// cannot be swapped.
constexpr const char kOpeningText[] = "Opening track: %1";
constexpr const char kSavingText[] = "Saving: %1";
constexpr const char kCantOpenTrack[] = "Can't open track %s";
constexpr const char kCantCreateFile[] = "Can't create file whose path is:\n\n\t%s";
constexpr const char kSaveError[] = "There was an error when saving the audio:\n\n   %d - %s\n\nSorry, can't continue.";
constexpr const char kMp3NotAvailable[] =
    "Could not start the encoder.  Error code was %d - format not available.\n\nOne possible solution: Try a Sample "
    "Rate that is the same as CDs (44,100Hz)";
constexpr const char kEncoderNotStarted[] = "Could not start the encoder.  Error code was %d";
constexpr const char kWmaNotStarted[] = "Could not start the encoder.  Error code was %d [%d]";
constexpr const char kReadFailed[] = "The track could not be read:\n\n\t%s\n\nIts unfinished file was not kept.";
constexpr const char kTrackFailed[] = "%s\n\nThe track %s was not ripped; its unfinished file was not kept.";
}  // namespace

const char* FormatEntry(int formatIndex)
{
    // An index out of range, such as -1 or 6, gives the WMA row, in step with the default of
    // WriterFormat.
    return formatIndex >= 0 && formatIndex < kFormatCount ? kFormats[formatIndex].entry : kFormats[kFormatWma].entry;
}

const char* FormatExtension(int formatIndex)
{
    return formatIndex >= 0 && formatIndex < kFormatCount ? kFormats[formatIndex].extension
                                                          : kFormats[kFormatWma].extension;
}

}  // namespace vl4::rip

using namespace vl4;
namespace mb = vl4::ui::mb;

void VeltranoRipTrackProgressDlg::SetBlockHook(BlockHook hook) { rip::Hook() = std::move(hook); }

VeltranoRipTrackProgressDlg::VeltranoRipTrackProgressDlg(std::string source_, std::string destination_,
                                                         int formatIndex_, int overwrite_, rip::RipSession* session,
                                                         QWidget* parent)
    : QDialog(parent),
      source(std::move(source_)),
      destination(std::move(destination_)),
      formatIndex(formatIndex_),
      overwrite(overwrite_),
      m_session(session)
{
    setWindowTitle("Rip Track Progress");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_status = new QLabel("Saving:", this);
    m_status->setAlignment(Qt::AlignCenter);
    // A path may hold characters such as < or &, which must not be taken for rich text.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setMinimumWidth(420);
    m_progressText = new QLabel("100%", this);
    m_progressText->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton("Cancel", this);
    layout->addWidget(m_status);
    layout->addWidget(m_progressText);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // cancelRequested is a plain int for the window's thread; m_stop is its atomic twin, which the
    // ripping threads may read.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        cancelRequested = 1;
        m_stop.store(true);
    });
}

VeltranoRipTrackProgressDlg::~VeltranoRipTrackProgressDlg() = default;

int VeltranoRipTrackProgressDlg::Run()
{
    QWidget* owner = parentWidget();
    // The owner is the parent here, because this dialog is not on screen yet. Any answer but Yes
    // leaves the file alone, and No is the default button.
    if (!overwrite && FileExistsStr(destination)) {
        if (ShowMessage(owner, rip::kOverwriteCaption, mb::kYesNo | mb::kDefButton2, rip::kOverwriteText,
                        destination.c_str()) != mb::kIdYes)
            return mb::kIdOk;  // skipped: the rip goes on with the next track
    }
    m_bar->setRange(0, 1000);
    // The timer fires only once exec() runs its event loop. Calling OnRip() directly would let an
    // early End() come before exec(), which would then open a window with nothing left to close
    // it.
    QTimer::singleShot(0, this, [this] { OnRip(); });
    return exec();
}

// The base class is not called: it would end exec() while OnRip() is still running with threads
// that use its local variables.
void VeltranoRipTrackProgressDlg::reject()
{
    // Escape and the window's close button mean Cancel: the writer stops after its block.
    cancelRequested = 1;
    m_stop.store(true);
}

void VeltranoRipTrackProgressDlg::closeEvent(QCloseEvent* e)
{
    cancelRequested = 1;
    m_stop.store(true);
    e->ignore();
}

void VeltranoRipTrackProgressDlg::End(int result) { done(result); }

void VeltranoRipTrackProgressDlg::OnRip()
{
    QWidget* owner = this;
    const char* title = m_session->appTitle.c_str();
    const encode::OutputFormat format = rip::WriterFormat(formatIndex);
    m_status->setText(QString(rip::kOpeningText).arg(QString::fromStdString(source)));
    m_progressText->setText("---");
    repaint();

    // The bitrate of AAC, MP4, M4A and WMA is asked before the track is opened,
    // the MP3 format after; once per rip either way.
    auto choose = [&]() {
        if (m_session->chosen || format == encode::OutputFormat::Wav) return true;
        // Works on a copy, so a cancelled question leaves the session's settings unchanged.
        encode::WriterSettings s = m_session->settings;
        s.format = format;
        if (!encode::ChooseWriterSettings(this, cd::kChannels, cd::kSampleRate, m_session->aacEncoder, s))
            return false;
        // The choice is not tied to a format, so one session must serve one format. In a rip of
        // three M4A tracks the first asks, and the other two find chosen set.
        m_session->settings = s;
        m_session->chosen = true;
        return true;
    };
    if (format != encode::OutputFormat::Mp3 && !choose()) return End(mb::kIdCancel);

    auto reader = cd::TrackReader::Open(source);
    if (!reader) {
        ShowMessage(owner, title, mb::kOk, rip::kCantOpenTrack, source.c_str());
        return End(mb::kIdCancel);
    }
    if (format == encode::OutputFormat::Mp3 && !choose()) return End(mb::kIdCancel);

    encode::WriterSettings settings = m_session->settings;
    settings.format = format;
    settings.aac.encoderPath = m_session->aacEncoder;
    // True for both MP4 and M4A, since WriterFormat maps them to the same value.
    settings.aac.mp4Container = format == encode::OutputFormat::Mp4;
    auto writer = encode::CreateAudioWriter(settings);
    if (!writer->Open(destination, cd::kSampleRate, cd::kChannels)) {
        const int code = writer->ErrorCode();
        // The result decides about the remaining tracks: WAV and MP3 stop the whole rip, the
        // others go on.
        switch (format) {
        case encode::OutputFormat::Wav:
            ShowMessage(owner, title, mb::kOk, rip::kCantCreateFile, destination.c_str());
            return End(mb::kIdCancel);
        case encode::OutputFormat::Mp3:
            if (code == encode::kErrorNotAvailable) ShowMessage(owner, title, mb::kOk, rip::kMp3NotAvailable, code);
            else if (code == encode::kErrorCreate) ShowMessage(owner, title, mb::kOk, "%s", writer->Error().c_str());
            else ShowMessage(owner, title, mb::kOk, rip::kEncoderNotStarted, code);
            return End(mb::kIdCancel);
        case encode::OutputFormat::Wma:
            ShowMessage(owner, title, mb::kOk, rip::kWmaNotStarted, code, settings.wma.bitrate);
            return End(mb::kIdOk);
        default:  // AAC, MP4, M4A: the rip goes on with the next track
            ShowMessage(owner, title, mb::kOk, "%s", writer->Error().c_str());
            return End(mb::kIdOk);
        }
    }

    // The track is read and written on a thread of its own, in runs of
    // sectors; the window shows the progress ten times a second and keeps
    // its Cancel button working meanwhile.
    const std::uint64_t length = reader->LengthBytes();
    enum class Failure { None, Read, Write };
    // The window polls position and written during the rip, so they are atomic. failure and error
    // are plain because the window reads them only after joining the worker.
    struct Run {
        std::atomic<std::uint64_t> position{0};
        std::atomic<bool> written{false};
        Failure failure = Failure::None;
        int error = 0;
    } run;
    m_stop = cancelRequested != 0;
    bool first = true;
    auto showProgress = [&] {
        // Until a block is written the window keeps its opening text.
        if (!run.written.load()) return;
        if (first) {
            m_status->setText(QString(rip::kSavingText).arg(QString::fromStdString(destination)));
            first = false;
        }
        const rip::RipProgress p = rip::ProgressOf(run.position.load(), length);
        m_progressText->setText(QString::fromStdString(p.text));
        m_bar->setValue(p.bar);
    };
    QEventLoop loop;
    const BlockHook hook = rip::Hook();
    // Two threads: one reads the disc a few runs ahead, the other writes.
    std::atomic<bool> readFailed{false};
    // A block is 32 * 2352 = 75264 bytes, a whole number of 4-byte stereo frames (18816).
    CBlockPipe pipe(kBlockBytes);
    // A Cancel or an end signal stops the read between sectors.
    const auto stopped = [this] { return m_stop.load() || sys::EndSignalArrived().load(); };
    reader->SetStop(stopped);
    std::thread readerThread([&] {
        while (std::vector<char>* block = pipe.Free()) {
            const std::int64_t got = reader->Read(block->data(), block->size());
            // A negative result during a stop is not reported as a read failure.
            if (got < 0 && !stopped()) readFailed.store(true);
            if (!pipe.Filled(block, got)) break;
        }
    });
    std::thread worker([&] {
        std::uint64_t position = 0;
        while (const CBlockPipe::Block* block = pipe.Next()) {
            // Checked before writing, so blocks read ahead of a Cancel are dropped.
            if (m_stop.load()) break;
            if (!writer->WritePcm16(reinterpret_cast<const std::int16_t*>(block->bytes->data()),
                                    static_cast<std::size_t>(block->size) / 4)) {
                // errno belongs to this thread and later calls may change it, so it is saved at
                // once for the message.
                run.error = errno;
                run.failure = Failure::Write;
                break;
            }
            position += static_cast<std::uint64_t>(block->size);
            pipe.Done();
            // Stored before written is set, so that the first progress shown already counts this
            // block.
            run.position.store(position);
            run.written.store(true);
            if (hook) {
                // A test watches every block: the rip waits for it.
                QMetaObject::invokeMethod(
                    this, [&] {
                        // Runs on the window's thread while the worker is blocked, so the window
                        // must be in an event loop and must not be joining the worker yet. A
                        // Cancel made by the hook takes effect before the next block.
                        showProgress();
                        hook(*this);
                        if (cancelRequested) m_stop.store(true);
                    },
                    Qt::BlockingQueuedConnection);
            }
        }
        // Reached on every way out of the loop, so that the reader does not wait for a writer that
        // has left.
        pipe.Stop();
        // Queued, so the quit is not lost even when the worker ends before loop.exec() begins.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
        showProgress();
        // Passes on a cancelRequested that was set directly, without the button.
        if (cancelRequested) m_stop.store(true);
    });
    tick.start(100);
    loop.exec();
    worker.join();
    readerThread.join();
    // A write failure takes precedence; both values are final only after the joins.
    if (run.failure == Failure::None && readFailed.load()) run.failure = Failure::Read;
    tick.stop();
    // Shows the blocks written since the last tick.
    showProgress();

    const bool failed = run.failure != Failure::None;
    if (run.failure == Failure::Read) {
        ShowMessage(owner, title, mb::kOk, rip::kReadFailed, source.c_str());
    } else if (run.failure == Failure::Write) {
        // For WAV the saved errno explains the failure; the other formats use the writer's own
        // text.
        if (format == encode::OutputFormat::Wav)
            ShowMessage(owner, title, mb::kIconError | mb::kSystemModal, rip::kSaveError, run.error,
                        std::strerror(run.error));
        else
            ShowMessage(owner, title, mb::kOk, rip::kTrackFailed, writer->Error().c_str(), source.c_str());
    }
    // A cancelled track keeps what was ripped of it, as a complete file; one
    // that an end signal cut short is no rip the user asked to keep.
    const bool cutShort = sys::EndSignalArrived().load() && run.position.load() < length;
    // A Cancel after 10 blocks finishes a file of 752640 audio bytes, while an end signal at that
    // point aborts it. If the signal comes after the last block, position equals length and the
    // file is finished.
    if (failed || cutShort) writer->Abort();
    else if (!writer->Finish())
        ShowMessage(owner, title, mb::kOk, rip::kTrackFailed, writer->Error().c_str(), source.c_str());
    m_progressText->setText("Done!");
    // A read, write or finish failure alone still gives IDOK, so the next track is tried.
    End(cancelRequested || sys::EndSignalArrived().load() ? mb::kIdCancel : mb::kIdOk);
}
