#include "converter/BatchRun.h"

#include "converter/ConversionEngine.h"
#include "platform/ui/MessageSink.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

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
    Batch(const BatchRequest& request, IFileConverter& converter, IBatchHost& host, const std::atomic<bool>* cancel)
        : m_req(request), m_converter(converter), m_host(host), m_cancel(cancel) {}

    void Run();

private:
    struct Outcome {
        enum State { Pending, Running, Done, NotRun } state = Pending;
        bool skipped = false;  // the destination was there already
        int code = 0;
        std::string error;
    };

    bool Cancelled() const { return (m_cancel && m_cancel->load()) || m_stop.load(); }
    // A message of the batch: logged, and answered by itself when unattended.
    int Logged(std::uint32_t style, const std::string& text);
    void Progress(int seconds) {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host.SetStatus(ConvertingText(seconds));
    }
    int Convert(std::size_t i, std::string* error);
    void RunOneAtATime();
    void RunInParallel(int threads);
    bool Conflicts(std::size_t i, std::size_t j) const;

    const BatchRequest& m_req;
    IFileConverter& m_converter;
    IBatchHost& m_host;
    const std::atomic<bool>* m_cancel;
    std::atomic<bool> m_stop{false};
    std::FILE* m_log = nullptr;
    bool m_messagesLogged = false;
    std::string m_folder;
    std::vector<std::string> m_destinations;
    std::mutex m_hostMutex;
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
    std::lock_guard<std::mutex> lock(m_hostMutex);
    return m_host.ShowMessage(style, text);
}

int Batch::Convert(std::size_t i, std::string* error) {
    return m_converter.Convert(m_req.sources[i], m_destinations[i], m_req.extension, m_req.kbps,
                               [this](int seconds) { Progress(seconds); }, m_cancel, error);
}

void Batch::Run() {
    auto show = [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        return m_host.ShowMessage(mb::kOk, text);
    };
    if (m_req.sources.empty()) {
        show("No Audio Files have been added to the Build List.  Please Choose some Audio Files first, thanks.");
        return;
    }
    m_folder = m_req.folder;
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    m_folder.erase(m_folder.begin(), std::find_if(m_folder.begin(), m_folder.end(), notBlank));
    m_folder.erase(std::find_if(m_folder.rbegin(), m_folder.rend(), notBlank).base(), m_folder.end());
    if (m_folder.empty() || !IsExistingDirectory(m_folder)) {
        show("The Save To directory was not found.  Please choose an existing directory, thanks.");
        return;
    }
    const std::string base = m_folder == "/" ? std::string() : m_folder;
    const std::string logPath = base + "/" + kLogFileName;
    m_log = std::fopen(logPath.c_str(), "wb");
    if (!m_log) {
        show("Unable to create the Log File:\n\n   " + logPath + "\n\nSorry, can't continue.");
        return;
    }
    std::string ext = m_req.extension;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& source : m_req.sources)
        m_destinations.push_back(base + "/" + GetFileTitleNoExt(source) + "." + ext);
    for (std::size_t i = 0; i < m_req.sources.size(); ++i) m_host.Select(static_cast<int>(i), false);

    int threads = m_req.threads > 0 ? m_req.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::clamp(threads, 1, static_cast<int>(m_req.sources.size()));
    if (m_req.unattended && threads > 1)
        RunInParallel(threads);
    else
        RunOneAtATime();

    std::fclose(m_log);
    m_log = nullptr;
    if (m_req.unattended && m_messagesLogged)
        show("Messages were logged during the Batch Job.  Please see this file for details:\n\n   " + logPath);
}

void Batch::RunOneAtATime() {
    for (std::size_t i = 0; i < m_req.sources.size(); ++i) {
        const int entry = static_cast<int>(i);
        if (Cancelled()) break;  // a Cancel confirmed between two files
        m_host.Select(entry, true);
        if (ExistsWithData(m_destinations[i])) {
            const int answer = Logged(mb::kYesNoCancel | mb::kDefButton2, OverwriteText(m_destinations[i]));
            if (answer == mb::kIdCancel) {
                m_host.Select(entry, false);
                break;
            }
            if (answer != mb::kIdYes) {
                m_host.Select(entry, false);
                continue;
            }
        }
        std::string error;
        const int code = Convert(i, &error);
        if (code == kConverted) continue;
        m_host.Select(entry, false);
        if (code == kCancelled) break;
        if (Logged(mb::kYesNo | mb::kDefButton2, ErrorText(m_req.sources[i], m_destinations[i], error)) == mb::kIdYes)
            break;
    }
}

