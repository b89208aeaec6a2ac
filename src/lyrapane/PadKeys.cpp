/*
 * Two stateless lookups lead from a Qt key code to a virtual-key number, and from that number to
 * the character it types. The first folds the shifted and plain symbols of a key into one number,
 * so the Shift state is lost there and must be passed to the second separately. Both use 0 for
 * nothing, and a 0 from the first gives 0 from the second.
 */
#include "lyrapane/PadKeys.h"

#include <Qt>

namespace pad {

int VirtualKeyOfQtKey(int k) {
    // Letters and digits run unbroken in both numberings, so an offset is enough: Qt::Key_C gives
    // 65 + 2 = 67.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 48 + (k - Qt::Key_0);
    switch (k) {
        case Qt::Key_Shift: return kVkShift;
        case Qt::Key_Control: return kVkControl;
        case Qt::Key_CapsLock: return kVkCapsLock;
        case Qt::Key_Space: return kVkSpace;
        case Qt::Key_Return: case Qt::Key_Enter: return 13;
        case Qt::Key_Escape: return 27;
        case Qt::Key_Left: return 37;
        case Qt::Key_Up: return 38;
        case Qt::Key_Right: return 39;
        case Qt::Key_Down: return 40;
        case Qt::Key_Delete: return 46;
        case Qt::Key_Semicolon: case Qt::Key_Colon: return 186;
        case Qt::Key_Equal: case Qt::Key_Plus: return 187;
        case Qt::Key_Comma: case Qt::Key_Less: return 188;
        case Qt::Key_Minus: case Qt::Key_Underscore: return 189;
        case Qt::Key_Period: case Qt::Key_Greater: return 190;
        case Qt::Key_Slash: case Qt::Key_Question: return 191;
        case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 192;
        case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 219;
        case Qt::Key_Backslash: case Qt::Key_Bar: return 220;
        case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 221;
        case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 222;
        // Shifted digits arrive as their symbols.
        case Qt::Key_Exclam: return 49;
        case Qt::Key_At: return 50;
        case Qt::Key_NumberSign: return 51;
        case Qt::Key_Dollar: return 52;
        case Qt::Key_Percent: return 53;
        case Qt::Key_AsciiCircum: return 54;
        case Qt::Key_Ampersand: return 55;
        case Qt::Key_Asterisk: return 56;
        case Qt::Key_ParenLeft: return 57;
        // The closing parenthesis shares its key with 0, not with a digit after 9, so it goes back
        // to 48.
        case Qt::Key_ParenRight: return 48;
        default: return 0;
    }
}

char VirtualKeyToChar(int key, bool shiftDown) {
    // Only the typing keys type: modifiers, function keys, Delete and the
    // like give nothing, with or without Shift.
    const bool typing = (key >= 48 && key <= 57) || (key >= 65 && key <= 90) || (key >= 186 && key <= 192) ||
                        (key >= 219 && key <= 222);
    if (!typing) return 0;
    // Letter and digit numbers already equal the ASCII codes of the capital or digit; only
    // punctuation needs replacing.
    int c = key;
    switch (key) {
        case 186: c = ';'; break;
        case 187: c = '='; break;
        case 188: c = ','; break;
        case 189: c = '-'; break;
        case 190: c = '.'; break;
        case 191: c = '/'; break;
        case 192: c = '`'; break;
        case 219: c = '['; break;
        case 220: c = '\\'; break;
        case 221: c = ']'; break;
        case 222: c = '\''; break;
        default: break;
    }
    if (shiftDown) {
        // The strings pair up by position, so they must change together. Key 186 became ';' above
        // and turns into ':' here.
        static const char kFrom[] = "',-./0123456789;=[\\]`";
        static const char kTo[] = "\"<_>?)!@#$%^&*(:+{|}~";
        for (int i = 0; kFrom[i]; ++i)
            if (c == kFrom[i]) return kTo[i];
        return static_cast<char>(c);  // a letter key: the capital
    }
    // Caps Lock plays no part: 65 without Shift gives 97, 'a'.
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return static_cast<char>(c);
}

}  // namespace pad
