/*
 * Gives each test its own environment. The constructor saves HOME, XDG_DATA_HOME and
 * XDG_CONFIG_HOME together with whether each was set, creates home/.local/share and home/.config
 * in the temporary folder, and points the variables and QSettings' user paths there. The
 * destructor restores or unsets each variable.
 */
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

void PointSettingsAt(const QString& folder) {
    // Both formats are redirected, so a QSettings opened in either one lands in the temporary
    // folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

}  // namespace

TempHome::TempHome() {
    // Set-ness is kept apart from the value because an unset variable and an empty one both read
    // as an empty byte array.
    hadHome_ = qEnvironmentVariableIsSet("HOME");
    hadDataHome_ = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    oldHome_ = qgetenv("HOME");
    oldDataHome_ = qgetenv("XDG_DATA_HOME");
    hadConfigHome_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    oldConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    QDir(dir_.path()).mkpath(QStringLiteral("home/.local/share"));
    QDir(dir_.path()).mkpath(QStringLiteral("home/.config"));
    qputenv("HOME", QFile::encodeName(dir_.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    PointSettingsAt(configHome());
}

TempHome::~TempHome() {
    if (hadHome_)
        qputenv("HOME", oldHome_);
    else
        qunsetenv("HOME");
    if (hadDataHome_)
        qputenv("XDG_DATA_HOME", oldDataHome_);
    else
        qunsetenv("XDG_DATA_HOME");
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
    // Computed after the variables are restored, so the location reflects the real config folder
    // again.
    PointSettingsAt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString TempHome::dataHome() const {
    return dir_.filePath(QStringLiteral("home/.local/share"));
}
QString TempHome::configHome() const {
    return dir_.filePath(QStringLiteral("home/.config"));
}
