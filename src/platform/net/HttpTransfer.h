#pragma once
// One HTTP or HTTPS request over libcurl, run to its end on the calling thread.
// Only http and https are ever fetched (also after a redirect); server
// certificates are always verified. The caller sees the stages of the
// connection, each response head and the body in pieces, and may stop the
// transfer from another thread through Wake() and its own ShouldStop().
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::net {

// An http or https address split into its parts.
struct UrlParts {
    std::string url;     // the canonical address (unsafe characters percent-encoded)
    std::string scheme;  // "http" or "https"
    std::string host;
    std::uint16_t port = 0;  // the scheme's default when the address names none
    std::string object;      // path with query, "/" at least
    bool https = false;
};

// Splits an address that names its scheme. False for an address without a
// scheme, with another scheme than http or https, or that cannot be parsed.
bool SplitHttpUrl(const std::string& text, UrlParts& parts);

enum class Stage { Resolving, Resolved, Connecting, Connected, Redirecting };

enum class ProxyMode { System = 0, Direct = 1, Named = 2 };

struct TransferSettings {
    std::string url;  // canonical http/https address
    std::string userAgent;
    std::string referrer;             // empty: none
    std::string verb;                 // empty: GET
    std::string httpVersion;          // "HTTP/1.0", "HTTP/1.1", "HTTP/2"; empty: libcurl's choice
    std::vector<std::string> accept;  // media types for the Accept header; empty: "*/*"
    std::vector<std::string> headers;  // extra header lines without line ends
    std::string body;                  // sent with the request when not empty
    ProxyMode proxyMode = ProxyMode::System;
    std::string proxyServer;
    std::string proxyUser, proxyPassword;    // empty user: no proxy login
    std::string serverUser, serverPassword;  // empty user: no server login
    std::string clientCertFile;              // PEM file offered to a server that asks for one
    bool followRedirects = true;
    std::size_t bufferSize = 65536;  // largest body piece handed on
    // Every wait on the network is bounded: connecting, a transfer that stalls
    // (no byte for that long), and when above 0 the whole transfer.
    long connectTimeoutSeconds = 60;
    long stallSeconds = 60;
    long totalTimeoutSeconds = 0;
};

// What the transfer reports, all on the thread that runs Perform().
class TransferHooks {
public:
    virtual ~TransferHooks() = default;
    virtual void OnStage(Stage stage, const std::string& info) {}
    // The head of a response that is not followed further: status code and
    // Content-Length (-1 when the head names none).
    virtual void OnResponseHead(long status, std::int64_t contentLength) {}
    // A piece of the body of the last response head; false stops the transfer.
    virtual bool OnBody(const char* data, std::size_t count) = 0;
    // Asked while waiting on the network; true stops the transfer.
    virtual bool ShouldStop() = 0;
};

struct TransferResult {
    int code = 0;          // libcurl's result code: 0 when the transfer ended normally
    int osError = 0;       // the system's error number when libcurl knows one
    long status = 0;       // the last response's status code, 0 when none came
    bool stoppedByBody = false;  // OnBody returned false
    bool stopped = false;        // ShouldStop returned true while waiting
    std::string message;         // libcurl's description of a failure
};

class HttpTransfer {
public:
    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sends the request and receives the response. The connection stays open for
    // the next Perform() of this object (a login loop reuses it).
    TransferResult Perform(const TransferSettings& settings, TransferHooks& hooks);
    // From any thread while the object lives: a running Perform() asks ShouldStop() at once.
    void Wake();
    // Drops the open connection (on the thread that runs Perform()).
    void Reset();

private:
    void* m_multi = nullptr;
    void* m_easy = nullptr;
};

// The host part of an address, empty when it has none.
std::string HostOf(const std::string& url);

}  // namespace vl4::net
