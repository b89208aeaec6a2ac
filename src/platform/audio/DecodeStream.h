#pragma once
// A decode stream: a file read as interleaved samples on the caller's thread.
// WAV, AIFF, FLAC and OGG go through libsndfile; MP3, MP1/MP2, AAC, MP4/M4A, WMA and
// the sound track of video files through FFmpeg; an audio CD track (a CD track path,
// platform/cd/CdDisc.h) through the CD layer. Positions are byte offsets in the
// delivered samples (BytesPerSample x channels bytes a frame) and are exact to the
// sample: a seek to frame N gives the same samples as a decode from the start.
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/Effects.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl4::audio {

class Decoder;  // internal

class DecodeStream {
public:
    // Opens path; nullptr on failure with the reason in *error (and LastError()):
    // FileOpen (missing / unreadable), UnsupportedFileFormat (not audio, no sound
    // track, a file of length 0), Protected (encrypted), OutOfMemory.
    // Any channel count is accepted; callers that need 1 or 2 check Info().channels.
    static std::unique_ptr<DecodeStream> Open(const std::string& path,
                                              SampleFormat format = SampleFormat::Float32,
                                              AudioError* error = nullptr);
    ~DecodeStream();

    const StreamInfo& Info() const { return m_info; }
    int BytesPerFrame() const { return m_info.BytesPerFrame(); }

    // Makes the length exact for compressed files, whose length is otherwise the
    // container's estimate (one decode of the whole file; WAV/AIFF/FLAC/OGG need none).
    void Prescan();

    // Length in bytes of the delivered samples; 0 when unknown.
    std::uint64_t LengthBytes() const;
    std::uint64_t LengthFrames() const;
    // Size of the file in bytes.
    std::uint64_t FileSize() const { return m_fileSize; }

    std::uint64_t PositionBytes() const;
    // Rounds down to a whole frame. BadPosition past the end (the end itself is allowed).
    AudioError SetPositionBytes(std::uint64_t bytes);

    double BytesToSeconds(std::uint64_t bytes) const { return audio::BytesToSeconds(m_info, bytes); }
    std::uint64_t SecondsToBytes(double seconds) const { return audio::SecondsToBytes(m_info, seconds); }

    // Reads up to `bytes` bytes (rounded down to whole frames) and runs the stream's
    // effects on them. Returns the bytes read; 0 when bytes < one frame; -1 at the end
    // of the stream or on a read error (LastError() tells which: Ok at the end).
    std::int64_t GetData(void* buffer, std::size_t bytes);

    // True while samples remain.
    bool Active() const;

    // Effects on the decoded samples (equaliser and DSP of an export).
    EffectChain& Effects() { return *m_effects; }

private:
    DecodeStream() = default;
    StreamInfo m_info;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<EffectChain> m_effects;
    std::unique_ptr<float[]> m_scratch;
    std::uint64_t m_fileSize = 0;
    std::uint64_t m_frame = 0;
    bool m_ended = false;
};

// Facts about a file without keeping it open (for the song's statistics).
struct FileFacts {
    StreamInfo info;
    double seconds = 0.0;
    std::uint64_t fileSize = 0;
};
AudioError ProbeFile(const std::string& path, FileFacts* facts);

// The external converter's input options that give it the limits this layer opens
// local media with: the file protocol only, and only the demuxers of the audio and
// video formats (no playlist pulls in another file).
std::vector<std::string> ConverterInputLimits();

// Once *flag is set (the program ends), FFmpeg gives up whatever open or read it
// is in the middle of, as at its time limit. Null: never.
void SetDecodeAbort(const std::atomic<bool>* flag);

}  // namespace vl4::audio
