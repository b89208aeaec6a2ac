#include "platform/audio/AudioError.h"
#include "platform/audio/AudioTypes.h"

#include <cmath>

namespace vl4::audio {

namespace {
thread_local AudioError t_lastError = AudioError::Ok;
}

AudioError LastError() { return t_lastError; }
void SetLastError(AudioError e) { t_lastError = e; }

const char* ErrorDescription(AudioError e)
{
    switch (e) {
    case AudioError::Ok: return "no error";
    case AudioError::OutOfMemory: return "out of memory";
    case AudioError::FileOpen: return "the file cannot be opened";
    case AudioError::NoDriver: return "no output driver available, or the device is in use";
    case AudioError::BadHandle: return "the stream is not open";
    case AudioError::FormatNotSupported: return "sample format not supported";
    case AudioError::BadPosition: return "position outside the stream";
    case AudioError::NotInitialised: return "the device is not open";
    case AudioError::AlreadyInitialised: return "the device is already open";
    case AudioError::BadParameter: return "invalid parameter";
    case AudioError::No3D: return "no 3D support";
    case AudioError::BadDevice: return "no such device";
    case AudioError::NotPlaying: return "not playing";
    case AudioError::CannotCreate: return "cannot create";
    case AudioError::NotAvailable: return "not available";
    case AudioError::NotDecodeStream: return "not a decode stream";
    case AudioError::UnsupportedFileFormat: return "unsupported file format";
    case AudioError::CodecMissing: return "codec not available";
    case AudioError::StreamEnded: return "the stream has ended";
    case AudioError::Busy: return "busy";
    case AudioError::Protected: return "the file is protected";
    case AudioError::Unknown: break;
    }
    return "unknown error";
}

double BytesToSeconds(const StreamInfo& info, std::uint64_t bytes)
{
    const int bpf = info.BytesPerFrame();
    if (bpf <= 0 || info.sampleRate <= 0) return 0.0;
    return static_cast<double>(bytes / static_cast<std::uint64_t>(bpf)) / info.sampleRate;
}

std::uint64_t SecondsToBytes(const StreamInfo& info, double seconds)
{
    const int bpf = info.BytesPerFrame();
    if (bpf <= 0 || info.sampleRate <= 0 || !(seconds > 0.0)) return 0;
    const double frames = std::floor(seconds * info.sampleRate + 1e-9);
    return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(bpf);
}

}  // namespace vl4::audio
