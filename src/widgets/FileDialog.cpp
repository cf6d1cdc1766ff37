#include "widgets/FileDialog.h"

#include <QFileDialog>
#include <QQueue>

namespace {

struct TestState {
    bool on = false;
    QQueue<QString> names;
    QList<FileDialog::Request> requests;
};

TestState& State() {
    static TestState state;
    return state;
}

QString Ask(const FileDialog::Request& request) {
    TestState& state = State();
    if (state.on) {
        state.requests.append(request);
        return state.names.isEmpty() ? QString() : state.names.dequeue();
    }

    QFileDialog dialog(request.owner, QString(), request.folder, request.filter);
    if (request.mode == FileDialog::Mode::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

}  // namespace

QString FileDialog::GetOpenFileName(QWidget* owner, const QString& folder, const QString& filter) {
    return Ask(Request{Mode::Open, folder, filter, QString(), owner, QString()});
}

QString FileDialog::GetSaveFileName(QWidget* owner, const QString& folder, const QString& filter,
                                    const QString& defaultSuffix, const QString& fileName) {
    return Ask(Request{Mode::Save, folder, filter, defaultSuffix, owner, fileName});
}

void FileDialog::setTestMode(bool on) {
    State().on = on;
}
bool FileDialog::testMode() {
    return State().on;
}
void FileDialog::setNextFileName(const QString& path) {
    State().names.enqueue(path);
}
const QList<FileDialog::Request>& FileDialog::requests() {
    return State().requests;
}

void FileDialog::clearTestState() {
    State().names.clear();
    State().requests.clear();
}
