/*
 * Takes an exclusive flock on a readable descriptor reopened from the card root, waiting up to a
 * process-wide wait that tests can change; the held descriptor is kept in locked_ so the lock
 * lasts as long as the CardLock.
 */
#include "card/CardLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <QDeadlineTimer>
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
    switch (PosixFile::FlockUntil(fd.get(), LOCK_EX, QDeadlineTimer(LockWait()))) {
        case PosixFile::FlockResult::Held:
            break;
        case PosixFile::FlockResult::Busy:
            inUse_ = true;
            // Set so that a caller reading errno after a false Take sees why, as it does for the
            // other failures.
            errno = EWOULDBLOCK;
            return false;
        case PosixFile::FlockResult::Failed:
            // ENOLCK or an unsupported operation falls through, so the card counts as locked.
            if (!LocksUnsupported(errno)) return false;
            break;
    }
    locked_ = std::move(fd);
    return true;
}

void SetCardLockWaitForTesting(int milliseconds) {
    LockWait() = milliseconds < 0 ? kCardLockWaitMilliseconds : milliseconds;
}

}  // namespace CardExport
