#include "launcher/SettingsRepair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vl4::launcher {

namespace {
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
        {"AudioFilePath", Join({h, "Music"}), false},
        {"ProjectFilePath", Join({h, "Veltrano 4", "Projects"}), false},
        {"ExportFilePath", Join({h, "Veltrano 4", "Exports"}), false},
        {"SnifferFilePath", Join({h, "Veltrano 4", "SnifferFiles"}), false},
        {"TempFilePath", Join({h, "Veltrano 4", "Temp"}), false},
        {"FFMpegExe", tools + "ffmpeg", true},
        {"FFPlayExe", tools + "ffplay", true},
        {"FAACExe", tools + "faac", true},
        {"YTDLExe", tools + "run", true},
    };
}

QByteArray RepairSettingsText(const QByteArray& original, const RepairContext& context) {
    const std::vector<DefaultEntry> defaults = DefaultEntries(context);
    QList<QByteArray> lines = original.split('\n');
    // A final line end does not start another line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    bool changed = false;
    const QDir current(context.currentFolder);
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
        int eq = line.indexOf('=');
        if (eq < 0) continue;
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
    if (!changed) return {};
    return lines.join("\r\n");
}

void repairDefaultFileLocations(const RepairContext& context) {
    QFile in(context.settingsPath);
    if (!in.open(QIODevice::ReadOnly)) return;
    const QByteArray original = in.readAll();
    in.close();
    const QByteArray repaired = RepairSettingsText(original, context);
    if (repaired.isNull()) return;
    // A new file replaces the old one only once it is completely written.
    QSaveFile out(context.settingsPath);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(repaired);
    out.commit();
}

}  // namespace vl4::launcher
