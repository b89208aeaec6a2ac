#pragma once
// The AAC encoder choices offered for AAC, MP4 and M4A output: each row is the
// option text handed to the faac-compatible encoder and the bitrate it gives
// about. Shared by the main program's export, the CD rip and the batch converter;
// the encoder front end reads the same rows to turn a quality into a bitrate.
#include <cstddef>

struct AacQualityRow {
    const char* options;  // quality (-q, percent), cut-off (-c, Hz), MPEG version
    int kbps;             // nominal bitrate
};

inline constexpr AacQualityRow kAacQualityTable[] = {
    {"-q 130 -c 22000 --mpeg-vers 4", 218},
    {"-q 120 -c 20000 --mpeg-vers 4", 194},
    {"-q 110 -c 18000 --mpeg-vers 4", 158},
    {"-q 100 -c 16000 --mpeg-vers 4", 129},
    {"-q 90 -c 14000 --mpeg-vers 4", 103},
    {"-q 80 -c 12000 --mpeg-vers 4", 79},
    {"-q 70 -c 10000 --mpeg-vers 4", 62},
};

inline constexpr std::size_t kAacQualityRowCount = sizeof(kAacQualityTable) / sizeof(kAacQualityTable[0]);
static_assert(kAacQualityRowCount == 7);
