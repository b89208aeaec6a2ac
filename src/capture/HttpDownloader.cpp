/*
 * Downloads one address over HTTP into a local file, with resuming, logins, a client certificate
 * and a bandwidth cap. RunDownload is the outer step: it calls Download and then moves the
 * finished part file over the target or deletes it. Download prepares that part file and repeats
 * the request until it succeeds or fails for good, adding a login or certificate when the server
 * asks. During a request, Hooks passes the transfer's callbacks on to OnData, OnProgress and the
 * status methods. Abort may come from another thread and is noticed between blocks.
 */
#include "capture/HttpDownloader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "capture/DownloadTexts.h"
#include "common/FileHelpers.h"
#include "platform/net/HttpTransfer.h"
#include "platform/sys/Clock.h"

using vl4::capture::DownloaderString;
using vl4::capture::FillIn;

namespace {

// Error number for settings no transfer can use (an unknown access type).
constexpr std::uint32_t kInvalidParameter = 87;

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Splits `text` at every separator character; empty pieces are dropped, nothing is trimmed.
std::vector<std::string> SplitAt(const std::string& text, const char* separators) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The <= admits one last turn at the very end, where the piece is empty and dropped; start
    // then passes the size and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Copies the first `length` bytes of the file at `path` (fewer when it is
// shorter) to the descriptor; false with errno on a read or write error.
bool CopyStart(const std::string& path, int to, std::uint64_t length) {
    const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    std::vector<char> block(1 << 16);
    bool ok = true;
    while (ok && length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, block.size()));
        const ssize_t got = ::read(from, block.data(), want);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // 0 bytes mean the end of the file, which is no error; a negative count is.
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            // A write may take less than it was given, so the rest is offered again from where it
            // stopped.
            const ssize_t n = ::write(to, block.data() + done, static_cast<std::size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of 0 bytes sets no errno, so one is chosen that leads the caller to the
                // disk-full message.
                if (n == 0) errno = ENOSPC;
                ok = false;
            } else {
                done += n;
            }
        }
        length -= static_cast<std::uint64_t>(got);
    }
    // close may change errno, which the caller reads to report the cause.
    const int error = errno;
    ::close(from);
    errno = error;
    return ok;
}

// Header lines of a block of "Name: value\r\n" lines.
std::vector<std::string> HeaderLines(const std::string& block) { return SplitAt(block, "\r\n"); }

}  // namespace

// The transfer's view of one Download(): the response heads, the body pieces
// and the stop test, turned into the downloader's operations.
class CHttpDownloader::Hooks : public vl4::net::TransferHooks {
public:
    explicit Hooks(CHttpDownloader& d) : m_d(d) {}

    void OnStage(vl4::net::Stage stage, const std::string& info) override { m_d.OnStatusCallback(stage, info); }

    void OnResponseHead(long status, std::int64_t contentLength) override {
        this->status = status;
        // 206 is the answer to a Range request, 200 the answer with a whole body. Other answers
        // are only noted; Download decides what to do with them.
        reading = status == 200 || status == 206;
        if (!reading) return;
        total = 0;
        m_d.StatusById(27314);
        // A negative length means the server announced none; length is then 0 and must not be used
        // as a total.
        lengthKnown = contentLength >= 0;
        length = lengthKnown ? static_cast<std::uint64_t>(contentLength) : 0;
        if (lengthKnown) m_d.OnContentLength(length);
        m_d.StatusById(27322);
        // The cap's clock starts with the body, so time spent connecting earns no extra bandwidth.
        startMs = vl4::sys::CurrentClock().NowMs();
    }

    bool OnBody(const char* data, std::size_t count) override {
        if (!reading) return true;  // the body of a refusal is read and dropped
        if (!m_d.OnData(data, count)) {
            // Tells Download that OnData has stopped the transfer, after reporting a write error
            // or because of an abort, so nothing more needs reporting.
            dataFailed = true;
            return false;
        }
        total += count;
        // The pause comes before the progress call, so the measured rate includes it.
        if (m_d.maxBytesPerMs > 0.0) Throttle();
        // The announced length covers this response's body alone: resuming at 1000 with 4000 to
        // come gives a total of 5000.
        m_d.OnProgress(total, lengthKnown, m_d.resumeOffset + length);
        if (m_d.IsAborted()) {
            abortedBetweenBlocks = true;
            return false;
        }
        return true;
    }

