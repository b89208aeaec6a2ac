#include "platform/cd/CdioHandle.h"

#include <cdio/logging.h>

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace vl4::cd {

namespace {
void LogErrorsOnly(cdio_log_level_t level, const char* message)
{
    if (level >= CDIO_LOG_ERROR) std::fprintf(stderr, "cdio: %s\n", message);
}
}  // namespace

void QuietCdioLog()
{
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(LogErrorsOnly); });
}

CdioHandle::CdioHandle(const std::string& device)
{
    QuietCdioLog();
    struct stat st {};
    // A folder is never a disc (libcdio would take it for a disc's file tree).
    if (device.empty() || ::stat(device.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    m_cdio = cdio_open(device.c_str(), DRIVER_UNKNOWN);
}

CdioHandle::~CdioHandle()
{
    if (m_cdio) cdio_destroy(m_cdio);
}

}  // namespace vl4::cd
