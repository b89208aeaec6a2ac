// The pad page text: exact entries for every kind of element, write-read-write
// round trips, and text that is broken or hostile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"
#include "common/FileHelpers.h"
#include "lyrapane/pages/LyrapaneFileArray.h"
#include "platform/ui/MessageSink.h"

namespace {
// Builds page elements, has CLyrapaneFileArray write them as text and compares every byte, then
// feeds text back in and writes it again. Written text is the normal form: reading and rewriting
// it must change nothing, which is the check most tests here end on. In memory lines end in a
// plain newline, on disk in CRLF. Broken input is never an error for the reader; an entry is
// mended, held to bounds or dropped, and the table of cases pins down which.
CPagePoint P(int x, int y) {
    CPagePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Puts kind, index and page first and lets the rest default, while the constructor takes bold
// before everything else. Nearly all arguments are plain ints, so a swapped pair compiles without
// a word; check the order against the constructor when adding one.
std::unique_ptr<CPageElement> Make(int kind, int index, int page, std::vector<CPagePoint> pts, int pen = 1,
                                   int size = 0, int angle = 0, int bold = 0, int italic = 0, int underline = 0,
                                   std::uint32_t colour = 0, std::string text = {}) {
    return std::make_unique<CPageElement>(bold, kind, index, page, std::move(pts), pen, size, angle, italic,
                                          underline, colour, std::move(text));
}

// Reads into a fresh list and writes everything, page count line included. Whatever the reader
// dropped or mended therefore shows in the result.
std::string Reformat(std::string_view text) {
    CLyrapaneFileArray list;
    list.SetFromText(text);
    return list.FormatText(false);
}

// The element is made by a function because a unique_ptr cannot be copied out of a const table,
// and the test needs each element twice: once alone and once in the full list.
struct EntryCase {
    const char* name;
    std::unique_ptr<CPageElement> (*make)();
    const char* entry;
};

// Colours are padded to six hexadecimal digits but not cut: 0xff becomes 0x0000ff and 0x1234567
// keeps its seven. A pen width is written for vectors only, so the values given to other kinds
// leave no trace. CRLF inside a text block turns into plain newlines, and an empty block still has
// one empty line.
const EntryCase kEntries[] = {
    {"stamp", [] { return Make(pad::kStamp, 3, 2, {P(10, 20)}, 0); }, "lyrapane_bitmap 3 2 10 20\n"},
    {"staff", [] { return Make(pad::kVector, 0, 1, {P(0, 5), P(700, 45)}, 1); },
     "lyrapane_vector 0 1 0 5 700 45 1 0x000000\n"},
    {"default line", [] { return Make(pad::kVector, 1, 1, {P(5, 5), P(-1, -1)}, 2, 0, 0, 0, 0, 0, 0xc02020); },
     "lyrapane_vector 1 1 5 5 -1 -1 2 0xc02020\n"},
    {"slur", [] { return Make(pad::kVector, 2, 3, {P(300, 40), P(100, 40)}, 2, 0, 0, 0, 0, 0, 0x1f4fbf); },
     "lyrapane_vector 2 3 300 40 100 40 2 0x1f4fbf\n"},
    {"triplet", [] { return Make(pad::kVector, 3, 1, {P(-20, 0), P(80, 0)}); },
     "lyrapane_vector 3 1 -20 0 80 0 1 0x000000\n"},
    {"tablature", [] { return Make(pad::kVector, 4, 1, {P(0, 0), P(700, 70)}, 1, 0, 0, 0, 0, 0, 0x1234567); },
     "lyrapane_vector 4 1 0 0 700 70 1 0x1234567\n"},
    {"green text line", [] { return Make(pad::kTextLine, 1, 1, {P(5, 5)}, 1, 120, 0, 0, 0, 0, 0x00ff00, "100% legato"); },
     "lyrapane_textline 1 1 5 5 120 0 0 0 0 0x00ff00 \"100% legato\"\n"},
    {"styled turned text line",
     [] { return Make(pad::kTextLine, 2, 4, {P(50, 60)}, 1, 140, -450, 1, 1, 1, 0xabcdef, "  rit. %s %d  "); },
     "lyrapane_textline 2 4 50 60 140 -450 1 1 1 0xabcdef \"  rit. %s %d  \"\n"},
    // The symbol font keeps no angle or styles.
    {"symbol text line", [] { return Make(pad::kTextLine, 4, 1, {P(1, 2)}, 1, 300, 900, 1, 1, 1, 0, "ab"); },
     "lyrapane_textline 4 1 1 2 300 0 0 0 0 0x000000 \"ab\"\n"},
    {"text block",
     [] { return Make(pad::kTextBlock, 0, 1, {P(10, 20), P(310, 170)}, 1, 100, 0, 0, 0, 0, 0, "a\r\n\r\nb c\r\n;d"); },
     "lyrapane_textblockbegin 0 1 10 20 310 170 100 0x000000\na\n\nb c\n;d\nlyrapane_textblockend\n"},
    {"empty text block", [] { return Make(pad::kTextBlock, 3, 1, {P(1, 2), P(3, 4)}, 1, 90); },
     "lyrapane_textblockbegin 3 1 1 2 3 4 90 0x000000\n\nlyrapane_textblockend\n"},
    {"time signature", [] { return Make(pad::kTimeSignature, 20, 2, {P(40, 8)}, 0, 0, 0, 0, 0, 0, 0xff); },
     "lyrapane_timesignature 20 2 40 8 0x0000ff\n"},
    // Outside its table: kept and written, never drawn.
    {"stamp 40", [] { return Make(pad::kStamp, 40, 1, {P(1, 1)}, 0); }, "lyrapane_bitmap 40 1 1 1\n"},
};

TEST(PadText, EveryKindWritesItsEntryAndReadsBackToTheSameBytes) {
    for (const EntryCase& c : kEntries) {
        SCOPED_TRACE(c.name);
        CLyrapaneFileArray list;
        list.Add(c.make());
        // The highest page in the table is 4, so a count of 4 holds for every entry and reading
        // back does not raise it.
        list.SetPageCount(4);
        EXPECT_EQ(CLyrapaneFileArray::FormatElement(*list.GetAt(0)), c.entry);
        const std::string written = list.FormatText(false);
        EXPECT_EQ(written, std::string("lyrapane_pagecount 4\n\n") + c.entry);
        EXPECT_EQ(Reformat(written), written);
    }
    // All of them in one list, through a file on disk.
    vl4::test::TempFolder dir;
    CLyrapaneFileArray all;
    for (const EntryCase& c : kEntries) all.Add(c.make());
    all.SetPageCount(4);
    ASSERT_EQ(all.SaveToFile(nullptr, dir.File("pages.txt"), false), 1);
    const std::string disk = vl4::test::ReadFile(dir.File("pages.txt"));
    // The file must equal the in-memory text with only its line ends changed, so both forms carry
    // the same entries.
    EXPECT_EQ(disk, ToCrLf(all.FormatText(false)));
    CLyrapaneFileArray back;
    ASSERT_EQ(back.LoadFromFile(nullptr, dir.File("pages.txt")), 1);
    // The size is compared as well as the text, so that a lost element is reported as a plain
    // count.
    EXPECT_EQ(back.GetSize(), all.GetSize());
    EXPECT_EQ(back.FormatText(false), all.FormatText(false));
}

TEST(PadText, PageCountTwoAndOneStampOnDisk) {
    vl4::test::TempFolder dir;
    CLyrapaneFileArray list;
    list.SetPageCount(2);
    list.Add(Make(pad::kStamp, 3, 2, {P(10, 20)}, 0));
    ASSERT_EQ(list.SaveToFile(nullptr, dir.File("p.txt"), false), 1);
    EXPECT_EQ(vl4::test::ReadFile(dir.File("p.txt")), "lyrapane_pagecount 2\r\n\r\nlyrapane_bitmap 3 2 10 20\r\n");
    // Appending puts the pages after what the file holds.
    vl4::test::WriteFile(dir.File("project.vlp"), "master_pitch 0\r\n\r\n");
    // With the last argument true the existing lines stay byte for byte and the pages follow them;
    // with false, as above, the file holds the pages alone.
    ASSERT_EQ(list.SaveToFile(nullptr, dir.File("project.vlp"), true), 1);
    EXPECT_EQ(vl4::test::ReadFile(dir.File("project.vlp")),
              "master_pitch 0\r\n\r\nlyrapane_pagecount 2\r\n\r\nlyrapane_bitmap 3 2 10 20\r\n");
    // A folder that is not there makes the save return 0.
    EXPECT_EQ(list.SaveToFile(nullptr, dir.File("no/such/folder/p.txt"), false), 0);
}

// The page file is written beside its name in the shared temp folder: its
// temp file is a new one, never a name or a link someone else put there, and
// carries our pid so that a later start can tell a dead editor's leftover.
TEST(PadText, SavingNeverWritesThroughAPlantedTempName) {
    vl4::test::TempFolder dir;
    const std::string page = dir.File("pad.txt");
    const std::string victim = dir.File("victim.txt");
    vl4::test::WriteFile(victim, "keep me");
    // Plain ".part" and the first two names under this process's own mark are taken by links to
    // the victim. A save that opened one of them for writing would follow the link and overwrite
    // the victim's words.
    for (const std::string& planted : {page + ".part", page + PartFileMark() + "0", page + PartFileMark() + "1"})
        ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    CLyrapaneFileArray list;
    list.SetPageCount(1);
    list.Add(Make(pad::kStamp, 3, 1, {P(10, 20)}, 0));
    // The second save meets an existing page file and must replace it, again without touching a
    // planted name.
    for (int save = 0; save < 2; ++save) {
        ASSERT_EQ(list.SaveToFile(nullptr, page, false), 1);
        EXPECT_EQ(vl4::test::ReadFile(page), "lyrapane_pagecount 1\r\n\r\nlyrapane_bitmap 3 1 10 20\r\n");
        EXPECT_EQ(vl4::test::ReadFile(victim), "keep me");
    }
    std::vector<std::string> left;
    // The planted links are expected to remain and are left out; any other extra name would be a
    // temp file that the save forgot. Sorting is needed because a folder is listed in no fixed
    // order.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (!e.is_symlink()) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"pad.txt", "victim.txt"}));
}

TEST(PadText, ReaderTable) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    // A text line needs 12 tokens with its key, so one short is dropped, as is a vector with one
    // too many. Numbers are read up to the first character that does not fit: 12abc is 12, -3q is
    // -3, a lone ? is 0. Too large values stop at a bound: page count 9999, coordinate 1000000,
    // pen 1000, text size 10000. An element on page 5 raises a count of 2 to 5. A style flag of 7
    // reads as 0, not 1.
    const Case cases[] = {
        {"colour without 0x", "lyrapane_textline 0 1 5 5 120 0 0 0 0 00ff00 \"x\"",
         "lyrapane_pagecount 1\n\nlyrapane_textline 0 1 5 5 120 0 0 0 0 0x00ff00 \"x\"\n"},
        {"text line with 11 tokens", "lyrapane_textline 0 1 5 5 120 0 0 0 0x00ff00 \"x\"", "lyrapane_pagecount 1\n\n"},
        {"commented entry", "  ;lyrapane_bitmap 3 1 10 20\n; note", "lyrapane_pagecount 1\n\n"},
        {"key must match whole", "lyrapane_bitmapx 3 1 10 20\nLYRAPANE_BITMAP 3 1 10 20", "lyrapane_pagecount 1\n\n"},
        {"element past the page count", "lyrapane_pagecount 2\nlyrapane_bitmap 1 5 0 0",
         "lyrapane_pagecount 5\n\nlyrapane_bitmap 1 5 0 0\n"},
        {"last page-count line counts", "lyrapane_pagecount 7\nlyrapane_pagecount 3", "lyrapane_pagecount 3\n\n"},
        {"nothing at all", "", "lyrapane_pagecount 1\n\n"},
        {"stray CRs and tabs", "\r\n\tlyrapane_bitmap 2 1 7 8\r\r\n\r\nlyrapane_timesignature 4 1 1 1 ff\r",
         "lyrapane_pagecount 1\n\nlyrapane_bitmap 2 1 7 8\nlyrapane_timesignature 4 1 1 1 0x0000ff\n"},
        {"missing and extra tokens", "lyrapane_bitmap 2 1 7\nlyrapane_vector 1 1 0 0 5 5 1 0 9\nlyrapane_pagecount",
         "lyrapane_pagecount 1\n\n"},
        {"not numbers read as 0", "lyrapane_vector x 1 12abc -3q ? 5 - zz",
         "lyrapane_pagecount 1\n\nlyrapane_vector 0 1 12 -3 0 5 0 0x000000\n"},
        {"huge numbers are held to bounds",
         "lyrapane_pagecount 2147483647\nlyrapane_vector 99999999999 -99999999999 99999999999 -5 1 1 99999999999 fffffffffffff",
         "lyrapane_pagecount 9999\n\nlyrapane_vector 1000000000 -9999 1000000 -5 1 1 1000 0xffffffff\n"},
        {"huge text size", "lyrapane_textline 0 1 0 0 99999999 0 7 0 0 0 \"big\"",
         "lyrapane_pagecount 1\n\nlyrapane_textline 0 1 0 0 10000 0 0 0 0 0x000000 \"big\"\n"},
        {"empty text line is dropped", "lyrapane_textline 0 1 5 5 120 0 0 0 0 0 \"\"", "lyrapane_pagecount 1\n\n"},
        {"block lines are trimmed; project lines around",
         "master_pitch 0\nlyrapane_textblockbegin 0 1 0 0 9 9 100 0\n   a  \n\tzoom_level 5\nlyrapane_textblockend\nloop \"x\"",
         "lyrapane_pagecount 1\n\nlyrapane_textblockbegin 0 1 0 0 9 9 100 0x000000\na\nzoom_level 5\nlyrapane_textblockend\n"},
        {"block without its end takes the rest",
         "lyrapane_textblockbegin 0 1 0 0 9 9 100 0\na\nlyrapane_bitmap 1 1 1 1",
         "lyrapane_pagecount 1\n\nlyrapane_textblockbegin 0 1 0 0 9 9 100 0x000000\na\nlyrapane_bitmap 1 1 1 1\n"
         "lyrapane_textblockend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Reformat(c.text), c.expected);
        // The expected text is itself read and rewritten, so each row also proves that a mended
        // entry is stable and not mended again on the next save.
        EXPECT_EQ(Reformat(c.expected), c.expected);
    }
}

TEST(PadText, QuotesAndEndMarkersInTheUsersWordsReadBack) {
    CLyrapaneFileArray list;
    // A text line sits between double quotes on a single line, so quotes in it become single ones
    // and a newline becomes a space; this change is lasting.
    list.Add(Make(pad::kTextLine, 0, 1, {P(1, 1)}, 1, 120, 0, 0, 0, 0, 0, "say \"da capo\"\nnow"));
    // A block must come back unchanged even when a line of it looks like the end marker. The
    // variant with a backslash is there because a writer that marks such lines must keep the
    // user's own backslash apart from its mark.
    list.Add(Make(pad::kTextBlock, 0, 1, {P(1, 1), P(99, 99)}, 1, 100, 0, 0, 0, 0, 0,
                  "first\r\nlyrapane_textblockend\r\n\\lyrapane_textblockend\r\nlast"));
    list.Add(Make(pad::kStamp, 1, 1, {P(2, 2)}, 0));
    const std::string text = list.FormatText(false);
    EXPECT_NE(text.find("\"say 'da capo' now\""), std::string::npos) << text;
    CLyrapaneFileArray back;
    back.SetFromText(text);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back.GetAt(0)->text, "say 'da capo' now");
    EXPECT_EQ(back.GetAt(1)->text, "first\r\nlyrapane_textblockend\r\n\\lyrapane_textblockend\r\nlast");
    // A stamp after the block shows that the block closed at its true end; a block that misses its
    // end would take the stamp's line in as text.
    EXPECT_EQ(back.GetAt(2)->kind, pad::kStamp);
    EXPECT_EQ(back.FormatText(false), text);
}

// The numbers after the count are the shift in x and y, the pages to add and the selected state.
// The vector's page 2 becomes 4, x 10 becomes 110 and y 40 becomes 30.
TEST(PadText, ParseMovesSelectsAndOffsetsPages) {
    CLyrapaneFileArray list;
    int count = -1;
    list.ParseText("lyrapane_pagecount 3\nlyrapane_vector 1 2 10 20 30 40 1 0\nlyrapane_bitmap 0 1 5 6", &count, 100,
                   -10, 2, 1);
    // The count is the one the text states, not moved by the page offset. It started at -1, so a
    // parser that left it alone would be noticed.
    EXPECT_EQ(count, 3);
    ASSERT_EQ(list.GetSize(), 2);
    const CPageElement& v = *list.GetAt(0);
    EXPECT_EQ(v.page, 4);
    EXPECT_EQ(v.points[0].x, 110);
    EXPECT_EQ(v.points[1].y, 30);
    EXPECT_EQ(v.selected, 1);
    EXPECT_EQ(list.GetAt(1)->page, 3);
    // Only the selected entries, without a page-count line.
    list.GetAt(1)->selected = 0;
    // Writing only the selected entries uses the shifted values, so the second y is 20 less 10 on
    // the first point and 40 less 10 on the other.
    EXPECT_EQ(list.FormatText(true), "lyrapane_vector 1 4 110 10 130 30 1 0x000000\n");
}

TEST(PadText, LoadingReportsAFileThatCannotBeRead) {
    vl4::ui::ScriptedMessageSink messages;
    CLyrapaneFileArray list;
    list.Add(Make(pad::kStamp, 1, 1, {P(2, 2)}, 0));
    // A blank name fails quietly, while a named file that cannot be opened also brings up a
    // message; both return 0.
    EXPECT_EQ(list.LoadFromFile(nullptr, "  "), 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(list.LoadFromFile(nullptr, "/no/such/pages.vlp"), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "Can't Open Project File");
    EXPECT_EQ(messages.shown[0].text, "Could not open the Project File:\n\n\t/no/such/pages.vlp");
    // A failed load leaves the list as it was, so the user's pages are not lost to a wrong path.
    EXPECT_EQ(list.GetSize(), 1);
}
}  // namespace
