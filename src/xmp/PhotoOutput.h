#pragma once

#include <QByteArrayView>

// The new photo written to a descriptor in order: stretches of the old photo copied by the kernel
// where it can (copy_file_range, so a large image passes without entering our memory, and on a
// file system that shares extents without being copied at all), else through a small buffer; and
// the new metadata between them. The first failure sticks: later calls do nothing and answer false.
class PhotoOutput {
public:
    PhotoOutput(int from, int to) : from_(from), to_(to) {}

    // Copies `length` bytes of the old photo at `offset`. A file that ends before fails with errno 0.
    bool Copy(qint64 offset, qint64 length);
    bool Write(QByteArrayView bytes);

    bool Ok() const { return ok_; }
    // The system's error of the failed call; 0 when the old photo ended early.
    int Error() const { return error_; }

private:
    bool Fail(int error);
    bool CopyByBuffer(qint64 offset, qint64 length);

    int from_;
    int to_;
    bool ok_ = true;
    int error_ = 0;
    bool kernelCopy_ = true;
};
