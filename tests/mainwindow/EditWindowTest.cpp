// The waveform edits end to end in the main window: each command on a small
// generated song (its length, the samples at the range's edges, the markers,
// loops and play position), undo and redo across it, a failed edit, the Edit
// menu's greyed items, and copy in one window with paste in another.
#include <algorithm>
#include <sndfile.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "StatusLineRecorder.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "common/ToolHelpers.h"
#include "mainwindow/SongWindowAdapter.h"
#include "engine/AudioFileInfo.h"
#include "platform/audio/DecodeStream.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "songfiles/EditCommands.h"
#include "songfiles/ProjectFile.h"
#include "songfiles/SongFilesController.h"
#include "practise/PlaybackRules.h"
#include "tools/EditDialogs.h"

using vl4::test::TempFolder;
namespace mb = vl4::ui::mb;

namespace {

constexpr int kRate = 8000;

// The test songs' samples identify their frame: the left channel rises through
// each second (frame i: (i mod 8000) x 4 - 16000), the right holds the
// second's number (1000 x (i / 8000) + 500).
short Left(int i) { return static_cast<short>((i % kRate) * 4 - 16000); }
short Right(int i) { return static_cast<short>(1000 * (i / kRate) + 500); }

struct Wav {
    int rate = 0, channels = 0;
    std::vector<short> samples;
    int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
    short At(int frame, int channel) const { return samples[static_cast<std::size_t>(frame * channels + channel)]; }
};

bool WriteWav(const std::string& path, int rate, int channels, int frames, int format,
              const std::function<short(int frame, int channel)>& sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = (format & SF_FORMAT_TYPEMASK) ? format : SF_FORMAT_WAV | format;  // WAV unless a container is given
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<short> data(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) data[static_cast<std::size_t>(i * channels + c)] = sample(i, c);
    const bool ok = sf_writef_short(f, data.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

Wav ReadWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return w;
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

// A started main window whose folders are the test's own, with scripted
// message boxes, file dialogs and edit dialogs.
struct EditWindow {
    TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink files;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    // Each edit dialog shown takes the next answer: it sets the dialog's
    // controls and returns the dialog's result.
    std::deque<std::function<int(QDialog*)>> answers;
    std::vector<std::string> dialogsShown;

    EditWindow() {
        SetUpWindowFolders(root, context);
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, fakes.Services());
        dlg->Seams().dialogRunner = [this](QDialog* d) {
            dialogsShown.push_back(d->windowTitle().toStdString());
            if (answers.empty()) {
                ADD_FAILURE() << "unexpected dialog " << d->windowTitle().toStdString();
                return static_cast<int>(QDialog::Rejected);
            }
            auto answer = std::move(answers.front());
            answers.pop_front();
            return answer(d);
        };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }

    CChartCtrl& Chart() { return *dlg->Chart(); }
    CSongMarks& SongMarks() { return dlg->Marks(); }
    CSongFilesController& Files() { return dlg->Files(); }
    std::string Title() { return dlg->Label(1201)->Text().toStdString(); }
    Wav Song() { return ReadWav(dlg->SongPath()); }
    int StepIndex() { return Files().Paths().History().Index(); }
    double Position() { return dlg->Rules()->SliderSeconds(); }

    // Opens a generated song: `seconds` of the frame-numbering samples.
    void OpenSong(const std::string& name, int channels, double seconds, int rate = kRate,
                  int format = SF_FORMAT_PCM_16) {
        const std::string path = root.File("audio/" + name);
        ASSERT_TRUE(WriteWav(path, rate, channels, static_cast<int>(seconds * rate), format,
                             [](int i, int c) { return c == 0 ? Left(i) : Right(i); }));
        // An edited song is left without saving it.
        const bool asked = dlg->Saved() == 0;
        if (asked) messages.QueueAnswer(vl4::ui::mb::kIdNo);
        const std::size_t shown = messages.shown.size();
        files.QueueAnswer(path);
        dlg->OnCommand(2002);
        ASSERT_EQ(messages.shown.size(), shown + (asked ? 1 : 0)) << messages.shown.back().text;
        if (asked) messages.shown.pop_back();
    }
    // Markers at 1, 3 and 6 s; loops 0.5-1.5, 2.5-3.5 and 5-8 s.
    void AddMarks() {
        for (double t : {1.0, 3.0, 6.0}) ASSERT_EQ(SongMarks().AddMarker("M", t), 1);
        for (auto [a, b] : {std::pair{0.5, 1.5}, {2.5, 3.5}, {5.0, 8.0}}) {
            SongMarks().SetNewLoopStart(a, SLoopValues{});
            SongMarks().SetNewLoopEnd(b, SLoopValues{});
        }
        ASSERT_EQ(SongMarks().Loops().GetCount(), 3);
        dlg->RecordProjectStep();
    }
    std::string Marks() {
        std::string s;
        for (int i = 0; i < SongMarks().Markers().GetCount(); ++i)
            s += FormatC("m%.3f ", SongMarks().Markers().GetMarker(i)->time);
        for (int i = 0; i < SongMarks().Loops().GetCount(); ++i) {
            const SLoopRecord* l = SongMarks().Loops().GetLoop(i);
            s += FormatC("l%.3f-%.3f ", l->start, l->end);
        }
        return s;
    }
    void Select(double a, double b, int part) { Chart().SetSelection(a, b, part); }
    void SetPosition(double seconds) { dlg->Rules()->JumpToPosition(seconds, 0); }
    // Runs a command from the Edit menu as the user picks it.
    void Menu(int command) {
        dlg->Seams().menuRunner = [command](QMenu*, int) { return command; };
        dlg->OnCommand(1011);
        dlg->Seams().menuRunner = nullptr;
    }
};

// Answers for the edit dialogs.
std::function<int(QDialog*)> Volume(int sliderPosition) {
    return [sliderPosition](QDialog* d) {
        static_cast<CChangeVolumeDlg*>(d)->Slider()->setValue(sliderPosition);
        return static_cast<int>(QDialog::Accepted);
    };
}
std::function<int(QDialog*)> Silence(const char* text, int place) {
    return [text, place](QDialog* d) {
        auto* s = static_cast<CInsertSilenceDlg*>(d);
        s->AmountBox()->setText(QString::fromUtf8(text));
        s->PlaceButton(place)->click();
        s->accept();
        return s->result();
    };
}
std::function<int(QDialog*)> Result(int result) {
    return [result](QDialog*) { return result; };
}
// Channel Edit: clicks the given choices (ids 3201 to 3207), then OK.
std::function<int(QDialog*)> ChannelEdit(std::vector<int> clicks) {
    return [clicks](QDialog* d) {
        auto* c = static_cast<CChannelEditDlg*>(d);
        for (int id : clicks) c->Button(id)->click();
        c->accept();
        return c->result();
    };
}

}  // namespace

// One row per command on a 10 s stereo song with the marks of AddMarks: the
// length, the samples at the range's edges, the marks and the play position
// afterwards; undo brings the song and marks back, redo the edit again.
TEST(MainWindowEdits, EachCommandEditsTheSongAsOneUndoableStep) {
    struct Case {
        const char* name;
        double selStart, selEnd;  // -1: nothing highlighted
        int part;
        double position;  // play position before the command
        std::vector<std::function<int(QDialog*)>> answers;
        int command;
        int frames, channels, rate;
        // Frames of the result with the original frame (or -1: silence, or a
        // gain) they must hold: {frame, channel, expected sample}.
        std::vector<std::array<int, 3>> samples;
        const char* marks;
        double positionAfter;
    };
    const std::string marks0 = "m1.000 m3.000 m6.000 l0.500-1.500 l2.500-3.500 l5.000-8.000 ";
    const Case cases[] = {
        {"delete both channels", 2.0, 4.0, 3, 5.0, {}, 2109, 80000 - 16001, 2, kRate,
         {{{15999, 0, Left(15999)}, {16000, 0, Left(32001)}, {16000, 1, Right(32001)}}},
         "m1.000 m4.000 l0.500-1.500 l3.000-6.000 ", 2.0},
        {"delete the end", 9.5, 10.0, 3, 9.8, {}, 2109, 76000, 2, kRate, {{{75999, 1, Right(75999)}}}, marks0.c_str(),
         8.5},
        {"delete the left channel", 2.0, 4.0, 1, 5.0, {Result(4300)}, 2109, 80000, 2, kRate,
         {{{16000, 0, Left(32001)}, {16000, 1, Right(16000)}, {79999, 0, 0}, {63998, 0, Left(79999)}}},
         marks0.c_str(), 2.0},
        {"delete the left channel, Enter", 2.0, 4.0, 1, 5.0, {Result(1)}, 2109, 80000, 2, kRate,
         {{{16000, 0, Left(32001)}, {16000, 1, Right(16000)}}}, marks0.c_str(), 2.0},
        {"delete the left channel as silence", 2.0, 4.0, 1, 5.0, {Result(4301)}, 2109, 80000, 2, kRate,
         {{{15999, 0, Left(15999)}, {16000, 0, 0}, {32000, 0, 0}, {32001, 0, Left(32001)}, {20000, 1, Right(20000)}}},
         marks0.c_str(), 5.0},
        {"silence", 2.0, 4.0, 3, 5.0, {}, 2111, 80000, 2, kRate,
         {{{15999, 0, Left(15999)}, {16000, 0, 0}, {32000, 1, 0}, {32001, 1, Right(32001)}}}, marks0.c_str(), 5.0},
        {"volume of the whole song", -1, -1, 3, 5.0, {Volume(4500)}, 2112, 80000, 2, kRate,
         {{{0, 0, Left(0) / 2}, {79999, 0, Left(79999) / 2}, {79999, 1, Right(79999) / 2}}}, marks0.c_str(), 5.0},
        {"fade in", 2.0, 4.0, 3, 5.0, {}, 2113, 80000, 2, kRate,
         {{{15999, 0, Left(15999)}, {16000, 0, 0}, {32001, 0, Left(32001)}}}, marks0.c_str(), 5.0},
        {"fade out", 2.0, 4.0, 3, 5.0, {}, 2114, 80000, 2, kRate,
         {{{15999, 0, Left(15999)}, {16000, 0, Left(16000)}, {32000, 0, 0}, {32001, 0, Left(32001)}}},
         marks0.c_str(), 5.0},
        {"silence at the beginning", -1, -1, 3, 5.0, {Silence(" 2.0 ", 0)}, 2110, 96000, 2, kRate,
         {{{0, 0, 0}, {15999, 1, 0}, {16000, 0, Left(0)}, {95999, 1, Right(79999)}}},
         "m3.000 m5.000 m8.000 l2.500-3.500 l4.500-5.500 l7.000-10.000 ", 5.0},
        {"silence at the position", -1, -1, 3, 3.0, {Silence("2", 1)}, 2110, 96000, 2, kRate,
         {{{23999, 0, Left(23999)}, {24000, 0, 0}, {40000, 0, Left(24000)}}},
         "m1.000 m3.000 m8.000 l0.500-1.500 l2.500-5.500 l7.000-10.000 ", 3.0},
        {"silence at the end", -1, -1, 3, 5.0, {Silence("2.0", 2)}, 2110, 96000, 2, kRate,
         {{{79999, 0, Left(79999)}, {80000, 0, 0}, {95999, 1, 0}}}, marks0.c_str(), 5.0},
        {"mixdown", -1, -1, 3, 5.0, {}, 2115, 80000, 1, kRate,
         {{{0, 0, static_cast<short>((Left(0) + Right(0)) / 2)},
           {79999, 0, static_cast<short>((Left(79999) + Right(79999)) / 2)}}},
         marks0.c_str(), 5.0},
        // Keeping 2-6 s: the marks move back with the audio they belong to.
        {"mixdown of a range", 2.0, 6.0, 3, 5.0, {}, 2115, 32000, 1, kRate,
         {{{0, 0, static_cast<short>((Left(16000) + Right(16000)) / 2)}}}, "m1.000 l0.500-1.500 ", 3.0},
        {"rate to 22,050 Hz", -1, -1, 3, 5.0, {}, 2120, 0, 2, 22050, {}, nullptr, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        w.OpenSong("song.wav", 2, 10.0);
        w.AddMarks();
        const Wav before = w.Song();
        const std::string marksBefore = w.Marks();
        ASSERT_EQ(marksBefore, marks0);
        w.SetPosition(c.position);
        if (c.selStart >= 0) w.Select(c.selStart, c.selEnd, c.part);
        for (const auto& a : c.answers) w.answers.push_back(a);
        const int step = w.StepIndex();

        w.Menu(c.command);
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_TRUE(w.answers.empty());
        EXPECT_EQ(w.StepIndex(), step + 1);
        const Wav after = w.Song();
        EXPECT_EQ(after.channels, c.channels);
        EXPECT_EQ(after.rate, c.rate);
        if (c.frames) EXPECT_EQ(after.Frames(), c.frames);
        else EXPECT_NEAR(after.Frames() / double(after.rate), 10.0, 0.01);
        for (const auto& [frame, channel, value] : c.samples)
            EXPECT_NEAR(after.At(frame, channel), value, 1) << "frame " << frame << " channel " << channel;
        const std::string edited = c.marks ? c.marks : marksBefore;
        EXPECT_EQ(w.Marks(), edited);
        EXPECT_NEAR(w.Position(), c.positionAfter, 0.01);
        double s, e;
        int part;
        EXPECT_FALSE(w.Chart().GetSelection(s, e, part) && s >= 0) << "the selection is cleared";
        EXPECT_NE(w.Title().find('*'), std::string::npos) << w.Title();
        EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), after.Frames() / double(after.rate), 0.001);

        w.dlg->OnCommand(1012);  // Undo
        EXPECT_EQ(w.Song().samples, before.samples);
        EXPECT_EQ(w.Marks(), marksBefore);
        w.dlg->OnCommand(1013);  // Redo
        EXPECT_EQ(w.Song().samples, after.samples);
        EXPECT_EQ(w.Marks(), edited);
        EXPECT_TRUE(w.messages.shown.empty());
    }
}

