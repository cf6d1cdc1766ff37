/*
 * Checks that an address is an http or https URL with a host and hands it to the desktop's default
 * handler. When a process-wide test switch is on, it records the address or reports failure
 * instead. The switch, the failure flag and the recorded list live in one function-local static
 * that every static method here shares.
 */
#include "widgets/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

struct TestState {
    bool on = false;
    bool fails = false;
    QStringList opened;
};

TestState& State() {
    static TestState state;
    return state;
}

}  // namespace

bool Shell::IsWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool Shell::OpenUrl(const QString& address) {
    if (!IsWebAddress(address)) return false;
    // Parsed again in the same way, trimmed and strict, because IsWebAddress returns only a bool,
    // so the URL opened is the one that passed the check.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (State().on) {
        if (State().fails) return false;
        State().opened.append(url.toString());
        return true;
    }
    return QDesktopServices::openUrl(url);
}

void Shell::setTestMode(bool on) {
    State().on = on;
}
bool Shell::testMode() {
    return State().on;
}
const QStringList& Shell::openedUrls() {
    return State().opened;
}
void Shell::setOpenFails(bool fails) {
    State().fails = fails;
}
// Test mode itself stays as it was set.
void Shell::clearTestState() {
    State().opened.clear();
    State().fails = false;
}
