#pragma once
// Stream information and the waveform peak scan.
//
// GetAudioFileInfo opens a file briefly to learn its layout, rate, length and average
// bitrate. ScanAudioPeaks reads a whole decode stream (in practice the player's, while
// it is stopped) and gives, for every millisecond and channel, the largest and the
// smallest sample as 16-bit values: the arrays that CChartCtrl::LoadSongPeaks takes.
#include "platform/audio/AudioTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl4::audio {
class DecodeStream;
}

// Fills one process-wide record (cleared at every call) and returns it, or null.
// `error` is always written: 0, or the audio layer's error number when the file was
// refused. kbps and seconds are written when given: kbps = file size / (seconds x 125)
// + 0.5, truncated; 0 for a length of 0. A path of fewer than 5 characters gives null
// with error 0. (Every format, ".cda" and ".flac" included, goes through the one
// decoder layer here.)
const vl4::audio::StreamInfo* GetAudioFileInfo(const std::string& path, int* kbps, double* seconds, int& error);

// Called with each progress text ("Scanning Peaks... 0:01") once per second of audio.
using PeakProgressFn = std::function<void(const char* text)>;
// A progress callback that hands every text to `show`, except those that come
// within a tenth of a second of the last one shown (each shown text is a repaint).
// Called on the scanning thread: `show` runs there too.
PeakProgressFn ThrottledProgress(PeakProgressFn show);

// Scans `stream` (float samples; channels 1 or 2 and sampleRate as the caller learned
// them). Each window of about 1 ms (trunc(channels x rate / 1000) samples of all
// channels) adds a pair to each array: its largest, then its smallest sample, limited
// to [-1, 1], x 32767, truncated. `right` is only written for stereo. count = values
// in each array (twice the windows). The arrays are sized from the stream's length
// when it is known, else they double as they fill.
// Returns 1 when the scan ran (count 0 when nothing could be read), 0 when channels is
// not 1 or 2 (nothing written), or when *stop was set before the end (the program
// ends; count 0). The stream is rewound before and after.
int ScanAudioPeaks(const PeakProgressFn& progress, vl4::audio::DecodeStream* stream, int channels, int sampleRate,
                   std::vector<std::int16_t>* left, std::vector<std::int16_t>* right, int* count,
                   const std::atomic<bool>* stop = nullptr);

// The scan of ScanAudioPeaks fed one block at a time, for a caller that reads
// the samples anyway (the decode of a new song): each block holds one second
// of interleaved values (BlockValues), only the last may be shorter, and the
// result equals ScanAudioPeaks over the same samples.
class CPeakScanner {
public:
    // expectedFrames (0 when unknown) sizes the arrays once up front.
    CPeakScanner(int channels, int sampleRate, std::uint64_t expectedFrames = 0);
    static std::size_t BlockValues(int channels, int sampleRate);
    void AddBlock(const float* values, std::size_t count, const PeakProgressFn& progress = {});
    // 16-bit samples, as the float ones value / 32768 would give.
    void AddBlock(const std::int16_t* values, std::size_t count, const PeakProgressFn& progress = {});
    std::vector<std::int16_t>& Left() { return m_left; }
    std::vector<std::int16_t>& Right() { return m_right; }

private:
    template <typename Samples, typename T>
    void AddWindows(const T* block, std::size_t values, const PeakProgressFn& progress);
    static constexpr std::size_t kFirstSize = 100000;
    int m_channels;
    double m_step;
    int m_n;
    int m_windows = 0;
    int m_secondsDone = 0;
    std::vector<std::int16_t> m_left, m_right;
};

// Largest of samples[0], samples[stride], ... below n, starting from -1.0.
float MaxSampleOf(const float* samples, int n, int stride);
// Smallest of them, starting from 1.0.
float MinSampleOf(const float* samples, int n, int stride);

// The peaks of a working WAV kept beside it ("<wav>.peaks"), so that undo and
// redo show a step without scanning it again. The file names the WAV's size,
// modification time and inode: peaks of a WAV that changed since are never taken.
std::string PeakFilePath(const std::string& wav);
// Writes the arrays (right only for stereo) through a temp file; false when it could not.
bool SavePeakFile(const std::string& wav, int channels, int sampleRate, const std::vector<std::int16_t>& left,
                  const std::vector<std::int16_t>& right);
// Whether a peak file made from the WAV as it is now, for that layout, is there.
bool PeakFileMatches(const std::string& wav, int channels, int sampleRate);
// Reads them back when the file is whole and was made from the WAV as it is now,
// for that layout; false (arrays emptied) otherwise.
bool LoadPeakFile(const std::string& wav, int channels, int sampleRate, std::vector<std::int16_t>& left,
                  std::vector<std::int16_t>& right);

// How an edit changed a WAV, for the new file's peaks: its frames before `from`
// are the old file's, and its tail is the old frames from `oldTo` on, moved by
// the difference of the two lengths; only the frames between are new.
struct SPeakSplice {
    std::int64_t from = 0;
    std::int64_t oldTo = 0;
};

// The peaks of newWav (as ScanAudioPeaks over it would give them) from the
// peaks of oldWav (oldLeft, oldRight: its whole scan) and a scan of only the
// one-second blocks of newWav that hold new frames, that straddle the range's
// edges, or whose frames moved by other than whole seconds (the windows of a
// block are laid out from its start). False (left and right emptied) when the
// layouts differ or a file cannot be read: the caller scans the whole file.
bool SplicePeaks(const std::string& oldWav, const std::vector<std::int16_t>& oldLeft,
                 const std::vector<std::int16_t>& oldRight, const std::string& newWav, const SPeakSplice& splice,
                 const PeakProgressFn& progress, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right);
