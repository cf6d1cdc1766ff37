/*
 * Creates, recognises and clears the hidden side entries that slot changes work in, always
 * relative to an already open cart-folder descriptor. Stage writes the next content into a fresh
 * ".new" folder. PutInPlace then exchanges it with the slot folder in one rename, or, where that
 * exchange is reported unsupported, moves the old folder aside as ".old" before moving the new one
 * in. ClearSideEntries handles what an interrupted change left: an ".old" whose slot name is
 * missing is renamed back, and every other side entry is removed.
 */
#include "cart/SlotSwap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <cerrno>

#include "base/FileWrite.h"
#include "base/PosixFile.h"
#include "cart/CartStore.h"

namespace CartStore {

namespace {

const QByteArray kNewKind = QByteArrayLiteral("new");
const QByteArray kOldKind = QByteArrayLiteral("old");

}  // namespace

// The middle part is a random 32-bit number in base 36, at most seven lower-case letters and
// digits, so slot 4 gets a name such as ".004.<random>.new"; a clash is possible and Stage retries
// on it.
QByteArray SideName(int slot, SideKind kind) {
    return '.' + QFile::encodeName(SlotFolderName(slot)) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + '.' +
           (kind == SideKind::New ? kNewKind : kOldKind);
}

// A record name ".NNN.checked" splits into only three parts, so it is never taken for a side
// entry. The re-format test rejects numbers that toInt accepts but SlotFolderName never writes:
// "+01" parses to 1, yet "001" differs from it, so the result is 0.
int ParseSideName(const QByteArray& name, SideKind& kind) {
    const QList<QByteArray> parts = name.split('.');  // "", "NNN", random, kind
    if (parts.size() != 4 || !parts.at(0).isEmpty() || parts.at(1).size() != 3 || parts.at(2).isEmpty()) return 0;
    if (parts.at(3) != kNewKind && parts.at(3) != kOldKind) return 0;
    bool number = false;
    const int slot = parts.at(1).toInt(&number);
    if (!number || slot < 1 || slot > kSlotCount || SlotFolderName(slot).toLatin1() != parts.at(1)) return 0;
    kind = parts.at(3) == kNewKind ? SideKind::New : SideKind::Old;
    return slot;
}

bool RemoveSideEntry(int rootFd, const QByteArray& name) {
    return PosixFile::RemoveAt(rootFd, name, CartRoot() + QFile::decodeName(name));
}

void ClearSideEntries(int rootFd) {
    QList<QByteArray> names;
    PosixFile::EntryNames(rootFd, names);
    for (const QByteArray& name : std::as_const(names)) {
        SideKind kind = SideKind::New;
        const int slot = ParseSideName(name, kind);
        if (slot == 0) continue;
        const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
        struct stat info {};
        // An ".old" goes back only when nothing at all, not even a link, holds the slot's name. If
        // the slot exists, the new content already moved in, so the ".old" is stale. If the stat
        // fails for another reason or the rename fails, the entry falls through to removal.
        if (kind == SideKind::Old && ::fstatat(rootFd, slotName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && ::renameat(rootFd, name.constData(), rootFd, slotName.constData()) == 0) {
            continue;
        }
        RemoveSideEntry(rootFd, name);
    }
}

bool Stage(int rootFd, int slot, const QString& presetName, const QByteArray& content, const QDateTime& modified,
           QByteArray& staged) {
    // Only a name clash (EEXIST) earns another try, with a fresh random name each time, for at
    // most 101 attempts in all.
    for (int attempt = 0;; ++attempt) {
        staged = SideName(slot, SideKind::New);
        if (::mkdirat(rootFd, staged.constData(), 0777) == 0) break;
        if (errno != EEXIST || attempt >= 100) return false;
    }
    bool ok = false;
    int error = 0;
    {
        const PosixFile::Fd folder(
            ::openat(rootFd, staged.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The folder is opened without following a link, so a link planted under the fresh name is
        // not written through.
        ok = folder.valid() && FileWrite::WriteNewFile(folder.get(), QFile::encodeName(presetName), content, modified);
        ok = ok && ::fsync(folder.get()) == 0;
        // errno is saved here, before the descriptor closes at the end of the block and before the
        // cleanup below, so that the caller sees the failing step's error.
        error = errno;
    }
    if (!ok) {
        RemoveSideEntry(rootFd, staged);
        errno = error;
    }
    return ok;
}

// On success `displaced` names what the slot held: the incoming name after an exchange, or the
// ".old" name after the two-step move. It stays empty when the slot's place was empty.
bool PutInPlace(int rootFd, int slot, const QByteArray& incoming, QByteArray& displaced) {
    const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
    displaced.clear();
    // The exchange needs both names to exist. After it, the name that was `incoming` holds the
    // slot's previous folder.
    if (::renameat2(rootFd, incoming.constData(), rootFd, slotName.constData(), RENAME_EXCHANGE) == 0) {
        displaced = incoming;
        return true;
    }
    const int error = errno;
    struct stat info {};
    // An exchange that failed because the slot is missing becomes a plain rename, and nothing is
    // displaced.
    const bool placeEmpty = ::fstatat(rootFd, slotName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    if (placeEmpty) return ::renameat(rootFd, incoming.constData(), rootFd, slotName.constData()) == 0;
    // Any failure other than an unsupported exchange returns at once, with the exchange's own
    // errno.
    if (!PosixFile::IsUnsupported(error)) {
        errno = error;
        return false;
    }
    const QByteArray aside = SideName(slot, SideKind::Old);
    if (::renameat(rootFd, slotName.constData(), rootFd, aside.constData()) != 0) return false;
    if (::renameat(rootFd, incoming.constData(), rootFd, slotName.constData()) != 0) {
        const int moveError = errno;
        ::renameat(rootFd, aside.constData(), rootFd, slotName.constData());
        errno = moveError;
        return false;
    }
    displaced = aside;
    return true;
}

}  // namespace CartStore
