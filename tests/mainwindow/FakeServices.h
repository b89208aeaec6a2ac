/*
 * Test doubles that replace the main window's audio layer, song player and song files and write
 * selected calls as text into one shared CallLog. Because the log is shared, a test can compare
 * the order of calls across these objects, for instance whether the player was deleted before the
 * audio was freed. Fakes creates the log and the doubles and hands them over through Services(),
 * while SetUpWindowFolders prepares the folders and settings. ExportWindow shows the order of use:
 * folders and settings first, then Services(), then the window built from both.
 */
#pragma once
#include "TestSupport.h"
// Services for the main window that record what is asked of them.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "StandInServices.h"
#include "common/AppContext.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "platform/sys/IniFile.h"

namespace vl4::test {

// Entries stand in call order and are never merged, so a repeated call appears repeatedly.
struct CallLog {
    std::vector<std::string> calls;
    void Add(const std::string& c) { calls.push_back(c); }
    // Compares whole entries and returns the first match, or -1. With "Stop", "Close", "Stop"
    // logged, "Stop" gives 0; an entry "Open /a.wav" isn't found by "Open" alone. Check for -1
    // before comparing two positions, since -1 is smaller than any real index.
    int IndexOf(const std::string& c) const {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == c) return static_cast<int>(i);
        return -1;
    }
};

