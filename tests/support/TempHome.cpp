#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

TempHome::TempHome() {
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    oldHome_ = qgetenv("HOME");
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    QDir(dir_.path()).mkpath(QStringLiteral("home/.local/share"));
    qputenv("HOME", QFile::encodeName(dir_.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
}

TempHome::~TempHome() {
    if (hadHome_) qputenv("HOME", oldHome_); else qunsetenv("HOME");
    if (hadDataHome_) qputenv("XDG_DATA_HOME", oldDataHome_); else qunsetenv("XDG_DATA_HOME");
}

QString TempHome::dataHome() const { return dir_.filePath(QStringLiteral("home/.local/share")); }
