// The packet-capture engine without live capture: packets built by the test,
// parsed directly (with a clock of the test's own) or written to a capture file
// and read back through the engine's capture thread; the device rules over a
// made-up device list; malformed packets; and the list of sniffed media.
#include <arpa/inet.h>
#include <grp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "capture/CaptureStream.h"
#include "capture/SnifferEngine.h"
#include "capture/SnifferQueue.h"
#include "capture/SnifferWindowMainDlg.h"
#include "capture/helper/CaptureHelper.h"
#include "platform/net/HttpTransfer.h"
#include "platform/sys/Process.h"

namespace {

std::uint32_t Ip(const char* dotted) {
    std::uint32_t v = 0;
    inet_pton(AF_INET, dotted, &v);
    return v;
}

const std::uint32_t kLocal = Ip("192.168.1.10");
const std::uint32_t kServer = Ip("93.184.216.34");

// An Ethernet frame with IPv4 and TCP around the payload.
std::string Frame(std::uint32_t src, std::uint16_t sport, std::uint32_t dst, std::uint16_t dport,
                  const std::string& payload, int ihlWords = 5, int tcpWords = 5) {
    std::string f(12, '\x11');
    f += std::string("\x08\x00", 2);
    std::string ip(static_cast<std::size_t>(ihlWords) * 4, '\0');
    ip[0] = static_cast<char>(0x40 | (ihlWords & 0x0F));
    const std::size_t total = ip.size() + static_cast<std::size_t>(tcpWords) * 4 + payload.size();
    ip[2] = static_cast<char>(total >> 8);
    ip[3] = static_cast<char>(total & 0xFF);
    ip[8] = 64;
    ip[9] = 6;
    if (ip.size() >= 20) {
        std::memcpy(&ip[12], &src, 4);
        std::memcpy(&ip[16], &dst, 4);
    }
    std::string tcp(static_cast<std::size_t>(tcpWords) * 4, '\0');
    if (tcp.size() >= 20) {
        const std::uint16_t s = htons(sport), d = htons(dport);
        std::memcpy(&tcp[0], &s, 2);
        std::memcpy(&tcp[2], &d, 2);
        tcp[12] = static_cast<char>(tcpWords << 4);
    }
    return f + ip + tcp + payload;
}

// One step of a conversation: a packet out (GET) or in (response), at a time.
struct Packet {
    bool out;
    std::uint16_t localPort;
    std::string payload;
    std::int64_t at = 0;
};
Packet Out(std::uint16_t port, const std::string& p, std::int64_t at = 0) { return {true, port, p, at}; }
Packet In(std::uint16_t port, const std::string& p, std::int64_t at = 0) { return {false, port, p, at}; }

std::string RawFrame(const Packet& p) {
    return p.out ? Frame(kLocal, p.localPort, kServer, 80, p.payload) : Frame(kServer, 80, kLocal, p.localPort, p.payload);
}

struct Found {
    std::mutex lock;
    std::vector<std::string> reports;
    CSnifferEngine::MediaCallback Callback() {
        return [this](std::string a, std::string l, std::string t) {
            std::lock_guard<std::mutex> g(lock);
            reports.push_back(a + "|" + l + "|" + t);
        };
    }
};

const std::string kGet = "GET /clips/v.mp4 HTTP/1.1\r\nHost: media.example\r\nAccept: */*\r\n\r\n";
const std::string kVideo = "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\nContent-Type: video/mp4\r\n\r\n....";

}  // namespace

