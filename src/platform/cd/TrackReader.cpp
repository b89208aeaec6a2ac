#include "platform/cd/TrackReader.h"

#include "platform/cd/CdDisc.h"
#include "platform/cd/CdioHandle.h"

#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace vl4::cd {

namespace {
// Tries at one sector that will not read before it is given as read: enough
// for a scratch, and a damaged or hostile image ends instead of grinding.
constexpr int kRetriesPerSector = 5;

bool SectorReads(CdIo_t* cdio, lsn_t sector)
{
    unsigned char scratch[kBytesPerSector];
    return cdio_read_audio_sectors(cdio, scratch, sector, 1) == DRIVER_OP_SUCCESS;
}

// The last sector of [from, to] that an image's data file holds, or from - 1.
// An image may claim sectors past the end of its file, and the paranoia
// reader retries those without end; the track ends where the data does.
lsn_t LastSectorHeld(CdIo_t* cdio, lsn_t from, lsn_t to)
{
    if (SectorReads(cdio, to)) return to;
    lsn_t held = from - 1, missing = to;  // held reads (or is before the track), missing does not
    while (missing - held > 1) {
        const lsn_t mid = held + (missing - held) / 2;
        (SectorReads(cdio, mid) ? held : missing) = mid;
    }
    return held;
}
}  // namespace

struct TrackReader::Handles {
    explicit Handles(const std::string& device) : cdio(device) {}
    ~Handles()
    {
        if (paranoia) cdio_paranoia_free(paranoia);
        if (drive) cdio_cddap_close_no_free_cdio(drive);
    }
    CdioHandle cdio;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
};

std::unique_ptr<TrackReader> TrackReader::Open(const std::string& trackPath, ReadError* error)
{
    auto fail = [&](ReadError e) {
        if (error) *error = e;
        return std::unique_ptr<TrackReader>();
    };
    std::string device;
    int number = 0;
    if (!ParseTrackPath(trackPath, &device, &number)) return fail(ReadError::NoTrack);
    std::unique_ptr<TrackReader> r(new TrackReader());
    r->m_h = std::make_unique<Handles>(device);
    if (!r->m_h->cdio) return fail(ReadError::NoDevice);
    CdIo_t* cdio = r->m_h->cdio.get();
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || number > count) return fail(ReadError::NoTrack);
    const track_t track = static_cast<track_t>(first + number - 1);
    if (cdio_get_track_format(cdio, track) != TRACK_FORMAT_AUDIO) return fail(ReadError::DataTrack);
    r->m_h->drive = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!r->m_h->drive || cdio_cddap_open(r->m_h->drive) != 0) return fail(ReadError::NoDevice);
    // Drives (MMC and ATAPI) and disc images give little-endian samples. Left
    // unknown, the library guesses from the sound, and guesses wrong on noise.
    r->m_h->drive->bigendianp = 0;
    const lsn_t from = cdio_cddap_track_firstsector(r->m_h->drive, track);
    lsn_t to = cdio_cddap_track_lastsector(r->m_h->drive, track);
    if (from < 0 || to < from) return fail(ReadError::NoTrack);
    if (struct stat st {}; ::stat(device.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        to = LastSectorHeld(cdio, from, to);
        if (to < from) return fail(ReadError::ReadFailed);
    }
    r->m_h->paranoia = cdio_paranoia_init(r->m_h->drive);
    if (!r->m_h->paranoia) return fail(ReadError::NoDevice);
    // Every correction on; a sector that stays unreadable is retried, then given as read.
    cdio_paranoia_modeset(r->m_h->paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    r->m_first = from;
    r->m_sectors = static_cast<std::uint32_t>(to - from + 1);
    if (!r->Seek(0)) return fail(ReadError::ReadFailed);
    if (error) *error = ReadError::None;
    return r;
}

TrackReader::~TrackReader() = default;

bool TrackReader::Seek(std::uint64_t byte)
{
    byte = std::min<std::uint64_t>(byte - byte % 4, LengthBytes());
    const std::int32_t sector = m_first + static_cast<std::int32_t>(byte / kBytesPerSector);
    if (cdio_paranoia_seek(m_h->paranoia, sector, SEEK_SET) < 0) return false;
    m_nextSector = sector;
    m_bufferFill = 0;
    m_position = byte - byte % kBytesPerSector;
    // Within the sector: read it and drop its first part.
    const std::uint32_t skip = static_cast<std::uint32_t>(byte % kBytesPerSector);
    if (skip > 0) {
        unsigned char scratch[kBytesPerSector];
        if (Read(scratch, skip) != static_cast<std::int64_t>(skip)) return false;
    }
    return true;
}

std::int64_t TrackReader::Read(void* buffer, std::size_t bytes)
{
    bytes -= bytes % 4;
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < bytes) {
        if (m_bufferFill == 0) {
            if (m_nextSector >= m_first + static_cast<std::int32_t>(m_sectors)) break;
            if (m_stopped && m_stopped()) return -1;
            const std::int16_t* sector = cdio_paranoia_read_limited(m_h->paranoia, nullptr, kRetriesPerSector);
            if (!sector) return done > 0 ? static_cast<std::int64_t>(done) : -1;
            std::memcpy(m_sector, sector, kBytesPerSector);
            ++m_nextSector;
            m_bufferFill = kBytesPerSector;
        }
        const std::size_t n = std::min<std::size_t>(bytes - done, m_bufferFill);
        std::memcpy(out + done, m_sector + (kBytesPerSector - m_bufferFill), n);
        m_bufferFill -= static_cast<std::uint32_t>(n);
        done += n;
        m_position += n;
    }
    return static_cast<std::int64_t>(done);
}

}  // namespace vl4::cd
