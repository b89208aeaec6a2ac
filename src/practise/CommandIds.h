#pragma once
// The main window's control and command ids, each named once. A click on a
// button or a menu choice arrives as its id, so a control that runs a command
// is named after the command (OnPlay); the others (texts, sliders, menus as a
// whole) are named after what they hold. The key-only commands of the shortcut
// table have no button or menu item and take ids of their own from 3900 up.
// The enum is unscoped so an id is an int wherever a window wants one.

namespace cmd {

enum ControlId : int {
    // The hidden button that holds the focus when no hovered button does.
    FocusButton = 1000,

    // Title bar.
    OnNewWindow = 1001,
    OnMinimize = 1002,
    OnMaximize = 1003,
    OnRestore = 1004,
    OnExit = 1005,
    TitleText = 1201,

    // Toolbar.
    OnFileButton = 1006,
    OnExportButton = 1007,
    OnStartFerrovane = 1008,
    OnRipCd = 1009,
    OnRecord = 1010,
    OnEditButton = 1011,
    Undo = 1012,
    Redo = 1013,
    OnFollowCentred = 1014,
    OnFollowPaged = 1015,
    OnAddMarker = 1016,
    OnToggleEq = 1017,
    OnShowLyrapane = 1018,
    OnSnifferButton = 1019,
    OnToggleVocalReduction = 1020,
    OnOptions = 1021,
    OnHelpButton = 1022,

    // Left of the chart: channels, play mode, tuning, note finder.
    OnLeftChannelSwitchOn = 1023,
    OnLeftChannelSwitchOff = 1024,
    OnRightChannelSwitchOn = 1025,
    OnRightChannelSwitchOff = 1026,
    OnSwitchToTranscribe = 1027,
    OnSwitchToPerformance = 1028,
    PerformanceLetter = 1029,  // "P"
    TranscribeLetter = 1030,   // "T"
    TuningText = 1705,
    OnNoteFinderOn = 1033,
    OnNoteFinderOff = 1034,

    // The chart and the song position.
    Chart = 1100,
    PositionSlider = 1101,
    PositionText = 1200,
    StatusText = 1202,

    // Transport, song repeat and volume.
    OnPlay = 1300,
    OnPause = 1301,
    OnStop = 1302,
    OnRepeatOn = 1303,
    OnRepeatOff = 1304,
    VolumeSlider = 1400,
    VolumeLabel = 1401,
    VolumeText = 1402,

    // Tempo.
    OnTempoDownOne = 1500,
    OnTempoDownCent = 1501,
    OnTempoUpCent = 1502,
    OnTempoUpOne = 1503,
    TempoText = 1504,
    TempoSlider = 1505,
    OnTempoPreset1 = 1506,
    OnTempoPreset2 = 1507,
    OnTempoPreset3 = 1508,
    OnTempoPreset4 = 1509,
    OnTempoPreset5 = 1510,
    OnTempoReset = 1511,

    // Zoom.
    ZoomText = 1600,
    ZoomSlider = 1601,
    OnZoomPreset05 = 1602,
    OnZoomPreset1 = 1603,
    OnZoomPreset5 = 1604,
    OnZoomPreset10 = 1605,
    OnZoomPreset50 = 1606,
    OnZoomAll = 1607,
    ZoomOut = 1608,

    // Pitch and formant.
    OnPitchDownOne = 1700,
    OnPitchDownCent = 1701,
    OnPitchUpCent = 1702,
    OnPitchUpOne = 1703,
    PitchText = 1704,
    PitchSlider = 1707,
    OnPitchSignNegative = 1708,
    OnPitchSignPositive = 1709,
    OnPitchInterval1 = 1710,
    OnPitchInterval2 = 1711,
    OnPitchInterval3 = 1712,
    OnPitchInterval4 = 1713,
    OnPitchInterval5 = 1714,
    OnPitchReset = 1715,
    OnFormantOn = 1031,
    OnFormantOff = 1032,

