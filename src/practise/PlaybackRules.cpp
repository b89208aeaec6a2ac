#include "practise/PlaybackRules.h"

#include <algorithm>

#include "platform/sys/Clock.h"
#include "practise/PracticeValues.h"

using practise::PLAYER_BLOCK;
using practise::PLAYER_LOOP_END;
using practise::PLAYER_OPENED;
using practise::PLAYER_STATE;
using practise::PLAYER_TICK;

namespace {

// Two equaliser values are the same setting when their bytes are equal, or
// when neither holds values (a song whose settings were never given any).
bool SameEq(const CEqSettings& a, const CEqSettings& b) {
    if (!a.HasValues() && !b.HasValues()) return true;
    return a.IsEqual(&b) == 1;
}

// Tells the equaliser settings and vocal levels of loops apart (FNV-1a of the values).
std::uint64_t SoundKey(const CEqSettings& eq, int level) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&level, sizeof level);
    if (eq.HasValues()) mix(eq.Values(), static_cast<std::size_t>(eq.Count()) * sizeof(float));
    return h | 1;  // never 0, the key of a span without entry
}

// The player while there is none: nothing open, every request refused.
class CNoSongPlayer : public ISongPlayer {
public:
    int Open(const std::string&, int, int, int) override { return -3; }
    int Close() override { return 0; }
    int Play(std::uint64_t) override { return 0; }
    int Stop() override { return 0; }
    int TogglePause() override { return 0; }
    void PauseOutput() override {}
    int IsOpen() const override { return 0; }
    int IsActive() const override { return 0; }
    int IsPaused() const override { return 0; }
    int IsStopped() const override { return 1; }
    int GetLastChannelState() const override { return 0; }
    void SetSeeking(int) override {}
    void SuspendNotify(int) override {}
    int IsNotifySuspended() const override { return 1; }
    void SetProcessingOptions(std::uint32_t, std::uint32_t) override {}
    void RequestEngineRecreation() override {}
    int SetPitch(double, int) override { return 0; }
    int SetTempo(double) override { return 0; }
    void SetFormantPreserve(int) override {}
    void SetFormantValue(double) override {}
    void SetVolume(float) override {}
    void SetChannelMode(int, int) override {}
    std::uint64_t GetLengthBytes() const override { return 0; }
    double GetLengthSeconds() const override { return 0.0; }
    std::uint64_t GetLengthFrames() const override { return 0; }
    int GetSampleRate() const override { return 0; }
    int GetChannels() const override { return 0; }
    int GetBitsPerSample() const override { return 16; }
    std::int64_t GetPositionBytes() const override { return 0; }
    double GetPositionSeconds() const override { return 0.0; }
    double BytesToSeconds(std::uint64_t) const override { return 0.0; }
    std::int64_t SecondsToBytes(double) const override { return -1; }
    vl4::audio::DecodeStream* DecodeStream() const override { return nullptr; }
};

}  // namespace

CPlaybackRules::CPlaybackRules(ISongPlayer* player, CSongMarks& marks, IPlaybackWindow& window)
    : m_marks(marks), m_window(window), m_playerPtr(player) {}

ISongPlayer& CPlaybackRules::Player() const {
    static CNoSongPlayer none;
    return m_playerPtr ? *m_playerPtr : none;
}

// ------------------------------------------------------------------ the tick

