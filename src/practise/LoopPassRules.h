#pragma once
// CLoopPassRules: what follows each loop's end while a song plays, decided on the
// player's side. The owner hands over a snapshot of what the decisions need (the
// loops with their counts, delays, speed training and settings, the settings outside
// loops, the tuning, and the effect-stage changes made ready for each setting); the
// player asks at each loop's end and gets the next pass (or playing on) with the
// settings it plays at. Every decision is kept with the settings it brings until the
// owner reads it back once the player says its seam is heard, so the window shows a
// pass when it is heard; a decision whose sound the player takes back is undone.
//
// The passes counted here run ahead of what is heard; the owner's loops hold the
// passes heard (it writes back each heard decision's state), and a restart takes those.
//
// Threads: SetSnapshot and TakeHeard belong to the owner's thread; AtLoopEnd and
// TakeBack to the player's render thread; Restart to the owner's thread while no
// render runs. One lock keeps them apart, held only while a decision is made or read.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/EqSettings.h"
#include "engine/SongPlayer.h"
#include "practise/LoopList.h"

// The settings that a pass or the song plays at.
struct SPassSettings {
    int pitch = 0;  // cents
    int tempo = 0;  // hundredths of a percent
    std::string eqName;
    CEqSettings eq;
    int vocalLevel = 0;
};

// What the decisions need, as the owner has it now.
struct SPassSnapshot {
    CLoopList loops;        // with the passes heard so far
    SPassSettings song;     // outside every loop
    int tuningCents = 0;
    // The effect stages' change for each loop's settings (by index) and for the song's,
    // made ready on the owner's thread; empty when there is nothing to change.
    std::vector<std::function<void()>> loopSound;
    std::function<void()> songSound;
};

// A decision and what it brings, as the owner shows it once heard.
struct SPassDecision {
    long decision = -1;
    int loop = -1;                 // the loop whose end was reached (-1 unknown)
    SLoopPassState loopState;      // its passes after the decision
    SPassSettings settings;        // what plays after the end
};

// Tells the effect stages' settings apart (never 0).
std::uint64_t SoundKey(const CEqSettings& eq, int vocalLevel);

class CLoopPassRules : public ILoopRules {
public:
    // Owner's thread: the snapshot decisions are made from from now on. The passes
    // counted ahead stay for loops still where they were.
    void SetSnapshot(SPassSnapshot snapshot);
    // Owner's thread: the decision heard (the player's HeardLoopAnswer), with the
    // earlier ones dropped; nothing when it is not kept (taken back, or read already).
    std::optional<SPassDecision> TakeHeard(long decision);

    SLoopAnswer AtLoopEnd(int loopId, double endSeconds, long decision) override;
    void TakeBack(long decision) override;
    void Restart() override;

private:
    struct SKept {
        SPassDecision shown;
        SLoopPassState before;       // the loop's passes before the decision
        std::uint64_t soundBefore = 0;
    };
    // The settings at a time from the snapshot with the passes counted here.
    const SPassSettings& SettingsAt(double seconds, int& loop, SPassSettings& scratch) const;
    void TakePassesFrom(const CLoopList& loops);

    mutable std::mutex m_lock;
    std::shared_ptr<const SPassSnapshot> m_snapshot;
    std::vector<SLoopPassState> m_passes;  // by loop index
    // The stages' settings at the end of what was decided (0 unknown: a run starts
    // with the settings shown, which the first decision's change makes sure of).
    std::uint64_t m_sound = 0;
    std::deque<SKept> m_kept;              // oldest first
};
