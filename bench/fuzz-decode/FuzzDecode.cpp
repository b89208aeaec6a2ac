// Any bytes as a song file: the first byte chooses the extension (one of those
// the program decodes as sound) the rest is saved under, then the file is probed and decoded into a working WAV (its
// peaks scanned on the way) as an open does. Nothing may crash, and nothing may hang (the script gives every
// input 10 seconds).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "songfiles/FilePath.h"
#include "songfiles/WavImport.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-decode-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::vector<std::string> extensions = OpenableEndings(false);
    const std::string extension = extensions[data[0] % extensions.size()];
    const std::string source = Folder() + "/song." + extension;
    const std::string work = Folder() + "/work.wav";
    if (std::FILE* f = std::fopen(source.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    SSourceFacts facts;
    if (ProbeSourceFacts(source, facts) == 0 && facts.channels > 0 && facts.channels <= 2 && facts.sampleRate <= 96000)
        DecodeToWorkingWav(source, work, {}, true);
    std::remove(work.c_str());
    std::remove(source.c_str());
    return 0;
}
