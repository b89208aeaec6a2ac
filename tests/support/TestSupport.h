#pragma once
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <utility>
#include <string>

namespace vl4::test {

// A fresh folder removed after the test.
class TempFolder {
public:
    TempFolder();
    std::string Path() const { return m_dir.path().toStdString(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }

private:
    QTemporaryDir m_dir;
};

// A folder that can be made to refuse new data, as a full disk or a read-only
// folder does: a small tmpfs filled to the last byte when the test can mount
// one (root), else the folder's write permission taken away. Files already in
// it stay readable either way.
class FullableFolder {
public:
    FullableFolder();
    ~FullableFolder();
    std::string Path() const { return m_folder.Path(); }
    std::string File(const std::string& name) const { return m_folder.File(name); }
    // New writes into the folder fail from now on.
    void Fill();
    // New files cannot be made in the folder from now on, as in a read-only one:
    // the tmpfs mounted read-only (root), else the write permission taken away.
    void Lock();
    // Writes work again.
    void Release();
    // True when the folder is a full filesystem, not only a read-only one.
    bool IsTmpfs() const { return m_mounted; }

private:
    TempFolder m_folder;
    bool m_mounted = false;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

// For the life of the object the process runs under de_DE.UTF-8, whose numbers are
// written with a decimal comma: the installed locale, or one compiled into a temporary
// folder with localedef (from the system's locale sources, else a minimal comma locale).
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    // True when numbers are now written with a comma.
    bool Active() const;

private:
    std::string m_saved;
    TempFolder m_dir;
    std::optional<ScopedEnv> m_env;
};

// A 16-bit stereo WAV at `rate` whose frame i is generator(i) = {left, right}.
// Returns false when the file cannot be written.
bool WriteStereoWav(const std::string& path, int rate, int frames,
                    const std::function<std::pair<float, float>(int)>& generator);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// The deadline of a wait for something a busy machine may hold up (a process's start,
// a file another program writes, a thread's end): only a wait that failed reaches it.
constexpr int kWaitDeadlineMs = 60000;

// Sleeps in short steps until `done` holds (true) or `deadlineMs` of wall-clock time
// passed (false). No events are served: for what other threads and processes do.
bool WaitUntil(const std::function<bool()>& done, int deadlineMs = kWaitDeadlineMs);

}  // namespace vl4::test
