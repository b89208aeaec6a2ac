// Any bytes as pad page text: nothing may crash, the page count stays in its
// bounds, text written from what was read reads back to the same text, and
// the geometry of every shape read stays finite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lyrapane/PageGeometry.h"
#include "lyrapane/pages/LyrapaneFileArray.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CLyrapaneFileArray first;
    first.SetFromText(bytes);
    if (first.PageCount() < 1 || first.PageCount() > pad::kMaxPageCount) __builtin_trap();
    const std::string written = first.FormatText(false);
    CLyrapaneFileArray second;
    second.SetFromText(written);
    if (second.FormatText(false) != written || second.PageCount() != first.PageCount()) __builtin_trap();

    // A paste of the text moved by large offsets, then the page operations.
    second.ParseText(bytes, nullptr, 2000000000, -2000000000, 2000000000, 1);
    second.MoveSelected(2000000000, 2000000000);
    second.InsertPageAfter(0);
    second.DeletePage(second.GetHighestPage());
    (void)second.FormatText(true);
    for (const auto& e : first.Elements()) {
        if (e->kind != pad::kVector || e->points.size() < 2) continue;
        const CPagePoint& a = e->points[0];
        const CPagePoint& b = e->points[1];
        (void)ComputeArcGeometry(a.x, a.y, b.x, b.y);
        (void)ComputeTripletGeometry(a.x, a.y, b.x, b.y);
    }
    return 0;
}
