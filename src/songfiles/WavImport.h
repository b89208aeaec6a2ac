#pragma once
// Bringing a song's audio into the workspace through the audio layer: the
// source's statistics, and the decode of any supported file (or a video's
// sound track) into a 16-bit PCM WAV file.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// What the audio layer tells about a source file.
struct SSourceFacts {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;  // 0 when the format has none (lossy codecs)
    int bitrateKbps = 0;    // file size / (seconds x 125), rounded
    double seconds = 0.0;
};

// 0 with the facts; else the audio layer's error number (41 unsupported
// format, 1000 protected, 2 unreadable...); -1 for a name of fewer than 5 characters.
int ProbeSourceFacts(const std::string& path, SSourceFacts& facts);

// Decodes source into target as a 16-bit PCM WAV, one second at a time,
// reporting "Opening... m:ss" after each second through status. 1 when target
// holds the whole decoded audio; else 0 after the decoder's message (nothing
// for a name of fewer than 5 characters), and no partial target is left.
int ImportToWorkingWav(QWidget* owner, const std::string& appTitle, const std::string& source,
                       const std::string& target, const std::function<void(const std::string&)>& status = {});

// What a decode into a working WAV gave: the result, the layout, and (when
// asked for) the waveform's peaks scanned from the samples written, as
// ScanAudioPeaks gives them for the finished file.
struct SDecodedSong {
    enum Result { Done, NoSource, CantOpen, CantCreate, DiskFull, TooLong, Stopped } result = NoSource;
    int channels = 0;
    int sampleRate = 0;
    std::int64_t frames = 0;
    bool peaksScanned = false;
    std::vector<std::int16_t> left, right;
};

// The decode of ImportToWorkingWav without any message, callable on any
// thread; progress gets the seconds decoded so far. Once *stop is set (the
// program ends) the decode gives up with Stopped. No partial target is left.
SDecodedSong DecodeToWorkingWav(const std::string& source, const std::string& target,
                                const std::function<void(int seconds)>& progress, bool scanPeaks,
                                const std::atomic<bool>* stop = nullptr);
// The message ImportToWorkingWav shows for a result (on the window's thread); 1 for
// Done. A stopped decode shows none.
int ReportDecodeResult(QWidget* owner, const std::string& appTitle, const std::string& source,
                       const std::string& target, const SDecodedSong& song);
