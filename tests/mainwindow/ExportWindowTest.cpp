// The EXPORT menu end to end: its loop label, the three commands' checks, the
// Save dialog with its copy-count panel, and the file a run leaves behind.
#include <algorithm>
#include <QAbstractButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

#include "FakeServices.h"
#include "ModalHand.h"
#include "StatusLineRecorder.h"
#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "common/ToolHelpers.h"
#include "encoders/OutputChoiceDlgs.h"
#include "mainwindow/ExportCopiesPanel.h"
#include "mainwindow/SongWindowAdapter.h"
#include "mainwindow/Veltrano4Dlg.h"
#include "platform/audio/DecodeStream.h"
#include "platform/sys/IniFile.h"
#include "widgets/DialogSink.h"
#include "platform/ui/MessageSink.h"
#include "practise/PlaybackRules.h"

using namespace vl4::mw;
using vl4::test::TempFolder;

namespace {

constexpr int kRate = 44100;

struct ExportWindow {
    TempFolder root;
    vl4::test::Fakes fakes;
    vl4::ui::ScriptedMessageSink messages;
    vl4::ui::ScriptedDialogSink dialogs;
    AppContext context;  // outlives the window
    std::unique_ptr<CVeltrano4Dlg> dlg;
    std::string audio, exports, tone;
    std::vector<std::string> menuTexts;
    std::vector<std::string> started;

    ExportWindow() {
        audio = root.File("audio");
        exports = root.File("exports");
        SetUpWindowFolders(root, context);
        std::filesystem::create_directories(exports);
        vl4::sys::WriteProfileString(kSettingsSection, "ExportFilePath", exports, context.settingsPath);
        MainWindowServices services = fakes.Services();
        services.songFiles = std::make_shared<vl4::test::SongFilesWithoutEditor>();
        dlg = std::make_unique<CVeltrano4Dlg>(context, -1, -1, nullptr, services);
        dlg->Seams().startProgram = [this](const QString& program, const QStringList& args) {
            started.push_back((program + "|" + args.join('|')).toStdString());
        };
        dlg->Seams().menuRunner = [this](QMenu* menu, int) {
            menuTexts.clear();
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) menuTexts.push_back(a->text().toStdString());
            return 0;
        };
        EXPECT_TRUE(dlg->OnInitDialog());
        QCoreApplication::processEvents();
    }

    // Opens a 3-second stereo 440 Hz tone at 0.3.
    void OpenTone() {
        tone = audio + "/tone.wav";
        ASSERT_TRUE(vl4::test::WriteStereoWav(tone, kRate, 3 * kRate, [](int i) {
            const float v = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * i / double(kRate)));
            return std::pair{v, v};
        }));
        dialogs.QueueAnswer(tone);
        dlg->OnCommand(2002);
        ASSERT_TRUE(messages.shown.empty()) << messages.shown[0].text;
        ASSERT_TRUE(dlg->Player()->IsOpen());
    }
    void AddLoop(double start, double end) {
        dlg->Rules()->LoopStartAt(start);
        ASSERT_TRUE(dlg->Rules()->LoopEndAt(end));
    }
    std::string Label() {
        dlg->OnCommand(1007);
        return menuTexts.empty() ? std::string() : menuTexts[0];
    }
    std::string Status() { return dlg->Label(1202)->Text().toStdString(); }
};

struct Wav {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    double Seconds() const { return channels ? double(samples.size()) / channels / rate : 0.0; }
};

Wav Read(const std::string& path) {
    Wav w;
    auto stream = vl4::audio::DecodeStream::Open(path, vl4::audio::SampleFormat::Float32);
    if (!stream) return w;
    w.rate = stream->Info().sampleRate;
    w.channels = stream->Info().channels;
    std::vector<float> block(8192);
    for (long n; (n = stream->GetData(block.data(), block.size() * sizeof(float))) > 0;)
        w.samples.insert(w.samples.end(), block.begin(), block.begin() + n / long(sizeof(float)));
    return w;
}

}  // namespace

