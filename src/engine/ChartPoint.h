#pragma once
#include <cstdint>

// One waveform peak point: the peak block's time on the chart's axis in
// milliseconds and its peak value.
struct SChartXYPoint {
    std::int32_t x = 0;
    std::int16_t y = 0;
};
