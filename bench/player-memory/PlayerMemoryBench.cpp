// Peak resident memory while the song player plays a 10-minute stereo song at 10 %
// tempo for 60 s of device time on the fake device (Best quality, Rubber Band).
// Last line: "player peak MB M".
#include "engine/TimeStretchPlayer.h"
#include "platform/audio/FakeAudioDevice.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Reads the kernel's high-water mark for this process, given in kB, so "VmHWM: 20480 kB" returns
// 20.0. The mark covers the whole process and does not drop when memory is freed. Returns 0 when
// the file or the line is absent.
double PeakResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

// Writes one second at a time through a single reused block, so the song's length does not add to
// the peak measured later. False means the file could not be opened; the result of each write is
// not checked.
bool WriteSong(const std::string& path, int seconds) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> block(44100 * 2);
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < 44100; ++i) {
            // Time counts from the start of the song, not of the block, so the tones run on
            // without a step at each second.
            const double t = (static_cast<double>(s) * 44100 + i) / 44100.0;
            // The two tones add up to at most 0.5, well clear of clipping; the second swells twice
            // a second.
            const double v = 0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 331 * t) *
                                                                     (0.5 + 0.5 * std::sin(2 * M_PI * 2 * t));
            block[2 * i] = static_cast<float>(v);
            block[2 * i + 1] = static_cast<float>(-v);
        }
        sf_writef_float(f, block.data(), 44100);
    }
    sf_close(f);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    // The process id keeps runs at the same time from sharing a song file.
    const std::string path = folder + "/vl4-player-memory-" + std::to_string(getpid()) + ".wav";
    if (!WriteSong(path, 600)) {
        std::fprintf(stderr, "player-memory: cannot write %s\n", path.c_str());
        return 1;
    }
    // Taken after the song is written, so it includes what that cost.
    const double baseline = PeakResidentMb();
    vl4::audio::FakeAudioDevice device;
    device.Init();
    double peak = 0.0;
    {
        // The inner block destroys the player before the song is removed and before the device it
        // points to.
        CTimeStretchPlayer player(nullptr, &device);
        if (player.Open(path, 303, 200, 0) != 0) {
            std::fprintf(stderr, "player-memory: cannot open the song\n");
            std::remove(path.c_str());
            return 1;
        }
        player.SetProcessingOptions(303, 200);
        player.SetVolume(1.0f);
        player.SetTempo(10);
        const auto t0 = std::chrono::steady_clock::now();
        player.Play(0);
        auto* out = player.OutputStream();
        const std::size_t step = 1024;
        // In frames: 2,646,000, which takes 2584 steps of 1024.
        const std::size_t total = 44100 * 60;
        std::size_t stalls = 0;
        for (std::size_t done = 0; done < total; done += step) {
            // Like a device: wait (a little) for the feeder to have the block ready.
            for (int i = 0; i < 2000 && out->QueuedBytes() < step * 4; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            // Still short after 2000 sleeps, at least a second: count it and advance anyway, so a
            // slow feeder cannot hang the run.
            if (out->QueuedBytes() < step * 4) ++stalls;
            device.Advance(step);
            device.ClearOutput();
        }
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The whole process's peak, baseline included.
        peak = PeakResidentMb();
        std::printf("played 60 s of output (%.1f s of the song) in %.1f s wall, %zu short blocks\n",
                    player.GetPositionSeconds(), secs, stalls);
        std::printf("output queue %.2f MB, peak before the player %.1f MB\n",
                    static_cast<double>(out->CapacityBytes()) / 1048576.0, baseline);
    }
    std::remove(path.c_str());
    std::printf("player peak MB %.1f\n", peak);
    return 0;
}
