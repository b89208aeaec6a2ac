/*
 * Renders a song, a single loop or every loop of a job to an audio file, with tempo, pitch,
 * effects and volume applied. RunExport settles the song's frame count, then an Exporter opens the
 * source and the writer and walks the list from PlanSegments once per copy. Each segment is read
 * straight or through the stretch engine, in blocks of up to one second, and every block passes
 * Emit on its way to a BlockSink, whose thread does the writing. The sink must be drained before
 * the writer is finished or aborted, because until then that thread may still be using it.
 */
#include "songfiles/ExportRun.h"

#include "encoders/WavWriter.h"
#include "engine/TimeStretchPlayer.h"
#include "platform/audio/DecodeStream.h"
#include "platform/audio/Effects.h"
#include "platform/stretch/StretchEngine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vl4::songexport {

namespace {

// Loop indexes in order of start time (a stable order for equal starts).
std::vector<int> SortedLoops(const ExportJob& job) {
    std::vector<int> order(job.loops.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return job.loops[a].start < job.loops[b].start; });
    return order;
}

// Cuts down where FrameOf rounds: 0.99999 s at 44100 Hz gives frame 44099 here and 44100 there.
std::uint64_t SeekFrameOf(double seconds, int rate) {
    // Seconds to a position: the frame at or before the time.
    return seconds > 0.0 ? static_cast<std::uint64_t>(seconds * rate) : 0;
}

// Tempo counts in ten-thousandths of normal speed, so 5000 doubles n. A tempo of zero or less
// leaves n as it is instead of dividing by it.
std::uint64_t Scaled(std::uint64_t n, int tempo) {
    if (tempo == kTempoUnchanged || tempo <= 0) return n;
    return static_cast<std::uint64_t>(static_cast<double>(n) * (1.0 / (tempo / 10000.0)));
}

bool IsOutputPcm16(encode::OutputFormat f) {
    return f == encode::OutputFormat::Wav || f == encode::OutputFormat::Wma;
}

// Hands blocks to the writer on a thread of its own, so that encoding runs while
// the next block is stretched. A few blocks at most wait; their buffers are reused.
class BlockSink {
public:
    struct Block {
        std::vector<float> floats;
        std::vector<std::int16_t> pcm;
        std::size_t frames = 0;
    };

    BlockSink(encode::AudioWriter& writer, bool pcm16) : m_writer(writer), m_pcm16(pcm16) {
        // Run uses the mutex, the conditions and the queue at once, so the thread starts only when
        // all of them have been constructed.
        m_thread = std::thread([this] { Run(); });
    }
    ~BlockSink() { Stop(); }

    // A block to fill (from the spare ones when there are some).
    Block Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Never waits: with no spare block the caller gets an empty one and sizes it itself. A
        // spare keeps its old contents and capacity, so the caller must set the frames and the
        // samples anew.
        if (m_spare.empty()) return {};
        Block b = std::move(m_spare.back());
        m_spare.pop_back();
        return b;
    }

    // False once the writer has failed.
    bool Push(Block block) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Holds the stretching back while three blocks wait, which bounds the memory used when
        // encoding is the slower side.
        m_roomCv.wait(lock, [&] { return m_queue.size() < kMaxQueued || m_failed; });
        if (m_failed) return false;
        m_queue.push_back(std::move(block));
        m_workCv.notify_one();
        return true;
    }

    // Waits until every block is written; false when a write failed.
    bool Drain() {
        Stop();
        // Stop has joined the thread, so m_failed can be read without the lock.
        return !m_failed;
    }

private:
    static constexpr std::size_t kMaxQueued = 3;

    // May run twice, from Drain and again from the destructor; the joinable test makes the second
    // call harmless.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock, so that Run cannot miss the wake-up between testing its
            // condition and going to sleep.
            m_closing = true;
        }
        m_workCv.notify_one();
        if (m_thread.joinable()) m_thread.join();
    }

    void Run() {
        for (;;) {
            Block block;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_workCv.wait(lock, [&] { return !m_queue.empty() || m_closing; });
                // Closing counts only once the queue is empty: blocks still waiting when Stop is
                // called are written first.
                if (m_queue.empty()) return;
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // The write happens outside the lock, so the producer can queue more meanwhile. After
            // a failure the remaining blocks are taken off and recycled without being written.
            const bool ok = m_failed || (m_pcm16 ? m_writer.WritePcm16(block.pcm.data(), block.frames)
                                                 : m_writer.WriteFloat(block.floats.data(), block.frames));
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!ok) m_failed = true;
            m_spare.push_back(std::move(block));
            m_roomCv.notify_one();
        }
    }

    encode::AudioWriter& m_writer;
    const bool m_pcm16;
    std::mutex m_mutex;
    std::condition_variable m_workCv, m_roomCv;
    std::deque<Block> m_queue;
    std::vector<Block> m_spare;
    bool m_closing = false;
    bool m_failed = false;
    std::thread m_thread;
};

