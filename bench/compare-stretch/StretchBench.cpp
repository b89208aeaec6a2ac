// Stretches a sound file through the time-stretch engine and writes the result:
//   vl4-stretch-bench [--quality 300..303] [--mode 200|206] [--tempo PERCENT]
//                     [--semitones S] [--formant F] INPUT OUTPUT
// The source is streamed through the engine's read callback; the output has the
// input's rate, channels and sample format. Prints the seconds spent to stderr.
#include "platform/stretch/StretchEngine.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vl4::stretch;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: vl4-stretch-bench [--quality 300..303] [--mode 200|206] [--tempo PERCENT]\n"
                 "                         [--semitones S] [--formant F] INPUT OUTPUT\n");
    return 2;
}

// Accepts only a finite number that fills the whole argument: "12x", an empty text and "nan" are
// all refused. The value is overwritten even when the result is false, so callers must stop then,
// as main does.
bool ParseDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end && *end == '\0' && end != text && std::isfinite(value);
}

}  // namespace

int main(int argc, char** argv) {
    double quality = kQualityBest, mode = kModePerformance, tempo = 100.0, semitones = 0.0, formant = 1.0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Known options point this at their variable and share the value parsing below. Other
        // words starting with two dashes are refused, and everything else counts as a file name.
        double* target = nullptr;
        if (arg == "--quality") target = &quality;
        else if (arg == "--mode") target = &mode;
        else if (arg == "--tempo") target = &tempo;
        else if (arg == "--semitones") target = &semitones;
        else if (arg == "--formant") target = &formant;
        else if (arg.rfind("--", 0) == 0) return Usage();
        else files.push_back(arg);
        if (target) {
            if (i + 1 >= argc || !ParseDouble(argv[++i], *target)) return Usage();
        }
    }
    // Only tempo and semitones are checked here. Quality and mode are cut to whole numbers later
    // and handed to CreateStretchEngine, whose empty result is reported as unsupported options.
    if (files.size() != 2 || tempo < 10.0 || tempo > 400.0 || std::fabs(semitones) > 24.0) return Usage();

    SF_INFO inInfo{};
    SNDFILE* in = sf_open(files[0].c_str(), SFM_READ, &inInfo);
    if (!in) {
        std::fprintf(stderr, "vl4-stretch-bench: cannot open %s: %s\n", files[0].c_str(), sf_strerror(nullptr));
        return 1;
    }
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    // The format covers the container as well as the sample type, so the output's file name
    // extension does not choose the file type.
    outInfo.format = inInfo.format;
    SNDFILE* out = sf_open(files[1].c_str(), SFM_WRITE, &outInfo);
    if (!out) {
        std::fprintf(stderr, "vl4-stretch-bench: cannot create %s: %s\n", files[1].c_str(), sf_strerror(nullptr));
        sf_close(in);
        return 1;
    }

    EngineSetup setup;
    setup.quality = static_cast<int>(quality);
    setup.playMode = static_cast<int>(mode);
    setup.channels = inInfo.channels;
    setup.sampleRate = inInfo.samplerate;
    // The engine pulls its input through this callback, so the input file must stay open until the
    // last Process call. Lengths are in frames, not samples, and 0 tells it that the file has
    // ended.
    setup.read = [in](float* buffer, long frames) -> long { return static_cast<long>(sf_readf_float(in, buffer, frames)); };
    auto engine = CreateStretchEngine(setup);
    if (!engine) {
        std::fprintf(stderr, "vl4-stretch-bench: the engine cannot handle this file or these options\n");
        sf_close(in);
        sf_close(out);
        return 1;
    }
    // Twelve semitones double the pitch: 12 gives 2.0, -12 gives 0.5 and 0 gives 1.0.
    const double pitch = std::pow(2.0, semitones / 12.0);
    engine->SetParam(kParamPitchFactor, pitch);
    // The engine takes a duration factor, the inverse of tempo: 50 percent gives 2.0, twice the
    // length, and the allowed 10 to 400 percent gives 10.0 down to 0.25.
    engine->SetParam(kParamTimeFactor, 100.0 / tempo);
    engine->SetParam(kParamFormantFactor, formant);

    // Opening the files and creating the engine are not timed, but reading and writing are, as
    // both happen inside the loop.
    const auto start = std::chrono::steady_clock::now();
    constexpr long kBlock = 16384;
    // Samples are interleaved, so the buffer holds a block of frames times the channels: 32768
    // floats for stereo.
    std::vector<float> buffer(static_cast<size_t>(kBlock) * inInfo.channels);
    long long total = 0;
    for (long got; (got = engine->Process(buffer.data(), kBlock)) > 0;) {
        if (sf_writef_float(out, buffer.data(), got) != got) {
            std::fprintf(stderr, "vl4-stretch-bench: write failed: %s\n", sf_strerror(out));
            sf_close(in);
            sf_close(out);
            return 1;
        }
        total += got;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sf_close(in);
    sf_close(out);
    std::fprintf(stderr, "%s: %lld frames in, %lld frames out, %.3f s\n", engine->VersionText().c_str(),
                 static_cast<long long>(inInfo.frames), total, seconds);
    return 0;
}