TEST(MainWindowEdits, CommandsThatChangeNothingAddNoStep) {
    EditWindow w;
    w.OpenSong("song.wav", 2, 4.0);
    const int step = w.StepIndex();
    const std::string song = w.dlg->SongPath();
    struct Case {
        const char* name;
        int command;
        std::function<void()> setUp;
        std::vector<std::function<int(QDialog*)>> answers;
        const char* caption;  // the message shown, or nullptr
        const char* text;
    };
    const char* nothing = edittext::kNothingSelected;
    const Case cases[] = {
        {"delete without a selection", 2109, [] {}, {}, "Nothing Highlighted", nothing},
        {"cut without a selection", 2106, [] {}, {}, "Nothing Highlighted", nothing},
        {"fade without a selection", 2113, [] {}, {}, "Nothing Highlighted", nothing},
        {"one-channel delete cancelled", 2109, [&] { w.Select(1.0, 2.0, 2); }, {Result(2)}, nullptr, nullptr},
        {"volume at 100 percent", 2112, [] {}, {Volume(4000)}, nullptr, nullptr},
        {"volume cancelled", 2112, [] {}, {Result(QDialog::Rejected)}, nullptr, nullptr},
        {"silence cancelled", 2110, [] {}, {Result(QDialog::Rejected)}, nullptr, nullptr},
        {"silence of no seconds", 2110, [] {}, {Silence("abc", 1)}, "Insert Silence", edittext::kSilenceAmount},
        {"negative silence", 2110, [] {}, {Silence("-3", 1)}, "Insert Silence", edittext::kSilenceAmount},
        {"mixdown of one channel", 2115, [&] { w.Select(1.0, 2.0, 1); }, {}, "Error",
         "Mixdown is not available with a Mono source."},
        {"mono to stereo of a stereo song", 2116, [] {}, {}, "Error",
         "Mono to Stereo is not available with a Stereo source."},
        {"paste with nothing copied", 2108, [] { SetClipboardText(CF_TEXT, "VL4Copy: /nowhere.wav"); }, {},
         "Nothing In Clipboard", edittext::kNothingInClipboard},
        // Last: the copy of a cut whose channel question is cancelled stays on the clipboard.
        {"cut of one channel, question cancelled", 2106, [&] { w.Select(1.0, 2.0, 2); }, {Result(2)}, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.messages.Clear();
        w.Select(-1, -1, 3);
        c.setUp();
        for (const auto& a : c.answers) w.answers.push_back(a);
        w.dlg->OnCommand(c.command);
        EXPECT_TRUE(w.answers.empty());
        if (c.caption) {
            ASSERT_EQ(w.messages.shown.size(), 1u);
            EXPECT_EQ(w.messages.shown[0].caption, c.caption);
            EXPECT_EQ(w.messages.shown[0].text, c.text);
        } else {
            EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        }
        EXPECT_EQ(w.StepIndex(), step);
        EXPECT_EQ(w.dlg->SongPath(), song);
    }
    const std::string clip = PasteClipFromClipboard(CF_DSPTEXT);
    ASSERT_FALSE(clip.empty());
    EXPECT_EQ(ReadWav(clip).channels, 1);  // one channel's range
    EXPECT_EQ(ReadWav(clip).Frames(), 8001);
}

// The edited song's peaks are scanned again, and the status line shows how far
// the scan has come.
TEST(MainWindowEdits, TheStatusLineFollowsThePeakScanOfTheEditedSong) {
    EditWindow w;
    w.dlg->show();
    w.OpenSong("song.wav", 2, 10.0);
    QCoreApplication::processEvents();
    vl4::test::StatusLineRecorder status(*w.dlg);
    w.Select(1.0, 2.0, 3);
    w.Menu(2109);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    QCoreApplication::processEvents();
    const auto& shown = status.shown;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Scanning Peaks... 0:01"), shown.end()) << shown.size();
}

TEST(MainWindowEdits, AFailedEditLeavesThePreviousStepWhole) {
    EditWindow w;
    w.OpenSong("song.wav", 2, 10.0);
    w.AddMarks();
    const int step = w.StepIndex();
    const std::string song = w.dlg->SongPath();
    const Wav before = w.Song();
    // The next step's audio name is taken by a folder: the edit cannot create its file.
    const std::string blocked = w.Files().Paths().History().StepAudioFile(step + 1);
    std::filesystem::create_directories(blocked + "/keep");
    w.Select(1.0, 2.0, 3);
    w.Menu(2109);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].caption, "Error");
    EXPECT_EQ(w.messages.shown[0].text,
              "Was not able to create the Destination file:\n\n\t" + blocked + "\n\nSorry, can't continue.");
    EXPECT_EQ(w.StepIndex(), step);
    EXPECT_EQ(w.dlg->SongPath(), song);
    EXPECT_EQ(w.Song().samples, before.samples);
    EXPECT_EQ(w.Marks(), "m1.000 m3.000 m6.000 l0.500-1.500 l2.500-3.500 l5.000-8.000 ");
    EXPECT_TRUE(w.dlg->Control(1011)->isEnabled()) << "the window takes commands again";

    // Once the way is free the same edit works from the audio before the failure.
    std::filesystem::remove_all(blocked);
    w.messages.Clear();
    w.Menu(2109);
    EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    EXPECT_EQ(w.Song().Frames(), 80000 - 8001);
    w.dlg->OnCommand(1012);
    EXPECT_EQ(w.Song().samples, before.samples);
}

