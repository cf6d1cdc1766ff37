#pragma once

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <cstdio>

// The application object: turns the command line into at most one preset path and runs the main
// window modally. When that window closes, the application ends; no event loop follows.
class CCaptoriaApp : public QApplication {
public:
    CCaptoriaApp(int& argc, char** argv);

    int Run();

    // The whole tail of the command line is one path. Linux hands it over split at blanks, so the
    // pieces are joined again with single spaces; surrounding double quotes are then removed.
    static QString CommandLinePath(const QStringList& arguments);
};

// Start-up measurement hook (CAPTORIA_QUIT_WHEN_IDLE): once `dialog` has been painted and every event
// queued by then has been handled, it writes "idle" to standard output, so that the benchmark can
// take the moment the window is ready to use, and ends the dialog. Shared by the start-up benchmark's
// empty dialog so both programs report and leave at the same point.
class QuitWhenIdle : public QObject {
public:
    static void Arm(QDialog* dialog) {
        if (qEnvironmentVariableIsSet("CAPTORIA_QUIT_WHEN_IDLE")) dialog->installEventFilter(new QuitWhenIdle(dialog));
    }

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
