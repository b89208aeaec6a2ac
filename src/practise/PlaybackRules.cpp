/*
 * Connects the song player, the marks and the window: it turns player notifications and the user's
 * moves into seeks, setting changes and display updates. On a tick it brings the player's loop
 * data up to date, shows the loop decision last heard, and applies the settings at the heard
 * position where they differ from the m_applied values. When a move or setting change finds the
 * player inactive, m_restartPending is set, and the next OnPlay or OnPause starts from the
 * slider's position. SeekWithoutNotify is the shared way to restart at a position, as it hands
 * over the heard passes before playing.
 */
#include "practise/PlaybackRules.h"

#include <algorithm>

#include "practise/PracticeValues.h"

using practise::PLAYER_BLOCK;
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
    // A negative result makes SyncLoopSpans leave the loop out and HeardSettingsTime keep the
    // plain time.
    std::int64_t SecondsToBytes(double) const override { return -1; }
    vl4::audio::DecodeStream* DecodeStream() const override { return nullptr; }
};

}  // namespace

CPlaybackRules::CPlaybackRules(ISongPlayer* player, CSongMarks& marks, IPlaybackWindow& window)
    : m_marks(marks), m_window(window), m_playerPtr(player), m_passRules(std::make_shared<CLoopPassRules>()) {
    // The listener only raises a version number; SyncLoopSpans compares it later, so a run of
    // edits costs one handover. It captures `this`, which is why the destructor unsubscribes.
    m_marksListener = m_marks.Subscribe([this](const CSongMarks::SChange&) { ++m_marksVersion; });
}

// The player keeps its share of the loop decisions, which need nothing of these rules.
CPlaybackRules::~CPlaybackRules() { m_marks.Unsubscribe(m_marksListener); }

void CPlaybackRules::ResetForSong(double songSeconds) {
    if (IsInLoopGap()) EndLoopGap();
    m_songSeconds = songSeconds;
    m_currentLoop = kNone;
    // kNone stands for nothing applied yet, so the next comparison in FollowSettingsAtPosition
    // finds a difference and applies the new song's settings.
    m_appliedPitch = m_appliedTempo = m_appliedVocalLevel = kNone;
    m_restartPending = 0;
    m_loopJumpPending = 0;
    m_draggingPosition = 0;
    m_selectedLoop = -1;
    ApplySoundOptions();
}

ISongPlayer& CPlaybackRules::Player() const {
    static CNoSongPlayer none;
    return m_playerPtr ? *m_playerPtr : none;
}

// ------------------------------------------------------------------ the tick

