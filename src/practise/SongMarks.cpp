/*
 * Keeps the song's loops, markers and song-wide defaults behind one set of calls. An edit goes to
 * the loop list, the marker list or a default member, and Notify then packs its four flags (loops,
 * markers, defaults, removed, in that order) into an SChange that Changed hands to the listeners.
 * Settings at a time are looked up in the loops first, and the defaults step in where no loop
 * answers. InitEqSettings and SetSongLength send no notice, so a caller that needs a redraw after
 * them must ask for it.
 */
#include "practise/SongMarks.h"

#include <algorithm>

// Ids count up from 1 and are not handed out again after Unsubscribe, so an old id cannot remove a
// later listener.
int CSongMarks::Subscribe(Listener listener) {
    m_listeners.emplace_back(m_nextListener, std::move(listener));
    return m_nextListener++;
}

// An id that is not in the list removes nothing, and the other listeners keep their order.
void CSongMarks::Unsubscribe(int id) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [id](const auto& l) { return l.first == id; }),
                      m_listeners.end());
}

// Listeners are told in the order they subscribed. Because the loop runs over the copy, one that
// is unsubscribed during the round may still be called in it, and one that is added hears only of
// later changes.
void CSongMarks::Changed(const SChange& change) {
    // A copy: a listener may subscribe or unsubscribe while it is told.
    const auto listeners = m_listeners;
    for (const auto& l : listeners) l.second(change);
}

void CSongMarks::InitEqSettings(int kind) {
    m_defaultEq.Init(kind);
    m_loops.InitEqSettings(kind);
}

void CSongMarks::SetSongLength(double seconds) {
    m_loops.SetSongLength(seconds);
    m_markers.SetSongLength(seconds);
}

// ---------------------------------------------------------------- settings outside loops

void CSongMarks::SetDefaultPitch(int cents) {
    // Both limits are allowed: 2400 cents is two octaves. A refused value still leads to the
    // notice below, so a view that showed it can go back to the kept one.
    if (cents >= -2400 && cents <= 2400) m_defaultPitch = cents;
    Notify(false, false, true, false);
}

void CSongMarks::SetDefaultTempo(int tempo) {
    // The limits are inclusive here too; 10000 is the value a new song starts with.
    if (tempo >= 1000 && tempo <= 40000) m_defaultTempo = tempo;
    Notify(false, false, true, false);
}

void CSongMarks::SetDefaultEq(const CEqSettings* eq) {
    m_defaultEq.CopyFrom(eq);
    Notify(false, false, true, false);
}

void CSongMarks::SetDefaultEqText(const std::string& text) {
    m_defaultEq.FromText(text);
    Notify(false, false, true, false);
}

void CSongMarks::SetDefaultVr(unsigned level) {
    // The vocal-reduction level runs from 0 to 256 everywhere else; 256 is kept too.
    if (level <= 256) m_defaultVr = level;
    Notify(false, false, true, false);
}

void CSongMarks::SetDefaultName(const std::string& name) {
    m_defaultName = name;
    Notify(false, false, true, false);
}

// The level is stored as at most 256 by its setters, so the cast to int cannot change it.
void CSongMarks::SongDefaults(int& pitch, int& tempo, CEqSettings& eq, int& level) const {
    pitch = m_defaultPitch;
    tempo = m_defaultTempo;
    eq.CopyFrom(&m_defaultEq);
    level = static_cast<int>(m_defaultVr);
}

// The loop found at the time takes all the values; only when there is none do they become the
// song's defaults. One call never writes to both.
void CSongMarks::SetSettingsAt(double time, int pitch, int tempo, const CEqSettings* eq, int level) {
    const int index = m_loops.FindLoopAt(time, true);
    if (index >= 0) {
        // The values go to the loop list as given; the range tests below are for the defaults
        // alone.
        m_loops.SetLoopValues(index, pitch, tempo, eq, level);
        Notify(true, false, false, false);
        return;
    }
    // kUnchanged is tested apart from the range, so the marker value is not stored whatever its
    // number is.
    if (pitch != kUnchanged && pitch >= -2400 && pitch <= 2400) m_defaultPitch = pitch;
    if (tempo != kUnchanged && tempo >= 1000 && tempo <= 40000) m_defaultTempo = tempo;
    if (eq) m_defaultEq.CopyFrom(eq);
    if (level != kUnchanged && level >= 0 && level <= 256) m_defaultVr = static_cast<unsigned>(level);
    Notify(false, false, true, false);
}

// Returns true when a loop supplied the settings. Otherwise all six outputs are overwritten with
// the song's, so nothing the loop lookup may have left in them remains.
bool CSongMarks::GetSettingsAt(double time, int& pitch, int& tempo, std::string& name, CEqSettings& eq, int& level,
                               int& loopIndex) const {
    if (m_loops.GetSettingsAt(time, pitch, tempo, name, eq, level, loopIndex)) return true;
    SongDefaults(pitch, tempo, eq, level);
    name = m_defaultName;
    loopIndex = -1;
    return false;
}

// Uses the same lookup as SetSettingsAt, so a name and values stored for one time end up in the
// same loop, or both in the defaults.
void CSongMarks::SetEqPresetNameAt(double time, const std::string& name) {
    const int index = m_loops.FindLoopAt(time, true);
    if (index >= 0) m_loops.SetLoopEqName(index, name);
    else m_defaultName = name;
    Notify(index >= 0, false, index < 0, false);
}

