/*
 * Probes audio files and builds, stores and reuses the min/max peak arrays of a waveform.
 * CPeakScanner does the scanning one second at a time; ScanAudioPeaks feeds it a whole stream,
 * while SplicePeaks copies the blocks an edit left alone and feeds it the rest. That works because
 * window positions restart with each one-second block, so a block's peaks depend on its own
 * samples alone. SavePeakFile and LoadPeakFile keep finished arrays on disk, tied to the WAV by
 * its size, time and inode. Both rely on the same 48-byte header and on the left array coming
 * before the right.
 */
#include "engine/AudioFileInfo.h"

#include <chrono>

#include "common/FileHelpers.h"
#include "platform/audio/DecodeStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The one record behind GetAudioFileInfo: the pointer it returns shows whatever the latest call
// left here, so copy what must outlive the next call.
vl4::audio::StreamInfo g_fileInfo;

std::int16_t PeakValue(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return static_cast<std::int16_t>(v * 32767.0f);
}
}  // namespace

const vl4::audio::StreamInfo* GetAudioFileInfo(const std::string& path, int* kbps, double* seconds, int& error) {
    error = 0;
    g_fileInfo = {};
    if (path.size() < 5) return nullptr;
    vl4::audio::FileFacts facts;
    const vl4::audio::AudioError e = vl4::audio::ProbeFile(path, &facts);
    if (e != vl4::audio::AudioError::Ok) {
        error = vl4::audio::ErrorNumber(e);
        return nullptr;
    }
    g_fileInfo = facts.info;
    // Bytes x 8 / 1000 is bytes / 125: 1,000,000 bytes over 50 seconds give 1,000,000 / 6,250 =
    // 160. The 0.5 turns the cast's truncation into rounding, and the test on seconds avoids a
    // division by zero.
    if (kbps) {
        *kbps = facts.seconds > 0.0
                    ? static_cast<int>(static_cast<double>(facts.fileSize) / (facts.seconds * 125.0) + 0.5)
                    : 0;
    }
    if (seconds) *seconds = facts.seconds;
    return &g_fileInfo;
}

PeakProgressFn ThrottledProgress(PeakProgressFn show) {
    // A long scan reports about ten times a second, not once per second of audio.
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [show = std::move(show), last](const char* text) {
        const auto now = std::chrono::steady_clock::now();
        // A default time_point means nothing was shown yet, so the first text goes through at
        // once. Later texts inside the 100 ms are dropped, not kept back, and the last one of a
        // scan can be among them.
        if (*last != std::chrono::steady_clock::time_point{} && now - *last < std::chrono::milliseconds(100)) return;
        *last = now;
        if (show) show(text);
    };
}

float MaxSampleOf(const float* samples, int n, int stride) {
    float m = -1.0f;
    if (stride < 1) stride = 1;
    for (int i = 0; i < n; i += stride)
        if (samples[i] > m) m = samples[i];
    return m;
}

float MinSampleOf(const float* samples, int n, int stride) {
    float m = 1.0f;
    if (stride < 1) stride = 1;
    for (int i = 0; i < n; i += stride)
        if (samples[i] < m) m = samples[i];
    return m;
}

// m_step keeps the fraction that m_n cuts off: 44,100 Hz stereo gives 88.2 and 88. m_n is computed
// from m_step, so m_step has to stay declared before it in the class.
CPeakScanner::CPeakScanner(int channels, int sampleRate, std::uint64_t expectedFrames)
    : m_channels(channels), m_step(channels * sampleRate / 1000.0), m_n(static_cast<int>(m_step)) {
    // Two values for each of up to 1,000 windows in each started second.
    std::size_t values = kFirstSize;
    // Rounds up to started seconds: 441,001 frames at 44,100 Hz make 11 seconds and 22,000 values,
    // 22,440 with the extra room.
    if (expectedFrames > 0 && sampleRate > 0)
        values = static_cast<std::size_t>((expectedFrames + static_cast<std::uint64_t>(sampleRate) - 1) /
                                          static_cast<std::uint64_t>(sampleRate)) * 2000u;
    // A compressed file's length is an estimate: a little room beyond it.
    values += values / 50;
    m_left.reserve(values);
    if (channels == 2) m_right.reserve(values);
}