long CPlaybackRules::OnPlayerNotify(int code, long value) {
    switch (code) {
    case PLAYER_LOOP_END:
        AnswerLoopEnd(value);
        return 1;
    case PLAYER_TICK:
    case PLAYER_OPENED: {
        if (PlayerTakesLoops()) {
            SyncLoopSpans();
            // The delay between passes is heard: the window waits for Space or the left button.
            const bool inDelay = Player().IsInLoopDelay() == 1;
            if (inDelay && !m_gapActive) {
                const int i = m_marks.Loops().FindLoopAt(Player().GetPositionSeconds(), true);
                m_gapActive = true;
                m_gapInPlayer = true;
                m_window.BeginLoopGapWait(std::max(1, m_marks.Loops().GetLoopDelay(i)) * 100);
            } else if (!inDelay && m_gapActive && m_gapInPlayer) {
                m_gapActive = false;
                m_gapInPlayer = false;
                m_window.EndLoopGapWait();
            }
        }
        if (PlayerTakesLoops()) ShowHeardLoopAnswer();
        const std::uint64_t b = Player().GetPositionBytes();
        const double t = Player().GetPositionSeconds();
        if (code == PLAYER_TICK && m_loopJumpPending == 0) {
            if (ApplyLoopRules(b, t) == 1) return 1;
            FollowSettingsAtPosition(b, t);
        }
        if (m_draggingPosition == 0 && m_restartPending == 0) {
            if (++m_displayTickCount >= 10) {
                UpdatePositionDisplay(1, 2, b);
                m_displayTickCount = 0;
            }
        }
        return 1;
    }
    case PLAYER_STATE:
        if (value != 0) return 1;
        if (PlayerTakesLoops()) {
            // The player took every loop's end itself: the song has ended.
            StopPlayback(1);
            if (m_window.IsSongRepeatOn()) OnPlay();
            return 1;
        }
        if (m_currentLoop >= 0) {
            if (m_currentLoop != kStoppedInLoop) m_stoppedLoop = m_currentLoop;
            m_currentLoop = kStoppedInLoop;
            OnPlayerNotify(PLAYER_TICK, 0);
        } else {
            StopPlayback(1);
            if (m_window.IsSongRepeatOn()) OnPlay();
        }
        return 1;
    case PLAYER_BLOCK:
        // Progress posted before a pause is not shown while paused.
        if (value >= 0 && Player().IsPaused()) return 1;
        m_window.SetStatusText(practise::ProcessingText(value));
        return 1;
    default:
        return 1;
    }
}

int CPlaybackRules::ApplyLoopRules(std::uint64_t /*bytes*/, double t) {
    int pitch = 0, tempo = 0, level = 0, i = -1;
    std::string name;
    CEqSettings eq;
    m_marks.GetSettingsAt(t, pitch, tempo, name, eq, level, i);

    if (i == m_currentLoop) return 0;
    if (PlayerTakesLoops()) {
        // The passes were counted when the player asked about the loop's end.
        const bool entered = m_currentLoop < 0 || m_currentLoop == kStoppedInLoop;
        m_currentLoop = i;
        return entered ? 1 : 0;
    }
    if (m_currentLoop < 0) {  // entered a loop, or outside loops after a stop
        m_currentLoop = i;
        return 1;
    }
    int L = m_currentLoop;
    if (m_currentLoop == kStoppedInLoop) {
        // The output stopped inside a loop (one that ends at the song's end):
        // the loop being left is the one the position was in, also when the
        // last position lies just past that loop's end.
        L = i >= 0 ? i : m_stoppedLoop;
        m_currentLoop = i;
        m_stoppedLoop = -1;
    }

    if (m_marks.Loops().IsLoopBypassed(L)) {
        m_currentLoop = i;
        return 1;
    }

    if (m_marks.AdvanceLoopPass(L)) {
        const double s = m_marks.Loops().GetLoopStart(L) + 0.0001;
        const std::int64_t p = s >= 0 ? Player().SecondsToBytes(s) : -1;
        if (p < 0) {
            m_currentLoop = i;
            return 1;
        }
        Player().PauseOutput();
        m_loopJumpPending = 1;
        // The settings of the next pass (a speed-training step) go with the
        // restart itself, so that the pass starts at its tempo without a
        // second restart a tick later.
        {
            int sp = 0, st = 0, sl = 0, si = -1;
            std::string sn;
            CEqSettings se;
            m_marks.GetSettingsAt(s, sp, st, sn, se, sl, si);
            if (sp != m_appliedPitch || st != m_appliedTempo || !SameEq(se, m_appliedEq) || sl != m_appliedVocalLevel)
                ApplySettingsValues(sp, st, sn, se, sl);
        }
        const int d = m_marks.Loops().GetLoopDelay(L);
        m_currentLoop = i;
        if (d > 0) {
            StartLoopGap(d, static_cast<std::uint64_t>(p));
        } else {
            SeekWithoutNotify(static_cast<std::uint64_t>(p));
            m_loopJumpPending = 0;
        }
        return 1;
    }

    // The looping of L ends.
    m_loopJumpPending = 1;
    m_marks.RestartLoop(L);
    if (m_marks.Loops().IsSpeedTrainingBypassed(L) == 0) PauseIfPlaying();
    bool stopped = false;
    if (Player().GetLastChannelState() == 0) {
        m_currentLoop = -1;
        OnPlayerNotify(PLAYER_STATE, 0);
        stopped = true;
    }
    m_loopJumpPending = 0;
    if (!stopped) m_currentLoop = i;
    return 1;
}

