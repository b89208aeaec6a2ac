// vl4-capture DEVICE: captures the TCP traffic of one local network device and
// writes it to standard output as a capture stream (see CaptureHelper.h).
//
// This is the only program of the system that is given a capability (CAP_NET_RAW,
// with setcap). It therefore trusts nothing from its caller: the environment is
// dropped before anything reads it, no other descriptor than the standard ones
// stays open, the only input is a device name that libpcap lists as a local
// device and the kernel knows as a network interface other than loopback, and
// the filter is fixed here. (Loopback and libpcap's pseudo-devices: "any",
// nflog, nfqueue, usbmon, D-Bus, Bluetooth monitors, would show every local
// user's traffic to whoever runs the helper; the program never uses them.) It
// keeps CAP_NET_RAW only until the device is open and holds no capability at
// all while it reads packets.
//
// "--replay FILE" streams a capture file through the same filter and writer,
// with every capability dropped before the file is opened (used by tests).
#include <linux/capability.h>
#include <net/if.h>
#include <poll.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CaptureHelper.h"

using namespace vl4::capture;

namespace {

[[noreturn]] void Fail(int code, const char* what, const char* detail = "") {
    std::fprintf(stderr, "%s: %s%s%s\n", kHelperName, what, *detail ? ": " : "", detail);
    std::_Exit(code);
}

// Keeps only the capabilities of `mask` (bits by CAP_ number) in the effective
// and permitted sets, none inheritable or ambient; true when that holds afterwards.
bool KeepCapabilities(std::uint64_t mask) {
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        const auto part = static_cast<std::uint32_t>(mask >> (32 * i));
        data[i].effective &= part;
        data[i].permitted &= part;
        data[i].inheritable = 0;
    }
    if (::syscall(SYS_capset, &header, data) != 0) return false;
    __user_cap_data_struct now[2] = {};
    if (::syscall(SYS_capget, &header, now) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        const auto part = static_cast<std::uint32_t>(mask >> (32 * i));
        if ((now[i].effective & ~part) || (now[i].permitted & ~part) || now[i].inheritable) return false;
    }
    return true;
}

// A name as network devices are named: 1 to 15 letters, digits, ".", "_" or "-",
// not beginning with "-". Anything else (a path, a remote source, an option) is refused.
bool PlainDeviceName(const char* name) {
    const std::size_t n = std::strlen(name);
    if (n == 0 || n > 15 || name[0] == '-') return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = name[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

enum class DeviceKind { Missing, Refused, Network };

// What the device is: not listed by libpcap; loopback or a pseudo-device
// (libpcap's loopback flag, no kernel network interface of that name, or the
// kernel's loopback flag); else a network interface.
DeviceKind KindOfDevice(const char* name) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* all = nullptr;
    if (pcap_findalldevs(&all, error) != 0) Fail(kHelperOpenFailed, "cannot list the devices", error);
    const pcap_if_t* found = nullptr;
    for (const pcap_if_t* d = all; d && !found; d = d->next)
        if (d->name && std::strcmp(d->name, name) == 0) found = d;
    const bool listed = found != nullptr;
    const bool loopback = found && (found->flags & PCAP_IF_LOOPBACK);
    pcap_freealldevs(all);
    if (!listed) return DeviceKind::Missing;
    if (loopback || ::if_nametoindex(name) == 0) return DeviceKind::Refused;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return DeviceKind::Refused;
    ifreq request{};
    std::memcpy(request.ifr_name, name, std::strlen(name));  // at most 15 bytes (PlainDeviceName)
    const bool asked = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
    ::close(s);
    if (!asked || (request.ifr_flags & IFF_LOOPBACK)) return DeviceKind::Refused;
    return DeviceKind::Network;
}

pcap_t* OpenDevice(const char* name) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* h = pcap_create(name, error);
    if (!h) Fail(kHelperOpenFailed, "cannot open the device", error);
    pcap_set_snaplen(h, kHelperSnapLength);
    pcap_set_promisc(h, 0);
    pcap_set_timeout(h, 1000);
    const int status = pcap_activate(h);
    if (status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_PROMISC_PERM_DENIED)
        Fail(kHelperNoPermission, "no permission to capture (CAP_NET_RAW)", pcap_geterr(h));
    if (status == PCAP_ERROR_NO_SUCH_DEVICE) Fail(kHelperNoDevice, "no such device", name);
    if (status < 0) Fail(kHelperOpenFailed, "cannot open the device", pcap_geterr(h));
    return h;
}

