#include "ToolWindowSupport.h"

#include "tools/ToolMessages.h"

namespace vl4::test {

vl4::ui::LRESULT RecordingParent::OnMessage(std::uint32_t msg, vl4::ui::WPARAM wParam, vl4::ui::LPARAM lParam) {
    SentMessage m;
    m.msg = msg;
    m.wParam = static_cast<std::intptr_t>(wParam);
    if (msg == vl4::tools::WM_EQ_SETTINGS_CHANGED) {
        m.name = wParam ? reinterpret_cast<const char*>(wParam) : "";
        if (lParam) {
            m.hasValues = true;
            m.values.CopyFrom(reinterpret_cast<const CEqSettings*>(lParam));
        }
    }
    sent.push_back(std::move(m));
    return 1;
}

int RecordingParent::Count(std::uint32_t msg) const {
    int n = 0;
    for (const auto& m : sent) n += m.msg == msg;
    return n;
}

const SentMessage* RecordingParent::Last(std::uint32_t msg) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->msg == msg) return &*it;
    return nullptr;
}

}  // namespace vl4::test
