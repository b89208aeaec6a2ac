#pragma once
// Internal: an open libcdio source that closes itself.
#include <cdio/cdio.h>

#include <string>

namespace vl4::cd {

// libcdio reports every oddity of a disc image on stderr; only errors are kept.
void QuietCdioLog();

// False for the text of a TOC file that libcdio cannot parse without crashing.
bool TocTextIsSafe(const std::string& text);

class CdioHandle {
public:
    explicit CdioHandle(const std::string& device);
    ~CdioHandle();
    CdioHandle(const CdioHandle&) = delete;
    CdioHandle& operator=(const CdioHandle&) = delete;
    explicit operator bool() const { return m_cdio != nullptr; }
    CdIo_t* get() const { return m_cdio; }
    // Hands the source to a new owner (the paranoia drive).
    CdIo_t* release()
    {
        CdIo_t* c = m_cdio;
        m_cdio = nullptr;
        return c;
    }

private:
    CdIo_t* m_cdio = nullptr;
};

}  // namespace vl4::cd