// One run: the source, the stages, the sink and the counters.
class Exporter {
public:
    // Job and hooks are kept as references and must outlive the exporter.
    Exporter(const ExportJob& job, const ExportHooks& hooks) : m_job(job), m_hooks(hooks) {}

    ExportResult Run();

private:
    bool Segment(const PlannedSegment& seg);
    bool Plain(std::uint64_t target);
    bool Stretched(std::uint64_t target, const SegmentSettings& s);
    // Stages, volume, output form; then to the writer. False when the run must end.
    bool Emit(float* samples, std::size_t frames, bool clampFloats);
    bool Stopped() const { return m_hooks.stop && m_hooks.stop->load(); }
    std::uint64_t CurrentFrame() const { return m_stream->PositionBytes() / static_cast<unsigned>(m_bpf); }
    // Keeps the first error and returns false, so a caller can return its result directly.
    bool Fail(std::string text) {
        if (m_error.empty()) m_error = std::move(text);
        return false;
    }

    const ExportJob& m_job;
    const ExportHooks& m_hooks;
    std::unique_ptr<audio::DecodeStream> m_stream;
    std::unique_ptr<audio::EffectChain> m_chain;
    StageApplier m_apply;
    // Refers to a writer that is local to Run, which therefore resets the sink before that writer
    // goes.
    std::unique_ptr<BlockSink> m_sink;
    std::vector<float> m_in, m_out;
    int m_rate = 0, m_channels = 0, m_bpf = 0;
    bool m_pcm16 = true;
    // Expected and written count samples over all channels, not frames. Expected covers one copy,
    // written adds up over all copies.
    std::uint64_t m_expected = 0, m_written = 0, m_frames = 0;
    std::string m_error;
};

ExportResult Exporter::Run() {
    ExportResult result;
    audio::AudioError openError = audio::AudioError::Ok;
    m_stream = audio::DecodeStream::Open(m_job.sourceWav, audio::SampleFormat::Float32, &openError);
    if (!m_stream || m_stream->Info().channels < 1 || m_stream->Info().channels > 2) {
        result.error = "Can't open file: \"" + m_job.sourceWav + "\"";
        return result;
    }
    m_rate = m_stream->Info().sampleRate;
    m_channels = m_stream->Info().channels;
    m_bpf = m_stream->BytesPerFrame();
    // Valid targets are a loop index or one of the negative constants. This is tested before the
    // writer opens, so a refused job does not touch the output path.
    if (m_job.target >= static_cast<int>(m_job.loops.size()) || m_job.target < kTargetAllLoops) {
        result.error = "The loop to export no longer exists.";
        return result;
    }
    const int copies = std::clamp(m_job.copies, 1, kMaxCopies);
    m_expected = ExpectedSamples(m_job, m_rate, m_channels, m_stream->BytesToSeconds(m_stream->LengthBytes()));
    m_pcm16 = IsOutputPcm16(m_job.writer.format);
    // Expected samples become frames, then are multiplied by the copies: 2,646,000 stereo samples
    // and 3 copies are checked as 3,969,000 frames.
    if (m_job.writer.format == encode::OutputFormat::Wav &&
        !encode::WavFits(m_expected / static_cast<unsigned>(m_channels) * static_cast<unsigned>(copies), m_channels)) {
        result.error = encode::WavTooLargeText(m_job.outputPath);
        return result;
    }

    auto writer = encode::CreateAudioWriter(m_job.writer);
    if (!writer->Open(m_job.outputPath, m_rate, m_channels)) {
        result.error = writer->Error();
        return result;
    }
    m_chain = std::make_unique<audio::EffectChain>(m_channels, m_rate);
    if (m_hooks.makeStages) m_apply = m_hooks.makeStages(*m_chain);
    // Room for one second of interleaved samples; Plain and Stretched ask for at most m_rate
    // frames at a time to stay within it.
    m_in.resize(static_cast<std::size_t>(m_rate) * m_channels);
    m_out.resize(m_in.size());
    m_sink = std::make_unique<BlockSink>(*writer, m_pcm16);

    // One plan serves every copy. Its first segment has a seek position, which takes the source
    // back to the start for the next copy.
    const std::vector<PlannedSegment> plan = PlanSegments(m_job, m_rate);
    bool ok = true;
    for (int copy = 0; ok && copy < copies; ++copy)
        for (const PlannedSegment& seg : plan)
            if (!(ok = Segment(seg))) break;

    // Runs after a stop or an error too, since Finish and Abort may only be called once the
    // writing thread has ended.
    const bool drained = m_sink->Drain();
    m_sink.reset();
    if (ok && drained && writer->Finish()) {
        result.ok = true;
        result.framesWritten = writer->FramesWritten();
        return result;
    }
    writer->Abort();
    // A stop request counts as the reason only when neither the source nor the writer reported an
    // error.
    result.stopped = Stopped() && m_error.empty() && !writer->Failed();
    result.error = writer->Failed() ? writer->Error() : m_error;
    return result;
}

