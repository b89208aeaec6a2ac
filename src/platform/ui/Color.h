#pragma once
// Colours are stored as COLORREF values, 0x00BBGGRR.
#include <cstdint>

namespace vl4::ui {

using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int r, int g, int b) {
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

}  // namespace vl4::ui
