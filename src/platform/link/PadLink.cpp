/*
 * Carries PadCommand records and their answers over a local socket. Listen or Connect leads to
 * Adopt, which ties the socket's signals to ReadAndServe and Fail. ReadAndServe feeds what has
 * arrived to the frame reader, gives records to the handler and writes back its result, and stores
 * an answer in m_answer for the Send that waits. A handler may call Send itself, so Send and
 * ReadAndServe have to bear being entered again while an outer call is still running.
 */
#include "platform/link/PadLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

namespace vl4::link {
namespace {
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
std::uint32_t GetU32(std::string_view in, std::size_t at) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return u;
}
constexpr int kPollMs = 50;
}  // namespace

std::string EncodeRecordFrame(const PadCommand& command) {
    std::string out;
    PutU32(out, kFrameRecord);
    PutU32(out, static_cast<std::uint32_t>(kPadRecordSize));
    out += command.Encode();
    return out;
}

std::string EncodeAnswerFrame(std::int32_t result) {
    std::string out;
    PutU32(out, kFrameAnswer);
    PutU32(out, 4);
    // A negative result passes through the unsigned form unchanged: -1 travels as four ff bytes
    // and the reader's cast makes it -1 again.
    PutU32(out, static_cast<std::uint32_t>(result));
    return out;
}

std::optional<CFrameReader::Frame> CFrameReader::Next() {
    if (m_broken) return std::nullopt;
    const std::string_view rest = std::string_view(m_buffer).substr(m_pos);
    if (rest.size() < kFrameHead) return std::nullopt;
    const std::uint32_t kind = GetU32(rest, 0);
    const std::uint32_t length = GetU32(rest, 4);
    // The head is judged before the payload has come, so a bad length ends the stream at once
    // instead of being waited for. A record of a wrong but allowed length passes here and comes
    // out with an empty `record`.
    if ((kind != kFrameRecord && kind != kFrameAnswer) || length > kMaxFramePayload ||
        (kind == kFrameAnswer && length != 4)) {
        m_broken = true;
        m_buffer.clear();
        m_pos = 0;
        return std::nullopt;
    }
    if (rest.size() - kFrameHead < length) return std::nullopt;
    Frame f;
    f.kind = kind;
    const std::string_view payload = rest.substr(kFrameHead, length);
    if (kind == kFrameRecord) f.record = PadCommand::Decode(payload);
    else f.answer = static_cast<std::int32_t>(GetU32(payload, 0));
    // `rest` and `payload` point into m_buffer, so the frame is decoded before any bytes are
    // dropped.
    m_pos += kFrameHead + length;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    } else if (m_pos > 65536) {
        // Cutting the front moves all that is left, so it waits until more than 65,536 bytes are
        // used up: with 2,064-byte record frames, after the 32nd (66,048).
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    return f;
}

CPadLink::CPadLink(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

CPadLink::~CPadLink() { Close(); }

bool CPadLink::Listen(const std::string& socketPath) {
    if (!m_server) {
        m_server = new QLocalServer(this);
        // Only this user may connect.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        m_server->setMaxPendingConnections(1);
        connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = m_server->nextPendingConnection()) {
                if (m_socket) s->deleteLater();  // one peer only
                else Adopt(s);
            }
        });
    }
    const QString path = QString::fromStdString(socketPath);
    // On Unix a socket file outlives a process that crashed, and listen fails while the name is
    // taken.
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

bool CPadLink::WaitForPeer(int ms) {
    if (m_socket) return true;
    if (!m_server) return false;
    QElapsedTimer clock;
    clock.start();
    while (!m_socket) {
        const int left = ms - static_cast<int>(clock.elapsed());
        if (left <= 0) return false;
        bool timedOut = false;
        if (!m_server->waitForNewConnection(left, &timedOut) && timedOut) return false;
        // waitForNewConnection emits newConnection, which adopts the peer.
        if (!m_socket && m_server->hasPendingConnections()) Adopt(m_server->nextPendingConnection());
    }
    return true;
}

bool CPadLink::Connect(const std::string& socketPath, int ms) {
    auto* s = new QLocalSocket(this);
    s->connectToServer(QString::fromStdString(socketPath));
    if (!s->waitForConnected(ms)) {
        delete s;
        return false;
    }
    Adopt(s);
    return true;
}

