#include "card/MountWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

MountWatcher::MountWatcher(const QString& mountTable, QObject* parent) : QObject(parent), path_(mountTable) {
    if (path_.isEmpty()) return;
    if (path_.startsWith(QLatin1String("/proc/"))) {
        descriptor_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor_ < 0) return;
        // poll() flags the table with POLLPRI once per change; select() reports that as an exception.
        notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Exception, this);
        connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::Changed);
        return;
    }
    fileWatcher_ = new QFileSystemWatcher(this);
    if (!fileWatcher_->addPath(path_)) {
        delete fileWatcher_;
        fileWatcher_ = nullptr;
        return;
    }
    connect(fileWatcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        // A table written anew under the same name is a new file: watch that one from now on.
        if (!fileWatcher_->files().contains(path_)) fileWatcher_->addPath(path_);
        emit Changed();
    });
}

MountWatcher::~MountWatcher() {
    delete notifier_;
    if (descriptor_ >= 0) ::close(descriptor_);
}
