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

// Writes, dates and flushes the open file; errno tells what failed.
bool WriteAndFlush(int fd, const QByteArray& bytes, const QDateTime& modified) {
    if (!WriteAll(fd, bytes.constData(), bytes.size())) return false;
    if (modified.isValid()) {
        const qint64 ms = modified.toMSecsSinceEpoch();
        const qint64 seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {static_cast<time_t>(seconds), static_cast<long>((ms - seconds * 1000) * 1000000)}};
        ::futimens(fd, times);  // a file system that keeps no times still holds the whole file
    }
    return ::fsync(fd) == 0;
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
    const QFileInfo info(target);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    RemoveLeftovers(info.absolutePath(), PathText::Extension(target), ProcessStart());

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Named after the target, so a leftover after a crash is recognisable; cut so that the
        // longest file name still leaves room for the suffix.
        tempName = folder + "/." + QFile::encodeName(info.fileName()).left(kNameCut) + '.' +
                   QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    // While we write, the lock tells other processes' RemoveLeftovers that this file is no leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    StepHook::Reach("save.created");

    bool ok = WriteAndFlush(fd, bytes, modified);
    ok = (::close(fd) == 0) && ok;
    if (ok) StepHook::Reach("save.written");
    ok = ok && ::rename(tempName.constData(), finalName.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tempName.constData());
        errno = error;
        return false;
    }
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
