#pragma once
// A song's decode into a working WAV, started before the window that opens it
// is ready: a file the program was started with is decoded while the window
// is built, and the window's open takes the result instead of decoding again.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "songfiles/WavImport.h"

class CImportAhead {
public:
    // Starts decoding `source` (peaks scanned too) into a staged WAV of this
    // process in `tempFolder`, on a thread of its own.
    CImportAhead(std::string source, const std::string& tempFolder);
    // Stops a decode still under way, waits for it and removes its WAV when
    // nobody took it.
    ~CImportAhead();
    CImportAhead(const CImportAhead&) = delete;
    CImportAhead& operator=(const CImportAhead&) = delete;

    const std::string& Source() const { return m_source; }
    // Waits for the decode (call it off the window's thread), reporting the
    // seconds decoded so far, and moves a finished WAV to `target`. `stop`
    // (the end signals) gives the decode up. Once only.
    SDecodedSong Take(const std::string& target, const std::function<void(int seconds)>& progress,
                      const std::atomic<bool>* stop);

private:
    std::string m_source;
    std::string m_staged;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_seconds{0};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    SDecodedSong m_song;
    std::thread m_worker;
};
