#include "converter/BatchRun.h"

#include "common/FileHelpers.h"
#include "converter/ConversionEngine.h"
#include "platform/ui/MessageSink.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vl4::convert {

namespace mb = vl4::ui::mb;

namespace {

class EngineConverter : public IFileConverter {
public:
    explicit EngineConverter(std::string faac) : m_faac(std::move(faac)) {}
    int Convert(const std::string& source, const std::string& destination, const std::string& extension, int kbps,
                const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                std::string* errorText) override {
        CConversionEngine engine;
        engine.faacPath = m_faac;
        engine.progressCallback = progress;
        engine.cancelled = cancel;
        const int code = engine.ConvertFile(source, destination, extension, kbps);
        if (errorText) *errorText = engine.GetConversionErrorText(code);
        return code;
    }

private:
    std::string m_faac;
};

std::string Clean(const std::string& path) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(path)).absoluteFilePath()).toStdString();
}

// A destination the batch asks about: a regular file with something in it.
bool ExistsWithData(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::string OverwriteText(const std::string& destination) {
    return "The destination file already exists:\n\n   " + destination +
           "\n\nDo you want to replace it?  (Default: NO)";
}

std::string ErrorText(const std::string& source, const std::string& destination, const std::string& error) {
    return "Got an error, converting:\n\n   " + source + "\n\nto\n\n   " + destination + "\n\nError was:\n\n   " +
           error + "\n\nSkipping this file...\n\nAbort the batch job?  (Default: NO)";
}

class Batch {
public:
    Batch(const BatchRequest& request, IFileConverter& converter, IBatchHost& host, std::atomic<bool>* cancel)
        : m_req(request), m_converter(converter), m_host(host), m_stop(cancel ? *cancel : m_ownStop) {}

    void Run();

private:
    struct Entry {
        // Pending: not started; Asking: its destination is there, the overwrite
        // question decides; Running; Done: converted or failed (code).
        enum State { Pending, Asking, Running, Done } state = Pending;
        int code = 0;
        std::string error;
        long long seconds = 0;        // audio converted so far
        bool settled = false;         // its question asked and its work over
        std::vector<std::size_t> waits;  // earlier entries whose paths meet its own
    };

    // A message of the batch: logged, and answered by itself when unattended.
    int Logged(std::uint32_t style, const std::string& text);
    void FindWaits();
    // The work of the pool's threads: the first entry free to start, one after another.
    void Worker();
    // Converts entry i off the lock; the entry is Done afterwards.
    void ConvertEntry(std::size_t i, std::unique_lock<std::mutex>& lock);
    // Goes through the entries in list order: questions, log and the batch's end.
    void Settle();
    void ShowProgress(bool now);
    void SetSelected(std::size_t i, bool on) {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host.Select(static_cast<int>(i), on);
    }

    const BatchRequest& m_req;
    IFileConverter& m_converter;
    IBatchHost& m_host;
    std::atomic<bool> m_ownStop{false};
    std::atomic<bool>& m_stop;  // Cancel, or the batch ended early: conversions stop
    std::FILE* m_log = nullptr;
    bool m_messagesLogged = false;
    std::vector<std::string> m_destinations;

    std::mutex m_mutex;  // the entries and the counts below
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    std::size_t m_firstPending = 0;
    int m_filesDone = 0;
    long long m_seconds = 0;
    std::chrono::steady_clock::time_point m_lastStatus{};

    std::mutex m_hostMutex;  // one SetStatus or Select at a time
};

int Batch::Logged(std::uint32_t style, const std::string& text) {
    if (m_log) {
        std::string record = "\n" + text + "\n\n---\n";
        std::string crlf;
        for (char c : record) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        std::fwrite(crlf.data(), 1, crlf.size(), m_log);
        std::fflush(m_log);
    }
    if (m_req.unattended) {
        m_messagesLogged = true;
        return (style & mb::kButtonMask) == mb::kYesNoCancel ? mb::kIdNo : mb::kIdCancel;
    }
    return m_host.ShowMessage(style, text);
}

void Batch::Run() {
    auto show = [&](const std::string& text) { return m_host.ShowMessage(mb::kOk, text); };
    if (m_req.sources.empty()) {
        show("No Audio Files have been added to the Build List.  Please Choose some Audio Files first, thanks.");
        return;
    }
    std::string folder = m_req.folder;
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    folder.erase(folder.begin(), std::find_if(folder.begin(), folder.end(), notBlank));
    folder.erase(std::find_if(folder.rbegin(), folder.rend(), notBlank).base(), folder.end());
    if (folder.empty() || !IsExistingDirectory(folder)) {
        show("The Save To directory was not found.  Please choose an existing directory, thanks.");
        return;
    }
    const std::string base = folder == "/" ? std::string() : folder;
    const std::string logPath = base + "/" + kLogFileName;
    // The log replaces an earlier run's. What stands at its name is taken
    // away, never written through (the folder may be shared, the name is
    // known), and the log is made new.
    struct stat old {};
    if (::lstat(logPath.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) ::unlink(logPath.c_str());
    if (const int fd = CreateExclusiveFile(logPath); fd >= 0) {
        m_log = ::fdopen(fd, "wb");
        if (!m_log) ::close(fd);
    }
    if (!m_log) {
        show("Unable to create the Log File:\n\n   " + logPath + "\n\nSorry, can't continue.");
        return;
    }
    std::string ext = m_req.extension;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& source : m_req.sources)
        m_destinations.push_back(base + "/" + GetFileTitleNoExt(source) + "." + ext);
    for (std::size_t i = 0; i < m_req.sources.size(); ++i) m_host.Select(static_cast<int>(i), false);
    m_entries.resize(m_req.sources.size());
    FindWaits();

    const int files = static_cast<int>(m_req.sources.size());
    int threads = m_req.threads > 0 ? m_req.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, files);
    ShowProgress(true);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([this] { Worker(); });
    Settle();
    for (std::thread& t : pool) t.join();

    std::fclose(m_log);
    m_log = nullptr;
    if (m_req.unattended && m_messagesLogged)
        show("Messages were logged during the Batch Job.  Please see this file for details:\n\n   " + logPath);
}

