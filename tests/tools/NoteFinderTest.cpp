// The note finder on a fake output device: the segment repeats sample-exact, plays
// once without Auto Repeat, and its positions are right for 16-bit, 24-bit and float files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QThread>
#include <cstring>
#include <sndfile.h>
#include <vector>

#include "TestSupport.h"
#include "platform/audio/FakeAudioDevice.h"
#include "tools/ToolControls.h"
#include "tools/VeltranoNoteFinderDlg.h"

using namespace vl4::test;
using namespace vl4::tools;

namespace {

// A stereo WAV whose left sample of frame i is (i % 30000) (in 16-bit units) and right is its negative,
// so every frame of the first 30000 can be recognised.
std::string WriteRamp(const std::string& path, int format, int frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    // Integers for the PCM formats (exact), floats in -1..1 for the float format.
    std::vector<int> ints;
    std::vector<float> floats;
    for (int i = 0; i < frames; ++i) {
        const int v = i % 30000;
        ints.push_back(v << 16);
        ints.push_back(-(v << 16));
        floats.push_back(v / 32768.0f);
        floats.push_back(-v / 32768.0f);
    }
    if (format == SF_FORMAT_FLOAT)
        sf_writef_float(f, floats.data(), frames);
    else
        sf_writef_int(f, ints.data(), frames);
    sf_close(f);
    return path;
}

int Sample16(float v) { return static_cast<int>(std::lround(v * 32768.0f)); }

struct NoteFinderFixture : ::testing::Test {
    vl4::audio::FakeAudioDevice device;
    TempFolder dir;
    void SetUp() override { ASSERT_EQ(device.Init({44100, 2, 64}), vl4::audio::AudioError::Ok); }
    void WaitLoaded(CVeltranoNoteFinderDlg& nf) {
        ASSERT_TRUE(vl4::test::WaitUntil([&] { return nf.Stream()->Loaded(); }));
    }
};

}  // namespace

TEST_F(NoteFinderFixture, ShowsTruncatedFramesOfStartAndDuration) {
    CVeltranoNoteFinderDlg nf(nullptr, &device);
    EXPECT_EQ(nf.windowTitle().toStdString(), "Note Finder");
    EXPECT_TRUE(nf.AutoRepeatBox()->isChecked());
    nf.SetSampleRate(44100);
    nf.SetStartTime(1.23456789);
    nf.SetDuration(0.5);
    EXPECT_EQ(nf.Box(4400)->text().toStdString(), "1.2345679");
    EXPECT_EQ(nf.Box(4401)->text().toStdString(), "54444");
    EXPECT_EQ(nf.Box(4402)->text().toStdString(), "0.5000000");
    EXPECT_EQ(nf.Box(4403)->text().toStdString(), "22050");
    EXPECT_EQ(nf.DurationSlider()->value(), 22050);
    EXPECT_EQ(nf.DurationSlider()->maximum(), 44100);
    nf.grab().save(QStringLiteral(VL4_TEST_BIN_DIR "/../note_finder.png"));
    // The slider: the duration follows each move.
    nf.DurationSlider()->setSliderPosition(441);
    nf.OnSliderNotify(kTbCodeThumbTrack);
    EXPECT_EQ(nf.DurationFrames(), 441);
    EXPECT_EQ(nf.Box(4402)->text().toStdString(), "0.0100000");
    // A file that cannot be opened: no stream, no message.
    EXPECT_EQ(nf.LoadFile(dir.File("missing.wav")), 0);
    EXPECT_EQ(nf.Stream(), nullptr);
}

TEST_F(NoteFinderFixture, SegmentRepeatsSampleExactForEveryFormat) {
    struct Case {
        const char* name;
        int format;
    };
    for (const Case c : {Case{"pcm16", SF_FORMAT_PCM_16}, Case{"pcm24", SF_FORMAT_PCM_24}, Case{"float", SF_FORMAT_FLOAT}}) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteRamp(dir.File(std::string(c.name) + ".wav"), c.format, 44100);
        CVeltranoNoteFinderDlg nf(nullptr, &device);
        nf.SetSampleRate(44100);
        nf.SetStartTime(0.25);  // frame 11025
        nf.SetDuration(0.01);   // 441 frames
        ASSERT_EQ(nf.LoadFile(path), 1);
        nf.Stream()->Pause();
        WaitLoaded(nf);
        nf.RestartLoop();
        device.ClearOutput();
        const std::vector<float> out = device.Advance(441 * 5);
        ASSERT_EQ(out.size(), 441u * 5 * 2);
        for (int rep = 0; rep < 5; ++rep) {
            SCOPED_TRACE(rep);
            const std::size_t first = static_cast<std::size_t>(rep) * 441 * 2;
            EXPECT_EQ(Sample16(out[first]), 11025);                  // the same first sample
            EXPECT_EQ(Sample16(out[first + 1]), -11025);
            EXPECT_EQ(Sample16(out[first + 440 * 2]), 11025 + 440);  // and the same last one
            for (int k = 0; k < 441; ++k) ASSERT_EQ(Sample16(out[first + 2 * k]), 11025 + k);
        }
    }
}

TEST_F(NoteFinderFixture, WithoutAutoRepeatTheSegmentPlaysOnceAndWaitsAtItsStart) {
    const std::string path = WriteRamp(dir.File("once.wav"), SF_FORMAT_PCM_16, 44100);
    CVeltranoNoteFinderDlg nf(nullptr, &device);
    nf.SetSampleRate(44100);
    nf.SetStartTime(0.5);
    nf.SetDuration(0.005);  // 220 frames
    ASSERT_EQ(nf.LoadFile(path), 1);
    nf.Stream()->Pause();
    WaitLoaded(nf);
    nf.AutoRepeatBox()->click();
    EXPECT_FALSE(nf.AutoRepeatBox()->isChecked());
    nf.RestartLoop();
    std::vector<float> out = device.Advance(600);
    EXPECT_EQ(Sample16(out[0]), 22050);
    EXPECT_EQ(Sample16(out[219 * 2]), 22050 + 219);
    EXPECT_EQ(Sample16(out[220 * 2]), 0);  // silence after one pass
    EXPECT_EQ(Sample16(out[599 * 2]), 0);
    EXPECT_EQ(nf.Stream()->PositionBytes(), 22050u * 4);  // waiting at its start

    // A new start plays it once again from there.
    nf.SetStartTime(0.1);
    out = device.Advance(300);
    EXPECT_EQ(Sample16(out[0]), 4410);
    EXPECT_EQ(Sample16(out[220 * 2]), 0);

    // Close without a handler frees the stream and hides the window.
    int closed = 0;
    nf.SetCloseHandler([&] { ++closed; });
    nf.reject();
    EXPECT_EQ(closed, 1);
}
