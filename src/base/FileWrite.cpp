#include "base/FileWrite.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

#include "base/PathText.h"
#include "base/PosixFile.h"
#include "base/StepHook.h"

namespace FileWrite {

namespace {

// Taken while the program loads, before any save can have started.
const qint64 kProcessStartMs = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return PosixFile::Nanoseconds(now) / 1000000;
}();

constexpr int kRandomDigitsMax = 7;  // a 32-bit number written in base 36
constexpr int kNameCut = 200;        // the target's name in a temporary file's name is cut to this
constexpr int kLinkHops = 40;        // the most links the kernel follows in one path

// `target` gets the name of the file the temporary file was to become.
bool IsTemporaryNative(const QByteArray& name, QByteArray* target = nullptr) {
    static const QByteArray suffix = QByteArrayLiteral(".tmp");
    if (name.size() < 2 + 1 + 1 + suffix.size() || name.front() != '.' || !name.endsWith(suffix)) return false;
    const QByteArray middle = name.mid(1, name.size() - 1 - suffix.size());  // "<name>.<random>"
    const qsizetype dot = middle.lastIndexOf('.');
    const qsizetype digits = middle.size() - dot - 1;
    if (dot <= 0 || digits < 1 || digits > kRandomDigitsMax) return false;
    if (target) *target = middle.left(dot);
    for (qsizetype i = dot + 1; i < middle.size(); ++i) {
        const char c = middle.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Dates and flushes the open file; errno tells what failed.
bool DateAndFlush(int fd, const QDateTime& modified) {
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>((ms - seconds * 1000) * 1000000)}};
        ::futimens(fd, times);  // a file system that keeps no times still holds the whole file
    }
    return ::fsync(fd) == 0;
}

// Writes, dates and flushes the open file; errno tells what failed.
bool WriteAndFlush(int fd, const QByteArray& bytes, const QDateTime& modified) {
    return WriteAll(fd, bytes.constData(), bytes.size()) && DateAndFlush(fd, modified);
}

// The file a chain of symbolic links starting at the absolute `path` ends at; errno when the chain
// is too long or a link cannot be read. A path that is no link, or does not exist, is itself.
std::optional<QByteArray> ResolveNative(QByteArray path) {
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (hop == kLinkHops) break;
        QByteArray link(qMax<qsizetype>(info.st_size, 255) + 1, Qt::Uninitialized);
        ssize_t size = -1;
        // The link may change between the two calls; a text that fills the buffer may be cut.
        while ((size = ::readlink(path.constData(), link.data(), static_cast<size_t>(link.size()))) == link.size())
            link.resize(link.size() * 2);
        if (size < 0) return std::nullopt;
        link.truncate(size);
        // A relative link points from the folder it lies in.
        path = link.startsWith('/') ? link : path.left(path.lastIndexOf('/') + 1) + link;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Gives the new file the owner, group and permissions of the file it replaces. Only root may give
// a file away, and a user only to a group of their own; what the system does not let this process
// do, or the file system cannot keep, stays as the file was made. False on any other error.
bool TakeOverOwnersAndMode(int fd, const struct stat& old) {
    const auto allowed = [](int error) { return error == EPERM || PosixFile::IsUnsupported(error); };
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (!allowed(errno)) return false;
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && !allowed(errno)) return false;
    }
    // After the owners: a change of owner clears the set-id bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0 || allowed(errno);
}

}  // namespace

bool WriteAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool ReplaceAtomically(const QString& target, const QByteArray& bytes, const QDateTime& modified) {
    return ReplaceAtomically(
        target, [&bytes](int fd) { return WriteAll(fd, bytes.constData(), bytes.size()); }, modified);
}

