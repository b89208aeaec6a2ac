// Decoding through FFmpeg with sample-exact seeking.
//
// Seeking: the first seek away from the start decodes the whole stream once and
// records, for every decoded frame, the packet's file position, its time stamp and
// where its samples lie in the output of a full decode. A seek then jumps (by byte
// position, or by time stamp where the container cannot seek by bytes) a few packets
// before the target, lets the decoder warm up on those (bit reservoir, overlap) and
// throws away everything before the target, identifying each decoded frame by its
// packet position. Anything unexpected falls back to decoding from the start.
#include "platform/audio/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vl4::audio {

namespace {

// Counted in index entries, that is decoded frames. A target in entry 100 jumps to entry 60 and
// drops 60 to 99; one in entry 40 or lower is decoded from the start.
constexpr std::int64_t kPrerollPackets = 40;

// No single step of the demuxer may take longer than this.
constexpr auto kStepLimit = std::chrono::seconds(5);

// Gives up on a read or probe that runs past its deadline, or when the program ends.
struct Deadline {
    std::chrono::steady_clock::time_point at;
    // Called before each step that may block; otherwise the step would run on what is left of the
    // previous one's time. A long decode is fine, as every packet gets a fresh limit.
    void Restart() { at = std::chrono::steady_clock::now() + kStepLimit; }
    static int Passed(void* self)
    {
        return DecodeAborted() || std::chrono::steady_clock::now() > static_cast<Deadline*>(self)->at ? 1 : 0;
    }
};

// The order of the tests decides. Video wins over everything, most codecs win over the container
// (MP3 inside an MP4 file is Mp3), but the MP4 container wins over AAC, so Aac is left for AAC in
// other containers. FFmpeg's name for the MP4 demuxer is a comma-separated list, hence find
// instead of ==.
SourceType TypeOf(const AVFormatContext* fmt, const AVCodecParameters* par, bool hasVideo)
{
    const std::string name = fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "";
    if (hasVideo) return SourceType::Video;
    switch (par->codec_id) {
    case AV_CODEC_ID_MP3: return SourceType::Mp3;
    case AV_CODEC_ID_MP2: return SourceType::Mp2;
    case AV_CODEC_ID_MP1: return SourceType::Mp1;
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE: return SourceType::Wma;
    case AV_CODEC_ID_FLAC: return SourceType::Flac;
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS: return SourceType::Ogg;
    default: break;
    }
    if (name.find("mp4") != std::string::npos || name.find("mov") != std::string::npos) return SourceType::Mp4;
    if (par->codec_id == AV_CODEC_ID_AAC) return SourceType::Aac;
    if (name == "wav") return SourceType::Wav;
    if (name == "aiff") return SourceType::Aiff;
    return SourceType::Other;
}

// Reads sample i of channel c of a decoded frame as float.
inline float SampleAt(const AVFrame* f, int fmt, int channels, int c, int i)
{
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(fmt));
    // Planar formats keep each channel in its own plane; packed ones interleave them in the first.
    // Example: packed stereo, sample 10 of channel 1 is at 10 * 2 + 1 = 21.
    const int idx = planar ? i : i * channels + c;
    const std::uint8_t* p = planar ? f->extended_data[c] : f->extended_data[0];
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(fmt))) {
    // Unsigned 8-bit has its zero at 128: 0 gives -1.0, 128 gives 0.0 and 255 gives 0.992.
    case AV_SAMPLE_FMT_U8: return (p[idx] - 128) * (1.0f / 128.0f);
    case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(p)[idx] * (1.0f / 32768.0f);
    case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const std::int32_t*>(p)[idx] * (1.0 / 2147483648.0));
    case AV_SAMPLE_FMT_S64: return static_cast<float>(reinterpret_cast<const std::int64_t*>(p)[idx] * (1.0 / 9223372036854775808.0));
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(p)[idx];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(p)[idx]);
    default: return 0.0f;
    }
}

