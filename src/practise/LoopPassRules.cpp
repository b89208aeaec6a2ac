/*
 * Counts loop passes ahead of the sound and works out which settings follow a loop's end.
 * SetSnapshot supplies loops and settings; AtLoopEnd then advances the loop's pass, looks up the
 * settings just past the boundary through SettingsAt and queues the result in m_kept. TakeHeard
 * hands a queued decision to the owner, while TakeBack removes it and restores the passes and
 * sound key from before it. Without a snapshot AtLoopEnd returns a default answer.
 */
#include "practise/LoopPassRules.h"

#include <algorithm>

#include "practise/PracticeValues.h"

namespace {

// Decisions kept for the owner: far more than can be queued ahead of what is heard.
constexpr std::size_t kMaxKept = 256;

// The loop's repetitions mean the same after an edit (its passes counted ahead stay).
bool SameRepetitions(const SLoopRecord& a, const SLoopRecord& b) {
    // The delay, pitch and equaliser are not compared, so editing them keeps the passes already
    // counted.
    return a.start == b.start && a.end == b.end && a.repeatCount == b.repeatCount && a.stOff == b.stOff &&
           a.stStartTempo == b.stStartTempo && a.stEndTempo == b.stEndTempo && a.stPercentChange == b.stPercentChange;
}

}  // namespace

std::uint64_t SoundKey(const CEqSettings& eq, int level) {
    // FNV-1a of the values.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&level, sizeof level);
    if (eq.HasValues()) mix(eq.Values(), static_cast<std::size_t>(eq.Count()) * sizeof(float));
    // Setting the lowest bit keeps the key from being 0, the value m_sound uses for unknown.
    return h | 1;
}

void CLoopPassRules::SetSnapshot(SPassSnapshot snapshot) {
    std::shared_ptr<const SPassSnapshot> next = std::make_shared<const SPassSnapshot>(std::move(snapshot));
    // Declared after `next`, so it is destroyed first: the lock opens before the old snapshot can
    // be freed.
    std::lock_guard<std::mutex> lock(m_lock);
    // The old snapshot is let go of after the lock (in `next`), so a render never waits for that.
    std::swap(m_snapshot, next);
    const SPassSnapshot* before = next.get();
    const CLoopList& now = m_snapshot->loops;
    std::vector<SLoopPassState> passes(static_cast<std::size_t>(now.GetCount()));
    for (int i = 0; i < now.GetCount(); ++i) {
        // Loops are matched by index. One whose record changed, or that has no predecessor at its
        // index, starts from the passes in the new snapshot.
        const bool same = before && i < before->loops.GetCount() && static_cast<std::size_t>(i) < m_passes.size() &&
                          SameRepetitions(*before->loops.GetLoop(i), *now.GetLoop(i));
        passes[static_cast<std::size_t>(i)] = same ? m_passes[static_cast<std::size_t>(i)] : now.GetPassState(i);
    }
    m_passes.swap(passes);
}

// The caller holds m_lock, which is not recursive, so locking here again would hang.
void CLoopPassRules::TakePassesFrom(const CLoopList& loops) {
    m_passes.assign(static_cast<std::size_t>(loops.GetCount()), {});
    for (int i = 0; i < loops.GetCount(); ++i) m_passes[static_cast<std::size_t>(i)] = loops.GetPassState(i);
}

void CLoopPassRules::Restart() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_kept.clear();
    // No SoundKey equals 0, so the first decision after a restart takes the stage change for its
    // settings.
    m_sound = 0;
    if (m_snapshot) TakePassesFrom(m_snapshot->loops);
}

// Call with m_lock held and a snapshot set. The result refers either to `scratch` or to the
// snapshot's song settings, so the caller copies it before either can go away.
const SPassSettings& CLoopPassRules::SettingsAt(double seconds, int& loop, SPassSettings& scratch) const {
    const SPassSnapshot& snap = *m_snapshot;
    if (!snap.loops.GetSettingsAt(seconds, scratch.pitch, scratch.tempo, scratch.eqName, scratch.eq,
                                  scratch.vocalLevel, loop)) {
        loop = -1;
        return snap.song;
    }
    // A speed-trained loop plays at the tempo of the pass counted here.
    const SLoopRecord& r = *snap.loops.GetLoop(loop);
    if (r.stOff != 1 && static_cast<std::size_t>(loop) < m_passes.size())
        scratch.tempo = m_passes[static_cast<std::size_t>(loop)].stCurrentTempo;
    return scratch;
}

