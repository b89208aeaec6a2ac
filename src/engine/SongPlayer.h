#pragma once
// The song player as the program uses it: what the main window, the playback
// rules and the song-file commands ask of the player. CTimeStretchPlayer is
// the real one; tests put a player that keeps time without sound behind it.
//
// Units: a source position is a byte offset in the decoding stream (32-bit
// float samples, 4 x channels bytes a frame). Every call belongs to the owner's
// thread; the player tells its owner about ticks and states with
// WM_PLAYER_NOTIFY (TimeStretchPlayer.h) unless its notices are suspended.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vl4::audio {
class DecodeStream;
class EffectChain;
}  // namespace vl4::audio

// A loop the player takes at its end frame itself: source byte positions, and the
// id that its rules are asked with (the loop's index). Entered from before its start, the
// loop's first pass starts at its start frame with the entry settings when `hasEntry`,
// and `atEntry` (as SLoopAnswer::atSeam) sets its effect stages at that frame.
// `entrySound` tells the stages' settings apart (equal spans need no new `atEntry`).
struct SLoopSpan {
    std::uint64_t startBytes = 0;
    std::uint64_t endBytes = 0;
    int id = 0;
    bool hasEntry = false;
    double entryTempoPercent = 100.0;
    double entrySemitones = 0.0;
    int entryCents = 0;
    std::uint64_t entrySound = 0;
    std::function<void()> atEntry;
    bool operator==(const SLoopSpan& o) const {
        return startBytes == o.startBytes && endBytes == o.endBytes && id == o.id && hasEntry == o.hasEntry &&
               entryTempoPercent == o.entryTempoPercent && entrySemitones == o.entrySemitones &&
               entryCents == o.entryCents && entrySound == o.entrySound;
    }
};

// What happens at the end of a loop: another pass (after `delaySeconds` of silence)
// at the tempo and pitch given, or playing on past the end at them (after a pause
// at the end when `pauseAtEnd`). `atSeam` changes the output's effect stages (the
// equaliser, the vocal level) for what follows: the player runs it on the audio
// thread exactly when the output reaches the loop's end, so it must only store
// values (no locks, no allocation, no waiting).
struct SLoopAnswer {
    bool again = false;
    bool pauseAtEnd = false;
    double delaySeconds = 0.0;
    double tempoPercent = 100.0;
    double semitones = 0.0;
    int cents = 0;
    std::function<void()> atSeam;
};

// The rules that decide what follows each loop's end, on the player's side: the player
// asks them on its render thread when the end comes near, so a pass starts at its frame
// without waiting for the owner. Each decision is numbered (the player's HeardLoopAnswer
// gives the number once its seam is heard).
//
// Threads: AtLoopEnd and TakeBack belong to the player's render thread; Restart to the
// owner's thread while no render runs (the player calls it at every Play). Owners hand
// the rules their own edits on the owner's thread; implementations keep both apart.
class ILoopRules {
public:
    virtual ~ILoopRules() = default;
    // Loop `loopId`'s end frame (at `endSeconds` of the song) is reached.
    virtual SLoopAnswer AtLoopEnd(int loopId, double endSeconds, long decision) = 0;
    // The output from `decision` on was taken back: it and every later decision are
    // void (each is decided again when its end is reached again).
    virtual void TakeBack(long decision) = 0;
    // A new run starts: decisions not yet heard are void.
    virtual void Restart() = 0;
};

class ISongPlayer {
public:
    virtual ~ISongPlayer() = default;

    // 0 opened, negative when it cannot be opened (kOpen... of TimeStretchPlayer.h).
    // quality 300-303 and mode 200/206 are the processing options to open with.
    virtual int Open(const std::string& path, int quality, int mode, int notify) = 0;
    virtual int Close() = 0;
    // Plays from a source byte position; with the seeking flag set no stopped
    // state is reported. 1 when it plays.
    virtual int Play(std::uint64_t start) = 0;
    virtual int Stop() = 0;
    virtual int TogglePause() = 0;
    // Pauses the output only (the position heard stays).
    virtual void PauseOutput() = 0;

    virtual int IsOpen() const = 0;
    virtual int IsActive() const = 0;  // playing or stalled
    virtual int IsPaused() const = 0;
    virtual int IsStopped() const = 0;
    // 0 stopped, 1 playing, 2 stalled, 3 paused.
    virtual int GetLastChannelState() const = 0;

    // 1 while the owner restarts the player at a position of its own.
    virtual void SetSeeking(int seeking) = 0;
    // 1 silences the player's notices to its owner (nothing is posted).
    virtual void SuspendNotify(int suspend) = 0;
    virtual int IsNotifySuspended() const = 0;

    // Quality and mode (0xFFFFFFFF keeps a value), used when the engine is next made.
    virtual void SetProcessingOptions(std::uint32_t quality, std::uint32_t mode) = 0;
    // The engine is made anew at the next Play (quality, mode or formant changed).
    virtual void RequestEngineRecreation() = 0;
    // 1 when the value is in range (semitones -24..24, percent 10..400), else 0.
    virtual int SetPitch(double semitones, int cents) = 0;
    virtual int SetTempo(double percent) = 0;
    virtual void SetFormantPreserve(int flag) = 0;
    // The formant factor while formants are kept: -9876.0 for "1/pitch", or the factor.
    virtual void SetFormantValue(double value) = 0;
    // Volume as a factor 0..1 and the channels switched off; both act at once.
    virtual void SetVolume(float volume) = 0;
    virtual void SetChannelMode(int leftOff, int rightOff) = 0;

    virtual std::uint64_t GetLengthBytes() const = 0;
    virtual double GetLengthSeconds() const = 0;
    virtual std::uint64_t GetLengthFrames() const = 0;
    virtual int GetSampleRate() const = 0;
    virtual int GetChannels() const = 0;
    // Bits of the original samples (16 when the file does not say).
    virtual int GetBitsPerSample() const = 0;
    // The source position being heard.
    virtual std::int64_t GetPositionBytes() const = 0;
    virtual double GetPositionSeconds() const = 0;
    virtual double BytesToSeconds(std::uint64_t bytes) const = 0;
    // -1 when nothing is open or the time is negative.
    virtual std::int64_t SecondsToBytes(double seconds) const = 0;

    // The decoding stream for the peak scan (only while stopped); null when closed.
    virtual vl4::audio::DecodeStream* DecodeStream() const = 0;
    // The output's effect chain (the equaliser and vocal-reduction stages go
    // there); null without an output stream. A new one at every Open.
    virtual vl4::audio::EffectChain* OutputEffects() { return nullptr; }

    // Loops are taken by the player exact to the frame: it plays the spans given and,
    // before a span's end is heard, asks the rules what follows (they outlive the player's
    // use of them: it keeps a share). Players without sound keep playing straight on.
    virtual void SetLoopSpans(const std::vector<SLoopSpan>& /*spans*/) {}
    virtual void SetLoopRules(std::shared_ptr<ILoopRules> /*rules*/) {}
    // The number of the last decided loop end that is being heard (what followed it
    // has started), -1 when none since the last Play.
    virtual long HeardLoopAnswer() const { return -1; }
    // 1 while the silence between two passes is heard; EndLoopDelay starts the
    // next pass at once.
    virtual int IsInLoopDelay() const { return 0; }
    virtual void EndLoopDelay() {}
    // Goes on from the song frame being played with the tempo, pitch and formant now
    // set, without a gap or a jump. 0 when the player cannot (the owner restarts it).
    virtual int ApplySettingsNow() { return 0; }
};