TEST(MainWindowEdits, EditMenuGreysWhatTheSongRulesOut) {
    EditWindow w;
    auto greyed = [&] {
        std::vector<std::string> out;
        w.dlg->Seams().menuRunner = [&](QMenu* m, int) {
            std::function<void(QMenu*)> walk = [&](QMenu* menu) {
                for (QAction* a : menu->actions()) {
                    if (!a->isEnabled()) out.push_back(a->text().toStdString());
                    else if (a->menu()) walk(a->menu());
                }
            };
            walk(m);
            return 0;
        };
        w.dlg->OnCommand(1011);
        return out;
    };
    w.OpenSong("mono.wav", 1, 1.0, 44100);
    EXPECT_EQ(greyed(), (std::vector<std::string>{"Mi&xdown Stereo to Mono File", "44,100 Hz"}));
    w.OpenSong("stereo.wav", 2, 1.0, 12000);
    EXPECT_EQ(greyed(), (std::vector<std::string>{"Convert &Mono to Stereo File"}));
    w.OpenSong("stereo.wav", 2, 1.0, 48000);
    EXPECT_EQ(greyed(), (std::vector<std::string>{"Convert &Mono to Stereo File", "48,000 Hz"}));
}

TEST(MainWindowEdits, MonoSongBecomesStereoInTheChosenChannels) {
    struct Case {
        int command;
        int leftOf, rightOf;  // 1: the mono sample, 0: silence
    };
    for (const Case& c : {Case{2116, 1, 0}, Case{2117, 0, 1}, Case{2118, 1, 1}}) {
        EditWindow w;
        w.OpenSong("mono.wav", 1, 2.0);
        w.Menu(c.command);
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        const Wav after = w.Song();
        ASSERT_EQ(after.channels, 2);
        EXPECT_EQ(after.Frames(), 16000);
        EXPECT_EQ(after.At(12345, 0), c.leftOf ? Left(12345) : 0);
        EXPECT_EQ(after.At(12345, 1), c.rightOf ? Left(12345) : 0);
        EXPECT_EQ(w.Title().find("Mono"), std::string::npos) << w.Title();
    }
}