void SetFilter(pcap_t* h) {
    bpf_program program{};
    if (pcap_compile(h, &program, kHelperFilter, 1, PCAP_NETMASK_UNKNOWN) != 0 || pcap_setfilter(h, &program) != 0)
        Fail(kHelperOpenFailed, "cannot set the filter", pcap_geterr(h));
    pcap_freecode(&program);
}

void WritePacket(u_char* dumper, const pcap_pkthdr* header, const u_char* bytes) {
    pcap_dump(dumper, header, bytes);
}

// Hands every packet on until the traffic ends, the reader goes away or the
// program that started this one ends.
int Stream(pcap_t* h, bool live) {
    // Large writes into the pipe; a live capture flushes after each batch anyway.
    static char buffer[1 << 18];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    pcap_dumper_t* out = pcap_dump_fopen(h, stdout);
    if (!out || std::fflush(stdout) != 0) Fail(kHelperWriteFailed, "cannot write the capture stream");
    const pid_t parent = ::getppid();
    int fd = -1;
    if (live) {
        char error[PCAP_ERRBUF_SIZE] = {};
        if (pcap_setnonblock(h, 1, error) != 0) Fail(kHelperOpenFailed, "cannot read without waiting", error);
        fd = pcap_get_selectable_fd(h);
    }
    for (;;) {
        if (live) {
            // Wakes once a second at least, so that the end of the reader is noticed on a quiet link too.
            pollfd fds[2] = {{fd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
            if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return kHelperOpenFailed;
            if (fds[1].revents & (POLLERR | POLLHUP)) return kHelperDone;
            if (::getppid() != parent) return kHelperDone;
        }
        const int n = pcap_dispatch(h, -1, WritePacket, reinterpret_cast<u_char*>(out));
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kHelperDone;  // the reader went away
        if (n < 0) return live ? kHelperOpenFailed : kHelperDone;
        if (n == 0 && !live) return kHelperDone;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing below may depend on what the caller put in the environment or left open.
    ::clearenv();
    ::close_range(3, ~0U, 0);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::signal(SIGPIPE, SIG_IGN);
    if (::chdir("/") != 0) Fail(kHelperOpenFailed, "cannot change to /");

    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0 && argv[2][0] != '\0') {
        if (!KeepCapabilities(0)) Fail(kHelperPrivilege, "cannot drop the capabilities");
        char error[PCAP_ERRBUF_SIZE] = {};
        pcap_t* h = pcap_open_offline(argv[2], error);
        if (!h) Fail(kHelperOpenFailed, "cannot read the capture file", error);
        SetFilter(h);
        const int code = Stream(h, false);
        pcap_close(h);
        return code;
    }
    if (argc != 2 || !PlainDeviceName(argv[1]))
        Fail(kHelperUsage, "usage: vl4-capture DEVICE (a local network device's name)");

    if (!KeepCapabilities(std::uint64_t{1} << CAP_NET_RAW)) Fail(kHelperPrivilege, "cannot drop the capabilities");
    const DeviceKind kind = KindOfDevice(argv[1]);
    if (kind == DeviceKind::Missing) Fail(kHelperNoDevice, "no such device", argv[1]);
    if (kind == DeviceKind::Refused)
        Fail(kHelperRefused, "not captured: loopback or a pseudo-device, whose traffic is other users' too", argv[1]);
    pcap_t* h = OpenDevice(argv[1]);
    SetFilter(h);
    // The device is open: from here on the helper holds no privilege at all.
    if (!KeepCapabilities(0)) Fail(kHelperPrivilege, "cannot drop the capabilities");
    const int code = Stream(h, true);
    pcap_close(h);
    return code;
}
