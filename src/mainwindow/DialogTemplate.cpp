#include "mainwindow/DialogTemplate.h"

namespace vl4::mw {

namespace {
constexpr ItemKind B = ItemKind::BitmapButton;
constexpr ItemKind S = ItemKind::CustomStatic;
constexpr ItemKind T = ItemKind::Slider;

constexpr TemplateItem kItems101[] = {
    {1000, ItemKind::Button, "HF", 5, 47, 14, 13, false, true},
    {1001, B, "BITMAP_NEWINSTANCE", 556, 3, 11, 10, true, true},
    {1002, B, "BITMAP_MINIMIZE", 574, 3, 11, 10, true, true},
    {1003, B, "BITMAP_MAXIMIZE", 591, 3, 11, 10, true, true},
    {1004, B, "BITMAP_RESTORE", 591, 3, 11, 10, false, true},
    {1005, B, "BITMAP_EXIT", 607, 3, 11, 10, true, true},
    {1006, B, "BITMAP_FILE", 53, 18, 18, 14, true, true},
    {1007, B, "BITMAP_EXPORT", 88, 18, 18, 14, true, true},
    {1008, B, "BITMAP_CONVERTFILES", 123, 18, 18, 14, true, true},
    {1009, B, "BITMAP_RIP", 158, 18, 18, 14, true, true},
    {1010, B, "BITMAP_RECORD", 193, 18, 18, 14, true, true},
    {1011, B, "BITMAP_EDIT", 228, 18, 18, 14, true, true},
    {1012, B, "BITMAP_UNDO", 263, 18, 18, 14, true, true},
    {1013, B, "BITMAP_REDO", 298, 18, 18, 14, true, true},
    {1014, B, "BITMAP_DISPLAYMODE1", 333, 18, 18, 14, true, true},
    {1015, B, "BITMAP_DISPLAYMODE2", 333, 18, 18, 14, false, true},
    {1016, B, "BITMAP_ADDMARKER", 368, 18, 18, 14, true, true},
    {1017, B, "BITMAP_TOGGLEEQ", 403, 18, 18, 14, true, true},
    {1018, B, "BITMAP_LYRAPANE", 438, 18, 18, 14, true, true},
    {1019, B, "BITMAP_SNIFFER", 473, 18, 18, 14, true, true},
    {1020, B, "BITMAP_VOCALREDUCTION", 508, 18, 18, 14, true, true},
    {1021, B, "BITMAP_OPTIONS", 543, 18, 18, 14, true, true},
    {1022, B, "BITMAP_HELP", 578, 18, 18, 14, true, true},
    {1023, B, "BITMAP_LEFTCHANNEL1", 9, 91, 19, 16, false, true},
    {1024, B, "BITMAP_LEFTCHANNEL2", 9, 91, 19, 16, true, true},
    {1025, B, "BITMAP_RIGHTCHANNEL1", 9, 144, 19, 16, false, true},
    {1026, B, "BITMAP_RIGHTCHANNEL2", 9, 144, 19, 16, true, true},
    {1100, ItemKind::Chart, "ChartCtrl Stereo", 52, 56, 559, 145, true, true},
    {1027, B, "BITMAP_PERFORMANCE", 11, 210, 14, 12, true, true},
    {1028, B, "BITMAP_TRANSCRIBE", 11, 210, 14, 12, false, true},
    {1029, S, "P", 14, 227, 10, 8, true, true},
    {1030, S, "T", 32, 227, 10, 8, true, true},
    {1031, B, "BITMAP_FORMANTOFF", 403, 284, 14, 7, true, true},
    {1032, B, "BITMAP_FORMANTON", 403, 284, 14, 7, false, true},
    {1033, B, "BITMAP_NOTEFINDER1", 14, 266, 19, 18, false, false},
    {1034, B, "BITMAP_NOTEFINDER2", 14, 266, 19, 18, false, false},
    {1101, T, "", 65, 203, 533, 17, true, true},
    {1202, S, "Idle", 506, 229, 99, 11, true, true},
    {1201, S, "VL4", 5, 3, 539, 11, true, true},
    {1300, B, "BITMAP_PLAY", 222, 228, 31, 30, true, true},
    {1301, B, "BITMAP_PAUSE", 186, 238, 31, 30, true, true},
    {1302, B, "BITMAP_STOP", 266, 238, 31, 30, true, true},
    {1303, B, "BITMAP_REPEAT1", 304, 249, 19, 18, true, true},
    {1304, B, "BITMAP_REPEAT2", 304, 249, 19, 18, false, true},
    {1400, T, "", 333, 252, 119, 16, true, true},
    {1401, S, "Volume1", 339, 241, 41, 8, true, true},
    {1402, S, "Volume2", 404, 241, 41, 8, true, true},
    {1200, S, "Position", 462, 251, 145, 15, true, true},
    {1503, B, "BITMAP_TEMPOUPONE", 59, 284, 9, 8, true, true},
    {1502, B, "BITMAP_TEMPOUPCENT", 59, 296, 9, 8, true, true},
    {1501, B, "BITMAP_TEMPODNCENT", 59, 308, 9, 8, true, true},
    {1500, B, "BITMAP_TEMPODNONE", 59, 320, 9, 8, true, true},
    {1504, S, "Tempo:", 79, 285, 77, 8, true, true},
    {1505, T, "", 69, 298, 99, 15, true, true},
    {1506, B, "BITMAP_TEMPO1", 77, 315, 15, 12, true, true},
    {1507, B, "BITMAP_TEMPO2", 94, 315, 15, 12, true, true},
    {1508, B, "BITMAP_TEMPO3", 111, 315, 15, 12, true, true},
    {1509, B, "BITMAP_TEMPO4", 127, 315, 15, 12, true, true},
    {1510, B, "BITMAP_TEMPO5", 143, 315, 15, 12, true, true},
    {1511, B, "BITMAP_TEMPORESET", 167, 316, 12, 11, true, true},
    {1600, S, "Zoom", 199, 285, 71, 8, true, true},
    {1601, T, "", 189, 298, 117, 15, true, true},
    {1602, B, "BITMAP_ZOOMHALF", 197, 315, 15, 12, true, true},
    {1603, B, "BITMAP_ZOOM1", 213, 315, 15, 12, true, true},
    {1604, B, "BITMAP_ZOOM5", 230, 315, 15, 12, true, true},
    {1605, B, "BITMAP_ZOOM10", 247, 315, 15, 12, true, true},
    {1606, B, "BITMAP_ZOOM50", 264, 315, 15, 12, true, true},
    {1607, B, "BITMAP_ZOOMALL", 282, 315, 15, 12, true, true},
    {1608, B, "BITMAP_ZOOMOUT", 290, 283, 15, 12, true, true},
    {1703, B, "BITMAP_TEMPOUPONE", 313, 284, 9, 8, true, true},
    {1702, B, "BITMAP_TEMPOUPCENT", 313, 296, 9, 8, true, true},
    {1701, B, "BITMAP_TEMPODNCENT", 313, 308, 9, 8, true, true},
    {1700, B, "BITMAP_TEMPODNONE", 313, 320, 9, 8, true, true},
    {1704, S, "Pitch", 336, 285, 48, 9, true, true},
    {1705, S, "Tuning: 440", 9, 241, 40, 9, true, true},
    {1707, T, "", 323, 298, 117, 15, true, true},
    {1708, B, "BITMAP_PITCHPOS", 330, 315, 15, 12, true, true},
    {1710, B, "BITMAP_PITCH2ND", 347, 315, 15, 12, true, true},
    {1711, B, "BITMAP_PITCH3RD", 365, 315, 15, 12, true, true},
    {1712, B, "BITMAP_PITCH4TH", 382, 315, 15, 12, true, true},
    {1713, B, "BITMAP_PITCH5TH", 399, 315, 15, 12, true, true},
    {1714, B, "BITMAP_PITCHOCT", 417, 315, 15, 12, true, true},
    {1715, B, "BITMAP_PITCHRESET", 438, 316, 12, 11, true, true},
    {1709, B, "BITMAP_PITCHNEG", 330, 315, 15, 12, false, true},
    {1706, S, "Loop Controls: OFF", 469, 285, 74, 9, true, true},
    {1800, B, "BITMAP_MLOOPBYPASSON", 570, 284, 14, 7, false, true},
    {1801, B, "BITMAP_MLOOPBYPASSOFF", 570, 284, 14, 7, true, true},
    {1802, B, "BITMAP_LOOPCREATESTART", 463, 299, 15, 12, true, true},
    {1803, B, "BITMAP_LOOPCREATEEND", 463, 316, 15, 11, true, true},
    {1804, B, "BITMAP_LOOPPREV", 512, 298, 15, 12, true, true},
    {1805, B, "BITMAP_LOOPNEXT", 535, 298, 15, 12, true, true},
    {1806, B, "BITMAP_LOOPPREVPREV", 512, 315, 15, 12, true, true},
    {1807, B, "BITMAP_LOOPNEXTNEXT", 535, 315, 15, 12, true, true},
    {1808, B, "BITMAP_LOOPEDIT", 558, 299, 15, 12, true, true},
    {1809, B, "BITMAP_LOOPDELETE", 558, 316, 15, 12, true, true},
};

const DialogTemplate kTemplate101{101, 622, 341, true, "MS Shell Dlg", 8, 0, false, kItems101};
}  // namespace

const DialogTemplate& MainWindowTemplate() { return kTemplate101; }

const TemplateItem* FindItem(const DialogTemplate& t, int id) {
    for (const TemplateItem& i : t.items)
        if (i.id == id) return &i;
    return nullptr;
}

}  // namespace vl4::mw