// Answers come from the public fields, which a test can change at any time through its shared
// pointer. Of the calls, Init and Free alone are logged.
class FakeAudio : public vl4::mw::AudioLayerService {
public:
    explicit FakeAudio(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    std::uint32_t GetVersion() override { return version; }
    bool Init(int device, int frequency, QObject*) override {
        // Logged before the result is returned, so an Init that is set to fail still leaves its
        // entry, such as "Init -1 44100".
        m_log->Add("Init " + std::to_string(device) + " " + std::to_string(frequency));
        return initOk;
    }
    int ErrorGetCode() override { return errorCode; }
    void Free() override { m_log->Add("Free"); }
    // A plain pointer that this class doesn't own: whoever sets it must keep the device alive
    // while it is in use.
    vl4::audio::AudioDevice* Device() override { return device; }
    std::uint32_t version = 0x02040000;
    // The output that the preview players use (null: the default device).
    vl4::audio::AudioDevice* device = nullptr;
    // Independent of errorCode: a test that simulates a failure with a specific code has to set
    // both.
    bool initOk = true;
    int errorCode = 0;

private:
    std::shared_ptr<CallLog> m_log;
};

// Wraps a player and logs the calls that matter at exit.
class LoggingPlayer : public ISongPlayer {
public:
    // onPlay, when given, hears every Play with its start (before the player acts).
    LoggingPlayer(std::unique_ptr<ISongPlayer> inner, std::shared_ptr<CallLog> log,
                  std::function<void(std::uint64_t)> onPlay = {})
        : m_inner(std::move(inner)), m_log(std::move(log)), m_onPlay(std::move(onPlay)) {}
    // The body runs before the members are destroyed, so this entry precedes anything the wrapped
    // player does in its own destructor.
    ~LoggingPlayer() override { m_log->Add("Player deleted"); }
    int Open(const std::string& path, int quality, int mode, int notify) override {
        // The entry is written before the call is forwarded, so it is there even when opening
        // fails.
        m_log->Add("Open " + path);
        return m_inner->Open(path, quality, mode, notify);
    }
    int Close() override {
        m_log->Add("Close");
        return m_inner->Close();
    }
    int IsOpen() const override { return m_inner->IsOpen(); }
    int IsActive() const override { return m_inner->IsActive(); }
    int IsPaused() const override { return m_inner->IsPaused(); }
    int IsStopped() const override { return m_inner->IsStopped(); }
    int Play(std::uint64_t start) override {
        m_log->Add("Play " + std::to_string(start));
        // The callback is optional, and calling an empty std::function would throw.
        if (m_onPlay) m_onPlay(start);
        return m_inner->Play(start);
    }
    int TogglePause() override { return m_inner->TogglePause(); }
    int Stop() override {
        m_log->Add("Stop");
        return m_inner->Stop();
    }
    double GetLengthSeconds() const override { return m_inner->GetLengthSeconds(); }
    double GetPositionSeconds() const override { return m_inner->GetPositionSeconds(); }
    std::uint64_t GetLengthBytes() const override { return m_inner->GetLengthBytes(); }
    std::uint64_t GetLengthFrames() const override { return m_inner->GetLengthFrames(); }
    int GetSampleRate() const override { return m_inner->GetSampleRate(); }
    int GetChannels() const override { return m_inner->GetChannels(); }
    int GetBitsPerSample() const override { return m_inner->GetBitsPerSample(); }
    vl4::audio::DecodeStream* DecodeStream() const override { return m_inner->DecodeStream(); }
    vl4::audio::EffectChain* OutputEffects() override { return m_inner->OutputEffects(); }
    std::int64_t GetPositionBytes() const override { return m_inner->GetPositionBytes(); }
    std::int64_t SecondsToBytes(double s) const override { return m_inner->SecondsToBytes(s); }
    double BytesToSeconds(std::uint64_t b) const override { return m_inner->BytesToSeconds(b); }
    void PauseOutput() override { m_inner->PauseOutput(); }
    int GetLastChannelState() const override { return m_inner->GetLastChannelState(); }
    void SetSeeking(int s) override {
        seeking = s;
        m_inner->SetSeeking(s);
    }
    void SuspendNotify(int s) override { m_inner->SuspendNotify(s); }
    int IsNotifySuspended() const override { return m_inner->IsNotifySuspended(); }
    int SetPitch(double semitones, int cents) override {
        // Keeps the semitones alone; the cents go to the wrapped player without being recorded.
        pitch = semitones;
        return m_inner->SetPitch(semitones, cents);
    }
    int SetTempo(double percent) override {
        // Stored before forwarding, so the field holds the request even if the wrapped player
        // rejects it.
        tempo = percent;
        return m_inner->SetTempo(percent);
    }
    void SetProcessingOptions(std::uint32_t q, std::uint32_t m) override { m_inner->SetProcessingOptions(q, m); }
    void SetFormantPreserve(int f) override {
        formant = f;
        m_inner->SetFormantPreserve(f);
    }
    void SetFormantValue(double v) override { m_inner->SetFormantValue(v); }
    void RequestEngineRecreation() override { m_inner->RequestEngineRecreation(); }
    void SetVolume(float v) override {
        volume = v;
        m_inner->SetVolume(v);
    }
    void SetChannelMode(int l, int r) override { m_inner->SetChannelMode(l, r); }
    void SetLoopSpans(const std::vector<SLoopSpan>& spans) override { m_inner->SetLoopSpans(spans); }
    void SetLoopRules(std::shared_ptr<ILoopRules> rules) override { m_inner->SetLoopRules(std::move(rules)); }
    long HeardLoopAnswer() const override { return m_inner->HeardLoopAnswer(); }
    int IsInLoopDelay() const override { return m_inner->IsInLoopDelay(); }
    void EndLoopDelay() override { m_inner->EndLoopDelay(); }
    int ApplySettingsNow() override { return m_inner->ApplySettingsNow(); }

