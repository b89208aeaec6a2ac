/*
 * Encodes a WAV stream in one pass: samples go from the reader through the resampler into a queue,
 * leave it in blocks of the encoder's frame size, and the resulting packets go to the muxer. At
 * the end of the input the stages are emptied in that same order, then the trailer is written and
 * the temp file renamed. The run shares the temp file's name with the signal handler through one
 * atomic pointer, which must be cleared before the string behind it changes. The program entry
 * point installs the handlers, opens the input and turns the report into messages and an exit
 * status.
 */
#include "aacenc/AacEncoder.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "aacenc/WavReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vl4::aacenc {

namespace {

// Frames per read. This need not match the encoder's frame size, because the queue regroups the
// samples.
constexpr int kReadFrames = 4096;

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The sample rates an AAC stream can name.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350, 0};

// The encoder's sample rate for an input rate: the same when AAC has it, else
// the nearest rate above it (or the highest).
int OutputRateFor(const AVCodec* codec, int inputRate) {
    // Both lists end with a 0, which stops the loop below.
    const int* rates = codec->supported_samplerates ? codec->supported_samplerates : kAacRates;
    int best = 0, highest = 0;
    for (const int* r = rates; *r; ++r) {
        if (*r == inputRate) return inputRate;
        highest = std::max(highest, *r);
        // With the table above, 50000 gives 64000, the smallest rate above it; 192000 has none
        // above it, so best stays 0 and the highest, 96000, is returned.
        if (*r > inputRate && (best == 0 || *r < best)) best = *r;
    }
    return best ? best : highest;
}

// All of these are interleaved formats, as WAV stores its samples. The reader has already refused
// other sizes, so the default case sees only 24 and 32 bits.
AVSampleFormat InputSampleFormat(const WavFormat& f) {
    if (f.isFloat) return f.bitsPerSample == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
    switch (f.bitsPerSample) {
        case 8: return AV_SAMPLE_FMT_U8;
        case 16: return AV_SAMPLE_FMT_S16;
        default: return AV_SAMPLE_FMT_S32;  // 24-bit samples are widened to 32 bits first
    }
}

// 24-bit little-endian samples to 32-bit ones (the value in the top bytes).
void Widen24(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
    std::size_t samples = in.size() / 3;
    out.resize(samples * 4);
    for (std::size_t i = 0; i < samples; ++i) {
        // The bytes 56 34 12 become 00 56 34 12, which is 0x12345600: the sign bit lands in the
        // top bit and full scale stays full scale.
        out[4 * i] = 0;
        out[4 * i + 1] = in[3 * i];
        out[4 * i + 2] = in[3 * i + 1];
        out[4 * i + 3] = in[3 * i + 2];
    }
}

// Owns the libav objects of one run. The pointers start as null, so the destructor can clean up
// after a setup that stopped halfway. The stream belongs to the format context and is not freed
// separately.
struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVStream* stream = nullptr;
    // Counted in output samples, which are also the ticks of the codec's time base (1/rate).
    std::int64_t nextPts = 0;
    bool headerWritten = false;

    ~Encoder() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        if (fifo) av_audio_fifo_free(fifo);
        swr_free(&swr);
        avcodec_free_context(&codec);
        if (format) {
            // Freeing the format context does not close its output, so that comes first.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Takes every packet the encoder has ready and writes it.
    int Drain(std::string& error) {
        for (;;) {
            int rc = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input, EOF that it has been flushed and is
            // empty. Both are the normal end of this loop.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 0;
            if (rc < 0) {
                error = "the encoder failed: " + AvError(rc);
                return rc;
            }
            // The muxer may choose another time base when the header is written, so the packet's
            // times are converted from the codec's.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the same one
            // serves the next round.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0) {
                error = "cannot write the output: " + AvError(rc);
                return rc;
            }
        }
    }

    // Encodes whole encoder frames from the queue; with `flush` also the rest.
    int EncodeQueued(bool flush, std::string& error) {
        const int frameSize = codec->frame_size;
        // With a frame size of 1024 and 2500 samples queued, two frames go out and 452 samples
        // wait for more input. Only with flush do they go out as a short frame, which has to be
        // the last one.
        while (av_audio_fifo_size(fifo) >= frameSize || (flush && av_audio_fifo_size(fifo) > 0)) {
            int n = std::min(av_audio_fifo_size(fifo), frameSize);
            // Drops the previous buffer and also resets the fields, so they are set again each
            // time; av_frame_get_buffer needs the format, sample count and layout to size the new
            // one.
            av_frame_unref(frame);
            frame->nb_samples = n;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            int rc = av_frame_get_buffer(frame, 0);
            if (rc < 0) {
                error = "out of memory";
                return rc;
            }
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), n) != n) {
                error = "out of memory";
                return AVERROR(ENOMEM);
            }
            frame->pts = nextPts;
            nextPts += n;
            rc = avcodec_send_frame(codec, frame);
            if (rc < 0) {
                error = "the encoder failed: " + AvError(rc);
                return rc;
            }
            // Packets are taken after each frame, since an encoder whose output is not collected
            // stops accepting input.
            if ((rc = Drain(error)) < 0) return rc;
        }
        return 0;
    }

    // Converts input samples (or, with none, the resampler's rest) into the queue.
    int Queue(const std::uint8_t* samples, int frames, std::string& error) {
        // An upper bound that includes the samples the resampler still holds from earlier calls,
        // so the buffer below can take the whole result.
        int room = swr_get_out_samples(swr, frames);
        if (room <= 0) return 0;
        uint8_t** out = nullptr;
        int rc = av_samples_alloc_array_and_samples(&out, nullptr, codec->ch_layout.nb_channels, room,
                                                    codec->sample_fmt, 0);
        if (rc < 0) {
            error = "out of memory";
            return rc;
        }
        // One plane is enough because the input is interleaved; the output has one plane per
        // channel.
        const uint8_t* in[1] = {samples};
        // A null input tells the resampler to give out the samples it has kept back.
        int got = swr_convert(swr, out, room, samples ? in : nullptr, samples ? frames : 0);
        if (got > 0 && av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got) < got) {
            error = "out of memory";
            got = AVERROR(ENOMEM);
        } else if (got < 0) {
            error = "the sample conversion failed: " + AvError(got);
        }
        // The first plane's pointer is the start of the single block holding all planes; the array
        // of pointers is a second allocation.
        av_freep(&out[0]);
        av_freep(&out);
        return got < 0 ? got : 0;
    }
};

