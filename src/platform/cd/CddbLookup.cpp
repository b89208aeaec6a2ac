/*
 * Looks a disc up in the online database and writes the answer as the text of a database entry.
 * CddbDiscId and LookupDisc both set the library up, then have MakeDisc turn the table of contents
 * into a libcddb disc, from which the id comes. LookupDisc sends that disc as a query, reads the
 * first match into the same object and formats it; the caller's text is filled on Found and is
 * empty otherwise. ParseCddbServer makes the server settings it takes from what was typed.
 */
#include "platform/cd/CddbLookup.h"

#include <cddb/cddb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace vl4::cd {

namespace {

// Frames of the lead-in that the database counts in every offset.
constexpr int kLeadIn = 150;
// At 75 frames to a second, the 150 of the lead-in are two seconds.
constexpr int kFramesPerSecond = 75;

// Drops the library's messages; callers learn of a failure from the CddbResult alone.
void NoCddbLog(cddb_log_level_t, const char*) {}

void InitLibrary()
{
    // Threads that arrive together wait here until the first has finished the setup.
    static std::once_flag once;
    std::call_once(once, [] {
        libcddb_init();
        cddb_log_set_handler(NoCddbLog);
    });
}

struct ConnDeleter {
    void operator()(cddb_conn_t* c) const { cddb_destroy(c); }
};
struct DiscDeleter {
    void operator()(cddb_disc_t* d) const { cddb_disc_destroy(d); }
};

// A libcddb disc with the table of contents (the disc owns its tracks).
std::unique_ptr<cddb_disc_t, DiscDeleter> MakeDisc(const DiscInfo& info)
{
    std::unique_ptr<cddb_disc_t, DiscDeleter> disc(cddb_disc_new());
    if (!disc) return disc;
    for (const TrackInfo& t : info.tracks) {
        cddb_track_t* track = cddb_track_new();
        // Returning frees the disc along with the tracks already added to it.
        if (!track) return {};
        // A track at sector 0 gets the offset 150.
        cddb_track_set_frame_offset(track, t.start + kLeadIn);
        cddb_disc_add_track(disc.get(), track);
    }
    // Whole seconds, the rest cut off: a lead-out at 15000 gives 15150 / 75 = 202.
    cddb_disc_set_length(disc.get(), static_cast<unsigned>((info.leadout + kLeadIn) / kFramesPerSecond));
    // The id is worked out from the offsets and the length, so this comes after both are set.
    cddb_disc_calc_discid(disc.get());
    return disc;
}

}  // namespace

bool ParseCddbServer(const std::string& text, CddbServer* server)
{
    if (text.empty()) return true;
    // Changes go to a copy, so a refused text leaves the caller's values alone.
    CddbServer s = *server;
    std::string hostPort = text;
    const std::size_t slash = text.find('/');
    if (slash != std::string::npos) {
        hostPort = text.substr(0, slash);
        s.path = text.substr(slash);
    }
    const std::size_t colon = hostPort.find(':');
    if (colon != std::string::npos) {
        const std::string port = hostPort.substr(colon + 1);
        // Five digits at most keep atoi within range; a sign or a space is refused.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        s.port = std::atoi(port.c_str());
        if (s.port < 1 || s.port > 65535) return false;
        hostPort.resize(colon);
    }
    if (hostPort.empty() || hostPort.find_first_of(" \t\r\n") != std::string::npos) return false;
    s.host = hostPort;
    *server = s;
    return true;
}

unsigned int CddbDiscId(const DiscInfo& info)
{
    InitLibrary();
    auto disc = MakeDisc(info);
    return disc ? cddb_disc_get_discid(disc.get()) : 0;
}

CddbResult LookupDisc(const DiscInfo& info, const CddbServer& server, std::string* entry)
{
    entry->clear();
    if (info.tracks.empty()) return CddbResult::Failed;
    InitLibrary();
    std::unique_ptr<cddb_conn_t, ConnDeleter> conn(cddb_new());
    auto disc = MakeDisc(info);
    if (!conn || !disc) return CddbResult::Failed;
    cddb_cache_disable(conn.get());
    cddb_http_enable(conn.get());
    cddb_set_server_name(conn.get(), server.host.c_str());
    cddb_set_server_port(conn.get(), server.port);
    cddb_set_http_path_query(conn.get(), server.path.c_str());
    cddb_set_timeout(conn.get(), static_cast<unsigned>(server.timeoutSeconds > 0 ? server.timeoutSeconds : 1));
    // Several matches: the first is the entry of the disc.
    const int matches = cddb_query(conn.get(), disc.get());
    if (matches < 0) return CddbResult::Failed;
    if (matches == 0) return CddbResult::NoMatch;
    // The query left the first match's category and id in `disc`, and the read fetches the entry
    // by them.
    if (cddb_read(conn.get(), disc.get()) != 1) return CddbResult::Failed;

    char id[16];
    std::snprintf(id, sizeof id, "%08x", cddb_disc_get_discid(disc.get()));
    std::string text = std::string("DISCID=") + id + "\r\n";
    const char* artist = cddb_disc_get_artist(disc.get());
    const char* title = cddb_disc_get_title(disc.get());
    text += std::string("DTITLE=") + (artist ? artist : "") + " / " + (title ? title : "") + "\r\n";
    int n = 0;
    // n also counts tracks skipped for want of a title: with the second of three untitled, the
    // lines are TTITLE0 and TTITLE2.
    for (cddb_track_t* t = cddb_disc_get_track_first(disc.get()); t; t = cddb_disc_get_track_next(disc.get()), ++n) {
        const char* name = cddb_track_get_title(t);
        if (!name || !*name) continue;
        std::string line = name;
        // A track of another artist than the disc's is written "artist / title".
        const char* trackArtist = cddb_track_get_artist(t);
        if (trackArtist && *trackArtist && (!artist || std::string(trackArtist) != artist))
            line = std::string(trackArtist) + " / " + line;
        text += "TTITLE" + std::to_string(n) + "=" + line + "\r\n";
    }
    text += "EXTD=\r\n";
    // n is now the number of tracks, so untitled ones get their EXTT line as well.
    for (int i = 0; i < n; ++i) text += "EXTT" + std::to_string(i) + "=\r\n";
    text += "PLAYORDER=\r\n.\r\n";
    *entry = text;
    return CddbResult::Found;
}

}  // namespace vl4::cd
