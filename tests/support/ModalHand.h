#pragma once
// Plays the user at the modal windows the program opens itself (Qt's own file
// dialog and the questions it asks): each step waits until a window of its
// kind is the active modal window, then acts on it.
#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QObject;
class QWidget;

namespace vl4::test {

class ModalHand {
public:
    ModalHand();
    // Steps still waiting are dropped.
    ~ModalHand();

    // Runs `act` on the active modal window once `matches` holds for it, while
    // the program's own event loops run. A step that opens another modal window
    // from `act` sets up the step for that window first. When no such window
    // comes within the deadline the test fails and the open modal window is
    // rejected, so the test ends instead of hanging.
    void When(std::function<bool(QWidget*)> matches, std::function<void(QWidget*)> act, int deadlineMs = 60000);

    template <class Window>
    void When(std::function<void(Window*)> act, int deadlineMs = 60000) {
        When([](QWidget* w) { return qobject_cast<Window*>(w) != nullptr; },
             [act](QWidget* w) { act(qobject_cast<Window*>(w)); }, deadlineMs);
    }

private:
    std::unique_ptr<QObject> m_steps;  // owns the timer of every waiting step
};

// Types a name into the file dialog's name box in place of what it held.
void TypeFileName(QFileDialog* dialog, const QString& name);
// Presses the dialog's Save button (nothing happens while it is greyed).
void PressSave(QFileDialog* dialog);
// Picks the file type whose text is `filter` from the dialog's list with the keyboard.
void ChooseFileType(QFileDialog* dialog, const QString& filter);

}  // namespace vl4::test
