/*
 * Decodes an audio source into a 16-bit PCM WAV file, can gather the waveform peaks in the same
 * pass, and reports the outcome to the user. DecodeToWorkingWav first writes a header with empty
 * sizes; a decoder thread then fills blocks of a CBlockPipe while the calling thread writes, scans
 * and counts them, and the sizes are filled in at the end. The thread must be joined before any
 * return once it has started. ImportToWorkingWav adds status texts and message boxes to such a
 * decode, without peaks. ProbeSourceFacts stands apart and only fills in a source's format, length
 * and bitrate.
 */
#include "songfiles/WavImport.h"

#include <algorithm>
#include <thread>
#include <cmath>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "common/BlockPipe.h"
#include "common/FileHelpers.h"
#include "common/MessageBoxes.h"
#include "engine/AudioFileInfo.h"
#include "platform/audio/DecodeStream.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/SongCommands.h"

namespace audio = vl4::audio;

namespace {
// Writes the low 16 bits byte by byte, so the file is little-endian whatever the machine: 0x1234
// becomes 34 12.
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
    // A path needs at least five characters: "a.wav" passes, ".wav" does not. Returns -1 here, the
    // audio error's number if the probe fails, else 0; facts is written only in the last case.
    if (path.size() < 5) return -1;
    audio::FileFacts f;
    audio::AudioError e = audio::ProbeFile(path, &f);
    if (e != audio::AudioError::Ok) return audio::ErrorNumber(e);
    facts.sampleRate = f.info.sampleRate;
    facts.channels = f.info.channels;
    facts.bitsPerSample = f.info.originalBits;
    facts.seconds = f.seconds;
    // An average over the whole file, tags included: one kbit/s is 125 bytes a second, so
    // 4,800,000 bytes in 120 seconds give 320. A length of zero gives 0 instead of a division by
    // zero.
    facts.bitrateKbps =
        f.seconds > 0.0 ? static_cast<int>(std::lround(static_cast<double>(f.fileSize) / (f.seconds * 125.0))) : 0;
    return 0;
}

