/*
 * Helpers that drive Qt windows from tests by polling with short timers inside the event loop a
 * modal window runs. RunModal owns the exec() call and acts once its dialog is visible, while
 * ModalWatch waits on a timer for some other code to open a new modal window. Scope pairs
 * EnableSeams on construction with CloseLeftoverWindows and then ResetSeams on destruction, so
 * leftover windows are closed while the wrappers are still in test mode.
 */
#include "support/GuiTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "widgets/ControlLookup.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/Shell.h"

namespace GuiTest {

namespace {
// Both timers tick at this interval, and ModalWatch counts its limit in these steps: a limitMs of
// 10000 gives up after 1000 ticks.
constexpr int kPollMs = 10;
}

void EnableSeams() {
    MessageBox::setTestMode(true);
    FileDialog::setTestMode(true);
    Shell::setTestMode(true);
    ResetSeams();
}

void ResetSeams() {
    MessageBox::clearTestState();
    FileDialog::clearTestState();
    Shell::clearTestState();
}

void CloseLeftoverWindows() {
    // Each rejection ends one modal loop; nested ones unwind one per round.
    for (int round = 0; round < 20; ++round) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else {
            modal->close();
        }
        // Lets the modal loop of the window just rejected return before the next round looks for
        // the active modal window.
        QCoreApplication::processEvents();
    }
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible()) window->close();
    }
    // Sent explicitly so objects queued with deleteLater, such as spent ModalWatch timers, are
    // gone before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ModalRun RunModal(QDialog& dialog, const std::function<void(QDialog&)>& interact) {
    ModalRun run;
    QPointer<QDialog> guard(&dialog);
    // The timer is a child of the dialog, so it dies with the dialog if interact deletes it; the
    // guard then stays null, and delete timer is skipped.
    auto* timer = new QTimer(&dialog);
    timer->setInterval(kPollMs);
    // run and interact are captured by reference, which holds because exec() below blocks until
    // the lambda has had its chance to run.
    QObject::connect(timer, &QTimer::timeout, &dialog, [&run, guard, timer, &interact]() {
        if (!guard || !guard->isVisible()) return;
        // Stopped before interact runs, because interact may open nested event loops in which this
        // timer would fire again.
        timer->stop();
        run.interacted = true;
        interact(*guard);
        if (guard && guard->isVisible()) {
            run.leftOpen = true;
            guard->reject();
        }
    });
    timer->start();
    run.result = dialog.exec();
    if (guard) delete timer;
    return run;
}

ModalWatch::ModalWatch(std::function<void(QWidget*)> interact, int limitMs) : ran_(std::make_shared<bool>(false)) {
    // A modal window that is already open when the watch starts is ignored; only a different one
    // that becomes visible triggers interact.
    QWidget* before = QApplication::activeModalWidget();
    // Owned by qApp rather than by the watch, so the timer can delete itself on success or
    // timeout; timer_ is a QPointer and goes null then, and the destructor skips it.
    auto* timer = new QTimer(qApp);
    timer_ = timer;
    timer->setInterval(kPollMs);
    auto waited = std::make_shared<int>(0);
    // Shared so that the flag stays valid for the lambda even after the watch itself is destroyed.
    std::shared_ptr<bool> ran = ran_;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, waited, ran, limitMs, interact]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible()) {
            timer->stop();
            *ran = true;
            interact(modal);
            timer->deleteLater();
            return;
        }
        *waited += kPollMs;
        if (*waited >= limitMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

ModalWatch::~ModalWatch() {
    if (timer_) {
        timer_->stop();
        timer_->deleteLater();
    }
}

bool ClickControl(QWidget* root, int id) {
    QWidget* control = FindControl(root, id);
    if (!control) return false;
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    return true;
}

bool ClickRow(QAbstractItemView* view, int row, int column) {
    if (!view || !view->model()) return false;
    const QModelIndex index = view->model()->index(row, column);
    if (!index.isValid()) return false;
    // Scrolled first so the visual rect lies inside the viewport; the click goes to the viewport
    // because visualRect is in its coordinates.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return true;
}

// home_ is built before this body runs, so the temporary HOME is in place before the wrappers
// switch on.
Scope::Scope() {
    EnableSeams();
}

Scope::~Scope() {
    // Runs before ResetSeams, and home_ is destroyed only after this body, so the real environment
    // comes back last.
    CloseLeftoverWindows();
    ResetSeams();
}

}  // namespace GuiTest
