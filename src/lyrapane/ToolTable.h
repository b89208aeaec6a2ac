#pragma once
// The page editor's command ids and what each tool places: the element a
// tool command creates before the placement starts.
#include <memory>

#include "lyrapane/pages/PageElement.h"

namespace pad {
// Main toolbar.
inline constexpr int kCmdShowMainProgram = 1002;
inline constexpr int kCmdToggleMusicBar = 1003;
inline constexpr int kCmdToggleTextBar = 1004;
inline constexpr int kCmdPrint = 1005;
inline constexpr int kCmdPrintPreview = 1006;
inline constexpr int kCmdPageSetup = 1007;
inline constexpr int kCmdUndo = 1008;
inline constexpr int kCmdRedo = 1009;
// Music toolbar.
inline constexpr int kCmdTextLine = 1102;
inline constexpr int kCmdStaff = 1103;
inline constexpr int kCmdClefMenu = 1104;
inline constexpr int kCmdTempoMenu = 1105;
inline constexpr int kCmdTimeSignatureMenu = 1106;
inline constexpr int kCmdAccidentalMenu = 1107;
inline constexpr int kCmdRepeatStart = 1108;
inline constexpr int kCmdRepeatEnd = 1109;
inline constexpr int kCmdBarLine = 1110;
inline constexpr int kCmdWholeNote = 1111;
inline constexpr int kCmd128thNote = 1118;
inline constexpr int kCmdDot = 1119;
inline constexpr int kCmdTriplet = 1120;
inline constexpr int kCmdSlur = 1121;
// Text toolbar.
inline constexpr int kCmdTextBlock = 1202;
inline constexpr int kCmdTabStaff = 1203;
inline constexpr int kCmdSymbolsMenu = 1204;
inline constexpr int kCmdLine = 1205;
// Drop-down menu items.
inline constexpr int kCmdGClef = 2001;
inline constexpr int kCmdFClef = 2002;
inline constexpr int kCmdTempoFirst = 2004;
inline constexpr int kCmdTempoLast = 2022;
inline constexpr int kCmdTimeFirst = 2024;
inline constexpr int kCmdTimeLast = 2044;
inline constexpr int kCmdFlat = 2046;
inline constexpr int kCmdSharp = 2047;
inline constexpr int kCmdNatural = 2048;
inline constexpr int kCmdSymbolsTitle = 2101;
inline constexpr int kCmdSymbolsCreate = 2102;
inline constexpr int kCmdSymbolsFirstFile = 2103;
inline constexpr int kCmdEditTextLine = 2201;
inline constexpr int kCmdPointSizeTitle = 2301;
inline constexpr int kCmdPointSizeFirst = 2302;
inline constexpr int kCmdPointSizeLast = 2318;
inline constexpr int kCmdInsertPageAtBeginning = 2401;
inline constexpr int kCmdInsertPageBefore = 2402;
inline constexpr int kCmdInsertPageAfter = 2403;
inline constexpr int kCmdInsertPageAtEnd = 2404;
inline constexpr int kCmdInsertPage = 8203;
inline constexpr int kCmdDeletePage = 8204;

inline constexpr int kTempoCount = 19;
extern const char* const kTempoNames[kTempoCount];
inline constexpr int kPointSizeCount = 17;
extern const int kTextBlockPointSizes[kPointSizeCount];
extern const char* const kTextBlockText;

// The element a tool command places (page 1, black, second point at (-1, -1)
// for two-point kinds), and whether the right button turns its stem; null for
// commands that place nothing. ctrlDown turns a note command into its rest.
std::unique_ptr<CPageElement> MakeToolElement(int command, bool ctrlDown, bool* stemToggle = nullptr);
// A text block as quick keypress text places it.
std::unique_ptr<CPageElement> MakeQuickTextBlock(char c);
}  // namespace pad
