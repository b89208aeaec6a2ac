/*
 * Runs the external converter as a child process behind a progress window and turns its console
 * output into a moving bar. Run probes the input's length, starts the child and pumps messages;
 * the output comes back through OnMessage to UpdateProgress, which takes the latest time and
 * scales it against that length. Cancel, Escape and the close box only set the shared
 * importCancelRequested flag, which Run's loop watches and Run sets back to 0.
 * ExtractAudioFromVideo wraps one run and judges success by the output file, not by Run's result.
 */
#include "songfiles/VideoImport.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "common/ConsolePipe.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/Tokenizer.h"
#include "common/ToolHelpers.h"
#include "platform/audio/DecodeStream.h"

int importCancelRequested = 0;

namespace {

// One number at p, in the C locale whatever the program's locale; p moves past it.
bool ReadNumber(const char*& p, const char* end, double& value) {
    // from_chars skips no leading blanks and takes no plus sign, but it does accept "inf" and
    // "nan", hence the isfinite test. On failure p and the caller's position stay where they were.
    const auto r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(value)) return false;
    p = r.ptr;
    return true;
}

}  // namespace

double ParseImportProgressSeconds(const std::string& piece) {
    const std::size_t at = piece.find(" time=");
    if (at == std::string::npos) return 0.0;
    const char* p = piece.data() + at + 6;
    const char* end = piece.data() + piece.size();
    // The sign is taken from the text because the hours of "-00:00:01.50" read as -0.0, which
    // compares equal to zero and would lose it.
    const bool negative = p < end && *p == '-';
    double value = 0.0;
    if (!ReadNumber(p, end, value)) return 0.0;
    if (p < end && *p == ':') {
        // Hours, minutes and seconds, as the converter prints them today.
        double minutes = 0.0, seconds = 0.0;
        ++p;
        // Both colons are required: "01:30" gives 0.0 rather than a guess at which fields are
        // meant.
        if (!ReadNumber(p, end, minutes) || p >= end || *p != ':') return 0.0;
        ++p;
        if (!ReadNumber(p, end, seconds)) return 0.0;
        if (minutes < 0.0 || seconds < 0.0) return 0.0;
        // "00:01:42.50" gives 0 + 60 + 42.5 = 102.5. The hours go in without their sign so that
        // all three parts add up before the whole is negated: "-01:00:30" is -3630, not -3570.
        value = std::fabs(value) * 3600.0 + minutes * 60.0 + seconds;
        if (negative) value = -value;
    }
    if (value >= 1e10) return 0.0;
    return value;
}

std::string ImportProgressText(double current, double duration) {
    char text[96];
    std::snprintf(text, sizeof text, "%2.1f of %2.1f Seconds", current, duration);
    return text;
}

int ImportProgressPosition(double current, double duration) {
    // Without a length there is nothing to divide by, so the bar shows full.
    if (duration <= 0.0) return 10000;
    const double v = current / duration * 10000.0;
    // The bar's own range keeps a time past the probed length at its end.
    if (!(v < 10000.0)) return 10000;
    // Truncates: 45 of 180 seconds gives 2500. The test above also catches a NaN, which could not
    // be cast to int.
    return static_cast<int>(v);
}

std::vector<std::string> ImportCommandArguments(const std::string& converter, const std::string& input,
                                                const std::string& options, const std::string& output) {
    std::vector<std::string> args{converter, "-nostdin", "-y"};
    // The converter applies options to the file named after them, so the limits must stand before
    // "-i" and the caller's options between input and output.
    const std::vector<std::string> limits = vl4::audio::ConverterInputLimits();
    args.insert(args.end(), limits.begin(), limits.end());
    args.insert(args.end(), {"-i", "file:" + input});
    CStringTokens tokens(options);
    for (std::size_t i = 0; i < tokens.Count(); ++i) args.push_back(tokens.Token(i));
    args.push_back("file:" + output);
    return args;
}

// ------------------------------------------------------------------ the window

VideoImportProgressDlg::VideoImportProgressDlg(int mode, std::string caption_, std::string label_, std::string line_,
                                               std::string inputFile_, std::string outputFile_, std::string converter_,
                                               std::string ffmpegOptions_, QWidget* parent)
    : QDialog(parent),
      m_mode(mode),
      caption(std::move(caption_)),
      label(std::move(label_)),
      line(std::move(line_)),
      inputFile(std::move(inputFile_)),
      outputFile(std::move(outputFile_)),
      converter(std::move(converter_)),
      ffmpegOptions(std::move(ffmpegOptions_)) {
    setWindowTitle(QStringLiteral("PROGRESS"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_label = new QLabel(QStringLiteral("Downloading:"), this);
    m_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_line = new QLabel(this);
    m_line->setMinimumWidth(340);
    // With the Ignored policy a long path cannot widen the window; Run shortens the text to the
    // minimum width set here.
    m_line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_label);
    top->addWidget(m_line, 1);
    layout->addLayout(top);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_progressText = new QLabel(this);
    m_progressText->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_progressText);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [] { importCancelRequested = 1; });
}

