#pragma once
// The batch of the converter window, without the window: every source converted
// into the output folder as "<folder>/<title>.<ext>", the overwrite and error
// questions (logged to "Ferrovane_Log.txt" in the folder), the unattended answers,
// the closing notice, and which entries end selected (exactly those converted).
//
// Files convert several at once in every mode. The questions and the log keep the
// list's order: a file's question waits until every earlier file is settled, one
// question at a time, while the other files go on converting. Entries whose paths
// meet (one destination, or one's destination the other's source) wait for the
// earlier one. When the batch ends early (Cancel, or Yes to "Abort the batch
// job?") the conversions under way stop and every file already completed stays.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl4::convert {

inline constexpr const char* kConverterCaption = "Veltrano Ferrovane";
inline constexpr const char* kLogFileName = "Ferrovane_Log.txt";
inline constexpr const char* kReadyText = "Ready.";

// One file's conversion, as the batch sees the engine.
class IFileConverter {
public:
    virtual ~IFileConverter() = default;
    // The engine's result code; its text in *errorText. `progress` hears the
    // seconds converted; `cancel` stops after the current block (code 100).
    virtual int Convert(const std::string& source, const std::string& destination, const std::string& extension,
                        int kbps, const std::function<void(int seconds)>& progress, const std::atomic<bool>* cancel,
                        std::string* errorText) = 0;
};

// The real engine (a new one per file, so files may convert in parallel).
std::unique_ptr<IFileConverter> MakeEngineConverter(const std::string& faacPath);

// What the batch asks of its window. ShowMessage comes from the thread that runs
// the batch only; SetStatus and Select come from any of its threads, one call at
// a time, and may come while a message box is up.
class IBatchHost {
public:
    virtual ~IBatchHost() = default;
    // A message box with the caption "Veltrano Ferrovane"; returns its answer.
    virtual int ShowMessage(std::uint32_t style, const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void Select(int entry, bool selected) = 0;
};

struct BatchRequest {
    std::vector<std::string> sources;
    std::string folder;     // as the window's folder box holds it
    std::string extension;  // the format's name: "wav", "mp3", ...
    int kbps = 0;
    bool unattended = false;
    int threads = 0;        // files converted at once; 0: one per core
};

// Runs the batch on the calling thread (and threads of its own). `cancel` may be
// set from any thread to stop the batch after the current blocks; the batch sets
// it too when it ends early, to stop the conversions under way.
void RunBatch(const BatchRequest& request, IFileConverter& converter, IBatchHost& host,
              std::atomic<bool>* cancel);

// The status line during a batch: "Converting... 3 of 40 files done, 2:05 of audio".
std::string ConvertingText(int filesDone, int files, long long seconds);

// Path helpers of the window and the batch.
std::string GetFileTitleNoExt(const std::string& path);
std::string GetDirectoryPart(const std::string& path);
std::string GetExtensionLower(const std::string& path);
bool IsSupportedAudioFile(const std::string& path);
// Drops one trailing "/" (not from "/" itself); true when the path names a folder.
bool IsExistingDirectory(std::string& path);

}  // namespace vl4::convert