void CPlaybackRules::ApplySettingsValues(int pitch, int tempo, const std::string& name, const CEqSettings& eq,
                                         int level) {
    m_appliedPitch = pitch;
    m_appliedTempo = tempo;
    m_appliedEq.CopyFrom(&eq);
    m_appliedVocalLevel = level;
    ShowTempoAndPitch(tempo, pitch);
    ApplyPitch(0);
    ApplyTempo(0);
    m_window.ApplyEqSettings(name, m_appliedEq, 0);
    m_window.SetVocalLevel(level, 0);
}

void CPlaybackRules::FollowSettingsAtPosition(std::uint64_t b, double t) {
    int pitch = 0, tempo = 0, level = 0, i = -1;
    std::string name;
    CEqSettings eq;
    m_marks.GetSettingsAt(t, pitch, tempo, name, eq, level, i);
    if (pitch == m_appliedPitch && tempo == m_appliedTempo && SameEq(eq, m_appliedEq) && level == m_appliedVocalLevel)
        return;
    // The settings after an answered loop end are in force already; what is heard
    // catches up with them there.
    if (PlayerTakesLoops() && Player().IsLoopEndAhead() == 1) return;
    ApplySettingsValues(pitch, tempo, name, eq, level);
    if (Player().IsActive()) {
        if (Player().ApplySettingsNow() != 1) SeekWithoutNotify(b);
    } else {
        m_restartPending = 1;
    }
}

void CPlaybackRules::SyncLoopSpans() {
    std::vector<SLoopSpan> spans;
    std::vector<std::pair<CEqSettings, int>> sounds;
    const CLoopList& loops = m_marks.Loops();
    for (int i = 0; i < loops.GetCount(); ++i) {
        if (loops.IsLoopBypassed(i)) continue;
        const std::int64_t a = Player().SecondsToBytes(loops.GetLoopStart(i) + 0.0001);
        const std::int64_t b = Player().SecondsToBytes(loops.GetLoopEnd(i));
        if (a < 0 || b <= a) continue;
        SLoopSpan span{static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), i};
        // Entered from before its start, the loop plays at its own settings from its first frame.
        int pitch = 0, tempo = 0, level = 0, at = -1;
        std::string name;
        CEqSettings eq;
        if (m_marks.GetSettingsAt(loops.GetLoopStart(i) + 0.0001, pitch, tempo, name, eq, level, at) && at == i) {
            span.hasEntry = true;
            span.entryTempoPercent = practise::TempoPercent(tempo);
            span.entrySemitones = practise::PitchSemitones(pitch);
            span.entryCents = m_tuningCents;
            span.entrySound = SoundKey(eq, level);
        }
        spans.push_back(span);
        sounds.emplace_back(std::move(eq), level);
    }
    // The stages' changes are made (on this thread) only when the loops or the stream changed.
    const void* stream = Player().OutputEffects();
    if (spans == m_sentSpans && stream == m_sentStream && &Player() == m_sentPlayer) return;
    for (std::size_t k = 0; k < spans.size(); ++k)
        if (spans[k].hasEntry) spans[k].atEntry = m_window.SoundChangeAt(sounds[k].first, sounds[k].second);
    m_sentSpans = spans;
    m_sentStream = stream;
    m_sentPlayer = &Player();
    Player().SetLoopSpans(spans);
}

