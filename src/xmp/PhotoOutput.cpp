#include "xmp/PhotoOutput.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>

namespace {

// Large enough that the system calls do not show, small enough to be nothing beside a photo.
constexpr qint64 kBufferSize = 1 << 20;

}  // namespace

bool PhotoOutput::Fail(int error) {
    ok_ = false;
    error_ = error;
    return false;
}

bool PhotoOutput::Write(QByteArrayView bytes) {
    if (!ok_) return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(to_, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Fail(put < 0 ? errno : EIO);
        done += put;
    }
    return true;
}

bool PhotoOutput::CopyByBuffer(qint64 offset, qint64 length) {
    QByteArray buffer(static_cast<qsizetype>(std::min(length, kBufferSize)), Qt::Uninitialized);
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<qint64>(length, buffer.size()));
        const ssize_t got = ::pread(from_, buffer.data(), want, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Fail(errno);
        if (got == 0) return Fail(0);
        if (!Write(QByteArrayView(buffer.constData(), got))) return false;
        offset += got;
        length -= got;
    }
    return true;
}

bool PhotoOutput::Copy(qint64 offset, qint64 length) {
    if (!ok_) return false;
    while (length > 0 && kernelCopy_) {
        loff_t from = offset;
        const ssize_t done = ::copy_file_range(from_, &from, to_, nullptr, static_cast<size_t>(length), 0);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                         errno == EBADF || errno == EPERM || errno == ETXTBSY)) {
            kernelCopy_ = false;  // file systems or descriptors the kernel does not copy between
            break;
        }
        if (done < 0) return Fail(errno);
        if (done == 0) {  // the end of the file, or a file the kernel would not say it cannot copy
            kernelCopy_ = false;
            break;
        }
        offset += done;
        length -= done;
    }
    return length <= 0 || CopyByBuffer(offset, length);
}
