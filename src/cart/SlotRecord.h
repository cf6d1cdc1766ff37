#pragma once

#include <time.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace CartStore {

// What the cart checked of a slot's file when it entered: the file's name, inode, size, change
// time and a digest of its bytes. The change time cannot be set by hand, so a file edited,
// replaced or touched since shows a different one; the digest of the bytes the export reads
// decides in the end. A record is kept in a hidden file beside the slot folders (SlotRecordPath),
// never inside a slot, and written only under the cart's lock.
struct SlotRecord {
    QString fileName;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0;  // the change time (st_ctim) in nanoseconds since the epoch
    QByteArray digest;     // RecordDigest of the file's bytes

    // Whether a file of that name, inode, size and change time can still be the checked one.
    bool SameFile(const QString& name, quint64 fileInode, qint64 fileSize, qint64 fileChangedNs) const {
        return name == fileName && fileInode == inode && fileSize == size && fileChangedNs == changedNs;
    }
};

// The digest of the records: xxHash's XXH3 in its 128-bit form, as its canonical (big-endian)
// bytes. The digest has to notice a file changed by hand or by another program, not withstand a
// forger, who could as well rewrite the record beside the slot; a non-cryptographic hash of 128 bits
// does that at memory speed, where SHA-1 cost as much as a good part of writing the card.
inline constexpr int kRecordDigestBytes = 16;
QByteArray RecordDigest(QByteArrayView bytes);

// "<CartRoot>.NNN.checked" for slot n.
QString SlotRecordPath(int slot);

// The record of slot n; nothing when it is missing, unreadable or malformed, or written by an older
// version with another digest, which means the slot's preset must be checked again. Only a regular file of at most a
// few kilobytes is read, and it is opened without blocking and without following a link: a pipe or a device in its
// place is no record.
std::optional<SlotRecord> ReadSlotRecord(int slot);

// The same for a reader that has the cart folder open as `rootFd` and reads many records in a row:
// `buffer` holds the record's text and keeps its room from one call to the next.
std::optional<SlotRecord> ReadSlotRecordAt(int rootFd, int slot, QByteArray& buffer);

// A slot's file as its record stands for it: the bytes read, and the file's access and
// modification times.
struct CheckedFile {
    QByteArray bytes;
    struct timespec accessed {};
    struct timespec modified {};
};

// The one file `fileName` lying directly in slot n, when the slot's record still stands for it:
// the slot folder and the file are opened without following a link and without blocking, the file
// must be a regular one whose name, inode, size and change time are the record's, of at most
// `sizeLimit` bytes, and the digest of the bytes read decides in the end, so the bytes answered
// are the bytes that were checked. Nothing otherwise: the file must then be checked again.
std::optional<CheckedFile> ReadCheckedFile(int slot, const QString& fileName, qint64 sizeLimit);

// The same match without keeping the bytes (they are read in pieces for the digest), for the
// listing, which only asks whether the file still is the checked one.
bool IsStillAsChecked(int slot, const QString& fileName);

// Puts the record of slot n, in the cart folder open as `rootFd`, in place of the one it had;
// without a `record` the slot's record goes. Under the cart's lock only.
void ReplaceRecord(int rootFd, int slot, const std::optional<SlotRecord>& record);

}  // namespace CartStore