// Copy in one window, paste in another: the clip travels as our own clipboard
// text naming the first window's clip file; plain text gets nothing.
TEST(MainWindowEdits, CopyInOneWindowPastesInAnother) {
    EditWindow first;
    first.OpenSong("first.wav", 2, 4.0);
    first.Select(1.0, 2.0, 3);
    first.dlg->OnCommand(2107);
    ASSERT_TRUE(first.messages.shown.empty()) << first.messages.shown[0].text;
    std::string clip;
    first.Files().Paths().GetClipboardFile(clip);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), "");
    EXPECT_EQ(data->data(kDspTextMimeType).toStdString(), "VL4Copy: " + clip);
    EXPECT_EQ(ReadWav(clip).Frames(), 8001);
    double s, e;
    int part;
    EXPECT_TRUE(first.Chart().GetSelection(s, e, part) && s == 1.0) << "a copy keeps the selection";

    EditWindow second;
    second.OpenSong("second.wav", 2, 3.0);
    ASSERT_EQ(second.SongMarks().AddMarker("M", 2.0), 1);
    second.SetPosition(0.5);
    // Equal channel counts ask only the place: the beginning.
    second.answers.push_back(ChannelEdit({3204}));
    second.dlg->OnCommand(2108);
    EXPECT_TRUE(second.messages.shown.empty()) << second.messages.shown[0].text;
    EXPECT_EQ(second.dialogsShown, std::vector<std::string>{"Channel Edit"});
    const Wav pasted = second.Song();
    EXPECT_EQ(pasted.Frames(), 24000 + 8001);
    EXPECT_EQ(pasted.At(0, 0), Left(8000));
    EXPECT_EQ(pasted.At(8001, 1), Right(0));
    EXPECT_NEAR(second.SongMarks().Markers().GetMarker(0)->time, 2.0 + 8001.0 / kRate, 1e-6);
    EXPECT_NEAR(second.Position(), 0.0, 0.01);
    second.dlg->OnCommand(1012);
    EXPECT_EQ(second.Song().Frames(), 24000);

    // Once the first window opens another song its clip is gone: nothing to paste.
    // (The second window's scripted boxes and dialogs are the ones in force now.)
    const std::string other = first.root.File("audio/other.wav");
    ASSERT_TRUE(WriteWav(other, kRate, 2, 800, SF_FORMAT_PCM_16, [](int, int) { return short(0); }));
    first.dlg->OpenPathByType(other);
    ASSERT_EQ(ReadWav(first.dlg->SongPath()).Frames(), 800);
    EXPECT_FALSE(std::filesystem::exists(clip));
    second.dlg->OnCommand(2108);
    ASSERT_EQ(second.messages.shown.size(), 1u);
    EXPECT_EQ(second.messages.shown[0].caption, "Nothing In Clipboard");
}