// The label names the loop "Current Loop" would export, or "none"; the command
// refuses where the label says none, a deleted last-used loop included.
TEST(ExportWindow, CurrentLoopLabelAndChecks) {
    ExportWindow w;
    w.OpenTone();
    EXPECT_EQ(w.Label(), "Current Loop [none]");
    EXPECT_EQ(w.menuTexts,
              (std::vector<std::string>{"Current Loop [none]", "&All Loops", "Entire &Song", "Por&table Veltrano Project"}));
    w.dlg->OnCommand(2102);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].caption, "Export Loop");
    EXPECT_EQ(w.messages.shown[0].text, "No Loops have been defined.  Please create some Loops first, thanks.");
    w.messages.Clear();

    // One loop: it is the current loop wherever the play position is.
    w.AddLoop(0.5, 1.0);
    const std::string first = w.dlg->Marks().Loops().GetLoopName(0);
    w.dlg->Rules()->JumpToPosition(2.5, 0);
    EXPECT_EQ(w.Label(), "Current Loop [" + first + "]");

    // Two loops: the one at the position, else the last used one, else none.
    w.AddLoop(1.5, 2.0);
    const std::string second = w.dlg->Marks().Loops().GetLoopName(1);
    w.dlg->Rules()->JumpToPosition(1.75, 0);
    EXPECT_EQ(w.Label(), "Current Loop [" + second + "]");
    w.dlg->Rules()->JumpToPosition(2.5, 0);
    w.dlg->Rules()->SelectLoop(0);
    EXPECT_EQ(w.Label(), "Current Loop [" + first + "]");
    w.dlg->Rules()->SelectLoop(5);  // a loop deleted since
    EXPECT_EQ(w.Label(), "Current Loop [none]");
    w.dlg->OnCommand(2101);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text, "Please put the Position indicator between a Loop first, thanks.");
    EXPECT_EQ(w.dialogs.asked.size(), 1u);  // only the open dialog so far
}

// Entire Song with three copies, a slowed loop and the volume at half: the Save
// dialog as the user sees it, the file written, the status line, the next folder.
TEST(ExportWindow, EntireSongWithCopiesReachesTheFile) {
    ExportWindow w;
    w.OpenTone();
    w.AddLoop(1.0, 2.0);
    w.dlg->Marks().SetSettingsAt(1.5, CSongMarks::kUnchanged, 5000, nullptr, CSongMarks::kUnchanged);
    for (int i = 0; i < 5; ++i) QTest::keyClick(w.dlg->Control(1400), Qt::Key_PageDown);  // 100 % to 50 %
    ASSERT_EQ(static_cast<QSlider*>(w.dlg->Control(1400))->value(), 50);

    const std::string other = w.root.File("other folder");
    std::filesystem::create_directories(other);
    const std::string out = other + "/song copy.wav";
    w.dialogs.onAsk = [](const vl4::ui::FileDialogRequest& r) {
        auto* panel = dynamic_cast<CExportCopiesPanel*>(r.extraPanel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->Edit()->text(), "1");  // every dialog opens with one copy
        panel->Edit()->setText("3");
    };
    w.dialogs.QueueAnswer(out);
    w.dlg->show();
    QCoreApplication::processEvents();
    vl4::test::StatusLineRecorder status(*w.dlg);
    w.dlg->OnCommand(2103);
    ASSERT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
    // The worker's progress reached the status line while it ran, up to its last figure.
    const auto& shown = status.shown;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_GE(std::count_if(shown.begin(), shown.end(), [](const std::string& t) { return t.rfind("Export... ", 0) == 0; }),
              2);
    EXPECT_EQ(shown[shown.size() - 2], "Export... 100.0 %");
    EXPECT_EQ(shown.back(), "Export Complete.");
    const vl4::ui::FileDialogRequest& asked = w.dialogs.asked.back();
    EXPECT_EQ(asked.caption, "Export Song As...");
    EXPECT_EQ(asked.folder, w.exports);
    EXPECT_EQ(asked.filter, "WAV (*.wav);;MP3 (*.mp3);;AAC (*.aac);;MP4 (*.mp4);;M4A (*.m4a);;WMA (*.wma)");
    EXPECT_EQ(asked.defaultExtension, "wav");
    EXPECT_EQ(w.Status(), "Export Complete.");
    EXPECT_TRUE(w.dlg->isEnabled());

    // Each copy: 1 s + the loop's 1 s at half speed (2 s) + 1 s, less the last frame.
    const Wav wav = Read(out);
    ASSERT_EQ(wav.channels, 2);
    EXPECT_NEAR(wav.Seconds(), 3 * 4.0, 0.01);
    float peak = 0;
    for (std::size_t i = 0; i < std::size_t(kRate) * 2; ++i) peak = std::max(peak, std::fabs(wav.samples[i]));
    EXPECT_NEAR(peak, 0.15, 0.005);

    // The next dialog opens where this one ended, with one copy again; the
    // export's own file is no duplicate of the song.
    w.dialogs.onAsk = [](const vl4::ui::FileDialogRequest& r) {
        EXPECT_EQ(static_cast<CExportCopiesPanel*>(r.extraPanel)->Edit()->text(), "1");
    };
    w.dialogs.QueueAnswer(other + "/loops.wav");
    w.dlg->OnCommand(2102);
    EXPECT_EQ(w.dialogs.asked.back().caption, "Export All Loops As...");
    EXPECT_EQ(w.dialogs.asked.back().folder, other);
    EXPECT_NEAR(Read(other + "/loops.wav").Seconds(), 2.0, 0.01);
}

