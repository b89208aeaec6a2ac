#include "platform/audio/DecodeStream.h"

#include "platform/audio/Decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vl4::audio {

namespace {
constexpr std::size_t kChunkFrames = EffectChain::kMaxBlock;

bool EndsWithNoCase(const std::string& s, const char* ext)
{
    const std::size_t n = std::strlen(ext);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != ext[i]) return false;
    }
    return true;
}
// An ASF (WMA/WMV) file whose header carries a content-encryption object is
// protected: no decoder will give its sound.
bool IsProtectedAsf(const std::string& path)
{
    static const unsigned char kAsfHeader[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    static const unsigned char kEncryption[16] = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                                  0xB4, 0xB7, 0x00, 0xC0, 0x4F, 0xB9, 0x5B, 0xE0};
    static const unsigned char kExtEncryption[16] = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                                     0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> head(65536);
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (n < 30 || std::memcmp(head.data(), kAsfHeader, 16) != 0) return false;
    // the header object's size bounds the search
    std::uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | head[16 + i];
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(size, n));
    for (std::size_t i = 30; i + 16 <= end; ++i)
        if (std::memcmp(&head[i], kEncryption, 16) == 0 || std::memcmp(&head[i], kExtEncryption, 16) == 0)
            return true;
    return false;
}

}  // namespace

std::unique_ptr<Decoder> OpenDecoder(const std::string& path, AudioError* error, std::uint64_t* fileSize)
{
    if (IsCdTrackPath(path)) return OpenCdTrackDecoder(path, error, fileSize);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        if (error) *error = AudioError::FileOpen;
        return nullptr;
    }
    if (fileSize) *fileSize = static_cast<std::uint64_t>(st.st_size);
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
        if (error) *error = AudioError::FileOpen;
        return nullptr;
    }
    std::fclose(probe);
    if (st.st_size == 0) {
        if (error) *error = AudioError::UnsupportedFileFormat;
        return nullptr;
    }
    if (IsProtectedAsf(path)) {
        if (error) *error = AudioError::Protected;
        return nullptr;
    }
    AudioError e = AudioError::UnsupportedFileFormat;
    // Compressed formats that libsndfile might also claim go straight to FFmpeg.
    const bool ffmpegFirst = EndsWithNoCase(path, ".mp3") || EndsWithNoCase(path, ".mp2") ||
                             EndsWithNoCase(path, ".mp1") || EndsWithNoCase(path, ".m4a") ||
                             EndsWithNoCase(path, ".mp4") || EndsWithNoCase(path, ".aac") ||
                             EndsWithNoCase(path, ".wma");
    std::unique_ptr<Decoder> d;
    if (!ffmpegFirst) d = OpenSndfileDecoder(path, &e);
    if (!d) d = OpenFfmpegDecoder(path, &e);
    if (error) *error = d ? AudioError::Ok : e;
    return d;
}

std::unique_ptr<DecodeStream> DecodeStream::Open(const std::string& path, SampleFormat format, AudioError* error)
{
    AudioError e = AudioError::Ok;
    std::unique_ptr<DecodeStream> s(new (std::nothrow) DecodeStream());
    if (!s) e = AudioError::OutOfMemory;
    if (s) {
        s->m_decoder = OpenDecoder(path, &e, &s->m_fileSize);
        if (!s->m_decoder) s.reset();
    }
    // Decoding is refused at a rate the output cannot play; a probe still tells the rate.
    if (s && !IsPlayableRate(s->m_decoder->Info().sampleRate)) {
        e = AudioError::FormatNotSupported;
        s.reset();
    }
    if (s) {
        s->m_info = s->m_decoder->Info();
        s->m_info.format = format;
        s->m_info.fileName = path;
        s->m_effects = std::make_unique<EffectChain>(s->m_info.channels, s->m_info.sampleRate);
        s->m_scratch.reset(new (std::nothrow) float[kChunkFrames * static_cast<std::size_t>(s->m_info.channels)]);
        if (!s->m_scratch) {
            e = AudioError::OutOfMemory;
            s.reset();
        }
    }
    if (error) *error = e;
    SetLastError(e);
    return s;
}

DecodeStream::~DecodeStream() = default;

void DecodeStream::Prescan()
{
    if (m_decoder) m_decoder->Prescan();
}

std::uint64_t DecodeStream::LengthFrames() const { return m_decoder ? m_decoder->LengthFrames() : 0; }

std::uint64_t DecodeStream::LengthBytes() const
{
    return LengthFrames() * static_cast<std::uint64_t>(BytesPerFrame());
}