SDecodedSong DecodeToWorkingWav(const std::string& source, const std::string& target,
                                const std::function<void(int seconds)>& progress, bool scanPeaks,
                                const std::atomic<bool>* stop) {
    SDecodedSong song;
    if (source.size() < 5) {
        song.result = SDecodedSong::NoSource;
        return song;
    }
    audio::AudioError error = audio::AudioError::Ok;
    std::unique_ptr<audio::DecodeStream> stream = audio::DecodeStream::Open(source, audio::SampleFormat::Int16, &error);
    if (!stream) {
        song.result = SDecodedSong::CantOpen;
        return song;
    }
    // The target is a new name in the temp folder: made new, never through a link left there.
    const int fd = CreateExclusiveFile(target);
    std::FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!out) {
        // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed
        // here.
        if (fd >= 0) ::close(fd);
        song.result = SDecodedSong::CantCreate;
        return song;
    }
    const audio::StreamInfo& info = stream->Info();
    const int channels = info.channels;
    const int rate = info.sampleRate;
    song.channels = channels;
    song.sampleRate = rate;
    const int bits = 16;
    // Bytes per frame: 16 * 2 / 8 = 4 for stereo.
    const int blockAlign = bits * channels / 8;
    // The bytes not named are zero, so the sizes at offsets 4 and 40 stay 0 until the data length
    // is known.
    unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe32(header + 16, 16);
    // Format 1 is plain PCM, which has a 16-byte format chunk.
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
    // Usable only while out is open and no decoder thread is running: it closes the file, deletes
    // it and drops the peaks.
    auto fail = [&](SDecodedSong::Result result) {
        std::fclose(out);
        std::remove(target.c_str());
        song.result = result;
        song.left.clear();
        song.right.clear();
        return song;
    };
    if (std::fwrite(header, 1, sizeof header, out) != sizeof header) return fail(SDecodedSong::DiskFull);

    // The peaks come from the very samples written, one second at a time as
    // a scan of the written file reads them.
    scanPeaks = scanPeaks && (channels == 1 || channels == 2) && rate > 0;
    std::optional<CPeakScanner> scanner;
    // The scan takes whole seconds: a block the decoder cut short is made
    // whole from the next ones before it is scanned.
    std::vector<std::int16_t> second;
    std::size_t inSecond = 0;
    std::size_t secondValues = 0;
    if (scanPeaks) {
        scanner.emplace(channels, rate, stream->LengthFrames());
        secondValues = CPeakScanner::BlockValues(channels, rate);
        second.resize(secondValues);
    }
    auto scan = [&](const std::int16_t* values, std::size_t count) {
        // A whole block goes straight to the scanner without a copy, but only when nothing is held
        // back, or the samples would be scanned out of order.
        if (inSecond == 0 && count == secondValues) {
            scanner->AddBlock(values, count);
            return;
        }
        while (count > 0) {
            // With 88200 values to a second, a block of 50000 is held; the next one of 88200 gives
            // 38200 to complete it, and its other 50000 are held in turn.
            const std::size_t take = std::min(count, secondValues - inSecond);
            std::copy(values, values + take, second.begin() + static_cast<std::ptrdiff_t>(inSecond));
            inSecond += take;
            values += take;
            count -= take;
            if (inSecond == secondValues) {
                scanner->AddBlock(second.data(), inSecond);
                inSecond = 0;
            }
        }
    };

    // The RIFF sizes are 32-bit: a decode that would pass them is refused
    // rather than written with sizes that wrap.
    constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - 36;
    // The decoder runs on a thread of its own, a few seconds ahead of the
    // writing and the peak scan here: the two take turns on no core.
    CBlockPipe pipe(static_cast<std::size_t>(rate) * static_cast<std::size_t>(blockAlign));
    // From here to the join the stream belongs to this thread alone. It ends when the pipe hands
    // out no free block or Filled returns false.
    std::thread decoder([&] {
        while (std::vector<char>* block = pipe.Free()) {
            const std::int64_t got = stream->GetData(block->data(), block->size());
            if (!pipe.Filled(block, got)) break;
        }
    });
    std::uint64_t data = 0;
    int seconds = 0;
    // A failure is noted instead of returned at once, because destroying a thread that was not
    // joined ends the program.
    std::optional<SDecodedSong::Result> failed;
    while (const CBlockPipe::Block* filled = pipe.Next()) {
        const std::int64_t got = filled->size;
        // Looked at once per block, so a stop takes effect with the next block; relaxed order is
        // enough for a flag that guards no other data.
        if (stop && stop->load(std::memory_order_relaxed)) {
            failed = SDecodedSong::Stopped;
        } else if (data + static_cast<std::uint64_t>(got) > kMaxData) {
            failed = SDecodedSong::TooLong;
        } else if (std::fwrite(filled->bytes->data(), 1, static_cast<std::size_t>(got), out) !=
                   static_cast<std::size_t>(got)) {
            failed = SDecodedSong::DiskFull;
        }
        if (failed) {
            // Lets the decoder's loop end, so that the join below returns.
            pipe.Stop();
            break;
        }
        // The size is in bytes, the scan counts 16-bit values.
        if (scanner) scan(reinterpret_cast<const std::int16_t*>(filled->bytes->data()), static_cast<std::size_t>(got) / 2);
        data += static_cast<std::uint64_t>(got);
        // Must follow the write and the scan, the last uses of this block's bytes.
        pipe.Done();
        // Counts blocks, so one that was cut short counts as a full second in the progress.
        ++seconds;
        if (progress) progress(seconds);
    }
    decoder.join();
    if (failed) return fail(*failed);
    if (data == 0) return fail(SDecodedSong::CantOpen);  // nothing decodable: no song
    if (scanner) {
        // The song's last, incomplete second is still waiting in the buffer.
        if (inSecond > 0) scanner->AddBlock(second.data(), inSecond);
        song.left = std::move(scanner->Left());
        if (channels == 2) song.right = std::move(scanner->Right());
        song.peaksScanned = true;
    }
    unsigned char size[4];
    // The RIFF size covers all but the first 8 bytes of the file, that is 36 header bytes plus the
    // data: 176400 becomes 176436. The limit kept in the loop means neither size can wrap.
    PutLe32(size, static_cast<std::uint32_t>(data + 36));
    bool ok = std::fseek(out, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, out) == 4;
    PutLe32(size, static_cast<std::uint32_t>(data));
    ok = ok && std::fseek(out, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, out) == 4;
    if (!ok) return fail(SDecodedSong::DiskFull);
    // Buffered data may reach the disk only now, so a full disk can first show here. The stream is
    // gone even when fclose fails; calling fail would close it twice.
    if (std::fclose(out) != 0) {
        std::remove(target.c_str());
        song.result = SDecodedSong::DiskFull;
        song.left.clear();
        song.right.clear();
        return song;
    }
    song.frames = static_cast<std::int64_t>(data / static_cast<std::uint64_t>(blockAlign));
    song.result = SDecodedSong::Done;
    return song;
}

int ReportDecodeResult(QWidget* owner, const std::string& appTitle, const std::string& source,
                       const std::string& target, const SDecodedSong& song) {
    const char* caption = appTitle.c_str();
    // Only Done gives 1. A missing source, a too long song and a stop return 0 without a message;
    // a failed open names the source, a failed write the target.
    switch (song.result) {
        case SDecodedSong::Done: return 1;
        case SDecodedSong::NoSource:
        case SDecodedSong::TooLong:
        case SDecodedSong::Stopped: return 0;
        case SDecodedSong::CantOpen:
            ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kCantOpenStream, source.c_str());
            return 0;
        case SDecodedSong::CantCreate:
            ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kCantCreateOutput, target.c_str());
            return 0;
        case SDecodedSong::DiskFull:
            ShowMessage(owner, caption, vl4::ui::mb::kOk, songtext::kDiskFull, target.c_str());
            return 0;
    }
    return 0;
}

int ImportToWorkingWav(QWidget* owner, const std::string& appTitle, const std::string& source,
                       const std::string& target, const std::function<void(const std::string&)>& status) {
    std::function<void(int)> progress;
    // 125 seconds are passed on as 2 and 5. Without a status callback progress stays empty, which
    // the decode tests before calling it.
    if (status) progress = [&](int seconds) { status(FormatC(songtext::kOpeningProgress, seconds / 60, seconds % 60)); };
    return ReportDecodeResult(owner, appTitle, source, target, DecodeToWorkingWav(source, target, progress, false));
}
