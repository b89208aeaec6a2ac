#include "common/ToolHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstring>

#include "common/ConsolePipe.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "platform/sys/Process.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageSink.h"

namespace {

// The number at `pos` read the way the C library's atoi/atof read it: leading
// blanks skipped, as many characters as form a number, 0 when none do.
template <typename T>
T NumberAt(const std::string& text, std::size_t pos) {
    if (pos >= text.size()) return T{};
    const char* p = text.data() + pos;
    const char* end = text.data() + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == '+') ++p;
    T value{};
    auto r = std::from_chars(p, end, value);
    return r.ec == std::errc() ? value : T{};
}

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t b = text.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    std::size_t e = text.find_last_not_of(blanks);
    return text.substr(b, e - b + 1);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string MimeTypeFor(std::uint32_t format) {
    if (format == CF_TEXT) return {};
    if (format == CF_DSPTEXT) return kDspTextMimeType;
    return "application/x-veltrano4-format-" + std::to_string(format);
}

}  // namespace

double ParseConverterDuration(const std::string& output) {
    std::size_t at = output.find("Duration: ");
    if (at == std::string::npos) return 0.0;
    // "Duration: hh:mm:ss.xx": hours 10, minutes 13, seconds 16 characters on.
    int hours = NumberAt<int>(output, at + 10);
    int minutes = NumberAt<int>(output, at + 13);
    double seconds = NumberAt<double>(output, at + 16);
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

int GetMediaDuration(QObject* window, const std::string& converterPath, const std::string& mediaPath,
                     double& seconds, const std::vector<std::string>& inputOptions) {
    if (converterPath.empty() || mediaPath.empty()) return 0;
    // The converter is run directly with the path as one argument; "file:" keeps
    // a name such as "http:x" or "-" from being read as a protocol or a stream.
    CMyConsolePipe pipe(1, window, 0);
    std::vector<std::string> args{converterPath};
    args.insert(args.end(), inputOptions.begin(), inputOptions.end());
    args.insert(args.end(), {"-i", "file:" + mediaPath});
    if (pipe.Create(args) != 0) return 0;
    WaitForConsolePipe(pipe);
    double duration = ParseConverterDuration(pipe.Output());
    if (duration == 0.0) return 0;
    seconds = duration;
    return 1;
}

std::string ConverterErrorText(const std::string& output) {
    std::string text;
    bool afterBanner = false;
    std::size_t pos = 0;
    while (pos < output.size()) {
        std::size_t nl = output.find('\n', pos);
        std::size_t next = nl == std::string::npos ? output.size() : nl + 1;
        std::string line = output.substr(pos, next - pos);
        pos = next;
        // Lines are read back the way a text-mode reader sees them.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
        if (afterBanner) {
            text += line;
        } else if (line.find("built on") != std::string::npos || line.find("built with") != std::string::npos) {
            afterBanner = true;
        }
    }
    if (!afterBanner) {
        // No banner: the converter did not get as far as printing it (or is another
        // build); the whole output is the best account of what went wrong.
        text.clear();
        for (std::size_t i = 0; i < output.size(); ++i)
            if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) text += output[i];
    }
    return text;
}

void ShowConverterError(QWidget* owner, const std::string& tempFolder) {
    std::string path = tempFolder + "/" + kConverterErrorFileName;
    WriteTextFile(path, g_consoleText);
    std::string text = ConverterErrorText(g_consoleText);
    ShowMessage(owner, kAppTitle, vl4::ui::mb::kOk,
                "The conversion command failed.  The output from the converter is:\n\n%s", text.c_str());
}

std::string PlayerArgumentFor(const std::string& mediaPath) {
    std::string path = Trim(mediaPath);
    if (path.empty()) return {};
    if (StartsWithNoCase(path, "http://") || StartsWithNoCase(path, "https://")) return path;
    return "file:" + path;
}

void OpenWithProgram(QWidget*, const std::string& playerPath, const std::string& mediaPath) {
    std::string argument = PlayerArgumentFor(mediaPath);
    if (argument.empty() || playerPath.empty()) return;
    vl4::sys::StartDetached({playerPath, argument});
}

void SetClipboardText(std::uint32_t format, const std::string& text) {
    vl4::ui::ClipboardSink& clipboard = vl4::ui::CurrentClipboard();
    if (format == CF_TEXT) {
        clipboard.SetText(text, {}, {});  // empties the clipboard first
        return;
    }
    // Other formats go beside the plain text already there.
    clipboard.SetText(clipboard.Text({}), MimeTypeFor(format), text);
}

std::string PasteClipFromClipboard(std::uint32_t format) {
    std::string text = vl4::ui::CurrentClipboard().Text(MimeTypeFor(format));
    const std::size_t prefixLength = std::strlen(kClipboardCopyPrefix);
    if (text.compare(0, prefixLength, kClipboardCopyPrefix) == 0) text.erase(0, prefixLength);
    return FileExistsStr(text) ? text : std::string();
}

std::string WriteEmptyWav(const std::string& path) {
    // The temp folder may be shared: the file is made new beside the name and
    // renamed over it, so a link planted at the name is replaced, never followed.
    CReplacingFile out(path);
    if (!out.IsOpen()) return "Was not able to Open the WAVE File for writing (permissions problem?).";
    if (!out.Write(kEmptyWavBytes, sizeof kEmptyWavBytes) || !out.Finish())
        return "Was not able to Write the Empty WAVE data to disk.";
    if (!out.Commit()) return "Was not able to Open the WAVE File for writing (permissions problem?).";
    return "ERROR_NONE";
}