TEST(MainWindowEdits, PasteModesBetweenChannelCountsRatesAndSampleSizes) {
    EditWindow w;
    // Clips of the test's own, pasted through the clipboard text.
    auto clipFile = [&](const std::string& name, int channels, int rate, int format, int frames,
                        std::function<short(int, int)> sample) {
        const std::string path = w.root.File("audio/" + name);
        EXPECT_TRUE(WriteWav(path, rate, channels, frames, format, sample));
        SetClipboardText(CF_TEXT, "");
        SetClipboardText(CF_DSPTEXT, "VL4Copy: " + path);
        return path;
    };
    auto constant = [](short l, short r) { return [l, r](int, int c) { return c == 0 ? l : r; }; };

    // A mono clip into the left channel, sync kept: silence beside it in the right.
    w.OpenSong("stereo.wav", 2, 2.0);
    w.SetPosition(1.0);
    clipFile("mono.wav", 1, kRate, SF_FORMAT_PCM_16, 800, constant(1234, 0));
    w.answers.push_back(ChannelEdit({3201}));
    w.dlg->OnCommand(2108);
    Wav r = w.Song();
    ASSERT_EQ(r.Frames(), 16800);
    EXPECT_EQ(r.At(8000, 0), 1234);
    EXPECT_EQ(r.At(8000, 1), 0);
    EXPECT_EQ(r.At(8800, 1), Right(8000));

    // The same with the sync cleared: the right channel runs on, silence at its end.
    w.dlg->OnCommand(1012);
    w.SetPosition(1.0);
    w.answers.push_back(ChannelEdit({3201, 3207}));
    w.dlg->OnCommand(2108);
    r = w.Song();
    ASSERT_EQ(r.Frames(), 16800);
    EXPECT_EQ(r.At(8000, 0), 1234);
    EXPECT_EQ(r.At(8000, 1), Right(8000));
    EXPECT_EQ(r.At(16799, 1), 0);
    w.dlg->OnCommand(1012);

    // Another rate: asked first; Yes inserts a converted copy, which is gone afterwards.
    clipFile("fast.wav", 2, 16000, SF_FORMAT_PCM_16, 1600, constant(2000, -2000));
    w.messages.QueueAnswer(mb::kIdYes);
    w.answers.push_back(ChannelEdit({3206}));
    w.dlg->OnCommand(2108);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text,
              "Can't perform the Paste operation, because the Sample Rate of the destination file (8000Hz) does not "
              "match the Sample Rate of the source file (16000Hz).\n\nWould you like to use a copy of the source file, "
              "with the Sample Rate automatically converted to match the destination file?");
    EXPECT_EQ(w.messages.shown[0].style & mb::kButtonMask, mb::kYesNo);
    r = w.Song();
    EXPECT_NEAR(r.Frames(), 16000 + 800, 2);
    EXPECT_NEAR(r.At(16400, 0), 2000, 40);
    EXPECT_FALSE(std::filesystem::exists(CEditCommands::RateConversionPath(w.root.File("temp"), kRate)));
    // No: nothing happens.
    w.messages.Clear();
    w.messages.QueueAnswer(mb::kIdNo);
    const int step = w.StepIndex();
    w.dlg->OnCommand(2108);
    EXPECT_EQ(w.StepIndex(), step);

    // A 24-bit clip into a 16-bit song is refused.
    w.messages.Clear();
    clipFile("deep.wav", 2, kRate, SF_FORMAT_PCM_24, 100, constant(1, 1));
    w.dlg->OnCommand(2108);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text,
              "Can't perform the Paste operation, because the Sample Size of the destination file (16bit) does not "
              "match the Sample Size of the source File (24bit).");
    EXPECT_EQ(w.StepIndex(), step);

    // A stereo clip into a mono song, both channels: their average, or the
    // louder one at full level when the other is silent throughout.
    w.messages.Clear();
    w.OpenSong("mono.wav", 1, 1.0);
    clipFile("pair.wav", 2, kRate, SF_FORMAT_PCM_16, 400, constant(3000, 1000));
    w.answers.push_back(ChannelEdit({3204}));
    w.dlg->OnCommand(2108);
    EXPECT_EQ(w.dialogsShown.back(), "Channel Edit");
    r = w.Song();
    ASSERT_EQ(r.channels, 1);
    EXPECT_EQ(r.At(0, 0), 2000);
    EXPECT_EQ(r.At(400, 0), Left(0));
    clipFile("half.wav", 2, kRate, SF_FORMAT_PCM_16, 400, constant(0, 1500));
    w.answers.push_back(ChannelEdit({3204}));
    w.dlg->OnCommand(2108);
    EXPECT_EQ(w.Song().At(0, 0), 1500);
    EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
}

