#include "card/CartSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <optional>

#include "base/PosixFile.h"
#include "card/CardExport.h"
#include "cart/CartListing.h"
#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"
#include "catalogue/Messages.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace CardExport {

namespace {

// A file larger than this is more than the preset reader reads as one packet, and so no preset:
// it is not read at all.
constexpr qint64 kMaxSlotFileBytes = 16 * 1024 * 1024;

// Reads the file `name` in the folder open as `folderFd` whole when it is a regular file of at most
// kMaxSlotFileBytes; `info` is its stat from before the read. False for anything else: a link, a
// FIFO, a device, a folder, or no folder to look in.
bool ReadRegularFile(int folderFd, const QString& name, QByteArray& bytes, struct stat& info) {
    if (folderFd < 0) return false;
    const PosixFile::Fd in(
        ::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxSlotFileBytes)
        return false;
    // One byte more than the size shows a file that grew since the stat; it is read on to its end.
    bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > kMaxSlotFileBytes) return false;
            bytes.resize(qMin<qsizetype>(got * 2, kMaxSlotFileBytes + 1));
        }
        const ssize_t n = ::read(in.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += n;
    }
    bytes.truncate(got);
    return true;
}

// Whether `bytes`, read from the file `name` whose stat is `info`, are what the cart checked when
// the file entered slot `slot`. The stat decides whether the digest is worth computing; the digest
// of the bytes read decides in the end. `buffer` is the room the records are read into.
bool AsChecked(int rootFd, int slot, const QString& name, const struct stat& info, const QByteArray& bytes,
               QByteArray& buffer) {
    const std::optional<CartStore::SlotRecord> record = CartStore::ReadSlotRecordAt(rootFd, slot, buffer);
    // The cart records only presets within the size limit; a record claiming more is none.
    return record && record->size <= kPresetSizeLimit &&
           record->SameFile(name, info.st_ino, info.st_size, PosixFile::Nanoseconds(info.st_ctim)) &&
           bytes.size() == record->size && CartStore::RecordDigest(bytes) == record->digest;
}

}  // namespace

Outcome ReadCart(bool check, CartSnapshot& snapshot) {
    snapshot.assign(CartStore::kSlotCount, SlotCopy());
    // A shared hold of the cart folder keeps changes out while the slots are read, without the
    // write and flush of the change lock's file.
    CartStore::CartReadLock lock;
    if (!lock.Take()) {
        return Outcome::Failure(Outcome::Problem::CartInUse, Messages::ExportCartInUse());
    }
    // The cart folder is opened once; every slot folder, file and record is opened relative to it.
    const PosixFile::Fd root(
        ::open(QFile::encodeName(CartStore::CartRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int rootError = root.valid() ? 0 : errno;
    QByteArray recordBuffer;
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        PosixFile::Fd folder;
        const CartStore::SlotScan scan = CartStore::ScanSlotAt(root.get(), rootError, slot, &folder);
        // A folder that cannot be read may hold a preset: the slot is not skipped as empty.
        if (!scan.readable || scan.fileCount > 1) return DamagedSlot(slot);
        if (scan.fileCount == 0) continue;

        // A single file below a subfolder is no file of the slot's folder: it does not read.
        SlotCopy& copy = snapshot[slot - 1];
        struct stat info {};
        if (!ReadRegularFile(folder.get(), scan.firstName, copy.bytes, info)) return DamagedSlot(slot);
        copy.filled = true;
        copy.times[0] = info.st_atim;
        copy.times[1] = info.st_mtim;
        if (AsChecked(root.get(), slot, scan.firstName, info, copy.bytes, recordBuffer)) continue;

        const Outcome checked = PresetRecord::CheckPresetBytes(scan.firstName, copy.bytes);
        if (checked.Is(Outcome::Problem::Unreadable)) return DamagedSlot(slot);
        if (check && !checked.ok()) return RefusedSlot(slot, checked.message);
    }
    return Outcome::Ok();
}

}  // namespace CardExport
