#pragma once

#include <QDialog>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>

// The moment of the start-up benchmark: once `dialog` has been painted and every event queued by
// then has been handled, it writes "idle" to standard output, so that the benchmark can take the
// moment the window is ready to use, and ends the dialog. Both programs the benchmark starts arm
// it, so both report and leave at the same point.
class QuitWhenIdle : public QObject {
public:
    static void Arm(QDialog* dialog) { dialog->installEventFilter(new QuitWhenIdle(dialog)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !armed_) {
            armed_ = true;
            auto* dialog = static_cast<QDialog*>(watched);
            QTimer::singleShot(0, dialog, [dialog] {
                std::fputs("idle\n", stdout);
                std::fflush(stdout);
                dialog->done(QDialog::Rejected);
            });
        }
        return false;
    }

private:
    explicit QuitWhenIdle(QObject* parent) : QObject(parent) {}
    bool armed_ = false;
};