// Hidden beside the output, marked with our pid as every temp file of the
// programs is (".part<pid>-"), so that a later start can remove it after a kill.
std::string TempNameFor(const std::string& output, int serial) {
    // For "/music/a.m4a", pid 1234 and serial 2 the name is "/music/.a.m4a.part1234-aac2"; serial
    // 0 adds no number. Staying in the output's folder keeps the final rename within one file
    // system.
    const std::string mark = ".part" + std::to_string(::getpid()) + "-aac" + (serial ? std::to_string(serial) : "");
    std::size_t slash = output.rfind('/');
    if (slash != std::string::npos) return output.substr(0, slash + 1) + "." + output.substr(slash + 1) + mark;
    return "." + output + mark;
}

// The temp file an end signal takes away with the program (none: nullptr).
std::atomic<const char*> g_tempOfThisRun{nullptr};

// Used for both the handlers and the blocked set, so a signal added here gets both.
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs in signal context, so it may only do what is allowed there: no allocation, no stdio, no
// libav calls. The signal is blocked while its own handler runs, so the raised one takes effect
// when the handler returns.
void RemoveTempAndEnd(int sig) {
    if (const char* temp = g_tempOfThisRun.load()) ::unlink(temp);
    // Ended by that signal still, as the caller expects of a killed encoder.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Holds the end signals back while the temp file is made and noted, so that it
// is never made without being noted.
class EndSignalsHeld {
public:
    EndSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int sig : kEndSignals) sigaddset(&held, sig);
        ::sigprocmask(SIG_BLOCK, &held, &m_before);
    }
    // Puts the earlier mask back instead of unblocking the signals, so one that was blocked before
    // stays blocked. A signal that came in meanwhile is delivered here.
    ~EndSignalsHeld() { ::sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t m_before;
};

