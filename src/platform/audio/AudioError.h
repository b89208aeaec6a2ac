#pragma once
// The error codes of the audio layer. The numbers are the ones the program's
// messages print ("Error was: %d - ...", 41 = unsupported format, 1000 = protected),
// so they are fixed; every failure of SDL, libsndfile or FFmpeg maps onto one of them.
#include <string>

namespace vl4::audio {

enum class AudioError : int {
    Ok = 0,
    OutOfMemory = 1,
    FileOpen = 2,            // the file is missing or cannot be read
    NoDriver = 3,            // no output driver, or the device is in use
    BadHandle = 5,           // the object was freed or never opened
    FormatNotSupported = 6,  // sample format / channel count the device or stream cannot take
    BadPosition = 7,         // a position outside the stream
    NotInitialised = 8,      // the device is not open
    AlreadyInitialised = 14,
    BadParameter = 20,
    No3D = 21,
    BadDevice = 23,          // no such device
    NotPlaying = 24,
    CannotCreate = 33,       // a stream, effect or encoder could not be made
    NotAvailable = 37,       // the operation is not available on this object
    NotDecodeStream = 38,    // data reads need a decode stream
    UnsupportedFileFormat = 41,
    CodecMissing = 44,
    StreamEnded = 45,        // data pushed after the end marker
    Busy = 46,
    Protected = 1000,        // the file is encrypted (DRM)
    Unknown = -1,
};

inline int ErrorNumber(AudioError e) { return static_cast<int>(e); }

// The last error of the calling thread, kept by every layer call that fails
// (and reset to Ok by the calls that succeed), for code that asks after the fact.
AudioError LastError();
void SetLastError(AudioError e);

// A short English description, for logs and tests.
const char* ErrorDescription(AudioError e);

}  // namespace vl4::audio
