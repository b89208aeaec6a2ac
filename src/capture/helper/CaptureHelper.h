#pragma once
// What the capture helper vl4-capture and the program that starts it agree on.
// The helper is started with one argument, the name of a network interface
// that is not loopback (the only devices the program captures on); once it is
// open and the helper holds no privilege any more it writes the captured TCP
// packets to its standard output as a capture stream (the libpcap savefile
// format: a 24-byte file header, then per packet a 16-byte record header and
// the captured bytes). When it cannot capture it writes nothing there and ends
// with one of the codes below.

namespace vl4::capture {

inline constexpr const char* kHelperName = "vl4-capture";
// The filter the helper applies itself; nobody else chooses it.
inline constexpr const char* kHelperFilter = "tcp";
inline constexpr int kHelperSnapLength = 65535;

enum HelperExit : int {
    kHelperDone = 0,          // the traffic or the replayed file ended, or the reader went away
    kHelperUsage = 2,         // arguments other than one device name
    kHelperNoDevice = 3,      // no local capture device of that name
    kHelperNoPermission = 4,  // the helper lacks CAP_NET_RAW
    kHelperOpenFailed = 5,    // the device or the filter could not be set up
    kHelperPrivilege = 6,     // the privileges could not be dropped: nothing was captured
    kHelperWriteFailed = 7,   // the capture stream could not be written
    kHelperRefused = 8,       // loopback or a pseudo-device ("any", nflog, usbmon...): other users' traffic
};

}  // namespace vl4::capture
