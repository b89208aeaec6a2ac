/*
 * Makes edited copies of WAV files: blocks of the source are read, changed and written to a
 * destination with the same sample rate and stored format. Apart from the range copy, an edit
 * copies the head up to its position, does its own work and then takes the rest from where the
 * readers stand, so the order of these steps decides where each frame lands. Once the destination
 * is created, every way out goes through FinishEdit with the result code. Ranges are counted in
 * frames and include both ends.
 */
#include "engine/WavEdit.h"

#include "engine/WavStream.h"

#include <algorithm>
#include <limits>
#include <vector>

using vl4::wav::FinishEdit;
using vl4::wav::kBlockFrames;
using vl4::wav::WavReader;
using vl4::wav::WavWriter;

namespace {

// No source is this long, so a copy given this count runs until the reader delivers nothing more.
constexpr std::int64_t kAllFrames = std::numeric_limits<std::int64_t>::max();
constexpr int kAllChannels = -1;

// The sample index within a frame that a channel choice touches, or kAllChannels;
// false when the file's layout cannot take the choice.
bool ResolveChannel(int choice, int channels, int& which)
{
    if (choice == 3) {
        which = kAllChannels;
        return true;
    }
    // In a mono file choice 1 is the whole frame, so callers take their whole-frame path. Choice 2
    // has nothing to refer to there and ends in false.
    if (choice == 1 && channels == 1) {
        which = kAllChannels;
        return true;
    }
    // Choices count from 1, samples within a frame from 0: choice 2 on a stereo file gives which =
    // 1, so frame f has its sample at 2 * f + 1.
    if ((choice == 1 || choice == 2) && channels == 2) {
        which = choice - 1;
        return true;
    }
    return false;
}

// A block buffer of 44,100 frames of `channels` channels.
std::vector<double> BlockBuffer(int channels)
{
    // Callers ask for at most kBlockFrames frames per read, which is what keeps them inside this
    // buffer.
    return std::vector<double>(static_cast<std::size_t>(kBlockFrames) * static_cast<std::size_t>(std::max(channels, 1)),
                               0.0);
}

// Copies up to `count` frames from where the reader stands; stops early at the end of the source.
// 0, or 5 on a short write.
int CopyFrames(WavReader& in, WavWriter& out, double* buffer, std::int64_t count)
{
    // The same stored format on both sides: the bytes go across as they are
    // (the block buffer of doubles is large enough for any stored frame).
    if (in.Format() == out.Format() && in.Channels() == out.Channels() && in.RawFrameBytes() > 0) {
        // With 100,000 frames wanted the requests are 44,100, 44,100 and 11,800. The count drops
        // by what was really read, so a short read is made up by the next one.
        while (count > 0) {
            const std::int64_t got = in.ReadRaw(buffer, std::min(count, kBlockFrames));
            // Running out of source is not an error: the result is still kWavEditDone, so a
            // position past the end just means that the whole source was copied.
            if (got <= 0)
                break;
            if (!out.WriteRaw(buffer, got))
                return kWavEditShortWrite;
            count -= got;
        }
        return kWavEditDone;
    }
    // Here the samples pass through doubles, and the writer stores them in its own format. The
    // number of channels is not adapted, so callers pair only files with equal counts.
    while (count > 0) {
        const std::int64_t got = in.Read(buffer, std::min(count, kBlockFrames));
        if (got <= 0)
            break;
        if (!out.Write(buffer, got))
            return kWavEditShortWrite;
        count -= got;
    }
    return kWavEditDone;
}

int CopyRest(WavReader& in, WavWriter& out, double* buffer) { return CopyFrames(in, out, buffer, kAllFrames); }

// Multiplies the chosen samples of `frames` frames by a gain.
void ApplyGain(double* buffer, std::int64_t frames, int channels, int which, double gain)
{
    if (which == kAllChannels) {
        const std::int64_t n = frames * channels;
        for (std::int64_t i = 0; i < n; ++i)
            buffer[i] *= gain;
    } else {
        for (std::int64_t f = 0; f < frames; ++f)
            buffer[f * channels + which] *= gain;
    }
}

// Shared frame of the range edits (gain and fades): head copied, the range's
// blocks handed to `change` (first frame's offset within the range, buffer,
// frames), the rest copied.
template <typename Change>
int EditRange(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
              int channel, Change change)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    int which = 0;
    if (!ResolveChannel(channel, in.Channels(), which))
        return kWavEditWrongLayout;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), in.Channels(), in.Format()))
        return kWavEditDestinationFailed;
    std::vector<double> block = BlockBuffer(in.Channels());
    double* buffer = block.data();

    // Frames before 0 do not exist; the range's own count still runs from its given start.
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    // Example: start = -5 and end = 4 give first = 0, offset = 5 and remaining = 5. The change
    // sees its first frame as number 5 of a ten-frame range, so a fade-in opens at a gain of 0.5
    // instead of 0.
    std::int64_t offset = first - start;
    // Zero or less when end lies before start or before 0. The change is then not called, and head
    // and rest together copy the source whole.
    std::int64_t remaining = end - first + 1;

    int code = CopyFrames(in, out, buffer, first);
    while (code == kWavEditDone && remaining > 0) {
        const std::int64_t got = in.Read(buffer, std::min(remaining, kBlockFrames));
        if (got <= 0)
            break;
        change(offset, buffer, got, in.Channels(), which);
        if (!out.Write(buffer, got))
            code = kWavEditShortWrite;
        offset += got;
        remaining -= got;
    }
    if (code == kWavEditDone)
        code = CopyRest(in, out, buffer);
    return FinishEdit(out, code);
}

