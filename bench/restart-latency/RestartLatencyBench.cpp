// Time from a Play(position) restart of a playing song at Best quality to the first
// processed frame queued for the device, over 20 restarts at spread positions (the
// way a loop or a tempo change restarts the player). Last line: "restart ms T" (median).
#include "engine/TimeStretchPlayer.h"
#include "platform/audio/FakeAudioDevice.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    // The process id keeps benches that run at the same time from writing each other's song.
    const std::string path = folder + "/vl4-restart-" + std::to_string(getpid()) + ".wav";
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f) return 1;
        std::vector<float> block(44100 * 2);
        for (int s = 0; s < 60; ++s) {
            for (int i = 0; i < 44100; ++i) {
                // Time counts from the song's start and not from the block's, so the sines run on
                // without a jump from one second to the next.
                const double t = (static_cast<double>(s) * 44100 + i) / 44100.0;
                // The two amplitudes add up to at most 0.5, so the 16-bit file can't clip.
                const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 196 * t) + 0.2 * std::sin(2 * M_PI * 587 * t));
                block[2 * i] = v;
                block[2 * i + 1] = v * 0.7f;
            }
            sf_writef_float(f, block.data(), 44100);
        }
        sf_close(f);
    }
    // Declared outside the player's block because the player keeps using it until it is destroyed.
    vl4::audio::FakeAudioDevice device;
    device.Init();
    std::vector<double> ms, playMs;
    {
        CTimeStretchPlayer player(nullptr, &device);
        if (player.Open(path, 303, 200, 0) != 0) return 1;
        player.SetProcessingOptions(303, 200);
        player.SetVolume(1.0f);
        player.SetTempo(80);
        player.SetPitch(2, 0);
        player.Play(0);
        const std::uint64_t frameBytes = 8;
        for (int i = 0; i < 21; ++i) {
            // Let it play a little, as a song does between restarts.
            for (int k = 0; k < 20; ++k) {
                // The device moves on only once 4,096 bytes are queued. The feeder check ends the
                // wait when no more data will come.
                while (player.OutputStream()->QueuedBytes() < 1024 * 4 && !player.FeederFinished())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                device.Advance(1024);
                device.ClearOutput();
            }
            // Whole seconds from 2 to 51 plus 1,234 frames a round, so the starts are spread and
            // stay inside the 60 s song. Round 1 starts at 9 s + 1,234 frames = 398,134 frames, or
            // byte 3,185,072.
            const std::uint64_t pos = (static_cast<std::uint64_t>(44100) * (2 + (i * 7) % 50) + i * 1234) * frameBytes;
            const auto t0 = std::chrono::steady_clock::now();
            player.m_seeking = 1;
            player.Play(pos);
            // The flag is up only while Play runs; the wait for the first frame below goes on with
            // it cleared.
            player.m_seeking = 0;
            const double tPlay = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            playMs.push_back(tPlay);
            // Polls every 50 microseconds, which limits how finely the time is measured. The count
            // has to be zero again after Play, or the loop would end at once.
            while (player.GetRenderedFrames() == 0 && !player.FeederFinished())
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (i > 0) ms.push_back(t);  // the first restart warms the caches
        }
    }
    // The player's block has closed by now, so nothing of the player still uses the file.
    std::remove(path.c_str());
    std::sort(playMs.begin(), playMs.end());
    // These times include the warming round, so there are 21 and index 10 is the true middle.
    std::printf("of which in Play (the UI thread): median %.1f ms, max %.1f ms\n", playMs[playMs.size() / 2], playMs.back());
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("restarts %zu: min %.1f ms, max %.1f ms\n", sorted.size(), sorted.front(), sorted.back());
    // With 20 values the median is the mean of the 10th and 11th.
    const double median = (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2.0;
    std::printf("restart ms %.1f\n", median);
    return 0;
}
