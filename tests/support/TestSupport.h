#pragma once
#include <QTemporaryDir>
#include <optional>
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

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

}  // namespace vl4::test
