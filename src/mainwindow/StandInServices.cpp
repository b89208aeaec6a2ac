// Stand-ins for the subsystems that the main window calls; replaced one by one
// by the real audio layer, player, chart and song-file code.
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <sndfile.h>

#include "mainwindow/Services.h"
#include "platform/sys/IniFile.h"
#include "mainwindow/AppGlobals.h"
#include "platform/ui/Color.h"
#include "platform/ui/Messages.h"

namespace vl4::mw {

namespace {

// Lets the main window run without real audio, by supplying simple versions of the services it
// calls. MakeStandInServices bundles them: an audio layer that accepts every call, a player that
// reads real files but only keeps time, a chart that paints peaks, and empty tool windows. The
// player posts ticks to its owner while it runs, and the owner can then ask it for the position.
// Peaks travel the same way, from the player's GetPeaks to the chart's SetPeaks, with the window
// between them.
class SilentAudioLayer : public AudioLayerService {
public:
    // The version sits in the upper 16 bits; the lower word is zero.
    std::uint32_t GetVersion() override { return kAudioLayerVersionHigh << 16; }
    bool Init(int, int, QObject*) override { return true; }
    int ErrorGetCode() override { return 0; }
    void Free() override {}
};

// Reads the song's format and peaks with libsndfile; "plays" by keeping time,
// and tells its owner the position as the player does (WM_PLAYER_NOTIFY ticks).
class SilentPlayer : public PlayerService {
public:
    explicit SilentPlayer(QObject* owner) : m_owner(owner) {
        m_ticks.setInterval(50);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] {
            // Suspending drops only the message; the timer and the song's clock run on, so the
            // position is right when messages resume.
            if (g_suspendPlayerNotify == 0) vl4::ui::PostMessage(m_owner, 0x0400 + 200, 200, 0);
            // Tested after posting, so the owner gets one more tick once the song has ended or
            // been paused. The timer then stops itself, and Play or TogglePause starts it again.
            if (!IsActive()) m_ticks.stop();
        });
    }
    // Reads only the header and closes the file again; the path is kept because GetPeaks opens it
    // a second time. The old song is closed first, so a failed open leaves no song open.
    bool Open(const std::string& path) override {
        Close();
        // libsndfile wants the format field zero when it opens a file for reading, hence the empty
        // braces.
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        if (!f) return false;
        m_path = path;
        m_rate = info.samplerate;
        m_channels = info.channels;
        m_frames = info.frames > 0 ? static_cast<std::uint64_t>(info.frames) : 0;
        int sub = info.format & SF_FORMAT_SUBMASK;
        // Formats not named here, compressed ones among them, are reported as 16 bits.
        m_bits = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_S8 ? 8
                 : sub == SF_FORMAT_PCM_24                          ? 24
                 : sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_FLOAT ? 32
                                                                     : 16;
        sf_close(f);
        m_open = true;
        m_state = 0;
        m_offset = 0.0;
        return true;
    }
    void Close() override {
        m_open = false;
        m_state = 0;
        m_offset = 0.0;
    }
    bool IsOpen() const override { return m_open; }
    // The state stays 1 when the song runs out, so the end is recognised by comparing the clock
    // with the length.
    bool IsActive() const override { return m_open && m_state == 1 && Now() < GetLengthSeconds(); }
    bool IsPaused() const override { return m_open && m_state == 3; }
    bool IsStopped() const override { return !IsActive() && !IsPaused(); }
    bool Play() override {
        if (!m_open) return false;
        // A paused song goes on from its kept offset; one that was stopped or has ended starts
        // from zero.
        if (!IsActive() && !IsPaused()) m_offset = 0.0;
        m_clock.restart();
        m_state = 1;
        m_ticks.start();
        return true;
    }
    bool TogglePause() override {
        if (!m_open) return false;
        if (IsActive()) {
            // The time must be taken before the state changes, because Now adds the clock only in
            // state 1. With an offset of 2.0 and 1500 ms on the clock, 3.5 is kept.
            m_offset = Now();
            m_state = 3;
        } else {
            m_clock.restart();
            m_state = 1;
            m_ticks.start();
        }
        return true;
    }
    bool Stop() override {
        m_state = 0;
        m_ticks.stop();
        m_offset = 0.0;
        return m_open;
    }
    double GetLengthSeconds() const override { return m_rate > 0 ? double(m_frames) / m_rate : 0.0; }
    // The clock runs on past the end, so the position is held at the length.
    double GetPositionSeconds() const override { return std::min(Now(), GetLengthSeconds()); }
    // Counts four bytes for each sample of each channel, whatever the file's own bit depth: 1000
    // stereo frames give 8000.
    std::uint64_t GetLengthBytes() const override { return m_frames * 4u * std::max(m_channels, 1); }
    void SetVolume(int) override {}
    int SampleRate() const override { return m_rate; }
    int Channels() const override { return m_channels; }
    int BitsPerSample() const override { return m_bits; }
    std::uint64_t Frames() const override { return m_frames; }
    void GetPeaks(int points, std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) override {
        // Both lists get their full size in zeros first, so a closed player or an unreadable file
        // yields a flat line, not a short list.
        left.assign(std::max(points, 0), 0);
        right.assign(std::max(points, 0), 0);
        if (!m_open || points <= 0 || m_frames == 0) return;
        SF_INFO info{};
        SNDFILE* f = sf_open(m_path.c_str(), SFM_READ, &info);
        if (!f) return;
        const int ch = std::max(info.channels, 1);
        std::vector<float> block(4096 * ch);
        std::uint64_t frame = 0;
        sf_count_t got;
        while ((got = sf_readf_float(f, block.data(), 4096)) > 0) {
            for (sf_count_t i = 0; i < got; ++i, ++frame) {
                // Spreads the frames evenly over the points: with 1000 frames and 10 points, frame
                // 999 falls in point 9. The check below keeps frames beyond the count in the
                // header in the last point.
                auto p = static_cast<std::size_t>(frame * points / m_frames);
                if (p >= left.size()) p = left.size() - 1;
                // Float samples may exceed 1.0; the limit keeps them inside 16 bits, so 1.2
                // becomes 32767.
                auto l = static_cast<std::int16_t>(std::min(32767.0f, std::fabs(block[i * ch]) * 32767.0f));
                // A mono file uses its one channel for both sides; beyond two channels only the
                // first two count.
                auto r = static_cast<std::int16_t>(
                    std::min(32767.0f, std::fabs(block[i * ch + (ch > 1 ? 1 : 0)]) * 32767.0f));
                left[p] = std::max(left[p], l);
                right[p] = std::max(right[p], r);
            }
        }
        sf_close(f);
    }

private:
    double Now() const { return m_state == 1 ? m_offset + m_clock.elapsed() / 1000.0 : m_offset; }
    QObject* m_owner;
    QTimer m_ticks;
    std::string m_path;
    bool m_open = false;
    // 0 is stopped, 1 playing and 3 paused.
    int m_state = 0;
    // Seconds played up to the last start of the clock; while playing, Now adds the clock's time
    // to it.
    double m_offset = 0.0;
    QElapsedTimer m_clock;
    int m_rate = 0, m_channels = 0, m_bits = 16;
    std::uint64_t m_frames = 0;
};