TEST(SnifferParser, PairsRequestsWithMediaResponses) {
    struct Case {
        const char* name;
        std::vector<Packet> packets;
        std::vector<std::string> reports;
        std::vector<std::string> known = {};
    };
    const Case cases[] = {
        {"a video type", {Out(5000, kGet), In(5000, kVideo)}, {"media.example/clips/v.mp4|2000000\r\n|mp4\r\n"}},
        {"the Host line in a later packet",
         {Out(5000, "GET /a.flv HTTP/1.1\r\nUser-Agent: x\r\n"), Out(5000, "Host: media.example\r\n\r\n"),
          In(5000, kVideo)},
         {"93.184.216.34/a.flv|2000000\r\n|mp4\r\n"}},
        {"no Content-Length", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Type: video/webm\r\n\r\n")},
         {"media.example/clips/v.mp4||webm\r\n"}},
        {"a type without its line end", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4")},
         {"media.example/clips/v.mp4||"}},
        {"an FLV body", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Length: 500000\r\n\r\nFLV\x01")},
         {"media.example/clips/v.mp4|500000\r\n|x-flv"}},
        {"an FLV body after one byte", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\n\r\n\nFLV")},
         {"media.example/clips/v.mp4||x-flv"}},
        {"an ID3 body", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\n\r\nID3\x03")},
         {"media.example/clips/v.mp4||MP3"}},
        {"a body too short to tell", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\n\r\nFL")}, {}},
        {"a page is no medium", {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>")},
         {}},
        {"FLV in the packet after the headers",
         {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Length: 900000\r\n\r\n"), In(5000, "FLV\x01\x05")},
         {"media.example/clips/v.mp4|900000\r\n|x-flv"}},
        {"ID3 is not looked for in a later packet",
         {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\n\r\n"), In(5000, "ID3\x03")}, {}},
        {"an unmatched response", {Out(5000, kGet), In(6000, kVideo), In(6000, "FLV")}, {}},
        {"the unmatched response empties the last request",
         {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\n\r\n"), In(7000, "HTTP/1.1 200 OK\r\n\r\n"), In(5000, "FLV")},
         {}},
        {"pipelined requests pair in order",
         {Out(5000, "GET /one.mp4 HTTP/1.1\r\nHost: a.example\r\n\r\n"),
          Out(5000, "GET /two.mp4 HTTP/1.1\r\nHost: a.example\r\n\r\n"), In(5000, kVideo), In(5000, kVideo),
          In(5000, kVideo)},
         {"a.example/one.mp4|2000000\r\n|mp4\r\n", "a.example/two.mp4|2000000\r\n|mp4\r\n"}},
        {"a known address is passed over once",
         {Out(5000, kGet), In(5000, kVideo), Out(5001, kGet), In(5001, kVideo)},
         {"media.example/clips/v.mp4|2000000\r\n|mp4\r\n"},
         {"media.example/clips/v.mp4"}},
        {"a request without a path", {Out(5000, "GET  HTTP/1.1\r\nHost: h\r\n\r\n"), In(5000, kVideo)}, {}},
        {"a request from another computer",
         {{false, 5000, kGet, 0}, In(5000, kVideo)}, {}},
        {"expired after 61 s when another request comes",
         {Out(5000, kGet, 0), Out(5001, "GET /x HTTP/1.1\r\n\r\n", 61), In(5000, kVideo, 62)}, {}},
        {"kept at 60 s", {Out(5000, kGet, 0), Out(5001, "GET /x HTTP/1.1\r\n\r\n", 60), In(5000, kVideo, 62)},
         {"media.example/clips/v.mp4|2000000\r\n|mp4\r\n"}},
        {"no expiry without another request", {Out(5000, kGet, 0), In(5000, kVideo, 500)},
         {"media.example/clips/v.mp4|2000000\r\n|mp4\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Found found;
        auto engine = CSnifferEngine::ParserOnly(kLocal, found.Callback());
        std::int64_t now = 0;
        engine->SetClock([&now] { return now; });
        for (const std::string& k : c.known) engine->AddKnownUrl(k, 1);
        for (const Packet& p : c.packets) {
            now = p.at;
            // The "another computer" row sends its GET from an address that is not ours.
            const std::string f = p.out || p.payload.rfind("GET", 0) != 0
                                      ? RawFrame(p)
                                      : Frame(Ip("10.0.0.9"), p.localPort, kServer, 80, p.payload);
            engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(f.data()), f.size());
        }
        EXPECT_EQ(found.reports, c.reports);
    }
}

// The video service's stream addresses lose their range and get the whole
// length, asked of their server (here on 127.0.0.1, the service's domain in the path).
TEST(SnifferParser, RangeAddressesAreProbedWithoutTheRange) {
    bool withLength = true;
    vl4::test::LocalHttpServer server([&](const vl4::test::HttpRequest&) {
        vl4::test::HttpResponse r;
        r.generatedBytes = 7000000;
        r.sendContentLength = withLength;
        r.headers.push_back("Content-Type: video/mp4");
        return r;
    });
    const std::string host = server.Url("/").substr(7, server.Url("/").size() - 8);
    struct Case {
        const char* path;
        bool serverSaysLength;
        std::string reported;   // address|length
        const char* probed;     // the target the server saw, or "" when none
    };
    const Case cases[] = {
        {"/googlevideo.com/videoplayback?id=1&range=0-1000", true, "/googlevideo.com/videoplayback?id=1|7000000",
         "/googlevideo.com/videoplayback?id=1"},
        {"/googlevideo.com/videoplayback?id=1&range=0-1000&itag=18", true,
         "/googlevideo.com/videoplayback?id=1&itag=18|7000000", "/googlevideo.com/videoplayback?id=1&itag=18"},
        {"/googlevideo.com/videoplayback?range=0-1000", true, "/googlevideo.com/videoplayback?range=0-1000|2000000\r\n",
         ""},
        {"/other.example/videoplayback?id=1&range=0-1000", true, "/other.example/videoplayback?id=1&range=0-1000|2000000\r\n",
         ""},
        {"/googlevideo.com/videoplayback?id=2&range=5-9", false, "/googlevideo.com/videoplayback?id=2|0",
         "/googlevideo.com/videoplayback?id=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        withLength = c.serverSaysLength;
        const std::size_t asked = server.Requests().size();
        Found found;
        auto engine = CSnifferEngine::ParserOnly(kLocal, found.Callback());
        auto feed = [&](std::uint16_t port, const std::string& path) {
            for (const Packet& p : {Out(port, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n"), In(port, kVideo)}) {
                const std::string f = RawFrame(p);
                engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(f.data()), f.size());
            }
        };
        feed(5000, c.path);
        ASSERT_EQ(found.reports.size(), 1u);
        EXPECT_EQ(found.reports[0], host + c.reported + "|mp4\r\n");
        const std::vector<vl4::test::HttpRequest> requests = server.Requests();
        if (*c.probed) {
            ASSERT_EQ(requests.size(), asked + 1);
            EXPECT_EQ(requests.back().target, c.probed);
            EXPECT_EQ(requests.back().headers.at("user-agent"),
                      "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; GTB5; .NET CLR 1.1.4322)");
            // The probe's own request, seen on the link, is not reported as new media.
            feed(5001, c.probed);
            EXPECT_EQ(found.reports.size(), 1u);
        } else {
            EXPECT_EQ(requests.size(), asked);
        }
    }
}

// Broken and cut packets are passed over without reading past what was captured.
TEST(SnifferParser, MalformedPacketsAreIgnored) {
    Found found;
    auto engine = CSnifferEngine::ParserOnly(kLocal, found.Callback());
    const std::string get = Frame(kLocal, 5000, kServer, 80, kGet);
    const std::string video = Frame(kServer, 80, kLocal, 5000, kVideo);
    std::vector<std::string> bad = {
        Frame(kLocal, 5000, kServer, 80, kGet, 4),                       // IPv4 header length under 5 words
        Frame(kLocal, 5000, kServer, 80, kGet, 5, 4),                    // TCP offset under 5 words
        Frame(kLocal, 5000, kServer, 80, kGet, 15).substr(0, 14 + 50),   // IPv4 options cut off
        Frame(kLocal, 5000, kServer, 80, kGet, 5, 15).substr(0, 14 + 20 + 50),  // TCP options cut off
        std::string(13, '\0'),
    };
    std::string notIp = get;
    notIp[12] = '\x86';
    notIp[13] = '\xDD';
    bad.push_back(notIp);
    std::string v6 = get;
    v6[14] = 0x65;
    bad.push_back(v6);
    std::string udp = get;
    udp[14 + 9] = 17;
    bad.push_back(udp);
    // Every cut of the request before the blank that ends its path.
    const std::size_t pathEnd = 14 + 20 + 20 + std::string("GET /clips/v.mp4").size();
    for (std::size_t cut = 0; cut <= pathEnd; ++cut) bad.push_back(get.substr(0, cut));
    for (const std::string& b : bad) {
        // Each in a buffer of its own size, so a read past the end is caught by the sanitizers.
        std::vector<std::uint8_t> exact(b.begin(), b.end());
        engine->ParsePacket(exact.data(), exact.size());
        engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(video.data()), video.size());
    }
    EXPECT_TRUE(found.reports.empty());
    // Cut responses: the body test sees only what the packet holds.
    const std::string flv = Frame(kServer, 80, kLocal, 5000, "HTTP/1.1 200 OK\r\n\r\n\nFLV");
    for (std::size_t cut = 0; cut < flv.size(); ++cut) {
        engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(get.data()), get.size());
        std::vector<std::uint8_t> exact(flv.begin(), flv.begin() + static_cast<std::ptrdiff_t>(cut));
        engine->ParsePacket(exact.data(), exact.size());
    }
    EXPECT_TRUE(found.reports.empty());
    engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(get.data()), get.size());
    engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(video.data()), video.size());
    EXPECT_EQ(found.reports.size(), 1u);
}

namespace {

// Writes the packets into a capture file, as a capture of the link would hold them.
void WriteCapture(const std::string& path, const std::vector<Packet>& packets) {
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dump = pcap_dump_open(dead, path.c_str());
    ASSERT_NE(dump, nullptr);
    int second = 1700000000;
    for (const Packet& p : packets) {
        const std::string f = RawFrame(p);
        pcap_pkthdr h{};
        h.ts.tv_sec = second++;
        h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
        pcap_dump(reinterpret_cast<u_char*>(dump), &h, reinterpret_cast<const u_char*>(f.data()));
    }
    pcap_dump_close(dump);
    pcap_close(dead);
}

// Reads a capture file through an engine's thread to its end.
void Replay(const std::string& path, Found& found) {
    auto engine = CSnifferEngine::OpenFile(path, kLocal, found.Callback());
    ASSERT_TRUE(engine->OpenError().empty()) << engine->OpenError();
    ASSERT_TRUE(vl4::test::WaitUntil([&] { return engine->ThreadEnded(); }));
    engine->Stop();
}

int PacketsIn(const std::string& path) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* h = pcap_open_offline(path.c_str(), error);
    if (!h) return -1;
    int n = 0;
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    while (pcap_next_ex(h, &header, &data) == 1) ++n;
    pcap_close(h);
    return n;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// A capture file read through the engine's thread.
TEST(SnifferEngine, ReadsACaptureFile) {
    vl4::test::TempFolder dir;
    const std::string path = dir.File("traffic.pcap");
    WriteCapture(path, {Out(5000, kGet), In(5000, "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n"),
                        In(5000, "\nFLV\x01"), Out(5001, "GET /song.mp3 HTTP/1.1\r\nHost: music.example\r\n\r\n"),
                        In(5001, "HTTP/1.1 200 OK\r\nContent-Length: 4000000\r\n\r\nID3\x04")});
    Found found;
    Replay(path, found);
    std::lock_guard<std::mutex> g(found.lock);
    EXPECT_EQ(found.reports, (std::vector<std::string>{"media.example/clips/v.mp4|300000\r\n|x-flv",
                                                       "music.example/song.mp3|4000000\r\n|MP3"}));

    auto missing = CSnifferEngine::OpenFile(dir.File("none.pcap"), kLocal, found.Callback());
    EXPECT_FALSE(missing->OpenError().empty());
    EXPECT_FALSE(missing->IsCapturing());
}

// The log and the packet dumps follow the flags byte; both are the user's own files.
TEST(SnifferEngine, LogAndDumpsFollowTheFlags) {
    vl4::test::TempFolder home;
    vl4::test::ScopedEnv envHome("HOME", home.Path());
    vl4::test::ScopedEnv envConfig("XDG_CONFIG_HOME", home.File("config"));
    const std::string folder = home.File("Documents/Veltrano 3");
    const std::string capture = home.File("traffic.pcap");
    WriteCapture(capture, {Out(5000, kGet), In(5000, kVideo), Out(5001, kGet),
                           In(5001, std::string("HTTP/1.1 200 OK\r\n\r\n<p>%s%n\x01\0z", 29))});
    Found found;

    SetSnifferLogFlags(0);
    Replay(capture, found);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "no log without flags";

    SetSnifferLogFlags(4);
    Replay(capture, found);
    const std::string log = folder + "/sniffer.log";
    std::string text = vl4::test::ReadFile(log);
    EXPECT_EQ(text.rfind("\n\n\nLOG STARTED\n\n", 0), 0u);
    EXPECT_TRUE(Has(text, "Local addr; req->host=media.example;\n"));
    EXPECT_TRUE(Has(text, "Non-local addr; Found Content-Type: video/;\n"));
    EXPECT_TRUE(Has(text, "Non-local addr; Nothing found in 2 <p>%s%n\\x01\\x00z\n")) << text;
    EXPECT_FALSE(Has(text, "Starting thread")) << "the engine's own lines have their own bit";
    EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    SetSnifferLogFlags(1);
    Replay(capture, found);
    text = vl4::test::ReadFile(log);
    EXPECT_TRUE(Has(text, "Starting thread\nThread ended\n"));
    std::vector<std::string> dumps;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "sniffer.log") dumps.push_back(e.path().string());
    EXPECT_TRUE(dumps.empty());

    // 255: every packet goes to "<local address>-<seconds>.log", a capture file only the user can read.
    SetSnifferLogFlags(255);
    Replay(capture, found);
    SetSnifferLogFlags(0);
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "sniffer.log") dumps.push_back(e.path().string());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = std::filesystem::path(dumps[0]).filename().string();
    EXPECT_EQ(name.rfind("192.168.1.10-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    EXPECT_EQ(PacketsIn(dumps[0]), 4);
    EXPECT_EQ(std::filesystem::status(dumps[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(Has(vl4::test::ReadFile(log), "Dump file " + dumps[0] + " created\n"));

    // The last engine closes the log.
    SetSnifferLogFlags(1);
    { CSnifferEngine idle("no-such-device0"); }
    SetSnifferLogFlags(0);
    text = vl4::test::ReadFile(log);
    EXPECT_TRUE(Has(text, "Starting iface construct\n"));
    EXPECT_EQ(text.substr(text.size() - std::string("\nLOG STOPPED\n\n\n").size()), "\nLOG STOPPED\n\n\n");
}

// Stopping a capture on a quiet link ends its thread at once (only where this
// machine lets the test capture: root or the capture capabilities, on a device
// the program captures on; the helper refuses loopback).
TEST(SnifferEngine, StopEndsACaptureOnAQuietLink) {
    const std::vector<std::string> devices = CSnifferEngine::ListDevices();
    if (devices.empty()) GTEST_SKIP() << "no network device to capture on";
    SetCaptureHelperPath(std::string(VL4_TEST_BIN_DIR) + "/vl4-capture");
    CSnifferEngine engine(devices[0]);
    SetCaptureHelperPath({});
    if (!engine.IsCapturing()) GTEST_SKIP() << "no capture permission: " << engine.OpenError();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine.Stop();
    EXPECT_TRUE(engine.ThreadEnded());
    EXPECT_FALSE(engine.IsCapturing());
}

TEST(SnifferEngine, DeviceRules) {
    std::vector<SCaptureDevice> devices = {
        {"lo", true, true, {Ip("127.0.0.1")}},
        {"any", false, false, {}},
        {"eth0", false, true, {Ip("192.168.1.10")}},
        {"zero", false, true, {Ip("0.0.0.0")}},
        {"bcast", false, true, {Ip("255.1.1.1"), Ip("254.1.1.1")}},
        {"linklocal", false, true, {Ip("169.254.3.4")}},
        {"v6only", false, true, {}},
        {"two", false, true, {Ip("0.1.2.3"), Ip("10.0.0.2")}},
    };
    EXPECT_EQ(CSnifferEngine::UsableDevices(devices), (std::vector<std::string>{"eth0", "linklocal", "two"}));
    EXPECT_EQ(CSnifferEngine::ChooseLocalAddress(devices[2]), Ip("192.168.1.10"));
    EXPECT_EQ(CSnifferEngine::ChooseLocalAddress(devices[5]), 0u) << "a link-local address never recognises a request";
    EXPECT_EQ(CSnifferEngine::ChooseLocalAddress(devices[7]), Ip("10.0.0.2"));
    // Without the capture capability a device stays idle, and nothing crashes.
    CSnifferEngine idle("no-such-device0");
    EXPECT_FALSE(idle.IsCapturing());
    EXPECT_FALSE(idle.OpenError().empty());
}

TEST(SnifferQueue, AddsNumbersKeepsTheNewestAndCleansTypes) {
    CSnifferQueue q;
    q.clock = [] { return std::time_t{0}; };
    int changes = 0;
    q.onRowsChanged = [&] { ++changes; };
    q.AddItem("http://a.example/small", "99999\r\n", "mp4\r\n");
    EXPECT_EQ(q.Count(), 0);
    q.AddItem("http://a.example/v1", "100000\r\n", "mp4\r\n");
    ASSERT_EQ(q.Count(), 1);
    const int first = q.Item(0).id;
    EXPECT_EQ(q.Rows()[0].size, "0.10 MB");
    EXPECT_EQ(q.Rows()[0].type, "mp4");
    q.AddItem("http://a.example/v1", "200000", "x-flv");  // same address
    q.AddItem("http://a.example/v2", " +100000", "x-flv");  // same size
    EXPECT_EQ(q.Count(), 1);
    for (int i = 2; i <= 27; ++i) q.AddItem("http://a.example/v" + std::to_string(i), std::to_string(100000 + i), "x-flv");
    EXPECT_EQ(q.Count(), CSnifferQueue::kMaxItems);
    EXPECT_EQ(q.Item(0).address, "http://a.example/v3") << "the oldest went";
    const auto rows = q.Rows();
    EXPECT_EQ(rows[0].when.substr(0, rows[0].when.find('.')), std::to_string(first + 26));
    EXPECT_EQ(rows[0].type, "flv");
    q.RemoveItem(q.ItemOfRow(0));
    EXPECT_EQ(q.Count(), 24);
    q.SetState(3, 2);
    EXPECT_EQ(q.Rows()[q.Count() - 1 - 3].icon, 2);
    EXPECT_GT(changes, 20);

    struct TypeCase {
        const char* in;
        const char* out;
    };
    for (const TypeCase& c : {TypeCase{"x-flv", "flv"}, {"mp4\r\n", "mp4"}, {"\r\n", "\r\n"}, {"x-x-ms-wmv\r\nz", "ms-wmv"},
                              {"", ""}})
        EXPECT_EQ(CSnifferQueue::CleanType(c.in), c.out) << c.in;
    struct SizeCase {
        const char* in;
        std::int64_t size;
    };
    for (const SizeCase& c : {SizeCase{"123\r\n", 123}, {"  -5", -5}, {"abc", 0}, {"", 0}, {"5000000000", 5000000000LL},
                              {"99999999999999999999999", 0}})
        EXPECT_EQ(CSnifferQueue::ParseSize(c.in), c.size) << c.in;
    CSnifferQueue v;
    v.AddItem("http://r3.googlevideo.com/videoplayback?id=1", "300000", "mp4");
    v.AddItem("http://a.example/x", "300001", "mp4");
    EXPECT_EQ(v.Item(0).videoSite, 1);
    EXPECT_EQ(v.Item(1).videoSite, 0);
}

// The time column is the local time on a 12-hour clock, whatever the user's locale.
TEST(SnifferQueue, TimeSniffedOnATwelveHourClock) {
    struct Case {
        int hour, minute, second;
        const char* text;
    };
    int n = 0;
    for (const Case& c : {Case{0, 0, 5, "12:00:05 AM"}, {9, 59, 59, "09:59:59 AM"}, {12, 30, 0, "12:30:00 PM"},
                          {13, 5, 9, "01:05:09 PM"}, {23, 59, 59, "11:59:59 PM"}}) {
        std::tm local{};
        local.tm_year = 126;
        local.tm_mon = 11;
        local.tm_mday = 17;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        local.tm_isdst = -1;
        const std::time_t at = std::mktime(&local);
        CSnifferQueue q;
        q.clock = [at] { return at; };
        q.AddItem("http://a.example/v" + std::to_string(n), std::to_string(200000 + n), "mp4");
        ++n;
        ASSERT_EQ(q.Count(), 1);
        EXPECT_EQ(q.Item(0).timeSniffed, c.text);
        const std::string when = q.Rows()[0].when;
        EXPECT_EQ(when.substr(when.find(". ") + 2), c.text);
    }
}

// ------------------------------------------------------------------ the capture helper

namespace {

const std::string kHelper = std::string(VL4_TEST_BIN_DIR) + "/vl4-capture";

struct HelperRun {
    std::string out;
    int code = -1;
};

// Runs a program to its end with standard output on a pipe.
HelperRun RunProgram(const std::vector<std::string>& argv) {
    HelperRun run;
    vl4::sys::ChildProcess child;
    vl4::sys::ProcessOptions options;
    options.output = vl4::sys::ProcessOptions::Output::OutputOnly;
    if (!child.Start(argv, options)) return run;
    char buffer[65536];
    for (long n; (n = child.Read(buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    run.code = child.Wait();
    return run;
}

// The packets of a capture stream, each as its bytes.
std::vector<std::string> StreamPackets(const std::string& stream, std::string* error = nullptr) {
    std::vector<std::string> packets;
    CCaptureStreamReader reader([&](std::uint32_t, std::uint32_t, const std::uint8_t* data, std::size_t n, std::uint32_t) {
        packets.emplace_back(reinterpret_cast<const char*>(data), n);
    });
    const bool ok = reader.Feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
    if (error) *error = ok ? std::string() : reader.Error();
    return packets;
}

// A shell script standing in for the helper; "$1" is the device name it is given.
std::string StandIn(const vl4::test::TempFolder& dir, const std::string& name, const std::string& body) {
    const std::string path = dir.File(name);
    vl4::test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

bool WaitUntil(const std::function<bool()>& done, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Engines made in the test capture on "eth9", a made-up device with our address, through `helper`.
struct HelperScope {
    explicit HelperScope(const std::string& helper) {
        SetCaptureHelperPath(helper);
        SetCaptureDeviceSource([] { return std::vector<SCaptureDevice>{{"eth9", false, true, {kLocal}}}; });
    }
    ~HelperScope() {
        SetCaptureHelperPath({});
        SetCaptureDeviceSource({});
    }
};

// A server on 127.0.0.1 that lets clients connect (the kernel accepts them) and never answers.
struct SilentServer {
    int fd = -1;
    std::uint16_t port = 0;
    SilentServer() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~SilentServer() { Close(); }
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // True once a client waits in the queue.
    bool HasClient() const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
};

const std::string kRangePath = "/googlevideo.com/videoplayback?id=1&range=0-1000";

}  // namespace

// The helper takes one plain device name and nothing else; it writes nothing when it refuses.
TEST(CaptureHelper, RefusesAnythingButADeviceName) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{}, vl4::capture::kHelperUsage},
        {{"eth0", "eth1"}, vl4::capture::kHelperUsage},
        {{""}, vl4::capture::kHelperUsage},
        {{"-i"}, vl4::capture::kHelperUsage},
        {{"--replay"}, vl4::capture::kHelperUsage},
        {{"--replay", ""}, vl4::capture::kHelperUsage},
        {{"eth0", "tcp port 80"}, vl4::capture::kHelperUsage},
        {{"rpcap://10.0.0.1/eth0"}, vl4::capture::kHelperUsage},
        {{"../../dev/sda"}, vl4::capture::kHelperUsage},
        {{"eth0 udp"}, vl4::capture::kHelperUsage},
        {{"averyveryverylongname"}, vl4::capture::kHelperUsage},
        {{"nosuchdev9"}, vl4::capture::kHelperNoDevice},
    };
    ASSERT_TRUE(std::filesystem::exists(kHelper)) << kHelper;
    for (const Case& c : cases) {
        std::vector<std::string> argv = {kHelper};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        const HelperRun run = RunProgram(argv);
        EXPECT_EQ(run.code, c.code);
        EXPECT_TRUE(run.out.empty());
    }
}

// Loopback and libpcap's pseudo-devices carry every local user's traffic: the
// helper, which any user it is installed for may run, refuses them before it
// opens anything, and writes nothing. (A helper that did capture writes the
// stream's header at once; the run is then ended.)
TEST(CaptureHelper, RefusesLoopbackAndPseudoDevices) {
    std::vector<std::string> listed;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    ASSERT_EQ(pcap_findalldevs(&all, error), 0) << error;
    for (pcap_if_t* d = all; d; d = d->next) listed.push_back(d->name);
    pcap_freealldevs(all);
    // Those this machine's libpcap does not offer are no device at all.
    auto expected = [&](const std::string& name) {
        return std::find(listed.begin(), listed.end(), name) != listed.end() ? vl4::capture::kHelperRefused
                                                                              : vl4::capture::kHelperNoDevice;
    };
    ASSERT_EQ(expected("lo"), vl4::capture::kHelperRefused) << "libpcap lists lo";
    ASSERT_EQ(expected("any"), vl4::capture::kHelperRefused) << "libpcap lists any";
    // ("bluetooth-monitor" is longer than a network device's name may be: refused as a name.)
    for (const char* name : {"lo", "any", "nflog", "nfqueue", "dbus-system", "dbus-session", "usbmon0", "usbmon1"}) {
        SCOPED_TRACE(name);
        vl4::sys::ChildProcess child;
        vl4::sys::ProcessOptions options;
        options.output = vl4::sys::ProcessOptions::Output::OutputOnly;
        ASSERT_TRUE(child.Start({kHelper, name}, options));
        char first[64];
        const long n = child.Read(first, sizeof first);  // some bytes, or the end of the output
        if (n != 0) child.Terminate(1000);
        const int code = child.Wait();
        EXPECT_EQ(n, 0) << "the helper captured";
        EXPECT_EQ(code, expected(name));
    }
}

// The helper's stream holds the TCP packets of the traffic, whole, in order; the fixed filter drops the rest.
TEST(CaptureHelper, StreamsTheTcpPackets) {
    vl4::test::TempFolder dir;
    const std::string path = dir.File("mixed.pcap");
    std::string udp = RawFrame(Out(5000, "DNS"));
    udp[14 + 9] = 17;
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dump = pcap_dump_open(dead, path.c_str());
    ASSERT_NE(dump, nullptr);
    const std::vector<std::string> frames = {RawFrame(Out(5000, kGet)), udp, RawFrame(In(5000, kVideo)),
                                             RawFrame(In(5000, std::string(60000, 'x')))};
    for (const std::string& f : frames) {
        pcap_pkthdr h{};
        h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
        pcap_dump(reinterpret_cast<u_char*>(dump), &h, reinterpret_cast<const u_char*>(f.data()));
    }
    pcap_dump_close(dump);
    pcap_close(dead);

    const HelperRun run = RunProgram({kHelper, "--replay", path});
    EXPECT_EQ(run.code, vl4::capture::kHelperDone);
    std::string error;
    EXPECT_EQ(StreamPackets(run.out, &error), (std::vector<std::string>{frames[0], frames[2], frames[3]}));
    EXPECT_EQ(error, "");
    // Arriving a byte at a time makes no difference.
    std::vector<std::string> bytewise;
    CCaptureStreamReader reader([&](std::uint32_t, std::uint32_t, const std::uint8_t* data, std::size_t n, std::uint32_t) {
        bytewise.emplace_back(reinterpret_cast<const char*>(data), n);
    });
    for (char c : run.out) ASSERT_TRUE(reader.Feed(reinterpret_cast<const std::uint8_t*>(&c), 1));
    EXPECT_EQ(bytewise.size(), 3u);
    EXPECT_EQ(reader.LinkType(), static_cast<std::uint32_t>(DLT_EN10MB));
}

// What the reader refuses: a broken stream ends it, never a read past what arrived.
TEST(CaptureHelper, BrokenStreamsEnd) {
    std::string header(24, '\0');
    const std::uint32_t magic = 0xA1B2C3D4, snap = 100, link = 1;
    const std::uint16_t major = 2, minor = 4;
    std::memcpy(&header[0], &magic, 4);
    std::memcpy(&header[4], &major, 2);
    std::memcpy(&header[6], &minor, 2);
    std::memcpy(&header[16], &snap, 4);
    std::memcpy(&header[20], &link, 4);
    auto record = [](std::uint32_t captured, const std::string& bytes) {
        std::string r(16, '\0');
        std::memcpy(&r[8], &captured, 4);
        std::memcpy(&r[12], &captured, 4);
        return r + bytes;
    };
    struct Case {
        const char* name;
        std::string stream;
        std::size_t packets;
        const char* error;
    };
    std::string wrongVersion = header;
    wrongVersion[4] = 3;
    const Case cases[] = {
        {"two packets", header + record(3, "abc") + record(0, ""), 2, ""},
        {"a packet cut short waits for the rest", header + record(5, "abc"), 0, ""},
        {"a header cut short", header.substr(0, 23), 0, ""},
        {"not a capture stream", std::string(24, 'x'), 0, "not a capture stream"},
        {"another version", wrongVersion, 0, "an unknown capture stream version"},
        {"longer than the snapshot length", header + record(101, std::string(101, 'y')), 0,
         "a packet longer than the stream allows"},
        {"a length near 4 GiB", header + record(0xFFFFFFF0u, "z"), 0, "a packet longer than the stream allows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(StreamPackets(c.stream, &error).size(), c.packets);
        EXPECT_EQ(error, c.error);
    }
}

// The engine starts the helper with the device name alone and reads its stream;
// a helper that cannot capture, dies or writes something else leaves an idle engine.
TEST(SnifferEngine, ReadsWhatTheHelperCaptures) {
    vl4::test::TempFolder dir;
    const std::string capture = dir.File("traffic.pcap");
    WriteCapture(capture, {Out(5000, kGet), In(5000, kVideo),
                           Out(5001, "GET /song.mp3 HTTP/1.1\r\nHost: music.example\r\n\r\n"),
                           In(5001, "HTTP/1.1 200 OK\r\nContent-Length: 4000000\r\n\r\nID3\x04")});
    const std::string args = dir.File("args");
    const std::string go = dir.File("go");
    struct Case {
        const char* name;
        std::string helper;
        std::string openError;
        std::vector<std::string> reports;
    };
    const std::vector<std::string> both = {"media.example/clips/v.mp4|2000000\r\n|mp4\r\n",
                                           "music.example/song.mp3|4000000\r\n|MP3"};
    const Case cases[] = {
        {"the real helper on a capture file",
         // The stream waits after its header until the test has set the callback.
         StandIn(dir, "streams", "echo \"$#:$1\" > '" + args + "'\n'" + kHelper + "' --replay '" + capture +
                                     "' | { head -c 24; while [ ! -e '" + go + "' ]; do sleep 0.01; done; cat; }"),
         "", both},
        {"dies in the middle of a packet",
         StandIn(dir, "dies", "head -c 130 '" + capture + "'\nkill -9 $$"), "", {}},
        {"no capability", StandIn(dir, "noperm", "exit 4"), "the capture helper lacks the capability CAP_NET_RAW", {}},
        {"no such device", StandIn(dir, "nodev", "exit 3"), "the capture helper found no device eth9", {}},
        {"killed before it answers", StandIn(dir, "killed", "kill -9 $$"),
         "the capture helper ended without capturing (code 137)", {}},
        {"writes something else", StandIn(dir, "talks", "echo 'this is not a capture stream at all'\nsleep 30"),
         "the capture helper wrote not a capture stream", {}},
        {"not installed", dir.File("no-such-helper"), "the capture helper " + dir.File("no-such-helper") +
                                                          " is not installed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperScope scope(c.helper);
        Found found;
        CSnifferEngine engine("eth9");
        engine.SetCallback(found.Callback());
        vl4::test::WriteFile(go, "");
        EXPECT_EQ(engine.OpenError(), c.openError);
        EXPECT_EQ(engine.LocalAddress(), kLocal);
        // The helper's end ends the capture thread.
        EXPECT_TRUE(WaitUntil([&] { return engine.ThreadEnded(); }));
        EXPECT_FALSE(engine.IsCapturing());
        engine.Stop();
        std::lock_guard<std::mutex> g(found.lock);
        if (!c.reports.empty()) EXPECT_EQ(found.reports.size(), c.reports.size());
        else EXPECT_TRUE(found.reports.empty());
    }
    EXPECT_EQ(vl4::test::ReadFile(args), "1:eth9\n") << "the device name is the helper's only argument";
}

// A server that accepts the length probe's connection and never answers holds
// the capture for the probe's bound at most.
TEST(SnifferEngine, LengthProbeGivesUpOnASilentServer) {
    SilentServer server;
    ASSERT_NE(server.port, 0);
    Found found;
    auto engine = CSnifferEngine::ParserOnly(kLocal, found.Callback());
    engine->probeSeconds = 2;
    std::atomic<bool> done{false};
    std::thread parse([&] {
        for (const Packet& p : {Out(5000, "GET " + kRangePath + " HTTP/1.1\r\nHost: " + server.Host() + "\r\n\r\n"),
                                In(5000, kVideo)}) {
            const std::string f = RawFrame(p);
            engine->ParsePacket(reinterpret_cast<const std::uint8_t*>(f.data()), f.size());
        }
        done = true;
    });
    const bool gaveUp = WaitUntil([&] { return done.load(); });
    EXPECT_TRUE(gaveUp) << "the probe still waits";
    EXPECT_TRUE(server.HasClient());
    if (!gaveUp) server.Close();  // the refused connection ends the probe
    parse.join();
    std::lock_guard<std::mutex> g(found.lock);
    EXPECT_EQ(found.reports, (std::vector<std::string>{server.Host() + "/googlevideo.com/videoplayback?id=1|0|mp4\r\n"}));
}

// Closing the sniffed-media window (as quitting does) does not wait for a probe in progress.
TEST(SnifferEngine, ClosingDoesNotWaitForTheNetwork) {
    vl4::test::TempFolder dir;
    SilentServer server;
    ASSERT_NE(server.port, 0);
    const std::string capture = dir.File("probe.pcap");
    WriteCapture(capture, {Out(5000, "GET " + kRangePath + " HTTP/1.1\r\nHost: " + server.Host() + "\r\n\r\n"),
                           In(5000, kVideo)});
    // The stream stays open after the file, as a live capture does.
    HelperScope scope(StandIn(dir, "live", "'" + kHelper + "' --replay '" + capture + "'\nexec sleep 300"));
    auto window = std::make_unique<SnifferWindowMainDlg>(nullptr, SnifferMainHooks{},
                                                         [] { return std::vector<std::string>{"eth9"}; });
    ASSERT_EQ(window->Engines().size(), 1u);
    ASSERT_EQ(window->CaptureOffReason(), "");
    ASSERT_TRUE(WaitUntil([&] { return server.HasClient(); })) << "the probe never connected";
    const auto start = std::chrono::steady_clock::now();
    window.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    // The probe's own bound is 20 s; closing must not wait for it.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// The packet dumps of a capture through the helper hold what it handed on.
TEST(SnifferEngine, DumpsWhatTheHelperHandsOn) {
    vl4::test::TempFolder dir;
    vl4::test::ScopedEnv envHome("HOME", dir.Path());
    vl4::test::ScopedEnv envConfig("XDG_CONFIG_HOME", dir.File("config"));
    const std::string capture = dir.File("traffic.pcap");
    WriteCapture(capture, {Out(5000, kGet), In(5000, kVideo), Out(5001, kGet)});
    HelperScope scope(StandIn(dir, "replay", "exec '" + kHelper + "' --replay '" + capture + "'"));
    SetSnifferLogFlags(255);
    {
        CSnifferEngine engine("eth9");
        EXPECT_EQ(engine.OpenError(), "");
        EXPECT_TRUE(WaitUntil([&] { return engine.ThreadEnded(); }));
    }
    SetSnifferLogFlags(0);
    std::vector<std::string> dumps;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("Documents/Veltrano 3")))
        if (e.path().filename() != "sniffer.log") dumps.push_back(e.path().string());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(PacketsIn(dumps[0]), 3);
}

// scripts/run gives the capture capability to the helper alone and takes it
// from a main program that an earlier install gave it to. The helper is left
// to the installing user (the one who ran sudo, else the caller) and root, as
// owner, group and mode say before it gets the capability (a change of owner
// would take the capability away again).
TEST(CaptureInstall, OnlyTheHelperGetsTheCapabilityAndOnlyItsUserRunsIt) {
    const std::string source = VL4_TEST_SOURCE_DIR;
    const std::string run = vl4::test::ReadFile(source + "/scripts/run");
    EXPECT_NE(run.find("scripts/install-capture-helper \"$bin\""), std::string::npos);
    EXPECT_EQ(run.find("setcap"), std::string::npos) << "scripts/run gives no capability itself";

    const passwd* me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    const group* myGroup = ::getgrgid(me->pw_gid);
    ASSERT_NE(myGroup, nullptr);
    struct Case {
        const char* name;
        std::string sudoUser;  // SUDO_USER as sudo sets it, "" when not run through sudo
        std::string owner;     // "user:group mode" of the helper when setcap gives the capability
    };
    std::vector<Case> cases = {{"run by its user", "", std::string(me->pw_name) + ":" + myGroup->gr_name}};
    // Handing the helper to another user needs root (who runs these tests here).
    if (::geteuid() == 0) cases.push_back({"run through sudo", "nobody", "nobody:nogroup 700"});
    // Root, and a user of Debian's own-group scheme, share the helper with their own group.
    cases[0].owner += std::string(myGroup->gr_name) == me->pw_name ? " 750" : " 700";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vl4::test::TempFolder dir;
        const std::string bin = dir.File("bin");
        const std::string stubs = dir.File("stubs");
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(stubs);
        for (const char* program : {"Veltrano4", "Veltrano4Launch", "vl4-capture"}) {
            vl4::test::WriteFile(bin + "/" + program, "#!/bin/sh\n");
            std::filesystem::permissions(bin + "/" + program, std::filesystem::perms::all);
        }
        // setcap and getcap as stand-ins that note what they are asked and how the file stands then; the
        // main program "has" capabilities.
        const std::string calls = dir.File("calls");
        StandIn(dir, "stubs/setcap", "echo \"setcap $* ($(stat -c '%U:%G %a' \"$2\"))\" >> '" + calls + "'");
        StandIn(dir, "stubs/getcap", "case \"$1\" in */Veltrano4) echo \"$1 cap_net_raw=ep\";; esac");
        StandIn(dir, "stubs/sudo", "[ \"$1\" = -n ] && shift\nexec \"$@\"");
        vl4::test::ScopedEnv path("PATH", stubs + ":" + std::getenv("PATH"));
        vl4::test::ScopedEnv sudoUser("SUDO_USER", c.sudoUser);
        const HelperRun install = RunProgram({source + "/scripts/install-capture-helper", bin});
        EXPECT_EQ(install.code, 0) << install.out;
        EXPECT_EQ(install.out, "");
        EXPECT_EQ(vl4::test::ReadFile(calls), "setcap -r " + bin + "/Veltrano4 (" + me->pw_name + ":" +
                                                  myGroup->gr_name + " 777)\nsetcap cap_net_raw+ep " + bin +
                                                  "/vl4-capture (" + c.owner + ")\n");
    }
}

// Every HTTP wait has an end: a transfer that stalls, and a whole transfer given a limit.
TEST(HttpTransferLimits, ASilentServerIsGivenUpOn) {
    struct Case {
        const char* name;
        long stallSeconds, totalSeconds;
    };
    for (const Case& c : {Case{"no byte for the stall limit", 1, 0}, Case{"the whole transfer's limit", 600, 1}}) {
        SCOPED_TRACE(c.name);
        SilentServer server;
        ASSERT_NE(server.port, 0);
        struct Hooks : vl4::net::TransferHooks {
            bool OnBody(const char*, std::size_t) override { return true; }
            bool ShouldStop() override { return false; }
        } hooks;
        vl4::net::TransferSettings s;
        s.url = "http://" + server.Host() + "/";
        s.proxyMode = vl4::net::ProxyMode::Direct;
        s.stallSeconds = c.stallSeconds;
        s.totalTimeoutSeconds = c.totalSeconds;
        std::atomic<bool> done{false};
        vl4::net::TransferResult result;
        std::thread run([&] {
            vl4::net::HttpTransfer transfer;
            result = transfer.Perform(s, hooks);
            done = true;
        });
        const bool ended = WaitUntil([&] { return done.load(); });
        EXPECT_TRUE(ended);
        if (!ended) server.Close();
        run.join();
        EXPECT_NE(result.code, 0);
        EXPECT_EQ(result.status, 0);
    }
}
