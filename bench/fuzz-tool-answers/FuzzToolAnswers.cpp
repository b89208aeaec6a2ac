// Any bytes as the downloader tool's answers and as an address: nothing may
// crash, an extension never holds anything but lower-case letters and digits,
// a media address is one line, and a split address is http or https.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/DownloadTexts.h"
#include "capture/VideoToolAnswers.h"
#include "platform/net/HttpTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::string code = vl4::capture::ChooseFormatCode(bytes);
    if (code.find_first_of(" \n") != std::string::npos) __builtin_trap();

    const vl4::capture::MediaAddress m = vl4::capture::FindMediaAddress(bytes);
    if (m.found) {
        if (m.address.rfind("http://", 0) != 0 && m.address.rfind("https://", 0) != 0) __builtin_trap();
        if (m.address.find('\n') != std::string::npos) __builtin_trap();
        if (m.fileNameLine.find('\n') != std::string::npos) __builtin_trap();
    }
    const std::string ext = vl4::capture::MediaExtension(m.hasFileNameLine, m.fileNameLine);
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) __builtin_trap();

    if (vl4::capture::DownloadFileName(bytes).empty()) __builtin_trap();

    vl4::net::UrlParts parts;
    if (vl4::net::SplitHttpUrl(bytes, parts)) {
        if (parts.scheme != "http" && parts.scheme != "https") __builtin_trap();
        if (parts.port == 0 || parts.object.empty() || parts.object[0] != '/') __builtin_trap();
    }
    return 0;
}
