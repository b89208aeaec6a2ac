#pragma once
// Dialog templates in dialog units, walked by the dialog builder and by CDialogFont.
#include <span>

namespace vl4::mw {

enum class ItemKind { Button, BitmapButton, Chart, CustomStatic, Slider };

struct TemplateItem {
    int id;
    ItemKind kind;
    const char* text;
    int x, y, cx, cy;
    bool visible;
    bool enabled;
};

struct DialogTemplate {
    int id;
    int cx, cy;            // dialog units
    bool setFont;          // the template names its font
    const char* fontFace;  // "MS Shell Dlg"
    int pointSize;
    int weight;
    bool italic;
    std::span<const TemplateItem> items;
};

// Template 101: the main window, 622 x 341 dialog units, 95 controls.
const DialogTemplate& MainWindowTemplate();
const TemplateItem* FindItem(const DialogTemplate& t, int id);

}  // namespace vl4::mw
