/*
 * Takes the program from its command line to a running main window and tidies up after it.
 * InitInstance drives the sequence: it sorts the arguments, fills the shared context from the
 * settings file, prepares the temporary folder and the empty song, then builds the window and runs
 * it until it ends. Later steps rely on earlier ones, since the folder comes from the settings and
 * the window works on the filled context. A missing tool entry or an unusable temporary folder
 * stops the start with a message; a bad file argument or option does not.
 */
#include "mainwindow/Veltrano4App.h"
#include "engine/TimeStretchPlayer.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "common/Tokenizer.h"
#include "common/ToolHelpers.h"
#include "mainwindow/DialogFont.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/DecodeStream.h"
#include "platform/sys/EndSignals.h"
#include "widgets/EndingSinks.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/UndoHistory.h"

namespace mb = vl4::ui::mb;

// Takes two paths in this order: the temporary folder, then the settings file.
const char* const kSharedTempFolderText =
    "The Temporary Files folder:\n\n   %s\n\ncan be changed by every user of this computer, so the working files "
    "of your songs would not be safe in it.\n\nPlease take the other users' write permission away from that folder "
    "(or give it the sticky bit, as /tmp has), or name a folder of your own as TempFilePath in:\n\n   %s\n\n"
    "Sorry, can't continue.";

const char* const kSettingsTooLargeText =
    "Can't read the settings from:\n\n   %s\n\nThe file is too large to be a settings file.\n\nSorry, can't continue.";

namespace {
// The default "x" marks a key that is absent, and NotSet tests for it. Any value that begins with
// a small x therefore counts as not set too.
std::string Read(const char* key, const std::string& path) {
    return vl4::sys::GetProfileString(kSettingsSection, key, "x", path);
}
bool NotSet(const std::string& v) { return v.empty() || v[0] == 'x'; }

}  // namespace

// For example, "-windowpos:120,80" gives x 120 and y 80, while "-windowpos:120" leaves y at -1.
// Text that is not a number becomes 0, and the main window moves only when both values are above
// 0. If the option comes twice, the later numbers win.
CommandLine ParseCommandLine(const QStringList& arguments) {
    // The arguments arrive split already: a path with blanks is one argument
    // when it was quoted, several when it was not.
    CommandLine c;
    for (const QString& a : arguments) {
        const std::string arg = a.toLocal8Bit().toStdString();
        if (arg.rfind("-windowpos:", 0) == 0) {
            // 11 is the length of "-windowpos:". The commas become blanks so that the tokenizer
            // splits the numbers.
            std::string numbers = arg.substr(11);
            for (char& ch : numbers)
                if (ch == ',') ch = ' ';
            CStringTokens tokens(numbers);
            if (tokens.Count() > 0) c.x = std::atoi(tokens.Token(0).c_str());
            if (tokens.Count() > 1) c.y = std::atoi(tokens.Token(1).c_str());
            continue;
        }
        c.tokens.push_back(arg);
    }
    return c;
}

// Entries are checked in table order and the first failure ends the loop, so one start shows at
// most one message. The value is stored before it is checked: after false, the context holds the
// failed value and the entries behind it are untouched.
bool ReadToolEntries(AppContext& context, const std::string& path) {
    struct Entry {
        const char* key;
        std::string* target;
        bool testFile;
        const char* notSet;
        const char* missing;
    };
    const Entry entries[] = {
        {"FFMpegExe", &context.ffmpegPath, true, "Can't initialize the ffmpeg path from:\n\n   %s\n\nSorry, can't continue.",
         "Can't find the ffmpeg executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"FFPlayExe", &context.ffplayPath, true, "Can't initialize the ffplay path from:\n\n   %s\n\nSorry, can't continue.",
         "Can't find the ffplay executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"FFMpegAud", &context.ffmpegAudioOptions, false,
         "Can't initialize the ffmpeg audio options from:\n\n   %s\n\nSorry, can't continue.", nullptr},
        {"FAACExe", &context.faacPath, true, "Can't initialize the faac path from:\n\n   %s\n\nSorry, can't continue.",
         "Can't find the faac executable, specified in:\n\n   %s\n\nSorry, can't continue."},
        {"YTDLExe", &context.videoDownloaderPath, true,
         "Can't initialize the YouTube Download path from:\n\n   %s\n\nSorry, can't continue.",
         "Can't find the YouTube Download executable, specified in:\n\n   %s\n\nSorry, can't continue."},
    };
    for (const Entry& e : entries) {
        *e.target = Read(e.key, path);
        // The unset test comes first, so "x" is not looked up as a file. The missing text is
        // chosen only for entries with testFile, which is why FFMpegAud can leave it null. Each
        // text has one %s, for the settings file.
        const char* text = NotSet(*e.target)                     ? e.notSet
                           : e.testFile && !FileExists(*e.target) ? e.missing
                                                                  : nullptr;
        if (text) {
            ShowMessage(nullptr, "Veltrano 4", mb::kOk | mb::kIconError, text, path.c_str());
            return false;
        }
    }
    return true;
}

