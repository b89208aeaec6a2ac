/*
 * Builds page element records and works out the font that goes with their text. The constructor
 * stores its arguments and then has MakeFont fill or clear the optional font, so code that later
 * changes the text or the index must call MakeFont again to keep the font in step.
 */
#include "lyrapane/pages/PageElement.h"

namespace pad {
const char* const kPadFontNames[kFontCount] = {"Arial", "Times New Roman", "Verdana", "Courier New",
                                               "MusicalSymbols"};

// Ranges start at 0 and exclude the count: stamp 36 passes, 37 fails. Both text kinds share the
// font table.
bool IndexInRange(int kind, int index) {
    switch (kind) {
    case kStamp: return index >= 0 && index < kStampCount;
    case kVector: return index >= 0 && index < kShapeCount;
    case kTextLine:
    case kTextBlock: return index >= 0 && index < kFontCount;
    case kTimeSignature: return index >= 0 && index < kTimeSignatureCount;
    default: return false;
    }
}
}  // namespace pad

CPageElement::CPageElement(int bold, int kind_, int index_, int page_, std::vector<CPagePoint> points_, int penWidth_,
                           int size_, int angle, int italic, int underline, std::uint32_t colour_, std::string text_)
    : kind(kind_), index(index_), page(page_), points(std::move(points_)), penWidth(penWidth_), size(size_),
      colour(colour_), text(std::move(text_)) {
    MakeFont(bold, angle, italic, underline);
}

void CPageElement::MakeFont(int bold, int angle, int italic, int underline) {
    font.reset();
    if (text.empty()) return;
    SPageFont f;
    // An index of 7 takes font 0 here, while the index field itself keeps 7.
    const int i = (index >= 0 && index < pad::kFontCount) ? index : 0;
    f.face = pad::kPadFontNames[i];
    if (i == pad::kSymbolFontIndex) {
        f.symbol = true;
    } else {
        f.angle = angle;
        f.bold = bold == 1;
        f.italic = italic != 0;
        f.underline = underline != 0;
    }
    font = f;
}

bool CPageElement::Dragged() const {
    for (const CPagePoint& p : points)
        if (p.dx != 0 || p.dy != 0) return true;
    return false;
}