long CPlaybackRules::OnPlayerNotify(int code, long value) {
    switch (code) {
    case PLAYER_TICK:
    case PLAYER_OPENED: {
        // Comes first so that the rest of the tick works with spans matching the current marks and
        // output. It returns early when nothing has changed.
        SyncLoopSpans(false);
        // The delay between passes is heard: the window waits for Space or the left button.
        const bool inDelay = Player().IsInLoopDelay() == 1;
        // m_gapActive remembers the last state seen, so the window is told once when the delay
        // begins and once when it ends.
        if (inDelay && !m_gapActive) {
            const int i = m_marks.Loops().FindLoopAt(Player().GetPositionSeconds(), true);
            m_gapActive = true;
            // The wait is at least 100: a delay of 3 passes 300, and a delay of 0 still passes
            // 100.
            m_window.BeginLoopGapWait(std::max(1, m_marks.Loops().GetLoopDelay(i)) * 100);
        } else if (!inDelay && m_gapActive) {
            m_gapActive = false;
            m_window.EndLoopGapWait();
        }
        // Must run before the settings are followed. It writes the heard pass into the marks, and
        // FollowSettingsAtPosition would otherwise look up the tempo of the pass before.
        ShowHeardLoopAnswer();
        const std::uint64_t b = Player().GetPositionBytes();
        const double t = Player().GetPositionSeconds();
        if (code == PLAYER_TICK && m_loopJumpPending == 0) {
            // When the followed loop changes from a negative index, the tick stops here; the
            // settings and display are left to the next one.
            if (ApplyLoopRules(b, t) == 1) return 1;
            FollowSettingsAtPosition(b, t);
        }
        // During a drag or with a restart pending, the slider holds the position the user chose.
        // Writing the played position into it would lose the place OnPlay is to start from.
        if (m_draggingPosition == 0 && m_restartPending == 0) {
            // The display moves on one tick in ten; ticks held back by the test above do not
            // count.
            if (++m_displayTickCount >= 10) {
                UpdatePositionDisplay(1, 2, b);
                m_displayTickCount = 0;
            }
        }
        return 1;
    }
    case PLAYER_STATE:
        // The player took every loop's end itself: a stop is the song's end.
        if (value != 0) return 1;
        // StopPlayback resets the loop passes before OnPlay starts the song again, so a repeated
        // song begins its loops from their first pass.
        StopPlayback(1);
        if (m_window.IsSongRepeatOn()) OnPlay();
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

// Returns 1 only when the followed loop changes from a negative index, which ends the tick early.
// Moving from one loop straight to another returns 0, so the settings are followed in the same
// tick.
int CPlaybackRules::ApplyLoopRules(std::uint64_t bytes, double t) {
    // The passes are decided where the player takes each loop's end; here the loop
    // being played is followed.
    const int i = m_marks.Loops().FindLoopAt(HeardSettingsTime(bytes, t), true);
    if (i == m_currentLoop) return 0;
    const bool entered = m_currentLoop < 0;
    m_currentLoop = i;
    return entered ? 1 : 0;
}

void CPlaybackRules::ApplySettingsValues(int pitch, int tempo, const std::string& name, const CEqSettings& eq,
                                         int level) {
    // The values are remembered as given, while ShowTempoAndPitch clamps what it shows and plays.
    // Storing the clamped ones would make a stored value outside the range look changed at each
    // comparison.
    m_appliedPitch = pitch;
    m_appliedTempo = tempo;
    m_appliedEq.CopyFrom(&eq);
    m_appliedVocalLevel = level;
    // Has to precede ApplyPitch and ApplyTempo, which read the m_pitch and m_tempo set here.
    ShowTempoAndPitch(tempo, pitch);
    ApplyPitch(0);
    ApplyTempo(0);
    m_window.ApplyEqSettings(name, m_appliedEq, 0);
    m_window.SetVocalLevel(level, 0);
}

// Gives the time to use for looking up settings. Converted to seconds, a position at a loop's last
// byte can still read as inside the loop, so the end is judged in bytes. For a loop ending at 8.0,
// a position at or past its end byte gives 8.0001, which belongs to what follows.
double CPlaybackRules::HeardSettingsTime(std::uint64_t b, double t) const {
    const CLoopList& loops = m_marks.Loops();
    const int i = loops.FindLoopAt(t, true);
    if (i < 0) return t;
    const std::int64_t end = Player().SecondsToBytes(loops.GetLoopEnd(i));
    // If the end cannot be converted, the time is used unchanged.
    return end >= 0 && b >= static_cast<std::uint64_t>(end) ? loops.GetLoopEnd(i) + 0.0001 : t;
}

void CPlaybackRules::FollowSettingsAtPosition(std::uint64_t b, double t) {
    int pitch = 0, tempo = 0, level = 0, i = -1;
    std::string name;
    CEqSettings eq;
    // What is heard has the settings of the pass heard (the loops' passes are those
    // heard); where it already plays them, the player has nothing to change.
    m_marks.GetSettingsAt(HeardSettingsTime(b, t), pitch, tempo, name, eq, level, i);
    // This runs on ticks, so leaving here when nothing differs avoids a needless restart of the
    // sound.
    if (pitch == m_appliedPitch && tempo == m_appliedTempo && SameEq(eq, m_appliedEq) && level == m_appliedVocalLevel)
        return;
    ApplySettingsValues(pitch, tempo, name, eq, level);
    if (Player().IsActive()) {
        // A result other than 1 means the player did not take the settings while running, so
        // playing restarts at the position just heard.
        if (Player().ApplySettingsNow() != 1) SeekWithoutNotify(b);
    } else {
        m_restartPending = 1;
    }
}

// Hands the loops to the player in two forms: spans in bytes, with the settings for entering each
// loop, and the pass snapshot the loop decisions are made from. With `restart` set the snapshot is
// sent even if nothing changed, because a new run must count from the passes heard.
void CPlaybackRules::SyncLoopSpans(bool restart) {
    // What the player has stays right until the marks, the loops' passes, the tuning,
    // the player or its output change; a start of playing always hands over the passes
    // as heard.
    const void* stream = Player().OutputEffects();
    const bool sameTarget = stream == m_sentStream && &Player() == m_sentPlayer;
    const bool sameMarks = m_marksVersion == m_sentMarksVersion && m_tuningCents == m_sentTuning;
    if (!restart && sameTarget && sameMarks && m_marks.PassesVersion() == m_sentPassesVersion) return;
    std::vector<SLoopSpan> spans;
    std::vector<std::pair<CEqSettings, int>> sounds;
    const CLoopList& loops = m_marks.Loops();
    for (int i = 0; i < loops.GetCount(); ++i) {
        if (loops.IsLoopBypassed(i)) continue;
        // The small offset keeps rounding to bytes from placing the start ahead of the loop, where
        // the settings lookup would miss it.
        const std::int64_t a = Player().SecondsToBytes(loops.GetLoopStart(i) + 0.0001);
        const std::int64_t b = Player().SecondsToBytes(loops.GetLoopEnd(i));
        // Leaves out loops whose times cannot be converted and those with no length in bytes.
        if (a < 0 || b <= a) continue;
        SLoopSpan span{static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), i};
        // Entered from before its start, the loop plays at its own settings from its first frame.
        int pitch = 0, tempo = 0, level = 0, at = -1;
        std::string name;
        CEqSettings eq;
        // When the lookup finds a different loop at this start, the span gets no entry settings of
        // its own.
        if (m_marks.GetSettingsAt(loops.GetLoopStart(i) + 0.0001, pitch, tempo, name, eq, level, at) && at == i) {
            span.hasEntry = true;
            span.entryTempoPercent = practise::TempoPercent(tempo);
            span.entrySemitones = practise::PitchSemitones(pitch);
            span.entryCents = m_tuningCents;
            span.entrySound = SoundKey(eq, level);
        }
        spans.push_back(span);
        // Added for each span, even one without an entry, so that sounds[k] belongs to spans[k].
        // The key above is taken first because this moves `eq` away.
        sounds.emplace_back(std::move(eq), level);
    }
    // The stages' changes are made (on this thread) only for a new snapshot or new spans,
    // once for each sound (loops often share their equaliser and level).
    std::vector<std::pair<std::uint64_t, std::function<void()>>> made;
    // Looks for a change already made under the same key before asking the window for one. The
    // list lasts for this call, so changes made for an earlier output are not reused.
    const SoundChangeFor soundFor = [&](const CEqSettings& eq, int level) {
        const std::uint64_t key = SoundKey(eq, level);
        for (const auto& [k, change] : made)
            if (k == key) return change;
        made.emplace_back(key, m_window.SoundChangeAt(eq, level));
        return made.back().second;
    };
    // The player gets the rules object once; later snapshots reach it through the same shared
    // object.
    if (&Player() != m_sentPlayer) Player().SetLoopRules(m_passRules);
    // New passes alone send no snapshot, since the rules have already counted them ahead. Edited
    // marks, new tuning, another output or a restart do.
    if (restart || !sameTarget || !sameMarks) SendPassSnapshot(soundFor);
    // New marks also hand the spans over with their changes made anew: a song opened
    // again loads its marks again, and its new output may sit where the last one was.
    if (spans != m_sentSpans || !sameTarget || !sameMarks) {
        for (std::size_t k = 0; k < spans.size(); ++k)
            if (spans[k].hasEntry) spans[k].atEntry = soundFor(sounds[k].first, sounds[k].second);
        m_sentSpans = spans;
        Player().SetLoopSpans(spans);
    }
    // Recorded last, for the comparison at the next call. The marks version and tuning are
    // recorded by SendPassSnapshot, as they describe the snapshot.
    m_sentStream = stream;
    m_sentPlayer = &Player();
    m_sentPassesVersion = m_marks.PassesVersion();
}

void CPlaybackRules::SendPassSnapshot(const SoundChangeFor& soundFor) {
    SPassSnapshot snap;
    snap.loops = m_marks.Loops();
    m_marks.SongDefaults(snap.song.pitch, snap.song.tempo, snap.song.eq, snap.song.vocalLevel);
    snap.song.eqName = m_marks.GetDefaultName();
    snap.tuningCents = m_tuningCents;
    // Sized for the full loop list, bypassed loops included, because AtLoopEnd picks the change by
    // loop index.
    snap.loopSound.resize(static_cast<std::size_t>(snap.loops.GetCount()));
    for (int i = 0; i < snap.loops.GetCount(); ++i) {
        const SLoopRecord& r = *snap.loops.GetLoop(i);
        snap.loopSound[static_cast<std::size_t>(i)] = soundFor(r.eq, r.vrLevel);
    }
    snap.songSound = soundFor(snap.song.eq, snap.song.vocalLevel);
    m_passRules->SetSnapshot(std::move(snap));
    m_sentMarksVersion = m_marksVersion;
    m_sentTuning = m_tuningCents;
}

void CPlaybackRules::ShowHeardLoopAnswer() {
    const long heard = Player().HeardLoopAnswer();
    if (heard < 0) return;
    // A decision can be taken once, so later ticks reporting the same number find nothing and stop
    // here.
    const std::optional<SPassDecision> pass = m_passRules->TakeHeard(heard);
    if (!pass) return;
    // The loop's passes as heard: the display, and where a restart counts from.
    if (pass->loop >= 0) m_marks.SetLoopPassState(pass->loop, pass->loopState);
    const SPassSettings& s = pass->settings;
    if (s.pitch != m_appliedPitch || s.tempo != m_appliedTempo || !SameEq(s.eq, m_appliedEq) ||
        s.vocalLevel != m_appliedVocalLevel)
        ApplySettingsValues(s.pitch, s.tempo, s.eqName, s.eq, s.vocalLevel);
}

long CPlaybackRules::OnReapplyEqAtPosition() {
    const std::uint64_t b = SliderBytes();
    // The position comes from the slider rather than from what is heard, and is held between 0 and
    // the song's length before the lookup.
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
    // TogglePause also resumes, as OnPlay uses it, so it is called only while the player is
    // active.
    if (Player().IsOpen() && Player().IsActive()) Player().TogglePause();
}

void CPlaybackRules::SeekWithoutNotify(std::uint64_t bytes) {
    // Goes before Play so that the rules hold the passes heard, not those counted ahead of the old
    // position.
    SyncLoopSpans(true);
    // The flag surrounds Play alone, marking the restart as a seek for the player.
    Player().SetSeeking(1);
    Player().Play(bytes);
    Player().SetSeeking(0);
}

// ------------------------------------------------- the delay between repetitions

void CPlaybackRules::OnLoopGapTimer() {
    // Makes the same check as the tick. Whichever runs first clears m_gapActive, so the window's
    // wait is ended once.
    if (m_gapActive && Player().IsInLoopDelay() != 1) {
        m_gapActive = false;
        m_window.EndLoopGapWait();
    }
}

// Cuts the delay short in the player as well as in the window. StopPlayback clears the flag
// itself, so that the next pass is not started just before the stop.
void CPlaybackRules::EndLoopGap() {
    if (!m_gapActive) return;
    Player().EndLoopDelay();
    m_gapActive = false;
    m_window.EndLoopGapWait();
}

// ------------------------------------------------------- transport, position

std::uint64_t CPlaybackRules::SliderBytes() const { return practise::SliderToBytes(m_window.GetPositionSlider()); }

double CPlaybackRules::SliderSeconds() const { return Player().BytesToSeconds(SliderBytes()); }

void CPlaybackRules::OnPlay() {
    // Pitch and tempo go to the player before any of the ways of starting below.
    ApplyPitch(0);
    ApplyTempo(0);
    // A pending restart comes before the stopped and paused cases: the position chosen on the
    // slider wins over starting at 0 or resuming.
    if (m_restartPending == 1) {
        const std::uint64_t b = SliderBytes();
        const double t = Player().BytesToSeconds(b);
        m_restartPending = 0;
        SeekWithoutNotify(b);
        // Set directly so that the next tick finds this loop already followed and does not treat
        // it as newly entered.
        m_currentLoop = m_marks.Loops().FindLoopAt(t, true);
        return;
    }
    if (Player().IsStopped()) {
        SyncLoopSpans(true);
        Player().Play(0);
    } else if (Player().IsPaused()) {
        // Resuming goes on with the run as it was, so the passes counted ahead are kept unless the
        // marks, tuning or output changed.
        SyncLoopSpans(false);
        Player().TogglePause();
    }
}

void CPlaybackRules::OnPause() {
    // With a restart pending there is nothing to pause or resume at the old place, so this starts
    // playing from the slider, as OnPlay does.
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
    if (m_gapActive) {  // a stop during the delay ends the delay without the next pass
        m_gapActive = false;
        m_window.EndLoopGapWait();
    }
    Player().Stop();
    // Follows Stop, so the next start hands over passes counted from the beginning.
    m_marks.ResetLoopPasses();
    if (resetDisplay == 1) UpdatePositionDisplay(1, 1, 0);
    m_currentLoop = kNone;
    // Forgetting the applied values makes the first tick of the next run apply its settings in
    // full, whatever ShowSettingsAt displays below.
    m_appliedPitch = kNone;
    m_appliedTempo = kNone;
    m_appliedVocalLevel = kNone;
    m_appliedEq.CopyFrom(nullptr);
    ShowSettingsAt(0.0, 0, 0);
    m_window.SetStatusText("Idle");
}

void CPlaybackRules::UpdatePositionDisplay(int setSlider, int scrollMode, std::uint64_t b) {
    // With setSlider 0 the slider is left alone, for callers where the user is moving it or it is
    // already set.
    if (setSlider != 0) m_window.SetPositionSlider(practise::BytesToSlider(b));
    const double t = Player().BytesToSeconds(b);
    const double L = Player().GetLengthSeconds();
    m_window.SetPositionText(practise::PositionText(t, L));
    m_window.ShowChartPosition(t, scrollMode);
}

// Shows the settings at a time and returns the index of the loop found there. Pitch and tempo
// change on screen only; the two flags decide the same for the equaliser and the vocal level. The
// m_applied values are not touched, so the next tick still applies whatever differs.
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
    // Leaving a loop by a move starts its passes over, while a move within the same loop keeps the
    // count.
    if (i != m_currentLoop) m_marks.RestartLoop(m_currentLoop);
    m_currentLoop = i;
}