VideoImportProgressDlg::~VideoImportProgressDlg() { delete pipe; }

long VideoImportProgressDlg::ChildProcessId() const { return pipe && !pipe->IsFinished() ? pipe->ChildProcessId() : 0; }

// Escape and the close box act as Cancel: the run is never left behind.
void VideoImportProgressDlg::reject() { importCancelRequested = 1; }

void VideoImportProgressDlg::closeEvent(QCloseEvent* event) {
    importCancelRequested = 1;
    // Accepting the event would close the window while Run is still looping; Run hides it itself
    // once the converter has ended.
    event->ignore();
}

int VideoImportProgressDlg::Run() {
    if (parentWidget()) {
        adjustSize();
        const QRect p = parentWidget()->window()->frameGeometry();
        move(p.center() - rect().center());
    }
    double seconds = 0.0;
    // If the probe fails, durationSeconds keeps its initial 1.0, and the bar is full from the
    // first second on.
    if (GetMediaDuration(this, converter, inputFile, seconds, vl4::audio::ConverterInputLimits()) == 1) durationSeconds = seconds;
    setWindowTitle(QString::fromStdString(caption));
    m_label->setText(QString::fromStdString(label));
    const QString full = QString::fromStdString(line);
    m_line->setToolTip(full);
    m_line->setText(QFontMetrics(m_line->font()).elidedText(full, Qt::ElideMiddle, m_line->minimumWidth()));
    m_bar->setRange(0, 10000);
    m_bar->setValue(0);
    show();
    // An output left from before must go, or the caller's check for the file would take it for the
    // result of this run.
    std::remove(outputFile.c_str());

    delete pipe;
    pipe = new CMyConsolePipe(1, this, 0);
    // Any result but 0 means no child to wait for: the loop is skipped and Run still returns 1,
    // leaving the caller to find that no output exists.
    if (pipe->Create(ImportCommandArguments(converter, inputFile, ffmpegOptions, outputFile)) == 0) {
        while (!pipe->IsFinished() && importCancelRequested == 0) {
            PumpMessages();
            // Tested again because pumping may have delivered the Cancel click or the end of the
            // child; then there is no point in sleeping.
            if (!pipe->IsFinished() && importCancelRequested == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The flag is tested after the loop too, so a Cancel that arrives just as the converter
    // finishes still counts and the output is deleted.
    int result = 1;
    if (importCancelRequested != 0) {
        // Only this import's converter is ended; a partial output never stays.
        pipe->EndChild(3000);
        // The order matters: the child is waited for and its pending messages are pumped before
        // the file is removed, so that it cannot go on writing the output afterwards.
        WaitForConsolePipe(*pipe);
        PumpMessagesTimes(100);
        std::remove(outputFile.c_str());
        importCancelRequested = 0;
        result = 0;
    }
    hide();
    setResult(result);
    return result;
}

vl4::ui::LRESULT VideoImportProgressDlg::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM) {
    // wParam carries a pointer to zero-terminated text; the conversion to std::string copies it
    // for the call.
    if (msg == WM_CONSOLEOUTPUT && wParam != 0) UpdateProgress(reinterpret_cast<const char*>(wParam));
    return 0;
}

void VideoImportProgressDlg::UpdateProgress(const std::string& piece) {
    // One read of the pipe may hold several of the converter's progress lines
    // (each ends in a carriage return); the last time among them is the latest.
    double latest = 0.0;
    for (std::size_t start = 0; start < piece.size();) {
        std::size_t end = piece.find_first_of("\r\n", start);
        if (end == std::string::npos) end = piece.size();
        const double seconds = ParseImportProgressSeconds(piece.substr(start, end - start));
        if (seconds > 0.0) latest = seconds;
        // Steps past the separator. With none left, end is the size, so start passes it and the
        // loop ends; the empty stretch inside "\r\n" parses as 0.0 and is ignored.
        start = end + 1;
    }
    currentSeconds = latest;
    // Output without a time, such as the converter's opening lines, leaves the bar and text as
    // they were.
    if (currentSeconds <= 0.0) return;
    m_bar->setValue(ImportProgressPosition(currentSeconds, durationSeconds));
    m_progressText->setText(QString::fromStdString(ImportProgressText(currentSeconds, durationSeconds)));
    if (onProgress) onProgress();
}

int ExtractAudioFromVideo(QWidget* owner, const std::string& appTitle, const std::string& converter,
                          const std::string& ffmpegOptions, const std::string& inputFile,
                          const std::string& outputFile, const std::string& tempFolder) {
    int result = 0;
    {
        // The inner block destroys the window before any message box below is shown.
        VideoImportProgressDlg dlg(0, "Extracting Audio From Video", "Importing:", "Saving to \"" + outputFile + "\"",
                                   inputFile, outputFile, converter, ffmpegOptions, owner);
        result = dlg.Run();
    }
    if (result == 0) {
        ShowMessage(owner, appTitle.c_str(), vl4::ui::mb::kOk, "Import cancelled.");
        return 0;
    }
    if (FileExists(outputFile)) return 1;
    ShowConverterError(owner, tempFolder);
    return 0;
}
