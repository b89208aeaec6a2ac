#pragma once
// Reads the capture stream that the capture helper writes to its pipe (the
// libpcap savefile format) in pieces as they arrive, and hands on each whole
// packet. Every length is checked before it is used: a record that claims more
// than the stream's snapshot length (at most 256 KiB) or a header that is not a
// capture stream's ends the stream, and nothing is read past what arrived.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CCaptureStreamReader {
public:
    // (seconds, microseconds, captured bytes, their count, the packet's length on the wire)
    using PacketSink = std::function<void(std::uint32_t seconds, std::uint32_t micros, const std::uint8_t* data,
                                          std::size_t captured, std::uint32_t wireLength)>;
    static constexpr std::size_t kFileHeaderSize = 24;
    static constexpr std::size_t kRecordHeaderSize = 16;
    static constexpr std::uint32_t kLargestRecord = 262144;

    explicit CCaptureStreamReader(PacketSink sink) : m_sink(std::move(sink)) {}

    // Takes the next bytes of the stream; false once the stream is broken (Error() says why).
    bool Feed(const std::uint8_t* data, std::size_t size);

    bool HeaderSeen() const { return m_headerSeen; }
    // The link type named by the header (1: Ethernet) and its snapshot length.
    std::uint32_t LinkType() const { return m_linkType; }
    std::uint32_t SnapLength() const { return m_snapLength; }
    const std::string& Error() const { return m_error; }

private:
    std::uint32_t Word(const std::uint8_t* p) const;
    bool Fail(const char* why);
    // Reads the header and the whole records in [p, p + end); returns the bytes used.
    std::size_t Parse(const std::uint8_t* p, std::size_t end);

    PacketSink m_sink;
    std::string m_buffer;  // bytes of an unfinished header or record
    bool m_headerSeen = false;
    bool m_swapped = false;
    bool m_nanoseconds = false;
    std::uint32_t m_linkType = 0;
    std::uint32_t m_snapLength = 0;
    std::string m_error;
};