void CPlaybackRules::JumpToPosition(double t, int scrollMode) {
    std::int64_t sb = Player().SecondsToBytes(t);
    // A time that cannot be converted leads to the start of the song.
    if (sb < 0) sb = 0;
    const auto b = static_cast<std::uint64_t>(sb);
    // Kept for NudgeBase, so that repeated nudges start from the exact time and not the slider's
    // rounded one.
    m_jumpSeconds = t;
    m_window.ShowChartPosition(t - 0.0001, scrollMode);
    m_window.SetPositionSlider(practise::BytesToSlider(b));
    const int i = ShowSettingsAt(t, 0, 0);
    if (Player().IsActive()) {
        SeekWithoutNotify(b);
    } else {
        m_restartPending = 1;
        // The slider was set above, so this updates the text and chart only.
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
    // Compared in slider steps: once the slider has moved to another step, the jump time no longer
    // applies and the slider's own time is used.
    if (b >= 0 && practise::BytesToSlider(static_cast<std::uint64_t>(b)) == m_window.GetPositionSlider())
        return m_jumpSeconds;
    return SliderSeconds();
}

void CPlaybackRules::NudgeBack(double d) {
    // An empty result means there is no place to go, and nothing moves.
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
        // While the slider is held, the equaliser follows the position but the vocal level is only
        // displayed. The seek waits for the end of the drag.
        ShowSettingsAt(t, 0, 1);
        UpdatePositionDisplay(0, 3, b);
        return;
    }
    if (Player().IsActive()) SeekWithoutNotify(b);
    else m_restartPending = 1;
    SettleLoopAfterMove(t);
    // Lets the ticks move the position display again.
    m_draggingPosition = 0;
}

