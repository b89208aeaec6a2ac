/*
 * Packs a saved project and its audio into one file and unpacks them again. ExportPortableProject
 * asks for the file name and hands over to WritePortableProject, which writes the name field, the
 * text length, the project text and the audio in that order. OpenPortableProject reads the parts
 * in the same order from one stream, so each read has to leave the position where the next part
 * begins. Both write their results through CReplacingFile, and opening also repoints the project
 * text at the local audio file. SplitPortableData takes the same layout apart in memory.
 */
#include "songfiles/PortableProject.h"

#include <QWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "widgets/DialogSink.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/ProjectPaths.h"

namespace mb = vl4::ui::mb;

namespace {
// Lets a File close its stream on an early return; reset() closes it sooner where the code is done
// with it.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Each byte is widened before its shift, because a plain byte would promote to int and a high top
// byte would not fit there after a shift by 24. The bytes 10 02 00 00 (hex) give 16 + 512 = 528,
// whatever the byte order of the machine.
std::uint32_t ReadLe32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Read and write failures are kept apart because they lead to different messages: one concerns the
// source file, the other the disk space.
enum class CopyResult { Done, ReadFailed, WriteFailed };

// Copies from the current position of the source to its end, which is how OpenPortableProject
// takes the audio once the text before it has been read. Neither stream is closed here.
CopyResult CopyRest(std::FILE* from, std::FILE* to) {
    std::vector<char> block(kPortableCopyBlock);
    while (true) {
        std::size_t got = std::fread(block.data(), 1, block.size(), from);
        if (got > 0 && std::fwrite(block.data(), 1, got, to) != got) return CopyResult::WriteFailed;
        // A short block means the end or an error, and only ferror tells which. A source of
        // exactly one block needs a second read, which gets 0 bytes and ends as Done; an empty
        // source ends that way at once.
        if (got < block.size()) return std::ferror(from) ? CopyResult::ReadFailed : CopyResult::Done;
    }
}

const char* const kNameCollision =
    "Can't write the file:\n\n   %s\n\nThe Project File, the Audio File and the Portable Veltrano Project "
    "need different names.\n\nSorry, can't continue.";

std::string TextBeforeZero(std::string_view text) {
    std::size_t zero = text.find('\0');
    return std::string(zero == std::string_view::npos ? text : text.substr(0, zero));
}
}  // namespace

// The field is cut at its first zero before the folder part is removed, so bytes behind the zero
// have no say in the name. "C:\music\a.mp3" gives "a.mp3", and "songs/" gives an empty name.
std::string PortableAudioName(std::string_view field) {
    std::string name = TextBeforeZero(field.substr(0, kPortableNameSize));
    std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string::npos) name = name.substr(cut + 1);
    // Line breaks have to be tested before ReplaceControlCharacters runs, which would turn them
    // into "-" and let the name through.
    if (name == "." || name == ".." || name.find_first_of("\r\n") != std::string::npos) return {};
    ReplaceControlCharacters(name);
    return name;
}

bool RepointAudioPath(std::string& text, const std::string& newPath) {
    static constexpr std::string_view kHead = "audio_file_path \"";
    std::size_t at = 0;
    while ((at = text.find(kHead, at)) != std::string::npos) {
        // A match counts only at the start of the text or of a line; the same words inside another
        // entry are stepped over.
        if (at == 0 || text[at - 1] == '\n') break;
        at += kHead.size();
    }
    if (at == std::string::npos) return false;
    const std::size_t valueStart = at + kHead.size();
    std::size_t end = valueStart;
    while ((end = text.find('"', end)) != std::string::npos) {
        // A quote inside the path is followed by more of the path and is passed over. In
        // /a/b"c.mp3" the quote after b does not end the value, the one after mp3 does.
        if (end + 1 == text.size() || text.compare(end + 1, 2, "\r\n") == 0 || text.compare(end + 1, 1, "\n") == 0)
            break;
        ++end;
    }
    if (end == std::string::npos) return false;
    text.replace(valueStart, end - valueStart, newPath);
    return true;
}