void ReadOptions(AppContext& context, const std::string& path) {
    std::string v = Read("performance_transcribe", path);
    if (!NotSet(v) && (v[0] == '0' || v[0] == '1')) context.playModeSetting = v[0];
    v = Read("autoplayonopen", path);
    // Only the first character counts: a leading 0 switches off, anything else that is set
    // switches on.
    if (!NotSet(v)) context.autoPlayOnOpen = v[0] == '0' ? 0 : 1;
    v = Read("alwaysontop", path);
    if (!NotSet(v)) context.alwaysOnTop = v[0] == '0' ? 0 : 1;
    v = Read("formant_value", path);
    // The exact word "1/pitch" is stored as -9876.0, because the field holds a number. Other text
    // goes through atof, which gives 0 when it finds no number.
    if (!NotSet(v)) context.formantValue = v == "1/pitch" ? -9876.0 : std::atof(v.c_str());
    v = Read("markerloop_fontsize", path);
    if (!NotSet(v)) {
        int size = std::clamp(std::atoi(v.c_str()), 8, 16);
        // Only even sizes from 8 to 16 remain: 20 is clamped to 16, 10 stays, and 9 or 15 becomes
        // 12.
        if (size == 9 || size == 11 || size == 13 || size == 15) size = 12;
        context.markerLoopFontSize = size;
    }
    v = Read("processing_quality", path);
    if (!NotSet(v)) context.processingQuality = std::clamp(std::atoi(v.c_str()), 300, 303);
    v = Read("custom_tempo_values", path);
    if (!NotSet(v)) {
        CStringTokens tokens(v);
        // It takes exactly five values or none: with four, the old presets all stay. Each is
        // clamped on its own, so 120 becomes 99 and 5 becomes 20.
        if (tokens.Count() == 5)
            for (int i = 0; i < 5; ++i)
                context.customTempoValues[static_cast<std::size_t>(i)] =
                    std::clamp(std::atoi(tokens.Token(i).c_str()), 20, 99);
    }
}

CVeltrano4App::CVeltrano4App()
    : m_services(vl4::mw::MakeProgramServices()), m_writeEmptyWav(WriteEmptyWav) {
    // The window's services are copied when the window is made, so the setters have an effect only
    // before InitInstance.
    m_runWindow = [](CVeltrano4Dlg& dlg) { return dlg.DoModal(); };
}