// The linear ramp of the fades. The gain of each sample is computed from its
// place in the range rather than summed step by step, so that a long fade
// keeps its exact shape: with choice 3 the gain steps by 1 / (n x channels)
// per sample in interleaved order, with one channel by 1 / n per frame.
int Fade(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
         int channel, bool rising)
{
    // The length as the caller gave it, frames before 0 included. It can be 0 or less for an empty
    // range, but EditRange then never calls the lambda, so the divisions by n are not reached.
    const std::int64_t n = end - start + 1;
    return EditRange(source, destination, start, end, channel,
                     [n, rising](std::int64_t offset, double* buffer, std::int64_t frames, int channels, int which) {
                         if (which == kAllChannels) {
                             // Stereo with n = 4 gives a step of 1/8: a fade-in multiplies the
                             // first frame by 0 and 0.125 and the last by 0.75 and 0.875. The
                             // fade-out mirrors this, from 1 down to 0.125.
                             const double step = 1.0 / (static_cast<double>(n) * channels);
                             const std::int64_t count = frames * channels;
                             // The offset counts from the start of the range, not of the block, so
                             // the ramp runs on across blocks: with n = 88,200, a block at offset
                             // 44,100 begins at 0.5.
                             const std::int64_t base = offset * channels;
                             for (std::int64_t i = 0; i < count; ++i) {
                                 // The cap at 1 means that 1.0 - ramp cannot go below 0 and flip
                                 // the sign of a sample.
                                 const double ramp = std::min(1.0, static_cast<double>(base + i) * step);
                                 buffer[i] *= rising ? ramp : 1.0 - ramp;
                             }
                         } else {
                             const double step = 1.0 / static_cast<double>(n);
                             for (std::int64_t f = 0; f < frames; ++f) {
                                 const double ramp = std::min(1.0, static_cast<double>(offset + f) * step);
                                 buffer[f * channels + which] *= rising ? ramp : 1.0 - ramp;
                             }
                         }
                     });
}

}  // namespace

// ---------------------------------------------------------------- widening