// Read takes samples from m_pending and refills it one decoded frame at a time through NextFrame
// and ConvertFrame. m_pos is the stream frame that the next Read delivers, so whoever moves the
// demuxer must set m_pos and m_pending to match. Open must have succeeded before anything else is
// called.
class FfmpegDecoder : public Decoder {
public:
    explicit FfmpegDecoder(std::string path) : m_path(std::move(path)) {}
    ~FfmpegDecoder() override { Close(); }

    // Also serves as the rewind: it drops the demuxer and decoder and builds new ones at frame 0.
    // The index, the stream info and the length survive. After an error the half-built objects
    // stay until the next Close.
    AudioError Open()
    {
        Close();
        m_fmt = avformat_alloc_context();
        if (!m_fmt) return AudioError::OutOfMemory;
        // The context is allocated by hand because the callback must be in place before
        // avformat_open_input, which already reads the file.
        m_fmt->interrupt_callback.callback = &Deadline::Passed;
        m_fmt->interrupt_callback.opaque = &m_deadline;
        // FFmpeg frees this string together with the context, so it has to be a copy from its own
        // allocator.
        m_fmt->format_whitelist = av_strdup(kLocalDemuxers);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kLocalProtocols, 0);
        m_deadline.Restart();
        // With the prefix, a path containing a colon is not mistaken for another protocol.
        const std::string url = std::string("file:") + m_path;
        const int opened = avformat_open_input(&m_fmt, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0) {
            m_fmt = nullptr;  // freed by the failed open
            return AudioError::UnsupportedFileFormat;
        }
        m_deadline.Restart();
        if (avformat_find_stream_info(m_fmt, nullptr) < 0) return AudioError::UnsupportedFileFormat;
        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec) return AudioError::UnsupportedFileFormat;
        AVStream* st = m_fmt->streams[m_stream];
        for (unsigned i = 0; i < m_fmt->nb_streams; ++i) {
            // Lets the demuxer drop the packets of other streams, such as the pictures of a video.
            m_fmt->streams[i]->discard = static_cast<int>(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
            const AVStream* s = m_fmt->streams[i];
            // Cover art is stored as a video stream too; without this test a song with a cover
            // would count as a video.
            if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                m_hasVideo = true;
        }
        m_codec = avcodec_alloc_context3(codec);
        if (!m_codec) return AudioError::OutOfMemory;
        if (avcodec_parameters_to_context(m_codec, st->codecpar) < 0) return AudioError::UnsupportedFileFormat;
        // Keeps the decoding on the caller's thread.
        m_codec->thread_count = 1;
        m_codec->pkt_timebase = st->time_base;
        if (avcodec_open2(m_codec, codec, nullptr) < 0) return AudioError::UnsupportedFileFormat;
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame) return AudioError::OutOfMemory;

        const int channels = st->codecpar->ch_layout.nb_channels;
        const int rate = st->codecpar->sample_rate;
        if (channels <= 0 || rate <= 0) return AudioError::UnsupportedFileFormat;
        // Only the first Open fills this in, so the facts stay the same through the reopenings
        // made by seeks.
        if (m_info.channels == 0) {
            m_info.channels = channels;
            m_info.sampleRate = rate;
            m_info.format = SampleFormat::Float32;
            m_info.fileName = m_path;
            m_info.type = TypeOf(m_fmt, st->codecpar, m_hasVideo);
            m_info.codecName = codec->name ? codec->name : "";
            int bits = st->codecpar->bits_per_raw_sample;
            // Formats with a fixed sample size give it here; for compressed ones without a bit
            // depth the result is 0.
            if (bits <= 0) bits = av_get_bits_per_sample(st->codecpar->codec_id);
            m_info.originalBits = bits > 0 ? bits : 0;
            // The stream's own duration comes first, the container's is the fallback. Example:
            // 2500 units of 1/1000 s at 44100 Hz are 110250 frames.
            if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
                m_length = static_cast<std::uint64_t>(av_rescale_q(st->duration, st->time_base, AVRational{1, rate}));
            } else if (m_fmt->duration > 0) {
                m_length = static_cast<std::uint64_t>(av_rescale(m_fmt->duration, rate, AV_TIME_BASE));
            }
        }
        m_pos = 0;
        m_pending.clear();
        m_pendingAt = 0;
        m_eof = false;
        m_drained = false;
        return AudioError::Ok;
    }

    const StreamInfo& Info() const override { return m_info; }
    // The container's figure until the stream has been decoded once, then the counted total.
    std::uint64_t LengthFrames() const override { return m_indexed ? m_total : m_length; }

    // Returns fewer frames than asked only at the end or on an error; what was decoded before the
    // error is still delivered.
    std::size_t Read(float* out, std::size_t frames, bool* failed) override
    {
        const int ch = m_info.channels;
        std::size_t done = 0;
        while (done < frames) {
            // m_pending counts floats, m_pendingAt frames. Example: 2304 floats of stereo are 1152
            // frames; with 1000 already taken, 152 are left.
            const std::size_t avail = (m_pending.size() / ch) - m_pendingAt;
            if (avail > 0) {
                const std::size_t n = std::min(avail, frames - done);
                std::memcpy(out + done * ch, m_pending.data() + m_pendingAt * ch, n * ch * sizeof(float));
                m_pendingAt += n;
                done += n;
                m_pos += n;
                continue;
            }
            std::int64_t pktPos = -1;
            if (!NextFrame(failed, &pktPos)) break;
            ConvertFrame(0, m_frame->nb_samples);
        }
        return done;
    }

    // Tries the cheap ways first: nothing to do, reopen for frame 0, then a jump with the help of
    // the index. Whenever the jump does not land where the index says, SlowSeek takes over, which
    // costs time but not exactness.
    bool Seek(std::uint64_t target) override
    {
        if (target == m_pos) return true;
        if (target == 0) return Open() == AudioError::Ok;
        if (!m_indexed && !BuildIndex()) return SlowSeek(target);
        if (target > m_total) return false;
        if (target == m_total) {
            // the end: nothing left to deliver
            if (!SlowSeekToIndexEnd()) return false;
            return true;
        }
        // entry holding the target
        auto it = std::upper_bound(m_index.begin(), m_index.end(), target,
                                   [](std::uint64_t t, const Entry& e) { return t < e.start; });
        // The search finds the first entry that starts after the target, so the one before it
        // holds the target. Example: with frames of 1152 samples and target 3000, the search stops
        // at start 3456 (entry 3), j is 2, and 3000 - 2304 = 696 samples of that entry are
        // skipped.
        const std::int64_t j = static_cast<std::int64_t>(it - m_index.begin()) - 1;
        if (j < 0) return SlowSeek(target);
        const std::int64_t from = j - kPrerollPackets;
        if (from <= 0) return SlowSeek(target);
        // A fresh demuxer and decoder also clear an end-of-file state left from earlier reading.
        if (Open() != AudioError::Ok) return false;
        const Entry& e = m_index[static_cast<std::size_t>(from)];
        int r;
        m_deadline.Restart();
        // Byte positions are used only if each decoded frame had a known one of its own. Otherwise
        // m_byPos is empty, the look-up below finds nothing and the seek ends in SlowSeek.
        if (!(m_fmt->iformat->flags & AVFMT_NO_BYTE_SEEK) && e.pos >= 0 && m_byteSeekOk) {
            r = avformat_seek_file(m_fmt, -1, e.pos, e.pos, e.pos, AVSEEK_FLAG_BYTE);
        } else {
            r = av_seek_frame(m_fmt, m_stream, e.pts, AVSEEK_FLAG_BACKWARD);
        }
        if (r < 0) return SlowSeek(target);
        avcodec_flush_buffers(m_codec);
        // decode until the target's frame
        for (;;) {
            bool failed = false;
            std::int64_t pktPos = -1;
            if (!NextFrame(&failed, &pktPos)) return SlowSeek(target);
            auto f = m_byPos.find(pktPos);
            // A frame that cannot be matched to the index has no known place in the output, so its
            // samples cannot be counted.
            if (pktPos < 0 || f == m_byPos.end()) return SlowSeek(target);
            const std::size_t i = f->second;
            // The jump landed behind the target; the samples wanted are already gone.
            if (static_cast<std::int64_t>(i) > j) return SlowSeek(target);
            // Warm-up frames: decoded for the decoder's sake and never converted.
            if (static_cast<std::int64_t>(i) < j) continue;
            const Entry& t = m_index[i];
            int count = m_frame->nb_samples;
            int first = 0;
            // The index's count wins over a longer frame, so the next frame starts where the full
            // decode had it.
            if (count > static_cast<int>(t.count)) {
                if (i == 0) first = count - static_cast<int>(t.count);
                count = static_cast<int>(t.count);
            }
            const int skip = static_cast<int>(target - t.start);
            // Leaves the rest of this frame in m_pending, starting exactly at the target.
            ConvertFrame(first + skip, count - skip);
            m_pos = target;
            return true;
        }
    }

    void Prescan() override
    {
        if (m_indexed) return;
        // Must be read before BuildIndex, which reopens the stream and sets m_pos to 0.
        const std::uint64_t at = m_pos;
        if (BuildIndex() && at != 0) Seek(at);
    }

