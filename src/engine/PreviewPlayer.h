#pragma once
// CPreviewPlayer: plays one audio file as it is (no stretching) on the output device,
// for short listening checks (file-open preview, a recording, a CD track). It does not
// touch the song player.
#include "platform/audio/AudioDevice.h"

#include <memory>
#include <string>

class CPreviewPlayer {
public:
    // `volume` 0..1 is applied to every file opened; `device` null = DefaultDevice().
    explicit CPreviewPlayer(float volume, vl4::audio::AudioDevice* device = nullptr);
    ~CPreviewPlayer();
    CPreviewPlayer(const CPreviewPlayer&) = delete;
    CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

    // 0 opened, -1 not (any open file is closed first either way).
    int Open(const std::string& path);
    // 0 when playback started or goes on from the current position; -1 without a file.
    int Play();
    // Stops and rewinds to the start (the file stays open).
    void Stop();
    int IsOpen() const { return m_stream ? 1 : 0; }
    // 1 while playing (not while stalled, paused or after the end).
    int IsPlaying() const;
    void Close();

    const std::string& Path() const { return m_path; }
    vl4::audio::FileStream* Stream() const { return m_stream.get(); }

private:
    vl4::audio::AudioDevice* m_device;
    std::unique_ptr<vl4::audio::FileStream> m_stream;
    std::string m_path;
    float m_volume;
};
