/*
 * Start-up runs as a chain in which each step must succeed before the next: the settings, the
 * library check, then the window. A step that fails has already shown its own message when it
 * returns false, so the caller simply ends. The checked settings go into the dialog, which owns
 * the converter built from them. While the dialog is open, an end signal reaches it through a
 * callback that shuts it down without questions.
 */
#include "converter/FerrovaneApp.h"

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "converter/BatchRun.h"
#include "converter/FerrovaneDlg.h"
#include "platform/sys/EndSignals.h"
#include "platform/sys/IniFile.h"
#include "widgets/EndingSinks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <sys/stat.h>

namespace mb = vl4::ui::mb;

namespace {

constexpr const char* kSection = "Veltrano 4";

void Fatal(const char* format, const std::string& path) {
    ShowMessage(nullptr, "Veltrano 4", mb::kIconError, format, path.c_str());
}

// A folder entry: not set while it reads "x..."; one trailing "/" goes (not from "/").
bool ReadFolder(const std::string& key, const std::string& path, std::string& folder) {
    std::string value = vl4::sys::GetProfileString(kSection, key, "x", path);
    // Only the first character is tested, and it is the same "x" that is passed to the call above.
    // "/music/" becomes "/music"; an empty value passes and gives an empty folder.
    if (value.rfind('x', 0) == 0) return false;
    if (value.size() > 1 && value.back() == '/') value.pop_back();
    folder = value;
    return true;
}

}  // namespace

bool ReadConverterSettings(ConverterSettings& s) {
    std::string folder;
    GetProductDataFolder(kSection, folder);
    s.settingsPath = folder + "/Veltrano4.ini";
    if (!ReadFolder("AudioFilePath", s.settingsPath, s.audioFolder)) {
        Fatal("Can't initialize the Audio File Path path from:\n\n   %s\n\nSorry, can't continue.", s.settingsPath);
        return false;
    }
    if (!ReadFolder("ExportFilePath", s.settingsPath, s.exportFolder)) {
        Fatal("Can't initialize the Export File Path path from:\n\n   %s\n\nSorry, can't continue.", s.settingsPath);
        return false;
    }
    const std::string faac = vl4::sys::GetProfileString(kSection, "FAACExe", "x", s.settingsPath);
    if (faac.rfind('x', 0) == 0) {
        Fatal("Can't initialize the faac path from:\n\n   %s\n\nSorry, can't continue.", s.settingsPath);
        return false;
    }
    struct stat st {};
    if (::stat(faac.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        Fatal("Can't find the faac executable, specified in:\n\n   %s\n\nSorry, can't continue.", s.settingsPath);
        return false;
    }
    // Stored only once the path has proved to be a non-empty regular file. The folders above are
    // stored as they are read, so after a false return the structure may be partly filled.
    s.faacPath = faac;
    return true;
}

bool CheckAudioLibraries() {
    // Only the major numbers are compared, since FFmpeg ties breaks of its binary interface to
    // them; a different minor version passes.
    const bool same = AV_VERSION_MAJOR(avformat_version()) == LIBAVFORMAT_VERSION_MAJOR &&
                      AV_VERSION_MAJOR(avcodec_version()) == LIBAVCODEC_VERSION_MAJOR &&
                      AV_VERSION_MAJOR(avutil_version()) == LIBAVUTIL_VERSION_MAJOR;
    if (!same) ShowMessage(nullptr, vl4::convert::kConverterCaption, mb::kOk, "An incorrect version of BASS was loaded");
    return same;
}

int RunFerrovaneWindow(CFerrovaneDlg& dlg) {
    // kill, Ctrl+C and a logout: no box waits for an answer from then on.
    vl4::ui::EndingSinks ending;
    // Declared after `ending`, so it is destroyed first and does not outlive the object its
    // callback refers to. Install comes before the open boxes are closed, so that a box opened in
    // between finds it in place.
    vl4::sys::EndSignalWatcher endSignals([&dlg, &ending](int) {
        ending.Install();
        vl4::ui::CloseModalsAbove(&dlg);
        dlg.EndWithoutQuestions();
    });
    dlg.exec();
    return 0;
}

int RunFerrovane() {
    ConverterSettings settings;
    if (!ReadConverterSettings(settings)) return 0;
    if (!CheckAudioLibraries()) return 0;
    CFerrovaneDlg dlg(vl4::convert::MakeEngineConverter(settings.faacPath), settings.audioFolder,
                      settings.exportFolder);
    return RunFerrovaneWindow(dlg);
}
