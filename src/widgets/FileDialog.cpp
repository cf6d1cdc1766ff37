/*
 * Sends every open and save request through Ask, which either shows a modal QFileDialog or, in
 * test mode, records the request and pops the next queued answer. The test state is one
 * function-local static that every call shares until clearTestState. The public functions then
 * reduce the list of names to one path, or drop empty names.
 */
#include "widgets/FileDialog.h"

#include <QFileDialog>
#include <QQueue>

namespace {

struct TestState {
    bool on = false;
    QQueue<QStringList> names;
    QList<FileDialog::Request> requests;
};

TestState& State() {
    static TestState state;
    return state;
}

QStringList Ask(const FileDialog::Request& request) {
    TestState& state = State();
    if (state.on) {
        state.requests.append(request);
        // The request is recorded before it is answered, so tests see cancelled requests too; an
        // empty queue gives an empty list, a cancel.
        return state.names.isEmpty() ? QStringList() : state.names.dequeue();
    }

    QFileDialog dialog(request.owner, request.caption, request.folder, request.filter);
    if (request.mode == FileDialog::Mode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A single open uses AnyFile, so names of files that do not exist are accepted; several
        // must exist.
        dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    }
    // A rejected dialog gives an empty list, the same answer as a cancel.
    if (dialog.exec() != QDialog::Accepted) return QStringList();
    return dialog.selectedFiles();
}

// Empty for a cancel; with several names queued, a one-file request takes the first.
QString First(const QStringList& names) {
    return names.isEmpty() ? QString() : names.first();
}

}  // namespace

QString FileDialog::GetOpenFileName(QWidget* owner, const QString& folder, const QString& filter) {
    // Positional fields in Request's declared order: mode, folder, filter, defaultSuffix, owner,
    // fileName, caption, multiple.
    return First(Ask(Request{Mode::Open, folder, filter, QString(), owner, QString(), QString(), false}));
}

QStringList FileDialog::GetOpenFileNames(QWidget* owner, const QString& folder, const QString& filter,
                                         const QString& caption) {
    QStringList names = Ask(Request{Mode::Open, folder, filter, QString(), owner, QString(), caption, true});
    // An empty name queued by a test, like a cancelled dialog, chooses nothing.
    names.removeAll(QString());
    return names;
}

QString FileDialog::GetSaveFileName(QWidget* owner, const QString& folder, const QString& filter,
                                    const QString& defaultSuffix, const QString& fileName) {
    return First(Ask(Request{Mode::Save, folder, filter, defaultSuffix, owner, fileName, QString(), false}));
}

void FileDialog::setTestMode(bool on) {
    State().on = on;
}
bool FileDialog::testMode() {
    return State().on;
}
void FileDialog::setNextFileName(const QString& path) {
    // Both setters feed one queue; an empty `path` queues a list holding an empty string, which
    // First returns and GetOpenFileNames removes.
    State().names.enqueue(QStringList{path});
}
void FileDialog::setNextFileNames(const QStringList& paths) {
    State().names.enqueue(paths);
}
const QList<FileDialog::Request>& FileDialog::requests() {
    return State().requests;
}

// Leaves the test-mode flag as it is.
void FileDialog::clearTestState() {
    State().names.clear();
    State().requests.clear();
}
