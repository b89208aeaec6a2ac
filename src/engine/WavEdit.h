#pragma once
// The waveform edits: each reads a source WAV file and writes a new
// destination file with the edit applied, streaming blocks of 44,100 frames of
// doubles through libsndfile, so that a song of any length is edited in fixed
// memory. The source is never changed (the destination may even name it: the
// result replaces it only when complete).
//
// Frames count from 0. A range names its first and last frame, both included.
// A position is the frame before which new audio goes: the destination starts
// with exactly the source's frames 0 to position - 1. A source shorter than
// the range or the position is no error: what exists is edited, and audio
// inserted beyond the end is appended.
//
// The destination has the source's rate, channel count and sample format
// unless stated. Untouched integer samples come back bit for bit; samples
// pushed beyond full scale are clipped.
//
// Channel choice: 1 left, 2 right, 3 all channels (a mono file takes 1 or 3
// for its one channel); for a stereo clip pasted into a mono file 4 left,
// 5 right, 6 both mixed.
#include <cstdint>
#include <string>

// Result codes of every edit and conversion.
enum WavEditResult : int {
    kWavEditDone = 0,
    kWavEditWrongLayout = 1,        // the file's channel layout (or the channel choice) does not fit the edit
    kWavEditSourceFailed = 2,       // the source cannot be opened
    kWavEditDestinationFailed = 3,  // the destination cannot be created
    kWavEditClipFailed = 4,         // the clip to insert cannot be opened
    kWavEditShortWrite = 5,         // a write wrote fewer frames than it was given (or reading failed midway)
};

// Frames start to end; with choice 1 or 2 of a stereo source only that channel, as a mono file.
int CopyRangeToWavFile(const std::string& source, const std::string& destination, std::int64_t start,
                       std::int64_t end, int channel);

// Choice 3: the source without the frames start to end. Choice 1 or 2 (stereo): the source's
// length, that channel's audio after the range moved forward to start and closed by as many
// silent frames as the range held; the other channel unchanged.
int DeleteRangeToWavFile(const std::string& source, const std::string& destination, std::int64_t start,
                         std::int64_t end, int channel);

// `count` silent frames before `position` (none when count is 0 or less).
int InsertSilenceIntoWavFile(const std::string& source, const std::string& destination, std::int64_t position,
                             std::int64_t count);

// The whole clip before `position`; the clip must have the source's channel count (else 1).
int InsertWavFile(const std::string& source, const std::string& destination, const std::string& clip,
                  std::int64_t position);

// Stereo source, mono clip: the clip before `position` in the left channel (1, silence in the right),
// the right (2, silence in the left) or both (3). Both channels grow by the clip.
int InsertWavFileAt(const std::string& source, const std::string& destination, const std::string& clip,
                    std::int64_t position, int channel);

// Stereo source, mono clip, choice 1 or 2: the chosen channel gets the clip at `position` and then
// the rest of itself; the other channel runs on unbroken and ends with silence as long as the clip.
int MixWavFileAt(const std::string& source, const std::string& destination, const std::string& clip,
                 std::int64_t position, int channel);

// Mono source, stereo clip: before `position` the clip's left channel (4), right channel (5) or
// (left + right) / 2 (6; the plain sum when one of the clip's channels is silent throughout).
int InsertWavFileWithChannels(const std::string& source, const std::string& destination, const std::string& clip,
                              std::int64_t position, int channel);

// The samples of frames start to end in the chosen channels multiplied by `gain` (0.0 silences them).
int ScaleRangeGain(const std::string& source, const std::string& destination, double gain, std::int64_t start,
                   std::int64_t end, int channel);

// A linear rise from silence over frames start to end: with n = end - start + 1, frame k of the
// range is multiplied by k / n (the right sample of a stereo frame with choice 3 by k / n + 1 / 2n).
int FadeInRange(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
                int channel);

// A linear fall: frame k of the range multiplied by 1 - k / n (the right sample of a stereo frame
// with choice 3 by 1 - k / n - 1 / 2n).
int FadeOutRange(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end,
                 int channel);

// Each flag 1 when that channel (or the whole file) holds only samples exactly 0.0. All three are 1
// when the file cannot be opened or has more than two channels; a mono file's right flag stays 1.
void TestSilentChannels(const std::string& path, int& leftSilent, int& rightSilent, int& allSilent);

// Widen `frames` mono samples at the start of `buffer` (which has room for the stereo frames), in
// place, into (x, 0.0), (0.0, x) or (x, x).
void MonoToLeftInPlace(std::int64_t frames, double* buffer);
void MonoToRightInPlace(std::int64_t frames, double* buffer);
void MonoToBothInPlace(std::int64_t frames, double* buffer);
