#pragma once
// Audio fixtures made by code: tones and clicks written with libsndfile, compressed
// files made from them with the ffmpeg command line.
#include <cstdint>
#include <string>
#include <vector>

namespace vl4::test {

// Interleaved 16-bit samples of a sine per channel (channel c at freq x (c + 1)).
std::vector<std::int16_t> Tone16(int rate, int channels, double seconds, double freq, double amplitude = 0.5);

// Writes interleaved 16-bit samples; format is a libsndfile major format (SF_FORMAT_WAV ...),
// subformat PCM_16 unless vorbis/flac demand otherwise. Returns false on failure.
bool WriteSndfile(const std::string& path, int major, int rate, int channels, const std::vector<std::int16_t>& s);
bool WriteWav16(const std::string& path, int rate, int channels, const std::vector<std::int16_t>& s);

// Runs the ffmpeg command line with these arguments (no shell); true when it succeeded
// and the output exists.
bool RunFfmpeg(const std::vector<std::string>& args, const std::string& output);
// Encodes a WAV file into another format by the output's extension.
bool Encode(const std::string& wav, const std::string& out, const std::vector<std::string>& codecArgs = {});

}  // namespace vl4::test
