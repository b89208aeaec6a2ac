#pragma once
// The toolbar pictures of the page editor, 32 by 32, drawn by code. The note
// buttons have a second set showing rests (while Ctrl is held).
#include <QImage>

namespace pad {
QImage ToolImage(int command, bool rests = false);
}
