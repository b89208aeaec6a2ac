/*
 * Gives tests a controlled surrounding: folders, environment variables and a locale that are put
 * back by destructors, plus small file, WAV and waiting helpers. FullableFolder picks its method
 * once, in the constructor, and m_mounted then steers Fill, Lock and Release. CommaLocale builds
 * on TempFolder and ScopedEnv when it has to compile a locale. The environment and the locale
 * belong to the whole process, so objects that change them should be nested and not overlap.
 */
#include "TestSupport.h"

#include <QProcess>
#include <chrono>
#include <thread>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sndfile.h>
#include <vector>
#include <sstream>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vl4::test {

TempFolder::TempFolder() { m_dir.setAutoRemove(true); }

FullableFolder::FullableFolder() {
    // Only root may normally mount. If the mount fails as well, m_mounted stays false and the
    // folder falls back on permissions.
    if (::geteuid() == 0)
        m_mounted = ::mount("tmpfs", Path().c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
}

FullableFolder::~FullableFolder() {
    // Runs before the members are destroyed: the folder must be writable and unmounted by the time
    // m_folder removes it.
    Release();
    if (m_mounted) ::umount2(Path().c_str(), MNT_DETACH);
}

void FullableFolder::Fill() {
    if (!m_mounted) {
        ::chmod(Path().c_str(), 0555);
        return;
    }
    const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    std::vector<char> block(65536, 1);
    // Each size is written until it no longer fits, then a smaller one fills the gap that is left,
    // down to single bytes.
    for (std::size_t size : {block.size(), std::size_t{4096}, std::size_t{1}})
        while (::write(fd, block.data(), size) > 0) {}
    ::close(fd);
}

void FullableFolder::Lock() {
    if (!m_mounted || ::mount(nullptr, Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        ::chmod(Path().c_str(), 0555);
}

void FullableFolder::Release() {
    if (m_mounted) {
        ::mount(nullptr, Path().c_str(), nullptr, MS_REMOUNT, "size=16m,mode=0755");
        // Works only after the remount above, since a read-only filesystem refuses to delete.
        std::remove(File(".filler").c_str());
    }
    ::chmod(Path().c_str(), 0755);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    // Tells a variable that was unset from one that was set to an empty text, so that the
    // destructor restores the right one.
    m_had = old != nullptr;
    if (old) m_old = old;
    ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

CommaLocale::CommaLocale() {
    // A null locale only asks for the current one. The answer is copied, because later setlocale
    // calls may overwrite it.
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_saved = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"})
        if (std::setlocale(LC_ALL, name)) return;
    const QString target = QString::fromStdString(m_dir.File("de_DE.UTF-8"));
    int made = QProcess::execute("localedef", {"-c", "-i", "de_DE", "-f", "UTF-8", target});
    if (made != 0) {
        // No locale sources: a locale of our own that only writes decimal commas.
        const std::string src = m_dir.File("comma");
        WriteFile(src, "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        QProcess::execute("localedef", {"-c", "-i", QString::fromStdString(src), "-f", "UTF-8", target});
    }
    // Must be set before setlocale, which looks for compiled locales there.
    m_env.emplace("LOCPATH", m_dir.Path());
    std::setlocale(LC_ALL, "de_DE.UTF-8");
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, m_saved.c_str());
    std::setlocale(LC_NUMERIC, "C");
}

bool CommaLocale::Active() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    return std::string(buf) == "1,5";
}

bool WriteStereoWav(const std::string& path, int rate, int frames,
                    const std::function<std::pair<float, float>(int)>& generator) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> buffer(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto [left, right] = generator(i);
        buffer[static_cast<std::size_t>(i) * 2] = left;
        buffer[static_cast<std::size_t>(i) * 2 + 1] = right;
    }
    // libsndfile counts frames here, not samples: 100 frames take 200 floats from the buffer and
    // return 100.
    const bool ok = sf_writef_float(f, buffer.data(), frames) == frames;
    // sf_close comes first so that the file is closed even when the write fell short.
    return sf_close(f) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

bool WaitUntil(const std::function<bool()>& done, int deadlineMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        // One last look, in case the condition came true during the final sleep.
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vl4::test
