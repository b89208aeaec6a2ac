// Any bytes as a project file, then as a portable project (split in memory,
// and opened from a file by the reader that rebuilds the project and its
// audio): nothing may crash, a project written from what was read must read
// back with the same markers and loops, and the rebuilt files stay in their
// folder. Then a little of the project is played: its marks on a generated song,
// through the playback rules and the real player on SDL's disk driver, from just
// before its first loop; playing must go on and stop within a time bound
// (run with -timeout for a player that never returns).
#include "OutputMeasure.h"

#include <QCoreApplication>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ui/MessageSink.h"

#include "songfiles/MarksProject.h"
#include "songfiles/PortableProject.h"
#include "songfiles/ProjectFile.h"

namespace {

// The song, the device and the player, made once: a new device per input would leave
// little time for the inputs.
output_measure::Session& Player() {
    static int argc = 1;
    static char name[] = "fuzz_project";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const std::string folder = [] {
        char path[] = "/tmp/fuzz-project-play-XXXXXX";
        const char* made = ::mkdtemp(path);
        return std::string(made ? made : "/tmp");
    }();
    static output_measure::Session session(folder, 1024, output_measure::MakeSong(2.0), 300);
    if (!session.ok) __builtin_trap();  // no SDL disk driver: nothing would be played
    return session;
}

// Plays ~50 ms of the project's marks from just before its first loop (or the start).
void PlayALittle(std::string_view bytes) {
    auto& s = Player();
    constexpr double kSongSeconds = 2.0;
    CSongMarks marks;
    marks.InitEqSettings(2);
    marks.SetSongLength(kSongSeconds);
    CMarksProjectSink sink(marks);
    if (ParseProjectText(bytes, "/home/user/Projects/song.vlp", sink) != 1) return;
    output_measure::Window window;
    CPlaybackRules rules(s.player.get(), marks, window);
    rules.SetSongSeconds(kSongSeconds);
    s.owner.rules = &rules;
    double from = 0.0;
    if (marks.Loops().GetCount() > 0) from = std::max(0.0, marks.Loops().GetLoopStart(0) - 0.02);
    rules.JumpToPosition(from, 0);
    rules.OnPlay();
    // Played on: the device hears 50 ms more, or the song ended (a loop may pause it).
    auto* out = s.player->OutputStream();
    const std::uint64_t bpf = static_cast<std::uint64_t>(out->BytesPerFrame());
    const std::uint64_t until = out->PositionBytes() / bpf + output_measure::kRate / 20;
    const bool heard = s.Run(10.0, [&] {
        return out->PositionBytes() / bpf >= until || s.player->IsActive() == 0;
    });
    rules.OnStop();
    QCoreApplication::processEvents();
    s.owner.rules = nullptr;
    if (!heard) __builtin_trap();  // playing stalled
}

}  // namespace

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

    PlayALittle(bytes);
    return 0;
}
