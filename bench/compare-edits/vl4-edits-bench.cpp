// Runs one WAV edit from the command line, for timing against other tools:
//   vl4-edits-bench mixdown SOURCE DESTINATION
//   vl4-edits-bench resample SOURCE DESTINATION RATE
//   vl4-edits-bench fadein SOURCE DESTINATION SECONDS
// The exit status is the edit's result code (0 done); 64 for a usage error.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Conversions.h"
#include "engine/WavEdit.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: vl4-edits-bench mixdown SOURCE DESTINATION\n"
                 "       vl4-edits-bench resample SOURCE DESTINATION RATE\n"
                 "       vl4-edits-bench fadein SOURCE DESTINATION SECONDS\n");
    return 64;
}

// Frames and rate of a file; false when it cannot be read.
bool Probe(const std::string& path, SF_INFO& info)
{
    info = SF_INFO{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr)
        return false;
    sf_close(f);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const std::string op = argv[1];
    const std::string source = argv[2];
    const std::string destination = argv[3];
    int code = 0;
    if (op == "mixdown" && argc == 4) {
        SF_INFO info{};
        if (!Probe(source, info))
            code = 2;
        else
            code = MixdownToMono(source, destination, 0, info.frames);
    } else if (op == "resample" && argc == 5) {
        code = ConvertSampleRate(source, destination, std::atoi(argv[4]));
    } else if (op == "fadein" && argc == 5) {
        SF_INFO info{};
        if (!Probe(source, info))
            code = 2;
        else
            code = FadeInRange(source, destination, 0,
                               static_cast<std::int64_t>(std::atof(argv[4]) * info.samplerate) - 1, 3);
    } else {
        return Usage();
    }
    if (code != 0)
        std::fprintf(stderr, "vl4-edits-bench: %s failed with result %d\n", op.c_str(), code);
    return code;
}
