#include "capture/CaptureStream.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kMagicMicro = 0xA1B2C3D4;
constexpr std::uint32_t kMagicNano = 0xA1B23C4D;

std::uint32_t Swapped(std::uint32_t v) { return __builtin_bswap32(v); }

}  // namespace

std::uint32_t CCaptureStreamReader::Word(const std::uint8_t* p) const {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return m_swapped ? Swapped(v) : v;
}

bool CCaptureStreamReader::Fail(const char* why) {
    m_error = why;
    m_buffer.clear();
    return false;
}

bool CCaptureStreamReader::Feed(const std::uint8_t* data, std::size_t size) {
    if (!m_error.empty()) return false;
    m_buffer.append(reinterpret_cast<const char*>(data), size);
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_buffer.data());
    const std::size_t end = m_buffer.size();
    std::size_t at = 0;
    if (!m_headerSeen) {
        if (end < kFileHeaderSize) return true;
        std::uint32_t magic = 0;
        std::memcpy(&magic, p, 4);
        if (magic == Swapped(kMagicMicro) || magic == Swapped(kMagicNano)) {
            m_swapped = true;
            magic = Swapped(magic);
        }
        if (magic != kMagicMicro && magic != kMagicNano) return Fail("not a capture stream");
        m_nanoseconds = magic == kMagicNano;
        std::uint16_t major = 0;
        std::memcpy(&major, p + 4, 2);
        if (m_swapped) major = static_cast<std::uint16_t>(major >> 8 | major << 8);
        if (major != 2) return Fail("an unknown capture stream version");
        m_snapLength = std::min(Word(p + 16), kLargestRecord);
        if (m_snapLength == 0) m_snapLength = kLargestRecord;
        m_linkType = Word(p + 20) & 0x0FFFFFFF;
        m_headerSeen = true;
        at = kFileHeaderSize;
    }
    while (end - at >= kRecordHeaderSize) {
        const std::uint32_t captured = Word(p + at + 8);
        if (captured > m_snapLength) return Fail("a packet longer than the stream allows");
        if (end - at - kRecordHeaderSize < captured) break;
        const std::uint32_t fraction = Word(p + at + 4);
        m_sink(Word(p + at), m_nanoseconds ? fraction / 1000 : fraction, p + at + kRecordHeaderSize, captured,
               Word(p + at + 12));
        at += kRecordHeaderSize + captured;
    }
    m_buffer.erase(0, at);
    return true;
}