bool Exporter::Segment(const PlannedSegment& seg) {
    // A negative seek frame means to read on from where the previous segment ended. Others are
    // held to the source's length, for a loop that starts beyond it.
    if (seg.seekFrame >= 0) {
        const std::uint64_t frame = std::min<std::uint64_t>(static_cast<std::uint64_t>(seg.seekFrame),
                                                            m_stream->LengthFrames());
        if (m_stream->SetPositionBytes(frame * static_cast<unsigned>(m_bpf)) != audio::AudioError::Ok)
            return Fail("Can't open file: \"" + m_job.sourceWav + "\"");
    }
    const SegmentSettings& s = seg.settings < 0 ? m_job.song : m_job.loops[static_cast<std::size_t>(seg.settings)];
    // The effect settings must be in place before the segment's first block reaches Emit.
    if (m_apply) m_apply(s);
    // Only the sum of pitch and tuning counts: +20 and -20 cents cancel out, and the audio skips
    // the engine.
    const bool plain = s.tempo == kTempoUnchanged && s.pitchCents + m_job.stretch.tuningOffsetCents == 0;
    return plain ? Plain(seg.targetFrame) : Stretched(seg.targetFrame, s);
}

// Copies source frames up to, but not including, target. A target already reached writes nothing
// and succeeds, and source audio that runs out ends the segment, not the run.
bool Exporter::Plain(std::uint64_t target) {
    std::uint64_t frame = CurrentFrame();
    while (frame < target) {
        const long want = static_cast<long>(std::min<std::uint64_t>(static_cast<std::uint64_t>(m_rate), target - frame));
        const long got = engine::ReadStreamFrames(m_stream.get(), m_in.data(), want, m_rate);
        if (got <= 0) break;
        if (!Emit(m_in.data(), static_cast<std::size_t>(got), false)) return false;
        frame += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool Exporter::Stretched(std::uint64_t target, const SegmentSettings& s) {
    const std::uint64_t frame0 = CurrentFrame();
    if (target <= frame0) return true;
    const double speed = s.tempo / 10000.0;
    // At tempo 5000 the speed is 0.5, so 44100 source frames call for 88200 output frames.
    const std::uint64_t outputFrames = static_cast<std::uint64_t>((1.0 / speed) * static_cast<double>(target - frame0));

    // The engine gets exactly the segment's source, so the next segment starts at its target.
    std::uint64_t left = target - frame0;
    stretch::ReadCallback inner = engine::ExportReadCallback(m_stream.get(), m_rate);
    stretch::EngineSetup setup;
    setup.playMode = m_job.stretch.playMode;
    setup.quality = m_job.stretch.quality;
    setup.channels = m_channels;
    setup.sampleRate = m_rate;
    setup.maxReadFrames = m_rate;
    // Passes on the engine's reads but never beyond the segment: once `left` is 0 it reports the
    // end, even if the source has more. It captures locals by reference, which works because the
    // engine does not outlive this call.
    setup.read = [&](float* buffer, long frames) -> long {
        if (left == 0) return 0;
        const long want = static_cast<long>(std::min<std::uint64_t>(static_cast<std::uint64_t>(frames), left));
        const long got = inner(buffer, want);
        if (got > 0) left -= static_cast<std::uint64_t>(got);
        return got;
    };
    auto engine = stretch::CreateStretchEngine(setup);
    if (!engine) return Fail("Could not start the time stretching for this export.");
    // Cents become semitones, then a frequency ratio: 1200 cents in total give 2.0.
    const double pitch = std::pow(2.0, (s.pitchCents / 100.0 + m_job.stretch.tuningOffsetCents / 100.0) / 12.0);
    engine->SetParam(stretch::kParamPitchFactor, pitch);
    // The time factor is a ratio of durations, the inverse of speed: tempo 5000 gives 100 / 50 =
    // 2.0.
    engine->SetParam(stretch::kParamTimeFactor, 100.0 / (s.tempo / 100.0));
    // Stays 1.0 unless preservation is on. The special value kFormantOneOverPitch is replaced by
    // the inverse of the pitch, so a pitch of 2.0 gives 0.5.
    double formant = 1.0;
    if (m_job.stretch.formantPreserve == 1)
        formant = m_job.stretch.formantValue == engine::kFormantOneOverPitch ? 1.0 / pitch : m_job.stretch.formantValue;
    engine->SetParam(stretch::kParamFormantFactor, formant);

    std::uint64_t produced = 0;
    while (produced < outputFrames) {
        const long want = static_cast<long>(std::min<std::uint64_t>(static_cast<std::uint64_t>(m_rate), outputFrames - produced));
        const long got = engine->Process(m_out.data(), want);
        if (got <= 0) break;
        if (!Emit(m_out.data(), static_cast<std::size_t>(got), true)) return false;
        produced += static_cast<std::uint64_t>(got);
    }
    // Whatever the engine did not ask for is skipped, never played twice.
    if (left > 0 && target <= m_stream->LengthFrames())
        m_stream->SetPositionBytes(target * static_cast<unsigned>(m_bpf));
    return true;
}

bool Exporter::Emit(float* samples, std::size_t frames, bool clampFloats) {
    // Tested once per block, so a stop takes effect within about a second of audio. No error is
    // set, which is how Run tells a stop from a failure.
    if (Stopped()) return false;
    const std::size_t ch = static_cast<std::size_t>(m_channels);
    // The chain works in place and takes at most kMaxBlock frames per call, so a longer block is
    // fed in slices, the last one holding the remainder.
    if (m_chain && !m_chain->Empty())
        for (std::size_t at = 0; at < frames; at += audio::EffectChain::kMaxBlock)
            m_chain->Process(samples + at * ch, std::min(audio::EffectChain::kMaxBlock, frames - at));

    BlockSink::Block block = m_sink->Take();
    block.frames = frames;
    const std::size_t count = frames * ch;
    const double volume = m_job.volume;
    if (m_pcm16) {
        block.pcm.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const float s = std::clamp(samples[i], -1.0f, 1.0f);
            // Volume comes after the clamp, so it must not exceed 1 if the result is to fit 16
            // bits. A sample of 0.5 at volume 0.5 becomes 8191, the fraction being dropped.
            block.pcm[i] = static_cast<std::int16_t>(static_cast<double>(s) * 32767.0 * volume);
        }
    } else {
        block.floats.resize(count);
        const float v = m_job.volume;
        // Stretched audio is limited to full scale before the volume; unstretched float audio
        // keeps its peaks.
        if (clampFloats)
            for (std::size_t i = 0; i < count; ++i) block.floats[i] = std::clamp(samples[i], -1.0f, 1.0f) * v;
        else
            for (std::size_t i = 0; i < count; ++i) block.floats[i] = samples[i] * v;
    }
    // False means that the writer failed; Run takes the text from the writer itself.
    if (!m_sink->Push(std::move(block))) return false;

    m_written += count;
    if (m_hooks.progress) {
        const int copies = std::clamp(m_job.copies, 1, kMaxCopies);
        // With 1000 samples expected and 2 copies, the end of the first copy shows 50 %. When
        // nothing is expected it shows 100 %.
        const double percent = m_expected ? static_cast<double>(m_written) / static_cast<double>(m_expected) * 100.0 / copies : 100.0;
        m_hooks.progress(ProgressText(percent));
    }
    return true;
}

}  // namespace

