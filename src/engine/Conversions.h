#pragma once
// Channel-layout and sample-rate conversions of WAV files, and the level,
// tempo and pitch factor helpers. The file conversions follow the edit
// primitives (WavEdit.h): same result codes, blocks of 44,100 frames, the
// destination replaced only when complete.
#include "engine/WavEdit.h"

#include <cstdint>
#include <string>

// A mono file (source's rate and format) of the frames start up to, not
// including, end: each (left + right) / 2, or the plain sum when one channel of
// the source is silent throughout. 1 when the source is not a readable stereo file.
int MixdownToMono(const std::string& source, const std::string& destination, std::int64_t start, std::int64_t end);

// A stereo file (source's rate and format) of the frames start up to, not
// including, end of a mono source: the audio in the left channel (1, silence
// in the right), the right (2) or both (3). 1 when the source is not a readable mono file.
int ConvertWavChannels(const std::string& source, const std::string& destination, std::int64_t start,
                       std::int64_t end, int channel);

// The whole source resampled to `newRate` and written as a 16-bit PCM WAV
// file with the source's channel count. 0 done, 2 the source cannot be opened,
// 3 the rate is unusable or the destination cannot be created, 5 reading,
// converting or writing failed midway.
int ConvertSampleRate(const std::string& source, const std::string& destination, int newRate);

// 20 x log10(level / reference), the division in floating point (-inf for a level of 0).
double GainToDecibels(std::int32_t level, std::int32_t reference);
// value x 10^(decibels / 20), in single precision.
float DecibelsToGain(float decibels, float value);
// 2^((semitones + cents / 100) / 12); 1.0 when semitones is outside -24 to 24 or not a number.
double PitchToFactor(double semitones, std::int32_t cents);
// The time factor 1 / (percent / 100); 1.0 when percent is outside 10 to 400 or not a number.
double TempoToFactor(double percent);
