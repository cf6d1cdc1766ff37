#pragma once

#include <time.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <cerrno>
#include <functional>
#include <utility>

// The system's file calls where the cart and the card need more than Qt gives: work relative to an
// open folder, never through a link, with the error number kept. The one place for each of those
// helpers; writing files is FileWrite's.
namespace PosixFile {

// An open file descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // False when close() reports an error: it is where some file systems (network ones, FUSE)
    // report a failed write-back. Closed in any case.
    bool Close();

private:
    int fd_;
};

// The system's text for an error number ("No space left on device"); empty for 0.
QString ErrorText(int error);

// Whether an error number says that the file system or device does not offer the call (a swap of
// two names, a flush of a range), so that the caller takes its plainer way instead.
inline bool IsUnsupported(int error) {
    return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP;
}

// Sleeps before the next try of something another process holds: `pause` milliseconds, never past
// `deadline`; the pause then doubles, up to 200 ms. Start with a pause of 10.
void PauseBeforeRetry(const QDeadlineTimer& deadline, int& pause);

enum class FlockResult {
    Held,    // the lock is ours
    Busy,    // another holder kept it until `deadline`
    Failed,  // flock itself failed; errno says why
};

// Tries flock `operation` (LOCK_SH or LOCK_EX) on `fd` until it is had or `deadline` passes,
// pausing between tries as PauseBeforeRetry does.
FlockResult FlockUntil(int fd, int operation, const QDeadlineTimer& deadline);

// A file time (st_ctim, st_mtim) in nanoseconds since the epoch.
inline qint64 Nanoseconds(const struct timespec& time) {
    return static_cast<qint64>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Appends the names in the folder open as `dirFd`, without "." and "..", in byte order, so that
// every run treats them alike; false when the folder cannot be listed (what was read is kept).
bool EntryNames(int dirFd, QList<QByteArray>& names);

// Deletes `path` and everything below it; true when no folder is left there. Symbolic links are
// removed as links and never followed, so nothing outside the folder is touched. A file that
// cannot be deleted keeps its folder (and the result is false).
bool DeleteFolderTree(const QString& path);

// The same for `name` in the folder open as `parentFd`, found relative to that folder whatever
// happens to the path above it. `path` is the text the deletion hook is asked about. With `error`,
// the system's error of the first step that failed is kept there (EBUSY for a deletion the hook
// refused), so that a caller names the true cause rather than that of a later step; it is left
// as it was when every step succeeded.
bool DeleteFolderTreeAt(int parentFd, const QString& name, const QString& path, int* error = nullptr);

// Deletes what the folder open as `dirFd` holds, keeping the folder; `path` names it for the hook.
// `error` as for DeleteFolderTreeAt.
void EmptyFolder(int dirFd, const QString& path, int* error = nullptr);

// Whatever lies at `name` in the folder `dirFd` goes: a folder with everything in it, a file, a
// link (never what it points at). `path` is what the deletion hook is asked about. True when
// nothing is left there.
bool RemoveAt(int dirFd, const QByteArray& name, const QString& path);

// Linux lets us delete a file that another application holds open, and tests run with rights
// that no permission bit stops. A test names, through this hook, the paths whose deletion shall
// fail as a locked file's would; production code never sets it.
void SetDeletionRefusedForTesting(std::function<bool(const QString& path)> refused);

}  // namespace PosixFile