bool ReplaceAtomically(const QString& target, const std::function<bool(int fd)>& write, const QDateTime& modified) {
    const std::optional<QByteArray> resolved = ResolveNative(QFile::encodeName(QFileInfo(target).absoluteFilePath()));
    if (!resolved) return false;
    const QByteArray& finalName = *resolved;
    const qsizetype slash = finalName.lastIndexOf('/');
    const QByteArray folder = finalName.left(slash);  // empty for the root folder
    const QByteArray fileName = finalName.mid(slash + 1);

    RemoveLeftovers(QFile::decodeName(folder.isEmpty() ? QByteArray("/") : folder),
                    PathText::Extension(QFile::decodeName(fileName)), ProcessStart());

    struct stat old {};
    const bool replacing = ::lstat(finalName.constData(), &old) == 0 && S_ISREG(old.st_mode);

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Named after the target, so a leftover after a crash is recognisable; cut so that the
        // longest file name still leaves room for the suffix.
        tempName = folder + "/." + fileName.left(kNameCut) + '.' +
                   QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // In place of a file only its owner could read, the new text never sits in a file that
        // others could open, not even until the permissions are taken over.
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    if (replacing && !TakeOverOwnersAndMode(fd, old)) {
        const int error = errno;
        ::close(fd);
        ::unlink(tempName.constData());
        errno = error;
        return false;
    }
    // While we write, the lock tells other processes' RemoveLeftovers that this file is no leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    StepHook::Reach("save.created");

    errno = 0;
    bool ok = write(fd) && DateAndFlush(fd, modified);
    if (!ok) {
        const int error = errno;
        ::close(fd);
        errno = error;
    } else {
        ok = ::close(fd) == 0;
    }
    if (ok) StepHook::Reach("save.written");
    ok = ok && ::rename(tempName.constData(), finalName.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempName.constData());
        errno = error;
        return false;
    }
    // The rename lives in the folder: until the folder is on the device, a power cut may bring the
    // old file back. A file system that cannot flush a folder has nothing more to give.
    const PosixFile::Fd folderFd(
        ::open(folder.isEmpty() ? "/" : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.valid()) ::fsync(folderFd.get());
    return true;
}

bool WriteNewFile(int dirFd, const QByteArray& name, const QByteArray& bytes, const QDateTime& modified) {
    const int fd = ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAndFlush(fd, bytes, modified);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, name.constData(), 0);
        errno = error;
    }
    return ok;
}

std::optional<QString> ResolvedTarget(const QString& path) {
    const std::optional<QByteArray> resolved = ResolveNative(QFile::encodeName(QFileInfo(path).absoluteFilePath()));
    if (!resolved) return std::nullopt;
    return QFile::decodeName(*resolved);
}

bool IsTemporaryName(const QString& name) {
    return IsTemporaryNative(QFile::encodeName(name));
}

int RemoveLeftovers(const QString& folder, const QString& extension, const QDateTime& olderThan) {
    const QByteArray nativeExtension = QFile::encodeName(extension);
    const PosixFile::Fd folderFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid()) return 0;
    QList<QByteArray> names;
    PosixFile::EntryNames(folderFd.get(), names);
    const qint64 limit = olderThan.toMSecsSinceEpoch();
    int removed = 0;
    for (const QByteArray& name : std::as_const(names)) {
        QByteArray target;
        // A name cut short has lost its extension.
        if (!IsTemporaryNative(name, &target) || !(target.endsWith(nativeExtension) || target.size() == kNameCut)) {
            continue;
        }
        // Opened, not looked up by name, so that what is checked is what is removed; a link or a
        // pipe of that name is left alone, and so is a file that a live save holds locked.
        const PosixFile::Fd fd(
            ::openat(folderFd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid()) continue;
        struct stat info {};
        const bool leftover = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
                              PosixFile::Nanoseconds(info.st_ctim) / 1000000 < limit &&
                              ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
        if (leftover && ::unlinkat(folderFd.get(), name.constData(), 0) == 0) ++removed;
    }
    return removed;
}

QDateTime ProcessStart() {
    return QDateTime::fromMSecsSinceEpoch(kProcessStartMs, Qt::UTC);
}

}  // namespace FileWrite