int CSongMarks::GetLoopSettings(int index, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                                int& level) const {
    const int r = m_loops.GetLoopSettings(index, start, end, pitch, tempo, eq, level);
    // The outputs are filled even when there is no such loop, so a caller may use them without
    // testing the result; a start and end of 0 and the negative result tell the two cases apart.
    if (r < 0) {
        start = end = 0.0;
        SongDefaults(pitch, tempo, eq, level);
    }
    return r;
}

int CSongMarks::GetLoopSettingsSorted(int n, double& start, double& end, int& pitch, int& tempo, CEqSettings& eq,
                                      int& level) const {
    const int r = m_loops.GetLoopSettingsSorted(n, start, end, pitch, tempo, eq, level);
    if (r < 0) {
        start = end = 0.0;
        SongDefaults(pitch, tempo, eq, level);
    }
    return r;
}

// The single notice comes after every reset, so listeners do not see a half-cleared song.
void CSongMarks::ResetAll(bool resetDefaults) {
    if (resetDefaults) {
        m_defaultPitch = 0;
        m_defaultTempo = 10000;
        m_defaultEq.CopyFrom(nullptr);
        m_defaultVr = 0;
    }
    m_markers.ResetMarkers();
    m_loops.ResetLoops();
    Notify(true, true, resetDefaults, true);
}

// ---------------------------------------------------------------- loops

int CSongMarks::SetNewLoopStart(double start, const SLoopValues& values) {
    int newIndex = -1;
    // A negative result is a refusal and sends no notice. Any other result is used as the index of
    // the loop whose completeness is reported.
    const int r = m_loops.SetNewLoopStart(start, values, newIndex);
    if (r < 0) return -1;
    Notify(true, false, false, false);
    return m_loops.IsLoopComplete(r) ? 1 : 0;
}

int CSongMarks::SetNewLoopEnd(double end, const SLoopValues& values) {
    int newIndex = -1;
    // Completeness is tested for this edge as well, so the caller learns from either call whether
    // the loop is ready.
    const int r = m_loops.SetNewLoopEnd(end, values, newIndex);
    if (r < 0) return -1;
    Notify(true, false, false, false);
    return m_loops.IsLoopComplete(r) ? 1 : 0;
}

bool CSongMarks::MoveLoopEdge(int index, int edge, double time) {
    if (!m_loops.MoveLoopEdge(index, edge, time)) return false;
    Notify(true, false, false, false);
    return true;
}

bool CSongMarks::MoveLoopEdgeOf(const SLoopRecord* record, int edge, double time) {
    if (!m_loops.MoveLoopEdgeOf(record, edge, time)) return false;
    Notify(true, false, false, false);
    return true;
}

bool CSongMarks::DeleteLoop(int index) {
    const bool changed = m_loops.DeleteLoop(index);
    if (changed) Notify(true, false, false, true);
    return changed;
}

bool CSongMarks::ClearLoops() {
    const bool changed = m_loops.ClearLoops();
    if (changed) Notify(true, false, false, true);
    return changed;
}

void CSongMarks::SetBypassAllLoops(int flag) {
    m_loops.SetBypassAll(flag);
    Notify(true, false, false, false);
}

// Unlike ClearLoops, this announces a removal without asking whether there was anything to remove.
void CSongMarks::ResetLoops() {
    m_loops.ResetLoops();
    Notify(true, false, false, true);
}

// ---------------------------------------------------------------- markers

int CSongMarks::AddMarker(const std::string& name, double time) {
    // Only a result of 1 means the markers changed; any other is returned without a notice.
    const int r = m_markers.AddMarker(name, time);
    if (r == 1) Notify(false, true, false, false);
    return r;
}

int CSongMarks::MoveMarker(int index, double time) {
    // Zero and negative results both become 0, so the caller sees just moved or refused.
    if (m_markers.MoveMarker(index, time) <= 0) return 0;
    Notify(false, true, false, false);
    return 1;
}

void CSongMarks::DeleteMarker(int index) {
    m_markers.DeleteMarker(index);
    Notify(false, true, false, true);
}

void CSongMarks::ClearMarkers() {
    m_markers.ClearMarkers();
    Notify(false, true, false, true);
}

void CSongMarks::ResetMarkers() {
    m_markers.ResetMarkers();
    Notify(false, true, false, true);
}

bool CSongMarks::ShiftForCut(double cutStart, double cutEnd) {
    // Both shifts run before their results are joined. Written as one || expression, a change in
    // the markers would skip the loops and leave them at their old times.
    const bool a = m_markers.ShiftForCut(cutStart, cutEnd);
    const bool b = m_loops.ShiftForCut(cutStart, cutEnd);
    // The cut may remove the loop or marker a view points at.
    Notify(true, true, false, true);
    return a || b;
}

bool CSongMarks::ShiftForInsert(double time, double duration) {
    const bool a = m_markers.ShiftForInsert(time, duration);
    const bool b = m_loops.ShiftForInsert(time, duration);
    // An insert is announced only when something moved, and without the removed flag that a cut
    // sets.
    if (a || b) Notify(true, true, false, false);
    return a || b;
}
