// The services the program's main window runs on.
#include "engine/TimeStretchPlayer.h"
#include "mainwindow/Services.h"
#include "mainwindow/SongWindowAdapter.h"

namespace vl4::mw {

MainWindowServices MakeProgramServices() {
    MainWindowServices s;
    s.audio = MakeSdlAudioLayer();
    // The song player on the device that the audio layer opens.
    s.makePlayer = [audio = s.audio](QObject* owner) {
        return std::unique_ptr<ISongPlayer>(std::make_unique<CTimeStretchPlayer>(owner, audio->Device()));
    };
    s.songFiles = MakeWindowSongFileService();
    s.makeToolWindow = MakeProgramToolWindow;
    return s;
}

}  // namespace vl4::mw
