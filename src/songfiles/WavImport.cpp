#include "songfiles/WavImport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/MessageBoxes.h"
#include "platform/audio/DecodeStream.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/SongCommands.h"

namespace audio = vl4::audio;

namespace {
void PutLe16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void PutLe32(unsigned char* p, std::uint32_t v) {
    PutLe16(p, v & 0xFFFF);
    PutLe16(p + 2, v >> 16);
}
}  // namespace

int ProbeSourceFacts(const std::string& path, SSourceFacts& facts) {
    if (path.size() < 5) return -1;
    audio::FileFacts f;
    audio::AudioError e = audio::ProbeFile(path, &f);
    if (e != audio::AudioError::Ok) return audio::ErrorNumber(e);
    facts.sampleRate = f.info.sampleRate;
    facts.channels = f.info.channels;
    facts.bitsPerSample = f.info.originalBits;
    facts.seconds = f.seconds;
    facts.bitrateKbps =
        f.seconds > 0.0 ? static_cast<int>(std::lround(static_cast<double>(f.fileSize) / (f.seconds * 125.0))) : 0;
    return 0;
}

int ImportToWorkingWav(QWidget* owner, const std::string& appTitle, const std::string& source,
                       const std::string& target, const std::function<void(const std::string&)>& status) {
    if (source.size() < 5) return 0;
    const char* caption = appTitle.c_str();
    audio::AudioError error = audio::AudioError::Ok;
    std::unique_ptr<audio::DecodeStream> stream = audio::DecodeStream::Open(source, audio::SampleFormat::Int16, &error);
    if (!stream) {
        ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kCantOpenStream, source.c_str());
        return 0;
    }
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (!out) {
        ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kCantCreateOutput, target.c_str());
        return 0;
    }
    const audio::StreamInfo& info = stream->Info();
    const int channels = info.channels;
    const int rate = info.sampleRate;
    const int bits = 16;
    const int blockAlign = bits * channels / 8;
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe32(header + 16, 16);
    PutLe16(header + 20, 1);
    PutLe16(header + 22, static_cast<std::uint32_t>(channels));
    PutLe32(header + 24, static_cast<std::uint32_t>(rate));
    PutLe32(header + 28, static_cast<std::uint32_t>(blockAlign * rate));
    PutLe16(header + 32, static_cast<std::uint32_t>(blockAlign));
    PutLe16(header + 34, bits);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    auto diskFull = [&]() {
        std::fclose(out);
        std::remove(target.c_str());
        ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kDiskFull, target.c_str());
        return 0;
    };
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return diskFull();

    // The RIFF sizes are 32-bit: a decode that would pass them is refused
    // rather than written with sizes that wrap.
    constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - 36;
    std::vector<char> block(static_cast<std::size_t>(rate) * static_cast<std::size_t>(blockAlign));
    std::uint64_t data = 0;
    int seconds = 0;
    while (!block.empty()) {
        std::int64_t got = stream->GetData(block.data(), block.size());
        if (got <= 0) break;
        if (data + static_cast<std::uint64_t>(got) > kMaxData) {
            std::fclose(out);
            std::remove(target.c_str());
            return 0;
        }
        if (std::fwrite(block.data(), 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got))
            return diskFull();
        data += static_cast<std::uint64_t>(got);
        ++seconds;
        if (status) status(FormatC(songtext::kOpeningProgress, seconds / 60, seconds % 60));
    }
    if (data == 0) {  // nothing decodable: no song
        std::fclose(out);
        std::remove(target.c_str());
        ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kCantOpenStream, source.c_str());
        return 0;
    }
    unsigned char size[4];
    PutLe32(size, static_cast<std::uint32_t>(data + 36));
    bool ok = std::fseek(out, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, out) == 4;
    PutLe32(size, static_cast<std::uint32_t>(data));
    ok = ok && std::fseek(out, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, out) == 4;
    if (!ok) return diskFull();
    if (std::fclose(out) != 0) {
        std::remove(target.c_str());
        ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kDiskFull, target.c_str());
        return 0;
    }
    return 1;
}
