/*
 * Runs a small HTTP/1.1 server on a loopback port, answering from a script the caller supplies.
 * One thread accepts connections and gives each its own worker, which reads a request head,
 * records it, asks the script for a response and sends it. Recorded requests, open descriptors,
 * workers and the body-started flag are shared under m_lock, while m_stopping ends the loops.
 * Request bodies are not parsed: bytes after a head's blank line count as the next request.
 */
#include "LocalHttpServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

namespace vl4::test {

namespace {

// A send may take only part of the data, so it loops; MSG_NOSIGNAL turns a closed peer into false
// instead of a SIGPIPE that would end the process.
bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

LocalHttpServer::LocalHttpServer(Script script) : m_script(std::move(script)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_listen, 16);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LocalHttpServer::~LocalHttpServer() {
    // Set before the shutdown, so that the accept call it wakes finds the flag and leaves its
    // loop.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    // Joined before the worker list is taken: after this no connection or worker can be added.
    m_acceptor.join();
    ::close(m_listen);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int fd : m_connections) ::shutdown(fd, SHUT_RDWR);
        // Joining happens outside the lock, because each worker needs it in CloseConnection to
        // finish.
        workers.swap(m_workers);
    }
    for (std::thread& t : workers) t.join();
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpRequest> LocalHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

bool LocalHttpServer::WaitForBodyStarted(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bodyStarted; });
}

void LocalHttpServer::AcceptLoop() {
    while (!m_stopping) {
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (m_stopping) return;
            continue;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_connections.push_back(fd);
        m_workers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LocalHttpServer::Serve(int fd) {
    std::string buffer;
    char piece[8192];
    while (!m_stopping) {
        std::size_t end;
        // Searches before receiving, since the last read may already hold the next request's head.
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(fd, piece, sizeof piece, 0);
            if (n <= 0) {
                CloseConnection(fd);
                return;
            }
            buffer.append(piece, static_cast<std::size_t>(n));
        }
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        HttpRequest request;
        std::size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        std::size_t s1 = first.find(' '), s2 = first.rfind(' ');
        request.method = first.substr(0, s1);
        // For "GET /x HTTP/1.1" s1 is 3 and s2 is 6, so two characters from index 4 give "/x".
        request.target = first.substr(s1 + 1, s2 - s1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t e = head.find("\r\n", pos);
            // The last header line has no line end of its own; it was cut off with the blank line.
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::size_t v = line.find_first_not_of(' ', colon + 1);
                request.headers[Lower(line.substr(0, colon))] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = e + 2;
        }
        {
            // Recorded before answering, so a client holding its response finds the request in
            // Requests().
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(request);
        }
        HttpResponse r = m_script(request);
        std::uint64_t length = r.body.empty() ? r.generatedBytes : r.body.size();
        std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + r.reason + "\r\n";
        for (const std::string& h : r.headers) out += h + "\r\n";
        if (r.sendContentLength)
            out += "Content-Length: " + std::to_string(length) + "\r\n";
        else
            out += "Connection: close\r\n";
        out += "\r\n";
        bool ok = SendAll(fd, out.data(), out.size());
        if (ok && request.method != "HEAD") ok = SendBody(fd, r);
        // Without a Content-Length only the closing connection marks the body's end.
        if (!ok || !r.sendContentLength) break;
    }
    ::shutdown(fd, SHUT_WR);
    CloseConnection(fd);
}

// Erasing and closing under one lock keeps the destructor from shutting down a descriptor number
// already reused.
void LocalHttpServer::CloseConnection(int fd) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), fd), m_connections.end());
    ::close(fd);
}

bool LocalHttpServer::SendBody(int fd, const HttpResponse& r) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bodyStarted = true;
    }
    m_changed.notify_all();
    if (!r.body.empty() && r.pieceSize == 0) return SendAll(fd, r.body.data(), r.body.size());
    std::uint64_t length = r.body.empty() ? r.generatedBytes : r.body.size();
    std::size_t step = r.pieceSize > 0 ? r.pieceSize : 1 << 20;
    // The generated bytes repeat every 23: one pattern serves every piece.
    std::string pattern(step + 23, '\0');
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = GeneratedByte(i);
    for (std::uint64_t at = 0; at < length && !m_stopping; at += step) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(step, length - at));
        if (r.pieceDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.pieceDelayMs));
        // With a step of 100 the second piece starts at 100 % 23 = 8, where the pattern equals
        // generated byte 100; the 23 spare bytes keep a full step available from any such start.
        const char* data = r.body.empty() ? pattern.data() + at % 23 : r.body.data() + at;
        if (!SendAll(fd, data, n)) return false;
    }
    return true;
}

}  // namespace vl4::test
