#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Writing files: the one place that loops over write() and the one place that replaces a file.
namespace FileWrite {

// Writes all `size` bytes to the open descriptor, going on after interrupted and short writes.
// False on the first error; errno then tells which.
bool WriteAll(int fd, const char* data, qint64 size);

// Writes `bytes` to a new file beside `target`, flushes it to the device and renames it over the
// target, so that the old file stays whole until the new one is complete; a failure removes the
// new file and leaves the old one. The new file gets ordinary permissions (0666 less the umask),
// as a newly created file would; rename() replaces a write-protected file too, since only the
// folder's permissions count. `modified`, when valid, becomes the file's modification time.
//
// The temporary file is hidden and named after the target: ".<name>.<random>.tmp".
bool ReplaceAtomically(const QString& target, const QByteArray& bytes, const QDateTime& modified = QDateTime());

}  // namespace FileWrite