void CPlaybackRules::DragPlayheadMove(double t) {
    // The inner max keeps the upper bound from falling below 0, as std::clamp requires ordered
    // bounds.
    t = std::clamp(t, 0.0, std::max(0.0, m_songSeconds));
    m_draggingPosition = 1;
    m_window.ShowChartPosition(t, 0);
    std::int64_t sb = Player().SecondsToBytes(t);
    if (sb < 0) sb = 0;
    // Time and bytes are kept together for DragPlayheadRelease, which seeks to the bytes and finds
    // the loop by the time.
    m_dragSeconds = t;
    m_dragBytes = static_cast<std::uint64_t>(sb);
    ShowSettingsAt(t, 1, 1);
    // Moves the slider too, since a release while inactive leaves OnPlay to start from it.
    UpdatePositionDisplay(1, 3, m_dragBytes);
    m_window.RefreshChart(1);
}

void CPlaybackRules::DragPlayheadRelease() {
    m_draggingPosition = 0;
    if (m_dragSeconds < 0) return;  // released without a move: nothing changes
    if (Player().IsActive()) SeekWithoutNotify(m_dragBytes);
    else m_restartPending = 1;
    SettleLoopAfterMove(m_dragSeconds);
    // Back to -1, so a later release without a move changes nothing.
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
    // The tuning is sent along with the pitch, so a pitch change keeps the chosen tuning.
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

// Applies a new tempo or pitch, then stores it for the loop or song at the slider's position. The
// restart position is read before the change reaches the player.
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
    // Only pitch and tempo are given; nullptr and kNone take the place of the equaliser and vocal
    // level.
    m_marks.SetSettingsAt(t, m_pitch, m_tempo, nullptr, kNone);
    std::string name;
    int i = -1;
    // Reading the stored settings back as the applied ones keeps the next tick from seeing a
    // difference and restarting the sound a second time.
    m_marks.GetSettingsAt(t, m_appliedPitch, m_appliedTempo, name, m_appliedEq, m_appliedVocalLevel, i);
    m_window.RefreshChart(1);
    if (projectStep) m_window.RecordProjectStep();
}

