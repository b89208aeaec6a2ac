// The CD database lookup against servers on 127.0.0.1 written here: one match,
// several, none, and a server that never answers.
#include "platform/cd/CddbLookup.h"

#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace vl4;

namespace {

// The disc of 100, 151 and 300 sectors.
cd::DiscInfo ThreeTracks()
{
    cd::DiscInfo d;
    // Each start is the previous start plus its length: 0 + 100 = 100, 100 + 151 = 251, and 251 +
    // 300 = 551 is the lead-out. The third track's flag differs, but it still counts in the disc
    // id and the query.
    d.tracks = {{1, true, 0, 100}, {2, true, 100, 151}, {3, false, 251, 300}};
    d.leadout = 551;
    return d;
}

// The database's disc id, by its published rule: digit sums of the track starts
// in seconds (with the 2 s lead-in), the playing time, the track count.
unsigned DiscIdByHand(const cd::DiscInfo& d)
{
    // Takes decimal digits from the right, so 12 gives 2 + 1 = 3, and 0 gives 0.
    auto digitSum = [](int n) {
        int s = 0;
        for (; n > 0; n /= 10) s += n % 10;
        return s;
    };
    int sum = 0;
    for (const auto& t : d.tracks) sum += digitSum((t.start + 150) / 75);
    // Both times are cut to whole seconds before the subtraction: 701 / 75 = 9 and 150 / 75 = 2
    // give 7. The disc needs at least one track, as tracks[0] is read unchecked.
    const int seconds = (d.leadout + 150) / 75 - (d.tracks[0].start + 150) / 75;
    // The remainder by 255 keeps the sum within the top byte. For ThreeTracks the starts fall at
    // 2, 3 and 5 seconds, so the sum is 10 and the id is 0a000703.
    return (unsigned(sum % 255) << 24) | (unsigned(seconds) << 8) | unsigned(d.tracks.size());
}

std::string Hex(unsigned id)
{
    // Eight digits and the terminator fit. The zero padding matters, as the id of ThreeTracks
    // begins with a zero.
    char b[16];
    std::snprintf(b, sizeof b, "%08x", id);
    return b;
}

std::string Command(const test::HttpRequest& r)
{
    const std::size_t at = r.target.find("cmd=");
    if (at == std::string::npos) return {};
    // With no '&' after the command, find gives npos; the count is then still huge and substr
    // stops at the end of the target.
    return r.target.substr(at + 4, r.target.find('&', at) - at - 4);
}

test::HttpResponse Answer(const std::string& text)
{
    test::HttpResponse r;
    r.headers = {"Content-Type: text/plain"};
    r.body = text;
    r.sendContentLength = false;
    return r;
}

// A database entry as servers send it: the frame offsets and disc length in
// comments, then the titles.
std::string Entry(const std::string& category, const std::string& id, const std::string& lines)
{
    // The closing dot must stand on a line of its own, so lines has to end with a line break.
    return "210 " + category + " " + id + "\r\n# xmcd\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t250\r\n"
           "#\t401\r\n#\r\n# Disc length: 9 seconds\r\n#\r\n# Revision: 1\r\n# Submitted via: test 1.0\r\n#\r\nDISCID=" + id + "\r\n" + lines + ".\r\n";
}

cd::CddbServer Local(int port)
{
    cd::CddbServer s;
    s.host = "127.0.0.1";
    s.port = port;
    s.timeoutSeconds = 2;
    return s;
}

}  // namespace

TEST(CddbLookup, ReadsTheEntryOfTheOneMatch)
{
    const cd::DiscInfo disc = ThreeTracks();
    const std::string id = Hex(DiscIdByHand(disc));
    // The hand-made id is compared first, because the server below matches its read command
    // against it; a wrong id stops the test here.
    ASSERT_EQ(Hex(cd::CddbDiscId(disc)), id);
    // The handler holds id by reference, so id is declared before the server and outlives it.
    test::LocalHttpServer server([&](const test::HttpRequest& r) {
        const std::string cmd = Command(r);
        if (cmd.rfind("cddb+query+", 0) == 0) return Answer("200 rock " + id + " Band / Album\r\n");
        if (cmd == "cddb+read+rock+" + id)
            return Answer(Entry("rock", id,
                                "DTITLE=Band / Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\nTTITLE0=First\r\n"
                                "TTITLE1=AC/DC\r\nTTITLE2=\r\nEXTD=\r\nEXTT0=\r\nPLAYORDER=\r\n"));
        return Answer("500 Unexpected\r\n");
    });
    std::string entry;
    ASSERT_EQ(cd::LookupDisc(disc, Local(server.Port()), &entry), cd::CddbResult::Found);
    // Comments, DYEAR, DGENRE and the title without text are gone, while EXTT lines are filled up
    // to one for each of the three tracks. AC/DC stays whole.
    EXPECT_EQ(entry, "DISCID=" + id + "\r\nDTITLE=Band / Album\r\nTTITLE0=First\r\nTTITLE1=AC/DC\r\nEXTD=\r\n"
                     "EXTT0=\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n.\r\n");
    const auto requests = server.Requests();
    // Stops the test before the indexing below could run past the end.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].target.substr(0, 15), "/~cddb/cddb.cgi");
    // The offsets are the track starts plus 150 sectors of lead-in: 0, 100 and 251 become 150, 250
    // and 401. What follows them is not compared.
    const std::string query = "cddb+query+" + id + "+3+150+250+401+";
    EXPECT_EQ(Command(requests[0]).substr(0, query.size()), query);
    EXPECT_EQ(Command(requests[1]), "cddb+read+rock+" + id);
}

