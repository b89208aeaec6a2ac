// Any bytes as a song file: the first byte chooses the extension the rest is
// saved under, then the file is probed and decoded into a working WAV (its
// peaks scanned on the way) as an open does. Nothing may crash, and nothing may hang (the script gives every
// input 10 seconds).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "songfiles/WavImport.h"

namespace {
const char* const kExtensions[] = {"wav", "mp3", "aac", "mp4", "m4a", "mp1", "mp2",
                                   "aif", "aiff", "wma", "ogg", "flac"};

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
    const std::string extension = kExtensions[data[0] % (sizeof kExtensions / sizeof kExtensions[0])];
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
