/*
 * Creates the RealPlayer and hands it over as a PlayerService the caller owns.
 */
#include "mainwindow/RealPlayer.h"

namespace vl4::mw {

std::unique_ptr<PlayerService> MakeRealPlayer(QObject* owner, vl4::audio::AudioDevice* device) {
    return std::make_unique<RealPlayer>(owner, device);
}

}  // namespace vl4::mw
