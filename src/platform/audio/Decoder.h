#pragma once
// Internal: a file decoder delivering interleaved float frames at the file's rate.
#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vl4::audio {

// Local files only: the file protocol and the demuxers of the audio and video formats
// we open. Playlists (a short text file named .mp3 or .mp4 can look like one) would
// pull in other files, and network demuxers would wait on sources that never come.
inline constexpr const char* kLocalProtocols = "file";
inline constexpr const char* kLocalDemuxers =
    "wav,w64,aiff,mp3,aac,mov,asf,ogg,flac,avi,mpeg,mpegts,flv,rm,matroska";

// True once the flag given to SetDecodeAbort is set.
bool DecodeAborted();

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual const StreamInfo& Info() const = 0;
    // Frames of the whole stream; 0 when unknown.
    virtual std::uint64_t LengthFrames() const = 0;
    // Reads up to `frames` frames; 0 at the end. Sets *failed on a read error.
    virtual std::size_t Read(float* out, std::size_t frames, bool* failed) = 0;
    // Positions the next Read at `frame` exactly.
    virtual bool Seek(std::uint64_t frame) = 0;
    // Decodes the whole stream once so that the length is exact (compressed files).
    virtual void Prescan() {}
};

std::unique_ptr<Decoder> OpenSndfileDecoder(const std::string& path, AudioError* error);
std::unique_ptr<Decoder> OpenFfmpegDecoder(const std::string& path, AudioError* error);
// An audio CD track named by a CD track path (see platform/cd/CdDisc.h); *fileSize
// is the track's size in bytes of 16-bit stereo.
bool IsCdTrackPath(const std::string& path);
std::unique_ptr<Decoder> OpenCdTrackDecoder(const std::string& path, AudioError* error, std::uint64_t* fileSize);

// Opens with the decoder that suits the file: a CD track path through the CD layer,
// libsndfile for WAV / AIFF / FLAC / OGG (and the other PCM containers it knows),
// FFmpeg for everything else.
std::unique_ptr<Decoder> OpenDecoder(const std::string& path, AudioError* error, std::uint64_t* fileSize);

}  // namespace vl4::audio
