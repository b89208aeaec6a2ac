#pragma once
// Encodes a WAV stream to AAC with libavcodec's aac encoder, into ADTS (.aac) or
// an MP4/M4A container. The file is written under a temporary name beside the
// output and renamed only when it is complete, so a failed run leaves no broken
// file and keeps an older file of that name.
#include <cstdio>
#include <string>
#include <vector>

#include "aacenc/AacEncOptions.h"

namespace vl4::aacenc {

struct EncodeReport {
    bool ok = false;
    std::string error;                  // why the run failed
    std::vector<std::string> warnings;  // the file was written, but the input was odd
    long long framesIn = 0;             // frames read from the input
    int sampleRate = 0;                 // rate of the output
    int channels = 0;
    long long bitRate = 0;              // bits per second asked of the encoder
};

// The bitrate asked of the encoder for the options and the input's channels and
// rate: the nominal (stereo) kbps scaled to the channel count, within what AAC can carry.
long long BitRateFor(const AacEncOptions& options, int channels, int sampleRate);

EncodeReport EncodeWavToAac(const AacEncOptions& options, std::FILE* input);

// The whole program: parses the arguments, encodes, reports on `err`; returns
// the exit status (0 only when the whole output file was written). SIGTERM,
// SIGINT and SIGHUP remove the temp file of a run under way, then end the
// program by that signal.
int RunAacEncoderProgram(const std::vector<std::string>& args, std::FILE* in, std::FILE* err);

}  // namespace vl4::aacenc
