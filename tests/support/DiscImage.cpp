/*
 * Writes fake discs for tests as one raw .bin file plus a text sheet that describes it.
 * WriteBinCue and WriteToc both call WriteBin first, which lays the tracks end to end, and then
 * list the same tracks with positions taken from a running sum of Sectors(). The positions are
 * right only while each track fills exactly Sectors() sectors of the .bin, so audio samples must
 * come in multiples of 1176. DistinctAudio makes such samples, and PcmBytes gives the bytes as
 * they stand in the file.
 */
#include "DiscImage.h"

#include <cstdio>
#include <fstream>

namespace vl4::test {

namespace {
std::string Msf(std::uint32_t sector)
{
    char b[16];
    // A second holds 75 sectors, so sector 4580 becomes 01:01:05: 4580 / 4500 = 1 minute, 61 % 60
    // = 1 second and 5 sectors left over.
    std::snprintf(b, sizeof b, "%02u:%02u:%02u", sector / (75 * 60), sector / 75 % 60, sector % 75);
    return b;
}

void WriteBin(const std::string& path, const std::vector<ImageTrack>& tracks)
{
    std::ofstream bin(path, std::ios::binary);
    for (const ImageTrack& t : tracks) {
        if (t.audio) {
            const std::string bytes = PcmBytes(t.samples);
            bin.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        } else {
            const std::string sector(2352, '\0');
            for (std::uint32_t i = 0; i < t.dataSectors; ++i) bin.write(sector.data(), 2352);
        }
    }
}
}  // namespace

std::vector<std::int16_t> DistinctAudio(std::uint32_t sectors, int seed)
{
    // One sector is 2352 bytes, which is 588 stereo frames or 1176 16-bit samples.
    std::vector<std::int16_t> s(static_cast<std::size_t>(sectors) * 1176);
    std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(seed * 7919);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A xorshift generator: the state depends on the seed alone, so the same seed gives the
        // same audio on every run.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<std::int16_t>(x >> 16);
    }
    return s;
}

std::string PcmBytes(const std::vector<std::int16_t>& samples)
{
    std::string out(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Going through unsigned keeps the shift free of sign bits: -2 is 0xfffe and is stored as
        // fe ff, whatever the byte order of the host.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        out[2 * i] = static_cast<char>(v & 0xff);
        out[2 * i + 1] = static_cast<char>(v >> 8);
    }
    return out;
}

std::string WriteBinCue(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks,
                        bool withTitles)
{
    WriteBin(folder + "/" + name + ".bin", tracks);
    std::string cue = "FILE \"" + name + ".bin\" BINARY\n";
    // Start of the current track in sectors from the start of the .bin. Tracks of 100 and 50
    // sectors start at 00:00:00 and 00:01:25.
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "  TRACK %02zu %s\n", i + 1, tracks[i].audio ? "AUDIO" : "MODE1/2352");
        cue += head;
        if (withTitles && !tracks[i].title.empty()) cue += "    TITLE \"" + tracks[i].title + "\"\n";
        cue += "    INDEX 01 " + Msf(at) + "\n";
        at += tracks[i].Sectors();
    }
    const std::string path = folder + "/" + name + ".cue";
    // The temporary stream closes at the end of this statement, so the sheet is on disk before its
    // path is returned.
    std::ofstream(path) << cue;
    return path;
}

std::string WriteToc(const std::string& folder, const std::string& name, const std::vector<ImageTrack>& tracks,
                     const std::string& albumTitle)
{
    WriteBin(folder + "/" + name + ".bin", tracks);
    std::string toc = "CD_ROM\n\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" + albumTitle + "\"\n  }\n}\n";
    std::uint32_t at = 0;
    for (const ImageTrack& t : tracks) {
        toc += std::string("\nTRACK ") + (t.audio ? "AUDIO" : "MODE1_RAW") + "\n";
        if (!t.title.empty()) toc += "CD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" + t.title + "\"\n  }\n}\n";
        // libcdio places a track at its offset in the file, and finds the file
        // from the working folder: the path is written in full.
        toc += "FILE \"" + folder + "/" + name + ".bin\" " + Msf(at) + " " + Msf(t.Sectors()) + "\n";
        at += t.Sectors();
    }
    const std::string path = folder + "/" + name + ".toc";
    std::ofstream(path) << toc;
    return path;
}

}  // namespace vl4::test