void CPlaybackRules::AnswerLoopEnd(long question) {
    const int L = static_cast<int>(question & 0xFFFF);
    SLoopAnswer answer;
    const CLoopList& loops = m_marks.Loops();
    const bool known = L >= 0 && L < loops.GetCount() && !loops.IsLoopBypassed(L);
    double next = known ? loops.GetLoopEnd(L) + 0.0001 : Player().GetPositionSeconds();
    if (known && m_marks.AdvanceLoopPass(L)) {
        answer.again = true;
        answer.delaySeconds = loops.GetLoopDelay(L);
        next = loops.GetLoopStart(L) + 0.0001;
    } else if (known) {
        // The looping of L ends; after speed training the output holds at the loop's end.
        m_marks.RestartLoop(L);
        answer.pauseAtEnd = loops.IsSpeedTrainingBypassed(L) == 0;
    }
    // What follows is heard a while after this answer: its sound is set at the loop's
    // end frame and the window shows it when that frame is heard.
    SPendingPass pass;
    pass.question = question;
    int at = -1;
    m_marks.GetSettingsAt(next, pass.pitch, pass.tempo, pass.eqName, pass.eq, pass.level, at);
    pass.tempo = practise::ClampTempo(pass.tempo);
    pass.pitch = practise::ClampPitch(pass.pitch);
    answer.tempoPercent = practise::TempoPercent(pass.tempo);
    answer.semitones = practise::PitchSemitones(pass.pitch);
    answer.cents = m_tuningCents;
    // Only a change of the stages needs a sync at the seam (the player has few of them).
    const CEqSettings& lastEq = m_pendingPasses.empty() ? m_appliedEq : m_pendingPasses.back().eq;
    const int lastLevel = m_pendingPasses.empty() ? m_appliedVocalLevel : m_pendingPasses.back().level;
    if (!SameEq(pass.eq, lastEq) || pass.level != lastLevel) answer.atSeam = m_window.SoundChangeAt(pass.eq, pass.level);
    m_pendingPasses.push_back(std::move(pass));
    while (m_pendingPasses.size() > 64) m_pendingPasses.pop_front();
    Player().AnswerLoopEnd(question, answer);
}

void CPlaybackRules::ShowHeardLoopAnswer() {
    const long heard = Player().HeardLoopAnswer();
    if (heard < 0) return;
    auto it = std::find_if(m_pendingPasses.begin(), m_pendingPasses.end(),
                           [heard](const SPendingPass& p) { return p.question == heard; });
    if (it == m_pendingPasses.end()) return;
    const SPendingPass pass = *it;
    m_pendingPasses.erase(m_pendingPasses.begin(), it + 1);
    if (pass.pitch != m_appliedPitch || pass.tempo != m_appliedTempo || !SameEq(pass.eq, m_appliedEq) ||
        pass.level != m_appliedVocalLevel)
        ApplySettingsValues(pass.pitch, pass.tempo, pass.eqName, pass.eq, pass.level);
}

long CPlaybackRules::OnReapplyEqAtPosition() {
    const std::uint64_t b = SliderBytes();
    double t = Player().BytesToSeconds(b);
    if (t < 0) t = 0.0;
    if (t > m_songSeconds) t = m_songSeconds;
    int pitch = 0, tempo = 0, level = 0, i = -1;
    std::string name;
    CEqSettings eq;
    m_marks.GetSettingsAt(t, pitch, tempo, name, eq, level, i);
    m_window.ApplyEqSettings(name, eq, 0);
    if (Player().IsActive()) SeekWithoutNotify(b);
    else m_restartPending = 1;
    return 1;
}

void CPlaybackRules::PauseIfPlaying() {
    if (Player().IsOpen() && Player().IsActive()) Player().TogglePause();
}

