#pragma once
// The artwork of the 37 stamps, drawn by code at their fixed sizes on a
// transparent ground (white counts as transparent). For every note value from
// the whole note to the 128th the stamps come in threes: stem up, stem down
// (the second whole-note image), rest.
#include <QImage>
#include <QSize>

namespace pad {
QSize StampSize(int index);
// Null for an index outside the table.
QImage MakeStampImage(int index);
}  // namespace pad
