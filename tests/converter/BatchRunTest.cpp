// The converter's batch against a converter that writes a small file per source:
// the questions, the log's bytes, the closing notice, the selection left behind,
// and an unattended batch in parallel giving exactly what one at a time gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <map>
#include <mutex>
#include <set>

#include "TestSupport.h"
#include "converter/BatchRun.h"
#include "converter/ConversionEngine.h"
#include "platform/ui/MessageSink.h"

using namespace vl4::convert;
namespace mb = vl4::ui::mb;
using vl4::test::ReadFile;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

// Writes "<source>" into the destination; sources named "bad..." fail with code 5.
class FakeConverter : public IFileConverter {
public:
    int Convert(const std::string& source, const std::string& destination, const std::string&, int kbps,
                const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
                std::string* errorText) override {
        {
            // A parallel batch calls this one object from several threads, so the lock guards
            // calls and kbps. It is released before the callbacks, so a hook that waits does not
            // hold up the other conversions.
            std::lock_guard<std::mutex> lock(m_mutex);
            calls.push_back(GetFileTitleNoExt(source));
            // The parameter hides the field of the same name, hence this->.
            this->kbps = kbps;
        }
        // Reports 61 seconds of audio for each file, a number that shows in the status: two
        // converted files make 122 seconds, or 2:02.
        if (progress) progress(61);
        // Runs before the cancel flag is read, so a hook that sets the flag cancels the very file
        // it was called for.
        if (beforeEnd) beforeEnd(source);
        if (cancel && cancel->load()) return kCancelled;
        if (GetFileTitleNoExt(source).rfind("bad", 0) == 0) {
            *errorText = "Could not write to the destination file - disk full";
            return kCantWrite;
        }
        // The file's content is the path of its source, so a test can tell which source ended up
        // in which destination.
        WriteFile(destination, source);
        return kConverted;
    }
    std::function<void(const std::string& source)> beforeEnd;
    // In a parallel batch the order depends on the threads, so tests compare this as a set or
    // check only that it is empty.
    std::vector<std::string> calls;
    int kbps = -1;

private:
    std::mutex m_mutex;
};

// Stands in for the window: it records what the batch shows and gives scripted answers. It has no
// lock, so it relies on the batch calling it from one thread at a time.
struct Host : IBatchHost {
    std::vector<std::pair<std::uint32_t, std::string>> shown;
    std::vector<int> answers;  // in order; then the default button
    // Holds the last state set for each entry. An entry switched off stays in the map as false, so
    // Selected has to filter by the value.
    std::map<int, bool> selected;
    std::vector<std::string> status;
    std::function<void()> beforeAnswer;
    int ShowMessage(std::uint32_t style, const std::string& text) override {
        shown.emplace_back(style, text);
        // Comes after the message is recorded but before the answer is given, so a test can hold a
        // question open while the batch works on.
        if (beforeAnswer) beforeAnswer();
        if (!answers.empty()) {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        // Without a scripted answer the box's default button is taken, as if the user had just
        // pressed Enter.
        return mb::DefaultAnswerOf(style);
    }
    void SetStatus(const std::string& text) override { status.push_back(text); }
    void Select(int entry, bool on) override { selected[entry] = on; }
    std::set<int> Selected() const {
        std::set<int> s;
        for (auto [i, on] : selected)
            if (on) s.insert(i);
        return s;
    }
};

std::string Overwrite(const std::string& path) {
    return "The destination file already exists:\n\n   " + path + "\n\nDo you want to replace it?  (Default: NO)";
}

// Expects plain LF input: a CR LF already in the text would come out with two CRs.
std::string Crlf(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// Three files, the second's destination already there, unattended: it is skipped
// and logged, the others converted and left selected, and the notice names the
// log. In parallel the log, notice, selection and files are the same.
TEST(Batch, UnattendedSkipsAnExistingDestinationAndLogsIt) {
    // The same checks run for one thread and for three, which is what shows that the results do
    // not depend on the order of the work.
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        TempFolder src, out;
        BatchRequest r;
        // The third name has two dots. Only the last part is the extension, so its output must be
        // three.song.mp3.
        for (const char* name : {"one.wav", "two.mp3", "three.song.ogg"}) {
            WriteFile(src.File(name), "audio");
            r.sources.push_back(src.File(name));
        }
        WriteFile(out.File("two.mp3"), "older");
        // A link planted at the log's name leads nowhere.
        WriteFile(src.File("victim"), "keep me");
        ASSERT_EQ(::symlink(src.File("victim").c_str(), out.File("Ferrovane_Log.txt").c_str()), 0);
        // The blanks and the closing slash must be trimmed, since the notice below is expected to
        // show the log's path built from the plain folder.
        r.folder = "  " + out.Path() + "/ ";
        r.extension = "mp3";
        r.kbps = 128;
        r.unattended = true;
        r.threads = threads;
        FakeConverter conv;
        Host host;
        RunBatch(r, conv, host, nullptr);

        EXPECT_EQ(ReadFile(out.File("two.mp3")), "older");
        EXPECT_EQ(ReadFile(out.File("one.mp3")), src.File("one.wav"));
        EXPECT_EQ(ReadFile(out.File("three.song.mp3")), src.File("three.song.ogg"));
        EXPECT_EQ(conv.kbps, 128);
        const std::string log = out.File("Ferrovane_Log.txt");
        // A log entry is an empty line, the message, another empty line and a line of three
        // dashes, all with CR LF. The skipped file is the only entry.
        EXPECT_EQ(ReadFile(log), Crlf("\n" + Overwrite(out.File("two.mp3")) + "\n\n---\n"));
        // is_symlink looks at the name itself, so this shows that the link was replaced by a real
        // file and not written through.
        EXPECT_FALSE(std::filesystem::is_symlink(log));
        EXPECT_EQ(ReadFile(src.File("victim")), "keep me");
        // The overwrite question is only logged in an unattended batch. The one box shown is the
        // closing notice.
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].second,
                  "Messages were logged during the Batch Job.  Please see this file for details:\n\n   " + log);
        EXPECT_EQ(host.Selected(), (std::set<int>{0, 2}));
        // The skipped file counts as done, giving 3 of 3, but adds no audio: 2 x 61 seconds is
        // 2:02.
        EXPECT_EQ(host.status.back(), "Converting... 3 of 3 files done, 2:02 of audio");
    }
}