void CPlaybackRules::SeekWithoutNotify(std::uint64_t bytes) {
    m_pendingPasses.clear();  // a restart takes back whatever was queued
    if (PlayerTakesLoops()) SyncLoopSpans();
    Player().SetSeeking(1);
    Player().Play(bytes);
    Player().SetSeeking(0);
}

// ------------------------------------------------- the delay between repetitions

void CPlaybackRules::StartLoopGap(int delaySeconds, std::uint64_t bytes) {
    m_gapActive = true;
    m_gapSeekBytes = bytes;
    m_gapEndMs = vl4::sys::CurrentClock().NowMs() + static_cast<std::int64_t>(delaySeconds) * 1000;
    Player().SuspendNotify(1);
    m_window.BeginLoopGapWait(delaySeconds * 100);
}

void CPlaybackRules::OnLoopGapTimer() {
    if (m_gapActive && m_gapInPlayer) {
        if (Player().IsInLoopDelay() != 1) {
            m_gapActive = false;
            m_gapInPlayer = false;
            m_window.EndLoopGapWait();
        }
        return;
    }
    if (m_gapActive && vl4::sys::CurrentClock().NowMs() >= m_gapEndMs) FinishLoopGap();
}

void CPlaybackRules::EndLoopGap() {
    if (m_gapActive && m_gapInPlayer) {
        Player().EndLoopDelay();
        m_gapActive = false;
        m_gapInPlayer = false;
        m_window.EndLoopGapWait();
        return;
    }
    if (m_gapActive) FinishLoopGap();
}

void CPlaybackRules::FinishLoopGap() {
    m_gapActive = false;
    m_window.EndLoopGapWait();
    // The restart takes the paused output straight to the loop's start; the
    // old audio after the loop's end is never resumed.
    SeekWithoutNotify(m_gapSeekBytes);
    if (Player().IsPaused()) Player().TogglePause();
    Player().SuspendNotify(0);
    m_loopJumpPending = 0;
}

// ------------------------------------------------------- transport, position

std::uint64_t CPlaybackRules::SliderBytes() const { return practise::SliderToBytes(m_window.GetPositionSlider()); }

double CPlaybackRules::SliderSeconds() const { return Player().BytesToSeconds(SliderBytes()); }

void CPlaybackRules::OnPlay() {
    ApplyPitch(0);
    ApplyTempo(0);
    if (m_restartPending == 1) {
        const std::uint64_t b = SliderBytes();
        const double t = Player().BytesToSeconds(b);
        m_restartPending = 0;
        SeekWithoutNotify(b);
        m_currentLoop = m_marks.Loops().FindLoopAt(t, true);
        return;
    }
    if (PlayerTakesLoops()) SyncLoopSpans();
    if (Player().IsStopped()) {
        m_pendingPasses.clear();
        Player().Play(0);
    } else if (Player().IsPaused()) {
        Player().TogglePause();
    }
}

void CPlaybackRules::OnPause() {
    if (m_restartPending == 1) {
        const std::uint64_t b = SliderBytes();
        const double t = Player().BytesToSeconds(b);
        m_restartPending = 0;
        SeekWithoutNotify(b);
        m_currentLoop = m_marks.Loops().FindLoopAt(t, true);
        return;
    }
    if (!Player().IsStopped()) Player().TogglePause();
}

void CPlaybackRules::StopPlayback(int resetDisplay) {
    if (m_gapActive) {  // a stop during the delay ends the delay without the restart
        m_gapActive = false;
        m_gapInPlayer = false;
        m_window.EndLoopGapWait();
        Player().SuspendNotify(0);
        m_loopJumpPending = 0;
    }
    Player().Stop();
    m_pendingPasses.clear();
    m_marks.ResetLoopPasses();
    if (resetDisplay == 1) UpdatePositionDisplay(1, 1, 0);
    m_currentLoop = kNone;
    m_stoppedLoop = -1;
    m_appliedPitch = kNone;
    m_appliedTempo = kNone;
    m_appliedVocalLevel = kNone;
    m_appliedEq.CopyFrom(nullptr);
    ShowSettingsAt(0.0, 0, 0);
    m_window.SetStatusText("Idle");
}

