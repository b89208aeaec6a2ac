// vl4-capture-bench make FILE PACKETS: writes a capture file of PACKETS Ethernet
// frames of mixed HTTP traffic seen from 192.168.1.10: page, video, FLV and MP3
// fetches, each a GET, the server's acknowledgement, the response head, full
// data segments and the client's acknowledgements.
// vl4-capture-bench read FILE: reads the file as a capture reaches the program:
// the capture helper (vl4-capture beside this program) replays it through its
// filter into its pipe, and a capture engine reads the pipe; prints the media
// found and the seconds taken.
#include <arpa/inet.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "capture/SnifferEngine.h"

namespace {

// Both halves of the program depend on this address: Make writes it as the client of each
// conversation and Read reports it as the address of the device "bench0". A capture file made with
// another value would no longer match the device that Read describes.
const char* kLocal = "192.168.1.10";

// The result is in network byte order, as inet_pton stores it, so Frame copies it into the IP
// header unswapped while the ports go through htons first. Text that is not a dotted address gives
// 0.
std::uint32_t Ip(const char* dotted) {
    std::uint32_t v = 0;
    inet_pton(AF_INET, dotted, &v);
    return v;
}

// Builds one frame as 14 bytes of Ethernet header, 20 of IPv4 and 20 of TCP, then the payload. The
// string starts zero-filled and only some header fields are written, so the others, such as
// sequence numbers and checksums, stay zero.
std::string Frame(std::uint32_t src, std::uint16_t sport, std::uint32_t dst, std::uint16_t dport,
                  const std::string& payload) {
    std::string f(14 + 20 + 20, '\0');
    // The length is given explicitly because the bytes contain zeros, which would end a string
    // copy early. The last two bytes, 08 00, mark the content as IPv4.
    std::memcpy(&f[0], "\x02\x00\x00\x00\x00\x01\x02\x00\x00\x00\x00\x02\x08\x00", 14);
    char* ip = &f[14];
    ip[0] = 0x45;
    // The IP total length leaves out the Ethernet header: a 1448-byte segment gives 1488 here, in
    // a frame of 1502 bytes.
    const std::uint16_t total = htons(static_cast<std::uint16_t>(40 + payload.size()));
    std::memcpy(ip + 2, &total, 2);
    ip[8] = 64;
    ip[9] = 6;
    std::memcpy(ip + 12, &src, 4);
    std::memcpy(ip + 16, &dst, 4);
    char* tcp = ip + 20;
    const std::uint16_t s = htons(sport), d = htons(dport);
    std::memcpy(tcp, &s, 2);
    std::memcpy(tcp + 2, &d, 2);
    // The high half of this byte is the TCP header length in 32-bit words, 5 for 20 bytes. The
    // next byte sets the PSH and ACK flags, also on the frames without payload.
    tcp[12] = 0x50;
    tcp[13] = 0x18;
    return f + payload;
}

int Make(const char* path, long packets) {
    // No device is opened: this handle only gives the dump file its link type and snapshot length,
    // and holds the error text when the dump cannot be opened.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    pcap_dumper_t* dump = pcap_dump_open(dead, path);
    if (!dump) {
        std::fprintf(stderr, "cannot write %s: %s\n", path, pcap_geterr(dead));
        return 1;
    }
    const std::uint32_t local = Ip(kLocal);
    // The fixed seed and the fixed start time below make the output repeatable: the same packet
    // count gives the same bytes on each run.
    std::uint32_t seed = 12345;
    auto random = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::string data(1448, '\0');
    long written = 0;
    timeval ts{1765000000, 0};
    auto put = [&](const std::string& f) {
        // Conversations are not cut to fit the count. Once it is reached, the remaining frames of
        // the current one are dropped here, so the file ends at exactly the requested number.
        if (written >= packets) return;
        pcap_pkthdr h{};
        ts.tv_usec += 37;
        // Frames are 37 microseconds apart and the microseconds must stay below a million. Frame
        // 27027 has 999999, and the next would have 1000036, which becomes 36 in the following
        // second.
        if (ts.tv_usec >= 1000000) ts.tv_usec -= 1000000, ++ts.tv_sec;
        h.ts = ts;
        h.caplen = h.len = static_cast<bpf_u_int32>(f.size());
        pcap_dump(reinterpret_cast<u_char*>(dump), &h, reinterpret_cast<const u_char*>(f.data()));
        ++written;
    };
    // The entries pair up by index with kPaths, and the last one must stay the 304 reply, since
    // kind 4 is sent without data segments.
    static const char* kHeads[] = {
        "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 8688\r\n\r\n<!doctype html><html><head><title>page</title></head><body>",
        "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Length: 4812777\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n\r\n",
        "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Length: 2914001\r\n\r\nFLV\x01\x05\x00\x00\x00\x09",
        "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Length: 5233188\r\nContent-Type: audio/mpeg\r\n\r\nID3\x04\x00",
        "HTTP/1.1 304 Not Modified\r\nServer: bench\r\nETag: \"5f1-abc\"\r\n\r\n",
    };
    static const char* kPaths[] = {"/index.html", "/media/clip.mp4", "/media/show.flv", "/music/track.mp3",
                                   "/static/site.css"};
    // Kinds 0 to 3 make 12 frames each and kind 4 makes 3, so a round of five conversations is 51
    // frames. A count of zero or less leaves a capture file without frames.
    for (long conv = 0; written < packets; ++conv) {
        const int kind = static_cast<int>(conv % 5);
        char server[32];
        std::snprintf(server, sizeof server, "203.0.%d.%d", static_cast<int>(conv / 250 % 250),
                      static_cast<int>(conv % 250 + 1));
        const std::uint32_t srv = Ip(server);
        const std::uint16_t port = static_cast<std::uint16_t>(20000 + conv % 40000);
        std::string get = std::string("GET ") + kPaths[kind] + "?n=" + std::to_string(conv) +
                          " HTTP/1.1\r\nHost: host" + std::to_string(conv % 97) +
                          ".example\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\nAccept: */*\r\n"
                          "Accept-Encoding: identity\r\nConnection: keep-alive\r\n\r\n";
        put(Frame(local, port, srv, 80, get));
        put(Frame(srv, 80, local, port, ""));
        put(Frame(srv, 80, local, port, kHeads[kind]));
        const int segments = kind == 4 ? 0 : 6;
        for (int i = 0; i < segments; ++i) {
            // The buffer size must stay a multiple of 4, now 362 words, or the last copy would run
            // past its end.
            for (std::size_t b = 0; b < data.size(); b += 4) {
                const std::uint32_t r = random();
                std::memcpy(&data[b], &r, 4);
            }
            put(Frame(srv, 80, local, port, data));
            if (i % 2 == 1) put(Frame(local, port, srv, 80, ""));
        }
    }
    pcap_dump_close(dump);
    pcap_close(dead);
    return 0;
}

int Read(const char* path) {
    std::atomic<long> found{0};
    const auto t0 = std::chrono::steady_clock::now();
    // The helper is started with a device name alone: a two-line stand-in turns
    // that start into a replay of the file.
    char self[4096] = {};
    // readlink does not terminate the text, so the string is built from the returned length. If
    // the call fails, the folder ends up empty.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/vl4-capture-bench-XXXXXX";
    if (!::mkdtemp(work.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string standIn = work + "/replay";
    if (std::FILE* f = std::fopen(standIn.c_str(), "w")) {
        // The script ignores the arguments it is started with, and exec puts the helper in the
        // shell's own process, so no shell stays between the engine and the helper.
        std::fprintf(f, "#!/bin/sh\nexec '%svl4-capture' --replay '%s'\n", folder.c_str(), path);
        std::fclose(f);
    }
    ::chmod(standIn.c_str(), 0700);
    SetCaptureHelperPath(standIn);
    // The name must equal the one passed to the engine below. The helper path and this source are
    // both set before the engine is constructed.
    SetCaptureDeviceSource([] { return std::vector<SCaptureDevice>{{"bench0", false, true, {Ip(kLocal)}}}; });
    auto engine = std::make_unique<CSnifferEngine>("bench0");
    engine->SetCallback([&found](std::string, std::string, std::string) { ++found; });
    const std::string error = engine->OpenError();
    // The engine is polled only if it opened. On an error the code goes straight on to the
    // clean-up, so the script and its folder are removed either way.
    if (error.empty())
        while (!engine->ThreadEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The engine goes before the script it was given is deleted and before the count is printed.
    // Its error text was copied earlier because it is still needed afterwards.
    engine.reset();
    ::unlink(standIn.c_str());
    ::rmdir(work.c_str());
    if (!error.empty()) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, error.c_str());
        return 1;
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%ld media found in %.3f s\n", found.load(), s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A packet count that is not a number reads as 0.
    if (argc == 4 && std::strcmp(argv[1], "make") == 0) return Make(argv[2], std::strtol(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return Read(argv[2]);
    std::fprintf(stderr, "usage: vl4-capture-bench make FILE PACKETS | read FILE\n");
    return 2;
}
