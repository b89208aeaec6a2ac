#pragma once
// The online CD database (CDDB protocol over HTTP, through libcddb): the entry of
// a disc, found by the disc id that its table of contents gives. Blocking; run it
// off the window's thread. Nothing is cached on disk.
#include "platform/cd/CdDisc.h"

#include <string>

namespace vl4::cd {

struct CddbServer {
    std::string host = "gnudb.gnudb.org";
    int port = 80;
    std::string path = "/~cddb/cddb.cgi";
    int timeoutSeconds = 10;  // for the connection and for each answer
};

// The name under which the database service is shown to the user.
inline constexpr const char kCddbServiceName[] = "CDDB";

// Reads "host", "host:port", "host/path" or "host:port/path" over `server`'s values;
// an empty text changes nothing. False (and nothing changed) for a text that is not
// of that form or names a port outside 1 to 65535.
bool ParseCddbServer(const std::string& text, CddbServer* server);

enum class CddbResult { Found, NoMatch, Failed };

// The CDDB disc id of a table of contents (as the database computes it).
unsigned int CddbDiscId(const DiscInfo& disc);

// Asks `server` for the disc. When it knows one or more entries, the first is
// read and given in *entry as the database writes entries: lines "DISCID=...",
// "DTITLE=artist / album", "TTITLEn=title" for the tracks from 0 (a track
// without a title has no line), "EXTD=", "EXTTn=" and "PLAYORDER=" (left empty),
// each ending "\r\n", and the end marker ".\r\n".
CddbResult LookupDisc(const DiscInfo& disc, const CddbServer& server, std::string* entry);

}  // namespace vl4::cd
