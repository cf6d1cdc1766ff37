#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME (and QSettings, which keeps the folder it found
// first) at a fresh temporary folder for the lifetime of the object, so no test touches the user's
// real folders or sees what an earlier test stored. The previous values come back on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString dataHome() const;    // $XDG_DATA_HOME
    QString configHome() const;  // $XDG_CONFIG_HOME
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldDataHome_;
    QByteArray oldConfigHome_;
    bool hadHome_ = false;
    bool hadDataHome_ = false;
    bool hadConfigHome_ = false;
};