bool SplitPortableData(std::string_view data, std::string& audioName, std::string& projectText,
                       std::uint64_t& audioOffset) {
    if (data.size() < kPortableHeadSize) return false;
    audioName = PortableAudioName(data.substr(0, kPortableNameSize));
    const std::uint64_t n = ReadLe32(reinterpret_cast<const unsigned char*>(data.data()) + kPortableNameSize);
    // The size test above keeps this subtraction from wrapping. In a file of 1000 bytes n may be
    // at most 736, which puts audioOffset at 1000 and leaves no audio bytes.
    if (n > data.size() - kPortableHeadSize) return false;
    projectText = TextBeforeZero(data.substr(kPortableHeadSize, static_cast<std::size_t>(n)));
    // The offset is counted from the stated length, not from projectText, which may have been cut
    // short at a zero byte. An unusable name comes back empty with a true result, so the caller
    // has to test audioName itself.
    audioOffset = kPortableHeadSize + n;
    return true;
}

int ExportPortableProject(QWidget* owner, const std::string& appTitle, const CProjectPaths& paths, int saved,
                          const std::string& exportFolder) {
    const std::string project = paths.GetProjectFullPath(true);
    if (!FileExistsStr(project) || saved == 0) {
        ShowMessage(owner, appTitle.c_str(), mb::kOk, "Please Save the Project first, thanks.");
        return 0;
    }
    std::optional<std::string> psj =
        vl4::ui::AskSaveFile(owner, "Save Portable Veltrano Project As...", exportFolder,
                             GetFileTitlePart(project, false) + ".psj", "Portable Veltrano Project Files (psj) (*.psj)",
                             "psj");
    // Cancelling the file dialog ends the export without a message.
    if (!psj || psj->empty()) return 0;
    if (owner) owner->setEnabled(false);
    int result = WritePortableProject(owner, appTitle, project, *psj);
    if (owner) owner->setEnabled(true);
    return result;
}

int WritePortableProject(QWidget* owner, const std::string& appTitle, const std::string& projectPath,
                         const std::string& psjPath) {
    const char* caption = appTitle.c_str();
    std::string stored;
    if (!GetAudioFilePathFromProject(projectPath, stored)) {
        ShowMessage(owner, caption, mb::kOk, "Was not able to get the Audio File Path, from the Project File:\n\n   %s",
                    projectPath.c_str());
        return 0;
    }
    // A relative path (a project written on Windows) is read as the project reader reads it.
    const std::string audioPath = ResolveStoredAudioPath(stored, projectPath);

    // The portable file must not take the place of what it is made from.
    if (IsSameFile(psjPath, projectPath) || IsSameFile(psjPath, audioPath)) {
        ShowMessage(owner, caption, mb::kOk, kNameCollision, psjPath.c_str());
        return 0;
    }
    // Written beside the old file and put in its place only when whole.
    CReplacingFile out(psjPath);
    if (!out.IsOpen()) {
        ShowMessage(owner, caption, mb::kOk, "Can't create the Portable Veltrano Project file:\n\n   %s", psjPath.c_str());
        return 0;
    }
    // Abandons the output before the message box opens, so the unfinished file does not wait for
    // the user's answer. It returns 0 so that a caller can leave with "return fail(...)".
    auto fail = [&](const char* format, const std::string& path) {
        out.Abandon();
        ShowMessage(owner, caption, mb::kOk, format, path.c_str());
        return 0;
    };
    const char* const kDiskFull = "Out of disk space, when saving:\n\n   %s";

    char nameField[kPortableNameSize] = {};
    // At most 259 bytes are taken, so the zero-filled field keeps at least one zero at its end; a
    // name of 300 bytes loses its last 41.
    std::string name = GetFileTitlePart(audioPath, true).substr(0, kPortableNameSize - 1);
    name.copy(nameField, name.size());
    std::string projectText;
    ReadWholeFile(projectPath, projectText);
    // The length field has only four bytes, so a larger text could not be stated in it.
    if (projectText.size() > 0xFFFFFFFFull) return fail("Can't open the Audio file:\n\n   %s", projectPath);
    const auto n = static_cast<std::uint32_t>(projectText.size());
    // Lowest byte first, as ReadLe32 expects: a text of 700 bytes is stored as BC 02 00 00 (hex).
    const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                     static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    if (!out.Write(nameField, sizeof nameField) || !out.Write(length, 4) ||
        !out.Write(projectText.data(), projectText.size()))
        return fail(kDiskFull, psjPath);

    File audio(std::fopen(audioPath.c_str(), "rb"));
    if (!audio) return fail("Can't open the Audio file:\n\n   %s", audioPath);
    // The audio follows the text with no length of its own; a reader takes everything up to the
    // end of the file.
    CopyResult copied = CopyRest(audio.get(), out.Stream());
    audio.reset();
    if (copied == CopyResult::ReadFailed) return fail("Can't open the Audio file:\n\n   %s", audioPath);
    // Commit is not tried after a failed copy, so an incomplete file does not replace an existing
    // one.
    if (copied == CopyResult::WriteFailed || !out.Commit()) return fail(kDiskFull, psjPath);

    ShowMessage(owner, caption, mb::kOk,
                "The Portable Veltrano Project has been saved to:\n\n   %s\n\nAnd this Project is ready to be opened by "
                "Veltrano on another computer.",
                psjPath.c_str());
    return 1;
}

