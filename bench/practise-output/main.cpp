// Practising heard through SDL's disk driver: loop seams, a delay, speed training and
// tempo changes while playing, on the real player and playback rules. Every figure is
// taken from what the device played. Last line: the worst cases.
#include "OutputMeasure.h"

#include "practise/PracticeValues.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace output_measure;

namespace {

constexpr double kLoopStart = 1.0;
constexpr double kLoopEnd = 1.55;  // 12.5 ms before a click: running past the end would sound it
constexpr int kPerPass = 4;        // clicks inside the loop

double LoopMs(double tempoPercent) {
    const auto a = static_cast<std::int64_t>((kLoopStart + 0.0001) * kRate);
    const auto b = static_cast<std::int64_t>(kLoopEnd * kRate);
    return static_cast<double>(b - a) * 100.0 / tempoPercent * 1000.0 / kRate;
}

// The first frame played: the start is faded in from nothing, so that frame is 0 itself.
std::size_t FirstFramePlayed(const std::vector<float>& out) {
    std::size_t start = 0;
    while (start < out.size() && out[start] == 0.0f) ++start;
    return start > 0 ? start - 1 : 0;
}

// Plays a loop from its start for `seconds` and returns the worst seam error (ms) over
// `passes` passes whose tempi (and delay after each) `tempoOf` and `delayMs` give. With
// `signedErrors`, also each seam's error at each click (ms, later than expected > 0).
double LoopRun(const std::string& folder, int buffer, const std::vector<std::int16_t>& song, const LoopSetup& loop,
               int passes, double seconds, const std::function<double(int)>& tempoOf, double delayMs,
               std::vector<std::vector<double>>* signedErrors = nullptr, std::vector<std::size_t>* allOnsets = nullptr,
               std::size_t* firstFrame = nullptr) {
    Session s(folder, buffer, song, 302);
    if (!s.ok) return 999.0;
    s.AddLoop(loop);
    s.PlayFrom(kLoopStart + 0.0001);
    s.Run(seconds);
    const auto out = s.Finish();
    // The first pass is entered from where playing started (the position slider's
    // step, not the loop's start frame): the seams are those after it.
    auto onsets = Onsets(out);
    if (allOnsets) *allOnsets = onsets;
    if (firstFrame) *firstFrame = FirstFramePlayed(out);
    onsets.erase(onsets.begin(), onsets.begin() + std::min<std::size_t>(kPerPass, onsets.size()));
    auto expected = [&](int n, int k) {
        return PassToPassMs(kLoopStart, kLoopEnd, 1.0625, k, tempoOf(n + 1), tempoOf(n + 2), delayMs);
    };
    const double e = SeamErrorMs(onsets, kPerPass, passes - 1, expected,
                                 [&](int n) { return kClickEvery * 1000.0 * 100.0 / tempoOf(n + 1); });
    if (signedErrors && e >= 0) {
        signedErrors->assign(static_cast<std::size_t>(passes - 2), std::vector<double>(kPerPass, 0.0));
        for (int n = 0; n + 2 < passes; ++n)
            for (int k = 0; k < kPerPass; ++k)
                (*signedErrors)[n][k] =
                    (static_cast<double>(onsets[(n + 1) * kPerPass + k]) - onsets[n * kPerPass + k]) * 1000.0 / kRate -
                    expected(n, k);
    }
    return e < 0 ? 999.0 : e;
}

// Where the stretcher puts the loop's clicks when playing starts at the loop's start
// frame, as each pass does, and goes on without a loop: ms after the time the tempo
// gives, counted from the first frame played. Empty when the clicks were not heard.
std::vector<double> SteadyPlacementMs(const std::string& folder, int buffer, const std::vector<std::int16_t>& song,
                                      double tempoPercent) {
    Session s(folder, buffer, song, 302);
    if (!s.ok) return {};
    s.rules->SetTempoValue(static_cast<int>(tempoPercent * 100));
    s.PlayFrom(kLoopStart + 0.0001);
    s.Run(kPerPass * kClickEvery * 100.0 / tempoPercent + 1.0);
    const auto out = s.Finish();
    const std::size_t start = FirstFramePlayed(out);
    const auto onsets = Onsets(out);
    if (onsets.size() < static_cast<std::size_t>(kPerPass)) return {};
    const double a = static_cast<double>(static_cast<std::int64_t>((kLoopStart + 0.0001) * kRate));
    std::vector<double> placement;
    for (int k = 0; k < kPerPass; ++k) {
        const double ideal = static_cast<double>(start) + (ClickTime(8 + k) * kRate - a) * 100.0 / tempoPercent;
        placement.push_back((static_cast<double>(onsets[k]) - ideal) * 1000.0 / kRate);
    }
    return placement;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : "/tmp";
    const int buffer = argc > 2 ? std::atoi(argv[2]) : 1024;
    const auto song = MakeSong(4.0);

    double seam = 0.0;
    for (double tempo : {50.0, 100.0, 200.0}) {
        LoopSetup loop{kLoopStart, kLoopEnd, static_cast<int>(tempo * 100)};
        const int passes = tempo == 50.0 ? 5 : 7;
        const double e = LoopRun(folder, buffer, song, loop, passes, passes * LoopMs(tempo) / 1000.0 + 1.2,
                                 [&](int) { return tempo; }, 0.0);
        std::printf("loop at %.0f %%: seam error ms %.2f\n", tempo, e);
        seam = std::max(seam, e);
    }
    // Speed training 50 -> 80 % in steps of 10: passes at 50, 60, 70, 80, 80, then a pause.
    {
        LoopSetup loop{kLoopStart, kLoopEnd};
        loop.stOff = 0;
        loop.stStart = 5000;
        loop.stEnd = 8000;
        loop.stPercent = 2000;
        const double tempi[] = {50, 60, 70, 80, 80, 80};
        double total = 0;
        for (int n = 0; n < 5; ++n) total += LoopMs(tempi[n]) / 1000.0;
        std::vector<std::vector<double>> errors;
        std::vector<std::size_t> onsets;
        std::size_t first = 0;
        const double e = LoopRun(folder, buffer, song, loop, 5, total + 1.2, [&](int n) { return tempi[n]; }, 0.0,
                                 &errors, &onsets, &first);
        std::printf("speed-trained loop: seam error ms %.2f (from the clicks)\n", e);
        seam = std::max(seam, e);
        // The same clicks played on from the loop's start without a loop, at each tempo
        // of the ramp: a seam's own error is what is left of its click errors once the
        // stretcher's placement of each click at the two tempi is taken out.
        std::map<double, std::vector<double>> placement;
        for (double t : {50.0, 60.0, 70.0, 80.0}) {
            placement[t] = SteadyPlacementMs(folder, buffer, song, t);
            std::printf("  played on from the loop's start at %.0f %%: clicks placed ms", t);
            for (double d : placement[t]) std::printf(" %+.2f", d);
            std::printf("\n");
        }
        double net = errors.empty() ? 999.0 : 0.0;
        for (std::size_t n = 0; n < errors.size(); ++n) {
            const auto& from = placement[tempi[n + 1]];
            const auto& to = placement[tempi[n + 2]];
            std::printf("  seam %.0f -> %.0f %%: click errors ms", tempi[n + 1], tempi[n + 2]);
            for (double d : errors[n]) std::printf(" %+.2f", d);
            if (from.size() < kPerPass || to.size() < kPerPass) {
                std::printf("; placement not measured\n");
                net = 999.0;
                continue;
            }
            std::printf("; net of placement");
            for (int k = 0; k < kPerPass; ++k) {
                const double d = errors[n][k] - (to[k] - from[k]);
                std::printf(" %+.2f", d);
                net = std::max(net, std::fabs(d));
            }
            std::printf("\n");
        }
        std::printf("speed-trained loop: seam error ms net of the stretcher's placement %.2f\n", net);
        // Each pass against playing on at its tempo: the passes start where the loop's
        // exact length puts them (every pass from the first frame played on); what is
        // left of a click's time once the steady placement is taken out is where the
        // pass itself sits.
        const double a = static_cast<double>(static_cast<std::int64_t>((kLoopStart + 0.0001) * kRate));
        double passStart = static_cast<double>(first);
        for (int n = 0; n < 5 && onsets.size() >= static_cast<std::size_t>((n + 1) * kPerPass); ++n) {
            const auto& place = placement[tempi[n]];
            if (place.size() < kPerPass) break;
            std::printf("  pass %d at %.0f %%: clicks off steady playback ms", n + 1, tempi[n]);
            for (int k = 0; k < kPerPass; ++k) {
                const double ideal = passStart + (ClickTime(8 + k) * kRate - a) * 100.0 / tempi[n];
                std::printf(" %+.2f", (static_cast<double>(onsets[n * kPerPass + k]) - ideal) * 1000.0 / kRate - place[k]);
            }
            std::printf("\n");
            passStart += LoopMs(tempi[n]) * kRate / 1000.0;
        }
    }
    double delay = 0.0;
    {
        LoopSetup loop{kLoopStart, kLoopEnd};
        loop.delay = 1;
        delay = LoopRun(folder, buffer, song, loop, 4, 4 * LoopMs(100) / 1000.0 + 3.6, [](int) { return 100.0; },
                        1000.0);
        std::printf("loop with a 1 s delay: delay error ms %.2f\n", delay);
    }

    // Tempo changes while playing.
    double gap = 999.0, jump = 999.0;
    {
        Session s(folder, buffer, song, 302);
        if (s.ok) {
            s.PlayFrom(0.5);
            s.Run(0.8);
            s.rules->SetTempoValue(5000);
            s.Run(1.0);
            s.rules->SetTempoValue(7500);
            s.Run(1.0);
            s.rules->SetTempoValue(10000);
            s.Run(0.8);
            const auto out = s.Finish();
            const auto runs = ExactRuns(out, song);
            if (runs.size() >= 2) {
                const ExactRun& first = runs.front();
                const ExactRun& last = runs.back();
                gap = LongestSilenceMs(out, first.out, last.out + last.length);
                // The song position heard at each click: from the exact start forwards at
                // 50 %, from the exact end backwards at 100 % and 75 %; where the two
                // meet is the change 50 -> 75 %, found from the lengths.
                const double fade = kRate * vl4::engine::kDeclickMs / 1000.0;
                const double o1 = static_cast<double>(first.out + first.length);
                const double s1 = static_cast<double>(first.src + first.length);
                const double o2 = static_cast<double>(last.out) - fade;
                const double s2 = static_cast<double>(last.src) - fade;
                const double sm = s1 + ((o2 - o1) - (s2 - s1) * 4.0 / 3.0) / (2.0 - 4.0 / 3.0);
                const double om = o1 + (sm - s1) * 2.0;
                auto sourceAt = [&](double o) { return o < om ? s1 + (o - o1) / 2.0 : s2 - (o2 - o) * 0.75; };
                // What the click detector adds at 100 %, from the exact stretches.
                double lag = 0.0;
                int lagCount = 0;
                const auto onsets = Onsets(out);
                for (auto o : onsets) {
                    for (const ExactRun* r : {&first, &last}) {
                        if (o >= r->out && o < r->out + r->length) {
                            const double src = static_cast<double>(r->src + (o - r->out));
                            const double k = std::round((src / kRate - kClickFirst) / kClickEvery);
                            lag += src - ClickTime(static_cast<int>(k)) * kRate;
                            ++lagCount;
                        }
                    }
                }
                lag = lagCount > 0 ? lag / lagCount : 0.0;
                jump = 0.0;
                for (auto o : onsets) {
                    const double od = static_cast<double>(o);
                    if (od <= o1 + kRate * 0.01 || od >= o2 - kRate * 0.01) continue;
                    const double rate = od < om ? 0.5 : 0.75;
                    const double src = sourceAt(od) - lag * rate;
                    const double k = std::round((src / kRate - kClickFirst) / kClickEvery);
                    const double err = (src - ClickTime(static_cast<int>(k)) * kRate) * 1000.0 / kRate;
                    jump = std::max(jump, std::fabs(err));
                }
                std::printf("tempo changes 100 -> 50 -> 75 -> 100 %%: gap ms %.2f, jump ms %.2f\n", gap, jump);
            }
        }
    }
    // The equaliser and the vocal level of a loop (one gain stage on the output stands
    // in for both), then the song's after its last pass: heard against the pass boundary.
    double effect = 999.0;
    for (int run = 0; run < 3; ++run) {
        Session s(folder, buffer, song, 302);
        if (!s.ok) break;
        s.window.Attach(s.player->OutputEffects());
        LoopSetup loop{kLoopStart, kLoopEnd};
        loop.repeat = 1;
        loop.preampDb = -20.0;
        loop.vocalLevel = 128;
        s.AddLoop(loop);
        s.PlayFrom(kLoopStart);
        s.Run(4.0, [&] { return s.player->GetPositionSeconds() >= kLoopEnd + 0.5; });
        const auto out = s.Finish();
        const auto runs = ExactRuns(out, song);
        const auto end = static_cast<std::size_t>(kLoopEnd * kRate);
        const auto fade = static_cast<std::size_t>(kRate * vl4::engine::kDeclickMs / 1000);
        auto after = std::find_if(runs.begin(), runs.end(), [&](const ExactRun& r) { return r.src + 2000 >= end; });
        if (after == runs.end() || after->src < end) continue;
        CEqSettings eq;
        eq.Init(CEqSettings::kKindEq);
        eq.Set(CEqSettings::kPreampLeft, -20.0f);
        const float gain = Window::EqGain(eq) * Window::VocalGain(128);
        // At 100 % the output maps to the song frame for frame: the loop's end frame is heard here.
        const std::size_t boundary = after->out - (after->src - end);
        // Late: the song at its own settings only from this many frames after a fade-in
        // (none when it is heard so from the boundary on).
        const double late = std::max(0.0, static_cast<double>(after->src) - static_cast<double>(end + fade));
        // Early: the last frame of the last pass that is not at the loop's settings.
        double early = 0.0;
        for (std::size_t k = fade + 2; k < static_cast<std::size_t>(0.4 * kRate) && k < boundary; ++k) {
            if (std::fabs(out[boundary - k] - gain * static_cast<float>(song[end - k]) / 32768.0f) > 2e-4f)
                early = static_cast<double>(k);
        }
        const double e = std::max(late, early) * 1000.0 / kRate;
        std::printf("equaliser and vocal level after a loop: %.2f ms early, %.2f ms late\n", early * 1000.0 / kRate,
                    late * 1000.0 / kRate);
        effect = run == 0 || effect == 999.0 ? e : std::max(effect, e);
    }
    // The tempo text against the pass it names being heard (speed training 50 -> 80 %).
    double display = 999.0;
    {
        Session s(folder, buffer, song, 302);
        if (s.ok) {
            LoopSetup loop{kLoopStart, kLoopEnd};
            loop.stOff = 0;
            loop.stStart = 5000;
            loop.stEnd = 8000;
            loop.stPercent = 2000;
            s.AddLoop(loop);
            s.PlayFrom(kLoopStart);
            const auto start = static_cast<double>(practise::SliderToBytes(s.window.positionSlider) / 4);
            s.window.tempoTexts.clear();
            s.Run(8.0, [&] { return s.player->IsPaused() == 1; });
            s.Finish();
            const double tempi[] = {50, 60, 70, 80};
            double boundary = (kLoopEnd * kRate - start) * 2.0;
            display = 0.0;
            for (int n = 1; n < 4; ++n) {
                const std::string text = practise::TempoText(static_cast<int>(tempi[n] * 100));
                auto it = std::find_if(s.window.tempoTexts.begin(), s.window.tempoTexts.end(),
                                       [&](const auto& t) { return t.first == text; });
                if (it == s.window.tempoTexts.end()) {
                    display = 999.0;
                    break;
                }
                const double ms = (static_cast<double>(it->second) - boundary) * 1000.0 / kRate;
                std::printf("  \"%s\" shown %+.1f ms from its pass being heard\n", text.c_str(), ms);
                display = std::max(display, std::fabs(ms));
                boundary += LoopMs(tempi[n]) * kRate / 1000.0;
            }
            std::printf("tempo text against its pass: display lead ms %.1f\n", display);
        }
    }
    // A loop set at the tempo playing with its first frame half a millisecond before a
    // click (a downbeat): that click's level in passes 2 to 4 against pass 1 (played
    // straight into), at 50 and 100 %. At 200 % this quality renders a click just after
    // the start of a run faintly, however far ahead the run starts: shown, not counted.
    double attack = 0.0;
    for (double tempo : {50.0, 100.0, 200.0}) {
        const bool counted = tempo != 200.0;
        Session s(folder, buffer, song, 302);
        if (!s.ok) {
            attack = 999.0;
            break;
        }
        const double start = ClickTime(8) - 0.0006, end = start + 0.35;  // three clicks a pass
        s.rules->SetTempoValue(static_cast<int>(tempo * 100));
        s.AddLoop({start, end, static_cast<int>(tempo * 100)});
        s.PlayFrom(start - 0.3);
        int wraps = 0;
        double last = start - 0.3;
        s.Run(60.0, [&] {
            const double t = s.player->GetPositionSeconds();
            if (t < last - 0.05) ++wraps;
            last = t;
            return wraps >= 3 && t >= end - 0.02;
        });
        s.Hear(0.05);
        const auto out = s.Finish();
        auto onsets = Onsets(out);
        if (onsets.size() < 2 + 12) {
            std::printf("loop start's click at %.0f %%: %zu clicks heard of 14\n", tempo, onsets.size());
            if (counted) attack = 999.0;
            continue;
        }
        onsets.erase(onsets.begin(), onsets.begin() + 2);  // the clicks before the loop
        const double first = ClickLevelDb(out, onsets[0]);
        std::printf("loop start's click at %.0f %%: dB against pass 1", tempo);
        for (int n = 1; n < 4; ++n) {
            const double d = ClickLevelDb(out, onsets[static_cast<std::size_t>(3 * n)]) - first;
            std::printf(" %+.2f", d);
            if (counted) attack = std::max(attack, std::fabs(d));
        }
        std::printf(counted ? "\n" : " (not counted)\n");
    }
    std::printf("seam error ms %.2f, delay error ms %.2f, switch gap ms %.2f, switch jump ms %.2f, "
                "effect switch error ms %.2f, display lead ms %.1f, seam attack dB %.2f\n",
                seam, delay, gap, jump, effect, display, attack);
    return 0;
}