SLoopAnswer CLoopPassRules::AtLoopEnd(int loopId, double endSeconds, long decision) {
    SLoopAnswer answer;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_snapshot) return answer;
    const SPassSnapshot& snap = *m_snapshot;
    const CLoopList& loops = snap.loops;
    const bool known = loopId >= 0 && loopId < loops.GetCount() && !loops.IsLoopBypassed(loopId) &&
                       static_cast<std::size_t>(loopId) < m_passes.size();

    SKept kept;
    kept.shown.decision = decision;
    kept.soundBefore = m_sound;
    // The extra 0.0001 s puts the lookup past the boundary: a loop ending at 8.0 is looked up at
    // 8.0001, in whatever follows it.
    double next = (known ? loops.GetLoopEnd(loopId) : endSeconds) + 0.0001;
    if (known) {
        const SLoopRecord& r = *loops.GetLoop(loopId);
        SLoopPassState& state = m_passes[static_cast<std::size_t>(loopId)];
        // Saved before AdvancePass changes the state, since TakeBack puts this copy back.
        kept.before = state;
        if (CLoopList::AdvancePass(r, state)) {
            answer.again = true;
            answer.delaySeconds = r.delay;
            next = r.start + 0.0001;
        } else {
            // The looping ends; after speed training the output holds at the loop's end.
            CLoopList::RestartPass(r, state);
            answer.pauseAtEnd = r.stOff == 0;
        }
        kept.shown.loop = loopId;
        kept.shown.loopState = state;
    }

    int at = -1;
    SPassSettings scratch;
    SPassSettings& shown = kept.shown.settings;
    // Runs after the pass has advanced, so a speed-trained loop gives the tempo of the coming
    // pass.
    shown = SettingsAt(next, at, scratch);
    shown.tempo = practise::ClampTempo(shown.tempo);
    shown.pitch = practise::ClampPitch(shown.pitch);
    answer.tempoPercent = practise::TempoPercent(shown.tempo);
    answer.semitones = practise::PitchSemitones(shown.pitch);
    answer.cents = snap.tuningCents;
    // Only a change of the stages needs a sync at the seam (the output has few of them).
    const std::uint64_t sound = SoundKey(shown.eq, shown.vocalLevel);
    if (sound != m_sound) {
        const std::size_t i = static_cast<std::size_t>(at);
        answer.atSeam = at < 0 ? snap.songSound : i < snap.loopSound.size() ? snap.loopSound[i] : nullptr;
        m_sound = sound;
    }
    // soundBefore was stored before m_sound changed, so undoing this entry also undoes the key.
    m_kept.push_back(std::move(kept));
    while (m_kept.size() > kMaxKept) m_kept.pop_front();
    return answer;
}

void CLoopPassRules::TakeBack(long decision) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                                 [decision](const SKept& k) { return k.shown.decision == decision; });
    if (it == m_kept.end()) return;
    // Undone newest first, so each loop gets back the passes it had before the first.
    const auto keep = static_cast<std::size_t>(it - m_kept.begin());
    // With 5, 6 and 7 kept, taking back 6 removes 7 and then 6, and leaves 5.
    while (m_kept.size() > keep) {
        const SKept& last = m_kept.back();
        const auto loop = static_cast<std::size_t>(last.shown.loop);
        // A newer snapshot may hold fewer loops than when the decision was made, hence the index
        // check.
        if (last.shown.loop >= 0 && loop < m_passes.size()) m_passes[loop] = last.before;
        m_sound = last.soundBefore;
        m_kept.pop_back();
    }
}

std::optional<SPassDecision> CLoopPassRules::TakeHeard(long decision) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = std::find_if(m_kept.begin(), m_kept.end(),
                                 [decision](const SKept& k) { return k.shown.decision == decision; });
    if (it == m_kept.end()) return std::nullopt;
    // Moved out before the erase, which invalidates `it`. With 5, 6 and 7 kept, hearing 6 returns
    // it, drops 5 and leaves 7.
    SPassDecision heard = std::move(it->shown);
    m_kept.erase(m_kept.begin(), it + 1);
    return heard;
}
