/*
 * Encodes samples to WMA with FFmpeg and stores the packets in an ASF file. FeedFrames spreads
 * interleaved input over the channel planes of m_frame, and a full frame goes through EncodeFrame
 * to the encoder, whose packets Drain hands to the muxer. m_filled carries a partly filled frame
 * from one write to the next, so callers may pass blocks of any length. DoFinish sends the
 * remainder, ends the encoder and then writes the trailer; that order is required.
 */
#include "encoders/WmaWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>
#include <functional>

namespace vl4::encode {

namespace {
// The errno inside an FFmpeg error code (EIO when it holds none).
int ErrnoOf(int rc) { return rc < 0 && rc > -4096 ? -rc : EIO; }

std::string StartText(int code) {
    std::string text = "Could not start the WMA encoder.  Error code was " + std::to_string(code);
    if (code == kErrorNotAvailable)
        text += " - format not available.\n\nTry using a source file that is standard CD quality (44,100 Hz, 16 "
                "Bit, Stereo)";
    else if (code == kErrorCreate)
        text += " (file in use)";
    return text;
}
}  // namespace

WmaWriter::~WmaWriter() { Close(); }

std::string WmaWriter::CannotCreateText() const { return StartText(kErrorCreate); }

// Works after a DoOpen that stopped at any step, and more than once: FFmpeg's free functions
// accept null and clear the pointer they are given. The output is closed first, because
// avformat_free_context does not close it.
void WmaWriter::Close() {
    if (m_format) {
        if (m_format->pb) avio_closep(&m_format->pb);
        avformat_free_context(m_format);
        m_format = nullptr;
    }
    avcodec_free_context(&m_codec);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
}

bool WmaWriter::DoOpen(const std::string& temp) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    // The container is named outright, so it does not depend on how the temporary file is called.
    if (!codec || avformat_alloc_output_context2(&m_format, nullptr, "asf", temp.c_str()) < 0 || !m_format)
        return Fail(kErrorNotAvailable, StartText(kErrorNotAvailable));
    m_codec = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_codec || !m_frame || !m_packet) return Fail(kErrorNotAvailable, StartText(kErrorNotAvailable));
    m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_codec->sample_rate = SampleRate();
    av_channel_layout_default(&m_codec->ch_layout, Channels());
    m_codec->bit_rate = m_settings.bitrate;
    m_codec->time_base = AVRational{1, SampleRate()};
    // Has to be set before avcodec_open2, which decides where the codec's header data goes.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (m_settings.bitrate <= 0 || avcodec_open2(m_codec, codec, nullptr) < 0)
        return Fail(kErrorNotAvailable, StartText(kErrorNotAvailable));
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    // Copied after the codec is open, so the stream also gets the values and header data that
    // opening filled in.
    if (!stream || avcodec_parameters_from_context(stream->codecpar, m_codec) < 0)
        return Fail(kErrorNotAvailable, StartText(kErrorNotAvailable));
    stream->time_base = m_codec->time_base;
    if (avio_open(&m_format->pb, temp.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(kErrorCreate, StartText(kErrorCreate));
    if (avformat_write_header(m_format, nullptr) < 0) return FailWrite(EIO);
    m_headerWritten = true;
    m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 2048;
    // av_frame_get_buffer sizes the planes from the format, sample count and channel layout, so
    // these are set first.
    m_frame->format = m_codec->sample_fmt;
    m_frame->sample_rate = SampleRate();
    m_frame->nb_samples = m_frameSize;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0)
        return Fail(kErrorNotAvailable, StartText(kErrorNotAvailable));
    return true;
}

// Writes out the packets that are ready. EAGAIN means that the encoder wants more samples and EOF
// that it has been flushed; both are normal ends.
bool WmaWriter::Drain() {
    for (;;) {
        int rc = avcodec_receive_packet(m_codec, m_packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return Fail(kErrorEncoder, "The WMA encoder failed (error " + std::to_string(rc) + ").");
        m_packet->stream_index = 0;
        // The muxer may have changed the stream's time base in avformat_write_header. With a base
        // of 1/1000, time 44100 at 44,100 Hz becomes 1000.
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_format->streams[0]->time_base);
        rc = av_interleaved_write_frame(m_format, m_packet);
        // Output is buffered, so a failed write may show in pb->error rather than in rc. The muxer
        // has taken over the packet's data, which leaves m_packet free for the next round.
        if (rc < 0 || m_format->pb->error < 0) return FailWrite(ErrnoOf(m_format->pb->error < 0 ? m_format->pb->error : rc));
    }
}

