/*
 * Splits a capture stream that arrives in arbitrary pieces into packets and passes each to the
 * sink. Complete records are parsed directly in the caller's data; only an unfinished header or
 * record is copied into a buffer and completed by later pieces. The first error is final: its text
 * stays set, and each later call is refused because of it.
 */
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
    // Copied because a record can start at any address, where a direct 32-bit read might be
    // misaligned.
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
    // A header or record cut off by the last piece is completed first, from as
    // few bytes as it needs; everything after it is read where it arrived.
    while (!m_buffer.empty() && size > 0) {
        const auto* kept = reinterpret_cast<const std::uint8_t*>(m_buffer.data());
        // Worked out anew on each pass. With 10 bytes of a 60-byte packet's record kept, 6 more
        // complete its header; the next pass then needs 76 in total. A length over the limit adds
        // nothing, so Parse sees the header and reports it.
        std::size_t need = kRecordHeaderSize;
        if (!m_headerSeen) need = kFileHeaderSize;
        else if (m_buffer.size() >= kRecordHeaderSize && Word(kept + 8) <= m_snapLength) need += Word(kept + 8);
        const std::size_t add = std::min(need - std::min(need, m_buffer.size()), size);
        m_buffer.append(reinterpret_cast<const char*>(data), add);
        data += add;
        size -= add;
        if (m_buffer.size() < need) return true;
        const std::size_t used = Parse(reinterpret_cast<const std::uint8_t*>(m_buffer.data()), m_buffer.size());
        // Checked before the erase, because a failure has already emptied the buffer.
        if (!m_error.empty()) return false;
        m_buffer.erase(0, used);
    }
    const std::size_t used = Parse(data, size);
    if (!m_error.empty()) return false;
    m_buffer.append(reinterpret_cast<const char*>(data) + used, size - used);
    return true;
}

std::size_t CCaptureStreamReader::Parse(const std::uint8_t* p, std::size_t end) {
    std::size_t at = 0;
    if (!m_headerSeen) {
        if (end < kFileHeaderSize) return 0;
        std::uint32_t magic = 0;
        std::memcpy(&magic, p, 4);
        // A magic number that matches only when reversed means the writer had the other byte
        // order, so all later words are swapped.
        if (magic == Swapped(kMagicMicro) || magic == Swapped(kMagicNano)) {
            m_swapped = true;
            magic = Swapped(magic);
        }
        if (magic != kMagicMicro && magic != kMagicNano) return Fail("not a capture stream"), 0;
        m_nanoseconds = magic == kMagicNano;
        std::uint16_t major = 0;
        std::memcpy(&major, p + 4, 2);
        if (m_swapped) major = static_cast<std::uint16_t>(major >> 8 | major << 8);
        if (major != 2) return Fail("an unknown capture stream version"), 0;
        // The header's own limit counts only up to the largest record allowed here; 0 is taken as
        // that maximum.
        m_snapLength = std::min(Word(p + 16), kLargestRecord);
        if (m_snapLength == 0) m_snapLength = kLargestRecord;
        m_linkType = Word(p + 20) & 0x0FFFFFFF;
        m_headerSeen = true;
        at = kFileHeaderSize;
    }
    while (end - at >= kRecordHeaderSize) {
        const std::uint32_t captured = Word(p + at + 8);
        if (captured > m_snapLength) return Fail("a packet longer than the stream allows"), 0;
        // The length is compared with what remains instead of being added to the position, so no
        // sum can overflow. An incomplete record stays unused for the next piece.
        if (end - at - kRecordHeaderSize < captured) break;
        const std::uint32_t fraction = Word(p + at + 4);
        // The sink always gets microseconds: 1500000 nanoseconds become 1500. The data pointer
        // leads into the caller's piece or the buffer, so the sink must copy what it wants to
        // keep.
        m_sink(Word(p + at), m_nanoseconds ? fraction / 1000 : fraction, p + at + kRecordHeaderSize, captured,
               Word(p + at + 12));
        at += kRecordHeaderSize + captured;
    }
    return at;
}
