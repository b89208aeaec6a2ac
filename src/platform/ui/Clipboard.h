#pragma once
// The clipboard goes through one replaceable seam: the programs install the
// desktop's clipboard, tests a memory one.
#include <string>

namespace vl4::ui {

// Plain text plus an optional private format carrying its own text.
class ClipboardSink {
public:
    virtual ~ClipboardSink() = default;
    virtual void SetText(const std::string& plain, const std::string& mimeType, const std::string& privateText) = 0;
    virtual std::string Text(const std::string& mimeType) = 0;  // mimeType empty: plain text
};

// The clipboard in force: the one set last, else the system clipboard the
// program installed, else one that lives only in this process.
ClipboardSink& CurrentClipboard();
void SetClipboard(ClipboardSink* sink);  // nullptr restores the system clipboard
// The system clipboard, installed once at start-up by the UI library.
void SetSystemClipboard(ClipboardSink* sink);

class MemoryClipboard : public ClipboardSink {
public:
    MemoryClipboard();
    ~MemoryClipboard() override;
    void SetText(const std::string& plain, const std::string& mimeType, const std::string& privateText) override;
    std::string Text(const std::string& mimeType) override;
    std::string plain, mime, privateText;

private:
    ClipboardSink* m_previous;
};

}  // namespace vl4::ui