    bool ShouldStop() override { return m_d.IsAborted(); }

    long status = 0;
    // Also tells Download whether a failure struck during the body or before it, which decides
    // between messages 27320 and 27317.
    bool reading = false;
    bool lengthKnown = false;
    std::uint64_t length = 0;
    std::uint64_t total = 0;
    std::int64_t startMs = 0;
    bool dataFailed = false;
    bool abortedBetweenBlocks = false;

private:
    // Sleeps after a block until the average rate since the start is back at the
    // cap; the sleep ends early when the download is aborted.
    void Throttle() {
        vl4::sys::Clock& clock = vl4::sys::CurrentClock();
        std::int64_t sleep = vl4::capture::BandwidthSleepMs(total, clock.NowMs() - startMs, m_d.maxBytesPerMs);
        while (sleep > 0 && !m_d.IsAborted()) {
            // Short slices let an abort end a long pause: 120 ms are slept as 50, 50 and 20.
            std::int64_t slice = std::min<std::int64_t>(sleep, 50);
            clock.SleepMs(slice);
            sleep -= slice;
        }
    }

    CHttpDownloader& m_d;
};

CHttpDownloader::CHttpDownloader() : m_transfer(std::make_unique<vl4::net::HttpTransfer>()) {}

CHttpDownloader::~CHttpDownloader() {
    CloseHandles();
    DropTempFile();
}

bool CHttpDownloader::SplitUrl() {
    vl4::net::UrlParts parts;
    if (!vl4::net::SplitHttpUrl(url, parts)) {
        // An address typed without a scheme gets a second try as http. url changes only if that
        // succeeds, so calling this again, as Download does, gives the same parts.
        std::string longer = "http://" + url;
        if (!vl4::net::SplitHttpUrl(longer, parts)) return false;
        url = longer;
    }
    serviceHttps = parts.https;
    server = parts.host;
    object = parts.object;
    port = parts.port;
    return true;
}

void CHttpDownloader::Report(int messageId, std::uint32_t code) {
    // The text is stored before OnError runs, so a handler can already rely on it.
    SetErrorText(messageId, code);
    OnError(messageId, code);
}

void CHttpDownloader::ReportFileError(int messageId, int error) {
    // A full disk or an exhausted quota replaces the caller's message, whatever step ran into it.
    Report(error == ENOSPC || error == EDQUOT ? kDiskFullMessage : messageId, static_cast<std::uint32_t>(error));
}

void CHttpDownloader::StatusFormat(int messageId, const std::string& argument) {
    SetStatusText(FillIn(DownloaderString(messageId), {argument}));
}

void CHttpDownloader::StatusById(int messageId) {
    const char* text = DownloaderString(messageId);
    // An unknown id leaves the current status standing, whereas StatusFormat would blank it.
    if (*text) SetStatusText(text);
}

std::string CHttpDownloader::BuildHeaders() {
    if (resumeOffset == 0) return {};
    char buf[64];
    // An offset of 1000 asks for "bytes=1000-": everything from the byte after the first 1000. The
    // longest 64-bit number still fits the buffer.
    std::snprintf(buf, sizeof buf, "Range: bytes=%" PRIu64 "-\r\n", resumeOffset);
    return buf;
}

bool CHttpDownloader::Open() {
    // Report runs with this lock held, so an override of SetErrorText or OnError must not call
    // CloseHandles, which takes the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(m_handleLock);
    if (accessType < 0 || accessType > 2) {
        Report(27316, kInvalidParameter);
        return false;
    }
    m_open = true;
    return true;
}

// The connection itself is made when the request is sent.
bool CHttpDownloader::Connect() { return m_open; }

bool CHttpDownloader::OpenRequest() {
    // Starts the request without any login or certificate, so it has to run before the credentials
    // are set, not after.
    m_serverLoginOnRequest = m_proxyLoginOnRequest = m_certOnRequest = false;
    return m_open;
}

bool CHttpDownloader::SetServerCredentials() {
    // With no name there is nothing to send; the flag stays off, and that is still no failure.
    if (!userName.empty()) m_serverLoginOnRequest = true;
    return true;
}

