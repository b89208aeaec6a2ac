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

}  // namespace vl4::test
