// Any bytes as a piece of the converter's output: nothing may crash, a time is
// finite and below 1e10, and for a time above 0 the bar stays inside its range and the progress text
// stays short.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "songfiles/VideoImport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string piece(reinterpret_cast<const char*>(data), size);
    const double t = ParseImportProgressSeconds(piece);
    if (!std::isfinite(t) || t >= 1e10) __builtin_trap();
    if (piece.find(" time=") == std::string::npos && t != 0.0) __builtin_trap();
    // The window shows only times above 0.
    if (t <= 0.0) return 0;
    for (double duration : {1.0, 170.0, 1e-9}) {
        const int bar = ImportProgressPosition(t, duration);
        if (bar < 0 || bar > 10000) __builtin_trap();
        if (ImportProgressText(t, duration).size() > 60) __builtin_trap();
    }
    return 0;
}
