#include "widgets/DialogSink.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QGridLayout>
#include <QRegularExpression>

#include "widgets/DesktopServices.h"
#include "widgets/QtColor.h"

namespace vl4::ui {

namespace {
QtDialogSink g_qtDialogs;
DialogSink* g_dialogs = nullptr;

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The Open dialog with a check box under its file list: Qt's own dialog, which
// takes extra controls, in place of the desktop's.
QString OpenWithCheckBox(const FileDialogRequest& r, const QString& start) {
    QFileDialog dlg(r.owner, Q(r.caption), start, Q(r.filter));
    TakeOwnersColours(&dlg, r.owner);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    auto* box = new QCheckBox(Q(r.checkBoxText), &dlg);
    box->setObjectName(QStringLiteral("fileDialogCheckBox"));
    box->setChecked(r.checkBoxChecked);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout())) grid->addWidget(box, grid->rowCount(), 0, 1, -1);
    QObject::connect(box, &QCheckBox::toggled, &dlg, [&r](bool on) {
        if (r.onCheckBox) r.onCheckBox(on);
    });
    QObject::connect(&dlg, &QFileDialog::currentChanged, &dlg, [&r](const QString& path) {
        if (r.onSelectionChanged && !path.isEmpty()) r.onSelectionChanged(path.toStdString());
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

// The Open dialog for one file.
QString OpenOneFile(const FileDialogRequest& r, const QString& start) {
    QFileDialog dlg(r.owner, Q(r.caption), start, Q(r.filter));
    TakeOwnersColours(&dlg, r.owner);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

// The folder dialog.
QString AskFolderName(const FileDialogRequest& r) {
    QFileDialog dlg(r.owner, Q(r.caption), Q(r.folder));
    TakeOwnersColours(&dlg, r.owner);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
}

// The Open dialog for several files. Qt's own dialog reads the chosen files back
// from its name box, where several names stand in double quotes, so a name that
// holds a double quote breaks the list and Open does nothing. The file list's
// selection names the files exactly; a name typed alone is taken whole.
class OpenFilesDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    QStringList chosen;

    void accept() override {
        QStringList files;
        bool folderChosen = false;
        if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
            // The name box's parsing may add rows of its own (the folder itself): only
            // rows of the folder shown count.
            for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
                if (index.parent() != list->rootIndex()) continue;
                const QString path = index.data(QFileSystemModel::FilePathRole).toString();
                if (QFileInfo(path).isDir()) folderChosen = true;
                files.append(path);
            }
        }
        if (files.isEmpty()) {
            const QString typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                                      ? findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text()
                                      : QString();
            if (!typed.isEmpty()) {
                const QFileInfo whole(QDir(directory()).absoluteFilePath(typed));
                if (whole.isFile()) files.append(whole.absoluteFilePath());
            }
        }
        if (files.isEmpty() || folderChosen) {
            QFileDialog::accept();  // a folder to open, or names for Qt to read
            return;
        }
        chosen = files;
        QDialog::accept();
    }
};

std::optional<std::vector<std::string>> OpenFiles(const FileDialogRequest& r) {
    OpenFilesDialog dlg(r.owner, Q(r.caption), Q(FileDialogStartPath(r)), Q(r.filter));
    TakeOwnersColours(&dlg, r.owner);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    if (dlg.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dlg.chosen.isEmpty() ? dlg.selectedFiles() : dlg.chosen;
    if (files.isEmpty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const QString& f : files) paths.push_back(f.toStdString());
    return paths;
}

// The extension of a filter entry's first pattern: "MP3 (*.mp3)" gives "mp3";
// nothing for a pattern without one ("All files (*)").
QString FilterExtension(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Every extension the filter's entries name, in lower case.
QStringList FilterExtensions(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList extensions;
    for (auto it = pattern.globalMatch(filter); it.hasNext();) extensions << it.next().captured(1).toLower();
    return extensions;
}

// The Save dialog of a name that takes the chosen type's extension unless it
// already ends in one of the filter's extensions: "mix v1.2" with MP3 chosen
// becomes "mix v1.2.mp3" (Qt would take "2" for the name's extension and add none).
class SaveNameDialog : public QFileDialog {
public:
    SaveNameDialog(QWidget* owner, const QString& caption, const QString& filter)
        : QFileDialog(owner, caption, QString(), filter), m_known(FilterExtensions(filter)) {}

    void accept() override {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString extension = FilterExtension(selectedNameFilter()).toLower();
        if (edit && !extension.isEmpty()) {
            const QString typed = edit->text();
            const QString name = typed.section('/', -1);
            const int dot = name.lastIndexOf('.');
            const bool hasKnown = dot >= 0 && m_known.contains(name.mid(dot + 1).toLower());
            // A folder's name goes into that folder, as before.
            if (!name.isEmpty() && !hasKnown && !QFileInfo(QDir(directory()), typed).isDir())
                edit->setText(typed + (typed.endsWith('.') ? "" : ".") + extension);
        }
        QFileDialog::accept();
    }

private:
    QStringList m_known;
};

// The Save dialog is always Qt's own: it puts the extension on a typed name
// while it is still open, so its question before replacing a file names the
// file that would really be replaced (a desktop dialog asks about the name as
// typed, and the extension would come only afterwards). The extension follows
// the file type chosen in the dialog. The caller's panel, when there is one,
// sits below the dialog's own controls and goes back to having no parent when
// the dialog closes.
QString AskSaveName(const FileDialogRequest& r, const QString& start) {
    SaveNameDialog dialog(r.owner, Q(r.caption), Q(r.filter));
    TakeOwnersColours(&dialog, r.owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(Q(r.defaultExtension));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &r](const QString& filter) {
        const QString extension = FilterExtension(filter);
        dialog.setDefaultSuffix(extension.isEmpty() ? Q(r.defaultExtension) : extension);
    });
    const QFileInfo startInfo(start);
    if (startInfo.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(startInfo.absolutePath());
        dialog.selectFile(startInfo.fileName());
    }
    if (r.extraPanel) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(r.extraPanel, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(r.extraPanel);
        r.extraPanel->show();
    }
    const bool ok = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (r.extraPanel) {
        r.extraPanel->hide();
        r.extraPanel->setParent(nullptr);
    }
    return ok ? dialog.selectedFiles().first() : QString();
}
}  // namespace

DialogSink& CurrentDialogSink() { return g_dialogs ? *g_dialogs : g_qtDialogs; }
void SetDialogSink(DialogSink* sink) { g_dialogs = sink; }

std::string FileDialogStartPath(const FileDialogRequest& r) {
    if (r.fileName.empty()) return r.folder;
    if (r.folder.empty() || r.fileName.front() == '/') return r.fileName;
    return r.folder.back() == '/' ? r.folder + r.fileName : r.folder + "/" + r.fileName;
}

std::optional<std::string> QtDialogSink::Ask(const FileDialogRequest& r) {
    QString result;
    const QString start = Q(FileDialogStartPath(r));
    switch (r.kind) {
        case FileDialogRequest::Open:
            result = r.checkBoxText.empty() ? OpenOneFile(r, start) : OpenWithCheckBox(r, start);
            break;
        case FileDialogRequest::Save:
            result = AskSaveName(r, start);
            break;
        case FileDialogRequest::Folder:
            result = AskFolderName(r);
            break;
        case FileDialogRequest::Colour: {
            QColorDialog dialog(ToQColor(r.colour), r.owner);
            TakeOwnersColours(&dialog, r.owner);
            dialog.setWindowTitle(Q(r.caption));
            if (dialog.exec() != QDialog::Accepted || !dialog.selectedColor().isValid()) return std::nullopt;
            return std::to_string(FromQColor(dialog.selectedColor()));
        }
    }
    if (result.isEmpty()) return std::nullopt;
    return result.toStdString();
}

std::optional<std::vector<std::string>> DialogSink::AskFiles(const FileDialogRequest& request) {
    std::optional<std::string> answer = Ask(request);
    if (!answer) return std::nullopt;
    std::vector<std::string> paths;
    std::size_t from = 0;
    while (from <= answer->size()) {
        const std::size_t end = answer->find('\n', from);
        const std::string path = answer->substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!path.empty()) paths.push_back(path);
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return paths;
}

std::optional<std::vector<std::string>> QtDialogSink::AskFiles(const FileDialogRequest& request) {
    return OpenFiles(request);
}

ScriptedDialogSink::ScriptedDialogSink() : m_previous(g_dialogs) { SetDialogSink(this); }
ScriptedDialogSink::~ScriptedDialogSink() { SetDialogSink(m_previous); }

std::optional<std::string> ScriptedDialogSink::Ask(const FileDialogRequest& request) {
    asked.push_back(request);
    if (onAsk) onAsk(request);
    if (m_answers.empty()) return std::nullopt;
    auto answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

namespace {
FileDialogRequest OpenRequest(QWidget* owner, const std::string& caption, const std::string& folder,
                              const std::string& filter) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Open;
    r.owner = owner;
    r.caption = caption;
    r.folder = folder;
    r.filter = filter;
    return r;
}
}  // namespace

std::optional<std::string> AskOpenFile(QWidget* owner, const std::string& caption, const std::string& folder,
                                       const std::string& filter) {
    return CurrentDialogSink().Ask(OpenRequest(owner, caption, folder, filter));
}

std::optional<std::vector<std::string>> AskOpenFiles(QWidget* owner, const std::string& caption,
                                                    const std::string& folder, const std::string& filter) {
    return CurrentDialogSink().AskFiles(OpenRequest(owner, caption, folder, filter));
}

std::optional<std::string> AskSaveFile(QWidget* owner, const std::string& caption, const std::string& folder,
                                       const std::string& fileName, const std::string& filter,
                                       const std::string& defaultExtension, QWidget* extraPanel) {
    FileDialogRequest r;
    r.extraPanel = extraPanel;
    r.kind = FileDialogRequest::Save;
    r.owner = owner;
    r.caption = caption;
    r.folder = folder;
    r.fileName = fileName;
    r.filter = filter;
    r.defaultExtension = defaultExtension;
    return CurrentDialogSink().Ask(r);
}

std::optional<std::string> AskFolder(QWidget* owner, const std::string& caption, const std::string& folder) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Folder;
    r.owner = owner;
    r.caption = caption;
    r.folder = folder;
    return CurrentDialogSink().Ask(r);
}

std::optional<ColorRef> AskColour(QWidget* owner, ColorRef start) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Colour;
    r.owner = owner;
    r.colour = start;
    auto answer = CurrentDialogSink().Ask(r);
    if (!answer) return std::nullopt;
    try {
        return static_cast<ColorRef>(std::stoul(*answer));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace vl4::ui