// Rounds to the nearest frame; negative times give 0.
std::uint64_t FrameOf(double seconds, int rate) {
    const double f = seconds * rate + 0.5;
    return f > 0.0 ? static_cast<std::uint64_t>(f) : 0;
}

// Lists the segments as seek frame, target frame and settings index, where -1 as settings means
// the song's own. At 1000 Hz, a song of 10000 frames with a loop from 2 to 4 s gives {0, 1999,
// -1}, {-1, 3999, 0} and {-1, 9999, -1}.
std::vector<PlannedSegment> PlanSegments(const ExportJob& job, int rate) {
    std::vector<PlannedSegment> plan;
    // Frame 0 stays 0, as the unsigned subtraction would otherwise wrap to a huge target.
    auto before = [](std::uint64_t frame) { return frame > 0 ? frame - 1 : 0; };
    if (job.target == kTargetSong) {
        // No seeks between the pieces: each goes on where the previous one ended.
        bool seek = true;
        auto push = [&](std::uint64_t target, int settings) {
            plan.push_back({seek ? 0 : -1, target, settings});
            seek = false;
        };
        for (int i : SortedLoops(job)) {
            const SegmentSettings& loop = job.loops[static_cast<std::size_t>(i)];
            const std::uint64_t start = FrameOf(loop.start, rate);
            // A loop at the very start has no song piece before it. Between two loops that touch,
            // the piece has a target already reached and so writes nothing.
            if (start != 0) push(start - 1, -1);
            push(before(FrameOf(loop.end, rate)), i);
        }
        push(before(job.songFrameCount), -1);
        return plan;
    }
    auto add = [&](int i) {
        const SegmentSettings& loop = job.loops[static_cast<std::size_t>(i)];
        // Each loop seeks to its own start, so the audio between loops is left out.
        plan.push_back({static_cast<std::int64_t>(SeekFrameOf(loop.start, rate)), before(FrameOf(loop.end, rate)), i});
    };
    if (job.target == kTargetAllLoops) {
        for (int i : SortedLoops(job)) add(i);
    } else if (job.target >= 0 && job.target < static_cast<int>(job.loops.size())) {
        add(job.target);
    }
    return plan;
}

