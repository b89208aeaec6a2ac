/*
 * Watches TCP traffic for HTTP answers that carry video or audio and reports their address, length
 * and type to a callback. Packets come from a helper process's pipe or a saved capture file, read
 * on a capture thread. An outgoing GET waits in m_pending until the answer with mirrored addresses
 * and ports arrives; ReportMedia then builds the address and may send a request of its own to
 * learn the length. m_pending and the last-answer fields have no lock, so they belong to the
 * parsing thread until Stop has joined it. The known addresses, the callback and the running probe
 * are shared under locks.
 */
#include "capture/SnifferEngine.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "capture/CaptureStream.h"
#include "capture/helper/CaptureHelper.h"
#include "common/FileHelpers.h"
#include "platform/net/HttpTransfer.h"
#include "platform/sys/Process.h"

namespace {

// Header searches cover at most this many payload bytes of a packet, which bounds the work spent
// on each one.
constexpr std::size_t kSearchLimit = 8192;
// A request older than this is dropped when the next one is added, so unanswered requests do not
// pile up for good.
constexpr std::int64_t kPendingSeconds = 60;
// Upper bound for the connect phase of a probe; a shorter total limit shortens it further.
constexpr long kProbeConnectSeconds = 10;
// How long the start of a capture may wait for the helper's first answer.
constexpr int kHelperAnswerMs = 5000;
constexpr const char* kProbeAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; GTB5; .NET CLR 1.1.4322)";

// Bit n switches on the messages logged with number n. The value 255 also makes the capture thread
// write every packet it handles to a dump file.
std::atomic<std::uint8_t> g_logFlags{0};

// The log: opened on first use, closed when the last engine goes.
std::mutex g_logLock;
// This pointer, the closed flag and the engine count below are guarded by g_logLock.
std::FILE* g_log = nullptr;
// Keeps a late message from opening the file again once the last counted engine has closed it.
bool g_logClosed = false;
int g_engineCount = 0;

// Every engine with a device, in the order made; the probe registers its own
// request on each of them.
std::mutex g_enginesLock;
// Plain pointers, not owned: an engine adds itself in its device constructor and takes itself out
// in its destructor, both under the lock.
std::vector<CSnifferEngine*> g_SnifferEngines;

// A file that only its owner may read: the log appended to (a regular file of
// the user's own, made private when it was not), a dump made new; neither is
// ever written through a link.
std::FILE* OpenPrivate(const std::string& path, bool append) {
    // Mode 0600 applies only to a file being created, so an existing log also needs the fchmod
    // below.
    const int fd = append ? OpenOwnFileForAppend(path, 0600) : CreateExclusiveFile(path, 0600);
    if (fd < 0) return nullptr;
    if (append && ::fchmod(fd, 0600) != 0) {
        ::close(fd);
        return nullptr;
    }
    // On success the stream owns the descriptor and fclose closes it; only a failed fdopen leaves
    // it to be closed here.
    std::FILE* f = ::fdopen(fd, append ? "a" : "wb");
    if (!f) ::close(fd);
    return f;
}