// In the desktop's dialog a name typed without an audio extension (a dot of its
// own included, "mix v1.2") takes the file type chosen there: that type's
// extension and writer (with its own question, the bitrate for WMA, the format
// for MP3), and the question before replacing names that file. A name typed
// with an audio extension keeps it and its type.
TEST(ExportWindow, ANameTypedWithoutExtensionTakesTheChosenType) {
    struct Case {
        const char* type;
        const char* typed;
        std::string written;   // the file the export makes; "" for none
        std::string question;  // the dialog's question about replacing; "" for none
    } cases[] = {
        {"WMA (*.wma)", "typetest", "typetest.wma", ""},
        {"MP3 (*.mp3)", "loop1", "", "loop1.mp3 already exists.\nDo you want to replace it?"},
        {"WAV (*.wav)", "plain", "plain.wav", ""},
        {"MP3 (*.mp3)", "mix v1.2", "mix v1.2.mp3", ""},
        {"WMA (*.wma)", "take 3.final", "take 3.final.wma", ""},
        {"MP3 (*.mp3)", "kept.wav", "kept.wav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ExportWindow w;
        w.OpenTone();
        // Both of these are left alone: the one asked about is answered No.
        vl4::test::WriteFile(w.exports + "/loop1.wav", "an older wav");
        vl4::test::WriteFile(w.exports + "/loop1.mp3", "an older mp3");
        std::vector<vl4::encode::OutputFormat> choices;
        vl4::encode::SetOutputChoiceHook([&](vl4::encode::WriterSettings& s) {
            choices.push_back(s.format);
            return true;
        });
        vl4::ui::SetDialogSink(nullptr);  // the real dialog; the scripted one comes back below
        std::string question;
        vl4::test::ModalHand hand;  // answers the dialog and its question
        hand.When<QFileDialog>([&](QFileDialog* dialog) {
            // A question, where one comes, is answered No; the step waits in vain where none does.
            hand.When<QMessageBox>([&](QMessageBox* box) {
                question = box->text().toStdString();
                hand.When<QFileDialog>([](QFileDialog* d) { d->reject(); });
                box->button(QMessageBox::No)->click();
            });
            vl4::test::ChooseFileType(dialog, c.type);
            vl4::test::TypeFileName(dialog, c.typed);
            vl4::test::PressSave(dialog);
        });
        w.dlg->OnCommand(2103);
        vl4::ui::SetDialogSink(&w.dialogs);
        vl4::encode::SetOutputChoiceHook({});

        EXPECT_EQ(question, c.question);
        EXPECT_TRUE(w.messages.shown.empty()) << w.messages.shown[0].text;
        EXPECT_EQ(vl4::test::ReadFile(w.exports + "/loop1.wav"), "an older wav");
        EXPECT_EQ(vl4::test::ReadFile(w.exports + "/loop1.mp3"), "an older mp3");
        if (c.written != c.typed) EXPECT_FALSE(std::filesystem::exists(w.exports + "/" + c.typed));
        if (c.written.empty()) {
            EXPECT_TRUE(choices.empty());
            continue;
        }
        const std::string out = w.exports + "/" + c.written;
        EXPECT_NEAR(Read(out).Seconds(), 3.0, 0.05);
        if (c.written.ends_with(".wma")) {
            EXPECT_EQ(choices, std::vector{vl4::encode::OutputFormat::Wma});  // the bitrate was asked for
            // An ASF file, not WAV data under another name.
            EXPECT_EQ(vl4::test::ReadFile(out).substr(0, 4), std::string("\x30\x26\xB2\x75"));
        } else if (c.written.ends_with(".mp3")) {
            EXPECT_EQ(choices, std::vector{vl4::encode::OutputFormat::Mp3});
            // MPEG audio frames, not WAV data under another name.
            const std::string head = vl4::test::ReadFile(out).substr(0, 3);
            EXPECT_TRUE(head == "ID3" || (head.size() == 3 && static_cast<unsigned char>(head[0]) == 0xFF)) << head;
        } else {
            EXPECT_TRUE(choices.empty());
            EXPECT_EQ(vl4::test::ReadFile(out).substr(0, 4), "RIFF");
        }
    }
}

// A name that is the song's own in another case is refused and asked again with
// that name; Cancel then ends the command with nothing written.
TEST(ExportWindow, TheSongsOwnNameIsRefused) {
    ExportWindow w;
    w.OpenTone();
    // The song's audio file in the workspace, in other letters.
    QString audioPath = QString::fromStdString(w.dlg->Files().Paths().GetAudioPath());
    ASSERT_FALSE(audioPath.isEmpty());
    const std::string upper = (audioPath.section('/', 0, -2) + "/" + audioPath.section('/', -1).toUpper()).toStdString();
    w.dialogs.QueueAnswer(upper);
    w.dlg->OnCommand(2103);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].caption, "Duplicate File Name");
    EXPECT_EQ(w.messages.shown[0].text,
              "The Destination File Name is the same as the Source File Name.  Please use a different File Name, "
              "thanks.");
    ASSERT_EQ(w.dialogs.asked.size(), 3u);  // open, refused, asked again
    EXPECT_EQ(w.dialogs.asked[2].fileName, upper);
    EXPECT_FALSE(FileExists(upper));
    EXPECT_NE(w.Status(), "Export Complete.");
}