// Estimates one copy's output in samples over all channels, for the WAV size check and the
// progress. At 44100 Hz stereo, a 10 s song at normal tempo with a 2 s loop at tempo 5000 gives
// 352,800 + 705,600 = 1,058,400.
std::uint64_t ExpectedSamples(const ExportJob& job, int rate, int channels, double lengthSeconds) {
    auto loopSamples = [&](const SegmentSettings& l) {
        // A loop whose end lies before its start counts as 0, since a negative value must not be
        // cast to unsigned.
        const double n = (l.end - l.start) * rate * channels;
        return Scaled(n > 0.0 ? static_cast<std::uint64_t>(n) : 0, l.tempo);
    };
    if (job.target >= 0)
        return job.target < static_cast<int>(job.loops.size()) ? loopSamples(job.loops[static_cast<std::size_t>(job.target)]) : 0;
    std::uint64_t total = 0;
    double loopSeconds = 0.0;
    for (const SegmentSettings& l : job.loops) {
        total += loopSamples(l);
        loopSeconds += l.end - l.start;
    }
    if (job.target == kTargetSong) {
        // Overlapping loops can add up to more than the song; the rest is then taken as 0.
        const double rest = (lengthSeconds - loopSeconds) * rate * channels;
        total += Scaled(rest > 0.0 ? static_cast<std::uint64_t>(rest) : 0, job.song.tempo);
    }
    return total;
}

std::string ProgressText(double percent) {
    char text[64];
    std::snprintf(text, sizeof text, "Export... %.1f %%", percent);
    return text;
}

ExportResult RunExport(const ExportJob& job, const ExportHooks& hooks) {
    // A copy, so that the frame count can be filled in; it has to live until Run returns, as the
    // exporter only refers to it.
    ExportJob resolved = job;
    if (resolved.songFrameCount == 0) {
        // If this open fails the count stays 0, and Run reports the error when it opens the same
        // file.
        if (auto probe = audio::DecodeStream::Open(job.sourceWav)) resolved.songFrameCount = probe->LengthFrames();
    }
    Exporter exporter(resolved, hooks);
    return exporter.Run();
}

}  // namespace vl4::songexport
