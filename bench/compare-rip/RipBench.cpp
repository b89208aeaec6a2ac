// Rips one track of a disc (or disc image) to WAV the way the user does: through
// the rip progress dialog, offscreen.
//   vl4-rip-bench <device or image> <track number> <out.wav>
#include "platform/cd/CdDisc.h"
#include "songfiles/RipTrackProgressDlg.h"

#include <QApplication>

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
    vl4::rip::RipSession session;
    VeltranoRipTrackProgressDlg dlg(vl4::cd::FormatTrackPath(argv[1], std::atoi(argv[2])), argv[3],
                                    vl4::rip::kFormatWav, 1, &session, nullptr);
    const int result = dlg.Run();
    if (result != 1) {
        std::fprintf(stderr, "vl4-rip-bench: the rip failed\n");
        return 1;
    }
    return 0;
}