std::size_t CPeakScanner::BlockValues(int channels, int sampleRate) {
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(sampleRate);
}

namespace {
// A sample as the scan compares it: floats as they are, 16-bit values in
// their own scale (x 1/32768 afterwards, which keeps the order).
struct FloatSamples {
    using Value = float;
    static constexpr Value kBottom = -1.0f, kTop = 1.0f;
    static float ToFloat(Value v) { return v; }
};
struct Int16Samples {
    using Value = int;
    // kTop is one above the largest 16-bit value and needs the int type; it becomes exactly 1.0,
    // the float scan's start, so both scans give the same peaks.
    static constexpr Value kBottom = -32768, kTop = 32768;
    static float ToFloat(Value v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
};
}  // namespace

void CPeakScanner::AddBlock(const float* block, std::size_t values, const PeakProgressFn& progress) {
    AddWindows<FloatSamples>(block, values, progress);
}

void CPeakScanner::AddBlock(const std::int16_t* block, std::size_t values, const PeakProgressFn& progress) {
    AddWindows<Int16Samples>(block, values, progress);
}

template <typename Samples, typename T>
void CPeakScanner::AddWindows(const T* block, std::size_t values, const PeakProgressFn& progress) {
    using V = typename Samples::Value;
    if (values == 0 || m_channels < 1 || m_channels > 2) return;
    // Positions are summed as fractions from 0 in each block, so the part cut off in m_n does not
    // pile up. The limit of 1,000 windows holds a full second to 2,000 values per channel, the
    // fixed size SplicePeaks counts on.
    double pos = 0.0;
    for (int k = 0; pos < static_cast<double>(values) && k < 1000; ++k, pos += m_step) {
        std::size_t start = static_cast<std::size_t>(pos + 0.5);
        // Stereo at 44,100 Hz: window 3 starts at 264.6, rounded to 265, then pulled back to 264
        // so that even offsets stay left samples.
        start -= start % static_cast<std::size_t>(m_channels);  // first sample of a frame
        if (start >= values) break;
        // A window at the end of a short last block only looks at what was read.
        const int len = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m_n), values - start));
        if (m_left.size() + 2 > m_left.capacity()) {
            // Growing by half keeps the copies of a long scan to a few of its size.
            const std::size_t grown = std::max(kFirstSize, m_left.capacity() + m_left.capacity() / 2);
            m_left.reserve(grown);
            if (m_channels == 2) m_right.reserve(grown);
        }
        // One pass over the window for both channels' extremes.
        const T* w = block + start;
        if (m_channels == 1) {
            V hi = Samples::kBottom, lo = Samples::kTop;
            for (int i = 0; i < len; ++i) {
                const V v = w[i];
                hi = v > hi ? v : hi;
                lo = v < lo ? v : lo;
            }
            m_left.push_back(PeakValue(Samples::ToFloat(hi)));
            m_left.push_back(PeakValue(Samples::ToFloat(lo)));
        } else {
            V lhi = Samples::kBottom, llo = Samples::kTop, rhi = Samples::kBottom, rlo = Samples::kTop;
            int i = 0;
            for (; i + 1 < len; i += 2) {
                const V l = w[i], r = w[i + 1];
                lhi = l > lhi ? l : lhi;
                llo = l < llo ? l : llo;
                rhi = r > rhi ? r : rhi;
                rlo = r < rlo ? r : rlo;
            }
            // An odd window length, such as trunc(2 x 37,800 / 1000) = 75, ends on the left half
            // of a frame; that value still counts for the left channel.
            if (i < len) {
                const V l = w[i];
                lhi = l > lhi ? l : lhi;
                llo = l < llo ? l : llo;
            }
            m_left.push_back(PeakValue(Samples::ToFloat(lhi)));
            m_left.push_back(PeakValue(Samples::ToFloat(llo)));
            m_right.push_back(PeakValue(Samples::ToFloat(rhi)));
            m_right.push_back(PeakValue(Samples::ToFloat(rlo)));
        }
        ++m_windows;
        // Counts across blocks and fires one window before each thousand is full, so a scan of
        // fewer than 999 windows reports nothing. The 65th report reads 1:05.
        if (m_windows % 1000 == 999) {
            ++m_secondsDone;
            char text[100];
            std::snprintf(text, sizeof text, "Scanning Peaks... %d:%02d", m_secondsDone / 60, m_secondsDone % 60);
            if (progress) progress(text);
        }
    }
}

