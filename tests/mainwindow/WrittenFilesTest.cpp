// The files the programs write, attacked through the names they write at: a
// link planted there (pointing at another file of the user's, or at nothing)
// is never written through, whatever the kind of file.
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "capture/SnifferEngine.h"
#include "common/FileHelpers.h"
#include "encoders/AudioWriter.h"
#include "engine/AudioFileInfo.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/RecentFileList.h"

using vl4::test::ReadFile;
using vl4::test::ScopedEnv;
using vl4::test::TempFolder;
using vl4::test::WriteFile;

namespace {

void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t Ip(const char* dotted) {
    std::uint32_t v = 0;
    inet_pton(AF_INET, dotted, &v);
    return v;
}

// A capture file of one request from this computer (192.168.1.10) to a web server.
void WriteCapture(const std::string& path) {
    const std::string payload = "GET /clip.mp4 HTTP/1.1\r\nHost: media.example\r\n\r\n";
    std::string frame(12, '\x11');
    frame += std::string("\x08\x00", 2);
    std::string ip(20, '\0');
    ip[0] = 0x45;
    const std::size_t total = 20 + 20 + payload.size();
    ip[2] = static_cast<char>(total >> 8);
    ip[3] = static_cast<char>(total & 0xFF);
    ip[8] = 64;
    ip[9] = 6;
    const std::uint32_t from = Ip("192.168.1.10"), to = Ip("93.184.216.34");
    ip.replace(12, 4, reinterpret_cast<const char*>(&from), 4);
    ip.replace(16, 4, reinterpret_cast<const char*>(&to), 4);
    std::string tcp(20, '\0');
    tcp[0] = static_cast<char>(5000 >> 8);
    tcp[1] = static_cast<char>(5000 & 0xFF);
    tcp[3] = 80;
    tcp[12] = 5 << 4;
    frame += ip + tcp + payload;
    std::string file;
    PutLe(file, 0xa1b2c3d4, 4);
    PutLe(file, 2, 2);
    PutLe(file, 4, 2);
    PutLe(file, 0, 4);
    PutLe(file, 0, 4);
    PutLe(file, 65535, 4);
    PutLe(file, 1, 4);  // Ethernet
    PutLe(file, 1700000000, 4);
    PutLe(file, 0, 4);
    PutLe(file, static_cast<std::uint32_t>(frame.size()), 4);
    PutLe(file, static_cast<std::uint32_t>(frame.size()), 4);
    WriteFile(path, file + frame);
}

// Reads the capture file through an engine's thread to its end, the log flags set meanwhile.
void ReplayWithLogFlags(const std::string& capture, std::uint8_t flags) {
    SetSnifferLogFlags(flags);
    {
        // The log is open from the first engine of a device to the last one.
        CSnifferEngine device("no-such-device0");
        auto engine = CSnifferEngine::OpenFile(capture, Ip("192.168.1.10"), [](std::string, std::string, std::string) {});
        ASSERT_TRUE(engine->OpenError().empty()) << engine->OpenError();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!engine->ThreadEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(engine->ThreadEnded());
    }
    SetSnifferLogFlags(0);
}

// A user's set-up for one write: settings, documents and working folders
// under a home of its own, and a folder elsewhere for what links point at.
struct Home {
    TempFolder home, elsewhere;
    ScopedEnv envHome{"HOME", home.Path()};
    ScopedEnv envConfig{"XDG_CONFIG_HOME", home.File("config")};
    ScopedEnv envAppData{"APPDATA", home.File("appdata")};
    Home() {
        for (const char* folder : {"config", "appdata/Veltrano 4", "Documents/Veltrano 3", "temp", "exports"})
            MakeFolderPath(home.File(folder));
    }
    std::string Sniffer() const { return home.File("Documents/Veltrano 3"); }
};

struct WrittenFile {
    const char* kind;
    // The names that the write may use, where the links are planted.
    std::function<std::vector<std::string>(const Home&)> names;
    std::function<void(const Home&)> write;
};

}  // namespace