void Log(int bit, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes g_logLock once the flag test has passed, so it must not be called with that lock held. A
// message whose flag is off costs one atomic load.
void Log(int bit, const char* format, ...) {
    const std::uint8_t flags = g_logFlags.load();
    // A negative number logs when at least one flag is set. With flags 4, messages numbered 2 and
    // -1 pass, while 0 is skipped.
    if (bit >= 0 ? (flags & (1u << bit)) == 0 : flags == 0) return;
    std::lock_guard<std::mutex> lock(g_logLock);
    if (g_logClosed) return;
    if (!g_log) {
        // If the file cannot be opened, g_log stays null, this message is lost and the next one
        // tries again.
        g_log = OpenPrivate(SnifferLogFolder() + "/sniffer.log", true);
        if (!g_log) return;
        std::fputs("\n\n\nLOG STARTED\n\n", g_log);
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(g_log, format, args);
    va_end(args);
    std::fputc('\n', g_log);
    // Flushed after each message, so the log is up to date even if the process dies.
    std::fflush(g_log);
}

// Network bytes for the log: at most 120 of them, anything but printable ASCII escaped.
std::string Escaped(const std::uint8_t* p, std::size_t n) {
    // The backslash is escaped too, so an escape in the log cannot be confused with the same
    // characters in the traffic: the bytes 'a', '\' and a line feed become a\x5C\x0A. At four
    // characters per byte the result has at most 480.
    std::string out;
    for (std::size_t i = 0; i < n && i < 120; ++i) {
        const std::uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
std::string Escaped(const std::string& s) {
    return Escaped(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// The position just after the first `pattern` in [from, end), or npos.
std::size_t FindAfter(const std::uint8_t* data, std::size_t from, std::size_t end, const char* pattern) {
    // Example: in "GET /a.flv HTTP/1.1" the pattern "GET " gives 4, the index of the slash.
    // Callers cut text from that position and subtract the length of the closing pattern to leave
    // it out.
    const std::size_t n = std::strlen(pattern);
    // The order of the tests matters: from > end is ruled out before the unsigned subtraction,
    // which would otherwise wrap to a huge value.
    if (n == 0 || from > end || end - from < n) return std::string::npos;
    // The first byte found with memchr, the rest compared: several times faster
    // than memmem on the random bytes of media packets, where the first byte is rare.
    const std::uint8_t* p = data + from;
    const std::uint8_t* last = data + end - n;  // the last place a match can begin
    while (p <= last) {
        // The +1 includes `last` itself. With 10 bytes and a 4-byte pattern, `last` is index 6 and
        // a search from 0 covers 7 places.
        p = static_cast<const std::uint8_t*>(std::memchr(p, pattern[0], static_cast<std::size_t>(last - p) + 1));
        if (!p) return std::string::npos;
        if (std::memcmp(p + 1, pattern + 1, n - 1) == 0) return static_cast<std::size_t>(p - data) + n;
        ++p;
    }
    return std::string::npos;
}

// Tests one position and does not search. A position beyond the end simply gives false, so callers
// may pass body + 1 without a check of their own.
bool StandsAt(const std::uint8_t* data, std::size_t at, std::size_t end, const char* pattern) {
    const std::size_t n = std::strlen(pattern);
    return at <= end && end - at >= n && std::memcmp(data + at, pattern, n) == 0;
}

std::string Text(const std::uint8_t* data, std::size_t from, std::size_t to) {
    return std::string(reinterpret_cast<const char*>(data + from), to - from);
}

// The address is kept in network order, so its bytes in memory are already the octets from left to
// right on any host.
std::string Dotted(std::uint32_t networkOrder) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&networkOrder);
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

int FirstOctet(std::uint32_t networkOrder) { return reinterpret_cast<const std::uint8_t*>(&networkOrder)[0]; }

// Gives an empty string for a null pointer or a family other than IPv4 and IPv6.
std::string SockText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a && a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a && a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

void LogDeviceDetails(const pcap_if_t* d) {
    Log(0, "%s\n", Escaped(d->name ? d->name : "").c_str());
    if (d->description) Log(0, "\tDescription: %s\n", Escaped(d->description).c_str());
    Log(0, "\tLoopback: %s\n", (d->flags & PCAP_IF_LOOPBACK) ? "yes" : "no");
    for (const pcap_addr_t* a = d->addresses; a; a = a->next) {
        if (!a->addr) continue;
        Log(0, "\tAddress Family: #%d\n", a->addr->sa_family);
        if (a->addr->sa_family == AF_INET) {
            Log(0, "\tAddress Family Name: AF_INET\n");
            Log(0, "\tAddress: %s\n", SockText(a->addr).c_str());
            if (a->netmask) Log(0, "\tNetmask: %s\n", SockText(a->netmask).c_str());
            if (a->broadaddr) Log(0, "\tBroadcast Address: %s\n", SockText(a->broadaddr).c_str());
            if (a->dstaddr) Log(0, "\tDestination Address: %s\n", SockText(a->dstaddr).c_str());
        } else if (a->addr->sa_family == AF_INET6) {
            Log(0, "\tAddress Family Name: AF_INET6\n");
            Log(0, "\tAddress: %s\n", SockText(a->addr).c_str());
        } else {
            Log(0, "\tAddress Family Name: Unknown\n");
        }
    }
    Log(0, "\n");
}

// libpcap's device list; `status` and `error` tell how the call went.
std::vector<SCaptureDevice> SystemDevices(bool logDetails, int* status = nullptr, std::string* error = nullptr) {
    std::vector<SCaptureDevice> out;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    const int r = pcap_findalldevs(&all, errbuf);
    if (status) *status = r;
    if (error) *error = errbuf;
    if (r != 0) return out;
    for (pcap_if_t* d = all; d; d = d->next) {
        SCaptureDevice dev;
        dev.name = d->name ? d->name : "";
        dev.loopback = (d->flags & PCAP_IF_LOOPBACK) != 0;
        // Counts addresses of any family, so a device with IPv6 alone has this set while its ipv4
        // list stays empty.
        dev.hasAddresses = d->addresses != nullptr;
        if (logDetails) LogDeviceDetails(d);
        for (pcap_addr_t* a = d->addresses; a; a = a->next) {
            if (!a->addr || a->addr->sa_family != AF_INET) continue;
            std::uint32_t v = 0;
            // Copied without byte swapping: ParsePacket later compares the chosen address with the
            // raw bytes of the IP header.
            std::memcpy(&v, &reinterpret_cast<const sockaddr_in*>(a->addr)->sin_addr, 4);
            dev.ipv4.push_back(v);
        }
        out.push_back(std::move(dev));
    }
    // The names were copied into strings above, so nothing in the result points into the freed
    // list.
    pcap_freealldevs(all);
    return out;
}

std::mutex g_deviceSourceLock;
std::function<std::vector<SCaptureDevice>()> g_deviceSource;

// A source set by SetCaptureDeviceSource takes the place of libpcap's list. `status` then reads 0
// and `error` is left as it was.
std::vector<SCaptureDevice> CaptureDevices(bool logDetails, int* status = nullptr, std::string* error = nullptr) {
    std::function<std::vector<SCaptureDevice>()> source;
    {
        // Copied out so that the source runs without the lock and may itself call
        // SetCaptureDeviceSource.
        std::lock_guard<std::mutex> lock(g_deviceSourceLock);
        source = g_deviceSource;
    }
    if (!source) return SystemDevices(logDetails, status, error);
    if (status) *status = 0;
    return source();
}

std::mutex g_helperPathLock;
std::string g_helperPath;

// The capture helper: the one set by SetCaptureHelperPath, else the one beside this program.
std::string CaptureHelperPath() {
    {
        std::lock_guard<std::mutex> lock(g_helperPathLock);
        if (!g_helperPath.empty()) return g_helperPath;
    }
    char self[4096] = {};
    // readlink adds no terminator, so the length comes from its result.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
    // Keeps everything up to the last slash: "/opt/v/app" gives "/opt/v/". If the link could not
    // be read, npos + 1 wraps to 0, the folder is empty and the bare helper name is returned.
    folder = folder.substr(0, folder.find_last_of('/') + 1);
    return folder + vl4::capture::kHelperName;
}

// Why the helper could not capture, from the code it ended with.
std::string HelperExitText(int code, const std::string& device) {
    using namespace vl4::capture;
    switch (code) {
        case kHelperUsage: return "the capture helper refused the device name " + device;
        case kHelperNoDevice: return "the capture helper found no device " + device;
        case kHelperNoPermission: return "the capture helper lacks the capability CAP_NET_RAW";
        case kHelperPrivilege: return "the capture helper could not drop its privileges";
        case kHelperOpenFailed: return "the capture helper could not open " + device;
        case kHelperRefused: return "the capture helper does not capture on " + device + " (loopback or a pseudo-device)";
        default: return "the capture helper ended without capturing (code " + std::to_string(code) + ")";
    }
}

}  // namespace

void SetCaptureHelperPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_helperPathLock);
    g_helperPath = path;
}

void SetCaptureDeviceSource(std::function<std::vector<SCaptureDevice>()> source) {
    std::lock_guard<std::mutex> lock(g_deviceSourceLock);
    g_deviceSource = std::move(source);
}

std::uint8_t GetSnifferLogFlags() { return g_logFlags.load(); }
void SetSnifferLogFlags(std::uint8_t flags) { g_logFlags.store(flags); }

// Makes the folders on each call and ignores the results, since they usually exist already; a real
// failure shows when the caller opens a file there.
std::string SnifferLogFolder() {
    std::string docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (docs.empty()) docs = QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
    const std::string folder = docs + "/Veltrano 3";
    ::mkdir(docs.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// Cuts one parameter up to the next '&' or the end: "h/v?id=1&range=0-99&x=2" becomes
// "h/v?id=1&x=2". It must follow another parameter, so "?range=" is left alone.
std::string RemoveQueryParam(const std::string& address) {
    const std::size_t at = address.find("&range=", 1);
    if (at == std::string::npos) return address;
    const std::size_t next = address.find('&', at + 1);
    return address.substr(0, at) + (next == std::string::npos ? std::string() : address.substr(next));
}

// The address has no scheme, and that is also the form the known addresses are compared in. Host "
// a.com " with path "/v.flv" gives "a.com/v.flv"; without a Host header the server's IP address
// stands in. An empty path, as in a request that was never matched, gives an empty result.
std::string BuildMediaUrl(const SPendingRequest& request) {
    if (request.path.empty()) return {};
    if (!request.host.empty()) {
        const std::size_t a = request.host.find_first_not_of(' ');
        const std::size_t b = request.host.find_last_not_of(' ');
        const std::string host = a == std::string::npos ? std::string() : request.host.substr(a, b - a + 1);
        return host + request.path;
    }
    return Dotted(request.dstAddr) + request.path;
}

// ------------------------------------------------------------------ devices

std::vector<std::string> CSnifferEngine::UsableDevices(const std::vector<SCaptureDevice>& devices) {
    std::vector<std::string> out;
    for (const SCaptureDevice& d : devices) {
        if (!d.hasAddresses || d.loopback) continue;
        for (std::uint32_t a : d.ipv4) {
            const int o = FirstOctet(a);
            if (o != 0 && o != 254 && o != 255) {
                out.push_back(d.name);
                break;
            }
        }
    }
    return out;
}

// Stricter than the device list: link-local 169.x addresses are passed over as well. Returns 0
// when no address fits.
std::uint32_t CSnifferEngine::ChooseLocalAddress(const SCaptureDevice& device) {
    for (std::uint32_t a : device.ipv4) {
        const int o = FirstOctet(a);
        if (o != 0 && o != 169 && o != 254 && o != 255) return a;
    }
    return 0;
}

std::vector<std::string> CSnifferEngine::ListDevices() { return UsableDevices(CaptureDevices(true)); }

// ------------------------------------------------------------------ life

CSnifferEngine::CSnifferEngine() = default;

// The engine is listed before the device opens, so a probe started by another engine already
// registers its address here. A failed opening does not throw; it leaves its reason in
// m_openError.
CSnifferEngine::CSnifferEngine(const std::string& deviceName) {
    Log(0, "Starting iface construct");
    {
        // A new first engine opens the log again after the last one closed it.
        std::lock_guard<std::mutex> lock(g_logLock);
        if (g_engineCount++ == 0) g_logClosed = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_enginesLock);
        g_SnifferEngines.push_back(this);
    }
    OpenDevice(deviceName);
    Log(0, "Iface construct ended");
    Log(0, "\n");
}

// Has no device, file or thread and is neither listed nor counted, so it does not affect when the
// log closes.
std::unique_ptr<CSnifferEngine> CSnifferEngine::ParserOnly(std::uint32_t localAddress, MediaCallback callback) {
    std::unique_ptr<CSnifferEngine> e(new CSnifferEngine());
    e->m_localAddress = localAddress;
    e->m_callback = std::move(callback);
    return e;
}

// Returns an engine even when the file cannot be opened; m_openError then holds the reason and no
// thread runs.
std::unique_ptr<CSnifferEngine> CSnifferEngine::OpenFile(const std::string& path, std::uint32_t localAddress,
                                                         MediaCallback callback) {
    std::unique_ptr<CSnifferEngine> e(new CSnifferEngine());
    e->m_localAddress = localAddress;
    e->m_callback = std::move(callback);
    e->m_deviceName = path;
    char error[PCAP_ERRBUF_SIZE] = {};
    e->m_handle = pcap_open_offline(path.c_str(), error);
    if (!e->m_handle) {
        e->m_openError = error;
        return e;
    }
    // Link type, callback and local address must all be set before the thread starts, because it
    // reads them at once.
    e->m_ethernet = pcap_datalink(e->m_handle) == DLT_EN10MB;
    e->StartThread();
    return e;
}

CSnifferEngine::~CSnifferEngine() {
    Log(0, "Starting destructor");
    // Comes first, so the capture thread is gone before the engine leaves the list and its members
    // are destroyed.
    Stop();
    bool listed = false;
    {
        // A probe on another engine's thread walks the list and calls AddKnownUrl under this same
        // lock, so after this block no such call can reach the dying object.
        std::lock_guard<std::mutex> lock(g_enginesLock);
        for (auto it = g_SnifferEngines.begin(); it != g_SnifferEngines.end(); ++it)
            if (*it == this) {
                g_SnifferEngines.erase(it);
                listed = true;
                break;
            }
    }
    // Engines made by ParserOnly or OpenFile were never counted, so they must not lower the count
    // either.
    if (listed) {
        std::lock_guard<std::mutex> lock(g_logLock);
        if (--g_engineCount == 0 && g_log) {
            std::fputs("\nLOG STOPPED\n\n\n", g_log);
            std::fclose(g_log);
            g_log = nullptr;
            g_logClosed = true;
        }
    }
    Log(0, "Destructor ended");
}

// Every failure path leaves m_openError set and m_helper empty, which makes a later Stop return at
// once. The thread is started last, when all it reads is in place.
void CSnifferEngine::OpenDevice(const std::string& deviceName) {
    if (m_handle) return;
    Log(0, "Starting Pcap on chosen iface");
    m_stop.store(false);
    m_deviceName = deviceName;
    Log(0, "Trying to initialize device %s... \n", Escaped(deviceName).c_str());
    int listStatus = 0;
    std::string listError;
    const std::vector<SCaptureDevice> devices = CaptureDevices(false, &listStatus, &listError);
    Log(0, "pcap_findalldevs_ex returned %d, errbuf=%s\n", listStatus, Escaped(listError).c_str());
    for (const SCaptureDevice& d : devices)
        if (d.name == deviceName) {
            // ParsePacket tells requests from answers by this address. It keeps its former value
            // if the device is not in the list.
            m_localAddress = ChooseLocalAddress(d);
            break;
        }
    Log(0, "For device %s the following interface was chosen: %s\n", Escaped(deviceName).c_str(),
        Dotted(m_localAddress).c_str());

    // The device is opened by the capture helper, the one program that holds the
    // capture capability; this program only reads the packets it hands on.
    const std::string helper = CaptureHelperPath();
    // Checked beforehand so that a missing helper gets a message of its own instead of a general
    // start error.
    if (::access(helper.c_str(), X_OK) != 0) {
        m_openError = "the capture helper " + helper + " is not installed";
        Log(0, "pcap_open returned 0, errbuf=%s\n", Escaped(m_openError).c_str());
        return;
    }
    auto child = std::make_unique<vl4::sys::ChildProcess>();
    vl4::sys::ProcessOptions options;
    options.output = vl4::sys::ProcessOptions::Output::OutputOnly;
    std::string error;
    if (!child->Start({helper, deviceName}, options, &error)) {
        m_openError = error;
        Log(0, "pcap_open returned 0, errbuf=%s\n", Escaped(m_openError).c_str());
        return;
    }
    // Assigned only after a successful start: a non-null m_helper is what CaptureLoop and Stop
    // take as a sign of a live capture.
    m_helper = std::move(child);
    // Room in the pipe for a burst of traffic while a probe holds this thread.
    ::fcntl(m_helper->OutputFd(), F_SETPIPE_SZ, 1 << 20);
    m_reader = std::make_unique<CCaptureStreamReader>(
        [this](std::uint32_t seconds, std::uint32_t micros, const std::uint8_t* data, std::size_t captured,
               std::uint32_t wireLength) { OnStreamPacket(seconds, micros, data, captured, wireLength); });
    // The helper answers with the stream's header once the device is open, or ends
    // with a code that says why it cannot capture.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelperAnswerMs);
    std::size_t headerBytes = 0;
    while (!m_reader->HeaderSeen()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            m_openError = "the capture helper does not answer";
            break;
        }
        // No output yet: the loop goes round and tests the deadline again.
        if (!m_helper->WaitForOutput(static_cast<int>(left.count()))) continue;
        // The header alone: packets are for the capture thread, never for this one.
        std::uint8_t buffer[CCaptureStreamReader::kFileHeaderSize];
        // Asks only for the bytes still missing. If 10 bytes have come, the next read is 10
        // shorter, so no packet byte is taken here.
        const long n = m_helper->Read(reinterpret_cast<char*>(buffer), sizeof buffer - headerBytes);
        if (n <= 0) {
            // The pipe closes before the exit code can be collected, so the helper is given time
            // to end before its code is turned into a message.
            m_helper->WaitFor(kHelperAnswerMs);
            m_openError = HelperExitText(m_helper->ExitCode(), deviceName);
            break;
        }
        headerBytes += static_cast<std::size_t>(n);
        if (!m_reader->Feed(buffer, static_cast<std::size_t>(n))) {
            m_openError = "the capture helper wrote " + m_reader->Error();
            break;
        }
    }
    // Prints 1 for success and 0 for failure, not a real handle.
    Log(0, "pcap_open returned %d, errbuf=%s\n", m_openError.empty() ? 1 : 0, Escaped(m_openError).c_str());
    if (!m_openError.empty()) {
        m_helper->Terminate(1000);
        m_helper.reset();
        m_reader.reset();
        return;
    }
    // ParsePacket understands Ethernet frames alone and drops everything from a device with
    // another link type.
    m_ethernet = m_reader->LinkType() == DLT_EN10MB;
    const char* linkName = pcap_datalink_val_to_name(static_cast<int>(m_reader->LinkType()));
    Log(0, "Interface Type: %s\n", linkName ? linkName : "?");
    // Lets Stop interrupt a poll that has no timeout. It must exist before the thread starts,
    // because StreamLoop reads m_wake[0] once at its beginning.
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        // -1 marks both ends as not open, which Stop tests before writing or closing.
        m_wake[0] = m_wake[1] = -1;
        m_openError = std::string("cannot make a pipe: ") + std::strerror(errno);
        m_helper->Terminate(1000);
        m_helper.reset();
        m_reader.reset();
        return;
    }
    StartThread();
    Log(0, "Pcap started on chosen iface");
}

// The flag is cleared before the thread is made, so a very short run cannot have its "ended"
// overwritten.
void CSnifferEngine::StartThread() {
    m_threadEnded.store(false);
    m_thread = std::thread([this] {
        Log(0, "Starting thread");
        CaptureLoop();
        Log(0, "Thread ended");
    });
}

void CSnifferEngine::CaptureLoop() {
    // m_helper decides the source: the helper's stream when it is set, else the saved file behind
    // m_handle.
    if (m_helper) {
        StreamLoop();
    } else {
        while (!m_stop.load()) {
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            const int r = pcap_next_ex(m_handle, &header, &data);
            // Negative covers a read error, the end of a saved file and pcap_breakloop called by
            // Stop; all of them end the loop.
            if (r < 0) break;
            if (r == 0 || !header || !data) continue;
            if (g_logFlags.load() == 255) DumpPacket(header, data);
            // Passes the captured length, not the length on the wire, since a cut packet has only
            // caplen bytes in memory.
            ParsePacket(data, header->caplen);
        }
    }
    m_threadEnded.store(true);
}

// Reads the helper's pipe until the helper ends or Stop wakes the thread.
void CSnifferEngine::StreamLoop() {
    std::vector<std::uint8_t> buffer(1 << 18);
    // The second entry is the wake pipe. The helper's end of file also makes poll return, and the
    // read below then gives 0.
    pollfd fds[2] = {{m_helper->OutputFd(), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (!m_stop.load()) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Tested before the data, so a stop wins over packets still waiting in the pipe; those are
        // dropped.
        if (fds[1].revents != 0) break;
        const long n = m_helper->Read(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (n <= 0) {
            Log(0, "The capture helper ended");
            break;
        }
        // A chunk may end in the middle of a record, so the reader is handed the bytes in order
        // and calls OnStreamPacket for the packets it finds.
        if (!m_reader->Feed(buffer.data(), static_cast<std::size_t>(n))) {
            Log(0, "The capture stream is broken: %s", Escaped(m_reader->Error()).c_str());
            break;
        }
    }
}

void CSnifferEngine::OnStreamPacket(std::uint32_t seconds, std::uint32_t micros, const std::uint8_t* data,
                                    std::size_t captured, std::uint32_t wireLength) {
    // One chunk can hold many packets; after a stop the rest of them are passed over quickly,
    // without parsing or new probes.
    if (m_stop.load()) return;
    if (g_logFlags.load() == 255) {
        // The helper's stream has no pcap_pkthdr, so one is rebuilt here for pcap_dump.
        pcap_pkthdr header{};
        header.ts.tv_sec = static_cast<time_t>(seconds);
        header.ts.tv_usec = static_cast<suseconds_t>(micros);
        header.caplen = static_cast<bpf_u_int32>(captured);
        header.len = wireLength;
        DumpPacket(&header, data);
    }
    ParsePacket(data, captured);
}

void CSnifferEngine::DumpPacket(const void* header, const std::uint8_t* packet) {
    // The dump is opened with the first packet, so no file appears unless one is to be written.
    // After a failure the next packet tries again.
    if (!m_dump) {
        const std::string path = SnifferLogFolder() + "/" + Dotted(m_localAddress) + "-" +
                                 std::to_string(static_cast<long long>(std::time(nullptr))) + ".log";
        std::FILE* f = OpenPrivate(path, false);
        if (!m_handle && !m_dumpFormat && m_reader)
            m_dumpFormat = pcap_open_dead(static_cast<int>(m_reader->LinkType()), static_cast<int>(m_reader->SnapLength()));
        // pcap_dump_fopen takes the link type and snapshot length from a handle. A saved file has
        // a real one; a helper capture gets a dead handle, made once and kept until Stop.
        pcap_t* format = m_handle ? m_handle : m_dumpFormat;
        if (f && format) m_dump = pcap_dump_fopen(format, f);
        if (!m_dump) {
            // Once the dumper is open it owns the stream, so the file is closed here only if that
            // did not happen.
            if (f) std::fclose(f);
            Log(-1, "Cannot open dump file %s for writing\n", Escaped(path).c_str());
            return;
        }
        Log(-1, "Dump file %s created\n", Escaped(path).c_str());
    }
    pcap_dump(reinterpret_cast<u_char*>(m_dump), static_cast<const pcap_pkthdr*>(header), packet);
}

// Must not be called from the media callback: that runs on the capture thread, which cannot join
// itself. A second call returns at once because the first has cleared both sources.
void CSnifferEngine::Stop() {
    if (!m_handle && !m_helper) return;
    Log(0, "Stopping Pcap");
    // Set before m_probeLock is taken below: a probe that has not yet published its transfer then
    // finds the flag under that lock and gives up instead of starting.
    m_stop.store(true);
    // A capture on a quiet link can wait for good: wake the thread, and end a
    // length probe it may be waiting on.
    if (m_handle) pcap_breakloop(m_handle);
    if (m_wake[1] >= 0) {
        const char byte = 1;
        // The byte is never read back, so the pipe stays readable and wakes the thread even if it
        // was written before poll began.
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }
    {
        std::lock_guard<std::mutex> lock(m_probeLock);
        // The lock keeps the transfer alive during the call, since it is a local variable of
        // ProbeMediaUrl.
        if (m_probeTransfer) m_probeTransfer->Wake();
    }
    // Everything below releases what the thread was using, so none of it may move above the join.
    if (m_thread.joinable()) m_thread.join();
    if (m_helper) {
        m_helper->Terminate(1000);
        m_helper.reset();
    }
    for (int& fd : m_wake)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    if (m_dump) {
        // Closing the dumper also writes out its buffered packets.
        pcap_dump_close(m_dump);
        m_dump = nullptr;
    }
    if (m_dumpFormat) {
        pcap_close(m_dumpFormat);
        m_dumpFormat = nullptr;
    }
    if (m_handle) {
        pcap_close(m_handle);
        m_handle = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_knownLock);
        m_knownUrls.clear();
    }
    // Needs no lock, because the thread that filled it has ended.
    m_pending.clear();
    Log(0, "Pcap stopped");
}

void CSnifferEngine::SetCallback(MediaCallback callback) {
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = std::move(callback);
}

// `count` is the number of sightings to ignore; each copy in the list answers for one. Zero or
// less adds nothing.
void CSnifferEngine::AddKnownUrl(const std::string& address, int count) {
    std::lock_guard<std::mutex> lock(m_knownLock);
    for (int i = 0; i < count; ++i) m_knownUrls.push_back(address);
}

// Removes a single copy, so an address registered once is suppressed once and reported again the
// next time it is seen.
bool CSnifferEngine::ConsumeKnownUrl(const std::string& address) {
    std::lock_guard<std::mutex> lock(m_knownLock);
    for (auto it = m_knownUrls.begin(); it != m_knownUrls.end(); ++it)
        if (*it == address) {
            m_knownUrls.erase(it);
            return true;
        }
    return false;
}

// ------------------------------------------------------------------ parsing

void CSnifferEngine::ParsePacket(const std::uint8_t* p, std::size_t length) {
    // Ethernet II carrying IPv4 carrying TCP; every header inside what was captured.
    if (!m_ethernet || !p || length < 14 + 20) return;
    // EtherType 0x0800, stored high byte first, is IPv4. Frames with a VLAN tag have another value
    // here and are skipped.
    if (p[12] != 0x08 || p[13] != 0x00) return;
    const std::uint8_t* ip = p + 14;
    const std::size_t ipAvail = length - 14;
    if ((ip[0] >> 4) != 4 || ip[9] != 6) return;
    // The header length is counted in 4-byte words: 5 means 20 bytes, the minimum, and 15 means
    // 60. The check against the captured bytes keeps the TCP pointer inside the buffer.
    const std::size_t ihl = static_cast<std::size_t>(ip[0] & 0x0F) * 4;
    if (ihl < 20 || ihl > ipAvail) return;
    const std::uint8_t* tcp = ip + ihl;
    const std::size_t tcpAvail = ipAvail - ihl;
    if (tcpAvail < 20) return;
    const std::size_t thl = static_cast<std::size_t>(tcp[12] >> 4) * 4;
    if (thl < 20 || thl > tcpAvail) return;
    const std::uint8_t* pay = tcp + thl;
    const std::size_t payLen = tcpAvail - thl;
    // Header searches stop here, while the tests for a body signature use the full payload length.
    const std::size_t end = std::min(payLen, kSearchLimit);

    std::uint32_t src = 0, dst = 0;
    std::uint16_t sport = 0, dport = 0;
    // memcpy because these fields may be unaligned in the buffer. All four stay in network order,
    // which is enough since they are only compared for equality.
    std::memcpy(&src, ip + 12, 4);
    std::memcpy(&dst, ip + 16, 4);
    std::memcpy(&sport, tcp, 2);
    std::memcpy(&dport, tcp + 2, 2);

    // A packet from the local address can only be a request and ends in this branch; any other is
    // treated as an answer.
    if (src == m_localAddress) {
        const std::size_t get = FindAfter(pay, 0, end, "GET ");
        if (get == std::string::npos) return;
        Log(2, "Local addr; Found %s;", "GET ");
        const std::size_t blank = FindAfter(pay, get, end, " ");
        if (blank == std::string::npos) return;
        Log(2, "Local addr; Found %s;", " ");
        SPendingRequest req;
        req.srcAddr = src;
        req.dstAddr = dst;
        req.srcPort = sport;
        req.dstPort = dport;
        // blank is just past the space, so one is subtracted: in "GET /a.flv HTTP/1.1", get is 4,
        // blank is 11 and the path is bytes 4 to 9, "/a.flv".
        req.path = Text(pay, get, blank - 1);
        const std::size_t host = FindAfter(pay, blank, end, "Host: ");
        if (host != std::string::npos) {
            Log(2, "Local addr; Found %s;", "Host: ");
            const std::size_t line = FindAfter(pay, host, end, "\r\n");
            if (line != std::string::npos) {
                Log(2, "Local addr; Found new line;");
                // Leaves out the two bytes of the line end. If the line is not complete in this
                // packet, the host stays empty and BuildMediaUrl uses the IP address.
                req.host = Text(pay, host, line - 2);
                Log(2, "Local addr; req->host=%s;", Escaped(req.host).c_str());
            }
        }
        AddPendingRequest(std::move(req));
        return;
    }

    if (FindAfter(pay, 0, end, "HTTP") != std::string::npos) {
        Log(2, "Non-local addr; Found %s;", "HTTP");
        // Taken whatever the answer contains, so an answer that is not media also clears its
        // request and cannot leave it for a later one. Without a match the request is empty and
        // ReportMedia drops it.
        SPendingRequest req = TakePendingRequest(src, sport, dst, dport);
        std::string lengthText;
        const std::size_t cl = FindAfter(pay, 0, end, "Content-Length: ");
        if (cl != std::string::npos) {
            Log(2, "Non-local addr; Found %s;", "Content-Length: ");
            const std::size_t line = FindAfter(pay, cl, end, "\r\n");
            if (line != std::string::npos) {
                Log(2, "Non-local addr; Found new line;");
                lengthText = Text(pay, cl, line);
            }
        }
        // A declared video type is enough. Only without one are the first bytes of the body
        // examined.
        const std::size_t ct = FindAfter(pay, 0, end, "Content-Type: video/");
        if (ct != std::string::npos) {
            Log(2, "Non-local addr; Found %s;", "Content-Type: video/");
            const std::size_t line = FindAfter(pay, ct, end, "\r\n");
            if (line != std::string::npos) Log(2, "Non-local addr; Found new line;");
            ReportMedia(req, lengthText, line == std::string::npos ? std::string() : Text(pay, ct, line));
        } else {
            const std::size_t body = FindAfter(pay, 0, end, "\r\n\r\n");
            if (body != std::string::npos) {
                Log(2, "Non-local addr; Found 2 new lines;");
                // The body tests see only this packet's bytes.
                if (StandsAt(pay, body, payLen, "FLV") || StandsAt(pay, body + 1, payLen, "FLV")) {
                    Log(2, "Non-local addr; Found %s;", "FLV");
                    ReportMedia(req, lengthText, "x-flv");
                } else if (StandsAt(pay, body, payLen, "ID3") || StandsAt(pay, body + 1, payLen, "ID3")) {
                    Log(2, "Found %s;", "ID3");
                    ReportMedia(req, lengthText, "MP3");
                } else {
                    // Network bytes go to the log as a bounded, escaped argument, never as the format.
                    if (g_logFlags.load() & 4)
                        Log(2, "Non-local addr; Nothing found in 2 %s", Escaped(pay + body, payLen - body).c_str());
                }
            }
        }
        // Kept for the case where the headers fill one packet and the body begins in the next,
        // which has no "HTTP" to match and is recognised by the test below.
        m_lastRequest = std::move(req);
        m_lastContentLength = std::move(lengthText);
        return;
    }

    if (StandsAt(pay, 0, payLen, "FLV") || StandsAt(pay, 1, payLen, "FLV")) {
        Log(2, "Non-local addr; Found %s\n", "FLV");
        ReportMedia(m_lastRequest, m_lastContentLength, "x-flv");
    }
}

// Expired entries are removed only when a new request arrives. An entry stamped 100 survives at
// time 160 and goes at 161.
void CSnifferEngine::AddPendingRequest(SPendingRequest request) {
    const std::int64_t now = m_clock();
    for (auto it = m_pending.begin(); it != m_pending.end();)
        it = now - it->stamp > kPendingSeconds ? m_pending.erase(it) : std::next(it);
    request.stamp = now;
    m_pending.push_back(std::move(request));
}

SPendingRequest CSnifferEngine::TakePendingRequest(std::uint32_t src, std::uint16_t srcPort, std::uint32_t dst,
                                                   std::uint16_t dstPort) {
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
        if (it->srcAddr == dst && it->srcPort == dstPort && it->dstAddr == src && it->dstPort == srcPort) {
            SPendingRequest r = std::move(*it);
            m_pending.erase(it);
            return r;
        }
    return {};
}

void CSnifferEngine::ReportMedia(const SPendingRequest& request, const std::string& length, const std::string& type) {
    std::string address = BuildMediaUrl(request);
    if (address.empty()) return;
    // Drops the engine's own probe when its answer comes by. Without this a probe would be
    // reported as a new find.
    if (ConsumeKnownUrl(address)) return;
    MediaCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        // Copied so that the callback runs without the lock and may call SetCallback itself.
        callback = m_callback;
    }
    if (!callback) return;
    std::string len = length;
    FixRangeUrl(address, len);
    // A probe cut short by Stop has no length to tell, and the owner is going.
    if (m_stop.load()) return;
    callback(address, len, type);
}

// Applies to addresses of the video service that carry a "&range=" part. The length seen then
// belongs to that piece alone, so the part is cut out and the length of the whole is asked for;
// "0" means it could not be learned.
void CSnifferEngine::FixRangeUrl(std::string& address, std::string& length) {
    const std::size_t domain = address.find(kVideoServiceDomain);
    const std::size_t range = address.find("&range=");
    if (domain == std::string::npos || domain == 0 || range == std::string::npos || range == 0) return;
    address = RemoveQueryParam(address);
    length = std::to_string(ProbeMediaUrl("http://" + address));
}

long CSnifferEngine::ProbeMediaUrl(const std::string& url) {
    // Reduced to the form BuildMediaUrl produces, because the known addresses are compared as
    // exact text.
    std::string bare = url;
    for (std::size_t at; (at = bare.find("http://")) != std::string::npos;) bare.erase(at, 7);
    {
        std::lock_guard<std::mutex> lock(g_enginesLock);
        // Registered before the request is sent, and on every listed engine, since it may leave
        // through any device. The engines' own locks are taken inside g_enginesLock, so the
        // reverse order must not be introduced.
        for (CSnifferEngine* e : g_SnifferEngines) e->AddKnownUrl(bare, 1);
        // A file or parser-only engine is not in the list, so it registers the address on itself.
        if (std::find(g_SnifferEngines.begin(), g_SnifferEngines.end(), this) == g_SnifferEngines.end())
            AddKnownUrl(bare, 1);
    }
    // A replacement set from outside answers here, after the registration, so the known addresses
    // are the same as with a real request.
    if (probe) return probe(url);
    vl4::net::UrlParts parts;
    if (!vl4::net::SplitHttpUrl(url, parts)) return 0;
    struct Head : vl4::net::TransferHooks {
        const std::atomic<bool>* stop = nullptr;
        // Stays -1 if no response head arrives, which the return below turns into 0.
        std::int64_t length = -1;
        void OnResponseHead(long, std::int64_t contentLength) override { length = contentLength; }
        // The length is already known from the head, so the body is refused.
        bool OnBody(const char*, std::size_t) override { return false; }
        bool ShouldStop() override { return stop->load(); }
    } hooks;
    hooks.stop = &m_stop;
    vl4::net::TransferSettings s;
    s.url = parts.url;
    s.userAgent = kProbeAgent;
    // A server that never answers costs this device's capture a bounded pause, no more.
    s.totalTimeoutSeconds = probeSeconds;
    s.connectTimeoutSeconds = std::min(probeSeconds, kProbeConnectSeconds);
    vl4::net::HttpTransfer transfer;
    {
        std::lock_guard<std::mutex> lock(m_probeLock);
        // Tested under the lock that Stop takes for its wake-up: either the flag is seen here, or
        // Stop finds the published transfer and wakes it.
        if (m_stop.load()) return 0;
        m_probeTransfer = &transfer;
    }
    transfer.Perform(s, hooks);
    {
        std::lock_guard<std::mutex> lock(m_probeLock);
        // Cleared before the transfer goes out of scope, so Stop cannot call into a destroyed
        // object.
        m_probeTransfer = nullptr;
    }
    return hooks.length > 0 ? static_cast<long>(hooks.length) : 0;
}
