#include "cart/CartLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "cart/CartStore.h"

namespace CartStore {

namespace {

const QString kLockName = QStringLiteral(".lock");
const QString kGuardSuffix = QStringLiteral(".rmlock");  // QLockFile's own name for the takeover guard
// A lock file holds a process number, a host name and an application name.
constexpr qint64 kLockMaxBytes = 4096;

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

// Whether what lies at `path` could be a lock this program made, looked at without opening or
// following it: nothing, or a small regular file. What cannot be looked at is left to QLockFile,
// which then fails to make the lock and says why.
bool MayBeALock(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return true;
    return S_ISREG(info.st_mode) && info.st_size <= kLockMaxBytes;
}

// The lock file or its guard when either cannot be a lock (CartLock::Damaged); empty otherwise.
// QLockFile reads both when it finds them, through a plain open and a read up to a line's end.
QString DamagedLockPath(const QLockFile& lock) {
    for (const QString& path : {lock.fileName(), lock.fileName() + kGuardSuffix}) {
        if (!MayBeALock(path)) return path;
    }
    return QString();
}

// Takes the cart's lock, waiting up to `wait` milliseconds for another process to let go of it.
// A lock whose process is gone is taken over at once (QLockFile's own test), and so is an
// abandoned one, under the same guard QLockFile uses for that, so that two processes never both
// remove a lock and both take it. Before each try, the lock and its guard must be able to be
// locks: `damaged` otherwise names the one that is not.
bool TakeLock(QLockFile& lock, int wait, QString& damaged) {
    const QDeadlineTimer deadline(wait);
    int pause = 10;
    for (;;) {
        damaged = DamagedLockPath(lock);
        if (!damaged.isEmpty()) return false;
        if (lock.tryLock(0)) return true;
        if (lock.error() != QLockFile::LockFailedError) return false;
        if (IsAbandoned(lock)) {
            QLockFile guard(lock.fileName() + kGuardSuffix);
            if (guard.tryLock(0) && IsAbandoned(lock) && lock.removeStaleLockFile()) continue;
        }
        if (deadline.hasExpired()) return false;
        PosixFile::PauseBeforeRetry(deadline, pause);
    }
}

PosixFile::Fd OpenCartFolder() {
    return PosixFile::Fd(::open(QFile::encodeName(CartRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Tries flock `operation` on `fd` until it is had or `deadline` passes. True when had, and when
// flock cannot be used at all, since a lock nobody can take keeps nobody out.
bool FlockUntil(int fd, int operation, const QDeadlineTimer& deadline, bool& busy) {
    const PosixFile::FlockResult result = PosixFile::FlockUntil(fd, operation, deadline);
    busy = result == PosixFile::FlockResult::Busy;
    return !busy;
}

// Whether a live process holds the change lock file: QLockFile keeps an exclusive flock on the
// file it made for as long as it holds it, and the flock goes with the process, so a lock file
// left by a killed change is not held. Looked at without blocking and without following a link;
// what is no regular file there is no lock held (CartLock::Damaged is the change's business).
bool LockFileHeld() {
    const PosixFile::Fd file(
        ::open(QFile::encodeName(CartLockPath()).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    while (::flock(file.get(), LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR) return errno == EWOULDBLOCK;
    }
    return false;
}

}  // namespace

QString CartLockPath() {
    return CartRoot() + kLockName;
}

CartLock::CartLock() : lock_(CartLockPath()) {
    lock_.setStaleLockTime(kStaleLockMilliseconds);
}

bool CartLock::Take() {
    const QDeadlineTimer deadline(LockWait());
    folderBusy_ = false;
    if (!TakeLock(lock_, LockWait(), damagedPath_)) return false;
    // Readers hold the folder only for as long as they read; a change waits for them. Without a
    // folder to flock (the cart cannot be opened) the lock file alone serialises changes.
    folder_ = OpenCartFolder();
    if (!folder_.valid() || FlockUntil(folder_.get(), LOCK_EX, deadline, folderBusy_)) return true;
    folder_ = PosixFile::Fd();
    lock_.unlock();
    return false;
}

bool CartLock::InUse() const {
    return !Damaged() && (folderBusy_ || lock_.error() == QLockFile::LockFailedError);
}

bool CartReadLock::Take() {
    const QDeadlineTimer deadline(LockWait());
    inUse_ = false;
    folder_ = OpenCartFolder();
    if (!folder_.valid()) return true;
    int pause = 10;
    for (;;) {
        if (!FlockUntil(folder_.get(), LOCK_SH, deadline, inUse_)) return false;
        // A change of a version that takes only the lock file, or one that has its lock file and
        // waits for the folder: the folder is let go of so that it can finish.
        if (!LockFileHeld()) return true;
        ::flock(folder_.get(), LOCK_UN);
        if (deadline.hasExpired()) {
            inUse_ = true;
            return false;
        }
        PosixFile::PauseBeforeRetry(deadline, pause);
    }
}

void SetLockWaitForTesting(int milliseconds) {
    LockWait() = milliseconds < 0 ? kLockWaitMilliseconds : milliseconds;
}

}  // namespace CartStore