bool WmaWriter::EncodeFrame(bool flush) {
    if (m_filled > 0) {
        // The encoder takes whole frames: the last one is completed with silence.
        for (int c = 0; c < Channels(); ++c) {
            float* plane = reinterpret_cast<float*>(m_frame->extended_data[c]);
            std::fill(plane + m_filled, plane + m_frameSize, 0.0f);
        }
        // Times count samples per channel: with frames of 2048 they run 0, 2048, 4096.
        m_frame->pts = m_pts;
        m_pts += m_frameSize;
        m_filled = 0;
        if (avcodec_send_frame(m_codec, m_frame) < 0)
            return Fail(kErrorEncoder, "The WMA encoder failed to take the samples.");
        if (!Drain()) return false;
    }
    if (flush) {
        // A null frame tells the encoder that the input has ended, and Drain then collects what it
        // held back. It is sent even when no samples were waiting.
        if (avcodec_send_frame(m_codec, nullptr) < 0) return Fail(kErrorEncoder, "The WMA encoder failed to end.");
        return Drain();
    }
    return true;
}

template <typename Sample, typename Convert>
static bool FeedFrames(const Sample* samples, std::size_t frames, int channels, int frameSize, AVFrame* frame,
                       int& filled, Convert convert, const std::function<bool()>& encode) {
    while (frames > 0) {
        // The encoder may still refer to the buffer of the last frame. This gives the frame a
        // buffer of its own when needed, keeping the samples already filled in; the plane pointers
        // are fetched afterwards because they can change.
        if (av_frame_make_writable(frame) < 0) return false;
        // With 2000 of 2048 places filled, 100 new frames are split into 48, which complete the
        // frame, and 52 for the next one.
        const std::size_t n = std::min<std::size_t>(frames, static_cast<std::size_t>(frameSize - filled));
        for (int c = 0; c < channels; ++c) {
            float* plane = reinterpret_cast<float*>(frame->extended_data[c]) + filled;
            for (std::size_t i = 0; i < n; ++i) plane[i] = convert(samples[i * channels + c]);
        }
        filled += static_cast<int>(n);
        samples += n * channels;
        frames -= n;
        // filled refers to the writer's m_filled, which EncodeFrame sets back to 0; without that
        // the next round would have no room.
        if (filled == frameSize && !encode()) return false;
    }
    return true;
}

bool WmaWriter::DoWriteFloat(const float* samples, std::size_t frames) {
    // The Fail text applies when the frame could not be made writable. After an error in
    // EncodeFrame the earlier message stays, since the first failure is the one recorded.
    return FeedFrames(
               samples, frames, Channels(), m_frameSize, m_frame, m_filled,
               [](float s) { return std::clamp(s, -1.0f, 1.0f); }, [this] { return EncodeFrame(false); }) ||
           Fail(kErrorEncoder, "The WMA encoder failed to take the samples.");
}

bool WmaWriter::DoWritePcm16(const std::int16_t* samples, std::size_t frames) {
    return FeedFrames(
               samples, frames, Channels(), m_frameSize, m_frame, m_filled,
               [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; }, [this] { return EncodeFrame(false); }) ||
           Fail(kErrorEncoder, "The WMA encoder failed to take the samples.");
}

bool WmaWriter::DoFinish() {
    if (!EncodeFrame(true)) return false;
    int rc = av_write_trailer(m_format);
    if (rc >= 0) {
        // The trailer may still sit in the output buffer, so it is flushed before the error state
        // is read.
        avio_flush(m_format->pb);
        rc = m_format->pb->error;
    }
    if (rc < 0) return FailWrite(ErrnoOf(rc));
    rc = avio_closep(&m_format->pb);
    if (rc < 0) return FailWrite(ErrnoOf(rc));
    return true;
}

void WmaWriter::DoAbort() { Close(); }

}  // namespace vl4::encode