void Batch::FindWaits() {
    // Paths compared as the file system would name them; by path, so each
    // entry meets only the earlier entries sharing one of its paths.
    std::unordered_map<std::string, std::vector<std::size_t>> byDestination, bySource;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::string d = Clean(m_destinations[i]), s = Clean(m_req.sources[i]);
        std::vector<std::size_t>& waits = m_entries[i].waits;
        for (auto* found : {&byDestination[d], &bySource[d], &byDestination[s]})
            waits.insert(waits.end(), found->begin(), found->end());
        std::sort(waits.begin(), waits.end());
        waits.erase(std::unique(waits.begin(), waits.end()), waits.end());
        byDestination[d].push_back(i);
        bySource[s].push_back(i);
    }
}

void Batch::Worker() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_stop) return;
        // Entries never go back to Pending: the scan starts at the first one that may be.
        while (m_firstPending < m_entries.size() && m_entries[m_firstPending].state != Entry::Pending)
            ++m_firstPending;
        std::size_t next = m_entries.size();
        bool pending = false;
        for (std::size_t i = m_firstPending; i < m_entries.size() && next == m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.state != Entry::Pending) continue;
            pending = true;
            if (std::all_of(e.waits.begin(), e.waits.end(), [&](std::size_t j) { return m_entries[j].settled; }))
                next = i;
        }
        if (!pending) return;
        if (next == m_entries.size()) {
            m_changed.wait(lock);
            continue;
        }
        if (ExistsWithData(m_destinations[next])) {
            m_entries[next].state = Entry::Asking;
            m_changed.notify_all();
            continue;
        }
        ConvertEntry(next, lock);
    }
}

