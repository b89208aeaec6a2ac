#pragma once
// The downloader's texts and the small sums behind its progress display.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vl4::capture {

// The downloader's string table; an empty text for an unknown id.
const char* DownloaderString(int id);

// Puts the arguments in place of %1, %2... in one pass, so that an argument
// holding "%2" stays as it is. A "%" not followed by a used digit stays too.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> args);

// The name shown for a download: the object's text after its last "/" (else
// after its last "\"), the whole object when it has neither or is shorter than
// 2 characters, "Unknown.flv" when that leaves nothing.
std::string DownloadFileName(const std::string& object);

// "512 Bytes/Sec", "3.46 KB/Sec", "57 KB/Sec" for bytes per millisecond.
std::string TransferRateText(double bytesPerMs);
// "1023 Bytes", "1.5 KB", "3.00 MB".
std::string ByteCountText(std::uint64_t bytes);
// "45 sec", "2 min", "2 min 5 sec".
std::string DurationText(std::uint64_t seconds);
// "<time> (<done> of <total> copied)".
std::string TimeLeftText(std::uint64_t seconds, std::uint64_t done, std::uint64_t total);

// Whole percent of (resume + done) in total; total must be above 0.
int PercentDone(std::uint64_t resume, std::uint64_t done, std::uint64_t total);
// Seconds left at the average rate since the start; never below 0 (a server
// may send more than it announced). done must be above 0.
std::uint64_t SecondsLeft(std::uint64_t total, std::uint64_t resume, std::uint64_t done, std::int64_t msSinceStart);
// Milliseconds to sleep after a block so that the average rate falls back to
// the cap (bytes per millisecond); 0 while under the cap or at elapsed 0.
std::int64_t BandwidthSleepMs(std::uint64_t totalBytes, std::int64_t elapsedMs, double capBytesPerMs);

}  // namespace vl4::capture