    // What the window last asked for.
    double tempo = 100.0;
    // These start values belong to the wrapper and aren't read from the wrapped player; they
    // change only through the setters above.
    double pitch = 0.0;
    int seeking = 0;
    int formant = 0;
    float volume = 1.0f;

private:
    std::unique_ptr<ISongPlayer> m_inner;
    std::shared_ptr<CallLog> m_log;
    std::function<void(std::uint64_t)> m_onPlay;
};

// Replies with preset answers and shows or starts nothing itself.
class FakeSongFiles : public vl4::mw::SongFileService {
public:
    explicit FakeSongFiles(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    int InitRecentFiles(QWidget*) override { return recentOk; }
    int PromptSaveProject(QWidget*) override {
        m_log->Add("PromptSaveProject");
        return promptAnswer;
    }
    bool EqPresetsSaved() override { return presetsSaved; }
    bool SendToLyrapane(int command, int, const std::string&) override {
        // The command number is the only part logged; two calls that differ in argument or text
        // leave identical entries.
        m_log->Add("Lyrapane " + std::to_string(command));
        return true;
    }
    bool StartLyrapane(QWidget*) override {
        m_log->Add("StartLyrapane");
        return true;
    }
    int recentOk = 1;
    int promptAnswer = 1;
    bool presetsSaved = true;

private:
    std::shared_ptr<CallLog> m_log;
};

// The window's own song-file service for a window that has no page editor in
// its program folder and is not meant to start one.
class SongFilesWithoutEditor : public vl4::mw::SongFileService {
public:
    SongFilesWithoutEditor() : m_real(vl4::mw::MakeWindowSongFileService()) {}
    int InitRecentFiles(QWidget* w) override { return m_real->InitRecentFiles(w); }
    int PromptSaveProject(QWidget* w) override { return m_real->PromptSaveProject(w); }
    bool EqPresetsSaved() override { return m_real->EqPresetsSaved(); }
    bool SendToLyrapane(int command, int argument, const std::string& text) override {
        return m_real->SendToLyrapane(command, argument, text);
    }
    // Reports success without passing the request on; the other calls do reach the real service.
    bool StartLyrapane(QWidget*) override { return true; }

private:
    std::shared_ptr<vl4::mw::SongFileService> m_real;
};

// Member order matters: home must exist before the two environment settings that use its path, and
// log before the doubles that receive it. Destruction runs in reverse, so the folder outlasts both
// settings.
struct Fakes {
    // The song-file commands keep their workspace in the Temp folder (the home
    // folder without settings) and the recent-files list in the data folder:
    // both in a folder of the test's own.
    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.Path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", home.File(".config")};
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>(log);
    std::shared_ptr<FakeSongFiles> songFiles = std::make_shared<FakeSongFiles>(log);
    vl4::mw::MainWindowServices Services() const {
        vl4::mw::MainWindowServices s = vl4::mw::MakeStandInServices();
        // Copied out before makePlayer is replaced; a wrapper that called s.makePlayer itself
        // would end up calling itself.
        auto base = s.makePlayer;
        auto log2 = log;
        // Captures copies rather than this, so the factory stays usable independently of the Fakes
        // object. Each player it makes writes to the same log.
        s.makePlayer = [base, log2](QObject* owner) {
            return std::make_unique<LoggingPlayer>(base(owner), log2);
        };
        // The window shares these very objects, so changing audio->initOk after Services() still
        // takes effect. Replacing a service in the returned struct, as ExportWindow does with
        // songFiles, leaves Fakes unchanged.
        s.audio = audio;
        s.songFiles = songFiles;
        return s;
    }
};

// A window's own folders under `root`: audio, projects and temp (named in a settings
// file of its own) and the empty untitled song the window starts with.
inline void SetUpWindowFolders(const TempFolder& root, AppContext& context) {
    // Comes first because Untitled.wav is written into temp below. Existing folders are no error.
    for (const char* d : {"audio", "projects", "temp"}) std::filesystem::create_directories(root.File(d));
    // Must be set before the writes below, which use it as their target file.
    context.settingsPath = root.File("settings.ini");
    vl4::sys::WriteProfileString(kSettingsSection, "TempFilePath", root.File("temp"), context.settingsPath);
    vl4::sys::WriteProfileString(kSettingsSection, "ProjectFilePath", root.File("projects"), context.settingsPath);
    vl4::sys::WriteProfileString(kSettingsSection, "AudioFilePath", root.File("audio"), context.settingsPath);
    context.untitledWavPath = root.File("temp/Untitled.wav");
    WriteEmptyWav(context.untitledWavPath);
}

}  // namespace vl4::test
