/*
 * Builds the main window and turns toolbar, menu and page-bar actions into work on the content,
 * the view or the main program. Actions carry a number to OnCommand, which deals with the fixed
 * commands and leaves the rest to InsertTool. New elements go to the view to be placed, and the
 * view reports finished edits back through SaveAndNotify, which saves before it notifies. Text
 * blocks are edited in a child widget over the view, and work that would disturb that edit ends it
 * first. Content and view each hold a page count, so inserting or deleting a page sets both.
 */
#include "lyrapane/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "common/MessageBoxes.h"
#include "lyrapane/PadKeys.h"
#include "lyrapane/SimpleTextDlg.h"
#include "lyrapane/ToolArt.h"
#include "lyrapane/ToolTable.h"
#include "platform/link/PadCommand.h"
#include "platform/sys/Process.h"

namespace mb = vl4::ui::mb;
using namespace pad;

// The music toolbar: its buttons in rows no wider than the frame allows.
class CFlowBar : public QWidget {
public:
    explicit CFlowBar(QWidget* parent) : QWidget(parent) {
        // Fixed height together with height-for-width makes the layout ask heightForWidth for the
        // exact height, so the bar grows and shrinks with its rows.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAutoFillBackground(true);
    }
    // The bar becomes the button's parent and so its owner; the vector only keeps the order.
    void Add(QToolButton* b) {
        b->setParent(this);
        m_buttons.push_back(b);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return Layout(width, false); }
    // Before the first layout the width may be tiny, which would wrap the buttons into many rows,
    // so at least 200 is assumed.
    QSize sizeHint() const override { return {width(), Layout(std::max(width(), 200), false)}; }
    QSize minimumSizeHint() const override { return {kButton, kButton + 2 * kPad}; }
    int Rows() const { return m_rows; }

protected:
    void resizeEvent(QResizeEvent*) override {
        Layout(width(), true);
        // A new width can change the number of rows, so the parent layout has to ask for the
        // height again.
        updateGeometry();
    }

private:
    static constexpr int kButton = 38;
    static constexpr int kPad = 2;
    // Rows are no wider than the frame less 45 pixels.
    int Layout(int width, bool place) const {
        // Measuring and placing share this code so that they can't disagree; with place false only
        // the height is worked out. With a limit of 400, ten buttons fit in a row (2 + 10 * 38 =
        // 382), so twenty take two rows and the height is 2 + 38 + 38 + 2 = 80.
        const int frameWidth = window() ? window()->width() : width;
        const int limit = std::max(kButton, std::min(width, frameWidth - 45));
        int x = kPad, y = kPad, rows = 1;
        for (QToolButton* b : m_buttons) {
            // The second test keeps at least one button in each row. Without it a very narrow bar
            // would begin with an empty row.
            if (x + kButton > limit && x > kPad) {
                x = kPad;
                y += kButton;
                ++rows;
            }
            if (place) b->setGeometry(x, y, kButton, kButton);
            x += kButton;
        }
        // The row count is stored only when buttons are really placed, so asking for a height at
        // some other width doesn't alter it.
        if (place) const_cast<CFlowBar*>(this)->m_rows = rows;
        return y + kButton + kPad;
    }
    std::vector<QToolButton*> m_buttons;
    int m_rows = 1;
};

namespace {
// A null text stands for a separator in DropDown, and its id is not used.
const std::vector<std::pair<int, const char*>> kTimeSignatureItems = {
    {2024, "C"},   {2025, "C (cut)"}, {0, nullptr},   {2026, "2/2"}, {2027, "2/4"}, {2028, "3/4"}, {2029, "3/8"},
    {2030, "4/2"}, {2031, "4/4"},     {2032, "6/8"},  {2033, "9/8"}, {0, nullptr},  {2034, "3/2"}, {2035, "3/16"},
    {2036, "4/8"}, {2037, "5/2"},     {2038, "5/4"},  {2039, "5/8"}, {2040, "5/16"}, {2041, "6/4"}, {2042, "7/16"},
    {2043, "9/16"}, {2044, "12/8"}};
}  // namespace

