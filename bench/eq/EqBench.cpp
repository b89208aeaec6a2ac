// Equaliser (31 bands on both channels, every band active) and vocal reduction
// on 1024-frame stereo blocks at 44,100 Hz. The last line gives the equaliser's
// speed as a multiple of real time.
#include "platform/audio/Effects.h"
#include "tools/EqBands.h"
#include "tools/EqChainTarget.h"
#include "tools/VocalReduction.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kFrames = 1024;
constexpr double kRate = 44100.0;

// The equaliser's stages on a stream's effect chain, as playback runs them.
struct BusyEq {
    BusyEq() : chain(2, static_cast<int>(kRate)), target(&chain) {
        CEqSettings eq;
        eq.Init(2);
        for (int i = 2; i < 64; ++i) eq.Set(i, (i % 7) - 3.5f);
        target.SetStages(EqStagesFor(eq));
    }
    void Process(float* buf, std::size_t frames, int) { chain.Process(buf, frames); }
    vl4::audio::EffectChain chain;
    CEqChainTarget target;
};

std::vector<float> Noise() {
    std::vector<float> buf(kFrames * 2);
    unsigned x = 12345;
    for (auto& v : buf) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<float>((x >> 8) & 0xFFFF) / 65536.0f - 0.5f;
    }
    return buf;
}

void BM_Eq31Stereo(benchmark::State& state) {
    BusyEq p;
    auto buf = Noise();
    for (auto _ : state) {
        p.Process(buf.data(), kFrames, 2);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_Eq31Stereo);

void BM_VocalPcm16(benchmark::State& state) {
    std::vector<std::int16_t> buf(kFrames * 2, 1000);
    for (auto _ : state) {
        VocalReducePcm16(buf.data(), buf.size(), 128);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_VocalPcm16);

double RealTimeFactor() {
    BusyEq p;
    auto buf = Noise();
    const int blocks = 2000;  // about 46 s of audio
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i) p.Process(buf.data(), kFrames, 2);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buf.data());
    return (blocks * kFrames / kRate) / secs;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("eq 31 bands x 2 channels at 44100 Hz: %.0f x real time\n", RealTimeFactor());
    return 0;
}