// Attended: the questions are shown while the other files go on (each question
// is answered once the last file is written); Cancel on the overwrite question
// ends the batch, Yes on the error question aborts it, No goes on. Files already
// completed stay either way.
TEST(Batch, AttendedAnswersSteerTheBatch) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        std::vector<int> answers;
        std::set<std::string> converted;
        std::set<int> selected;
    };
    // The wait in beforeAnswer lets the last file finish before any answer, so even Cancel and Yes
    // to aborting leave it converted. In the first case a and c are done, the question on two is
    // cancelled, and entries 0 and 2 stay selected.
    const Case cases[] = {
        {"cancel on overwrite", {"a.wav", "two.wav", "c.wav"}, {mb::kIdCancel}, {"a", "c"}, {0, 2}},
        {"no on overwrite", {"a.wav", "two.wav", "c.wav"}, {mb::kIdNo}, {"a", "c"}, {0, 2}},
        {"yes on overwrite", {"a.wav", "two.wav", "c.wav"}, {mb::kIdYes}, {"a", "two", "c"}, {0, 1, 2}},
        {"yes on error", {"bad.wav", "a.wav"}, {mb::kIdYes}, {"bad", "a"}, {1}},
        {"no on error", {"bad.wav", "a.wav"}, {mb::kIdNo}, {"bad", "a"}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder src, out;
        BatchRequest r;
        for (const char* f : c.files) {
            WriteFile(src.File(f), "audio");
            r.sources.push_back(src.File(f));
        }
        WriteFile(out.File("two.mp3"), "older");
        r.folder = out.Path();
        // Upper case on purpose: the output names are expected with a small .mp3.
        r.extension = "MP3";
        FakeConverter conv;
        Host host;
        host.answers = c.answers;
        auto output = [&](const char* file) { return out.File(std::filesystem::path(file).stem().string() + ".mp3"); };
        const std::string last = output(c.files.back());
        // Holds the answer back until the last file exists, which also proves that the batch goes
        // on while a question is open. After 60 seconds it gives up, so a batch that does wait
        // fails the checks instead of hanging.
        host.beforeAnswer = [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!std::filesystem::exists(last) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        RunBatch(r, conv, host, nullptr);
        EXPECT_EQ(std::set<std::string>(conv.calls.begin(), conv.calls.end()), c.converted);
        EXPECT_EQ(host.Selected(), c.selected);
        for (int i = 0; i < static_cast<int>(c.files.size()); ++i) {  // exactly the selected entries hold their file
            // two.mp3 was there before the batch, so its existence says nothing about whether the
            // entry was converted.
            if (std::string(c.files[i]) == "two.wav") continue;
            EXPECT_EQ(std::filesystem::exists(output(c.files[i])), c.selected.count(i) == 1) << c.files[i];
        }
        ASSERT_EQ(host.shown.size(), 1u);  // the question; no closing notice
        if (std::string(c.files[0]) == "bad.wav") {
            // The second button, No, is the default, so pressing Enter never aborts the batch. The
            // overwrite question below likewise defaults to keeping the file.
            EXPECT_EQ(host.shown[0].first, mb::kYesNo | mb::kDefButton2);
            EXPECT_EQ(host.shown[0].second,
                      "Got an error, converting:\n\n   " + src.File("bad.wav") + "\n\nto\n\n   " + out.File("bad.mp3") +
                          "\n\nError was:\n\n   Could not write to the destination file - disk full\n\nSkipping this "
                          "file...\n\nAbort the batch job?  (Default: NO)");
        } else {
            EXPECT_EQ(host.shown[0].first, mb::kYesNoCancel | mb::kDefButton2);
            EXPECT_EQ(host.shown[0].second, Overwrite(out.File("two.mp3")));
        }
        // Attended questions are logged as well.
        EXPECT_EQ(ReadFile(out.File("Ferrovane_Log.txt")), Crlf("\n" + host.shown[0].second + "\n\n---\n"));
    }
}

TEST(Batch, RefusesWithoutFilesOrFolderOrLog) {
    TempFolder src, out;
    WriteFile(src.File("a.wav"), "audio");
    // One converter serves all the cases, so the check after the loop shows that no refused batch
    // got as far as converting.
    FakeConverter conv;
    struct Case {
        std::vector<std::string> sources;
        std::string folder;
        std::string message;
    };
    WriteFile(out.File("file"), "x");
    std::filesystem::create_directories(out.File("logblocked"));
    // A folder at the log's name makes it impossible to create the log there, whatever rights the
    // test runs with.
    std::filesystem::create_directories(out.File("logblocked/Ferrovane_Log.txt"));
    // Each case has one thing wrong: no sources, a folder that does not exist, a plain file given
    // as the folder, and a log that cannot be created.
    const Case cases[] = {
        {{}, out.Path(),
         "No Audio Files have been added to the Build List.  Please Choose some Audio Files first, thanks."},
        {{src.File("a.wav")}, out.File("missing"),
         "The Save To directory was not found.  Please choose an existing directory, thanks."},
        {{src.File("a.wav")}, out.File("file"),
         "The Save To directory was not found.  Please choose an existing directory, thanks."},
        {{src.File("a.wav")}, out.File("logblocked"),
         "Unable to create the Log File:\n\n   " + out.File("logblocked/Ferrovane_Log.txt") +
             "\n\nSorry, can't continue."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BatchRequest r;
        r.sources = c.sources;
        r.folder = c.folder;
        r.extension = "wav";
        Host host;
        RunBatch(r, conv, host, nullptr);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].second, c.message);
    }
    EXPECT_TRUE(conv.calls.empty());
}