bool CVeltrano4App::InitInstance(const QStringList& arguments) {
    vl4::mw::InstallFontSubstitutions();
    // The custom labels are plain widgets here: there is no window class to register.

    const CommandLine line = ParseCommandLine(arguments);
    std::string pendingOpenPath;
    // These boxes come before the main window, which is what gives the program its title.
    if (line.tokens.size() == 1) {
        const std::string& file = line.tokens[0];
        if (!file.empty()) {
            // The second test runs only when this one fails, which is how an empty file gets a
            // message of its own. In both failing cases pendingOpenPath stays empty and the start
            // goes on.
            if (FileExists(file))
                pendingOpenPath = file;
            else if (FileExistsStr(file))
                ShowMessage(nullptr, "", mb::kOk,
                            "The file path passed on the Command-line names an empty file:\n\n\t%s\n\nContinuing "
                            "without it...",
                            file.c_str());
            else
                ShowMessage(nullptr, "", mb::kOk,
                            "The file path passed on the Command-line was not found:\n\n\t%s\n\nContinuing without it...",
                            file.c_str());
        }
    } else if (line.tokens.size() > 1) {
        ShowMessage(nullptr, "", mb::kOk,
                    "Please pass only one Argument on the Command-line, thanks.  Also, if there are spaces in the "
                    "file path, please surround it with double-quotes.");
    }

    m_context.programFolder = QCoreApplication::applicationDirPath().toStdString();
    std::string dataFolder;
    GetProductDataFolder("Veltrano 4", dataFolder);
    m_context.settingsPath = dataFolder + "/Veltrano4.ini";

    // Each setting below is read on its own: a file too large to be one (an
    // endless file among them) is said once, before any of them.
    if (std::string text; vl4::sys::ReadSettingsText(m_context.settingsPath, text) == vl4::sys::SettingsRead::TooLarge) {
        // Only this result stops here. With a settings file that yields no values, ReadToolEntries
        // fails at its first entry.
        ShowMessage(nullptr, "Veltrano 4", mb::kOk | mb::kIconError, kSettingsTooLargeText,
                    m_context.settingsPath.c_str());
        return false;
    }
    if (!ReadToolEntries(m_context, m_context.settingsPath)) return false;
    ReadOptions(m_context, m_context.settingsPath);

    // A missing temp folder is made, never a reason not to start; what a
    // program that was killed left there and in the user's folders goes.
    const std::string tempFolder = GetFolderSetting(m_context.settingsPath, "Temp");
    MakeFolderPath(tempFolder);
    // In a folder where every user may rename and replace files, the working
    // files of a song could be swapped under us.
    if (!IsPrivateEnoughFolder(tempFolder)) {
        ShowMessage(nullptr, "Veltrano 4", mb::kOk | mb::kIconError, kSharedTempFolderText, tempFolder.c_str(),
                    m_context.settingsPath.c_str());
        return false;
    }
    std::vector<std::string> userFolders;
    for (const char* name : {"Project", "Export", "Audio", "Sniffer"})
        userFolders.push_back(GetFolderSetting(m_context.settingsPath, name, false));
    // The clean-up runs before the empty song is written, so it cannot take away this run's own
    // file.
    RemoveLeftoversOfEndedPrograms(tempFolder, userFolders);
    m_context.untitledWavPath = tempFolder + "/Untitled.wav";
    const std::string error = m_writeEmptyWav(m_context.untitledWavPath);
    if (error != "ERROR_NONE") {
        ShowMessage(nullptr, "Veltrano 4", mb::kOk | mb::kIconError,
                    "Could not create the Empty WAV File.\n\nAttempted to create:\n\n   %s\n\nThe Error was:\n\n   "
                    "%s\n\nSorry, can't continue.",
                    m_context.untitledWavPath.c_str(), error.c_str());
        return false;
    }

    // The window keeps a reference to m_context, so this object must outlive it.
    auto* dlg = new CVeltrano4Dlg(m_context, line.x, line.y, nullptr, m_services);
    // This may start decoding the song into the temporary folder, so it has to follow the folder
    // checks. An empty path leaves nothing pending.
    dlg->SetPendingOpen(pendingOpenPath);
    {
        // kill, Ctrl+C and a logout end the program as Exit would, without
        // questions: open message boxes and dialogs close first.
        vl4::ui::EndingSinks ending;
        vl4::audio::SetDecodeAbort(&vl4::sys::EndSignalArrived());
        // The watcher is declared after ending and so destroyed before it; its handler uses both
        // ending and dlg, which is also why dlg is deleted only after this block.
        vl4::sys::EndSignalWatcher endSignals([dlg, &ending](int) {
            // From now on no box or file dialog waits for an answer: a command
            // under way (an open, a save) ends as if each were cancelled.
            ending.Install();
            vl4::ui::CloseModalsAbove(dlg);
            dlg->EndWithoutQuestions();
        });
        m_runWindow(*dlg);
        // Withdraws the flag once the window has finished, so later decoding no longer looks at
        // it.
        vl4::audio::SetDecodeAbort(nullptr);
    }
    delete dlg;
    return false;
}
