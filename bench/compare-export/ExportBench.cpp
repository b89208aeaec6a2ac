// Exports a whole song through the export run that the main program uses:
//   vl4-export-bench [--quality 300..303] [--tempo PERCENT] [--semitones S] [--kbps K] INPUT OUTPUT
// The output format follows OUTPUT's extension (MP3 at K kbps, at the song's rate
// and channels). Prints the seconds spent to stderr.
#include "songfiles/ExportRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace vl4::songexport;
    double quality = 303, tempo = 100, semitones = 0, kbps = 192;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double* target = arg == "--quality" ? &quality : arg == "--tempo" ? &tempo
                        : arg == "--semitones" ? &semitones : arg == "--kbps" ? &kbps : nullptr;
        if (target && i + 1 < argc) *target = std::atof(argv[++i]);
        else if (arg.rfind("--", 0) == 0) files.clear(), i = argc;
        else files.push_back(arg);
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: vl4-export-bench [--quality Q] [--tempo P] [--semitones S] [--kbps K] IN OUT\n");
        return 2;
    }
    ExportJob job;
    job.sourceWav = files[0];
    job.outputPath = files[1];
    job.song.tempo = static_cast<int>(std::lround(tempo * 100));
    job.song.pitchCents = static_cast<int>(std::lround(semitones * 100));
    job.stretch.quality = static_cast<int>(quality);
    job.writer.format = vl4::encode::FormatForPath(files[1]);
    job.writer.mp3.kbps = static_cast<int>(kbps);
    const auto start = std::chrono::steady_clock::now();
    const ExportResult r = RunExport(job, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.ok) {
        std::fprintf(stderr, "vl4-export-bench: %s\n", r.error.c_str());
        return 1;
    }
    std::fprintf(stderr, "%.3f s, %llu frames\n", seconds, static_cast<unsigned long long>(r.framesWritten));
    return 0;
}
