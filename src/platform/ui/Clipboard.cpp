/*
 * Picks the clipboard that callers use from two global pointers and a fallback held in this
 * process. The pointers are plain and unowned, so a sink must stay alive while it is set.
 */
#include "platform/ui/Clipboard.h"

namespace vl4::ui {

namespace {
// Before the UI library installs the system clipboard (tools without windows).
class ProcessClipboard : public ClipboardSink {
public:
    void SetText(const std::string& plain, const std::string& mimeType, const std::string& privateText) override {
        m_plain = plain;
        m_mime = mimeType;
        m_private = privateText;
    }
    std::string Text(const std::string& mimeType) override {
        if (mimeType.empty()) return m_plain;
        // The private text is handed out only for the exact type it was stored under; another type
        // gives an empty string.
        return mimeType == m_mime ? m_private : std::string();
    }

private:
    std::string m_plain, m_mime, m_private;
};

ProcessClipboard& ProcessOnly() {
    static ProcessClipboard clipboard;
    return clipboard;
}
ClipboardSink* g_system = nullptr;
ClipboardSink* g_clipboard = nullptr;
}  // namespace

ClipboardSink& CurrentClipboard() {
    if (g_clipboard) return *g_clipboard;
    return g_system ? *g_system : ProcessOnly();
}
void SetClipboard(ClipboardSink* sink) { g_clipboard = sink; }
void SetSystemClipboard(ClipboardSink* sink) { g_system = sink; }

// Remembers the sink it replaces, possibly null, and puts it back when destroyed. Nested instances
// must therefore end in reverse order of creation.
MemoryClipboard::MemoryClipboard() : m_previous(g_clipboard) { SetClipboard(this); }
MemoryClipboard::~MemoryClipboard() { SetClipboard(m_previous); }
void MemoryClipboard::SetText(const std::string& p, const std::string& m, const std::string& t) {
    plain = p;
    mime = m;
    privateText = t;
}
std::string MemoryClipboard::Text(const std::string& mimeType) {
    if (mimeType.empty()) return plain;
    return mimeType == mime ? privateText : std::string();
}

}  // namespace vl4::ui