// Draws the two channels' peaks, left above the centre line and right below.
class PeakChart : public ChartService {
public:
    using ChartService::ChartService;
    void SetBackColor(std::uint32_t c) override {
        m_back = vl4::ui::ToQColor(c);
        update();
    }
    void SetPeaks(const std::vector<std::int16_t>& l, const std::vector<std::int16_t>& r, double seconds) override {
        m_left = l;
        m_right = r;
        m_seconds = seconds;
        update();
    }
    void SetPosition(double seconds) override {
        m_position = seconds;
        update();
    }
    void RefreshCtrl(int) override { update(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), isEnabled() ? m_back : m_back.darker(115));
        const int w = width(), h = height();
        // Each channel gets half the height around its own centre line, less two pixels of margin:
        // a height of 200 gives lines at 50 and 150 and a reach of 48.
        const int mid1 = h / 4, mid2 = 3 * h / 4, half = h / 4 - 2;
        p.setPen(QColor(120, 140, 170));
        p.drawLine(0, h / 2, w, h / 2);
        p.setPen(QColor(160, 180, 205));
        p.drawLine(0, mid1, w, mid1);
        p.drawLine(0, mid2, w, mid2);
        auto draw = [&](const std::vector<std::int16_t>& peaks, int mid, const QColor& c) {
            if (peaks.empty()) return;
            p.setPen(c);
            for (int x = 0; x < w; ++x) {
                // Stretches or thins the peaks to the width: with 400 peaks on 200 pixels, column
                // 50 shows peak 100 and the one after it is skipped.
                std::size_t i = std::size_t(x) * peaks.size() / std::size_t(std::max(w, 1));
                int a = peaks[i] * half / 32767;
                p.drawLine(x, mid - a, x, mid + a);
            }
        };
        draw(m_left, mid1, vl4::ui::ToQColor(0xFF0080));
        draw(m_right, mid2, vl4::ui::ToQColor(0xFF0040));
        // Without a length there is no cursor, which also avoids dividing by zero. At 30 of 120
        // seconds in a width of 400 it stands at 100.
        if (m_seconds > 0) {
            int x = int(m_position / m_seconds * w);
            p.setPen(QPen(QColor(200, 30, 30), 1));
            p.drawLine(x, 0, x, h);
        }
        p.setPen(QColor(90, 100, 115));
        // A one-pixel outline reaches one pixel beyond its rectangle at the right and bottom, so
        // it is drawn one smaller to stay visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    QColor m_back{186, 210, 237};
    std::vector<std::int16_t> m_left, m_right;
    double m_seconds = 0.0, m_position = 0.0;
};

// An empty window that starts hidden. Qt::Tool makes it a separate window despite its parent,
// which still deletes it.
class HiddenToolWindow : public QWidget {
public:
    HiddenToolWindow(const char* name, QWidget* parent) : QWidget(parent, Qt::Tool) {
        setObjectName(name);
        hide();
    }
};

}  // namespace

// The audio layer and the song-file service are shared by all copies of the result, while the
// three factories make a new object on each call. A player belongs to the caller through its
// unique_ptr; charts and tool windows are plain pointers that their Qt parent deletes.
MainWindowServices MakeStandInServices() {
    MainWindowServices s;
    s.audio = std::make_shared<SilentAudioLayer>();
    s.makePlayer = [](QObject* owner) { return std::make_unique<SilentPlayer>(owner); };
    s.makeChart = [](QWidget* parent) { return new PeakChart(parent); };
    s.songFiles = std::make_shared<SongFileService>();
    s.makeToolWindow = [](const char* name, QWidget* parent) { return new HiddenToolWindow(name, parent); };
    return s;
}

}  // namespace vl4::mw