std::uint64_t DecodeStream::PositionBytes() const
{
    return m_frame * static_cast<std::uint64_t>(BytesPerFrame());
}

AudioError DecodeStream::SetPositionBytes(std::uint64_t bytes)
{
    const std::uint64_t frame = bytes / static_cast<std::uint64_t>(BytesPerFrame());
    const std::uint64_t length = LengthFrames();
    if (length > 0 && frame > length) {
        SetLastError(AudioError::BadPosition);
        return AudioError::BadPosition;
    }
    if (!m_decoder->Seek(frame)) {
        SetLastError(AudioError::BadPosition);
        return AudioError::BadPosition;
    }
    m_frame = frame;
    m_ended = false;
    m_effects->ResetState();
    SetLastError(AudioError::Ok);
    return AudioError::Ok;
}

bool DecodeStream::Active() const
{
    if (m_ended) return false;
    const std::uint64_t length = LengthFrames();
    return length == 0 || m_frame < length;
}

namespace {
// x 32768, limited to the 16-bit range, rounded to nearest (ties to even); a
// NaN gives 0. Eight at a time where SSE2 is there: a long song's decode
// spends a good part of its time here.
void FloatsToInt16(const float* in, std::int16_t* out, std::size_t count)
{
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f), top = _mm_set1_ps(32767.0f), bottom = _mm_set1_ps(-32768.0f);
    auto convert = [&](const float* p) {
        __m128 v = _mm_mul_ps(_mm_loadu_ps(p), scale);
        v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
        v = _mm_min_ps(_mm_max_ps(v, bottom), top);
        return _mm_cvtps_epi32(v);
    };
    for (; k + 8 <= count; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(convert(in + k), convert(in + k + 4)));
#endif
    for (; k < count; ++k) {
        float v = in[k] * 32768.0f;
        v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        out[k] = static_cast<std::int16_t>(std::lrint(v));
    }
}
}  // namespace

std::int64_t DecodeStream::GetData(void* buffer, std::size_t bytes)
{
    const std::size_t bpf = static_cast<std::size_t>(BytesPerFrame());
    const std::size_t frames = bytes / bpf;
    if (!buffer) {
        SetLastError(AudioError::BadParameter);
        return -1;
    }
    if (frames == 0) {
        SetLastError(AudioError::Ok);
        return 0;
    }
    if (m_ended) {
        SetLastError(AudioError::Ok);
        return -1;
    }
    const int ch = m_info.channels;
    const bool asFloat = m_info.format == SampleFormat::Float32;
    std::size_t done = 0;
    bool failed = false;
    while (done < frames) {
        const std::size_t want = std::min(kChunkFrames, frames - done);
        float* dst = asFloat ? static_cast<float*>(buffer) + done * ch : m_scratch.get();
        const std::size_t got = m_decoder->Read(dst, want, &failed);
        if (got == 0) break;
        if (!m_effects->Empty()) m_effects->Process(dst, got);
        if (!asFloat) FloatsToInt16(dst, static_cast<std::int16_t*>(buffer) + done * ch, got * ch);
        done += got;
        m_frame += got;
        if (got < want) break;
    }
    if (done == 0) {
        m_ended = true;
        SetLastError(failed ? AudioError::UnsupportedFileFormat : AudioError::Ok);
        return -1;
    }
    SetLastError(AudioError::Ok);
    return static_cast<std::int64_t>(done * bpf);
}

AudioError ProbeFile(const std::string& path, FileFacts* facts)
{
    AudioError e = AudioError::Ok;
    std::uint64_t size = 0;
    auto d = OpenDecoder(path, &e, &size);
    SetLastError(e);
    if (!d) return e;
    if (facts) {
        facts->info = d->Info();
        facts->fileSize = size;
        facts->seconds = facts->info.sampleRate > 0
                             ? static_cast<double>(d->LengthFrames()) / facts->info.sampleRate
                             : 0.0;
    }
    return AudioError::Ok;
}

namespace {
std::atomic<const std::atomic<bool>*> g_abort{nullptr};
}  // namespace

void SetDecodeAbort(const std::atomic<bool>* flag) { g_abort = flag; }

bool DecodeAborted()
{
    const std::atomic<bool>* flag = g_abort.load();
    return flag && flag->load(std::memory_order_relaxed);
}

std::vector<std::string> ConverterInputLimits()
{
    return {"-protocol_whitelist", kLocalProtocols, "-format_whitelist", kLocalDemuxers};
}

}  // namespace vl4::audio
