// Any bytes as what the CD rip takes from outside. The first byte chooses:
//   0: a CD database entry -> track names and the files' names
//   1: CD-Text strings (separated by NUL) -> track names
//   2: a cue sheet over a small image file -> track list, CD-Text, a read of each audio track
//   3: a cdrdao TOC file over the same image -> the same
//   4: a track path and a database server text
// Nothing may crash; a file name never holds a separator and never starts with a dot.
#include "platform/cd/CdDisc.h"
#include "platform/cd/CddbLookup.h"
#include "platform/cd/TrackReader.h"
#include "songfiles/CdTrackNames.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void CheckFileNames(const std::vector<std::string>& names)
{
    for (const std::string& n : names) {
        const std::string f = vl4::rip::TrackFileName(n);
        if (f.find('/') != std::string::npos || f.find("..") != std::string::npos || (!f.empty() && f[0] == '.'))
            __builtin_trap();
    }
}

// A folder with a small image file that cue sheets and TOC files may name.
const std::string& Folder()
{
    static std::string folder = [] {
        char tmpl[] = "/tmp/fuzz-cd-XXXXXX";
        std::string f = mkdtemp(tmpl) ? tmpl : "/tmp";
        if (FILE* bin = std::fopen((f + "/a.bin").c_str(), "wb")) {
            std::vector<unsigned char> data(2352 * 40);
            for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
            std::fwrite(data.data(), 1, data.size(), bin);
            std::fclose(bin);
        }
        return f;
    }();
    return folder;
}

// libcdio finds the data files a TOC file names from the working folder: the
// image is read from its own folder, and the fuzzer's folder comes back after.
struct InFolder {
    int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    explicit InFolder(const std::string& folder)
    {
        if (::chdir(folder.c_str()) != 0) std::perror("fuzz-cd: chdir");
    }
    ~InFolder()
    {
        if (back >= 0 && ::fchdir(back) != 0) std::abort();
        if (back >= 0) ::close(back);
    }
};

void OpenImage(const std::string& text, const char* name)
{
    InFolder here(Folder());
    const std::string path = Folder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    vl4::cd::DiscInfo disc;
    if (!vl4::cd::ReadDisc(path, &disc)) return;
    std::vector<std::int64_t> lengths;
    for (const auto& t : disc.tracks) lengths.push_back(t.LengthBytes());
    CheckFileNames(vl4::rip::NamesFromCdText(disc.cdText, "", lengths).names);
    (void)vl4::cd::CddbDiscId(disc);
    for (const auto& t : disc.tracks) {
        if (!t.audio || t.number > 99) continue;
        auto reader = vl4::cd::TrackReader::Open(vl4::cd::FormatTrackPath(path, t.number));
        if (!reader) continue;
        std::vector<char> block(20000);
        // A bounded read: images may claim far more than the file holds.
        for (int i = 0; i < 8 && reader->Read(block.data(), block.size()) > 0; ++i) {
        }
        reader->Seek(reader->LengthBytes() / 2 + 6);
        (void)reader->Read(block.data(), block.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<std::int64_t> lengths = {-1, 0, 176400 * 185, 5, 176400, 99, 7, 8, 9, 10, 11, 12};
    switch (data[0] % 5) {
    case 0: {
        const auto named = vl4::rip::NamesFromDatabase(text, lengths);
        if (named.names.size() > lengths.size() || named.names.size() != named.entries.size()) __builtin_trap();
        CheckFileNames(named.names);
        break;
    }
    case 1: {
        std::vector<std::string> strings;
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t to = text.find('\0', from);
            if (to == std::string::npos) to = text.size();
            strings.push_back(text.substr(from, to - from));
            from = to + 1;
        }
        const auto named = vl4::rip::NamesFromCdText(strings, "", lengths);
        if (named.names.size() != lengths.size()) __builtin_trap();
        CheckFileNames(named.names);
        break;
    }
    case 2: OpenImage(text, "disc.cue"); break;
    case 3: OpenImage(text, "disc.toc"); break;
    default: {
        std::string device;
        int number = 0;
        if (vl4::cd::ParseTrackPath(text, &device, &number) &&
            (number < 1 || number > 99 || vl4::cd::FormatTrackPath(device, number) != text))
            __builtin_trap();
        vl4::cd::CddbServer server;
        if (vl4::cd::ParseCddbServer(text, &server) && (server.port < 1 || server.port > 65535)) __builtin_trap();
        break;
    }
    }
    return 0;
}
