// The bitrate and MP3 format dialogs, as a user would answer them.
#include <gtest/gtest.h>

#include <QComboBox>

#include "aacenc/AacQualityTable.h"
#include "encoders/OutputChoiceDlgs.h"
#include "encoders/WmaWriter.h"

namespace {
QStringList Rows(QComboBox* box) {
    QStringList rows;
    for (int i = 0; i < box->count(); ++i) rows << box->itemText(i);
    return rows;
}
}  // namespace

TEST(BitrateDlg, ListsTheRowsOfEachModeAndOkTakesTheSelectedOne) {
    // AAC mode reports the bitrate in kbps and pairs it with that row's encoder options, so row
    // 218 must bring "-q 130 -c 22000" with it.
    VeltranoBitrateDlg aac(VeltranoBitrateDlg::kModeAac, nullptr);
    EXPECT_EQ(aac.windowTitle(), "Bitrate");
    EXPECT_EQ(Rows(aac.Combo()), QStringList({"218 kbps", "194 kbps", "158 kbps", "129 kbps", "103 kbps", "79 kbps",
                                              "62 kbps"}));
    aac.accept();  // untouched: the first row
    EXPECT_EQ(aac.bitrate, 218);
    EXPECT_STREQ(aac.aacOptions, "-q 130 -c 22000 --mpeg-vers 4");
    EXPECT_EQ(aac.confirmed, 1);

    VeltranoBitrateDlg wma(VeltranoBitrateDlg::kModeWma, nullptr);
    EXPECT_EQ(Rows(wma.Combo()), QStringList({"320 kbps", "256 kbps", "192 kbps", "160 kbps", "128 kbps", "96 kbps",
                                              "80 kbps", "64 kbps", "48 kbps", "32 kbps"}));
    // In WMA mode the result is in bits per second, so "128 kbps" becomes 128000, and the AAC
    // options stay null.
    wma.Combo()->setCurrentIndex(wma.Combo()->findText("128 kbps"));
    wma.accept();
    EXPECT_EQ(wma.bitrate, 128000);
    EXPECT_EQ(wma.aacOptions, nullptr);

    // The selection is moved before the dialog is rejected: a changed row alone must not reach the
    // result fields.
    VeltranoBitrateDlg cancelled(VeltranoBitrateDlg::kModeAac, nullptr);
    cancelled.Combo()->setCurrentIndex(3);
    cancelled.reject();
    EXPECT_EQ(cancelled.bitrate, 0);
    EXPECT_EQ(cancelled.aacOptions, nullptr);
    EXPECT_EQ(cancelled.confirmed, 0);
}

TEST(Mp3FormatDlg, OffersTheSongsRateAndChannelsFirst) {
    CMp3FormatDlg stereo(2, 48000, nullptr);
    EXPECT_EQ(stereo.BitrateBox()->currentText(), "192 kbps");
    EXPECT_EQ(stereo.RateBox()->currentText(), "48000 Hz");
    EXPECT_EQ(Rows(stereo.ChannelBox()), QStringList({"Stereo", "Mono"}));
    stereo.BitrateBox()->setCurrentIndex(stereo.BitrateBox()->findText("128 kbps"));
    stereo.accept();
    EXPECT_EQ(stereo.settings.kbps, 128);
    EXPECT_EQ(stereo.settings.sampleRate, 48000);
    EXPECT_EQ(stereo.settings.channels, 2);

    // A mono song gets no Stereo row, so the channel list shrinks to one entry.
    CMp3FormatDlg mono(1, 96000, nullptr);  // no MP3 rate: 44,100 Hz
    EXPECT_EQ(mono.RateBox()->currentText(), "44100 Hz");
    EXPECT_EQ(Rows(mono.ChannelBox()), QStringList({"Mono"}));
}

TEST(ChooseWriterSettings, AsksOnlyForCompressedFormatsAndADeclineStops) {
    int asked = 0;
    // The hook answers in place of the dialogs. Returning false counts as a decline, which it does
    // for WMA alone.
    vl4::encode::SetOutputChoiceHook([&](vl4::encode::WriterSettings& s) {
        ++asked;
        return s.format != vl4::encode::OutputFormat::Wma;
    });
    vl4::encode::WriterSettings s;
    // With the default format the call succeeds without consulting the hook.
    EXPECT_TRUE(vl4::encode::ChooseWriterSettings(nullptr, 2, 44100, "/opt/faac", s));
    EXPECT_EQ(asked, 0);
    s.format = vl4::encode::OutputFormat::Mp4;
    EXPECT_TRUE(vl4::encode::ChooseWriterSettings(nullptr, 2, 44100, "/opt/faac", s));
    EXPECT_EQ(s.aac.encoderPath, "/opt/faac");
    EXPECT_TRUE(s.aac.mp4Container);
    s.format = vl4::encode::OutputFormat::Wma;
    EXPECT_FALSE(vl4::encode::ChooseWriterSettings(nullptr, 2, 44100, "/opt/faac", s));
    // One call for MP4 and one for WMA. The declined WMA question still counts as asked.
    EXPECT_EQ(asked, 2);
    // The hook outlives the calls above and its lambda refers to the local `asked`, so it has to
    // be cleared before this test returns.
    vl4::encode::SetOutputChoiceHook({});
}
