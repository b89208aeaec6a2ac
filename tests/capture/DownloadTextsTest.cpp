// The downloader's texts and sums, as tables.
#include <gtest/gtest.h>

#include "capture/DownloadTexts.h"

using namespace vl4::capture;

TEST(DownloadTexts, FileNameOfTheObject) {
    const std::pair<const char*, const char*> cases[] = {
        {"/media/song.mp4", "song.mp4"},
        {"/media/", "Unknown.flv"},      // ends in a slash: nothing after it
        {"/a", "a"},
        {"/", "/"},                      // one character: taken whole
        {"x", "x"},
        {"dir\\clip.flv", "clip.flv"},   // no "/": after the last "\"
        {"plain", "plain"},              // neither separator: whole
        {"", "Unknown.flv"},
        {"/get?id=7/x.webm", "x.webm"},  // the query counts as part of the object
    };
    for (const auto& [object, name] : cases) EXPECT_EQ(DownloadFileName(object), name) << object;
}

TEST(DownloadTexts, RateTimeAndByteTexts) {
    const std::pair<double, const char*> rates[] = {
        {0.5, "512 Bytes/Sec"}, {0.0, "0 Bytes/Sec"}, {3.456, "3.46 KB/Sec"},
        {1.0, "1.00 KB/Sec"},   {9.999, "10.00 KB/Sec"}, {10.0, "10 KB/Sec"}, {57.4, "57 KB/Sec"},
    };
    for (const auto& [r, text] : rates) EXPECT_EQ(TransferRateText(r), text) << r;

    const std::pair<std::uint64_t, const char*> times[] = {
        {0, "0 sec"}, {45, "45 sec"}, {59, "59 sec"}, {60, "1 min"}, {120, "2 min"}, {125, "2 min 5 sec"},
    };
    for (const auto& [s, text] : times) EXPECT_EQ(DurationText(s), text) << s;

    const std::pair<std::uint64_t, const char*> bytes[] = {
        {0, "0 Bytes"}, {1023, "1023 Bytes"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.00 MB"}, {3145728, "3.00 MB"},
    };
    for (const auto& [n, text] : bytes) EXPECT_EQ(ByteCountText(n), text) << n;

    EXPECT_EQ(TimeLeftText(125, 1536, 3145728), "2 min 5 sec (1.5 KB of 3.00 MB copied)");
}

TEST(DownloadTexts, PercentSecondsLeftAndBandwidthSleep) {
    EXPECT_EQ(PercentDone(0, 0, 1000), 0);
    EXPECT_EQ(PercentDone(0, 999, 1000), 99);  // truncated
    EXPECT_EQ(PercentDone(500, 250, 1000), 75);  // the resumed part counts
    EXPECT_EQ(PercentDone(0, 1000, 1000), 100);

    // 1,000 of 11,000 bytes in 2 s: 10,000 left at 2 ms a byte.
    EXPECT_EQ(SecondsLeft(11000, 0, 1000, 2000), 20u);
    EXPECT_EQ(SecondsLeft(11000, 1000, 1000, 2000), 18u);
    // A server that sends more than it announced: never below 0.
    EXPECT_EQ(SecondsLeft(1000, 0, 1500, 2000), 0u);
    EXPECT_EQ(SecondsLeft(1000, 600, 500, 2000), 0u);

    struct Case {
        std::uint64_t total;
        std::int64_t elapsed;
        double cap;
        std::int64_t sleep;
    } cases[] = {
        {65536, 100, 10.0, 6453},  // 65,536 / 10 = 6,553.6 ms, minus 100, truncated
        {65536, 0, 10.0, 0},       // no sleep while no time has passed
        {65536, 7000, 10.0, 0},    // already under the cap
        {65536, 100, 0.0, 0},      // no cap
        {65536, 100, -1.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(BandwidthSleepMs(c.total, c.elapsed, c.cap), c.sleep) << c.elapsed;
}

TEST(DownloadTexts, ArgumentsAreFilledInOnce) {
    // A name that holds "%2" stays as it is.
    EXPECT_EQ(FillIn(DownloaderString(27308), {"clip%2.mp4", "host"}), "clip%2.mp4 from host");
    EXPECT_EQ(FillIn(DownloaderString(27321), {"42", "a%1b"}), "42% of a%1b Completed");
    EXPECT_EQ(FillIn(DownloaderString(27333), {"/tmp/x"}),
              "The file '/tmp/x' already exists.\nDo you want to replace it?");
    EXPECT_EQ(FillIn("100%", {}), "100%");
}