private:
    // One decoded frame of the full decode. Each start is the previous start plus the previous
    // count, and empty frames are never entered, so the starts rise strictly; the binary search in
    // Seek relies on that.
    struct Entry {
        std::int64_t pos;
        std::int64_t pts;
        std::uint64_t start;
        std::uint32_t count;
    };

    // Can be called in any state: FFmpeg's free functions set the pointers to null. m_hasVideo is
    // cleared because Open only ever sets it to true.
    void Close()
    {
        if (m_frame) av_frame_free(&m_frame);
        if (m_packet) av_packet_free(&m_packet);
        if (m_codec) avcodec_free_context(&m_codec);
        if (m_fmt) avformat_close_input(&m_fmt);
        m_hasVideo = false;
    }

    // Decodes the next frame into m_frame; false at the end.
    bool NextFrame(bool* failed, std::int64_t* pktPos)
    {
        for (;;) {
            // Asks for a frame before feeding a packet, since one packet can give several frames
            // and the decoder may hold some back. EAGAIN means that it needs more input.
            const int r = avcodec_receive_frame(m_codec, m_frame);
            if (r == 0) {
                *pktPos = m_frame->pkt_pos;
                if (m_frame->nb_samples <= 0) continue;
                return true;
            }
            if (r == AVERROR_EOF) {
                m_drained = true;
                return false;
            }
            if (r != AVERROR(EAGAIN)) {
                if (failed) *failed = true;
                return false;
            }
            if (m_eof) {
                return false;
            }
            m_deadline.Restart();
            const int rr = av_read_frame(m_fmt, m_packet);
            if (rr < 0) {
                m_eof = true;
                // A null packet starts the draining: the frames the decoder still holds come out
                // first, then AVERROR_EOF.
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            if (m_packet->stream_index == m_stream) {
                const int s = avcodec_send_packet(m_codec, m_packet);
                (void)s;  // a damaged packet is skipped; decoding goes on
            }
            // Each av_read_frame hands over a reference, so packets of other streams must be
            // released too.
            av_packet_unref(m_packet);
        }
    }

    // Appends frames [first, first + count) of m_frame to the pending buffer (replacing it).
    void ConvertFrame(int first, int count)
    {
        const int ch = m_info.channels;
        // A frame can have another channel count than the stream announced. The output keeps the
        // announced one: surplus channels are dropped, missing ones are silent.
        const int fch = m_frame->ch_layout.nb_channels > 0 ? m_frame->ch_layout.nb_channels : ch;
        m_pending.resize(static_cast<std::size_t>(std::max(count, 0)) * ch);
        m_pendingAt = 0;
        // The buffer is already empty here, so Read simply goes on to the next frame.
        if (count <= 0) return;
        const int fmt = m_frame->format;
        const auto packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(fmt));
        float* out = m_pending.data();
        // The two float layouts are copied directly; everything else goes sample by sample through
        // SampleAt.
        if (packed == AV_SAMPLE_FMT_FLT && av_sample_fmt_is_planar(static_cast<AVSampleFormat>(fmt)) && fch == ch) {
            for (int c = 0; c < ch; ++c) {
                const float* in = reinterpret_cast<const float*>(m_frame->extended_data[c]) + first;
                for (int i = 0; i < count; ++i) out[i * ch + c] = in[i];
            }
            return;
        }
        if (packed == AV_SAMPLE_FMT_FLT && fch == ch) {
            std::memcpy(out, reinterpret_cast<const float*>(m_frame->extended_data[0]) + first * ch,
                        sizeof(float) * count * ch);
            return;
        }
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < ch; ++c)
                out[i * ch + c] = c < fch ? SampleAt(m_frame, fmt, fch, c, first + i) : 0.0f;
    }

    // Decodes the whole stream, noting where each frame lies, and leaves it reopened at frame 0.
    // Callers have to go back to their position themselves.
    bool BuildIndex()
    {
        if (Open() != AudioError::Ok) return false;
        m_index.clear();
        m_byPos.clear();
        std::uint64_t at = 0;
        bool unique = true;
        for (;;) {
            bool failed = false;
            std::int64_t pktPos = -1;
            if (!NextFrame(&failed, &pktPos)) break;
            Entry e{pktPos, m_frame->best_effort_timestamp, at, static_cast<std::uint32_t>(m_frame->nb_samples)};
            // Two frames from one packet share its position, and then a position no longer tells
            // which frame was decoded.
            if (pktPos < 0 || !m_byPos.emplace(pktPos, m_index.size()).second) unique = false;
            m_index.push_back(e);
            at += static_cast<std::uint64_t>(m_frame->nb_samples);
        }
        m_total = at;
        m_indexed = true;
        m_byteSeekOk = unique;
        if (!unique) m_byPos.clear();
        return Open() == AudioError::Ok;
    }

    // Decodes from the start and drops frames before the target.
    bool SlowSeek(std::uint64_t target)
    {
        if (Open() != AudioError::Ok) return false;
        std::vector<float> sink(4096 * static_cast<std::size_t>(m_info.channels));
        std::uint64_t left = target;
        while (left > 0) {
            bool failed = false;
            // Reads in pieces of at most 4096 frames. Example: target 10000 takes 4096, 4096 and
            // 1808, so left ends at exactly 0.
            const std::size_t n = Read(sink.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, 4096)), &failed);
            // The stream ended before the target.
            if (n == 0) return false;
            left -= n;
        }
        m_pos = target;
        return true;
    }

    bool SlowSeekToIndexEnd()
    {
        // Reading stops at the end; we only need the decoder drained.
        if (Open() != AudioError::Ok) return false;
        // Set by hand so that NextFrame reads no packets from the reopened file; the drained
        // decoder reports the end and the next Read returns 0.
        m_eof = true;
        m_drained = true;
        avcodec_send_packet(m_codec, nullptr);
        AVFrame* f = m_frame;
        while (avcodec_receive_frame(m_codec, f) == 0) {
        }
        m_pos = m_total;
        return true;
    }

    std::string m_path;
    Deadline m_deadline;
    AVFormatContext* m_fmt = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    int m_stream = -1;
    bool m_hasVideo = false;
    bool m_eof = false;
    bool m_drained = false;
    StreamInfo m_info;
    std::uint64_t m_length = 0;
    std::uint64_t m_pos = 0;
    std::vector<float> m_pending;
    // In frames, not floats; ConvertFrame sets it back to 0 with each refill.
    std::size_t m_pendingAt = 0;
    bool m_indexed = false;
    bool m_byteSeekOk = true;
    std::uint64_t m_total = 0;
    std::vector<Entry> m_index;
    // From a packet's byte position to its index in m_index; filled only while the positions are
    // unique.
    std::unordered_map<std::int64_t, std::size_t> m_byPos;
};

}  // namespace

std::unique_ptr<Decoder> OpenFfmpegDecoder(const std::string& path, AudioError* error)
{
    // The log level holds for the whole process, so this silences FFmpeg's messages everywhere.
    av_log_set_level(AV_LOG_QUIET);
    auto d = std::make_unique<FfmpegDecoder>(path);
    const AudioError e = d->Open();
    // Written on success too, as Ok, so an older error does not remain in the caller's variable.
    if (error) *error = e;
    if (e != AudioError::Ok) return nullptr;
    return d;
}

}  // namespace vl4::audio
