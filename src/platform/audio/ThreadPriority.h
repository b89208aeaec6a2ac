#pragma once
// Scheduling for the threads that keep the sound going: the device's callback thread
// and the player's feeder. Each asks, from the thread itself, for real-time priority
// the way desktop audio clients do: through the RealtimeKit service on the system bus
// (with RLIMIT_RTTIME lowered to what the service demands), else directly
// (SCHED_FIFO, where the process may), else for a raised nice value as far as it is
// allowed; when none is granted the thread carries on as it was.
//
// A real-time thread must block regularly (waiting for room or for the device): the
// kernel ends a process whose real-time thread runs on past RLIMIT_RTTIME.
#include <string>

namespace vl4::audio {

enum class ThreadRole {
    Device,  // the device callback: short, periodic work
    Feeder,  // renders ahead of the device in chunks
};

enum class PriorityGranted {
    Realtime,    // SCHED_FIFO (through the service or directly)
    HighNice,    // a raised nice value
    Unchanged,
};

// Asks for the role's priority for the calling thread. Never throws; may take a few
// milliseconds (a round trip on the system bus), so call it once, at the thread's start.
PriorityGranted RaiseThisThread(ThreadRole role);

// What the last call for the role was granted and how, for benchmarks and logs:
// "realtime through rtkit", "realtime (SCHED_FIFO)", "nice -11 through rtkit",
// "nice -11", "unchanged"; "" before the first call.
std::string GrantedTo(ThreadRole role);

// True when the calling thread runs under a real-time policy.
bool ThisThreadIsRealtime();

// Real-time priorities asked for (1-99) and the nice value of the fallback.
inline constexpr int kDevicePriority = 20;
inline constexpr int kFeederPriority = 10;
inline constexpr int kFeederNice = -11;
inline constexpr int kDeviceNice = -15;

}  // namespace vl4::audio
