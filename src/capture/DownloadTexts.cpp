/*
 * Turns raw download figures such as byte counts, rates and milliseconds into the short texts,
 * percentages and pauses a download needs. A text starts as a pattern from one constant table; the
 * formatting functions choose the pattern by the size of the value, render the number and merge
 * the two through FillIn. Longer texts are put together from shorter finished ones. The sums guard
 * their divisions against zero, and no function keeps state between calls.
 */
#include "capture/DownloadTexts.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

namespace vl4::capture {

namespace {

struct Entry {
    int id;
    const char* text;
};

constexpr Entry kStrings[] = {
    {27308, "%1 from %2"},
    {27309, "Connected to %1"},
    {27310, "Resolving name: %1"},
    {27311, "Resolved name to %1"},
    {27312, "Connecting to %1"},
    {27313, "Redirecting to %1"},
    {27314, "Getting file information"},
    {27316, "An error occurred while attempting to download the file, Error:%1"},
    {27317, "An error occurred connecting to the server, Error:%1"},
    {27318, "Failed to receive a valid response from the server, Error:%1"},
    {27319, "Failed to receive a valid HTTP response from the server, Response Code:%1"},
    {27320, "An error occurred while downloading the file, Error:%1"},
    {27321, "%1% of %2 Completed"},
    {27322, "Retrieving the file"},
    {27323, "%1 of %2"},
    {27324, "%1 sec"},
    {27325, "%1 min"},
    {27326, "%1 min %2 sec"},
    {27327, "%1 Bytes"},
    {27328, "%1 KB"},
    {27329, "%1 MB"},
    {27330, "%1 (%2 copied)"},
    {27331, "%1 Bytes/Sec"},
    {27332, "%1 KB/Sec"},
    {27333, "The file '%1' already exists.\nDo you want to replace it?"},
    {27334, "An error occured while opening the file to be downloaded, Error:%1"},
    {27335, "Aborting transfer"},
    {27336, "An error occurred while seeking to the end of the file to be downloaded, Error:%1"},
    // %2: the file being downloaded to.
    {27337, "Out of disk space, when downloading to:\n\n   %2\n\nPlease free up some disk space and try again."},
};

// The format must consume exactly one double; output beyond 63 characters is cut by snprintf.
std::string Printf(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

const char* DownloaderString(int id) {
    // The ids have a gap at 27315, so an id cannot serve as an index and the table is searched.
    for (const Entry& e : kStrings)
        if (e.id == id) return e.text;
    return "";
}

std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::vector<std::string_view> list(args);
    std::string out;
    out.reserve(pattern.size() + 32);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A placeholder is one digit, so "%10" means argument 1 followed by "0". In "%1% of %2
        // Completed" the second "%" precedes a space and is copied, giving "42% of a.flv
        // Completed".
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (index < list.size()) {
                out += list[index];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string DownloadFileName(const std::string& object) {
    std::size_t cut = object.rfind('/');
    if (cut == std::string::npos) cut = object.rfind('\\');
    // "/video/a.flv" gives "a.flv" and "/video/" gives the fallback name, while a lone "/" is kept
    // as it is.
    std::string name = (cut == std::string::npos || object.size() < 2) ? object : object.substr(cut + 1);
    return name.empty() ? "Unknown.flv" : name;
}

std::string TransferRateText(double r) {
    // One byte per millisecond is shown as one KB/Sec, so 0.5 becomes "512 Bytes/Sec". Below 10
    // two decimals are kept, above that none.
    if (r < 1.0) return FillIn(DownloaderString(27331), {Printf("%0.0f", r * 1024.0)});
    if (r < 10.0) return FillIn(DownloaderString(27332), {Printf("%0.2f", r)});
    return FillIn(DownloaderString(27332), {Printf("%0.0f", r)});
}

std::string ByteCountText(std::uint64_t bytes) {
    if (bytes < 1024) return FillIn(DownloaderString(27327), {std::to_string(bytes)});
    if (bytes < 1048576)
        return FillIn(DownloaderString(27328), {Printf("%0.1f", static_cast<double>(bytes) / 1024.0)});
    // MB is the largest unit: 2147483648 bytes read "2048.00 MB".
    return FillIn(DownloaderString(27329), {Printf("%0.2f", static_cast<double>(bytes) / 1048576.0)});
}

std::string DurationText(std::uint64_t seconds) {
    if (seconds < 60) return FillIn(DownloaderString(27324), {std::to_string(seconds)});
    // There is no hour step, so 3600 seconds read "60 min".
    std::uint64_t minutes = seconds / 60, rest = seconds % 60;
    if (rest == 0) return FillIn(DownloaderString(27325), {std::to_string(minutes)});
    return FillIn(DownloaderString(27326), {std::to_string(minutes), std::to_string(rest)});
}

std::string TimeLeftText(std::uint64_t seconds, std::uint64_t done, std::uint64_t total) {
    // For 125, 1536 and 3145728 the result is "2 min 5 sec (1.5 KB of 3.00 MB copied)".
    std::string bytes = FillIn(DownloaderString(27323), {ByteCountText(done), ByteCountText(total)});
    return FillIn(DownloaderString(27330), {DurationText(seconds), bytes});
}

int PercentDone(std::uint64_t resume, std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    // Multiplying before dividing keeps the fraction until the end: (50 + 25) * 100 / 200 is 37,
    // rounded down.
    return static_cast<int>((resume + done) * 100 / total);
}

std::uint64_t SecondsLeft(std::uint64_t total, std::uint64_t resume, std::uint64_t done, std::int64_t msSinceStart) {
    // The second test also keeps the unsigned subtraction below from wrapping.
    if (done == 0 || total <= resume + done) return 0;
    double left = static_cast<double>(total - resume - done);
    // Resumed bytes took no time in this run, so the pace counts done alone. With total 1000,
    // resume 200, done 300 and 600 ms, 500 bytes at 2 ms each leave 1 second.
    double msPerByte = static_cast<double>(msSinceStart < 0 ? 0 : msSinceStart) / static_cast<double>(done);
    return static_cast<std::uint64_t>(left * msPerByte / 1000.0);
}

std::int64_t BandwidthSleepMs(std::uint64_t totalBytes, std::int64_t elapsedMs, double cap) {
    if (cap <= 0.0 || elapsedMs <= 0) return 0;
    double rate = static_cast<double>(totalBytes) / static_cast<double>(elapsedMs);
    if (rate <= cap) return 0;
    // The time the bytes should have taken, less the time they took: 10000 bytes in 500 ms at a
    // cap of 10 give 1000 - 500 = 500 ms.
    double sleep = static_cast<double>(totalBytes) / cap - static_cast<double>(elapsedMs);
    return sleep > 0.0 ? static_cast<std::int64_t>(sleep) : 0;
}

}  // namespace vl4::capture
