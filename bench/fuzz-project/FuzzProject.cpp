// Any bytes as a project file, then as a portable project: nothing may crash,
// and a project written from what was read must read back with the same
// markers and loops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "songfiles/PortableProject.h"
#include "songfiles/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    SProjectContent first;
    CProjectContentSink firstSink(first);
    ParseProjectText(bytes, "/home/user/Projects/song.vlp", firstSink);
    const std::string written = FormatProjectText(first);
    SProjectContent second;
    CProjectContentSink secondSink(second);
    ParseProjectText(written, "/home/user/Projects/song.vlp", secondSink);
    if (second.markers.size() != first.markers.size() || second.loops.size() != first.loops.size() ||
        second.audioFilePath != first.audioFilePath || second.padText != first.padText)
        __builtin_trap();

    std::string name, projectText;
    std::uint64_t audioOffset = 0;
    if (SplitPortableData(bytes, name, projectText, audioOffset)) {
        if (audioOffset > size) __builtin_trap();
        if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") __builtin_trap();
        RepointAudioPath(projectText, "/home/user/Projects/" + name);
    }
    std::string text(bytes);
    RepointAudioPath(text, "/home/user/Projects/x.wav");
    return 0;
}