// The output's folder may be shared: the temp file is made new, never through
// a name or a link someone left there (a taken name gets a number). 0 or an errno value.
int CreateTempFor(const std::string& output, std::string& temp) {
    for (int serial = 0; serial < 100; ++serial) {
        temp = TempNameFor(output, serial);
        // O_EXCL makes the open fail on any existing name, links included. The file is only
        // created here and opened again by name later; mode 0666 is cut down by the umask, which
        // gives the finished output ordinary permissions.
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        // Only a taken name is worth another try; a missing folder or a lack of rights would fail
        // the same way for each number.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

long long BitRateFor(const AacEncOptions& options, int channels, int sampleRate) {
    long long kbps = options.averageKbps > 0 ? options.averageKbps : NominalKbpsForQuality(options.quality);
    // The table's figures are for two channels: 129 kbps gives 64500 bits per second for mono and
    // 387000 for six channels.
    long long rate = kbps * 1000 * channels / 2;
    // AAC carries at most 6144 bits per channel in a frame of 1024 samples.
    long long most = 6144LL * channels * sampleRate / 1024;
    // Mono at 8000 Hz can carry 48000, so 64500 is lowered to that. The clamp needs its lower
    // bound below the upper one, which holds from 1334 Hz upwards and so for the AAC rates.
    return std::clamp(rate, 8000LL * channels, most);
}

EncodeReport EncodeWavToAac(const AacEncOptions& options, std::FILE* input) {
    EncodeReport report;
    WavReader reader(input);
    // The header is checked before any file is made, so unusable input leaves the output folder
    // untouched.
    if (!reader.ReadHeader(report.error)) return report;
    const WavFormat& wav = reader.Format();

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) {
        report.error = "the AAC encoder of libavcodec is missing";
        return report;
    }
    Encoder e;
    const std::string container = ContainerFor(options);
    std::string temp;
    {
        EndSignalsHeld held;
        // On failure temp holds a name that may belong to someone else's file. Returning here,
        // before the cleanup object exists, keeps that file from being deleted.
        if (const int error = CreateTempFor(options.output, temp); error != 0) {
            report.error = "cannot write \"" + options.output + "\": " + std::strerror(error);
            return report;
        }
        // The handler reads the string's own buffer, so temp must not be modified while this
        // pointer is set.
        g_tempOfThisRun = temp.c_str();
    }
    // Every way out before the rename takes the temp file away.
    struct RemoveUnlessKept {
        std::string& path;
        ~RemoveUnlessKept() {
            g_tempOfThisRun = nullptr;
            if (!path.empty()) ::unlink(path.c_str());
        }
    } removeTemp{temp};
    // The container is named explicitly because the temp name ends in the pid mark, from which no
    // format could be guessed.
    int rc = avformat_alloc_output_context2(&e.format, nullptr, container.c_str(), temp.c_str());
    if (rc < 0 || !e.format) {
        report.error = "cannot prepare the " + container + " output: " + AvError(rc);
        return report;
    }
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(aac);
    e.packet = av_packet_alloc();
    e.frame = av_frame_alloc();
    if (!e.stream || !e.codec || !e.packet || !e.frame) {
        report.error = "out of memory";
        return report;
    }
    const int outRate = OutputRateFor(aac, wav.sampleRate);
    // The planar float format that libavcodec's aac encoder takes; the resampler converts every
    // input format to it.
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.codec->sample_rate = outRate;
    av_channel_layout_default(&e.codec->ch_layout, wav.channels);
    e.codec->bit_rate = BitRateFor(options, wav.channels, outRate);
    e.codec->profile = FF_PROFILE_AAC_LOW;
    // Nothing above half the output rate can exist: a cut-off of 22000 at 32000 Hz becomes 16000.
    // Without the option the encoder chooses its own.
    if (options.cutoffHz > 0) e.codec->cutoff = std::min(options.cutoffHz, outRate / 2);
    e.codec->time_base = AVRational{1, outRate};
    // Containers such as MP4 keep the codec's setup data once in their header. The flag has to be
    // set before the encoder is opened, which is when that data is made.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(e.codec, aac, nullptr)) < 0) {
        report.error = "the AAC encoder refused the input's format (" + std::to_string(wav.channels) + " channels, " +
                       std::to_string(outRate) + " Hz): " + AvError(rc);
        return report;
    }
    report.sampleRate = outRate;
    report.channels = wav.channels;
    report.bitRate = e.codec->bit_rate;
    // Done after the open, so the setup data and the final parameters reach the stream before the
    // header is written.
    avcodec_parameters_from_context(e.stream->codecpar, e.codec);
    e.stream->time_base = e.codec->time_base;

    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, wav.channels);
    // Input and output have the same channel count and default layout, so only the sample format
    // and rate change and no channels are mixed.
    rc = swr_alloc_set_opts2(&e.swr, &e.codec->ch_layout, e.codec->sample_fmt, outRate, &inLayout,
                             InputSampleFormat(wav), wav.sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (rc < 0 || swr_init(e.swr) < 0) {
        report.error = "cannot prepare the sample conversion";
        return report;
    }
    // Just the starting capacity, as the queue grows when more is written. The frame size is known
    // only once the encoder is open.
    e.fifo = av_audio_fifo_alloc(e.codec->sample_fmt, wav.channels, e.codec->frame_size * 4);
    if (!e.fifo) {
        report.error = "out of memory";
        return report;
    }

    if ((rc = avio_open(&e.format->pb, temp.c_str(), AVIO_FLAG_WRITE)) < 0) {
        report.error = "cannot write \"" + options.output + "\": " + AvError(rc);
        return report;
    }
    // For failures once the output is open. Closing it also sets pb to null, so the destructor of
    // e does not close it again.
    auto fail = [&](const std::string& why) {
        report.error = why;
        if (e.format->pb) avio_closep(&e.format->pb);
        ::unlink(temp.c_str());
        return report;
    };
    if ((rc = avformat_write_header(e.format, nullptr)) < 0) return fail("cannot write the output: " + AvError(rc));

    std::vector<std::uint8_t> bytes, wide;
    for (;;) {
        // A result of 0 means the end of the samples or a read error; the check after the loop
        // tells them apart.
        std::size_t frames = reader.ReadFrames(bytes, kReadFrames);
        if (frames == 0) break;
        report.framesIn += static_cast<long long>(frames);
        const std::uint8_t* samples = bytes.data();
        if (!wav.isFloat && wav.bitsPerSample == 24) {
            Widen24(bytes, wide);
            samples = wide.data();
        }
        std::string error;
        // Encoding after each read leaves less than one encoder frame in the queue, so memory use
        // does not grow with the input.
        if (e.Queue(samples, static_cast<int>(frames), error) < 0 || e.EncodeQueued(false, error) < 0)
            return fail(error);
    }
    if (reader.ReadError()) return fail("cannot read the input");
    std::string error;
    // The resampler's rest must be in the queue before the short last frame is made, or the final
    // samples would be lost.
    if (e.Queue(nullptr, 0, error) < 0 || e.EncodeQueued(true, error) < 0) return fail(error);
    // A null frame puts the encoder into draining, after which it accepts no more input. If
    // sending it fails, error is still empty and the message comes from rc.
    if ((rc = avcodec_send_frame(e.codec, nullptr)) < 0 || e.Drain(error) < 0)
        return fail(error.empty() ? "the encoder failed: " + AvError(rc) : error);
    if ((rc = av_write_trailer(e.format)) < 0) return fail("cannot finish the output: " + AvError(rc));
    // Output is buffered, so an earlier write can have failed without any call reporting it; the
    // context remembers that error.
    if (e.format->pb->error < 0) return fail("cannot write the output: " + AvError(e.format->pb->error));
    // Closing writes out the remaining buffer and can fail too, for example on a full disk, so it
    // must succeed before the rename.
    if ((rc = avio_closep(&e.format->pb)) < 0) return fail("cannot write the output: " + AvError(rc));
    if (std::rename(temp.c_str(), options.output.c_str()) != 0) {
        report.error = "cannot write \"" + options.output + "\": " + std::strerror(errno);
        return report;
    }
    // The pointer goes first, because clearing the string changes the buffer it points to. The
    // empty name then tells the cleanup object to delete nothing.
    g_tempOfThisRun = nullptr;
    temp.clear();

    if (reader.EndedEarly())
        report.warnings.push_back("the input ended before the length its header gives; the " +
                                  std::to_string(report.framesIn) + " frames that came were encoded");
    if (reader.DroppedBytes() > 0)
        report.warnings.push_back("an incomplete last frame of " + std::to_string(reader.DroppedBytes()) +
                                  " bytes was left out");
    if (report.framesIn == 0) report.warnings.push_back("the input holds no samples");
    report.ok = true;
    return report;
}