int OpenPortableProject(QWidget* owner, const std::string& appTitle, const std::string& psjPath,
                        const std::string& projectFolder, std::string& projectFile) {
    const char* caption = appTitle.c_str();
    const char* const kCantOpen = "Could not open the Portable Veltrano Project File:\n\n   %s";
    if (!FileExistsStr(psjPath)) {
        ShowMessage(owner, caption, mb::kOk, "Could not find the Portable Veltrano Project File:\n\n   %s",
                    psjPath.c_str());
        return 0;
    }
    const std::string vlp = projectFolder + "/" + GetFileTitlePart(psjPath, false) + ".vlp";
    File in(std::fopen(psjPath.c_str(), "rb"));
    auto cantOpen = [&]() {
        ShowMessage(owner, caption, mb::kOk, kCantOpen, psjPath.c_str());
        return 0;
    };
    if (!in) return cantOpen();
    const std::uint64_t fileSize = FileSizeIfExists(psjPath);

    unsigned char head[kPortableHeadSize];
    // Only the name field is read here, because the questions below need no more. The stream stays
    // at byte 260, where the length is read once the user has agreed.
    if (std::fread(head, 1, kPortableNameSize, in.get()) != kPortableNameSize) return cantOpen();
    const std::string name =
        PortableAudioName(std::string_view(reinterpret_cast<const char*>(head), kPortableNameSize));
    if (name.empty()) return cantOpen();
    const std::string audioFile = projectFolder + "/" + name;
    // The stored audio name must not take the place of the project or of the
    // portable file itself.
    if (IsSameFile(audioFile, vlp) || IsSameFile(audioFile, psjPath) || IsSameFile(vlp, psjPath)) {
        ShowMessage(owner, caption, mb::kOk, kNameCollision, audioFile.c_str());
        return 0;
    }

    const bool haveProject = FileExistsStr(vlp), haveAudio = FileExistsStr(audioFile);
    // Starts as yes, so that no question is asked when neither file exists. Where one is asked,
    // kDefButton2 makes No the preselected button.
    int answer = mb::kIdYes;
    const std::uint32_t question = mb::kYesNo | mb::kDefButton2;
    if (haveProject && haveAudio)
        answer = ShowMessage(owner, caption, question,
                             "Portable Veltrano Projects get reconstructed in the local Projects directory, and a Veltrano "
                             "Project File, and an Audio File, already exist with the given names:\n\n   %s\n   %s\n\nDo "
                             "you want to overwrite them?",
                             vlp.c_str(), audioFile.c_str());
    else if (haveProject)
        answer = ShowMessage(owner, caption, question,
                             "Portable Veltrano Projects get reconstructed in the local Projects directory, and a Veltrano "
                             "Project File already exists with the given name:\n\n   %s\n\nDo you want to overwrite it?",
                             vlp.c_str());
    else if (haveAudio)
        answer = ShowMessage(owner, caption, question,
                             "Portable Veltrano Projects get reconstructed in the local Projects directory, and an Audio "
                             "File already exists with the given name:\n\n   %s\n\nDo you want to overwrite it?",
                             audioFile.c_str());
    if (answer != mb::kIdYes) return 0;

    // The stated length must lie inside the file: a damaged or hostile file
    // must not make us read (or allocate) past it.
    if (std::fread(head + kPortableNameSize, 1, 4, in.get()) != 4) return cantOpen();
    const std::uint64_t n = ReadLe32(head + kPortableNameSize);
    // The first test must stand before the second: with a file shorter than its head the unsigned
    // subtraction would wrap to a huge value and let any n pass. Only after this check is memory
    // taken for the text.
    if (fileSize < kPortableHeadSize || n > fileSize - kPortableHeadSize) return cantOpen();
    std::string text(static_cast<std::size_t>(n), '\0');
    if (n > 0 && std::fread(text.data(), 1, text.size(), in.get()) != text.size()) return cantOpen();
    text = TextBeforeZero(text);
    // Done before an output file is opened, so a text without an audio entry leaves the project
    // folder as it was. The new path may change the length of the text, which is why text.size()
    // and not n is written below.
    if (!RepointAudioPath(text, audioFile)) {
        ShowMessage(owner, caption, mb::kOk, "Was not able to get the Audio File Path, from the Project File:\n\n   %s",
                    psjPath.c_str());
        return 0;
    }

    // Both files are written beside the old ones and replace them only when
    // both are whole: a full disk leaves the old project and audio as they were.
    CReplacingFile project(vlp);
    if (!project.IsOpen()) {
        ShowMessage(owner, caption, mb::kOk, "Can't create the Veltrano Project file:\n\n   %s", vlp.c_str());
        return 0;
    }
    const char* const kDiskFull = "Out of disk space, when saving:\n\n   %s";
    // The project text is written and finished here but not yet committed; the old project stays
    // in place while the audio is copied.
    if (!project.Write(text.data(), text.size()) || !project.Finish()) {
        project.Abandon();
        ShowMessage(owner, caption, mb::kOk, kDiskFull, vlp.c_str());
        return 0;
    }

    CReplacingFile audio(audioFile);
    if (!audio.IsOpen()) {
        ShowMessage(owner, caption, mb::kOk, "Can't create the Audio file:\n\n   %s", audioFile.c_str());
        return 0;
    }
    // The reads so far have consumed 264 + n bytes, so the stream now stands at the first audio
    // byte.
    CopyResult copied = CopyRest(in.get(), audio.Stream());
    in.reset();
    if (copied == CopyResult::ReadFailed) {
        audio.Abandon();
        return cantOpen();
    }
    if (copied != CopyResult::Done || !audio.Commit()) {
        ShowMessage(owner, caption, mb::kOk, kDiskFull, audioFile.c_str());
        return 0;
    }
    // The project is committed last because it names the audio file, which has to be in place by
    // then.
    if (!project.Commit()) {
        ShowMessage(owner, caption, mb::kOk, "Can't create the Veltrano Project file:\n\n   %s", vlp.c_str());
        return 0;
    }
    // Set only on success; after a return of 0 the caller's value is unchanged.
    projectFile = vlp;
    return 1;
}