int ScanAudioPeaks(const PeakProgressFn& progress, vl4::audio::DecodeStream* stream, int channels, int sampleRate,
                   std::vector<std::int16_t>* left, std::vector<std::int16_t>* right, int* count,
                   const std::atomic<bool>* stop) {
    if (channels != 1 && channels != 2) return 0;
    CPeakScanner scanner(channels, sampleRate, stream ? stream->LengthFrames() : 0);
    const std::size_t blockValues = CPeakScanner::BlockValues(channels, sampleRate);
    std::vector<float> block(blockValues);

    if (stream) stream->SetPositionBytes(0);
    while (stream && sampleRate > 0) {
        // Looked at once per second of audio. A stop returns before left and right are touched, so
        // the caller's old arrays stay as they were.
        if (stop && stop->load(std::memory_order_relaxed)) {
            stream->SetPositionBytes(0);
            if (count) *count = 0;
            return 0;
        }
        // One second a block (a decoder may hand it out in pieces).
        std::size_t values = 0;
        // Fills the whole block before scanning, because AddBlock starts its windows afresh at
        // each block and a piece passed on early would shift them. GetData counts bytes, four to a
        // float.
        while (values < blockValues) {
            const std::int64_t got = stream->GetData(block.data() + values, (blockValues - values) * 4);
            if (got <= 0) break;
            values += static_cast<std::size_t>(got) / 4;
        }
        if (values == 0) break;
        scanner.AddBlock(block.data(), values, progress);
        if (values < blockValues) break;
    }
    if (stream) stream->SetPositionBytes(0);
    // Has to be read before the move below empties the scanner's array.
    if (count) *count = static_cast<int>(scanner.Left().size());
    if (left) *left = std::move(scanner.Left());
    if (right && channels == 2) *right = std::move(scanner.Right());
    return 1;
}