// A destination that cannot be written: the writer's message, "Export failed.",
// and no file, not even a partial one.
TEST(ExportWindow, AFailedExportSaysSoAndLeavesNothing) {
    ExportWindow w;
    w.OpenTone();
    // A "folder" that is a file.
    const std::string locked = w.root.File("not a folder");
    vl4::test::WriteFile(locked, "x");
    w.dialogs.QueueAnswer(locked + "/out.wav");
    w.dlg->OnCommand(2103);
    ASSERT_EQ(w.messages.shown.size(), 1u);
    EXPECT_EQ(w.messages.shown[0].text,
              "Can't create the output file:\n\n   " + locked + "/out.wav\n\nCould it be opened with another program?");
    EXPECT_EQ(w.Status(), "Export failed.");
    EXPECT_EQ(vl4::test::ReadFile(locked), "x");
    EXPECT_TRUE(w.dlg->isEnabled());
}

// The converter button starts the batch converter from the program's folder, without arguments.
TEST(ExportWindow, ConverterButtonStartsFerrovane) {
    ExportWindow w;
    w.context.programFolder = "/opt/veltrano";
    w.dlg->OnCommand(1008);
    w.dlg->OnCommand(1008);
    EXPECT_EQ(w.started, (std::vector<std::string>{"/opt/veltrano/Ferrovane|", "/opt/veltrano/Ferrovane|"}));
}

// Every change of the copy count's text is checked: out of range, empty or letters
// beep and bring the last accepted value back, selected.
TEST(ExportCopiesPanel, AcceptsOneToAHundredOnly) {
    vl4::ui::ScriptedMessageSink messages;
    int copies = 42;
    CExportCopiesPanel panel(&copies);
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(panel.Edit()->text(), "1");
    struct Case {
        const char* typed;
        int copies;
        bool beeps;
    };
    const Case cases[] = {{"7", 7, false}, {"100", 100, false}, {"0", 100, true},  {"101", 100, true},
                          {"", 100, true}, {"ab", 100, true},   {"12x", 12, false}, {"1", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.Clear();
        panel.Edit()->setText(c.typed);
        EXPECT_EQ(copies, c.copies);
        EXPECT_EQ(messages.beeps.size(), c.beeps ? 1u : 0u);
        if (c.beeps) {
            EXPECT_EQ(panel.Edit()->text().toStdString(), std::to_string(c.copies));
            EXPECT_EQ(panel.Edit()->selectedText(), panel.Edit()->text());
        }
    }
    // Typing over the selection after a refusal.
    panel.Edit()->setText("x");
    QTest::keyClicks(panel.Edit(), "25");
    EXPECT_EQ(copies, 25);
}