void MonoToLeftInPlace(std::int64_t frames, double* buffer)
{
    // Frame i moves to places 2i and 2i + 1, so the loop must run from the back: running forward,
    // frame 0 would overwrite sample 1 before it was moved. The buffer needs room for 2 * frames
    // samples.
    for (std::int64_t i = frames - 1; i >= 0; --i) {
        const double x = buffer[i];
        buffer[2 * i] = x;
        buffer[2 * i + 1] = 0.0;
    }
}

// Needs the same order and doubled room as MonoToLeftInPlace. For i = 0 the zero lands on the very
// place the sample came from, so x is taken first.
void MonoToRightInPlace(std::int64_t frames, double* buffer)
{
    for (std::int64_t i = frames - 1; i >= 0; --i) {
        const double x = buffer[i];
        buffer[2 * i + 1] = x;
        buffer[2 * i] = 0.0;
    }
}

// Both sides get the sample at full value, with no halving. Order and room are as in the other
// two.
void MonoToBothInPlace(std::int64_t frames, double* buffer)
{
    for (std::int64_t i = frames - 1; i >= 0; --i) {
        const double x = buffer[i];
        buffer[2 * i] = x;
        buffer[2 * i + 1] = x;
    }
}

// ---------------------------------------------------------------- silence test

void TestSilentChannels(const std::string& path, int& leftSilent, int& rightSilent, int& allSilent)
{
    // The flags start as silent and are only ever cleared, so a file that cannot be opened, has
    // more than two channels or holds no frames reports silence in all three.
    leftSilent = rightSilent = allSilent = 1;
    WavReader in;
    if (!in.Open(path) || in.Channels() > 2)
        return;
    const int channels = in.Channels();
    std::vector<double> block = BlockBuffer(channels);
    for (;;) {
        const std::int64_t got = in.Read(block.data(), kBlockFrames);
        if (got <= 0)
            break;
        const double* s = block.data();
        // Mono counts as left, and rightSilent stays 1 whatever the file holds. The test is for
        // exact zero, so one very faint sample is enough to make a channel count as sounding.
        if (channels == 1) {
            for (std::int64_t i = 0; i < got; ++i) {
                if (s[i] != 0.0) {
                    leftSilent = allSilent = 0;
                    break;
                }
            }
            if (leftSilent == 0)
                return;  // nothing left to learn
        } else {
            for (std::int64_t i = 0; i < got; ++i) {
                if (s[2 * i] != 0.0)
                    leftSilent = allSilent = 0;
                if (s[2 * i + 1] != 0.0)
                    rightSilent = allSilent = 0;
            }
            if (leftSilent == 0 && rightSilent == 0)
                return;
        }
    }
}

// ---------------------------------------------------------------- copy and delete

int CopyRangeToWavFile(const std::string& source, const std::string& destination, std::int64_t start,
                       std::int64_t end, int channel)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    int which = 0;
    if (!ResolveChannel(channel, in.Channels(), which))
        return kWavEditWrongLayout;
    const int channels = in.Channels();
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), which == kAllChannels ? channels : 1, in.Format()))
        return kWavEditDestinationFailed;
    std::vector<double> block = BlockBuffer(channels);
    double* buffer = block.data();

    // Limited before the count is taken, so frames before 0 are not made up for: -5 to 4 gives the
    // five frames 0 to 4.
    start = std::max<std::int64_t>(start, 0);
    std::int64_t remaining = end - start + 1;
    int code = kWavEditDone;
    // A start beyond the end of the source gives an empty file.
    if (remaining > 0 && in.Seek(start)) {
        while (remaining > 0) {
            const std::int64_t got = in.Read(buffer, std::min(remaining, kBlockFrames));
            if (got <= 0)
                break;
            if (which != kAllChannels) {
                // Packs the chosen channel to the front of the same buffer. Going forward works
                // because no place is read after it was overwritten: with which = 1 in stereo,
                // places 0, 1 and 2 take samples 1, 3 and 5.
                for (std::int64_t i = 0; i < got; ++i)
                    buffer[i] = buffer[i * channels + which];
            }
            if (!out.Write(buffer, got)) {
                code = kWavEditShortWrite;
                break;
            }
            remaining -= got;
        }
    }
    return FinishEdit(out, code);
}

