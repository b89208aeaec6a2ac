#pragma once
// Command ids of the main window: the ids of its buttons and menu items (a
// click or a menu choice arrives as that id), named after the handler that
// takes them, and the key-only commands of the shortcut table, which have no
// button or menu item and so take ids of their own from 3900 up.

namespace cmd {

// Transport and song repeat.
inline constexpr int OnPlay = 1300;
inline constexpr int OnPause = 1301;
inline constexpr int OnStop = 1302;
inline constexpr int OnRepeatOn = 1303;
inline constexpr int OnRepeatOff = 1304;

// View.
inline constexpr int OnMinimize = 1002;
inline constexpr int OnFollowCentred = 1014;
inline constexpr int OnFollowPaged = 1015;
inline constexpr int OnAddMarker = 1016;
inline constexpr int OnToggleEq = 1017;
inline constexpr int OnZoomPreset05 = 1602;
inline constexpr int OnZoomPreset1 = 1603;
inline constexpr int OnZoomPreset5 = 1604;
inline constexpr int OnZoomPreset10 = 1605;
inline constexpr int OnZoomPreset50 = 1606;
inline constexpr int OnZoomAll = 1607;
inline constexpr int ZoomOut = 1608;

// Sound controls.
inline constexpr int OnLeftChannelSwitchOn = 1023;
inline constexpr int OnLeftChannelSwitchOff = 1024;
inline constexpr int OnRightChannelSwitchOn = 1025;
inline constexpr int OnRightChannelSwitchOff = 1026;
inline constexpr int OnSwitchToTranscribe = 1027;
inline constexpr int OnSwitchToPerformance = 1028;
inline constexpr int OnFormantOn = 1031;
inline constexpr int OnFormantOff = 1032;
inline constexpr int OnTempoDownOne = 1500;
inline constexpr int OnTempoDownCent = 1501;
inline constexpr int OnTempoUpCent = 1502;
inline constexpr int OnTempoUpOne = 1503;
inline constexpr int OnTempoPreset1 = 1506;  // to 1510
inline constexpr int OnTempoPreset5 = 1510;
inline constexpr int OnTempoReset = 1511;
inline constexpr int OnPitchDownOne = 1700;
inline constexpr int OnPitchDownCent = 1701;
inline constexpr int OnPitchUpCent = 1702;
inline constexpr int OnPitchUpOne = 1703;
inline constexpr int OnPitchSignNegative = 1708;
inline constexpr int OnPitchSignPositive = 1709;
inline constexpr int OnPitchInterval1 = 1710;  // to 1714
inline constexpr int OnPitchInterval5 = 1714;
inline constexpr int OnPitchReset = 1715;
inline constexpr int OnQualityPreview = 2602;
inline constexpr int OnQualityGood = 2603;
inline constexpr int OnQualityBetter = 2604;
inline constexpr int OnQualityBest = 2605;

// Loops and markers.
inline constexpr int OnLoopControlsOn = 1800;
inline constexpr int OnLoopControlsOff = 1801;
inline constexpr int OnLoopCreateStart = 1802;
inline constexpr int OnLoopCreateEnd = 1803;
inline constexpr int OnLoopPrev = 1804;
inline constexpr int OnLoopNext = 1805;
inline constexpr int OnLoopPrevPrev = 1806;
inline constexpr int OnLoopNextNext = 1807;
inline constexpr int OnLoopEdit = 1808;
inline constexpr int OnLoopDelete = 1809;
inline constexpr int OnMenuEdit = 2301;
inline constexpr int OnMenuDelete = 2302;
inline constexpr int OnMenuDeleteAll = 2303;
inline constexpr int OnFontSize8 = 2304;  // to 2308 (8, 10, 12, 14, 16)
inline constexpr int OnFontSize16 = 2308;

// File and edit commands reached through the accelerator table.
inline constexpr int OnFileOpen = 2002;
inline constexpr int SaveProject = 2003;
inline constexpr int SaveProjectAs = 2004;
inline constexpr int Undo = 1012;
inline constexpr int Redo = 1013;
inline constexpr int EditCut = 2106;
inline constexpr int EditCopy = 2107;
inline constexpr int EditPaste = 2108;
inline constexpr int DeleteSelection = 2109;
inline constexpr int InsertSilence = 2110;
inline constexpr int SilenceSelection = 2111;
inline constexpr int ChangeVolume = 2112;
inline constexpr int FadeIn = 2113;
inline constexpr int FadeOut = 2114;

// Key-only commands (no button or menu item).
inline constexpr int ToggleCaptureLog = 3900;    // Ctrl+Shift+L
inline constexpr int ClearSelection = 3901;      // Escape: selection cleared, one undo step
inline constexpr int NudgeBack = 3902;           // Left: 0.1 s back, wraps
inline constexpr int NudgeForward = 3903;        // Right: 0.1 s forward, wraps
inline constexpr int ZoomIn = 3904;              // Up
inline constexpr int DeleteAllLoops = 3905;      // Ctrl+Delete
inline constexpr int NudgeTargetBack = 3906;     // C
inline constexpr int NudgeTargetForward = 3907;  // V
inline constexpr int JumpToStart = 3908;         // H: JumpToPosition (0.0, 3)
inline constexpr int AddMarkerKey = 3909;        // M: a step only when the marker was added

}  // namespace cmd
