#pragma once
// The state behind the vocal-reduction strip, with no widget: the slider's
// position and label, the level the playback hook mixes with, the export level,
// and when the hooks are put on and taken off the streams. The audio layer runs
// ProcessPlayback / ProcessExport on its blocks (any thread); everything else runs
// on the user-interface thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CVocalReductionState {
public:
    using Channel = std::uintptr_t;  // 0 = none
    // Called when the strip puts its hook on a stream or takes it off.
    struct Hooks {
        std::function<void(Channel)> installPlayback;
        std::function<void(Channel)> removePlayback;
        std::function<void(Channel)> installExport;
        std::function<void(Channel)> removeExport;
    };

    explicit CVocalReductionState(int level = 0);
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // A new playback stream (0 is ignored): the hook on the old one is taken off.
    void SetChannel(Channel channel);
    // Lets go of a channel whose stream is gone, without touching it.
    void ForgetChannel() {
        m_channel = 0;
        m_playbackInstalled = false;
    }
    Channel GetChannel() const { return m_channel; }
    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    // Stores the level held to 0..256; slider, label and hook stay as they are.
    void SetLevel(int level);
    // The slider shows the level (held to 0..256), then Refresh (displayOnly).
    void SetLevelAndRefresh(int level, bool displayOnly);
    // The slider shows the stored level, then Refresh (false).
    void RefreshFromLevel();
    // Without a stream nothing happens. Otherwise the label follows the slider and, unless
    // displayOnly, the hook is put on (level above 0) or taken off (level 0) and the
    // level the hook mixes with becomes the slider's.
    void Refresh(bool displayOnly);
    // A slider notification (position, trackbar code). Codes before the end of a move
    // refresh; the end of a move returns the level to report to the main window.
    std::optional<int> OnSliderNotify(int position, int code);
    // Ahead of a change to `level` that is made later (at the frame where it is heard):
    // puts the playback hook on for a level above 0, which mixes with the shared level
    // until the change sets it. False without a stream.
    bool PrepareLevel(int level);

    int SliderPosition() const { return m_sliderPos; }
    const std::string& Label() const { return m_label; }
    bool PlaybackHookInstalled() const { return m_playbackInstalled; }

    // Export: level above 0 puts the export hook on `channel` (once), 0 or below takes it off.
    void ApplyToExportChannel(Channel channel, int level);
    // Takes the export hook off `channel` when it is on; the export level becomes 0.
    void RemoveExportDSP(Channel channel);
    int ExportLevel() const { return m_exportLevel.load(std::memory_order_relaxed); }
    bool ExportHookInstalled() const { return m_exportInstalled; }

    // The hooks' bodies: 16-bit playback blocks and float export blocks, in place.
    void ProcessPlayback(std::int16_t* samples, std::size_t sampleCount) const;
    void ProcessExport(float* samples, std::size_t sampleCount) const;

private:
    Hooks m_hooks;
    Channel m_channel = 0;
    int m_sliderPos;
    std::string m_label = " Off ";
    bool m_playbackInstalled = false;
    bool m_exportInstalled = false;
    std::atomic<int> m_level;
    std::atomic<int> m_exportLevel{0};
};
