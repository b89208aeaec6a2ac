/*
 * Runs one decode on a worker thread that writes to a uniquely named staging file, then hands the
 * result over under a mutex and condition variable. Progress and the stop request cross between
 * the threads as atomics. The staged name doubles as the ownership mark: while it is set, the
 * destructor deletes that file.
 */
#include "songfiles/ImportAhead.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "common/FileHelpers.h"

CImportAhead::CImportAhead(std::string source, const std::string& tempFolder) : m_source(std::move(source)) {
    // The process id in the name lets a later start remove it when this process is killed.
    m_staged = tempFolder + "/VL4Import-" + std::to_string(static_cast<long>(::getpid())) + "-" + MakeGuidString() +
               ".wav";
    // The thread starts in the constructor body, when every member it uses has already been
    // initialised.
    m_worker = std::thread([this] {
        SDecodedSong song = DecodeToWorkingWav(m_source, m_staged, [this](int s) { m_seconds.store(s); }, true, &m_stop);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_song = std::move(song);
        m_done = true;
        m_finished.notify_all();
    });
}

CImportAhead::~CImportAhead() {
    m_stop.store(true);
    if (m_worker.joinable()) m_worker.join();
    if (!m_staged.empty()) std::remove(m_staged.c_str());
}

SDecodedSong CImportAhead::Take(const std::string& target, const std::function<void(int)>& progress,
                                const std::atomic<bool>* stop) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The wait wakes every 20 ms to pass on a stop request and report progress; m_done guards
    // against spurious wakeups.
    while (!m_finished.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_done; })) {
        if (stop && stop->load()) m_stop.store(true);
        if (progress) progress(m_seconds.load());
    }
    SDecodedSong song = std::move(m_song);
    m_song = {};
    if (song.result == SDecodedSong::Done && std::rename(m_staged.c_str(), target.c_str()) != 0)
        song.result = SDecodedSong::CantCreate;
    // After the rename the file belongs to the caller, so clearing the name keeps the destructor
    // from removing it. If the rename fails, the name stays and the destructor cleans up.
    if (song.result == SDecodedSong::Done) m_staged.clear();
    return song;
}
