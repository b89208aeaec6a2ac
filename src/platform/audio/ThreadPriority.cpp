/*
 * Raises the calling thread's scheduling by trying a ladder of means, strongest first, and
 * stopping at the first that works. Requests to the RealtimeKit service go over a short-lived bus
 * connection; direct system calls follow when the bus is skipped or its requests fail. An atomic
 * flag shared by all threads remembers that the service could not be reached, and a mutex guards
 * the per-role text that tells how the last attempt ended.
 */
#include "platform/audio/ThreadPriority.h"

#include <dbus/dbus.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vl4::audio {

namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
// Applies to each call separately, so one attempt that makes several calls can wait longer in
// total.
constexpr int kBusTimeoutMs = 300;

// Whether the service answered before: 0 not asked yet, 1 it granted, 2 no bus or no
// service (not asked again: every new thread would wait for the same failure).
std::atomic<int> g_service{0};
std::mutex g_grantLock;
// Index 0 is the device role, 1 the feeder; guarded by g_grantLock.
std::string g_granted[2];

void Record(ThreadRole role, std::string text) {
    std::lock_guard<std::mutex> lock(g_grantLock);
    g_granted[role == ThreadRole::Device ? 0 : 1] = std::move(text);
}

// A private connection to the system bus for the length of one request (none when
// there is no bus, which is quick to find out).
class SystemBus {
public:
    SystemBus() {
        DBusError err;
        dbus_error_init(&err);
        m_conn = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
        // The error text is not needed: a null connection already tells that there is no bus.
        dbus_error_free(&err);
        // libdbus by default ends the process when a bus connection drops; losing the bus must not
        // stop the program.
        if (m_conn) dbus_connection_set_exit_on_disconnect(m_conn, FALSE);
    }
    ~SystemBus() {
        if (!m_conn) return;
        // A private connection has to be closed before its last reference is released; libdbus
        // does not do it on unref.
        dbus_connection_close(m_conn);
        dbus_connection_unref(m_conn);
    }
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;
    explicit operator bool() const { return m_conn != nullptr; }

    // A property of the service as a 64-bit integer (its int32 and int64 properties).
    bool Property(const char* name, std::int64_t* value) {
        DBusMessage* m = dbus_message_new_method_call(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        if (!m) return false;
        const char* iface = kService;
        dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        // Call releases m whatever happens, so only the reply is left to free.
        DBusMessage* reply = Call(m);
        if (!reply) return false;
        bool ok = false;
        DBusMessageIter it, variant;
        // Properties.Get wraps its result in a variant, so the number sits one level down. Any
        // other type gives false and leaves *value untouched.
        if (dbus_message_iter_init(reply, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&it, &variant);
            const int type = dbus_message_iter_get_arg_type(&variant);
            if (type == DBUS_TYPE_INT32) {
                dbus_int32_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                *value = v;
                ok = true;
            } else if (type == DBUS_TYPE_INT64) {
                dbus_int64_t v = 0;
                dbus_message_iter_get_basic(&variant, &v);
                *value = v;
                ok = true;
            }
        }
        dbus_message_unref(reply);
        return ok;
    }

    bool MakeRealtime(std::uint64_t tid, std::uint32_t priority) {
        DBusMessage* m = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadRealtime");
        if (!m) return false;
        dbus_uint64_t t = tid;
        dbus_uint32_t p = priority;
        dbus_message_append_args(m, DBUS_TYPE_UINT64, &t, DBUS_TYPE_UINT32, &p, DBUS_TYPE_INVALID);
        // The reply carries nothing of interest; its arrival alone means the request was granted.
        return Done(Call(m));
    }

    bool MakeHighPriority(std::uint64_t tid, std::int32_t nice) {
        DBusMessage* m = dbus_message_new_method_call(kService, kPath, kService, "MakeThreadHighPriority");
        if (!m) return false;
        dbus_uint64_t t = tid;
        dbus_int32_t n = nice;
        dbus_message_append_args(m, DBUS_TYPE_UINT64, &t, DBUS_TYPE_INT32, &n, DBUS_TYPE_INVALID);
        return Done(Call(m));
    }

private:
    // Consumes the message and returns a reply that the caller must unref. An error reply or a
    // timeout gives null, which is what lets Done treat any reply as success. Needs a live
    // connection, so callers test the bus first.
    DBusMessage* Call(DBusMessage* m) {
        DBusError err;
        dbus_error_init(&err);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_conn, m, kBusTimeoutMs, &err);
        dbus_message_unref(m);
        dbus_error_free(&err);
        return reply;
    }
    static bool Done(DBusMessage* reply) {
        if (!reply) return false;
        dbus_message_unref(reply);
        return true;
    }
    DBusConnection* m_conn = nullptr;
};

// The kernel's thread id, not the pthread_t: the service and setpriority identify a thread by it.
std::uint64_t ThreadId() { return static_cast<std::uint64_t>(syscall(SYS_gettid)); }