void Batch::ConvertEntry(std::size_t i, std::unique_lock<std::mutex>& lock) {
    m_entries[i].state = Entry::Running;
    lock.unlock();
    SetSelected(i, true);
    std::string error;
    const int code = m_converter.Convert(
        m_req.sources[i], m_destinations[i], m_req.extension, m_req.kbps,
        [this, i](int seconds) {
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                m_seconds += seconds - m_entries[i].seconds;
                m_entries[i].seconds = seconds;
            }
            ShowProgress(false);
        },
        &m_stop, &error);
    if (code != kConverted) SetSelected(i, false);
    lock.lock();
    Entry& e = m_entries[i];
    e.state = Entry::Done;
    e.code = code;
    e.error = std::move(error);
    ++m_filesDone;
    m_changed.notify_all();
    lock.unlock();
    ShowProgress(true);
    lock.lock();
}

void Batch::Settle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto settle = [&](std::size_t i) {
        m_entries[i].settled = true;
        m_changed.notify_all();
    };
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        // A Cancel leaves an entry that no thread took up Pending.
        m_changed.wait(lock, [&] {
            return e.state == Entry::Asking || e.state == Entry::Done || (m_stop && e.state == Entry::Pending);
        });
        if (e.state == Entry::Pending) break;
        if (e.state == Entry::Asking) {
            lock.unlock();
            SetSelected(i, true);
            const int answer = Logged(mb::kYesNoCancel | mb::kDefButton2, OverwriteText(m_destinations[i]));
            if (answer != mb::kIdYes) SetSelected(i, false);
            lock.lock();
            if (answer == mb::kIdCancel) break;
            if (answer != mb::kIdYes) {
                ++m_filesDone;
                settle(i);
                lock.unlock();
                ShowProgress(true);
                lock.lock();
                continue;
            }
            // This thread would only wait for it: it converts the file itself.
            ConvertEntry(i, lock);
        }
        if (e.code == kConverted) {
            settle(i);
            continue;
        }
        if (e.code == kCancelled) break;
        lock.unlock();
        const int answer =
            Logged(mb::kYesNo | mb::kDefButton2, ErrorText(m_req.sources[i], m_destinations[i], e.error));
        lock.lock();
        settle(i);
        if (answer == mb::kIdYes) break;
    }
    // The batch is over: conversions under way stop, what they completed stays.
    m_stop = true;
    m_changed.notify_all();
}

void Batch::ShowProgress(bool now) {
    // The text is made and shown under one lock, so a newer count is never
    // followed by an older one.
    std::lock_guard<std::mutex> hostLock(m_hostMutex);
    std::string text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = std::chrono::steady_clock::now();
        // Several files report every second of their audio: a few lines a second are enough.
        if (!now && at - m_lastStatus < std::chrono::milliseconds(200)) return;
        m_lastStatus = at;
        text = ConvertingText(m_filesDone, static_cast<int>(m_entries.size()), m_seconds);
    }
    m_host.SetStatus(text);
}

}  // namespace

std::unique_ptr<IFileConverter> MakeEngineConverter(const std::string& faacPath) {
    return std::make_unique<EngineConverter>(faacPath);
}

void RunBatch(const BatchRequest& request, IFileConverter& converter, IBatchHost& host,
              std::atomic<bool>* cancel) {
    Batch batch(request, converter, host, cancel);
    batch.Run();
}

std::string ConvertingText(int filesDone, int files, long long seconds) {
    char text[96];
    std::snprintf(text, sizeof text, "Converting... %d of %d files done, %lld:%02lld of audio", filesDone, files,
                  seconds / 60, seconds % 60);
    return text;
}

std::string GetFileTitleNoExt(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    std::string name = path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string GetDirectoryPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetExtensionLower(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool IsSupportedAudioFile(const std::string& path) {
    // The audio files the main program opens (a CD track is no file here).
    static const char* const kKinds[] = {"wav", "mp3", "aac", "mp4", "m4a", "mp1", "mp2",
                                         "aif", "aiff", "wma", "ogg", "flac"};
    const std::string ext = GetExtensionLower(path);
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == k; });
}

bool IsExistingDirectory(std::string& path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vl4::convert