// A song decoded from a 24-bit file is worked on in 16 bits: audio copied from
// it, and a 16-bit recording, join it without a word about sample sizes.
TEST(MainWindowEdits, ClipsJoinASongDecodedFromA24BitFile) {
    struct Case {
        const char* what;
        std::function<void(EditWindow&)> insert;
    } cases[] = {
        {"Copy then Paste",
         [](EditWindow& w) {
             w.Select(1.0, 1.5, 3);
             w.dlg->OnCommand(2107);
             w.SetPosition(0.5);
             w.answers.push_back(ChannelEdit({}));  // the play position
             w.dlg->OnCommand(2108);
         }},
        {"a recording inserted",
         [](EditWindow& w) {
             const std::string take = w.root.File("temp/take.wav");
             ASSERT_TRUE(WriteWav(take, kRate, 2, 4001, SF_FORMAT_PCM_16,
                                  [](int i, int c) { return c == 0 ? Left(i + 8000) : Right(i + 8000); }));
             w.dlg->Edits().PasteAudio("Insert", take, 0.5, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditWindow w;
        w.OpenSong("deep.flac", 2, 3.0, kRate, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
        ASSERT_NE(w.Title().find("| 24 Bit |"), std::string::npos) << w.Title();
        const int step = w.StepIndex();
        c.insert(w);
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_EQ(w.StepIndex(), step + 1);
        const Wav song = w.Song();
        ASSERT_EQ(song.Frames(), 24000 + 4001);
        EXPECT_EQ(song.At(4000, 0), Left(8000));
        EXPECT_EQ(song.At(4000 + 4001, 1), Right(4000));
    }
}

// A command that arrives while an edit and its reload run (here from a timer,
// which the reload's progress texts let through) does not start a second edit.
TEST(MainWindowEdits, NoSecondEditStartsWhileOneRuns) {
    EditWindow w;
    w.OpenSong("song.wav", 2, 4.0);
    const int step = w.StepIndex();
    w.Select(1.0, 2.0, 3);
    bool arrived = false;
    QTimer::singleShot(0, w.dlg.get(), [&] {
        arrived = true;
        w.Select(0.0, 0.5, 3);
        w.dlg->OnCommand(2111);  // silence
    });
    w.Menu(2109);
    QCoreApplication::processEvents();
    EXPECT_TRUE(arrived);
    EXPECT_EQ(w.StepIndex(), step + 1);
    const Wav after = w.Song();
    EXPECT_EQ(after.Frames(), 32000 - 8001);
    EXPECT_EQ(after.At(100, 0), Left(100)) << "nothing was silenced";
}

// A user's session of edits one after another on one song: cut a range, paste
// it further on, fade the start in, halve the volume, mix down to mono and
// resample; then undo all of it back to the song as opened and redo all of it.
// After every step the markers still sit on the audio they marked (the right
// channel holds each second's number) and every undo or redo gives back that
// step's audio and marks exactly.
TEST(MainWindowEdits, AUserSessionOfEditsUndoesAndRedoesWhole) {
    EditWindow w;
    w.OpenSong("song.wav", 2, 10.0);
    w.AddMarks();
    struct Stage {
        Wav song;
        std::string marks;
        std::string title;
        std::vector<std::int16_t> left, right;  // the waveform's peaks as scanned
    };
    std::vector<Stage> stages;
    auto keep = [&] {
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_TRUE(w.answers.empty());
        stages.push_back({w.Song(), w.Marks(), w.Title(), w.Chart().SongPeaks(0), w.Chart().SongPeaks(1)});
        EXPECT_FALSE(stages.back().left.empty());
    };
    // The second of the original song under each marker (stereo stages only).
    auto markedSeconds = [&] {
        std::vector<int> out;
        const Wav s = w.Song();
        for (int i = 0; i < w.SongMarks().Markers().GetCount(); ++i) {
            const int frame = static_cast<int>(w.SongMarks().Markers().GetMarker(i)->time * s.rate);
            out.push_back((s.At(frame, 1) - 500) / 1000);
        }
        return out;
    };
    keep();
    EXPECT_EQ(markedSeconds(), (std::vector<int>{1, 3, 6}));

    // Cut 2-4 s: the marker and loop inside go, the later ones move back with their audio.
    w.Select(2.0, 4.0, 3);
    w.Menu(2106);
    keep();
    EXPECT_EQ(stages.back().song.Frames(), 80000 - 16001);
    EXPECT_EQ(stages.back().marks, "m1.000 m4.000 l0.500-1.500 l3.000-6.000 ");
    EXPECT_EQ(markedSeconds(), (std::vector<int>{1, 6}));

    // Paste it back at 5 s, inside the last loop, which grows by the clip.
    w.SetPosition(5.0);
    w.answers.push_back(ChannelEdit({}));
    w.Menu(2108);
    keep();
    const Wav pasted = stages.back().song;
    ASSERT_EQ(pasted.Frames(), 80000);
    EXPECT_EQ(pasted.At(39999, 0), Left(56000));
    EXPECT_EQ(pasted.At(40000, 0), Left(16000));
    EXPECT_EQ(pasted.At(56000, 1), Right(32000));
    EXPECT_EQ(pasted.At(56001, 0), Left(56001));
    EXPECT_EQ(stages.back().marks, "m1.000 m4.000 l0.500-1.500 l3.000-8.000 ");
    EXPECT_EQ(markedSeconds(), (std::vector<int>{1, 6}));

    // Fade in the first second; the rest stays.
    w.Select(0.0, 1.0, 3);
    w.Menu(2113);
    keep();
    EXPECT_EQ(stages.back().song.At(0, 0), 0);
    EXPECT_EQ(stages.back().song.At(0, 1), 0);
    EXPECT_NEAR(stages.back().song.At(4000, 1), Right(4000) / 2, 2);
    EXPECT_EQ(stages.back().song.At(8001, 0), Left(8001));

    // Half the volume of the whole song.
    w.answers.push_back(Volume(4500));
    w.Menu(2112);
    keep();
    EXPECT_NEAR(stages.back().song.At(60000, 0), pasted.At(60000, 0) / 2, 1);
    EXPECT_NEAR(stages.back().song.At(60000, 1), pasted.At(60000, 1) / 2, 1);
    const Wav halved = stages.back().song;

    // Mixdown to mono: the two channels' average.
    w.Menu(2115);
    keep();
    ASSERT_EQ(stages.back().song.channels, 1);
    EXPECT_NEAR(stages.back().song.At(60000, 0), (halved.At(60000, 0) + halved.At(60000, 1)) / 2, 1);
    EXPECT_NE(stages.back().title.find("Mono"), std::string::npos) << stages.back().title;

    // Resample to 11,025 Hz: the same ten seconds and marks.
    w.Menu(2119);
    keep();
    EXPECT_EQ(stages.back().song.rate, 11025);
    EXPECT_NEAR(stages.back().song.Frames() / 11025.0, 10.0, 0.01);
    EXPECT_EQ(stages.back().marks, "m1.000 m4.000 l0.500-1.500 l3.000-8.000 ");

    auto expectStage = [&](std::size_t i) {
        SCOPED_TRACE("stage " + std::to_string(i));
        const Wav now = w.Song();
        EXPECT_EQ(now.rate, stages[i].song.rate);
        EXPECT_EQ(now.channels, stages[i].song.channels);
        EXPECT_TRUE(now.samples == stages[i].song.samples);
        EXPECT_EQ(w.Marks(), stages[i].marks);
        EXPECT_NEAR(w.dlg->Player()->GetLengthSeconds(), now.Frames() / double(now.rate), 0.001);
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        // Each step shows its own peaks again (kept beside its audio when it was left).
        EXPECT_EQ(w.Chart().SongPeaks(0), stages[i].left);
        EXPECT_EQ(w.Chart().SongPeaks(1), stages[i].right);
        EXPECT_TRUE(PeakFileMatches(w.dlg->SongPath(), now.channels, now.rate));
    };
    for (std::size_t i = stages.size() - 1; i > 0; --i) {
        w.dlg->OnCommand(1012);  // Undo
        expectStage(i - 1);
    }
    EXPECT_EQ(markedSeconds(), (std::vector<int>{1, 3, 6}));
    for (std::size_t i = 1; i < stages.size(); ++i) {
        w.dlg->OnCommand(1013);  // Redo
        expectStage(i);
    }
}

// After each command the chart shows exactly the peaks of a scan of the whole
// edited audio, and so again after undo and redo; an edit that moves the rest
// of the song by whole seconds reads none of it again (no second of scan shows).
TEST(MainWindowEdits, EditedPeaksMatchAFullScanOfEachStep) {
    auto fullScan = [](const std::string& path) {
        std::unique_ptr<vl4::audio::DecodeStream> s = vl4::audio::DecodeStream::Open(path);
        std::vector<std::int16_t> left, right;
        int count = 0;
        if (s) ScanAudioPeaks({}, s.get(), s->Info().channels, s->Info().sampleRate, &left, &right, &count);
        return std::pair{left, right};
    };
    struct Case {
        const char* name;
        double selStart, selEnd;  // -1: nothing highlighted
        int part;
        double position;
        const char* clip;  // pasted: "stereo" or "mono", else nullptr
        std::vector<std::function<int(QDialog*)>> answers;
        int command;
        bool rescansNothing;
    };
    const Case cases[] = {
        {"delete", 2.0, 4.0, 3, 5.0, nullptr, {}, 2109, false},
        {"delete whole seconds", 2.0, 3.9999, 3, 5.0, nullptr, {}, 2109, true},
        {"delete the left channel", 2.5, 4.0, 1, 5.0, nullptr, {Result(4300)}, 2109, false},
        {"silence", 2.5, 4.5, 3, 5.0, nullptr, {}, 2111, false},
        {"volume of the right channel", 2.5, 4.5, 2, 5.0, nullptr, {Volume(4500)}, 2112, false},
        {"volume of the whole song", -1, -1, 3, 5.0, nullptr, {Volume(4500)}, 2112, false},
        {"fade in", 2.5, 4.5, 3, 5.0, nullptr, {}, 2113, false},
        {"fade out", 0.0, 1.5, 3, 5.0, nullptr, {}, 2114, false},
        {"silence at the position", -1, -1, 3, 3.3, nullptr, {Silence("2", 1)}, 2110, false},
        {"silence at the end", -1, -1, 3, 5.0, nullptr, {Silence("2.0", 2)}, 2110, false},
        {"silence at the beginning", -1, -1, 3, 5.0, nullptr, {Silence("3", 0)}, 2110, false},
        {"paste", -1, -1, 3, 3.3, "stereo", {ChannelEdit({})}, 2108, false},
        {"paste one channel", -1, -1, 3, 3.3, "mono", {ChannelEdit({3201})}, 2108, false},
        {"paste one channel out of sync", -1, -1, 3, 3.3, "mono", {ChannelEdit({3202, 3207})}, 2108, false},
        {"mixdown", -1, -1, 3, 5.0, nullptr, {}, 2115, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditWindow w;
        w.dlg->show();
        w.OpenSong("song.wav", 2, 10.0);
        QCoreApplication::processEvents();
        if (c.clip) {
            const bool stereo = std::string(c.clip) == "stereo";
            const std::string path = w.root.File("audio/clip.wav");
            ASSERT_TRUE(WriteWav(path, kRate, stereo ? 2 : 1, 6123, SF_FORMAT_PCM_16,
                                 [](int i, int ch) { return static_cast<short>(ch == 0 ? i * 5 - 9000 : 7000 - i); }));
            SetClipboardText(CF_TEXT, "");
            SetClipboardText(CF_DSPTEXT, "VL4Copy: " + path);
        }
        const std::string before = w.dlg->SongPath();
        w.SetPosition(c.position);
        if (c.selStart >= 0) w.Select(c.selStart, c.selEnd, c.part);
        for (const auto& a : c.answers) w.answers.push_back(a);
        vl4::test::StatusLineRecorder status(*w.dlg);

        w.Menu(c.command);
        ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        ASSERT_TRUE(w.answers.empty());
        QCoreApplication::processEvents();
        const std::string after = w.dlg->SongPath();
        ASSERT_NE(after, before);
        const auto edited = fullScan(after), original = fullScan(before);
        ASSERT_FALSE(edited.first.empty());
        EXPECT_EQ(w.Chart().SongPeaks(0), edited.first);
        EXPECT_EQ(w.Chart().SongPeaks(1), edited.second);
        if (c.rescansNothing) {
            for (const std::string& text : status.shown)
                EXPECT_EQ(text.find("Scanning Peaks... 0:"), std::string::npos) << text;
        }

        w.dlg->OnCommand(1012);  // Undo
        ASSERT_EQ(w.dlg->SongPath(), before);
        EXPECT_EQ(w.Chart().SongPeaks(0), original.first);
        EXPECT_EQ(w.Chart().SongPeaks(1), original.second);
        w.dlg->OnCommand(1013);  // Redo
        ASSERT_EQ(w.dlg->SongPath(), after);
        EXPECT_EQ(w.Chart().SongPeaks(0), edited.first);
        EXPECT_EQ(w.Chart().SongPeaks(1), edited.second);
    }
}