namespace {
constexpr char kPeakMagic[8] = {'V', 'L', '4', 'P', 'E', 'A', 'K', '1'};
// Magic, channels, rate, then the WAV's size, mtime (ns) and inode, then the count.
constexpr std::size_t kPeakHeader = 8 + 4 + 4 + 8 + 8 + 8 + 8;

struct WavIdentity {
    std::uint64_t size = 0, inode = 0;
    std::int64_t mtimeNs = 0;
};
bool IdentityOf(const std::string& path, WavIdentity& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}
// Lowest byte first whatever the machine: 0x0102 is stored as 02 01 and six zeros. The peak values
// behind the header go out in the machine's own order.
void Put64(unsigned char* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t Get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
}  // namespace

std::string PeakFilePath(const std::string& wav) { return wav + ".peaks"; }

// The identity is taken now, not when the peaks were scanned, so call this only while the WAV is
// still the file the arrays came from.
bool SavePeakFile(const std::string& wav, int channels, int sampleRate, const std::vector<std::int16_t>& left,
                  const std::vector<std::int16_t>& right) {
    WavIdentity id;
    if ((channels != 1 && channels != 2) || sampleRate <= 0 || left.empty() || !IdentityOf(wav, id)) return false;
    if (channels == 2 && right.size() != left.size()) return false;
    unsigned char h[kPeakHeader];
    std::memcpy(h, kPeakMagic, 8);
    // Channels fill the low 32 bits and the rate the high ones; OpenPeakFile builds the same
    // number to compare.
    Put64(h + 8, static_cast<std::uint64_t>(channels) | (static_cast<std::uint64_t>(sampleRate) << 32));
    Put64(h + 16, id.size);
    Put64(h + 24, static_cast<std::uint64_t>(id.mtimeNs));
    Put64(h + 32, id.inode);
    Put64(h + 40, left.size());
    // A whole file or none under the name: a reader never sees a torn one.
    // The temp file is made new, so a link planted in the temp folder is never written through.
    CReplacingFile out(PeakFilePath(wav), false);
    return out.Write(h, sizeof h) && out.Write(left.data(), 2 * left.size()) &&
           (channels == 1 || out.Write(right.data(), 2 * right.size())) && out.Commit();
}

namespace {
// Opens the peak file of `wav` and reads its header; the value count when it
// is whole and made from the WAV as it is now, for that layout, else 0.
std::uint64_t OpenPeakFile(const std::string& wav, int channels, int sampleRate,
                           std::unique_ptr<std::FILE, int (*)(std::FILE*)>& file) {
    WavIdentity id;
    if ((channels != 1 && channels != 2) || !IdentityOf(wav, id)) return 0;
    file.reset(std::fopen(PeakFilePath(wav).c_str(), "rb"));
    if (!file) return 0;
    unsigned char h[kPeakHeader];
    struct stat st {};
    // fstat asks the opened file itself, so the size fits the bytes being read even if another
    // file takes over the name meanwhile.
    if (std::fread(h, 1, sizeof h, file.get()) != sizeof h || ::fstat(fileno(file.get()), &st) != 0) return 0;
    // The limit against the file size comes before the product, so a huge count cannot wrap round
    // to a matching length. 2,000 stereo values need 48 + 2,000 x 2 x 2 = 8,048 bytes.
    const std::uint64_t count = Get64(h + 40);
    const std::uint64_t layout = static_cast<std::uint64_t>(channels) | (static_cast<std::uint64_t>(sampleRate) << 32);
    // The count is checked against the file's own size before anything is sized from it.
    if (std::memcmp(h, kPeakMagic, 8) != 0 || Get64(h + 8) != layout || Get64(h + 16) != id.size ||
        static_cast<std::int64_t>(Get64(h + 24)) != id.mtimeNs || Get64(h + 32) != id.inode || count == 0 ||
        count > static_cast<std::uint64_t>(st.st_size) ||
        static_cast<std::uint64_t>(st.st_size) != kPeakHeader + count * 2u * static_cast<std::uint64_t>(channels))
        return 0;
    // The file is left just behind the header, where the left array starts; LoadPeakFile reads on
    // from there.
    return count;
}
}  // namespace

bool PeakFileMatches(const std::string& wav, int channels, int sampleRate) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(nullptr, &std::fclose);
    return OpenPeakFile(wav, channels, sampleRate, f) > 0;
}

bool LoadPeakFile(const std::string& wav, int channels, int sampleRate, std::vector<std::int16_t>& left,
                  std::vector<std::int16_t>& right) {
    left.clear();
    right.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    const std::uint64_t count = OpenPeakFile(wav, channels, sampleRate, file);
    if (count == 0) return false;
    std::FILE* f = file.get();
    left.resize(count);
    // A read that ends early empties the arrays again, so a false result never leaves half a scan
    // behind.
    if (std::fread(left.data(), 2, count, f) != count) {
        left.clear();
        return false;
    }
    if (channels == 2) {
        right.resize(count);
        if (std::fread(right.data(), 2, count, f) != count) {
            left.clear();
            right.clear();
            return false;
        }
    }
    return true;
}

