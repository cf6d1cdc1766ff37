#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

// Writing files: the one place that loops over write() and the one place that replaces a file.
// Not QSaveFile: its temporary files cannot be told from the user's after a crash, so a killed
// save's leftovers could never be cleared, and the writing code needs its named steps for the kill
// tests and errno for the messages.
namespace FileWrite {

// Writes all `size` bytes to the open descriptor, going on after interrupted and short writes.
// False on the first error; errno then tells which.
bool WriteAll(int fd, const char* data, qint64 size);

// Writes `bytes` to a new file beside `target`, flushes it to the device and renames it over the
// target, so that the old file stays whole until the new one is complete; a failure removes the
// new file and leaves the old one. `modified`, when valid, becomes the file's modification time.
//
// The file replaced stays the user's file as they set it up: the new one takes its permissions,
// and its owner and group where this process may give them (a user can give a file only to
// groups of their own). A target that is a symbolic link, or a chain of them, is written at the
// file the chain ends at, in that file's folder, so the link stays a link; a link that points
// nowhere gets its file made. A new file gets ordinary permissions (0666 less the umask).
// rename() replaces a write-protected file too, since only the folder's permissions count. A
// hard link cannot survive an atomic replace: the name written gets the new file, the other names
// keep the old one.
//
// The temporary file is hidden and named after the file written: ".<name>.<random>.tmp". A save
// killed before its rename leaves it behind; the next save into the folder by a later process
// removes it (RemoveLeftovers with the target's extension and this process's start).
bool ReplaceAtomically(const QString& target, const QByteArray& bytes, const QDateTime& modified = QDateTime());

// The same replace with the new file's content written by `write`, which gets the new file open
// for writing (empty, at offset 0) and answers false on failure with errno set (0 when the content
// itself could not be made). For content too large to hold whole in memory, such as a photo.
bool ReplaceAtomically(const QString& target, const std::function<bool(int fd)>& write,
                       const QDateTime& modified = QDateTime());

// The file a ReplaceAtomically of `path` writes: `path` made absolute, and where it is a symbolic
// link, the file its chain of links ends at (which need not exist). Nothing when the chain is
// longer than the system follows or loops (errno ELOOP) or a link cannot be read.
std::optional<QString> ResolvedTarget(const QString& path);

// Creates `name` in the folder open as `dirFd` (it must not exist), writes `bytes`, gives it
// `modified` when valid and flushes it to the device. A failure removes the file; errno then tells
// why (ENOSPC for a full disk).
bool WriteNewFile(int dirFd, const QByteArray& name, const QByteArray& bytes, const QDateTime& modified = QDateTime());

// Whether `name` has the form of ReplaceAtomically's temporary files: a ".", a name, a ".", 1 to 7
// characters of 0-9 and a-z, and ".tmp". Such a file is half a save, never a preset.
bool IsTemporaryName(const QString& name);

// Removes from `folder` what saves of files ending in `extension` (".xmp") left there when they
// were interrupted before their rename: regular files named like ReplaceAtomically's temporary
// files for such a file, last changed before `olderThan`, that no save is writing at the moment (a
// save holds a lock on its file). Returns how many it removed.
int RemoveLeftovers(const QString& folder, const QString& extension, const QDateTime& olderThan);

// When this process started: every temporary file older than that belongs to a save that is over.
QDateTime ProcessStart();

}  // namespace FileWrite