void CPlaybackRules::SetTempoValue(int tempo) { StoreAndRestart(true, tempo, true); }
void CPlaybackRules::SetPitchValue(int cents) { StoreAndRestart(false, cents, true); }
// Steps from the current m_tempo, with the result clamped, and records no project step.
void CPlaybackRules::StepTempo(int step) { StoreAndRestart(true, m_tempo + step, false); }

void CPlaybackRules::OnTempoSliderScroll(int code, int tempo) {
    if (code != practise::kEndTrack) {
        // During the drag only the text follows. The player and the marks get the value when the
        // drag ends.
        m_tempo = practise::ClampTempo(tempo);
        ApplyTempo(1);
        return;
    }
    StoreAndRestart(true, tempo, true);
}

void CPlaybackRules::OnPitchSliderScroll(int code, int cents) {
    if (code != practise::kEndTrack) {
        // Works like the tempo slider: shown while dragging, applied and stored at the end.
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
        // SyncLoopSpans compares this with the tuning last sent, so the loops' entry settings and
        // the snapshot follow by themselves.
        m_tuningCents = next;
        m_window.SetTuningText(practise::TuningText(next));
    }
    Player().SetPitch(practise::PitchSemitones(m_pitch), m_tuningCents);
    CommonRestart(b0);
}
