/*
 * Adapts the engine's player to PlayerService: int results become bools, and several queries get a
 * fixed answer while no song is open. Open() always closes the previous song first, then passes on
 * the quality read from g_processingQuality and the mode last given to SetProcessingOptions(). The
 * other playback calls go straight to m_player, which holds the streams and the position.
 */
#pragma once
// The main window's player seam over CTimeStretchPlayer, on the output device the
// audio layer opened; the waveform peaks from the player's own scan.
#include <memory>

#include "engine/AudioFileInfo.h"
#include "engine/TimeStretchPlayer.h"
#include "mainwindow/AppGlobals.h"
#include <algorithm>
#include "mainwindow/Services.h"

namespace vl4::mw {

class RealPlayer : public PlayerService {
public:
    // The device is passed on as a plain pointer and not freed here.
    RealPlayer(QObject* owner, vl4::audio::AudioDevice* device) : m_owner(owner), m_player(owner, device) {}
    ~RealPlayer() override {
        // Playback ends before the song is closed, the same order as in Open().
        m_player.Stop();
        m_player.Close();
    }
    bool Open(const std::string& path) override {
        m_player.Stop();
        m_player.Close();
        // Read at each Open(), so a changed global takes effect with the next song and replaces a
        // quality kept by SetProcessingOptions().
        m_quality = g_processingQuality;
        // The engine's Open() reports success as 0, the reverse of Play() and Stop(), where
        // nonzero is success.
        return m_player.Open(path, m_quality, m_mode, 0) == 0;
    }
    void Close() override { m_player.Close(); }
    bool IsOpen() const override { return m_player.IsOpen() != 0; }
    bool IsActive() const override { return m_player.IsActive() != 0; }
    bool IsPaused() const override { return m_player.IsPaused() != 0; }
    bool IsStopped() const override { return m_player.IsStopped() != 0; }
    bool Play(std::uint64_t start) override { return m_player.Play(start) != 0; }
    bool TogglePause() override { return m_player.TogglePause() != 0; }
    bool Stop() override { return m_player.Stop() != 0; }
    double GetLengthSeconds() const override { return m_player.GetLengthSeconds(); }
    double GetPositionSeconds() const override { return m_player.GetPositionSeconds(); }
    std::uint64_t GetLengthBytes() const override { return m_player.GetLengthBytes(); }
    // 0 means no song is open, so check before dividing by it.
    int SampleRate() const override { return m_player.IsOpen() ? m_player.GetSampleRate() : 0; }
    int Channels() const override { return m_player.IsOpen() ? m_player.GetChannels() : 0; }
    // Falls back to 16 when no song is open or the file's own depth is not a positive number.
    int BitsPerSample() const override {
        if (!m_player.IsOpen()) return 16;
        const int bits = m_player.Info().originalBits;
        return bits > 0 ? bits : 16;
    }
    std::uint64_t Frames() const override { return m_player.GetLengthFrames(); }
    // Both vectors are emptied first, so a closed player yields no peaks instead of the previous
    // song's. The right one is filled for two channels; for any other count it stays empty.
    void GetPeaks(std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) override {
        left.clear();
        right.clear();
        if (!m_player.IsOpen() || !m_player.DecodeStream()) return;
        int count = 0;
        const int channels = m_player.GetChannels();
        ScanAudioPeaks(StatusTextProgress(m_owner), m_player.DecodeStream(), channels,
                                    m_player.GetSampleRate(), &left, channels == 2 ? &right : nullptr, &count);
        // Cuts the vectors to the number of peaks reported. A negative count becomes 0, since as a
        // size_t it would ask for an enormous vector.
        left.resize(static_cast<std::size_t>(std::max(count, 0)));
        if (channels == 2) right.resize(static_cast<std::size_t>(std::max(count, 0)));
    }
    std::uint64_t GetPositionBytes() const override {
        const std::int64_t b = m_player.GetPositionBytes();
        // A negative position must not reach the unsigned type: -1 would turn into
        // 18446744073709551615.
        return b > 0 ? static_cast<std::uint64_t>(b) : 0;
    }
    std::int64_t SecondsToBytes(double seconds) const override {
        // -1 marks "no answer", for a closed player or a negative time; 0 is a real position.
        if (!m_player.IsOpen() || seconds < 0) return -1;
        return static_cast<std::int64_t>(m_player.SecondsToBytes(seconds));
    }
    double BytesToSeconds(std::uint64_t bytes) const override { return m_player.BytesToSeconds(bytes); }
    void PauseOutput() override {
        if (auto* out = m_player.OutputStream()) out->Pause();
    }
    int GetLastChannelState() const override { return m_player.GetLastChannelState(); }
    void SetSeeking(int seeking) override { m_player.m_seeking = seeking; }
    int SetPitch(double semitones, int cents) override { return m_player.SetPitch(semitones, cents); }
    int SetTempo(double percent) override { return m_player.SetTempo(percent); }
    void SetProcessingOptions(unsigned quality, unsigned mode) override {
        // 0xFFFFFFFF leaves that setting as it is. The others are remembered here as well as
        // passed on, because Open() hands them to the engine again.
        if (quality != 0xFFFFFFFFu) m_quality = static_cast<int>(quality);
        if (mode != 0xFFFFFFFFu) m_mode = static_cast<int>(mode);
        m_player.SetProcessingOptions(quality, mode);
    }
    void SetFormantPreserve(int flag) override { m_player.SetFormantPreserve(flag); }
    // Sets a flag and does nothing else at this point.
    void SetRecreateEngine() override { m_player.m_recreateEngine = 1; }
    void SetVolumeFactor(float volume) override { m_player.SetVolume(volume); }
    void SetChannelMode(int leftOff, int rightOff) override { m_player.SetChannelMode(leftOff, rightOff); }
    vl4::audio::EffectChain* OutputEffects() override {
        auto* out = m_player.OutputStream();
        // Null while there is no output stream, so callers must test it.
        return out ? &out->Effects() : nullptr;
    }

    // The player itself, for the tool windows and tests that attach to its streams.
    CTimeStretchPlayer& Engine() { return m_player; }

private:
    // Not owned; GetPeaks() gives it to the progress reporter.
    QObject* m_owner;
    CTimeStretchPlayer m_player;
    // Replaced by the global at the first Open(), whereas m_mode's start value stays in use until
    // SetProcessingOptions() gives another.
    int m_quality = 302;
    int m_mode = 200;
};


// The window's player on a device (the audio layer's Device(); the default device when null).
std::unique_ptr<PlayerService> MakeRealPlayer(QObject* owner, vl4::audio::AudioDevice* device);

}  // namespace vl4::mw