TEST(CddbLookup, TakesTheFirstOfSeveralMatches)
{
    const cd::DiscInfo disc = ThreeTracks();
    const std::string id = Hex(cd::CddbDiscId(disc));
    std::vector<std::string> reads;
    test::LocalHttpServer server([&](const test::HttpRequest& r) {
        const std::string cmd = Command(r);
        // The first match has an id other than the disc's own, so the read must use the category
        // and id from the list. Reading the rock entry would get 401.
        if (cmd.rfind("cddb+query+", 0) == 0)
            return Answer("211 Found inexact matches, list follows (until terminating `.')\r\n"
                          "jazz 0a0b0c03 Trio / Night\r\nrock " + id + " Band / Album\r\n.\r\n");
        if (cmd == "cddb+read+jazz+0a0b0c03")
            return Answer(Entry("jazz", "0a0b0c03",
                                "DTITLE=Trio / Night\r\nTTITLE0=Blue\r\nTTITLE1=Guest / Green\r\nTTITLE2=Red\r\n"));
        return Answer("401 No such entry\r\n");
    });
    std::string entry;
    ASSERT_EQ(cd::LookupDisc(disc, Local(server.Port()), &entry), cd::CddbResult::Found);
    // A track of another artist keeps "artist / title".
    EXPECT_EQ(entry.substr(0, entry.find("EXTD=")),
              "DISCID=0a0b0c03\r\nDTITLE=Trio / Night\r\nTTITLE0=Blue\r\nTTITLE1=Guest / Green\r\nTTITLE2=Red\r\n");
}

TEST(CddbLookup, NoMatchAndFailuresGiveNoEntry)
{
    const cd::DiscInfo disc = ThreeTracks();
    test::LocalHttpServer none([](const test::HttpRequest&) { return Answer("202 No match found\r\n"); });
    test::LocalHttpServer broken([](const test::HttpRequest&) { return Answer("not a database\r\n"); });
    // Starts with old text so that the check after the first lookup shows it was cleared.
    std::string entry = "old";
    EXPECT_EQ(cd::LookupDisc(disc, Local(none.Port()), &entry), cd::CddbResult::NoMatch);
    EXPECT_EQ(entry, "");
    EXPECT_EQ(cd::LookupDisc(disc, Local(broken.Port()), &entry), cd::CddbResult::Failed);
    // This server would answer "no match", so Failed for a disc without tracks cannot come from
    // its reply.
    EXPECT_EQ(cd::LookupDisc(cd::DiscInfo{}, Local(none.Port()), &entry), cd::CddbResult::Failed);
}

TEST(CddbLookup, AServerThatNeverAnswersTimesOut)
{
    // The kernel accepts the connection; nobody ever reads or answers.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0, which lets the kernel pick a free one; getsockname then reads it back for
    // the client.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    cd::CddbServer server = Local(ntohs(addr.sin_port));
    server.timeoutSeconds = 1;
    std::string entry;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cd::LookupDisc(ThreeTracks(), server, &entry), cd::CddbResult::Failed);
    // Leaves wide room above the one-second timeout for a slow machine, yet still catches a lookup
    // that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ::close(fd);
}

TEST(CddbLookup, ServerTextFromTheSettings)
{
    // In the rejected rows the defaults are expected for host, port and path alike: a good host
    // before a bad port, such as 70000, is not kept.
    const struct {
        const char* text;
        bool ok;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"", true, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
        {"db.example.org", true, "db.example.org", 80, "/~cddb/cddb.cgi"},
        {"db.example.org:8880", true, "db.example.org", 8880, "/~cddb/cddb.cgi"},
        {"127.0.0.1:8080/cgi/cddb", true, "127.0.0.1", 8080, "/cgi/cddb"},
        {"db.example.org/x.cgi", true, "db.example.org", 80, "/x.cgi"},
        {"db.example.org:0", false, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
        {"db.example.org:70000", false, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
        {"db.example.org:http", false, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
        {":80", false, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
        {"bad host:80", false, "gnudb.gnudb.org", 80, "/~cddb/cddb.cgi"},
    };
    for (const auto& c : cases) {
        // A fresh server for each row, so nothing parsed from one text can show up in the next.
        cd::CddbServer s;
        EXPECT_EQ(cd::ParseCddbServer(c.text, &s), c.ok) << c.text;
        EXPECT_EQ(s.host, c.host) << c.text;
        EXPECT_EQ(s.port, c.port) << c.text;
        EXPECT_EQ(s.path, c.path) << c.text;
    }
}