CMainFrame::CMainFrame(CLyrapaneFileArray& content, QWidget* parent) : QMainWindow(parent), m_content(&content) {
    setWindowTitle("Untitled - Lyrapane");
    resize(893, 704);
    // QMainWindow would otherwise offer its own menu for hiding toolbars, which would leave
    // m_textBarShown out of step with what is on screen.
    setContextMenuPolicy(Qt::NoContextMenu);

    m_mainBar = new QToolBar("Main", this);
    m_textBar = new QToolBar("Text", this);
    for (QToolBar* bar : {m_mainBar, m_textBar}) {
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(32, 32));
        addToolBar(Qt::TopToolBarArea, bar);
    }
    AddButton(m_mainBar, kCmdShowMainProgram, "Show Veltrano");
    AddButton(m_mainBar, kCmdToggleMusicBar, "Show or Hide the Music Toolbar");
    AddButton(m_mainBar, kCmdToggleTextBar, "Show or Hide the Text Toolbar");
    m_mainBar->addSeparator();
    AddButton(m_mainBar, kCmdPrintPreview, "Print Preview");
    AddButton(m_mainBar, kCmdPageSetup, "Page Setup");
    AddButton(m_mainBar, kCmdPrint, "Print");
    m_mainBar->addSeparator();
    AddButton(m_mainBar, kCmdUndo, "Undo");
    AddButton(m_mainBar, kCmdRedo, "Redo");

    AddButton(m_textBar, kCmdTextBlock, "Text Block");
    AddButton(m_textBar, kCmdTabStaff, "Tablature Staff");
    QToolButton* symbols = AddButton(m_textBar, kCmdSymbolsMenu, "Symbols Reference");
    AddButton(m_textBar, kCmdLine, "Line");
    m_symbolsMenu = new QMenu(this);
    symbols->setMenu(m_symbolsMenu);
    symbols->setPopupMode(QToolButton::MenuButtonPopup);
    // The menu is filled each time it opens, so it lists the files present at that moment.
    connect(m_symbolsMenu, &QMenu::aboutToShow, this, [this] { RebuildSymbolsMenu(); });

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_musicBar = new CFlowBar(central);
    AddMusicButton(kCmdTextLine, "Text Line");
    AddMusicButton(kCmdStaff, "Staff");
    DropDown(AddMusicButton(kCmdClefMenu, "Clef"), 2001, {{2001, "&G Clef"}, {2002, "&F Clef"}});
    {
        std::vector<std::pair<int, const char*>> tempo;
        // Only the text of entry 7 is set apart from kTempoNames; its id follows i like the
        // others.
        for (int i = 0; i < kTempoCount; ++i)
            tempo.push_back({kCmdTempoFirst + i, i == 7 ? "Andante Moderato " : kTempoNames[i]});
        DropDown(AddMusicButton(kCmdTempoMenu, "Tempo"), kCmdTempoFirst, tempo);
    }
    DropDown(AddMusicButton(kCmdTimeSignatureMenu, "Time Signature"), 2026, kTimeSignatureItems);
    DropDown(AddMusicButton(kCmdAccidentalMenu, "Flat, Sharp, Natural"), kCmdFlat,
             {{kCmdFlat, "&Flat"}, {kCmdSharp, "&Sharp"}, {kCmdNatural, "&Natural"}});
    AddMusicButton(kCmdRepeatStart, "Start Repeat");
    AddMusicButton(kCmdRepeatEnd, "End Repeat");
    AddMusicButton(kCmdBarLine, "Bar Line");
    static const char* const kNotes[] = {"Whole Note", "Half Note", "Quarter Note", "Eighth Note",
                                         "Sixteenth Note", "32nd Note", "64th Note", "128th Note"};
    // Relies on the eight note commands being numbered in a row, in this order. SetRestImages
    // walks the same range.
    for (int k = 0; k < 8; ++k) AddMusicButton(kCmdWholeNote + k, kNotes[k]);
    AddMusicButton(kCmdDot, "Dot");
    AddMusicButton(kCmdTriplet, "Triplet Bracket");
    AddMusicButton(kCmdSlur, "Slur");
    column->addWidget(m_musicBar);

    m_view = new CLyrapaneView(central);
    m_view->SetContent(m_content);
    m_view->SetHost(this);
    // The stretch factor gives the view all the spare height; the two bars keep only what they
    // need.
    column->addWidget(m_view, 1);

    m_pageBar = new QWidget(central);
    auto* bar = new QHBoxLayout(m_pageBar);
    bar->setContentsMargins(8, 4, 8, 4);
    bar->addWidget(new QLabel("Page:"));
    m_pageLabel = new QLabel("1 of 1");
    m_pageLabel->setMinimumWidth(70);
    bar->addWidget(m_pageLabel);
    bar->addSpacing(16);
    bar->addWidget(new QLabel("Goto Page:"));
    m_gotoEdit = new QLineEdit("1");
    // Digits only, so no sign can be typed. An empty field is still accepted here and turned down
    // by GotoPage.
    m_gotoEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_gotoEdit));
    m_gotoEdit->setFixedWidth(60);
    bar->addWidget(m_gotoEdit);
    connect(m_gotoEdit, &QLineEdit::returnPressed, this, [this] { GotoPage(); });
    bar->addSpacing(16);
    auto* insert = new QPushButton("Insert Page");
    auto* remove = new QPushButton("Delete Page");
    bar->addWidget(insert);
    bar->addWidget(remove);
    bar->addStretch(1);
    auto* insertMenu = new QMenu(this);
    for (auto [id, text] : std::vector<std::pair<int, const char*>>{{kCmdInsertPageAtBeginning, "At the Beginning"},
                                                                     {kCmdInsertPageBefore, "Before the Current Page"},
                                                                     {kCmdInsertPageAfter, "After the Current Page"},
                                                                     {kCmdInsertPageAtEnd, "At the End"}}) {
        QAction* a = insertMenu->addAction(text);
        m_actions[id] = a;
        connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    connect(insert, &QPushButton::clicked, this, [insertMenu, insert] {
        insertMenu->exec(insert->mapToGlobal(QPoint(0, insert->height())));
    });
    connect(remove, &QPushButton::clicked, this, [this] { OnCommand(kCmdDeletePage); });
    column->addWidget(m_pageBar);
    setCentralWidget(central);

    // Connected before OnInitialUpdate, so that whatever the view emits while starting up already
    // reaches the page bar.
    connect(m_view, &CLyrapaneView::pageControlsChanged, this, &CMainFrame::UpdatePageControls);
    connect(m_view, &CLyrapaneView::contentChanged, this, [this] { SaveAndNotify(); });
    m_view->OnInitialUpdate();
    m_view->setFocus();
}