bool SplicePeaks(const std::string& oldWav, const std::vector<std::int16_t>& oldLeft,
                 const std::vector<std::int16_t>& oldRight, const std::string& newWav, const SPeakSplice& splice,
                 const PeakProgressFn& progress, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) {
    using vl4::audio::AudioError;
    using vl4::audio::DecodeStream;
    left.clear();
    right.clear();
    std::unique_ptr<DecodeStream> before = DecodeStream::Open(oldWav);
    std::unique_ptr<DecodeStream> stream = DecodeStream::Open(newWav);
    if (!before || !stream) return false;
    const int channels = stream->Info().channels, rate = stream->Info().sampleRate;
    if ((channels != 1 && channels != 2) || rate <= 0 || before->Info().channels != channels ||
        before->Info().sampleRate != rate)
        return false;
    const auto oldFrames = static_cast<std::int64_t>(before->LengthFrames());
    const auto newFrames = static_cast<std::int64_t>(stream->LengthFrames());
    before.reset();
    // A full second holds 1,000 windows: two values each.
    constexpr std::size_t kBlockPeaks = 2000;
    const std::int64_t second = rate;
    const std::size_t oldBlocks = static_cast<std::size_t>(oldFrames / second);
    if (oldLeft.size() < oldBlocks * kBlockPeaks || (channels == 2 && oldRight.size() != oldLeft.size()))
        return false;  // not the peaks of that file
    const std::int64_t from = std::clamp<std::int64_t>(splice.from, 0, oldFrames);
    const std::int64_t oldTo = std::clamp<std::int64_t>(splice.oldTo, from, oldFrames);
    // Cutting seconds 3 to 5 out of 10 at 44,100 Hz: from is 132,300, oldTo 220,500, shift -88,200
    // and newTo 132,300. The untouched tail starts at newTo in the new file.
    const std::int64_t shift = newFrames - oldFrames, newTo = oldTo + shift;
    // The new file is too short to hold the head and tail the splice claims.
    if (newTo < from) return false;

    // The old full block whose frames new block b holds unchanged, or -1.
    auto oldBlock = [&](std::int64_t b) -> std::int64_t {
        const std::int64_t start = b * second, end = start + second;
        if (end > newFrames) return -1;  // a short last block is scanned
        std::int64_t j = -1;
        // Blocks before the edit keep their number. In the example, new block 3 starts at newTo
        // and the shift is two whole seconds, so it takes old block 3 + 2 = 5. A cut of 2.5
        // seconds would move the window grid, and the blocks after it are scanned.
        if (end <= from) j = b;
        else if (start >= newTo && shift % second == 0) j = b - shift / second;
        return j >= 0 && static_cast<std::size_t>(j) < oldBlocks ? j : -1;
    };

    const std::int64_t blocks = (newFrames + second - 1) / second;
    left.reserve(static_cast<std::size_t>(blocks) * kBlockPeaks);
    if (channels == 2) right.reserve(left.capacity());
    const std::size_t blockValues = CPeakScanner::BlockValues(channels, rate);
    std::vector<float> block(blockValues);
    auto fail = [&] {
        left.clear();
        right.clear();
        return false;
    };
    for (std::int64_t b = 0; b < blocks;) {
        if (const std::int64_t j = oldBlock(b); j >= 0) {
            const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(j) * kBlockPeaks);
            left.insert(left.end(), oldLeft.begin() + at, oldLeft.begin() + at + kBlockPeaks);
            if (channels == 2) right.insert(right.end(), oldRight.begin() + at, oldRight.begin() + at + kBlockPeaks);
            ++b;
            continue;
        }
        // A run of blocks with new frames, scanned from the new file.
        std::int64_t end = b + 1;
        while (end < blocks && oldBlock(end) < 0) ++end;
        // One seek serves the whole run, as the reads below follow on from each other.
        if (stream->SetPositionBytes(static_cast<std::uint64_t>(b * second) *
                                     static_cast<std::uint64_t>(stream->BytesPerFrame())) != AudioError::Ok)
            return fail();
        CPeakScanner scanner(channels, rate, static_cast<std::uint64_t>((end - b) * second));
        for (std::int64_t k = b; k < end; ++k) {
            const std::size_t want = static_cast<std::size_t>(std::min(second, newFrames - k * second)) *
                                     static_cast<std::size_t>(channels);
            std::size_t values = 0;
            while (values < want) {
                const std::int64_t got = stream->GetData(block.data() + values, (want - values) * 4);
                if (got <= 0) break;
                values += static_cast<std::size_t>(got) / 4;
            }
            // Fewer values than the length promised would put all later peaks at the wrong time,
            // so the splice gives up.
            if (values != want) return fail();
            scanner.AddBlock(block.data(), values, progress);
        }
        left.insert(left.end(), scanner.Left().begin(), scanner.Left().end());
        if (channels == 2) right.insert(right.end(), scanner.Right().begin(), scanner.Right().end());
        b = end;
    }
    return !left.empty() || newFrames == 0 ? true : fail();
}
