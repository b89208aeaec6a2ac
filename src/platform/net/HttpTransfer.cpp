/*
 * Runs one libcurl transfer on the calling thread and reports it through TransferHooks. Perform
 * resets the easy handle, has Configure apply the settings and callbacks, and drives the multi
 * handle until the transfer ends or ShouldStop says so. The callbacks share one Run, which lives
 * on Perform's stack: HeaderCallback decides at the end of a response head whether a body is to be
 * delivered, and WriteCallback obeys that flag. The waiting is done in the multi handle's poll,
 * which Wake can end from another thread.
 */
#include "platform/net/HttpTransfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <cstring>
#include <mutex>

namespace vl4::net {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A part the address does not have makes curl_url_get fail and comes back empty. The text is
// libcurl's allocation, so it is copied and then given back with curl_free.
std::string UrlPart(CURLU* h, CURLUPart part, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(h, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

// State of one Perform(), reached from libcurl's callbacks.
struct Run {
    CURL* easy = nullptr;
    const TransferSettings* settings = nullptr;
    TransferHooks* hooks = nullptr;
    std::string host;           // the host being fetched (changes with redirects)
    // Set once for the whole run, so Connected is reported once even when a redirect opens another
    // connection.
    bool connectedShown = false;
    bool headStarted = false;   // a status line of the current head was seen
    bool sawLocation = false;
    bool bodyOpen = false;      // the body of a delivered head is coming
    bool stoppedByBody = false;
};

bool IsFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// libcurl calls this once for each complete header line, status line and closing blank line
// included. The data has no terminating zero, and returning anything but n would abort the
// transfer.
size_t HeaderCallback(char* data, size_t size, size_t count, void* user) {
    Run& run = *static_cast<Run*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (!run.connectedShown) {
        run.connectedShown = true;
        char* ip = nullptr;
        curl_easy_getinfo(run.easy, CURLINFO_PRIMARY_IP, &ip);
        run.hooks->OnStage(Stage::Connected, ip && *ip ? ip : run.host);
    }
    bool blank = line == "\r\n" || line == "\n";
    if (!blank) {
        if (!run.headStarted) {
            // First line of a new head: what was noted about the response before it no longer
            // counts, and that one's body is closed.
            run.headStarted = true;
            run.bodyOpen = false;
            run.sawLocation = false;
        }
        // Nine is the length of "location:". The name is compared in lower case because its case
        // is free in HTTP/1 and lower in HTTP/2.
        if (line.size() > 9) {
            std::string name(line.substr(0, 9));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name == "location:") run.sawLocation = true;
        }
        return n;
    }
    run.headStarted = false;
    long status = 0;
    curl_easy_getinfo(run.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return n;  // interim answer, or a proxy's tunnel answer
    // bodyOpen stays false on this way out, so the redirect's own body is thrown away by
    // WriteCallback. A redirect without a Location, or with following turned off, is delivered as
    // a normal response.
    if (run.settings->followRedirects && run.sawLocation && IsFollowedRedirect(status)) {
        char* target = nullptr;
        curl_easy_getinfo(run.easy, CURLINFO_REDIRECT_URL, &target);
        std::string to = target ? target : "";
        run.hooks->OnStage(Stage::Redirecting, to);
        std::string host = HostOf(to);
        if (!host.empty()) run.host = host;
        return n;
    }
    // libcurl gives -1 when the length is unknown, as with a chunked body; 0 is a real length.
    curl_off_t length = -1;
    curl_easy_getinfo(run.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    run.bodyOpen = true;
    run.hooks->OnResponseHead(status, length < 0 ? -1 : static_cast<std::int64_t>(length));
    return n;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* user) {
    Run& run = *static_cast<Run*>(user);
    size_t n = size * count;
    // Reporting the bytes as taken keeps the transfer going; a smaller number would end it.
    if (!run.bodyOpen) return n;
    if (!run.hooks->OnBody(data, n)) {
        run.stoppedByBody = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    return n;
}

int ProgressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Run& run = *static_cast<Run*>(user);
    // A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which Perform turns into
    // `stopped`.
    return run.hooks->ShouldStop() ? 1 : 0;
}

int ResolverStart(void*, void*, void* user) {
    Run& run = *static_cast<Run*>(user);
    run.hooks->OnStage(Stage::Resolving, run.host);
    return 0;
}

// Takes the place of libcurl's own socket call, so it has to create the socket itself. It runs for
// each address tried, so Resolved and Connecting may come several times, and not at all when an
// open connection is reused. The close-on-exec flag keeps the socket out of programs started
// meanwhile; a failed call gives -1, which is CURL_SOCKET_BAD.
curl_socket_t OpenSocket(void* user, curlsocktype, struct curl_sockaddr* address) {
    Run& run = *static_cast<Run*>(user);
    char text[INET6_ADDRSTRLEN] = "";
    if (address->family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
    else if (address->family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
    run.hooks->OnStage(Stage::Resolved, text);
    run.hooks->OnStage(Stage::Connecting, text);
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

// `headers` is handed back because the list must stay alive until the transfer is over; Perform
// frees it.
void Configure(CURL* e, const TransferSettings& s, Run& run, curl_slist*& headers) {
    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, std::max(1L, s.connectTimeoutSeconds));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The transfer fails when it averages less than 1 byte a second for this long. A 0 would
    // switch the check off, hence the lower bound of 1.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, s.stallSeconds));
    if (s.totalTimeoutSeconds > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT, s.totalTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.userAgent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, s.userAgent.c_str());
    if (!s.referrer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, s.referrer.c_str());
    // HEAD has to be NOBODY: with a mere custom verb libcurl would go on to wait for the body that
    // Content-Length announces.
    if (s.verb == "HEAD")
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    else if (!s.verb.empty() && s.verb != "GET")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.verb.c_str());
    if (s.httpVersion == "HTTP/1.0")
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    else if (s.httpVersion == "HTTP/1.1")
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    else if (s.httpVersion == "HTTP/2")
        curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
    if (!s.body.empty()) {
        // The size is given, so the body may hold zero bytes. libcurl keeps only the pointer
        // passed as POSTFIELDS, so the settings' body must not change during the transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.c_str());
    }

    // Always fetched afresh from the server, never from a cache on the way.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    std::string accept = "Accept: " + (s.accept.empty() ? std::string("*/*") : Joined(s.accept, ", "));
    headers = curl_slist_append(headers, accept.c_str());
    for (const std::string& h : s.headers) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    switch (s.proxyMode) {
        case ProxyMode::System: break;  // libcurl reads the proxy variables of the environment
        case ProxyMode::Direct: curl_easy_setopt(e, CURLOPT_PROXY, ""); break;
        case ProxyMode::Named:
            curl_easy_setopt(e, CURLOPT_PROXY, s.proxyServer.c_str());
            curl_easy_setopt(e, CURLOPT_NOPROXY, "");
            break;
    }
    if (!s.proxyUser.empty()) {
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, s.proxyUser.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, s.proxyPassword.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (!s.serverUser.empty()) {
        // Basic alone: the login goes with the first request, as the caller asked.
        curl_easy_setopt(e, CURLOPT_USERNAME, s.serverUser.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, s.serverPassword.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }

    if (!s.clientCertFile.empty()) curl_easy_setopt(e, CURLOPT_SSLCERT, s.clientCertFile.c_str());

    // A requested 100 becomes 1,024 and 65,536 stays as it is; the upper end is libcurl's own
    // maximum.
    long buffer = static_cast<long>(std::clamp<std::size_t>(s.bufferSize, 1024, CURL_MAX_READ_SIZE));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, buffer);

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &run);
    // Progress calls are off by default, and without this ProgressCallback would not run.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &run);
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_FUNCTION, ResolverStart);
    curl_easy_setopt(e, CURLOPT_RESOLVER_START_DATA, &run);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &run);
}

}  // namespace

bool SplitHttpUrl(const std::string& text, UrlParts& parts) {
    GlobalInit();
    if (text.empty()) return false;
    CURLU* h = curl_url();
    if (!h) return false;
    bool ok = curl_url_set(h, CURLUPART_URL, text.c_str(), CURLU_URLENCODE) == CURLUE_OK;
    // The parts are gathered in a local and moved out only at the end, so `parts` is untouched on
    // failure.
    UrlParts p;
    if (ok) {
        p.scheme = UrlPart(h, CURLUPART_SCHEME);
        p.host = UrlPart(h, CURLUPART_HOST);
        ok = (p.scheme == "http" || p.scheme == "https") && !p.host.empty();
    }
    if (ok) {
        std::string port = UrlPart(h, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        long n = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
        ok = n > 0 && n < 65536;
        p.port = static_cast<std::uint16_t>(n);
    }
    if (ok) {
        p.object = UrlPart(h, CURLUPART_PATH);
        if (p.object.empty()) p.object.push_back('/');
        // A path /a with the query x=1 gives /a?x=1; a fragment is not part of it.
        std::string query = UrlPart(h, CURLUPART_QUERY);
        if (!query.empty()) p.object += "?" + query;
        p.url = UrlPart(h, CURLUPART_URL);
        p.https = p.scheme == "https";
        ok = !p.url.empty();
    }
    curl_url_cleanup(h);
    if (ok) parts = std::move(p);
    return ok;
}

std::string HostOf(const std::string& url) {
    UrlParts p;
    return SplitHttpUrl(url, p) ? p.host : std::string();
}

HttpTransfer::HttpTransfer() {
    GlobalInit();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
}

HttpTransfer::~HttpTransfer() {
    if (m_easy) curl_easy_cleanup(static_cast<CURL*>(m_easy));
    if (m_multi) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

// curl_multi_wakeup may be called from another thread, unlike the other multi functions used here.
// A wake that comes before Perform reaches its poll is not lost: the next poll returns at once.
void HttpTransfer::Wake() {
    if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void HttpTransfer::Reset() {
    if (m_easy) curl_easy_cleanup(static_cast<CURL*>(m_easy));
    m_easy = curl_easy_init();
}

TransferResult HttpTransfer::Perform(const TransferSettings& settings, TransferHooks& hooks) {
    TransferResult result;
    CURL* e = static_cast<CURL*>(m_easy);
    CURLM* m = static_cast<CURLM*>(m_multi);
    if (!e || !m) {
        result.code = CURLE_FAILED_INIT;
        result.message = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    // Drops the options of the previous run, its pointers to the old Run included, while open
    // connections survive.
    curl_easy_reset(e);
    Run run;
    run.easy = e;
    run.settings = &settings;
    run.hooks = &hooks;
    run.host = HostOf(settings.url);
    curl_slist* headers = nullptr;
    Configure(e, settings, run, headers);
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

    int code = CURLE_OK;
    if (curl_multi_add_handle(m, e) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
    } else {
        bool done = false;
        while (!done) {
            int running = 0;
            if (curl_multi_perform(m, &running) != CURLM_OK) {
                code = CURLE_FAILED_INIT;
                break;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                    code = msg->data.result;
                    done = true;
                }
            }
            // Checked before ShouldStop, so that a transfer that has just finished is not reported
            // as stopped.
            if (done) break;
            if (hooks.ShouldStop()) {
                code = CURLE_ABORTED_BY_CALLBACK;
                result.stopped = true;
                break;
            }
            // Returns early on network activity or Wake; otherwise ShouldStop is asked again after
            // about a second.
            curl_multi_poll(m, nullptr, 0, 1000, nullptr);
        }
        // Reached after an error or a stop as well: the handle has to be free before the next
        // Perform can add it again.
        curl_multi_remove_handle(m, e);
    }
    // The stop may also have been seen by ProgressCallback, and then it arrives only as this code.
    if (code == CURLE_ABORTED_BY_CALLBACK) result.stopped = true;
    result.code = code;
    result.stoppedByBody = run.stoppedByBody;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &result.status);
    long osError = 0;
    curl_easy_getinfo(e, CURLINFO_OS_ERRNO, &osError);
    result.osError = static_cast<int>(osError);
    if (code != CURLE_OK) result.message = errorText[0] ? errorText : curl_easy_strerror(static_cast<CURLcode>(code));
    // The handle outlives this call, while errorText and the header list do not, so both pointers
    // are taken out before the list is freed.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return result;
}

}  // namespace vl4::net
