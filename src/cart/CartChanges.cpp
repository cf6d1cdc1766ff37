#include "cart/CartChanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <optional>

#include "base/PosixFile.h"
#include "base/StepHook.h"
#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"
#include "cart/SlotSwap.h"
#include "catalogue/Messages.h"

namespace CartStore {

namespace {

Outcome CopyFailed(int slot, int error) {
    return Outcome::Failure(Outcome::Problem::CartCopyFailed, Messages::kCartCopyFailed).ForSlot(slot).WithError(error);
}

Outcome CleanupFailed(int slot) {
    return Outcome::Failure(Outcome::Problem::CartCleanupFailed, Messages::kCartCleanupFailed).ForSlot(slot);
}

// What ends a change before any slot was touched. A change that only empties slots says so: it
// copies nothing, and a full disk stops it only because the lock needs room.
Outcome NotStarted(int slot, int error, bool copies) {
    if (copies) return CopyFailed(slot, error);
    return Outcome::Failure(Outcome::Problem::CartRemoveFailed, Messages::kCartRemoveFailed)
        .ForSlot(slot)
        .WithError(error);
}

// Runs the check on the staged copy of `presetName` in the side folder `staged`: the record of
// what it checked, or nothing when the copy fails it or changed while it was checked.
std::optional<SlotRecord> CheckStaged(int rootFd, const QByteArray& staged, const QString& presetName,
                                      const QByteArray& content, const ContentCheck& check) {
    const PosixFile::Fd folder(::openat(rootFd, staged.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(presetName);
    struct stat before {};
    struct stat after {};
    if (!folder.valid() || ::fstatat(folder.get(), name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    if (!check(CartRoot() + QFile::decodeName(staged) + QLatin1Char('/') + presetName)) return std::nullopt;
    // Any write to the copy meanwhile would show in its change time.
    if (::fstatat(folder.get(), name.constData(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(after.st_mode) ||
        after.st_ino != before.st_ino ||
        PosixFile::Nanoseconds(after.st_ctim) != PosixFile::Nanoseconds(before.st_ctim) ||
        after.st_size != content.size()) {
        return std::nullopt;
    }
    SlotRecord record;
    record.fileName = presetName;
    record.inode = after.st_ino;
    record.size = after.st_size;
    record.changedNs = PosixFile::Nanoseconds(after.st_ctim);
    record.digest = RecordDigest(content);
    return record;
}

// Puts the copy into slot `slot` in place of what it held (see ApplyCartChanges).
Outcome CopyIntoSlot(int rootFd, int slot, const QString& presetName, const QByteArray& content,
                     const QDateTime& modified, const ContentCheck& check) {
    QByteArray staged;
    if (!Stage(rootFd, slot, presetName, content, modified, staged)) return CopyFailed(slot, errno);
    const std::optional<SlotRecord> record =
        check ? CheckStaged(rootFd, staged, presetName, content, check) : std::nullopt;
    StepHook::Reach("cart.staged");

    QByteArray displaced;
    if (!PutInPlace(rootFd, slot, staged, displaced)) {
        const int error = errno;
        RemoveSideEntry(rootFd, staged);
        return CopyFailed(slot, error);
    }
    ::fsync(rootFd);  // the swap itself reaches the disk before the old content goes
    StepHook::Reach("cart.swapped");

    // What the slot held is asked about by the paths it had in the slot. Until the new record is
    // in place, the old one stays: it no longer matches the slot, which is then checked again.
    if (displaced.isEmpty() || PosixFile::RemoveAt(rootFd, displaced, SlotFolderPath(slot))) {
        ReplaceRecord(rootFd, slot, record);
        return Outcome::Ok();
    }
    // What could not be deleted goes back, with its record, and the copy goes: the slot is as the
    // message says.
    QByteArray copy;
    if (PutInPlace(rootFd, slot, displaced, copy) && !copy.isEmpty()) RemoveSideEntry(rootFd, copy);
    return CleanupFailed(slot);
}

}  // namespace

Outcome ApplyCartChanges(const CartChanges& changes, const QString& presetPath, const QString& presetName,
                         const ContentCheck& check) {
    const auto first = changes.lowerBound(1);
    if (first == changes.end() || first.key() > kSlotCount) return Outcome::Ok();
    const int firstSlot = first.key();
    bool copies = false;
    for (auto it = first; it != changes.end() && it.key() <= kSlotCount; ++it) {
        if (it.value() == SlotChange::Copy) copies = true;
    }

    // The preset is read before any slot changes: it may itself lie in a slot that is about to be
    // emptied, and deleting it first would lose it.
    QByteArray content;
    QDateTime modified;
    bool readable = false;
    // Only a regular file, as the descriptor read finds it: a pipe or device put in its place would
    // block or never end. The preset may be a link the user made; it is followed.
    if (copies && IsPlainFileName(presetName)) {
        const PosixFile::Fd fd(::open(QFile::encodeName(presetPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        QFile source;
        if (fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) &&
            source.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            content = source.readAll();
            readable = source.error() == QFileDevice::NoError;
            modified = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                                      info.st_mtim.tv_nsec / 1000000);
        }
    }

    const QString root = CartRoot();
    errno = 0;
    if (!QDir().mkpath(root)) return NotStarted(firstSlot, errno ? errno : EIO, copies);
    CartLock lock;
    errno = 0;
    if (!lock.Take()) {
        // Taken by someone else, or not made at all: a full disk has no room even for the lock.
        const QString& lead = copies ? Messages::kCartCopyFailed : Messages::kCartRemoveFailed;
        if (lock.Damaged()) {
            return Outcome::Failure(Outcome::Problem::CartLockDamaged,
                                    Messages::CartLockDamaged(lead, lock.DamagedPath()))
                .ForSlot(firstSlot)
                .ForFile(lock.DamagedPath());
        }
        if (lock.InUse()) {
            return Outcome::Failure(Outcome::Problem::CartInUse,
                                    copies ? Messages::CartInUse() : Messages::CartRemoveInUse())
                .ForSlot(firstSlot);
        }
        return NotStarted(firstSlot, errno ? errno : EIO, copies);
    }
    const PosixFile::Fd rootFd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) return NotStarted(firstSlot, errno, copies);
    ClearSideEntries(rootFd.get());
    StepHook::Reach("cart.locked");

    for (auto it = first; it != changes.end() && it.key() <= kSlotCount; ++it) {
        const int slot = it.key();
        if (it.value() == SlotChange::Remove) {
            if (!PosixFile::RemoveAt(rootFd.get(), QFile::encodeName(SlotFolderName(slot)), SlotFolderPath(slot))) {
                return Outcome::Failure(Outcome::Problem::CartCleanupFailed, Messages::kCartRemoveCleanupFailed)
                    .ForSlot(slot);
            }
            ReplaceRecord(rootFd.get(), slot, std::nullopt);
            continue;
        }
        if (!readable) {
            return Outcome::Failure(Outcome::Problem::CartSourceMissing, Messages::kCartSourceMissing).ForSlot(slot);
        }
        const Outcome copied = CopyIntoSlot(rootFd.get(), slot, presetName, content, modified, check);
        if (!copied.ok()) return copied;
    }
    return Outcome::Ok();
}

}  // namespace CartStore
