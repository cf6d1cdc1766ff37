#include "cart/CartLock.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include "cart/CartStore.h"

namespace CartStore {

namespace {

const QString kLockName = QStringLiteral(".lock");

int& LockWait() {
    static int milliseconds = kLockWaitMilliseconds;
    return milliseconds;
}

// A process writes its lock file's content the moment it has made the file; one that is still
// without content after this long belongs to a process killed in between, whose number it never
// wrote, so that the usual test (is that process still there?) cannot tell it is stale.
constexpr qint64 kEmptyLockMilliseconds = 1000;

bool IsAbandoned(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application)) return false;
    const QFileInfo info(lock.fileName());
    return info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) > kEmptyLockMilliseconds;
}

// Takes the cart's lock, waiting up to `wait` milliseconds for another process to let go of it.
// A lock whose process is gone is taken over at once (QLockFile's own test), and so is an
// abandoned one, under the same guard QLockFile uses for that, so that two processes never both
// remove a lock and both take it.
bool TakeLock(QLockFile& lock, int wait) {
    const QDeadlineTimer deadline(wait);
    int pause = 10;
    for (;;) {
        if (lock.tryLock(0)) return true;
        if (lock.error() != QLockFile::LockFailedError) return false;
        if (IsAbandoned(lock)) {
            QLockFile guard(lock.fileName() + QStringLiteral(".rmlock"));
            if (guard.tryLock(0) && IsAbandoned(lock) && lock.removeStaleLockFile()) continue;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(pause, deadline.remainingTime())));
        pause = qMin(pause * 2, 200);
    }
}

}  // namespace

QString CartLockPath() {
    return CartRoot() + kLockName;
}

CartLock::CartLock() : lock_(CartLockPath()) {
    lock_.setStaleLockTime(kStaleLockMilliseconds);
}

bool CartLock::Take() {
    return TakeLock(lock_, LockWait());
}

bool CartLock::InUse() const {
    return lock_.error() == QLockFile::LockFailedError;
}

void SetLockWaitForTesting(int milliseconds) {
    LockWait() = milliseconds < 0 ? kLockWaitMilliseconds : milliseconds;
}

}  // namespace CartStore