CMainFrame::~CMainFrame() = default;

// The frame keeps a pointer and doesn't own the content, so the caller must keep it alive. Frame
// and view have to switch together, or edits would go to one list and saves would come from the
// other.
void CMainFrame::SetContentList(CLyrapaneFileArray& content) {
    m_content = &content;
    m_view->SetContent(&content);
}

QToolButton* CMainFrame::AddButton(QToolBar* bar, int id, const char* tip) {
    QAction* a = bar->addAction(QIcon(QPixmap::fromImage(ToolImage(id))), tip);
    a->setToolTip(tip);
    m_actions[id] = a;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
    // The button takes no focus, so after a click the arrow keys and typed letters still go to the
    // view.
    if (b) b->setFocusPolicy(Qt::NoFocus);
    m_buttons[id] = b;
    return b;
}

// There is no toolbar to make the button here, so it is built by hand. It has no parent until the
// flow bar's Add adopts it, while the frame owns the action.
QToolButton* CMainFrame::AddMusicButton(int id, const char* tip) {
    auto* b = new QToolButton;
    auto* a = new QAction(QIcon(QPixmap::fromImage(ToolImage(id))), tip, this);
    a->setToolTip(tip);
    b->setDefaultAction(a);
    b->setIconSize(QSize(32, 32));
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    m_actions[id] = a;
    m_buttons[id] = b;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_musicBar->Add(b);
    return b;
}

