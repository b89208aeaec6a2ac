// vl4-aacenc: encodes a WAV file or standard input to AAC (ADTS, MP4 or M4A),
// taking the options a faac-style encoder takes.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "aacenc/AacEncoder.h"

int main(int argc, char** argv) {
    // A reader of our standard error that has gone must not end the run midway.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return vl4::aacenc::RunAacEncoderProgram(args, stdin, stderr);
}
