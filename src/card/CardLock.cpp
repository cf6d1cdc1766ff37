#include "card/CardLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>

namespace CardExport {

namespace {

int& LockWait() {
    static int milliseconds = kCardLockWaitMilliseconds;
    return milliseconds;
}

bool LocksUnsupported(int error) {
    return error == ENOLCK || PosixFile::IsUnsupported(error);
}

}  // namespace

bool CardLock::Take() {
    inUse_ = false;
    // flock needs a descriptor that reads; the root's own may be a bare path.
    PosixFile::Fd fd(::openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return false;
    const QDeadlineTimer deadline(LockWait());
    int pause = 10;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 || LocksUnsupported(errno)) {
            locked_ = std::move(fd);
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        if (deadline.hasExpired()) {
            inUse_ = true;
            errno = EWOULDBLOCK;
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(pause, deadline.remainingTime())));
        pause = qMin(pause * 2, 200);
    }
}

void SetCardLockWaitForTesting(int milliseconds) {
    LockWait() = milliseconds < 0 ? kCardLockWaitMilliseconds : milliseconds;
}

}  // namespace CardExport
