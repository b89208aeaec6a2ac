#pragma once
// Reads one audio track of a CD (or disc image) as 44,100 Hz 16-bit stereo PCM
// through libcdio-paranoia with its corrections on (overlap checks, jitter and
// scratch repair; a sector that cannot be repaired is still given, never skipped
// silently into a shorter track). Samples come in the machine's byte order.
// One thread drives a reader.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vl4::cd {

enum class ReadError { None, NoDevice, NoTrack, DataTrack, ReadFailed };

class TrackReader {
public:
    // Opens the track that a track path names. Null with the reason in *error.
    static std::unique_ptr<TrackReader> Open(const std::string& trackPath, ReadError* error = nullptr);
    ~TrackReader();
    TrackReader(const TrackReader&) = delete;
    TrackReader& operator=(const TrackReader&) = delete;

    std::uint64_t LengthBytes() const { return std::uint64_t(m_sectors) * 2352u; }
    std::uint64_t PositionBytes() const { return m_position; }
    // Reads up to `bytes` bytes (whole frames of 4 bytes). Returns the bytes read,
    // 0 at the end of the track, -1 when the drive fails.
    std::int64_t Read(void* buffer, std::size_t bytes);
    // Positions the next read at `byte` (rounded down to a frame, at most the end).
    bool Seek(std::uint64_t byte);
    // Asked before each sector: once true, Read and Seek give up (-1, false),
    // so a slow or failing disc never holds a Cancel or the end of the program.
    void SetStop(std::function<bool()> stopped) { m_stopped = std::move(stopped); }

private:
    TrackReader() = default;
    struct Handles;
    std::unique_ptr<Handles> m_h;
    std::int32_t m_first = 0;
    std::uint32_t m_sectors = 0;
    std::uint64_t m_position = 0;
    std::function<bool()> m_stopped;
    std::int32_t m_nextSector = 0;   // the sector the paranoia reader gives next
    std::uint32_t m_bufferFill = 0;  // bytes of m_sector still unread (at its end)
    unsigned char m_sector[2352] = {};
};

}  // namespace vl4::cd
