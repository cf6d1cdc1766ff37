#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;

// The application object: turns the command line into at most one preset path and runs the main
// window modally. When that window closes, the application ends; no event loop follows.
class CCaptoriaApp : public QApplication {
public:
    CCaptoriaApp(int& argc, char** argv);

    // "--help" or "-h", or "--version", as the only argument: writes the usage or the version to
    // standard output and gives the exit status. Asked before the application object exists, so
    // that neither needs a display. Any other command line is a preset path: no status.
    static std::optional<int> AnswerInfoOption(int argc, char** argv);
    static QString Usage();

    // `beforeExec` sees the main window once it is set up and before it shows; the start-up
    // benchmark uses it to take the moment the window is ready, on the very path the program runs.
    int Run(const std::function<void(QDialog&)>& beforeExec = {});

    // The whole tail of the command line is one path. Linux hands it over split at blanks, so the
    // pieces are joined again with single spaces; surrounding double quotes are then removed.
    static QString CommandLinePath(const QStringList& arguments);
};
