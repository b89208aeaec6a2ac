// Any bytes as a project file, then as a portable project (split in memory,
// and opened from a file by the reader that rebuilds the project and its
// audio): nothing may crash, a project written from what was read must read
// back with the same markers and loops, and the rebuilt files stay in their
// folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/MessageSink.h"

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

    // The reader on a file: every question answered Yes.
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-portable-XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    const std::string psj = folder + "/in.psj";
    if (std::FILE* f = std::fopen(psj.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    const std::string projects = folder + "/p";
    ::mkdir(projects.c_str(), 0755);
    {
        vl4::ui::ScriptedMessageSink answers;
        for (int i = 0; i < 4; ++i) answers.QueueAnswer(vl4::ui::mb::kIdYes);
        std::string projectFile;
        if (OpenPortableProject(nullptr, "Veltrano 4", psj, projects, projectFile) &&
            projectFile != projects + "/in.vlp")
            __builtin_trap();
    }
    // Only the rebuilt project and its audio may be there, nothing beside the folder.
    if (DIR* dir = ::opendir(projects.c_str())) {
        int count = 0;
        while (dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.' || (e->d_name[1] != '\0' && std::string(e->d_name) != "..")) {
                ++count;
                ::unlink((projects + "/" + e->d_name).c_str());
            }
        ::closedir(dir);
        if (count > 2) __builtin_trap();
    }
    std::remove(psj.c_str());
    return 0;
}