TEST(WrittenFiles, ALinkPlantedAtTheNameIsNeverWrittenThrough) {
    const WrittenFile files[] = {
        {"peak file of an undo step",
         [](const Home& h) {
             const std::string wav = h.home.File("temp/20260101_120000.000-000001.wav");
             return std::vector<std::string>{PeakFilePath(wav) + ".part", PeakFilePath(wav)};
         },
         [](const Home& h) {
             const std::string wav = h.home.File("temp/20260101_120000.000-000001.wav");
             ASSERT_TRUE(vl4::test::WriteStereoWav(wav, 44100, 4410, [](int) { return std::make_pair(0.5f, -0.5f); }));
             const std::vector<std::int16_t> left(64, 100), right(64, -100);
             EXPECT_TRUE(SavePeakFile(wav, 2, 44100, left, right));
         }},
        {"capture log",
         [](const Home& h) { return std::vector<std::string>{h.Sniffer() + "/sniffer.log"}; },
         [](const Home& h) {
             WriteCapture(h.home.File("traffic.pcap"));
             ReplayWithLogFlags(h.home.File("traffic.pcap"), 1);
         }},
        {"packet dump",
         [](const Home& h) {
             // "<this computer's address>-<seconds>.log", for every second the replay may take.
             std::vector<std::string> names;
             const long long now = static_cast<long long>(std::time(nullptr));
             for (long long t = now; t < now + 300; ++t) names.push_back(h.Sniffer() + "/192.168.1.10-" + std::to_string(t) + ".log");
             return names;
         },
         [](const Home& h) {
             WriteCapture(h.home.File("traffic.pcap"));
             ReplayWithLogFlags(h.home.File("traffic.pcap"), 255);
         }},
        {"recent file list",
         [](const Home& h) { return std::vector<std::string>{h.home.File("appdata/Veltrano 4/recent.lst")}; },
         [](const Home& h) {
             WriteFile(h.home.File("song.vlp"), "x");
             CRecentFileList list;
             ASSERT_EQ(list.Init(nullptr, "Veltrano 4"), 1);
             list.Add(h.home.File("song.vlp"));
         }},
        {"project",
         [](const Home& h) { return std::vector<std::string>{h.home.File("Gig.vlp")}; },
         [](const Home& h) { EXPECT_EQ(WriteProjectFile(h.home.File("Gig.vlp"), SProjectContent{}), 1); }},
        {"export",
         [](const Home& h) { return std::vector<std::string>{h.home.File("exports/Take.wav")}; },
         [](const Home& h) {
             auto writer = vl4::encode::CreateAudioWriter({});
             ASSERT_TRUE(writer->Open(h.home.File("exports/Take.wav"), 44100, 2));
             const std::vector<float> frames(2 * 4410, 0.25f);
             EXPECT_TRUE(writer->WriteFloat(frames.data(), 4410));
             EXPECT_TRUE(writer->Finish());
         }},
    };
    const std::string kept = "the user's own file, kept as it is";
    for (const WrittenFile& file : files) {
        for (bool dangling : {false, true}) {
            SCOPED_TRACE(std::string(file.kind) + (dangling ? ", link pointing at nothing" : ", link to another file"));
            Home h;
            const std::string target = h.elsewhere.File("target");
            if (!dangling) {
                WriteFile(target, kept);
                ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
            }
            for (const std::string& name : file.names(h)) ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
            file.write(h);
            struct stat st {};
            if (dangling) {
                EXPECT_NE(::lstat(target.c_str(), &st), 0) << "a file was made where the link points";
            } else {
                EXPECT_EQ(ReadFile(target), kept);
                ASSERT_EQ(::lstat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0644u);
            }
        }
    }
}

namespace {
// The capture log as another user's file, made by root.
bool GiveAway(const std::string& path) { return ::geteuid() == 0 && ::chown(path.c_str(), 65534, 65534) == 0; }
}  // namespace

// The capture log is appended to only when it is a regular file of the user's,
// and captured traffic never stays readable by others.
TEST(WrittenFiles, CaptureLogIsAppendedOnlyToAPrivateFileOfTheUsers) {
    struct Case {
        const char* name;
        mode_t mode;
        bool anotherUsers;
        bool appended;
    } cases[] = {
        {"the user's private log", 0600, false, true},
        {"the user's log that others could read", 0644, false, true},
        {"another user's file", 0666, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        const std::string log = h.Sniffer() + "/sniffer.log";
        WriteFile(log, "earlier lines\n");
        ASSERT_EQ(::chmod(log.c_str(), c.mode), 0);
        if (c.anotherUsers && !GiveAway(log)) GTEST_SKIP() << "making another user's file needs root";
        WriteCapture(h.home.File("traffic.pcap"));
        ReplayWithLogFlags(h.home.File("traffic.pcap"), 1);
        const std::string text = ReadFile(log);
        EXPECT_EQ(text.rfind("earlier lines\n", 0), 0u);
        EXPECT_EQ(text.find("Starting thread") != std::string::npos, c.appended) << text;
        struct stat st {};
        ASSERT_EQ(::stat(log.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.anotherUsers ? c.mode : 0600u);
        EXPECT_EQ(st.st_uid, c.anotherUsers ? 65534u : ::geteuid());
    }
}