int DeleteRangeToWavFile(const std::string& source, const std::string& destination, std::int64_t start,
                         std::int64_t end, int channel)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    int which = 0;
    if (!ResolveChannel(channel, in.Channels(), which))
        return kWavEditWrongLayout;
    const int channels = in.Channels();
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), channels, in.Format()))
        return kWavEditDestinationFailed;
    std::vector<double> block = BlockBuffer(channels);
    double* buffer = block.data();

    start = std::max<std::int64_t>(start, 0);
    if (end < start)  // an empty range deletes nothing
        return FinishEdit(out, CopyRest(in, out, buffer));

    int code = CopyFrames(in, out, buffer, start);
    if (code != kWavEditDone)
        return FinishEdit(out, code);

    if (which == kAllChannels) {
        // Nothing follows a range that reaches the end of the source.
        if (in.Seek(end + 1))
            code = CopyRest(in, out, buffer);
        return FinishEdit(out, code);
    }

    // One channel: a second reader delivers that channel's audio from after the range.
    WavReader after;
    if (!after.Open(source))
        return FinishEdit(out, kWavEditSourceFailed);
    std::vector<double> afterBlock = BlockBuffer(channels);
    // Example: 10 frames, left channel, range 2 to 4. After the head, the second reader delivers
    // frames 5 to 9 for the left while the first goes on from frame 2 for the right. The first
    // then still holds frames 7 to 9, whose left samples the last loop sets to 0. The file keeps
    // its 10 frames and the right channel its timing.
    if (after.Seek(end + 1)) {
        for (;;) {
            const std::int64_t n = after.Read(afterBlock.data(), kBlockFrames);
            if (n <= 0)
                break;
            // Asking for n frames, not a full block, keeps the two readers exactly one range
            // apart.
            const std::int64_t got = in.Read(buffer, n);
            if (got <= 0)
                break;
            for (std::int64_t f = 0; f < got; ++f)
                buffer[f * channels + which] = afterBlock[f * channels + which];
            if (!out.Write(buffer, got))
                return FinishEdit(out, kWavEditShortWrite);
        }
    }
    // The channel closes with silence as long as the range.
    for (;;) {
        const std::int64_t got = in.Read(buffer, kBlockFrames);
        if (got <= 0)
            break;
        for (std::int64_t f = 0; f < got; ++f)
            buffer[f * channels + which] = 0.0;
        if (!out.Write(buffer, got))
            return FinishEdit(out, kWavEditShortWrite);
    }
    return FinishEdit(out, kWavEditDone);
}

// ---------------------------------------------------------------- inserts

int InsertSilenceIntoWavFile(const std::string& source, const std::string& destination, std::int64_t position,
                             std::int64_t count)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), in.Channels(), in.Format()))
        return kWavEditDestinationFailed;
    std::vector<double> block = BlockBuffer(in.Channels());
    double* buffer = block.data();

    // A position past the end stops at the last frame, so the silence is appended; a negative one
    // puts it in front. A count of 0 or less gives a plain copy.
    int code = CopyFrames(in, out, buffer, std::max<std::int64_t>(position, 0));
    if (code == kWavEditDone && count > 0 && !out.WriteSilence(count))
        code = kWavEditShortWrite;
    if (code == kWavEditDone)
        code = CopyRest(in, out, buffer);
    return FinishEdit(out, code);
}

