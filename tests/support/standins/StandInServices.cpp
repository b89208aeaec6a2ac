// Stand-ins for the subsystems that the main window calls, for tests and
// benchmarks that run the window without sound or real tool windows.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <sndfile.h>

#include "engine/AudioFileInfo.h"
#include "engine/TimeStretchPlayer.h"
#include "StandInServices.h"
#include "mainwindow/SongWindowAdapter.h"
#include "platform/audio/DecodeStream.h"
#include "platform/sys/IniFile.h"
#include "platform/ui/Color.h"
#include "platform/ui/Messages.h"

namespace vl4::mw {

namespace {

class SilentAudioLayer : public AudioLayerService {
public:
    // The version number sits in the high 16 bits.
    std::uint32_t GetVersion() override { return kAudioLayerVersionHigh << 16; }
    bool Init(int, int, QObject*) override { return true; }
    int ErrorGetCode() override { return 0; }
    void Free() override {}
};

// Reads the song's format with libsndfile and its samples through a decode
// stream of its own (for the peak scan); "plays" by keeping time at the tempo
// in force, and tells its owner the position as the player does
// (WM_PLAYER_NOTIFY ticks, a stopped state at the end unless seeking).
class SilentPlayer : public ISongPlayer {
public:
    explicit SilentPlayer(QObject* owner) : m_owner(owner) {
        // Reports about 20 times a second while playing. The position itself comes from m_clock,
        // so a late tick does not shift it.
        m_ticks.setInterval(50);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { OnTick(); });
    }
    int Open(const std::string& path, int, int, int) override {
        // An open player must be closed first. Here and on the -3 below, the fields keep their
        // earlier values.
        if (m_open) return -2;
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) return -3;
        m_rate = info.samplerate;
        m_channels = info.channels;
        m_frames = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
        // Maps the sample format to a bit depth: 24-bit PCM gives 24 and float gives 32, while
        // formats not named here, compressed ones among them, count as 16.
        int sub = info.format & SF_FORMAT_SUBMASK;
        m_bits = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 8
                 : sub == SF_FORMAT_PCM_24                          ? 24
                 : sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ? 32
                                                                     : 16;
        sf_close(f);
        m_decode = vl4::audio::DecodeStream::Open(path);
        m_open = true;
        m_state = 0;
        m_offset = 0.0;
        return 0;
    }
    int Close() override {
        const bool was = m_open;
        m_ticks.stop();
        m_decode.reset();
        m_open = false;
        m_state = 0;
        m_offset = 0.0;
        return was ? 1 : 0;
    }
    int IsOpen() const override { return m_open; }
    // m_state is 0 when stopped, 1 when playing and 3 when paused. The queries also ask m_open, so
    // a closed player is stopped whatever else it holds.
    int IsActive() const override { return m_open && m_state == 1; }
    int IsPaused() const override { return m_open && m_state == 3; }
    int IsStopped() const override { return !IsActive() && !IsPaused(); }
    int Play(std::uint64_t start) override {
        if (!m_open) return 0;
        // A start beyond the end is brought back to the end, and the next tick then reports the
        // stop.
        m_offset = std::min(BytesToSeconds(start), GetLengthSeconds());
        m_clock.restart();
        m_state = 1;
        m_ticks.start();
        return 1;
    }
    int TogglePause() override {
        if (!m_open) return 0;
        if (IsActive()) {
            // Read before the state changes: Now() adds the running clock only in state 1, so the
            // other order would lose the time played since the last start.
            m_offset = Now();
            m_state = 3;
        } else {
            // Resumes from m_offset, and also starts a stopped player: from 0 after Stop(), or
            // from the end after the song has run out.
            m_clock.restart();
            m_state = 1;
            m_ticks.start();
        }
        return 1;
    }
    int Stop() override {
        m_state = 0;
        m_ticks.stop();
        m_offset = 0.0;
        return m_open;
    }
    double GetLengthSeconds() const override { return m_rate > 0 ? double(m_frames) / m_rate : 0.0; }
    // Between two ticks the clock can run past the end, so the position is capped at the length.
    double GetPositionSeconds() const override { return std::min(Now(), GetLengthSeconds()); }
    std::uint64_t GetLengthBytes() const override { return m_frames * FrameBytes(); }
    std::uint64_t GetLengthFrames() const override { return m_frames; }
    int GetSampleRate() const override { return m_open ? m_rate : 0; }
    int GetChannels() const override { return m_open ? m_channels : 0; }
    int GetBitsPerSample() const override { return m_bits; }
    std::int64_t GetPositionBytes() const override {
        return m_open ? SecondsToBytes(GetPositionSeconds()) : 0;
    }
    std::int64_t SecondsToBytes(double seconds) const override {
        // Written as a negation so that NaN is refused along with negative times.
        if (!m_open || !(seconds >= 0)) return -1;
        // Cut to whole frames before multiplying, so the result never points into the middle of a
        // frame. 1.5 s of stereo at 44100 Hz is 66150 frames of 8 bytes, 529200 in all.
        return static_cast<std::int64_t>(seconds * m_rate) * static_cast<std::int64_t>(FrameBytes());
    }
    double BytesToSeconds(std::uint64_t bytes) const override {
        // The integer division drops a partial frame: with 8-byte frames, byte 20 counts as frame
        // 2.
        return m_open && m_rate > 0 ? double(bytes / FrameBytes()) / m_rate : 0.0;
    }
    void PauseOutput() override {
        // Unlike TogglePause(), a second call does not resume.
        if (IsActive()) {
            m_offset = Now();
            m_state = 3;
        }
    }
    int GetLastChannelState() const override { return m_open ? m_state : 0; }
    void SetSeeking(int seeking) override { m_seeking = seeking; }
    void SuspendNotify(int suspend) override { m_suspended = suspend; }
    int IsNotifySuspended() const override { return m_suspended; }
    int SetPitch(double semitones, int) override { return semitones >= -24 && semitones <= 24 ? 1 : 0; }
    int SetTempo(double percent) override {
        if (!(percent >= 10 && percent <= 400)) return 0;
        if (m_state == 1) {
            // Banks the time played so far at the old tempo and restarts the clock, or the new
            // tempo would apply to the past as well. After 2 s at 100, a change to 50 leaves the
            // position at 2, and 2 s later it is 3.
            m_offset = Now();
            m_clock.restart();
        }
        m_tempo = percent;
        return 1;
    }
    void SetProcessingOptions(std::uint32_t, std::uint32_t) override {}
    void RequestEngineRecreation() override {}
    void SetFormantPreserve(int) override {}
    void SetFormantValue(double) override {}
    void SetVolume(float) override {}
    void SetChannelMode(int, int) override {}
    vl4::audio::DecodeStream* DecodeStream() const override { return m_decode.get(); }

private:
    // Four bytes per sample and channel, whatever the file's own bit depth. The floor of one
    // channel keeps the division in BytesToSeconds() from dividing by zero.
    std::uint64_t FrameBytes() const { return 4u * static_cast<std::uint64_t>(std::max(m_channels, 1)); }
    // Position in the song: at tempo 200, an offset of 10 s and 1500 ms on the clock give 13 s.
    double Now() const { return m_state == 1 ? m_offset + m_clock.elapsed() / 1000.0 * m_tempo / 100.0 : m_offset; }
    void OnTick() {
        if (m_state == 1 && Now() >= GetLengthSeconds()) {
            // Pinned to the exact length before the state changes, since Now() returns the bare
            // offset from then on.
            m_offset = GetLengthSeconds();
            m_state = 0;
            m_ticks.stop();
            // The player stops at the end in any case; seeking or suspended notices only hold back
            // the message.
            if (m_suspended == 0 && m_seeking == 0)
                vl4::ui::PostMessage(m_owner, vl4::engine::WM_PLAYER_NOTIFY, vl4::engine::PLAYER_STATE, 0);
            return;
        }
        // A paused player's timer may still be running, so the state is checked before a tick is
        // posted.
        if (m_suspended == 0 && m_state == 1)
            vl4::ui::PostMessage(m_owner, vl4::engine::WM_PLAYER_NOTIFY, vl4::engine::PLAYER_TICK, 0);
    }
    // Not owned: it receives the posted messages, so it has to live as long as the ticks run.
    QObject* m_owner;
    QTimer m_ticks;
    std::unique_ptr<vl4::audio::DecodeStream> m_decode;
    bool m_open = false;
    int m_state = 0;
    int m_seeking = 0;
    int m_suspended = 0;
    double m_tempo = 100.0;
    double m_offset = 0.0;
    QElapsedTimer m_clock;
    int m_rate = 0, m_channels = 0, m_bits = 16;
    std::uint64_t m_frames = 0;
};

class HiddenToolWindow : public QWidget {
public:
    HiddenToolWindow(const char* name, QWidget* parent) : QWidget(parent, Qt::Tool) {
        // The object name lets a test find the window among its parent's children.
        setObjectName(name);
        hide();
    }
};

}  // namespace

// Fills in the services for a main window. Each makePlayer call returns a new player that belongs
// to the caller, while a tool window is returned as a plain pointer and is deleted by its Qt
// parent when it has one.
MainWindowServices MakeStandInServices() {
    MainWindowServices s;
    s.audio = std::make_shared<SilentAudioLayer>();
    s.makePlayer = [](QObject* owner) { return std::make_unique<SilentPlayer>(owner); };
    s.songFiles = MakeWindowSongFileService();
    s.makeToolWindow = [](const char* name, QWidget* parent) { return new HiddenToolWindow(name, parent); };
    return s;
}

}  // namespace vl4::mw
