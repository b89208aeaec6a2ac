// Rips one track of a disc (or disc image) to WAV the way the user does: through
// the rip progress dialog, offscreen. Prints "rip ms N": the time from the
// dialog's start to the finished file, what a user of the running program
// waits for (the program's own start is not part of a rip).
//   vl4-rip-bench <device or image> <track number> <out.wav>
#include "platform/cd/CdDisc.h"
#include "songfiles/RipTrackProgressDlg.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: vl4-rip-bench <device or image> <track number> <out.wav>\n");
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const auto start = std::chrono::steady_clock::now();
    vl4::rip::RipSession session;
    VeltranoRipTrackProgressDlg dlg(vl4::cd::FormatTrackPath(argv[1], std::atoi(argv[2])), argv[3],
                                    vl4::rip::kFormatWav, 1, &session, nullptr);
    const int result = dlg.Run();
    if (result != 1) {
        std::fprintf(stderr, "vl4-rip-bench: the rip failed\n");
        return 1;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("rip ms %.1f\n", took.count());
    return 0;
}