// A Cancel during a batch stops the conversions under way; every file that was
// completed stays, and exactly those entries end selected.
TEST(Batch, CancelKeepsEveryCompletedFile) {
    TempFolder src, out;
    BatchRequest r;
    for (int i = 0; i < 6; ++i) {
        const std::string f = src.File("f" + std::to_string(i) + ".wav");
        WriteFile(f, "audio");
        r.sources.push_back(f);
    }
    r.folder = out.Path();
    r.extension = "wav";
    r.unattended = true;
    r.threads = 3;
    // Atomic because a hook sets it during one conversion while the others read it.
    std::atomic<bool> cancel{false};
    FakeConverter conv;
    conv.beforeEnd = [&](const std::string& source) {
        // The fake reads the flag right after this hook, so f2 is cancelled for certain, whatever
        // the timing of the other files.
        if (GetFileTitleNoExt(source) == "f2") cancel = true;
    };
    Host host;
    RunBatch(r, conv, host, &cancel);
    EXPECT_FALSE(std::filesystem::exists(out.File("f2.wav")));
    // How many of the other files finish depends on the threads, so no fixed set is expected. What
    // must hold is that an output exists exactly when its entry is selected.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::filesystem::exists(out.File("f" + std::to_string(i) + ".wav")), host.Selected().count(i) == 1)
            << i;
    // A cancelled batch with nothing logged ends without any box.
    EXPECT_TRUE(host.shown.empty());
}

TEST(Batch, PathHelpers) {
    EXPECT_EQ(GetFileTitleNoExt("/music/song.final.mp3"), "song.final");
    // A name without a slash comes back whole, extension included; the extension is cut only when
    // there is a folder part.
    EXPECT_EQ(GetFileTitleNoExt("song.mp3"), "song.mp3");
    EXPECT_EQ(GetDirectoryPart("/music/song.mp3"), "/music");
    // The root keeps its slash, because cutting it would leave an empty path.
    EXPECT_EQ(GetDirectoryPart("/song.mp3"), "/");
    EXPECT_EQ(GetExtensionLower("/a/B.WMA"), "wma");
    for (const char* ok : {"a.wav", "a.MP3", "a.aac", "a.mp4", "a.m4a", "a.mp1", "a.mp2", "a.aif", "a.AIFF", "a.wma",
                           "a.ogg", "a.flac"})
        EXPECT_TRUE(IsSupportedAudioFile(ok)) << ok;
    for (const char* no : {"a", "a.txt", "a.cda", "a.vlp"}) EXPECT_FALSE(IsSupportedAudioFile(no)) << no;
    std::string root = "/";
    EXPECT_TRUE(IsExistingDirectory(root));
    EXPECT_EQ(root, "/");
    std::string tmp = "/tmp/";
    // The argument is changed in place: the closing slash is dropped, except for the root above.
    // This is why the test passes a named string.
    EXPECT_TRUE(IsExistingDirectory(tmp));
    EXPECT_EQ(tmp, "/tmp");
    // 125 seconds is 2 x 60 + 5, and the seconds are padded to two digits.
    EXPECT_EQ(ConvertingText(3, 40, 125), "Converting... 3 of 40 files done, 2:05 of audio");
}
