#pragma once
// The page editor's window: the main and text toolbars along the top, the
// music toolbar below them (its buttons wrap into rows), the page view, and
// the page bar at the bottom. The frame runs the tool commands, the keys the
// view passes on, the in-place editor of text blocks, the context menus and
// the page commands; the link side (the report after every change, undo and
// redo) goes through the functions the application gives it.
#include <QMainWindow>
#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lyrapane/LyrapaneView.h"
#include "lyrapane/SymbolsReference.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class CFlowBar;
class CSimpleTextDlg;

class CMainFrame : public QMainWindow, public IPadViewHost {
    Q_OBJECT
public:
    explicit CMainFrame(CLyrapaneFileArray& content, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CLyrapaneView* View() const { return m_view; }
    CLyrapaneFileArray& Content() { return *m_content; }
    // The content list is replaced as a whole on a load.
    void SetContentList(CLyrapaneFileArray& content);

    // Runs a command id of the toolbars, drop-down, context and page menus.
    void OnCommand(int id);
    QAction* Action(int id) const;
    QToolButton* ToolButton(int id) const;
    bool MusicBarShown() const { return m_musicBarShown; }
    bool TextBarShown() const { return m_textBarShown; }
    QWidget* MusicBar() const;
    QToolBar* MainToolBar() const { return m_mainBar; }
    QToolBar* TextToolBar() const { return m_textBar; }
    // 1 when the item of a drop-down menu is checked.
    bool Checked(int id) const;
    bool RestImagesShown() const { return m_ctrlDown; }
    int LastToolCommand() const { return m_lastToolCommand; }
    QSize DefaultBlockSize() const { return m_view->Art().defaultBlockSize; }

    // Page bar.
    void UpdatePageControls(int page, int count);
    QString PageLabel() const;
    QLineEdit* GotoEdit() const { return m_gotoEdit; }
    void GotoPage();
    QWidget* PageBar() const { return m_pageBar; }

    // Link side, set by the application.
    std::function<int(int command, const std::string& text)> sendToMainProgram;
    std::string padTempPath;
    bool unlinked = true;
    std::string dataFolder = ".";
    // Seams for tests: the modal dialogs and the text editor.
    std::function<int(QDialog&)> execDialog;
    std::function<void(const std::string& path)> openInEditor;
    std::function<bool()> capsLockState;
    // The menu of the symbols button as last built.
    std::vector<SSymbolsFile> symbolsFiles;
    void RebuildSymbolsMenu();
    QMenu* SymbolsMenu() const { return m_symbolsMenu; }

    int SendToMainProgram(int command, const std::string& text);
    void SaveAndNotify() override;
    bool Closing() const override { return m_closing; }
    bool EndTextBlockEdit() override;
    // Closes an open in-place edit without keeping its text (the content is about to be replaced).
    void DiscardTextBlockEdit();
    bool TextBlockEditOpen() const { return m_editor != nullptr; }
    QPlainTextEdit* TextBlockEditor() const { return m_editor; }
    bool CapsLockOn() const override;
    void CapsLockPressed() override;
    void FrameKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    void FrameKeyUp(int key, Qt::KeyboardModifiers modifiers) override;
    void BeginTextBlockEdit(CPageElement* block, const QRect& rect) override;
    void ContextMenu(CPageElement* element, const QPoint& globalPos) override;
    void OnEditTextLine();
    void OnFontPointSize(int id);

    // Set while a linked editor is told to close, or an unlinked one closes.
    void SetClosing() { m_closing = true; }
    // Called by the application when a close is asked for: hide when linked.
    std::function<void()> onCloseRequested;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* AddButton(QToolBar* bar, int id, const char* tip);
    QToolButton* AddMusicButton(int id, const char* tip);
    QMenu* DropDown(QToolButton* button, int first, const std::vector<std::pair<int, const char*>>& items);
    void InsertTool(int id);
    void PlaceTool(std::unique_ptr<CPageElement> element, bool stemToggle, int id);
    void SetMenuCheck(int first, int last, int chosen);
    void SetRestImages(bool rests);
    void OnInsertText();
    void InsertPage(int id);
    void OnDeletePage();
    void SetEditingEnabled(bool enabled);
    int RunDialog(QDialog& dialog);

    CLyrapaneFileArray* m_content;
    CLyrapaneView* m_view = nullptr;
    QToolBar* m_mainBar = nullptr;
    QToolBar* m_textBar = nullptr;
    CFlowBar* m_musicBar = nullptr;
    QWidget* m_pageBar = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLineEdit* m_gotoEdit = nullptr;
    QMenu* m_symbolsMenu = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, QToolButton*> m_buttons;
    bool m_musicBarShown = true;
    bool m_textBarShown = true;
    bool m_ctrlDown = false;
    bool m_closing = false;
    bool m_capsLock = false;
    int m_lastToolCommand = 0;
    QPlainTextEdit* m_editor = nullptr;
    CPageElement* m_editElement = nullptr;
};