// Fills a button's menu from id and text pairs, with checked as the item marked at the start. The
// items share an exclusive group, so one choice clears the last. The menu belongs to the button
// and goes with it.
QMenu* CMainFrame::DropDown(QToolButton* button, int checked, const std::vector<std::pair<int, const char*>>& items) {
    auto* menu = new QMenu(button);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const auto& [id, text] : items) {
        if (!text) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(id == checked);
        group->addAction(a);
        m_actions[id] = a;
        connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
    }
    button->setMenu(menu);
    // The face does nothing; the arrow opens the menu.
    button->setPopupMode(QToolButton::MenuButtonPopup);
    return menu;
}

QAction* CMainFrame::Action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// The result can be null for an unknown id, so callers have to check it.
QToolButton* CMainFrame::ToolButton(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QWidget* CMainFrame::MusicBar() const { return m_musicBar; }

bool CMainFrame::Checked(int id) const {
    QAction* a = Action(id);
    return a && a->isCheckable() && a->isChecked();
}

// Marks the chosen item when a tool was started some other way than from its menu, such as with
// the space bar. Ids without an action are passed over. setChecked doesn't emit triggered, so this
// can't run the command again.
void CMainFrame::SetMenuCheck(int first, int last, int chosen) {
    for (int id = first; id <= last; ++id)
        if (QAction* a = Action(id); a && a->isCheckable()) a->setChecked(id == chosen);
}

// Dialogs opened through here can be answered by execDialog when it is set, without being shown.
int CMainFrame::RunDialog(QDialog& dialog) { return execDialog ? execDialog(dialog) : dialog.exec(); }

// ------------------------------------------------------------------ commands

void CMainFrame::OnCommand(int id) {
    // Once the window is closing, commands still waiting to be delivered do nothing.
    if (m_closing) return;
    switch (id) {
        case kCmdShowMainProgram:
            if (!unlinked) SendToMainProgram(PADCMD_SHOWMAIN, {});
            return;
        case kCmdToggleMusicBar:
            m_musicBarShown = !m_musicBarShown;
            m_musicBar->setVisible(m_musicBarShown);
            return;
        case kCmdToggleTextBar:
            m_textBarShown = !m_textBarShown;
            m_textBar->setVisible(m_textBarShown);
            return;
        case kCmdPrint: m_view->OnFilePrint(); return;
        case kCmdPrintPreview: m_view->OnFilePrintPreview(); return;
        case kCmdPageSetup: m_view->OnFilePageSetup(); return;
        case kCmdUndo:
        case kCmdRedo: {
            const bool undo = id == kCmdUndo;
            // Ends the edit first, so that its text is saved and reported before the main program
            // is asked to step back or forward.
            EndTextBlockEdit();
            const int r = SendToMainProgram(undo ? PADCMD_UNDO : PADCMD_REDO, {});
            // 0 means there was nothing to do. A failed contact gives -1, which SendToMainProgram
            // has already told the user about.
            if (r == 0)
                ShowMessage(this, undo ? "Undo" : "Redo", mb::kOk, undo ? "Nothing to Undo." : "Nothing to Redo.");
            return;
        }
        case kCmdTextLine: OnInsertText(); return;
        // The faces of the drop-down buttons and the menu titles have command numbers too. They
        // stop here and never reach InsertTool.
        case kCmdClefMenu:
        case kCmdTempoMenu:
        case kCmdTimeSignatureMenu:
        case kCmdAccidentalMenu:
        case kCmdSymbolsMenu:
        case kCmdSymbolsTitle:
        case kCmdPointSizeTitle:
            return;
        case kCmdSymbolsCreate: {
            CSymbolsReferenceDlg dialog(dataFolder, this);
            RunDialog(dialog);
            return;
        }
        case kCmdEditTextLine: OnEditTextLine(); return;
        case kCmdInsertPageAtBeginning:
        case kCmdInsertPageBefore:
        case kCmdInsertPageAfter:
        case kCmdInsertPageAtEnd: InsertPage(id); return;
        case kCmdDeletePage: OnDeletePage(); return;
        default: break;
    }
    // The number is an offset into the list made when the menu was last opened: with three files,
    // the first id plus 0 to 2 are accepted.
    if (id >= kCmdSymbolsFirstFile && id < kCmdSymbolsFirstFile + static_cast<int>(symbolsFiles.size())) {
        const std::string& path = symbolsFiles[static_cast<std::size_t>(id - kCmdSymbolsFirstFile)].path;
        if (openInEditor) openInEditor(path);
        else vl4::sys::StartDetached({"xdg-open", path});
        return;
    }
    if (id >= kCmdPointSizeFirst && id <= kCmdPointSizeLast) {
        OnFontPointSize(id);
        return;
    }
    // Whatever is left is tried as a tool; a number that makes no element ends quietly in
    // InsertTool.
    InsertTool(id);
}

void CMainFrame::InsertTool(int id) {
    bool stemToggle = false;
    // Asks for the keyboard's state at this moment, as the Ctrl press may have gone to another
    // window. Either this or the tracked state is enough.
    const bool ctrl = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    std::unique_ptr<CPageElement> e = MakeToolElement(id, ctrl || m_ctrlDown, &stemToggle);
    if (!e) return;
    if (id == kCmdGClef || id == kCmdFClef) SetMenuCheck(kCmdGClef, kCmdFClef, id);
    else if (id >= kCmdTempoFirst && id <= kCmdTempoLast) SetMenuCheck(kCmdTempoFirst, kCmdTempoLast, id);
    else if (id >= kCmdTimeFirst && id <= kCmdTimeLast) SetMenuCheck(kCmdTimeFirst, kCmdTimeLast, id);
    else if (id >= kCmdFlat && id <= kCmdNatural) SetMenuCheck(kCmdFlat, kCmdNatural, id);
    PlaceTool(std::move(e), stemToggle, id);
}

void CMainFrame::PlaceTool(std::unique_ptr<CPageElement> element, bool stemToggle, int id) {
    // The edit is stored before the view starts a placement. The command is remembered for the
    // space bar even when the view refuses the element.
    EndTextBlockEdit();
    m_view->PlaceElement(std::move(element), stemToggle);
    m_lastToolCommand = id;
}

void CMainFrame::OnInsertText() {
    CSimpleTextDlg dialog(0, 120, 0, 0, 0, 0, 0, {}, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // The dialog's size is a tenth of the stored one, so 12 becomes 120. The page given here
    // doesn't last: PlaceElement sets it to 0 until the mouse is over a page.
    auto e = std::make_unique<CPageElement>(dialog.m_bold, kTextLine, dialog.m_font, 1, std::vector<CPagePoint>(1), 1,
                                            static_cast<int>(dialog.m_size * 10), dialog.m_angle, dialog.m_italic,
                                            dialog.m_underline, dialog.m_colour, dialog.m_text);
    PlaceTool(std::move(e), false, kCmdTextLine);
}

void CMainFrame::OnEditTextLine() {
    CPageElement* e = m_view->m_contextElement;
    // The element was noted when the menu opened and may have gone since, so HasElement has to
    // come before anything reads through the pointer.
    if (!m_view->HasElement(e) || !e->font || e->kind != kTextLine) return;
    CSimpleTextDlg dialog(e->index, e->size, e->font->bold, e->font->italic, e->font->underline, e->font->angle / 10,
                          e->colour, e->text, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    // The content may have been replaced while the dialog was open.
    if (!m_view->HasElement(e)) return;
    e->size = static_cast<int>(dialog.m_size * 10);
    e->colour = dialog.m_colour;
    e->text = dialog.m_text;
    e->index = dialog.m_font;
    // MakeFont isn't handed the size or the font number, so both are stored on the element before
    // it is called.
    e->MakeFont(dialog.m_bold, dialog.m_angle, dialog.m_italic, dialog.m_underline);
    m_view->viewport()->update();
    SaveAndNotify();
}

void CMainFrame::OnFontPointSize(int id) {
    CPageElement* e = m_view->m_contextElement;
    if (!m_view->HasElement(e) || e->kind != kTextBlock) return;
    // A block whose font is marked as symbol keeps its size. For the others the id gives the table
    // index, so the first id plus 2 takes entry 2, stored times ten.
    if (!(e->font && e->font->symbol)) e->size = kTextBlockPointSizes[id - kCmdPointSizeFirst] * 10;
    e->MakeFont(0, 0, 0, 0);
    m_view->viewport()->update();
    SaveAndNotify();
}

// Opens the menu that fits the kind of element and waits until it closes. The chosen command finds
// its element through the view's m_contextElement, not through this parameter.
void CMainFrame::ContextMenu(CPageElement* element, const QPoint& globalPos) {
    QMenu menu(this);
    if (element->kind == kTextLine) {
        connect(menu.addAction("Edit..."), &QAction::triggered, this, [this] { OnCommand(kCmdEditTextLine); });
    } else {
        menu.addAction("Font Point Size")->setEnabled(false);
        menu.addSeparator();
        for (int i = 0; i < kPointSizeCount; ++i)
            connect(menu.addAction(QString::number(kTextBlockPointSizes[i])), &QAction::triggered, this,
                    [this, i] { OnCommand(kCmdPointSizeFirst + i); });
    }
    menu.exec(globalPos);
}

void CMainFrame::RebuildSymbolsMenu() {
    // Clearing deletes the old items along with their connections, so none with an outdated index
    // is left.
    m_symbolsMenu->clear();
    m_symbolsMenu->addAction("Symbols Reference")->setEnabled(false);
    m_symbolsMenu->addSeparator();
    connect(m_symbolsMenu->addAction("&Create New..."), &QAction::triggered, this,
            [this] { OnCommand(kCmdSymbolsCreate); });
    m_symbolsMenu->addSeparator();
    // The menu's items keep the files listed now, whatever the folder holds later.
    symbolsFiles = ListSymbolsFiles(dataFolder);
    // Each item remembers an index, not a path, so symbolsFiles must not be changed without
    // rebuilding the menu.
    for (std::size_t i = 0; i < symbolsFiles.size(); ++i)
        connect(m_symbolsMenu->addAction(QString::fromStdString(symbolsFiles[i].name)), &QAction::triggered, this,
                [this, i] { OnCommand(kCmdSymbolsFirstFile + static_cast<int>(i)); });
}

// ------------------------------------------------------------------ link side

int CMainFrame::SendToMainProgram(int command, const std::string& text) {
    // Having no link counts as a failed contact, -1, and is shown to the user here, so callers
    // needn't report it again.
    const int r = sendToMainProgram ? sendToMainProgram(command, text) : -1;
    if (r == -1) ShowMessage(this, "Lyrapane", mb::kOk, "Could not contact Veltrano!");
    return r;
}

void CMainFrame::SaveAndNotify() {
    // The file is written first, so the main program finds the new state in it when the message
    // arrives.
    if (!padTempPath.empty()) m_content->SaveToFile(this, padTempPath, false);
    SendToMainProgram(PADCMD_CHANGED, padTempPath);
}

// ------------------------------------------------------------------ keys

bool CMainFrame::CapsLockOn() const { return capsLockState ? capsLockState() : m_capsLock; }

// Follows the key by counting presses, and is used only when capsLockState isn't set.
void CMainFrame::CapsLockPressed() { m_capsLock = !m_capsLock; }

void CMainFrame::FrameKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    // With Caps Lock on, a key that yields a character starts a text block at once. Codes 16 to 47
    // other than Control are kept out of this, and a character of 0 means the key types nothing.
    if (CapsLockOn() && !(key >= 16 && key <= 47 && key != kVkControl)) {
        const char c = VirtualKeyToChar(key, modifiers & Qt::ShiftModifier);
        if (c) {
            // The block starts small and the view widens it with each further letter. If the
            // placement is refused, the view's EndLoop never runs to restore the normal size, so
            // it is restored here.
            m_view->Art().defaultBlockSize = QSize(20, 20);
            if (!m_view->PlaceElement(MakeQuickTextBlock(c), false)) m_view->Art().defaultBlockSize = QSize(300, 150);
        }
    }
    // The m_ctrlDown test keeps a held Ctrl key from redrawing the pictures with every repeat.
    if (key == kVkControl && !m_ctrlDown) SetRestImages(true);
}

void CMainFrame::FrameKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    // The state was already switched when the key went down, so the message tells the new one.
    if (key == kVkCapsLock) {
        if (CapsLockOn())
            ShowMessage(this, "Lyrapane", mb::kOk,
                        "Quick Keypress Text Insert is now On.\n\nAs you press keys on the keyboard, they will be "
                        "inserted on to the page.");
        else
            ShowMessage(this, "Lyrapane", mb::kOk, "Quick Keypress Text Insert is now Off");
        return;
    }
    // Space repeats the last tool; after a text line that means the dialog opens again.
    if (key == kVkSpace && m_lastToolCommand > 0) {
        OnCommand(m_lastToolCommand);
        return;
    }
    if (key == kVkControl && m_ctrlDown) SetRestImages(false);
}

// InsertTool reads the same flag when it makes an element, so the pictures on the note buttons and
// the Ctrl state it goes by change together.
void CMainFrame::SetRestImages(bool rests) {
    m_ctrlDown = rests;
    for (int id = kCmdWholeNote; id <= kCmd128thNote; ++id)
        if (QAction* a = Action(id)) a->setIcon(QIcon(QPixmap::fromImage(ToolImage(id, rests))));
    m_musicBar->repaint();
}

// ------------------------------------------------------------------ in-place editor

void CMainFrame::BeginTextBlockEdit(CPageElement* block, const QRect& rect) {
    // There is one editor at most, so an edit still open is stored before the next begins.
    EndTextBlockEdit();
    // As a child of the viewport the editor lies over the block, and the view can tell keys coming
    // up from it apart from its own.
    m_editor = new QPlainTextEdit(m_view->viewport());
    m_editor->setGeometry(rect);
    m_editor->setFont(m_view->Art().ElementFont(*block));
    QString text = QString::fromStdString(block->text);
    // Blocks keep their line ends as "\r\n" while the editor works with "\n"; EndTextBlockEdit
    // turns them back.
    text.replace("\r\n", "\n");
    m_editor->setPlainText(text);
    m_editor->setFocusPolicy(Qt::ClickFocus);
    m_editor->show();
    // What the user types next belongs to the block, not to the page's keys.
    m_editor->moveCursor(QTextCursor::End);
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editElement = block;
    SetEditingEnabled(false);
}

// Stores the text and closes the editor. True means an editor was open, which the view takes as
// the click being used up.
bool CMainFrame::EndTextBlockEdit() {
    if (!m_editor) return false;
    std::string text = m_editor->toPlainText().toStdString();
    std::string crlf;
    // "a\nb" becomes "a\r\nb", the form in which blocks keep their text.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    // The block may have gone meanwhile; its text then has nowhere to go.
    const bool kept = m_view->HasElement(m_editElement);
    if (kept) {
        m_editElement->text = crlf;
        if (!m_editElement->font) m_editElement->MakeFont(0, 0, 0, 0);
    }
    // The editor is gone before SaveAndNotify runs, which may show a message box; a call back into
    // this method during that time finds nothing to end.
    DiscardTextBlockEdit();
    if (kept) SaveAndNotify();
    return true;
}

// Closes the editor without storing its text; EndTextBlockEdit does that beforehand.
void CMainFrame::DiscardTextBlockEdit() {
    if (!m_editor) return;
    m_editor->hide();
    // The call may come from inside one of the editor's own events, so it is deleted later. Hiding
    // it and clearing the pointer make it count as closed at once.
    m_editor->deleteLater();
    m_editor = nullptr;
    m_editElement = nullptr;
    SetEditingEnabled(true);
    m_view->viewport()->update();
}

// The text bar stays enabled during an edit: a tool placed from it goes through PlaceTool, which
// ends the edit first.
void CMainFrame::SetEditingEnabled(bool enabled) {
    m_mainBar->setEnabled(enabled);
    m_musicBar->setEnabled(enabled);
    m_pageBar->setEnabled(enabled);
}

// ------------------------------------------------------------------ page bar

void CMainFrame::UpdatePageControls(int page, int count) {
    m_pageLabel->setText(QString::asprintf("%d of %d", page, count));
    m_gotoEdit->setText(QString::asprintf("%d", page));
}

QString CMainFrame::PageLabel() const { return m_pageLabel->text(); }

void CMainFrame::GotoPage() {
    // An empty field or a number too large for the type reads as 0, which the range check then
    // turns down.
    const long long n = m_gotoEdit->text().toLongLong();
    const int count = m_view->PageCount();
    if (n < 1 || n > count) {
        ShowMessage(this, "Lyrapane", mb::kOk, "Please specify a Page Number from 1 to %d, thanks", count);
        m_gotoEdit->setFocus();
        return;
    }
    // Page 3 starts two pitches down. The scroll bar limits the value itself, so the last page may
    // not come right to the top.
    m_view->verticalScrollBar()->setValue(static_cast<int>((n - 1) * kPagePitch));
    m_view->horizontalScrollBar()->setValue(0);
}

void CMainFrame::InsertPage(int id) {
    EndTextBlockEdit();
    // A drag or placement remembers page numbers, which would no longer fit once pages move.
    m_view->CancelMouseLoop();
    int c = 1, n = 1;
    m_view->GetCurrentPage(c, n);
    if (n >= kMaxPageCount) return;
    switch (id) {
        case kCmdInsertPageAtBeginning: m_content->InsertPageAfter(0); break;
        // Before page c means after page c - 1; on page 1 that is 0, the same as at the beginning.
        case kCmdInsertPageBefore: m_content->InsertPageAfter(c - 1); break;
        case kCmdInsertPageAfter: m_content->InsertPageAfter(c); break;
        default: m_content->InsertPageAfter(n + 1); break;
    }
    m_content->SetPageCount(n + 1);
    m_view->SetPageCount(n + 1, true);
    // Read again because the new page count may have changed which page the view regards as
    // current.
    m_view->GetCurrentPage(c, n);
    UpdatePageControls(c, n);
}

void CMainFrame::OnDeletePage() {
    EndTextBlockEdit();
    m_view->CancelMouseLoop();
    int c = 1, n = 1;
    m_view->GetCurrentPage(c, n);
    if (n <= 1) {
        ShowMessage(this, "Lyrapane", mb::kOk,
                    "Sorry, can't delete the only page.  But you can select all the objects, and delete them.");
        return;
    }
    // Anything but Yes, closing the question included, leaves the page as it is.
    if (ShowMessage(this, "Lyrapane", mb::kYesNo, "Delete page %d?", c) != mb::kIdYes) return;
    m_content->DeletePage(c);
    // The count can't fall below 1, since the only page was turned away above.
    m_content->SetPageCount(n - 1);
    m_view->SetPageCount(n - 1, true);
    m_view->GetCurrentPage(c, n);
    UpdatePageControls(c, n);
}

// ------------------------------------------------------------------ window

void CMainFrame::closeEvent(QCloseEvent* event) {
    // With this hook set the window doesn't close itself; it passes the request on and leaves the
    // decision to whoever set the hook.
    if (onCloseRequested) {
        event->ignore();
        onCloseRequested();
        return;
    }
    // The flag stops commands and clicks from here on. The open edit is still saved, because
    // SaveAndNotify doesn't look at the flag.
    m_closing = true;
    EndTextBlockEdit();
    event->accept();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_musicBar) {
        m_musicBar->updateGeometry();
        // The bar's row limit depends on the window's width, but Qt sends the bar no resize event
        // when its own size stays the same. One with equal sizes makes it place its buttons again.
        QResizeEvent again(m_musicBar->size(), m_musicBar->size());
        QCoreApplication::sendEvent(m_musicBar, &again);
    }
}
