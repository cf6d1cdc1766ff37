#include "card/CardWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/FileWrite.h"
#include "base/StepHook.h"

namespace CardExport {

namespace {

using PosixFile::Fd;

constexpr size_t kReadChunk = 64 * 1024;

// Waits until the file's data is written to the device and reports a failed write-back of it.
// Metadata and the device's own cache are left to the flush of the whole card that follows.
bool WaitForData(int fd) {
    constexpr unsigned kWaitAll = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, kWaitAll) == 0) return true;
    return PosixFile::IsUnsupported(errno) && ::fdatasync(fd) == 0;
}

}  // namespace

bool CardWriter::Write(int slot, const QByteArray& name, const QByteArray& bytes, const struct timespec times[2]) {
    // Non-blocking and never through a link: whatever lies at the name is replaced by a regular file
    // or the write fails; it is not fed.
    Fd out(
        ::openat(dirFd_, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat info {};
    if (!out.valid() || ::fstat(out.get(), &info) != 0) {
        KeepFirstError(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        KeepFirstError(EINVAL);
        return false;
    }
    if (!FileWrite::WriteAll(out.get(), bytes.constData(), bytes.size())) {
        KeepFirstError(errno);
        out.Close();
        ::unlinkat(dirFd_, name.constData(), 0);
        return false;
    }
    ::futimens(out.get(), times);  // a card that keeps no times still holds a good preset
    ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    // Kept open until the flush: a write-back error is reported to descriptors open when it happened.
    written_.push_back({slot, std::move(out), name, bytes, false});
    return true;
}

bool CardWriter::Finish() {
    bool flushed = true;
    for (Written& file : written_) {
        if (!WaitForData(file.fd.get())) {
            flushed = false;
            KeepFirstError(errno);
            Remove(file);
        }
    }
    // What the card gives back, not what the page cache kept of the writes: the cached pages,
    // clean now that the data is on the device, are dropped where the system lets us, and reading
    // them from the card starts at once, while the card is flushed.
    for (Written& file : written_) {
        if (file.removed) continue;
        ::posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
        ::posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_WILLNEED);
    }
    // The file system's own sync writes its metadata; the folder's fsync then makes the device
    // empty its cache, which not every file system's sync asks for.
    flushed = FlushCard() && flushed;
    for (Written& file : written_) {
        if (!file.fd.Close()) {
            flushed = false;
            KeepFirstError(errno);
        }
    }
    StepHook::Reach("card.synced");

    bool removed = false;
    QByteArray buffer(static_cast<qsizetype>(kReadChunk), Qt::Uninitialized);
    for (Written& file : written_) {
        if (file.removed) continue;
        const int outcome = ReadBack(file, buffer);
        if (outcome == kSame) continue;
        flushed = false;
        if (outcome == kDiffers && mismatchSlot_ == 0) mismatchSlot_ = file.slot;
        if (outcome != kDiffers) KeepFirstError(outcome);
        Remove(file);
        removed = true;
    }
    written_.clear();
    if (removed) FlushCard();
    return flushed;
}

void CardWriter::Remove(Written& file) {
    ::unlinkat(dirFd_, file.name.constData(), 0);
    file.removed = true;
}

bool CardWriter::FlushCard() {
    bool flushed = true;
    if (::syncfs(dirFd_) != 0) {
        flushed = false;
        KeepFirstError(errno);
    }
    if (::fsync(dirFd_) != 0 && !PosixFile::IsUnsupported(errno)) {
        flushed = false;
        KeepFirstError(errno);
    }
    return flushed;
}

// kSame, kDiffers or the error number of a failed read. The file is opened again by its name,
// never through a link and never waiting on a FIFO or device put in its place; a file that is
// gone, or is no regular file now, differs.
int CardWriter::ReadBack(const Written& file, QByteArray& buffer) const {
    const Fd in(::openat(dirFd_, file.name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid()) return errno == ENOENT || errno == ELOOP ? kDiffers : errno;
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return kDiffers;
    const QByteArray& expected = file.bytes;
    qint64 offset = 0;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), kReadChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno != 0 ? errno : EIO;
        if (got == 0) break;
        if (offset + got > expected.size()) return kDiffers;
        if (std::memcmp(buffer.constData(), expected.constData() + offset, static_cast<size_t>(got)) != 0)
            return kDiffers;
        offset += got;
    }
    return offset == expected.size() ? kSame : kDiffers;
}

void CardWriter::KeepFirstError(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

}  // namespace CardExport