int InsertWavFile(const std::string& source, const std::string& destination, const std::string& clip,
                  std::int64_t position)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), in.Channels(), in.Format()))
        return kWavEditDestinationFailed;
    WavReader piece;
    if (!piece.Open(clip))
        return FinishEdit(out, kWavEditClipFailed);
    // Interleaved samples of another layout would be scrambled audio.
    if (piece.Channels() != in.Channels())
        return FinishEdit(out, kWavEditWrongLayout);
    std::vector<double> block = BlockBuffer(in.Channels());
    double* buffer = block.data();

    int code = CopyFrames(in, out, buffer, std::max<std::int64_t>(position, 0));
    // The source reader does not move while the clip is copied, so the rest goes on from the frame
    // at the position.
    if (code == kWavEditDone)
        code = CopyRest(piece, out, buffer);
    if (code == kWavEditDone)
        code = CopyRest(in, out, buffer);
    return FinishEdit(out, code);
}

int InsertWavFileAt(const std::string& source, const std::string& destination, const std::string& clip,
                    std::int64_t position, int channel)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    // Channels 1, 2 and 3 put the mono clip left, right or on both sides. Both channels of the
    // source move later by the clip's length, unlike in MixWavFileAt.
    if (in.Channels() != 2 || channel < 1 || channel > 3)
        return kWavEditWrongLayout;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), 2, in.Format()))
        return kWavEditDestinationFailed;
    WavReader piece;
    if (!piece.Open(clip))
        return FinishEdit(out, kWavEditClipFailed);
    if (piece.Channels() != 1)
        return FinishEdit(out, kWavEditWrongLayout);
    std::vector<double> block = BlockBuffer(2);
    double* buffer = block.data();

    int code = CopyFrames(in, out, buffer, std::max<std::int64_t>(position, 0));
    while (code == kWavEditDone) {
        const std::int64_t n = piece.Read(buffer, kBlockFrames);
        if (n <= 0)
            break;
        if (channel == 1)
            MonoToLeftInPlace(n, buffer);
        else if (channel == 2)
            MonoToRightInPlace(n, buffer);
        else
            MonoToBothInPlace(n, buffer);
        if (!out.Write(buffer, n))
            code = kWavEditShortWrite;
    }
    if (code == kWavEditDone)
        code = CopyRest(in, out, buffer);
    return FinishEdit(out, code);
}

int MixWavFileAt(const std::string& source, const std::string& destination, const std::string& clip,
                 std::int64_t position, int channel)
{
    WavReader a;
    WavReader b;
    // Two readers on one file, because after the clip the two channels continue from different
    // places.
    if (!a.Open(source) || !b.Open(source))
        return kWavEditSourceFailed;
    if (a.Channels() != 2 || (channel != 1 && channel != 2))
        return kWavEditWrongLayout;
    WavWriter out;
    if (!out.Create(destination, a.SampleRate(), 2, a.Format()))
        return kWavEditDestinationFailed;
    WavReader piece;
    if (!piece.Open(clip))
        return FinishEdit(out, kWavEditClipFailed);
    if (piece.Channels() != 1)
        return FinishEdit(out, kWavEditWrongLayout);

    const int chosen = channel - 1;
    const int other = 1 - chosen;
    std::vector<double> block = BlockBuffer(2);
    std::vector<double> second = BlockBuffer(2);
    double* buffer = block.data();
    double* fromB = second.data();

    // Head: both readers end up at the position (or at the end of a shorter source).
    const std::int64_t head = std::min(std::max<std::int64_t>(position, 0), a.Frames());
    // Example: 10 source frames, position 4, a clip of 3. After four frames of head, the clip runs
    // beside frames 4 to 6 of b. Then frames 4 to 9 of a run beside frames 7 to 9 of b and three
    // silent ones. That makes 13 frames: the chosen channel is shifted, the other keeps its
    // timing.
    int code = CopyFrames(a, out, buffer, head);
    bool bLive = b.Seek(head);

    // The clip in the chosen channel while the other channel runs on from reader B.
    while (code == kWavEditDone) {
        const std::int64_t n = piece.Read(buffer, kBlockFrames);
        if (n <= 0)
            break;
        // Each clip block moves b on by n frames while a stands still, which is where b gets its
        // lead.
        if (bLive)
            b.ReadPadded(fromB, n);
        else
            std::fill(fromB, fromB + 2 * n, 0.0);
        // Widen from the back so that no clip sample is overwritten before it is moved.
        for (std::int64_t f = n - 1; f >= 0; --f) {
            const double x = buffer[f];
            buffer[2 * f + chosen] = x;
            buffer[2 * f + other] = fromB[2 * f + other];
        }
        if (!out.Write(buffer, n))
            code = kWavEditShortWrite;
    }

    // The rest: A's chosen channel, B's other channel (ahead by the clip, then silent).
    while (code == kWavEditDone) {
        const std::int64_t n = a.Read(buffer, kBlockFrames);
        if (n <= 0)
            break;
        if (bLive)
            b.ReadPadded(fromB, n);
        else
            std::fill(fromB, fromB + 2 * n, 0.0);
        for (std::int64_t f = 0; f < n; ++f)
            buffer[2 * f + other] = fromB[2 * f + other];
        if (!out.Write(buffer, n))
            code = kWavEditShortWrite;
    }
    return FinishEdit(out, code);
}

