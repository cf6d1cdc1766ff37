#include "base/PosixFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace PosixFile {

namespace {

std::function<bool(const QString&)>& RefusedHook() {
    static std::function<bool(const QString&)> refused;
    return refused;
}

bool Refused(const QString& path) {
    return RefusedHook() && RefusedHook()(path);
}

// Keeps `number` in `error` unless an earlier failure is kept there already.
void KeepFirst(int* error, int number) {
    if (error && *error == 0) *error = number != 0 ? number : EIO;
}

// unlinkat, unless the hook refuses `path`; a failure is kept in `error`.
bool UnlinkAt(int dirFd, const QByteArray& name, int flags, const QString& path, int* error) {
    if (Refused(path)) {
        KeepFirst(error, EBUSY);
        return false;
    }
    if (::unlinkat(dirFd, name.constData(), flags) == 0) return true;
    KeepFirst(error, errno);
    return false;
}

}  // namespace

bool Fd::Close() {
    if (fd_ < 0) return true;
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 || errno == EINTR;
}

QString ErrorText(int error) {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

bool EntryNames(int dirFd, QList<QByteArray>& names) {
    const int listingFd = ::dup(dirFd);
    if (listingFd < 0) return false;
    DIR* dir = ::fdopendir(listingFd);
    if (!dir) {
        ::close(listingFd);
        return false;
    }
    // The copy shares its position with `dirFd`: an earlier listing through the same folder would
    // leave it at the end.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return listed;
}

// Every step works relative to the open folder and never follows a link, so a link swapped in
// while we work cannot lead us outside it.
void EmptyFolder(int dirFd, const QString& path, int* error) {
    QList<QByteArray> names;
    if (!EntryNames(dirFd, names)) KeepFirst(error, errno);
    for (const QByteArray& name : names) {
        const QString child = path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) KeepFirst(error, errno);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const Fd childFd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (childFd.valid()) {
                EmptyFolder(childFd.get(), child, error);
            } else {
                KeepFirst(error, errno);
            }
            // A subfolder that stays keeps its parent, which is what the caller reports.
            UnlinkAt(dirFd, name, AT_REMOVEDIR, child, error);
        } else {
            UnlinkAt(dirFd, name, 0, child, error);
        }
    }
}

bool DeleteFolderTree(const QString& path) {
    if (path.isEmpty()) return true;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(info.st_mode)) {
        // The folder's place is taken by a link: the link goes, whatever it points at stays.
        return !Refused(path) && ::unlink(native.constData()) == 0;
    }
    if (!S_ISDIR(info.st_mode)) return true;  // no folder there

    {
        const Fd dirFd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dirFd.valid()) EmptyFolder(dirFd.get(), path);
    }
    return !Refused(path) && ::rmdir(native.constData()) == 0;
}

bool DeleteFolderTreeAt(int parentFd, const QString& name, const QString& path, int* error) {
    const QByteArray native = QFile::encodeName(name);
    struct stat info {};
    if (::fstatat(parentFd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        KeepFirst(error, errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) return UnlinkAt(parentFd, native, 0, path, error);
    if (!S_ISDIR(info.st_mode)) return true;  // no folder there

    {
        const Fd dirFd(::openat(parentFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dirFd.valid()) {
            EmptyFolder(dirFd.get(), path, error);
        } else {
            KeepFirst(error, errno);
        }
    }
    return UnlinkAt(parentFd, native, AT_REMOVEDIR, path, error);
}

bool RemoveAt(int dirFd, const QByteArray& name, const QString& path) {
    struct stat info {};
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) return DeleteFolderTreeAt(dirFd, QFile::decodeName(name), path);
    return !Refused(path) && (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT);
}

void SetDeletionRefusedForTesting(std::function<bool(const QString& path)> refused) {
    RefusedHook() = std::move(refused);
}

void PauseBeforeRetry(const QDeadlineTimer& deadline, int& pause) {
    const qint64 left = deadline.remainingTime();  // -1 for a deadline that never comes
    QThread::msleep(static_cast<unsigned long>(left < 0 ? pause : qMin<qint64>(pause, left)));
    pause = qMin(pause * 2, 200);
}

FlockResult FlockUntil(int fd, int operation, const QDeadlineTimer& deadline) {
    int pause = 10;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) return FlockResult::Held;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return FlockResult::Failed;
        if (deadline.hasExpired()) return FlockResult::Busy;
        PauseBeforeRetry(deadline, pause);
    }
}

}  // namespace PosixFile