bool CHttpDownloader::SetProxyCredentials() {
    if (!proxyUserName.empty()) m_proxyLoginOnRequest = true;
    return true;
}

bool CHttpDownloader::OnClientCertNeeded() {
    if (clientCert.empty() || !IsRegularFile(clientCert)) return false;
    m_certOnRequest = true;
    return true;
}

bool CHttpDownloader::OnData(const char* buffer, std::size_t count) {
    // Without a local file the data is not stored, but an abort still ends the transfer below.
    if (!localFile.empty() && m_file >= 0) {
        std::size_t written = 0;
        while (written < count) {
            ssize_t n = ::write(m_file, buffer + written, count - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ReportFileError(27320, n < 0 ? errno : ENOSPC);
                return false;
            }
            written += static_cast<std::size_t>(n);
        }
    }
    return !IsAborted();
}

void CHttpDownloader::CloseHandles() {
    std::lock_guard<std::mutex> lock(m_handleLock);
    // Makes repeated calls harmless; Download, RunDownload and the destructor all make them.
    if (!m_open) return;
    m_open = false;
    m_transfer->Reset();
}

void CHttpDownloader::Abort() {
    // The count is set before Wake, so that a transfer roused by it finds the abort in place.
    m_abortCount.exchange(1);
    m_transfer->Wake();
}

bool CHttpDownloader::Download() {
    CloseHandles();
    if (!SplitUrl()) return false;

    if (!localFile.empty()) {
        // The body goes to a new file beside the target, which takes the
        // target's place only once the download is whole (RunDownload): a
        // failed or cancelled download leaves an earlier file as it was.
        DropTempFile();
        // Shared by all downloaders in the process, so two downloads to one target get different
        // part files.
        static std::atomic<unsigned> s_serial{0};
        for (int attempt = 0; attempt < 100 && m_file < 0; ++attempt) {
            m_temp = localFile + PartFileMark() + std::to_string(s_serial++);
            m_file = CreateExclusiveFile(m_temp, 0644);
            // A name already taken leads to the next number, for at most 100 tries; another error
            // would just repeat, so it ends the search.
            if (m_file < 0 && errno != EEXIST) break;
        }
        if (m_file < 0) {
            const int error = errno;
            // The file of that name, if there is one, is not ours, and DropTempFile deletes
            // whatever m_temp names.
            m_temp.clear();
            ReportFileError(27334, error);
            return false;
        }
        // A resumed download keeps the start of the file it continues.
        if (resumeOffset > 0 && IsRegularFile(localFile) && !CopyStart(localFile, m_file, resumeOffset)) {
            // The part file is left for RunDownload or the destructor to delete.
            ReportFileError(27336, errno);
            return false;
        }
        // Brings the file to exactly resumeOffset bytes and puts the write position there, because
        // the server's answer to the Range request starts at that byte.
        if ((resumeOffset > 0 && ::ftruncate(m_file, static_cast<off_t>(resumeOffset)) != 0) ||
            ::lseek(m_file, static_cast<off_t>(resumeOffset), SEEK_SET) < 0) {
            ReportFileError(27336, errno);
            return false;
        }
    }

    if (!Open() || !Connect() || !OpenRequest()) return false;

    // Remember what has been tried, so a second refusal leads to a question or an error instead of
    // the same request again.
    bool proxyLoginSent = false, serverLoginSent = false, certTried = false;
    if (sendProxyLoginFirst) {
        if (!SetProxyCredentials()) return false;
        proxyLoginSent = true;
    }
    if (sendServerLoginFirst) {
        if (!SetServerCredentials()) return false;
        serverLoginSent = true;
    }

    for (;;) {
        // Built anew for each try, since a login question may have changed the names and flags
        // since the last one.
        vl4::net::TransferSettings s;
        s.url = url;
        s.userAgent = userAgent.empty() ? std::string("Veltrano 4") : userAgent;
        s.referrer = referrer;
        s.verb = verb;
        s.httpVersion = httpVersion;
        s.accept = SplitAt(acceptTypes, ",;");
        s.headers = HeaderLines(BuildHeaders());
        s.proxyMode = static_cast<vl4::net::ProxyMode>(accessType);
        s.proxyServer = proxyServer;
        if (m_proxyLoginOnRequest) {
            s.proxyUser = proxyUserName;
            s.proxyPassword = proxyPassword;
        }
        if (m_serverLoginOnRequest) {
            s.serverUser = userName;
            s.serverPassword = password;
        }
        if (m_certOnRequest) s.clientCertFile = clientCert;
        s.followRedirects = noAutoRedirect == 0;
        s.bufferSize = bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 65536;

        // A fresh object per request keeps the status and counts of a refused try out of the next.
        Hooks hooks(*this);
        vl4::net::TransferResult r = m_transfer->Perform(s, hooks);

        // Stops caused by the callbacks are settled before r.code is looked at, so they are not
        // reported as network errors. An abort here returns true although the body is incomplete;
        // RunDownload tests for the abort again before it touches the target.
        if (hooks.abortedBetweenBlocks) return true;
        if (hooks.dataFailed) return false;
        if (r.code != 0) {
            if (hooks.reading) {
                Report(27320, static_cast<std::uint32_t>(r.code));
                return false;
            }
            if (r.code == kClientCertRequired && !certTried) {
                // The qualified call bypasses an override, so without promptClientCert the
                // configured file is used and nobody is asked.
                bool offered = promptClientCert ? OnClientCertNeeded() : CHttpDownloader::OnClientCertNeeded();
                if (offered) {
                    certTried = true;
                    continue;
                }
            }
            Report(27317, static_cast<std::uint32_t>(r.code));
            return false;
        }
        long status = hooks.status;
        if (status == 0) {
            Report(27318, static_cast<std::uint32_t>(r.code));
            return false;
        }
        if (status == 401 || status == 407) {
            bool proxy = status == 407;
            const std::string& user = proxy ? proxyUserName : userName;
            // A reference, so that setting it below marks the right one of the two logins.
            bool& sent = proxy ? proxyLoginSent : serverLoginSent;
            // With a stored login, the first 401 sends it and the second arrives here with sent
            // set, so the user is asked or the refusal is reported.
            if (user.empty() || sent) {
                if (!(proxy ? promptProxyLogin : promptServerLogin)) {
                    Report(27319, static_cast<std::uint32_t>(status));
                    return false;
                }
                int result = 0;
                if (OnAuthenticationRequired(proxy, result)) continue;
                if (result != 0) Report(27335, static_cast<std::uint32_t>(result));
                return false;
            }
            if (!(proxy ? SetProxyCredentials() : SetServerCredentials())) return false;
            sent = true;
            continue;
        }
        if (status != 200 && status != 206) {
            Report(27319, static_cast<std::uint32_t>(status));
            return false;
        }
        // A closing call, so that a body of no bytes also produces one progress report.
        OnProgress(hooks.total, hooks.lengthKnown, resumeOffset + hooks.length);
        return true;
    }
}