    // Loops.
    LoopControlsText = 1706,
    OnLoopControlsOn = 1800,
    OnLoopControlsOff = 1801,
    OnLoopCreateStart = 1802,
    OnLoopCreateEnd = 1803,
    OnLoopPrev = 1804,
    OnLoopNext = 1805,
    OnLoopPrevPrev = 1806,
    OnLoopNextNext = 1807,
    OnLoopEdit = 1808,
    OnLoopDelete = 1809,

    // FILE menu and the recent-files menu (right click on FILE).
    FileMenu = 2000,
    OnFileNewWindow = 2001,
    OnFileOpen = 2002,
    SaveProject = 2003,
    SaveProjectAs = 2004,
    OnFileClose = 2005,
    OnFileExit = 2006,
    RecentNone = 2010,  // the greyed item of an empty list
    RecentMenu = 2011,
    RecentMenuTitle = 2012,
    OnRecentFile1 = 2013,
    OnRecentFile2 = 2014,
    OnRecentFile3 = 2015,
    OnRecentFile4 = 2016,
    OnRecentFile5 = 2017,
    OnRecentFile6 = 2018,
    OnRecentFile7 = 2019,
    OnRecentFile8 = 2020,
    OnRecentFile9 = 2021,
    OnRecentFile10 = 2022,

    // EXPORT menu.
    ExportMenu = 2100,
    OnExportLoop = 2101,
    OnExportAllLoops = 2102,
    OnExportSong = 2103,
    OnPortableProject = 2104,

    // EDIT menu.
    EditMenu = 2105,
    EditCut = 2106,
    EditCopy = 2107,
    EditPaste = 2108,
    DeleteSelection = 2109,
    InsertSilence = 2110,
    SilenceSelection = 2111,
    ChangeVolume = 2112,
    FadeIn = 2113,
    FadeOut = 2114,
    MixdownToMono = 2115,
    MonoToLeftChannel = 2116,
    MonoToRightChannel = 2117,
    MonoToBothChannels = 2118,
    SampleRate11025 = 2119,
    SampleRate22050 = 2120,
    SampleRate44100 = 2121,
    SampleRate48000 = 2122,
    SampleRate88200 = 2123,
    SampleRate96000 = 2124,

    // The chart's menu of a loop or marker.
    ChartMenu = 2300,
    OnMenuEdit = 2301,
    OnMenuDelete = 2302,
    OnMenuDeleteAll = 2303,
    OnFontSize8 = 2304,
    OnFontSize10 = 2305,
    OnFontSize12 = 2306,
    OnFontSize14 = 2307,
    OnFontSize16 = 2308,

    // SNIFFER menu.
    SnifferMenu = 2400,
    OnToggleSnifferMain = 2401,
    OnToggleSnifferYouTube = 2402,

    // HELP menu.
    HelpMenu = 2500,
    OnQuickStartGuide = 2501,
    OnUserGuide = 2502,
    OnHelpTrainingVideos = 2503,
    OnHelpDesk = 2504,
    OnHelpAbout = 2508,

    // The quality menu (right click on the play-mode button).
    QualityMenu = 2600,
    QualityMenuTitle = 2601,
    OnQualityPreview = 2602,
    OnQualityGood = 2603,
    OnQualityBetter = 2604,
    OnQualityBest = 2605,

    // Key-only commands (no button or menu item).
    ToggleCaptureLog = 3900,    // Ctrl+Shift+L
    ClearSelection = 3901,      // Escape: selection cleared, one undo step
    NudgeBack = 3902,           // Left: 0.1 s back, wraps
    NudgeForward = 3903,        // Right: 0.1 s forward, wraps
    ZoomIn = 3904,              // Up
    DeleteAllLoops = 3905,      // Ctrl+Delete
    NudgeTargetBack = 3906,     // C
    NudgeTargetForward = 3907,  // V
    JumpToStart = 3908,         // H: to 0.0 s, the view follows
    AddMarkerKey = 3909,        // M: a step only when the marker was added
};

// Whether `id` lies in the run of ids from `first` to `last`.
constexpr bool InRange(int id, ControlId first, ControlId last) { return id >= first && id <= last; }

}  // namespace cmd