int RunAacEncoderProgram(const std::vector<std::string>& args, std::FILE* in, std::FILE* err) {
    AacEncOptions options;
    std::string error;
    if (!ParseArguments(args, options, error)) {
        std::fprintf(err, "vl4-aacenc: %s\n\n%s", error.c_str(), UsageText());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText(), err);
        return 0;
    }
    av_log_set_level(AV_LOG_ERROR);
    // Ended by a signal (a converter's Cancel, a logout), the program takes its
    // half-written temp file with it.
    struct sigaction end {};
    end.sa_handler = RemoveTempAndEnd;
    sigemptyset(&end.sa_mask);
    // Installed before any temp file exists; until one is noted, the handler finds a null pointer
    // and just ends the program.
    for (int sig : kEndSignals) ::sigaction(sig, &end, nullptr);
    std::FILE* input = in;
    // Closes only a file opened here; the stream passed in by the caller stays open.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, &std::fclose);
    if (options.input != "-") {
        file.reset(std::fopen(options.input.c_str(), "rb"));
        if (!file) {
            std::fprintf(err, "vl4-aacenc: cannot open \"%s\": %s\n", options.input.c_str(), std::strerror(errno));
            return 1;
        }
        input = file.get();
    }
    EncodeReport report = EncodeWavToAac(options, input);
    for (const std::string& w : report.warnings) std::fprintf(err, "vl4-aacenc: warning: %s\n", w.c_str());
    if (!report.ok) {
        std::fprintf(err, "vl4-aacenc: %s; \"%s\" was not written\n", report.error.c_str(), options.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vl4::aacenc