void CPadLink::Adopt(QLocalSocket* socket) {
    m_socket = socket;
    m_gone = false;
    connect(socket, &QLocalSocket::readyRead, this, [this] { ReadAndServe(); });
    connect(socket, &QLocalSocket::disconnected, this, [this] { Fail(); });
}

bool CPadLink::Connected() const { return m_socket && !m_gone && m_socket->state() == QLocalSocket::ConnectedState; }

void CPadLink::Fail() {
    // A failed write, an abort and the disconnected signal can all report the same loss; m_gone
    // lets peerGone out once for it.
    if (m_gone) return;
    m_gone = true;
    emit peerGone();
}

bool CPadLink::Write(const std::string& bytes) {
    if (!Connected()) return false;
    if (m_socket->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
        Fail();
        return false;
    }
    while (m_socket->bytesToWrite() > 0) {
        // A timeout alone is no failure: while the peer stays connected but reads slowly, the loop
        // goes on waiting, with no limit on the total.
        if (!m_socket->waitForBytesWritten(1000) && m_socket->state() != QLocalSocket::ConnectedState) {
            Fail();
            return false;
        }
    }
    return true;
}

void CPadLink::ReadAndServe() {
    if (!m_socket) return;
    const QByteArray bytes = m_socket->readAll();
    if (!bytes.isEmpty()) m_reader.Feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // Each frame leaves the reader before it is served: serving may send, and
    // that send reads the frames behind it.
    while (auto frame = m_reader.Next()) {
        if (frame->kind == kFrameAnswer) {
            if (m_sendDepth > 0) m_answer = frame->answer;
            continue;
        }
        std::int32_t result = 0;
        if (frame->record && m_handler) result = m_handler(*frame->record);
        // A refused record is answered too, with 0, because the peer's Send blocks until an answer
        // comes.
        if (!Write(EncodeAnswerFrame(result))) return;
    }
    if (m_reader.Broken()) {
        m_socket->abort();
        Fail();
    }
}

bool CPadLink::Serve(int ms, const std::function<bool()>& until) {
    QElapsedTimer clock;
    clock.start();
    while (Connected()) {
        ReadAndServe();
        if (until && until()) return true;
        const int left = ms - static_cast<int>(clock.elapsed());
        if (left <= 0) return true;
        // The short wait lets `until` be asked again about every 50 ms even when nothing arrives.
        if (!m_socket->waitForReadyRead(std::min(left, kPollMs)) && m_socket->state() != QLocalSocket::ConnectedState) {
            ReadAndServe();
            Fail();
        }
    }
    return false;
}

std::int32_t CPadLink::Send(const PadCommand& command) {
    if (!Connected()) return -1;
    ++m_sendDepth;
    // A handler may send while an outer Send is waiting, and the outer answer may already be in
    // m_answer. It is put aside here and put back at the end, so that the inner call does not take
    // it for its own.
    std::optional<std::int32_t> outer = m_answer;
    m_answer.reset();
    std::int32_t result = -1;
    if (Write(EncodeRecordFrame(command))) {
        while (!m_answer) {
            // Qt does not emit readyRead again from inside its own slot, so a Send made by a
            // handler has to read for itself.
            ReadAndServe();
            if (m_answer) break;
            if (!Connected()) break;
            if (!m_socket->waitForReadyRead(kPollMs) && m_socket->state() != QLocalSocket::ConnectedState) {
                ReadAndServe();
                if (!m_answer) Fail();
            }
        }
        if (m_answer) result = *m_answer;
    }
    m_answer = outer;
    --m_sendDepth;
    return result;
}

std::int32_t CPadLink::Send(int command, const std::string& text) {
    PadCommand c;
    c.command = command;
    c.text = text;
    return Send(c);
}

void CPadLink::Close() {
    if (m_socket) {
        // Disconnected first, so that abort does not reach Fail and emit peerGone for a close made
        // on this side.
        m_socket->disconnect(this);
        m_socket->abort();
        // Not deleted at once, because Close may be called from a handler that runs inside the
        // socket's own signal.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_server) m_server->close();
    m_gone = true;
}

}  // namespace vl4::link
