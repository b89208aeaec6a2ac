#pragma once
// One HTTP download: the request's settings, the transfer with its login
// loops, status codes, read loop and optional bandwidth cap, and the local
// file. Everything it does is reported through virtual operations, which the
// download dialog fills with its display. Runs on one thread (the worker);
// Abort() may come from any other.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vl4::net {
class HttpTransfer;
enum class Stage;
}

class CHttpDownloader {
public:
    // The answer of a login prompt that asks for the request to be sent again.
    static constexpr int kLoginRetry = 12032;
    // libcurl's result for a server that demands a client certificate.
    static constexpr int kClientCertRequired = 98;
    // The message for a local file that the disk has no room for (its code is
    // the system's, which a network error's number could otherwise be taken for).
    static constexpr int kDiskFullMessage = 27337;

    CHttpDownloader();
    virtual ~CHttpDownloader();
    CHttpDownloader(const CHttpDownloader&) = delete;
    CHttpDownloader& operator=(const CHttpDownloader&) = delete;

    std::string url;         // becomes "http://" + the old text when it names no scheme
    std::string localFile;   // empty: the body is read and dropped
    std::string proxyServer;
    std::string proxyUserName, proxyPassword;
    std::string userName, password;
    std::string userAgent;   // empty: the application's name
    std::string referrer;
    std::string verb;        // empty: GET
    std::string httpVersion; // empty: libcurl's choice
    int accessType = 0;      // 0 the system's proxy settings, 1 direct, 2 the named proxy
    int promptOverwrite = 1;
    int promptProxyLogin = 1;
    int promptServerLogin = 1;
    int promptClientCert = 1;
    double maxBytesPerMs = 0.0;  // 0 or less: no cap
    std::uint64_t resumeOffset = 0;
    int noAutoRedirect = 0;
    int bufferSize = 65536;
    int sendProxyLoginFirst = 1;
    int sendServerLoginFirst = 1;
    std::string acceptTypes = "*/*";
    std::string clientCert;  // PEM file offered when a server demands a certificate

    // Found when `url` was split.
    bool serviceHttps = false;
    std::string server, object;
    std::uint16_t port = 0;

    // The whole transfer on the calling thread, then the handles closed; the
    // body, written to a temp file beside `localFile`, replaces it only when
    // the download is whole (not failed, not aborted).
    bool RunDownload();
    // From any thread: stops the download; the object stays aborted.
    void Abort();
    bool IsAbortedNow() const { return m_abortCount.load() > 0; }

    // Splits `url` (retrying with "http://" in front, kept in `url`) into
    // server, port and object. False when even that fails.
    bool SplitUrl();

protected:
    virtual bool Open();
    virtual bool Connect();
    virtual bool OpenRequest();
    virtual bool SetServerCredentials();
    virtual bool SetProxyCredentials();
    virtual bool OnClientCertNeeded();
    virtual void OnStatusCallback(vl4::net::Stage stage, const std::string& info) {}
    virtual void OnError(int messageId, std::uint32_t code) {}
    virtual void SetErrorText(int messageId, std::uint32_t code) {}
    virtual std::string BuildHeaders();
    // Asked on a 401 (server) or 407 (proxy) that the given logins cannot answer.
    // True sends the request again; false with a non-zero result is reported.
    virtual bool OnAuthenticationRequired(bool proxy, int& result) { return false; }
    virtual void SetStatusText(const std::string& text) {}
    virtual void StatusFormat(int messageId, const std::string& argument);
    virtual void StatusById(int messageId);
    virtual bool IsAborted() { return IsAbortedNow(); }
    virtual void OnContentLength(std::uint64_t length) {}
    virtual void OnProgress(std::uint64_t done, bool lengthKnown, std::uint64_t total) {}
    virtual bool OnData(const char* buffer, std::size_t count);

    bool Download();
    void CloseHandles();
    // Closes and removes the temp file of an unfinished download.
    void DropTempFile();
    // SetErrorText then OnError.
    void Report(int messageId, std::uint32_t code);
    // Report of a failed operation on the local file: a full disk (or quota)
    // as kDiskFullMessage, any other system error as messageId.
    void ReportFileError(int messageId, int error);

private:
    class Hooks;
    friend class Hooks;

    std::atomic<int> m_abortCount{0};
    std::unique_ptr<vl4::net::HttpTransfer> m_transfer;
    std::mutex m_handleLock;  // guards m_open against Abort() on another thread
    bool m_open = false;      // a session is open (the transfer object holds the connection)
    bool m_serverLoginOnRequest = false;
    bool m_proxyLoginOnRequest = false;
    bool m_certOnRequest = false;
    int m_file = -1;
    std::string m_temp;  // the body's file until it takes localFile's place
};
