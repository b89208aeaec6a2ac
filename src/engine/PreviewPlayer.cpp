/*
 * Holds at most one open stream, which it owns, on a device it only points to; without a stream,
 * Play fails and Stop and Close return at once.
 */
#include "engine/PreviewPlayer.h"

CPreviewPlayer::CPreviewPlayer(float volume, vl4::audio::AudioDevice* device)
    : m_device(device ? device : vl4::audio::DefaultDevice()), m_volume(volume) {}

CPreviewPlayer::~CPreviewPlayer() { Close(); }

int CPreviewPlayer::Open(const std::string& path) {
    Close();
    if (!m_device) return -1;
    // One decoder layer serves every format (WMA, FLAC and the rest).
    auto stream = m_device->CreateFileStream(path);
    // The previous file is already closed here, yet m_path still names the last one that opened.
    if (!stream) return -1;
    stream->SetAttribute(vl4::audio::Attribute::Volume, m_volume);
    m_stream = std::move(stream);
    m_path = path;
    return 0;
}

int CPreviewPlayer::Play() {
    if (!m_stream) return -1;
    return m_stream->Play(false) == vl4::audio::AudioError::Ok ? 0 : -1;
}

void CPreviewPlayer::Stop() {
    if (!m_stream) return;
    m_stream->Stop();
    m_stream->SetPositionBytes(0);
}

int CPreviewPlayer::IsPlaying() const {
    // && binds tighter than ?:, so a null stream gives 0.
    return m_stream && m_stream->State() == vl4::audio::kStatePlaying ? 1 : 0;
}

void CPreviewPlayer::Close() {
    if (!m_stream) return;
    m_stream->Stop();
    m_stream->SetPositionBytes(0);
    m_stream.reset();
}
