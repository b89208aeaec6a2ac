#pragma once
// Blocks of bytes handed from a producing thread (a decoder, a disc reader)
// to a consuming one (the writer), in order, through a few buffers used in
// turn, so that the two work at once.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class CBlockPipe {
public:
    struct Block {
        std::vector<char>* bytes = nullptr;
        std::int64_t size = 0;
    };
    explicit CBlockPipe(std::size_t blockBytes) {
        for (auto& b : m_buffers) {
            b.resize(blockBytes);
            m_free.push_back(&b);
        }
    }
    // Producer: a buffer to fill, or null once the consumer stopped.
    std::vector<char>* Free() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stopped || !m_free.empty(); });
        if (m_stopped) return nullptr;
        std::vector<char>* b = m_free.front();
        m_free.pop_front();
        return b;
    }
    // Producer: hands a filled buffer on; size <= 0 ends the stream. false
    // when the producer is to end.
    bool Filled(std::vector<char>* bytes, std::int64_t size) {
        std::lock_guard lock(m_mutex);
        if (size <= 0) {
            m_ended = true;
            m_free.push_back(bytes);
        } else {
            m_filled.push_back({bytes, size});
        }
        m_changed.notify_all();
        return size > 0 && !m_stopped;
    }
    // Consumer: the next filled block, or null at the end.
    const Block* Next() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return !m_filled.empty() || m_ended; });
        if (m_filled.empty()) return nullptr;
        m_current = m_filled.front();
        m_filled.pop_front();
        return &m_current;
    }
    // Consumer: the block Next gave is used; its buffer goes back.
    void Done() {
        std::lock_guard lock(m_mutex);
        m_free.push_back(m_current.bytes);
        m_changed.notify_all();
    }
    // Consumer: no more blocks are wanted; the producer ends.
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::array<std::vector<char>, 4> m_buffers;
    std::deque<std::vector<char>*> m_free;
    std::deque<Block> m_filled;
    Block m_current;
    bool m_ended = false, m_stopped = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