void CHttpDownloader::DropTempFile() {
    // Both fields are reset on the way, so a further call finds nothing to close or delete.
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

bool CHttpDownloader::RunDownload() {
    bool ok = Download();
    CloseHandles();
    // Either no file was wanted or Download failed before it had one, so there is nothing to put
    // in place.
    if (localFile.empty() || m_temp.empty()) {
        DropTempFile();
        return ok;
    }
    // Only a whole download replaces the target; a cancelled one is not whole.
    if (!ok || IsAbortedNow()) {
        DropTempFile();
        // ok may be true for a cancelled download, so callers have to test for the abort
        // themselves.
        return ok;
    }
    // An earlier file is only let go once the new one is on the disk.
    int error = 0;
    // Without an earlier file there is nothing to lose, so the slow flush is skipped.
    if (IsRegularFile(localFile) && ::fsync(m_file) != 0) error = errno;
    // close can bring up a delayed write error, so its result counts; an earlier error is kept.
    // The descriptor is forgotten afterwards so that DropTempFile does not close it twice.
    if (::close(m_file) != 0 && error == 0) error = errno;
    m_file = -1;
    // The part file lies in the target's own directory, so rename can swap it in as one step, with
    // no moment in which the target is half written.
    if (error == 0 && ::rename(m_temp.c_str(), localFile.c_str()) != 0) error = errno;
    if (error != 0) {
        DropTempFile();
        ReportFileError(27320, error);
        return false;
    }
    // The name now belongs to nothing of ours, so the destructor must not delete it.
    m_temp.clear();
    return true;
}