void CPlaybackRules::UpdatePositionDisplay(int setSlider, int scrollMode, std::uint64_t b) {
    if (setSlider != 0) m_window.SetPositionSlider(practise::BytesToSlider(b));
    const double t = Player().BytesToSeconds(b);
    const double L = Player().GetLengthSeconds();
    m_window.SetPositionText(practise::PositionText(t, L));
    m_window.ShowChartPosition(t, scrollMode);
}

int CPlaybackRules::ShowSettingsAt(double t, int eqDisplayOnly, int vocalDisplayOnly) {
    int pitch = 0, tempo = 0, level = 0, i = -1;
    std::string name;
    CEqSettings eq;
    m_marks.GetSettingsAt(t, pitch, tempo, name, eq, level, i);
    ShowTempoAndPitch(tempo, pitch);
    ApplyPitch(1);
    ApplyTempo(1);
    m_window.ApplyEqSettings(name, eq, eqDisplayOnly);
    m_window.SetVocalLevel(level, vocalDisplayOnly);
    return i;
}

void CPlaybackRules::SettleLoopAfterMove(double t) {
    const int i = m_marks.Loops().FindLoopAt(t, true);
    if (i != m_currentLoop) m_marks.RestartLoop(m_currentLoop);
    m_currentLoop = i;
}

void CPlaybackRules::JumpToPosition(double t, int scrollMode) {
    std::int64_t sb = Player().SecondsToBytes(t);
    if (sb < 0) sb = 0;
    const auto b = static_cast<std::uint64_t>(sb);
    m_jumpSeconds = t;
    m_window.ShowChartPosition(t - 0.0001, scrollMode);
    m_window.SetPositionSlider(practise::BytesToSlider(b));
    const int i = ShowSettingsAt(t, 0, 0);
    if (Player().IsActive()) {
        SeekWithoutNotify(b);
    } else {
        m_restartPending = 1;
        UpdatePositionDisplay(0, scrollMode, b);
    }
    if (i != m_currentLoop) {
        m_marks.RestartLoop(m_currentLoop);
        m_currentLoop = i;
    }
}

// The slider holds the position in whole steps of 100 bytes, a little before
// the time a jump chose. While it still shows the last jump, a nudge starts from
// that time, so held arrows neither drift nor read a hundredth short.
double CPlaybackRules::NudgeBase() const {
    const std::int64_t b = Player().SecondsToBytes(m_jumpSeconds);
    if (b >= 0 && practise::BytesToSlider(static_cast<std::uint64_t>(b)) == m_window.GetPositionSlider())
        return m_jumpSeconds;
    return SliderSeconds();
}

void CPlaybackRules::NudgeBack(double d) {
    if (auto n = practise::NudgeBackTarget(NudgeBase(), d, m_songSeconds)) JumpToPosition(*n, 0);
}

void CPlaybackRules::NudgeForward(double d) {
    if (auto n = practise::NudgeForwardTarget(NudgeBase(), d, m_songSeconds)) JumpToPosition(*n, 0);
}

void CPlaybackRules::OnPositionSliderScroll(int code) {
    const std::uint64_t b = SliderBytes();
    const double t = Player().BytesToSeconds(b);
    if (code != practise::kEndTrack) {
        m_draggingPosition = 1;
        ShowSettingsAt(t, 0, 1);
        UpdatePositionDisplay(0, 3, b);
        return;
    }
    if (Player().IsActive()) SeekWithoutNotify(b);
    else m_restartPending = 1;
    SettleLoopAfterMove(t);
    m_draggingPosition = 0;
}

void CPlaybackRules::DragPlayheadMove(double t) {
    t = std::clamp(t, 0.0, std::max(0.0, m_songSeconds));
    m_draggingPosition = 1;
    m_window.ShowChartPosition(t, 0);
    std::int64_t sb = Player().SecondsToBytes(t);
    if (sb < 0) sb = 0;
    m_dragSeconds = t;
    m_dragBytes = static_cast<std::uint64_t>(sb);
    ShowSettingsAt(t, 1, 1);
    UpdatePositionDisplay(1, 3, m_dragBytes);
    m_window.RefreshChart(1);
}

