#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// The open and save dialogs of the product. In test mode nothing opens: each request is recorded
// and answered with the next queued file name or list of names (an empty one, or none queued, is a
// cancel).
class FileDialog {
public:
    enum class Mode { Open, Save };

    struct Request {
        Mode mode = Mode::Open;
        QString folder;
        QString filter;
        QString defaultSuffix;
        QPointer<QWidget> owner;
        QString fileName;       // the name proposed in the folder; empty for none
        QString caption;        // the dialog's title; empty for the platform's own
        bool multiple = false;  // several existing files may be chosen at once
    };

    // Asks for a file to open, starting in `folder` (empty: the platform's choice). `filter` is in
    // Qt's form, for example "XMP file(*.xmp) (*.xmp)". Names of files that do not exist are
    // accepted; the caller's read reports them. Returns the full path, or empty when cancelled.
    static QString GetOpenFileName(QWidget* owner, const QString& folder, const QString& filter);

    // Asks for one or more existing files to open at once, under the title `caption`. Returns their
    // full paths in the order chosen, or none when cancelled.
    static QStringList GetOpenFileNames(QWidget* owner, const QString& folder, const QString& filter,
                                        const QString& caption);

    // Asks for a file to save to, proposing `fileName` (a name without folder; empty: none) in
    // `folder`. The platform confirms before an existing file is replaced, and a name typed without
    // an extension gets `defaultSuffix` (without the dot). Empty when cancelled.
    static QString GetSaveFileName(QWidget* owner, const QString& folder, const QString& filter,
                                   const QString& defaultSuffix, const QString& fileName = QString());

    // Test hooks, switched on by the GUI test support library only.
    static void setTestMode(bool on);
    static bool testMode();
    static void setNextFileName(const QString& path);
    // The answer of the next request for several files; for a request of one file, its first name.
    static void setNextFileNames(const QStringList& paths);
    static const QList<Request>& requests();
    static void clearTestState();
};
