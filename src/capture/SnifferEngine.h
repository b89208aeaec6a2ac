#pragma once
// The packet-capture engine: watches the TCP traffic of one network device,
// pairs the HTTP GET requests this computer sends with the responses that come
// back on the same connection, and reports the responses that carry media (a
// video type, or a body that begins like FLV or like MP3 with an ID3 tag).
//
// The packets come from the capture helper (vl4-capture), a small program that
// alone holds the CAP_NET_RAW capability; the engine starts it for its device
// and reads the capture stream from its pipe. Without the helper or its
// capability the engine stays idle. Every packet is parsed with bounds checks:
// only what was captured is read.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pcap;
struct pcap_dumper;
class CCaptureStreamReader;
namespace vl4::sys {
class ChildProcess;
}
namespace vl4::net {
class HttpTransfer;
}

// The domain of the video service whose stream addresses carry a byte range.
inline constexpr const char* kVideoServiceDomain = "googlevideo.com";

// Log flags: bit 0 the engine's own lines, bit 2 the parser's; 255 also dumps every packet.
std::uint8_t GetSnifferLogFlags();
void SetSnifferLogFlags(std::uint8_t flags);
// The folder of the capture log and the packet dumps (created when missing).
std::string SnifferLogFolder();

struct SPendingRequest {
    std::uint32_t srcAddr = 0, dstAddr = 0;  // network order, as in the packet
    std::uint16_t srcPort = 0, dstPort = 0;  // network order, as in the packet
    std::string host;
    std::string path;
    std::int64_t stamp = 0;
};

// One network device as the device list sees it.
struct SCaptureDevice {
    std::string name;
    bool loopback = false;
    bool hasAddresses = false;
    std::vector<std::uint32_t> ipv4;  // network order
};

// Where the device list comes from: the system's (libpcap) unless replaced;
// tests give a made-up list, so no test ever captures on this machine's links.
void SetCaptureDeviceSource(std::function<std::vector<SCaptureDevice>()> source);
// The capture helper's path; empty: "vl4-capture" in this program's folder.
void SetCaptureHelperPath(const std::string& path);

class CSnifferEngine {
public:
    // (address without scheme, content length text, content type text), on the capture thread.
    using MediaCallback = std::function<void(std::string address, std::string length, std::string type)>;

    // The devices to capture on: those with addresses, not loopback, with an IPv4
    // address whose first octet is not 0, 254 or 255.
    static std::vector<std::string> ListDevices();
    static std::vector<std::string> UsableDevices(const std::vector<SCaptureDevice>& devices);
    // A device's local address: its first IPv4 address whose first octet is not
    // 0, 169, 254 or 255; 0 when none.
    static std::uint32_t ChooseLocalAddress(const SCaptureDevice& device);

    // Starts the capture helper on the device and reads what it captures; when
    // the helper cannot capture (missing, no capability, no such device) the
    // engine stays idle and OpenError() says why.
    explicit CSnifferEngine(const std::string& deviceName);
    // Reads a capture file instead of a device, with `localAddress` (network
    // order) as this computer's address; the thread ends at the file's end.
    static std::unique_ptr<CSnifferEngine> OpenFile(const std::string& path, std::uint32_t localAddress,
                                                    MediaCallback callback);
    ~CSnifferEngine();
    CSnifferEngine(const CSnifferEngine&) = delete;
    CSnifferEngine& operator=(const CSnifferEngine&) = delete;

    void SetCallback(MediaCallback callback);
    void AddKnownUrl(const std::string& address, int count);
    void Stop();
    // True once the capture thread has ended (a file read to its end, an error, Stop).
    bool ThreadEnded() const { return m_threadEnded.load(); }
    bool IsCapturing() const { return (m_handle != nullptr || m_helper != nullptr) && !m_threadEnded.load(); }
    const std::string& DeviceName() const { return m_deviceName; }
    std::uint32_t LocalAddress() const { return m_localAddress; }
    // Why the device could not be opened (empty when it was).
    const std::string& OpenError() const { return m_openError; }

    // The parser, for one Ethernet frame of `length` captured bytes. Called by the
    // capture thread; tests and the fuzzer call it directly on an engine without a device.
    void ParsePacket(const std::uint8_t* packet, std::size_t length);
    // An engine without a device (tests, fuzzing): parse only.
    static std::unique_ptr<CSnifferEngine> ParserOnly(std::uint32_t localAddress, MediaCallback callback);
    // The clock of the pending requests (seconds since 1970).
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // Asks a server for a media file's length; unset: an HTTP request (the fuzzer must not reach the network).
    std::function<long(const std::string& url)> probe;
    // The longest the HTTP probe may take, connecting included.
    long probeSeconds = 20;

    std::size_t PendingCount() const { return m_pending.size(); }

private:
    CSnifferEngine();
    void OpenDevice(const std::string& deviceName);
    void StartThread();
    void CaptureLoop();
    void StreamLoop();
    void OnStreamPacket(std::uint32_t seconds, std::uint32_t micros, const std::uint8_t* data, std::size_t captured,
                        std::uint32_t wireLength);
    void DumpPacket(const void* header, const std::uint8_t* packet);
    void AddPendingRequest(SPendingRequest request);
    SPendingRequest TakePendingRequest(std::uint32_t src, std::uint16_t srcPort, std::uint32_t dst,
                                       std::uint16_t dstPort);
    void ReportMedia(const SPendingRequest& request, const std::string& length, const std::string& type);
    bool ConsumeKnownUrl(const std::string& address);
    void FixRangeUrl(std::string& address, std::string& length);
    long ProbeMediaUrl(const std::string& url);

    MediaCallback m_callback;
    std::mutex m_callbackLock;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_threadEnded{true};
    pcap* m_handle = nullptr;  // a capture file read in this process
    std::unique_ptr<vl4::sys::ChildProcess> m_helper;
    std::unique_ptr<CCaptureStreamReader> m_reader;
    int m_wake[2] = {-1, -1};  // written by Stop to wake the reading thread
    pcap* m_dumpFormat = nullptr;  // the stream's link type, for the packet dumps
    std::mutex m_probeLock;
    vl4::net::HttpTransfer* m_probeTransfer = nullptr;  // the running length probe, woken by Stop
    bool m_ethernet = true;
    std::uint32_t m_localAddress = 0;
    std::string m_deviceName;
    std::string m_openError;
    std::string m_lastContentLength;
    std::list<SPendingRequest> m_pending;
    SPendingRequest m_lastRequest;
    std::vector<std::string> m_knownUrls;
    std::mutex m_knownLock;
    pcap_dumper* m_dump = nullptr;
    std::thread m_thread;
    std::function<std::int64_t()> m_clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
};

// Removes the query parameter "range" ("&range=..." up to the next "&").
std::string RemoveQueryParam(const std::string& address);
// The address of a request: host (trimmed) or dotted destination, then the path; empty without a path.
std::string BuildMediaUrl(const SPendingRequest& request);