int InsertWavFileWithChannels(const std::string& source, const std::string& destination, const std::string& clip,
                              std::int64_t position, int channel)
{
    WavReader in;
    if (!in.Open(source))
        return kWavEditSourceFailed;
    if (in.Channels() != 1 || channel < 4 || channel > 6)
        return kWavEditWrongLayout;
    WavWriter out;
    if (!out.Create(destination, in.SampleRate(), 1, in.Format()))
        return kWavEditDestinationFailed;
    WavReader piece;
    if (!piece.Open(clip))
        return FinishEdit(out, kWavEditClipFailed);
    if (piece.Channels() != 2)
        return FinishEdit(out, kWavEditWrongLayout);

    // A clip with one silent channel keeps its full level when both are taken.
    int leftSilent = 1, rightSilent = 1, allSilent = 1;
    // Only choice 6 joins the channels, so only it needs this extra pass through the clip. For 4
    // and 5 the divisor is not used.
    if (channel == 6)
        TestSilentChannels(clip, leftSilent, rightSilent, allSilent);
    // With both channels sounding, 0.8 and 0.6 become 0.7. With the right one silent throughout,
    // 0.8 stays 0.8 instead of dropping to 0.4. One divisor serves the whole clip, so the level
    // does not jump between passages.
    const double divisor = (leftSilent || rightSilent) ? 1.0 : 2.0;

    std::vector<double> block = BlockBuffer(2);
    double* buffer = block.data();
    int code = CopyFrames(in, out, buffer, std::max<std::int64_t>(position, 0));
    while (code == kWavEditDone) {
        const std::int64_t n = piece.Read(buffer, kBlockFrames);
        if (n <= 0)
            break;
        // Folds in place from the front: both samples of frame f are read before place f is
        // written, and later frames lie further on.
        for (std::int64_t f = 0; f < n; ++f) {
            const double left = buffer[2 * f];
            const double right = buffer[2 * f + 1];
            buffer[f] = channel == 4 ? left : channel == 5 ? right : (left + right) / divisor;
        }
        if (!out.Write(buffer, n))
            code = kWavEditShortWrite;
    }
    if (code == kWavEditDone)
        code = CopyRest(in, out, buffer);
    return FinishEdit(out, code);
}

// ---------------------------------------------------------------- gain and fades

int ScaleRangeGain(const std::string& source, const std::string& destination, double gain, std::int64_t start,
                   std::int64_t end, int channel)
{
    return EditRange(source, destination, start, end, channel,
                     [gain](std::int64_t, double* buffer, std::int64_t frames, int channels, int which) {
                         ApplyGain(buffer, frames, channels, which, gain);
                     });
}

int FadeInRange(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
                int channel)
{
    return Fade(source, destination, start, end, channel, true);
}

// Uses 1 minus the fade-in's ramp, so for the same range and channel the two gains at a sample add
// up to 1.
int FadeOutRange(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
                 int channel)
{
    return Fade(source, destination, start, end, channel, false);
}
