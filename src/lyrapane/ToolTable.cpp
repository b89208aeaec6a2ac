/*
 * Turns a tool command into a new page element for the placement to start from. MakeToolElement
 * handles fixed commands in a switch and the tempo, time signature and note commands as id ranges,
 * where the distance from the first id picks the name or stamp. Both public makers build through
 * Make, so their elements share the same page, colour and starting points.
 */
#include "lyrapane/ToolTable.h"

namespace pad {

// The order follows the command ids from kCmdTempoFirst: id 2017 is 13 past 2004 and gives
// "Allegro".
const char* const kTempoNames[kTempoCount] = {
    "Larghissimo", "Grave",      "Lento",      "Largo",   "Larghetto", "Adagio",     "Adagietto",
    "Andante Moderato", "Andante", "Andantino", "Moderato", "Allegretto", "Allegro Moderato", "Allegro",
    "Vivace",      "Vivacissimo", "Allegrissimo", "Presto", "Prestissimo"};
const int kTextBlockPointSizes[kPointSizeCount] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36};
const char* const kTextBlockText = "Text Block:\r\n\r\nSet the size with the Mouse.\r\nDouble-click to Edit.";

namespace {
constexpr int kTimesFont = 1;
constexpr int kCourierFont = 3;

// Needs a pointCount of at least 1. The zeros in the constructor call are bold, then angle,
// italic, underline and the colour black.
std::unique_ptr<CPageElement> Make(int kind, int index, int pointCount, int penWidth, int size, std::string text) {
    std::vector<CPagePoint> points(static_cast<std::size_t>(pointCount));
    if (pointCount > 1) points[1] = {-1, -1, 0, 0};
    return std::make_unique<CPageElement>(0, kind, index, 1, std::move(points), penWidth, size, 0, 0, 0, 0u,
                                          std::move(text));
}
std::unique_ptr<CPageElement> Stamp(int index) { return Make(kStamp, index, 1, 0, 0, {}); }
std::unique_ptr<CPageElement> MakeShape(int shape) { return Make(kVector, shape, 2, 1, 0, {}); }
}  // namespace

std::unique_ptr<CPageElement> MakeToolElement(int command, bool ctrlDown, bool* stemToggle) {
    // Cleared first, so that each return below leaves a definite answer; only a note placed
    // without Ctrl sets it.
    if (stemToggle) *stemToggle = false;
    switch (command) {
        case kCmdStaff: return MakeShape(kStaff);
        case kCmdLine: return MakeShape(kLine);
        case kCmdSlur: return MakeShape(kSlur);
        case kCmdTriplet: return MakeShape(kTriplet);
        case kCmdTabStaff: return MakeShape(kTablature);
        case kCmdTextBlock: return Make(kTextBlock, kCourierFont, 2, 1, 120, kTextBlockText);
        case kCmdGClef: return Stamp(2);
        case kCmdFClef: return Stamp(3);
        case kCmdFlat: return Stamp(5);
        case kCmdSharp: return Stamp(4);
        case kCmdNatural: return Stamp(6);
        case kCmdRepeatStart: return Stamp(7);
        case kCmdRepeatEnd: return Stamp(8);
        case kCmdBarLine: return Stamp(9);
        case kCmdDot: return Stamp(10);
        default: break;
    }
    if (command >= kCmdTempoFirst && command <= kCmdTempoLast)
        return Make(kTextLine, kTimesFont, 1, 1, 160, kTempoNames[command - kCmdTempoFirst]);
    // The first two time signatures are ready-made stamps; the others are elements of their own
    // kind, with the distance from kCmdTimeFirst, 2 to 20, as index.
    if (command == kCmdTimeFirst) return Stamp(0);
    if (command == kCmdTimeFirst + 1) return Stamp(1);
    if (command > kCmdTimeFirst + 1 && command <= kCmdTimeLast)
        return Make(kTimeSignature, command - kCmdTimeFirst, 1, 0, 0, {});
    if (command >= kCmdWholeNote && command <= kCmd128thNote) {
        // For the quarter note k is 2: stamp 19 is the note with its stem up, stamp 21 its rest,
        // which has no stem to turn.
        const int k = command - kCmdWholeNote;
        if (ctrlDown) return Stamp(15 + 3 * k);
        if (stemToggle) *stemToggle = true;
        return Stamp(13 + 3 * k);
    }
    return nullptr;
}

std::unique_ptr<CPageElement> MakeQuickTextBlock(char c) {
    return Make(kTextBlock, kCourierFont, 2, 1, 120, std::string(1, c));
}

}  // namespace pad