bool Batch::Conflicts(std::size_t i, std::size_t j) const {
    const std::string di = Clean(m_destinations[i]), dj = Clean(m_destinations[j]);
    return di == dj || di == Clean(m_req.sources[j]) || Clean(m_req.sources[i]) == dj;
}

void Batch::RunInParallel(int threads) {
    const std::size_t n = m_req.sources.size();
    std::vector<Outcome> outcomes(n);
    // For each entry, the earlier entries it must wait for.
    std::vector<std::vector<std::size_t>> waits(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (Conflicts(i, j)) waits[i].push_back(j);
    std::mutex mutex;
    std::condition_variable changed;

    auto ready = [&](std::size_t i) {
        return std::all_of(waits[i].begin(), waits[i].end(),
                           [&](std::size_t j) { return outcomes[j].state == Outcome::Done; });
    };
    auto worker = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            std::size_t next = n;
            bool pending = false;
            for (std::size_t i = 0; i < n; ++i) {
                if (outcomes[i].state != Outcome::Pending) continue;
                if (Cancelled()) {
                    outcomes[i].state = Outcome::NotRun;
                    continue;
                }
                pending = true;
                if (ready(i)) {
                    next = i;
                    break;
                }
            }
            if (next == n) {
                changed.notify_all();
                if (!pending) return;
                changed.wait(lock);
                continue;
            }
            outcomes[next].state = Outcome::Running;
            lock.unlock();
            Outcome result;
            if (ExistsWithData(m_destinations[next]))
                result.skipped = true;
            else
                result.code = Convert(next, &result.error);
            lock.lock();
            result.state = Outcome::Done;
            outcomes[next] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(worker);

    // The outcomes in list order, as a one-at-a-time run would meet them.
    std::size_t stoppedAt = n;
    for (std::size_t i = 0; i < n && stoppedAt == n; ++i) {
        Outcome o;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return outcomes[i].state == Outcome::Done || outcomes[i].state == Outcome::NotRun; });
            o = outcomes[i];
        }
        const int entry = static_cast<int>(i);
        if (o.state == Outcome::NotRun || (!o.skipped && o.code == kCancelled)) {
            stoppedAt = i;
            break;
        }
        if (o.skipped) {
            Logged(mb::kYesNoCancel | mb::kDefButton2, OverwriteText(m_destinations[i]));
            continue;
        }
        if (o.code == kConverted) {
            m_host.Select(entry, true);
            continue;
        }
        Logged(mb::kYesNo | mb::kDefButton2, ErrorText(m_req.sources[i], m_destinations[i], o.error));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        m_stop = true;
        changed.notify_all();
    }
    for (std::thread& t : pool) t.join();
    // After a Cancel, files that a one-at-a-time run would not have reached are not kept.
    for (std::size_t j = stoppedAt + 1; j < n; ++j)
        if (outcomes[j].state == Outcome::Done && !outcomes[j].skipped && outcomes[j].code == kConverted)
            ::unlink(m_destinations[j].c_str());
}

}  // namespace

std::unique_ptr<IFileConverter> MakeEngineConverter(const std::string& faacPath) {
    return std::make_unique<EngineConverter>(faacPath);
}

void RunBatch(const BatchRequest& request, IFileConverter& converter, IBatchHost& host,
              const std::atomic<bool>* cancel) {
    Batch batch(request, converter, host, cancel);
    batch.Run();
}

std::string ConvertingText(int seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "Converting... %d:%02d", seconds / 60, seconds % 60);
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
    static const char* const kKinds[] = {"wav", "mp3", "aac", "mp4", "m4a", "mp1", "aif", "wma", "ogg"};
    const std::string ext = GetExtensionLower(path);
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return ext == k; });
}

bool IsExistingDirectory(std::string& path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace vl4::convert
