#include "capture/VideoToolAnswers.h"

namespace vl4::capture {

namespace {
std::string WithoutCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}
}  // namespace

std::string ChooseFormatCode(const std::string& formatList) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = formatList.find('\n', start);
        if (end == std::string::npos) break;  // a line without its line feed is not looked at
        std::string line = formatList.substr(start, end - start);
        std::size_t best = line.find("(best)");
        if (best != std::string::npos && best > 0) {
            std::size_t blank = line.find(' ');
            return blank == std::string::npos ? std::string() : line.substr(0, blank);
        }
        start = end + 1;
    }
    return "1";
}

MediaAddress FindMediaAddress(const std::string& answer) {
    std::string text = answer;
    if (text.rfind("WARNING:", 0) == 0) {
        std::size_t lf = text.find('\n');
        text.erase(0, lf == std::string::npos ? text.size() : lf + 1);
    }
    MediaAddress m;
    std::size_t at = text.find("http://");
    if (at == std::string::npos) at = text.find("https://");
    if (at == std::string::npos) return m;
    m.addressPos = static_cast<int>(at);
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) return m;
    m.lineFeedPos = static_cast<int>(lf);
    m.address = WithoutCr(text.substr(at, lf - at));
    m.found = true;
    std::size_t next = text.find('\n', lf + 1);
    if (next != std::string::npos) {
        m.lineFeedPos = static_cast<int>(next);
        m.hasFileNameLine = true;
        m.fileNameLine = WithoutCr(text.substr(lf + 1, next - lf - 1));
    }
    return m;
}

std::string MediaExtension(bool hasFileNameLine, const std::string& fileNameLine) {
    if (!hasFileNameLine) return "mp4";
    std::size_t dot = fileNameLine.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext;
    for (char c : fileNameLine.substr(dot + 1))
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) ext += c;
        else if (c >= 'A' && c <= 'Z') ext += static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace vl4::capture