void CPlaybackRules::DragPlayheadRelease() {
    m_draggingPosition = 0;
    if (m_dragSeconds < 0) return;  // released without a move: nothing changes
    if (Player().IsActive()) SeekWithoutNotify(m_dragBytes);
    else m_restartPending = 1;
    SettleLoopAfterMove(m_dragSeconds);
    m_dragSeconds = -1.0;
}

// --------------------------------------------------- tempo, pitch and tuning

void CPlaybackRules::ShowTempoAndPitch(int tempo, int cents) {
    m_tempo = practise::ClampTempo(tempo);
    m_pitch = practise::ClampPitch(cents);
    m_window.SetTempoSlider(m_tempo);
    m_window.SetPitchSlider(m_pitch);
}

void CPlaybackRules::ApplyPitch(int textOnly) {
    if (textOnly != 1) Player().SetPitch(practise::PitchSemitones(m_pitch), m_tuningCents);
    m_window.SetPitchText(practise::PitchText(m_pitch));
}

void CPlaybackRules::ApplyTempo(int textOnly) {
    if (textOnly != 1) Player().SetTempo(practise::TempoPercent(m_tempo));
    m_window.SetTempoText(practise::TempoText(m_tempo));
}

void CPlaybackRules::CommonRestart(std::uint64_t b0) {
    if (Player().IsActive()) {
        // Without a gap or a jump where the player can; else a restart where it was heard.
        if (Player().ApplySettingsNow() != 1) SeekWithoutNotify(b0);
    } else {
        m_restartPending = 1;
    }
}

void CPlaybackRules::StoreAndRestart(bool tempo, int value, bool projectStep) {
    const std::uint64_t b0 = Player().GetPositionBytes();
    const double t = SliderSeconds();
    if (tempo) {
        m_tempo = practise::ClampTempo(value);
        m_window.SetTempoSlider(m_tempo);
        ApplyTempo(0);
    } else {
        m_pitch = practise::ClampPitch(value);
        m_window.SetPitchSlider(m_pitch);
        ApplyPitch(0);
    }
    // Heard first: the restart goes before the storing, the redraw and the project step.
    CommonRestart(b0);
    m_marks.SetSettingsAt(t, m_pitch, m_tempo, nullptr, kNone);
    std::string name;
    int i = -1;
    m_marks.GetSettingsAt(t, m_appliedPitch, m_appliedTempo, name, m_appliedEq, m_appliedVocalLevel, i);
    m_window.RefreshChart(1);
    if (projectStep) m_window.RecordProjectStep();
}

void CPlaybackRules::SetTempoValue(int tempo) { StoreAndRestart(true, tempo, true); }
void CPlaybackRules::SetPitchValue(int cents) { StoreAndRestart(false, cents, true); }
void CPlaybackRules::StepTempo(int step) { StoreAndRestart(true, m_tempo + step, false); }

void CPlaybackRules::OnTempoSliderScroll(int code, int tempo) {
    if (code != practise::kEndTrack) {
        m_tempo = practise::ClampTempo(tempo);
        ApplyTempo(1);
        return;
    }
    StoreAndRestart(true, tempo, true);
}

void CPlaybackRules::OnPitchSliderScroll(int code, int cents) {
    if (code != practise::kEndTrack) {
        m_pitch = practise::ClampPitch(cents);
        ApplyPitch(1);
        return;
    }
    StoreAndRestart(false, cents, true);
}

void CPlaybackRules::CycleTuning() {
    const std::uint64_t b0 = Player().GetPositionBytes();
    const int next = practise::NextTuningCents(m_tuningCents);
    if (next != m_tuningCents) {
        m_tuningCents = next;
        m_window.SetTuningText(practise::TuningText(next));
    }
    Player().SetPitch(practise::PitchSemitones(m_pitch), m_tuningCents);
    CommonRestart(b0);
}
