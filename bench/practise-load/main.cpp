// Practising on a busy machine, heard through SDL's disk driver: a song played on at
// 50 % with the Better quality, then a speed-trained loop, on the real player and
// playback rules. The song never falls silent, so every stretch of digital silence in
// what the device played is a dropout. Last line: dropouts a minute and the worst gap.
#include "OutputMeasure.h"

#include "platform/audio/ThreadPriority.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

using namespace output_measure;

namespace {

// A stretch of silence at least this long is a dropout (the song has none; a seam's
// fades never reach digital zero for more than a few samples).
constexpr double kDropoutMs = 1.0;

struct Gaps {
    int count = 0;
    double worstMs = 0.0;
    double playedSeconds = 0.0;
};

// Silences between the first and the last sound of `out`.
Gaps CountGaps(const std::vector<float>& out) {
    Gaps g;
    std::size_t first = 0, last = out.size();
    while (first < out.size() && out[first] == 0.0f) ++first;
    while (last > first && out[last - 1] == 0.0f) --last;
    g.playedSeconds = static_cast<double>(last - first) / kRate;
    std::size_t run = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (i < last && out[i] == 0.0f) {
            ++run;
            continue;
        }
        const double ms = run * 1000.0 / kRate;
        if (ms >= kDropoutMs) {
            ++g.count;
            g.worstMs = std::max(g.worstMs, ms);
        }
        run = 0;
    }
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const int buffer = argc > 2 ? std::atoi(argv[2]) : 1024;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 60.0;
    constexpr int kBetter = 302;

    Gaps total;
    // Played on at 50 %: two thirds of the time.
    {
        const double songSeconds = seconds * 2.0 / 3.0 / 2.0 + 1.0;
        Session s(folder, buffer, MakeSong(songSeconds), kBetter);
        if (!s.ok) {
            std::printf("no SDL disk driver\n");
            return 1;
        }
        s.rules->SetTempoValue(5000);
        s.PlayFrom(0.0);
        s.Run(seconds * 2.0 / 3.0, [&] { return s.player->GetPositionSeconds() >= songSeconds - 0.5; });
        const Gaps g = CountGaps(s.Finish());
        std::printf("played on at 50 %%: %.1f s, dropouts %d, worst gap ms %.1f\n", g.playedSeconds, g.count, g.worstMs);
        total.count += g.count;
        total.worstMs = std::max(total.worstMs, g.worstMs);
        total.playedSeconds += g.playedSeconds;
    }
    // A speed-trained loop of 2 s from 50 % up to 100 % in steps of 10, for the rest.
    {
        Session s(folder, buffer, MakeSong(6.0), kBetter);
        if (!s.ok) return 1;
        LoopSetup loop{2.0, 4.0};
        loop.stOff = 0;
        loop.stStart = 5000;
        loop.stEnd = 10000;
        loop.stPercent = 1000;
        s.AddLoop(loop);
        s.PlayFrom(2.0);
        s.Run(seconds / 3.0, [&] { return s.player->IsPaused() == 1; });
        const Gaps g = CountGaps(s.Finish());
        std::printf("speed-trained loop: %.1f s, dropouts %d, worst gap ms %.1f\n", g.playedSeconds, g.count, g.worstMs);
        total.count += g.count;
        total.worstMs = std::max(total.worstMs, g.worstMs);
        total.playedSeconds += g.playedSeconds;
    }
    std::printf("device thread: %s; feeder: %s\n", vl4::audio::GrantedTo(vl4::audio::ThreadRole::Device).c_str(),
                vl4::audio::GrantedTo(vl4::audio::ThreadRole::Feeder).c_str());
    const double perMinute = total.playedSeconds > 0 ? total.count * 60.0 / total.playedSeconds : 999.0;
    std::printf("dropouts per minute %.1f, worst gap ms %.1f\n", perMinute, total.worstMs);
    return 0;
}
