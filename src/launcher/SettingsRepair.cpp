#include "launcher/SettingsRepair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <sys/stat.h>

#include "platform/sys/IniFile.h"
#include "platform/sys/Paths.h"

namespace vl4::launcher {

namespace {
constexpr const char* kSectionName = "Veltrano 4";

QString EnvOr(const char* name, const QString& fallback) {
    QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString Join(std::initializer_list<QString> parts) {
    QString out;
    for (const QString& p : parts) {
        if (!out.isEmpty() && !out.endsWith('/')) out += '/';
        out += p;
    }
    return out;
}
QString Under(const char* folderSetting) {
    return QString::fromStdString(vl4::sys::DefaultFolderUnderHome(folderSetting));
}
}  // namespace

RepairContext ContextOfThisProcess() {
    RepairContext c;
    QString home = EnvOr("HOME", "/");
    QString root = EnvOr("APPDATA", EnvOr("XDG_CONFIG_HOME", Join({home, ".config"})));
    c.settingsPath = Join({root, "Veltrano 4", "Veltrano4.ini"});
    c.homeFolder = home;
    c.programFolder = QCoreApplication::applicationDirPath();
    c.currentFolder = QDir::currentPath();
    return c;
}

std::vector<DefaultEntry> DefaultEntries(const RepairContext& c) {
    const QString& h = c.homeFolder;
    QString tools = c.programFolder.endsWith('/') ? c.programFolder : c.programFolder + '/';
    return {
        {"AudioFilePath", Join({h, Under("Audio")}), false},
        {"ProjectFilePath", Join({h, Under("Project")}), false},
        {"ExportFilePath", Join({h, Under("Export")}), false},
        {"SnifferFilePath", Join({h, Under("Sniffer")}), false},
        {"TempFilePath", Join({h, Under("Temp")}), false},
        {"FFMpegExe", tools + "ffmpeg", true},
        {"FFPlayExe", tools + "ffplay", true},
        {"FAACExe", tools + "faac", true},
        {"YTDLExe", tools + "run", true},
    };
}

namespace {
// Settings the main program cannot start without that name no folder.
struct ValueEntry {
    const char* key;
    const char* value;
};
constexpr ValueEntry kValueEntries[] = {{"FFMpegAud", "-vn -acodec pcm_s16le -ar 44100 -ac 2"}};

// Sections are told apart as the main program's reads tell them apart, so that
// what the repair finds in the program's section is what the program reads.
std::optional<QByteArray> SectionOf(const QByteArray& line) {
    const auto name = vl4::sys::SectionOfLine(line.toStdString());
    if (!name) return std::nullopt;
    return QByteArray::fromStdString(*name);
}

bool IsProgramSection(const QByteArray& name) { return name.compare(kSectionName, Qt::CaseInsensitive) == 0; }

// Every missing folder of the path, writable by the user alone whatever the
// umask (QDir::mkpath would let a umask of 002 give the group write access,
// and the main program refuses such a temp folder).
void MakeFolders(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype slash = path.indexOf('/', 1); ; slash = path.indexOf('/', slash + 1)) {
        const QByteArray partial = slash < 0 ? path : path.left(slash);
        ::mkdir(partial.constData(), 0755);
        if (slash < 0) break;
    }
}
}  // namespace

QByteArray RepairSettingsText(const QByteArray& original, const RepairContext& context) {
    const std::vector<DefaultEntry> defaults = DefaultEntries(context);
    QList<QByteArray> lines = original.split('\n');
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    bool changed = false;
    const QDir current(context.currentFolder);
    // Keys of the program's section, as the main program finds them: the first
    // section of that name only, blanks around the key ignored, any case.
    QList<QByteArray> present;
    int section = -1;
    bool inSection = false;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray& line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        if (const auto name = SectionOf(line)) {
            inSection = section < 0 && IsProgramSection(*name);
            if (inSection) {
                section = i;
                // A header that lost its closing bracket is damage: it is put right.
                if (!line.contains(']')) {
                    line = "[" + *name + "]";
                    changed = true;
                }
            }
            continue;
        }
        int eq = line.indexOf('=');
        if (eq < 0) continue;
        if (inSection) present.push_back(line.left(eq).trimmed().toLower());
        const QByteArray key = line.left(eq);  // exact: not trimmed, case kept
        const DefaultEntry* entry = nullptr;
        for (const DefaultEntry& d : defaults)
            if (key == d.key) entry = &d;
        if (!entry) continue;
        // The value is everything after the key's "=", as the main program reads it,
        // so a folder whose name holds "=" is judged as a whole.
        const QString value = QFile::decodeName(line.mid(eq + 1));
        QString folder = current.absoluteFilePath(value);
        if (entry->isTool) folder = QFileInfo(folder).absolutePath();
        if (QFileInfo(folder).isDir()) continue;
        line = key + '=' + QFile::encodeName(entry->value);
        changed = true;
    }
    // An empty or damaged file, or one that lost entries, gets them back.
    QList<QByteArray> missing;
    for (const DefaultEntry& d : defaults)
        if (!present.contains(QByteArray(d.key).toLower())) missing.push_back(d.key + QByteArray("=") + QFile::encodeName(d.value));
    for (const ValueEntry& v : kValueEntries)
        if (!present.contains(QByteArray(v.key).toLower())) missing.push_back(v.key + QByteArray("=") + v.value);
    if (!missing.isEmpty()) {
        changed = true;
        if (section < 0) {
            if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) lines.push_back({});
            lines.push_back("[" + QByteArray(kSectionName) + "]");
            lines.append(missing);
        } else {
            for (int k = 0; k < missing.size(); ++k) lines.insert(section + 1 + k, missing[k]);
        }
    }
    if (!changed) return {};
    return lines.join("\r\n");
}

void repairDefaultFileLocations(const RepairContext& context) {
    // Read as the main program reads it: a file too large to be settings (an
    // endless one among them) is left alone, and the main program says so.
    std::string text;
    if (vl4::sys::ReadSettingsText(QFile::encodeName(context.settingsPath).toStdString(), text) ==
        vl4::sys::SettingsRead::Ok) {
        const QByteArray original = QByteArray::fromStdString(text);
        const QByteArray repaired = RepairSettingsText(original, context);
        if (!repaired.isNull()) {
            // A new file replaces the old one only once it is completely written;
            // a settings file that is a link is replaced where it lives.
            const QString target = QFileInfo(context.settingsPath).isSymLink()
                                       ? QFileInfo(context.settingsPath).canonicalFilePath()
                                       : context.settingsPath;
            // Qt's QSaveFile can report success on a full disk and leave an empty file;
            // our own replacement checks every write and the flush before the rename.
            vl4::sys::ReplaceFileContents(QFile::encodeName(target.isEmpty() ? context.settingsPath : target).toStdString(),
                                          repaired.toStdString());
        }
    }
    // The folders the program works in exist before it starts.
    for (const DefaultEntry& d : DefaultEntries(context)) {
        if (d.isTool) continue;
        const QByteArray value = QByteArray::fromStdString(
            vl4::sys::GetProfileString(kSectionName, d.key, "", QFile::encodeName(context.settingsPath).toStdString()));
        if (value.isEmpty()) continue;
        const QString folder = QDir(context.currentFolder).absoluteFilePath(QFile::decodeName(value));
        if (!QFileInfo(folder).exists()) MakeFolders(folder);
    }
}

}  // namespace vl4::launcher
