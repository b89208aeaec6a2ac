/*
 * Turns CD devices and image files into the lists, track paths and track data that the programs
 * show and open. ReadDisc opens the device for the length of one call, takes each track's place
 * and length from the table of contents, then adds the CD-Text as tagged strings; DiscLabel runs
 * it and picks the title out of those strings. FormatTrackPath and ParseTrackPath are inverses for
 * numbers 1 to 99. Nothing is kept between calls, so each one goes to the disc again.
 */
#include "platform/cd/CdDisc.h"

#include "platform/cd/CdioHandle.h"
#include "platform/sys/Utf8.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>

namespace vl4::cd {

namespace {
constexpr const char kTrackPrefix[] = "/Track";
constexpr const char kTrackExtension[] = ".cda";

// libcdio hands CD-Text over as UTF-8 made from Latin-1 bytes, the character
// set CD-Text was meant to hold. Sheets written today mostly hold UTF-8, each
// of whose letters beyond ASCII that turns into two: when the bytes behind the
// text are valid UTF-8, they are the text.
std::string CdTextValue(std::string_view given)
{
    // "é" written to the disc as UTF-8 is the bytes C3 A9, which arrive here as the two letters
    // U+00C3 and U+00A9. Each goes back to one byte, C3 A9 is valid UTF-8, and that is returned. A
    // real Latin-1 "é" goes back to the single byte E9, which is not valid, so the text stays as
    // given.
    std::string bytes;
    bool high = false;
    for (std::size_t at = 0; at < given.size();) {
        char32_t code = 0;
        const std::size_t n = sys::Utf8SequenceAt(given, at, &code);
        // Not from Latin-1 (a disc's own Japanese text, say): as given.
        if (n == 0 || code > 0xFF) return std::string(given);
        high = high || code >= 0x80;
        bytes += static_cast<char>(code);
        // n is at least 1 here, as 0 has already returned, so the loop always moves on.
        at += n;
    }
    return high && sys::IsUtf8(bytes) ? bytes : std::string(given);
}
}  // namespace

std::string FormatTrackPath(const std::string& device, int number)
{
    char tail[32];
    // Track 3 gives "/Track03.cda". From 100 on there would be a third digit, and ParseTrackPath
    // would refuse the path.
    std::snprintf(tail, sizeof tail, "%s%02d%s", kTrackPrefix, number, kTrackExtension);
    return device + tail;
}

bool ParseTrackPath(const std::string& path, std::string* device, int* number)
{
    // "<device>/TrackNN.cda": the tail has a fixed length.
    const std::size_t tailLength = std::strlen(kTrackPrefix) + 2 + std::strlen(kTrackExtension);
    // An equal length is refused too: it would leave an empty device.
    if (path.size() <= tailLength) return false;
    const std::size_t at = path.size() - tailLength;
    if (path.compare(at, std::strlen(kTrackPrefix), kTrackPrefix) != 0) return false;
    if (path.compare(path.size() - 4, 4, kTrackExtension) != 0) return false;
    // 6 is the length of "/Track", as 4 above is that of ".cda"; both must follow a change of the
    // constants.
    const char d1 = path[at + 6], d2 = path[at + 7];
    if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return false;
    const int n = (d1 - '0') * 10 + (d2 - '0');
    if (n < 1) return false;
    // Written after the last check, so a refused path leaves both outputs as they were.
    if (device) *device = path.substr(0, at);
    if (number) *number = n;
    return true;
}

bool TrackPathExists(const std::string& path)
{
    std::string device;
    struct stat st {};
    return ParseTrackPath(path, &device, nullptr) && ::stat(device.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::vector<std::string> ListDrives()
{
    QuietCdioLog();
    std::vector<std::string> drives;
    // Images the user named come first: they are what is wanted when they are named.
    if (const char* images = std::getenv("VL4_CD_IMAGES")) {
        std::string all(images);
        std::size_t from = 0;
        // "a::b" gives "a" and "b": empty pieces are skipped, and `from` ends one past the size.
        while (from <= all.size()) {
            std::size_t to = all.find(':', from);
            if (to == std::string::npos) to = all.size();
            if (to > from) drives.push_back(all.substr(from, to - from));
            from = to + 1;
        }
    }
    if (char** list = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = list; *d; ++d) drives.emplace_back(*d);
        cdio_free_device_list(list);
    }
    return drives;
}

bool ReadDisc(const std::string& device, DiscInfo* info)
{
    *info = DiscInfo{};
    CdioHandle cd(device);
    if (!cd) return false;
    const track_t first = cdio_get_first_track_num(cd.get());
    const track_t count = cdio_get_num_tracks(cd.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return false;
    const lsn_t leadout = cdio_get_track_lsn(cd.get(), CDIO_CDROM_LEADOUT_TRACK);
    if (leadout == CDIO_INVALID_LSN) return false;
    for (int i = 0; i < count; ++i) {
        const track_t t = static_cast<track_t>(first + i);
        TrackInfo track;
        // Counted from 1 even when the disc's own numbering starts higher; TrackReader::Open adds
        // the first track number back in the same way.
        track.number = i + 1;
        track.audio = cdio_get_track_format(cd.get(), t) == TRACK_FORMAT_AUDIO;
        track.start = cdio_get_track_lsn(cd.get(), t);
        // A track ends where the next begins, the last one at the lead-out: starts of 0 and 15000
        // make the first 15000 sectors, or 200 s.
        const lsn_t next = i + 1 < count ? cdio_get_track_lsn(cd.get(), static_cast<track_t>(t + 1)) : leadout;
        // The subtraction below goes into an unsigned count, so a next start before this one must
        // be stopped here.
        if (track.start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || next < track.start) {
            *info = DiscInfo{};
            return false;
        }
        track.sectors = static_cast<std::uint32_t>(next - track.start);
        info->tracks.push_back(track);
    }
    info->leadout = leadout;
    if (cdtext_t* text = cdio_get_cdtext(cd.get())) {
        static const struct {
            cdtext_field_t field;
            const char* tag;
        } fields[] = {{CDTEXT_FIELD_TITLE, "TITLE"},       {CDTEXT_FIELD_PERFORMER, "PERFORMER"},
                      {CDTEXT_FIELD_SONGWRITER, "SONGWRITER"}, {CDTEXT_FIELD_COMPOSER, "COMPOSER"},
                      {CDTEXT_FIELD_ARRANGER, "ARRANGER"},   {CDTEXT_FIELD_MESSAGE, "MESSAGE"}};
        for (int n = 0; n <= count; ++n) {
            // Track 0 holds the text of the whole disc. The tag carries n, not t: on a disc that
            // starts at track 5, that track's title is "TITLE1=".
            const track_t t = n == 0 ? 0 : static_cast<track_t>(first + n - 1);
            for (const auto& f : fields) {
                const char* value = cdtext_get_const(text, f.field, t);
                if (value && *value)
                    info->cdText.push_back(std::string(f.tag) + std::to_string(n) + "=" + CdTextValue(value));
            }
        }
    }
    return true;
}

std::string DiscLabel(const std::string& device)
{
    DiscInfo info;
    if (!ReadDisc(device, &info)) return {};
    // 7 is the length of "TITLE0=", the disc's own title; track titles have other numbers and do
    // not match.
    for (const std::string& s : info.cdText)
        if (s.rfind("TITLE0=", 0) == 0) return s.substr(7);
    return "Audio CD";
}

}  // namespace vl4::cd
