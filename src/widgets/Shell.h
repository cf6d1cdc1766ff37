#pragma once

#include <QString>
#include <QStringList>

// Opens web addresses in the user's browser. Only http and https addresses with a host are opened;
// anything else (file:, javascript:, a bare path) is refused, whatever text reached us. In test
// mode nothing opens and the addresses that would have been opened are recorded, or every call
// fails as without a browser.
class Shell {
public:
    // True when the address was handed to the browser (or recorded, in test mode).
    static bool OpenUrl(const QString& address);

    // Whether OpenUrl would accept the address.
    static bool IsWebAddress(const QString& address);

    // Test hooks, switched on by the GUI test support library only.
    static void setTestMode(bool on);
    static bool testMode();
    static const QStringList& openedUrls();
    // While set, OpenUrl answers false as on a machine without a browser, and records nothing.
    static void setOpenFails(bool fails);
    static void clearTestState();
};
