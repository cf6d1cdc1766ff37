#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "support/TempHome.h"

class QAbstractItemView;
class QDialog;
class QTimer;
class QWidget;

// Support for window tests: the message-box, file-dialog and shell wrappers in test mode, modal
// windows driven from the event loop they run, and no window left behind for the next test.
namespace GuiTest {

// Switches MessageBox, FileDialog and Shell to test mode with empty queues and records.
void EnableSeams();

// Empties the queues and records of the three wrappers; test mode stays on.
void ResetSeams();

// Rejects every modal window still open, closes every other visible top-level window and runs the
// deferred deletions, so a failed test leaves nothing for the next one. Call it in cleanup().
void CloseLeftoverWindows();

struct ModalRun {
    int result = -1;          // what exec() returned
    bool interacted = false;  // the interaction ran inside the window's modal loop
    bool leftOpen = false;    // the interaction did not close the window; it was rejected for it
};

// Runs dialog.exec() and, once the window shows, calls `interact` from inside its modal loop. A
// window that `interact` leaves open is rejected so the test ends instead of hanging.
ModalRun RunModal(QDialog& dialog, const std::function<void(QDialog&)>& interact);

// Calls `interact` with the next modal window that shows, for windows the code under test opens
// itself. Gives up after `limitMs` of waiting; the window is then left to CloseLeftoverWindows.
class ModalWatch {
public:
    explicit ModalWatch(std::function<void(QWidget*)> interact, int limitMs = 10000);
    ~ModalWatch();
    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

    bool ran() const { return *ran_; }

private:
    std::shared_ptr<bool> ran_;
    QPointer<QTimer> timer_;
};

// Clicks the control with numeric id `id` below `root` in its middle; false when there is none.
bool ClickControl(QWidget* root, int id);

// Clicks a row of a list (scrolling it into view first); false when the row does not exist.
bool ClickRow(QAbstractItemView* view, int row, int column = 0);

// One test's world: HOME and XDG_DATA_HOME in a temporary folder and the wrappers in test mode with
// nothing queued. On destruction leftovers are closed and the wrappers' records emptied.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    TempHome& home() { return home_; }

private:
    TempHome home_;
};

}  // namespace GuiTest