// The service only grants real-time to a process whose RLIMIT_RTTIME is at most its
// maximum, so that a runaway thread is stopped.
bool LimitRtTime(std::int64_t maxUsec) {
    if (maxUsec <= 0) return false;
    rlimit lim{};
    if (getrlimit(RLIMIT_RTTIME, &lim) != 0) return false;
    const auto want = static_cast<rlim_t>(maxUsec);
    // A hard limit within the maximum already satisfies the service, so it is left alone.
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= want && lim.rlim_cur <= want) return true;
    // Both limits come down together: with an unlimited hard limit and a maximum of 200000, both
    // become 200000. This affects the whole process, and without privilege the hard limit cannot
    // be raised again, even if the request that follows is refused.
    lim.rlim_cur = lim.rlim_max = std::min<rlim_t>(want, lim.rlim_max);
    return setrlimit(RLIMIT_RTTIME, &lim) == 0;
}

bool DirectRealtime(int priority) {
    sched_param sp{};
    // Keeps the value within what the system accepts for SCHED_FIFO, 1 to 99 on Linux.
    sp.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    // Children started from this thread (helper programs) go back to the normal policy.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &sp) == 0;
}

// The lowest nice value from `nice` up to 0 that the process may take; 0 when none.
int RaiseNice(int nice) {
    const auto tid = static_cast<id_t>(ThreadId());
    const int now = getpriority(PRIO_PROCESS, tid);
    // Steps from the strongest value towards weaker ones and stops short of the current one, so it
    // never makes the thread worse off. From -11 with the thread at -5, it tries -11 to -6.
    for (int n = nice; n < std::min(now, 0); ++n)
        if (setpriority(PRIO_PROCESS, tid, n) == 0) return n;
    return 0;
}

}  // namespace

bool ThisThreadIsRealtime() {
    int policy = 0;
    sched_param sp{};
    // An unreadable policy counts as not real-time, so RaiseThisThread goes on to ask.
    if (pthread_getschedparam(pthread_self(), &policy, &sp) != 0) return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

PriorityGranted RaiseThisThread(ThreadRole role) {
    const int priority = role == ThreadRole::Device ? kDevicePriority : kFeederPriority;
    const int nice = role == ThreadRole::Device ? kDeviceNice : kFeederNice;
    if (ThisThreadIsRealtime()) {
        Record(role, "realtime (already)");
        return PriorityGranted::Realtime;
    }
    if (g_service.load() != 2) {
        SystemBus bus;
        std::int64_t maxPriority = 0;
        // The test of bus comes first because Property must not run without a connection. A
        // failure here stores 2, which the next check reads to leave the service alone.
        if (!bus || !bus.Property("MaxRealtimePriority", &maxPriority)) g_service = 2;
        if (g_service.load() != 2) {
            std::int64_t rtTime = 0, minNice = 0;
            // The order matters: read the service's maximum, lower the limit to it, then ask,
            // since the service checks the limit at the request. The priority is capped too: 20
            // with a maximum of 15 asks for 15.
            if (bus.Property("RTTimeUSecMax", &rtTime) &&
                LimitRtTime(rtTime) &&
                bus.MakeRealtime(ThreadId(), static_cast<std::uint32_t>(std::min<std::int64_t>(priority, maxPriority)))) {
                g_service = 1;
                Record(role, "realtime through rtkit");
                return PriorityGranted::Realtime;
            }
            // Tried before the service's nice level, because real-time by any route ranks above a
            // raised nice value.
            if (DirectRealtime(priority)) {
                Record(role, "realtime (SCHED_FIFO)");
                return PriorityGranted::Realtime;
            }
            // Lower nice is stronger, so the larger value stays within the service's bound: -15
            // with a minimum of -11 gives -11. If the bound cannot be read, the role's own value
            // is asked for.
            const int n = bus.Property("MinNiceLevel", &minNice) ? std::max<int>(nice, static_cast<int>(minNice)) : nice;
            if (bus.MakeHighPriority(ThreadId(), n)) {
                Record(role, "nice " + std::to_string(n) + " through rtkit");
                return PriorityGranted::HighNice;
            }
        }
    }
    // Reached when the bus was skipped or when the service's requests failed; from here on only
    // direct system calls are used.
    if (DirectRealtime(priority)) {
        Record(role, "realtime (SCHED_FIFO)");
        return PriorityGranted::Realtime;
    }
    // RaiseNice returns 0 for no success, so only a negative value counts as granted.
    if (const int n = RaiseNice(nice); n < 0) {
        Record(role, "nice " + std::to_string(n));
        return PriorityGranted::HighNice;
    }
    Record(role, "unchanged");
    return PriorityGranted::Unchanged;
}

std::string GrantedTo(ThreadRole role) {
    // The text is copied under the lock, as another thread may be recording its result at the same
    // moment.
    std::lock_guard<std::mutex> lock(g_grantLock);
    return g_granted[role == ThreadRole::Device ? 0 : 1];
}

}  // namespace vl4::audio
