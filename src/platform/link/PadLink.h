#pragma once
// The link between the main program and the page editor. The main program
// listens on a local socket that only its user can reach and accepts one
// peer; both sides then exchange PadCommand records. A send waits for the
// peer's answer and, while it waits, serves the records the peer sends in the
// meantime (the peer may answer an undo by first loading the pages back), and
// nothing else: no user input is handled inside a send.
//
// Wire frames: a 4-byte kind (1 a record, 2 an answer), a 4-byte length, then
// the record (2,056 bytes) or the answer (a 4-byte signed result), all
// little-endian. A record of another size is refused (answered 0, never
// handed on); an unknown kind or an absurd length ends the link.
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/link/PadCommand.h"

class QLocalServer;
class QLocalSocket;

namespace vl4::link {

inline constexpr std::uint32_t kFrameRecord = 1;
inline constexpr std::uint32_t kFrameAnswer = 2;
inline constexpr std::size_t kFrameHead = 8;
inline constexpr std::size_t kMaxFramePayload = 1 << 16;

std::string EncodeRecordFrame(const PadCommand& command);
std::string EncodeAnswerFrame(std::int32_t result);

// Splits the byte stream into frames; bytes arrive in any pieces.
class CFrameReader {
public:
    struct Frame {
        std::uint32_t kind = 0;
        std::optional<PadCommand> record;  // a record of the right size
        std::int32_t answer = 0;
    };
    void Feed(std::string_view bytes) { m_buffer.append(bytes); }
    // The next whole frame; nothing when more bytes are needed or the stream is broken.
    std::optional<Frame> Next();
    bool Broken() const { return m_broken; }

private:
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_broken = false;
};

class CPadLink : public QObject {
    Q_OBJECT
public:
    // The handler answers each record the peer sends.
    using Handler = std::function<std::int32_t(const PadCommand&)>;
    explicit CPadLink(Handler handler, QObject* parent = nullptr);
    ~CPadLink() override;

    // Main program: listens at the path (a stale socket there is replaced);
    // false when it cannot.
    bool Listen(const std::string& socketPath);
    // Main program: waits up to `ms` for the peer to connect.
    bool WaitForPeer(int ms);
    // Page editor: connects to the main program's socket.
    bool Connect(const std::string& socketPath, int ms);
    bool Connected() const;
    // Serves what arrives for up to `ms`, or until `until` holds; false when the peer is gone.
    bool Serve(int ms, const std::function<bool()>& until = {});

    // Sends the record and returns the peer's answer; -1 when there is no peer
    // or it went away before answering.
    std::int32_t Send(const PadCommand& command);
    std::int32_t Send(int command, const std::string& text = {});
    int SendDepth() const { return m_sendDepth; }
    void Close();

signals:
    void peerGone();

private:
    void Adopt(QLocalSocket* socket);
    // Reads what the socket holds and serves the frames it completes.
    void ReadAndServe();
    bool Write(const std::string& bytes);
    void Fail();

    Handler m_handler;
    QLocalServer* m_server = nullptr;
    QLocalSocket* m_socket = nullptr;
    CFrameReader m_reader;
    std::optional<std::int32_t> m_answer;
    int m_sendDepth = 0;
    bool m_serving = false;
    bool m_gone = false;
};

}  // namespace vl4::link
