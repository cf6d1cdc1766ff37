#include "cart/CartListing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/FileWrite.h"
#include "base/PosixFile.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"

namespace CartStore {

namespace {

using PosixFile::Fd;

// Folders nested deeper than this in a slot make it damaged rather than keep a descriptor open for
// every level: a slot holds one file, and nothing we write goes below its folder.
constexpr int kDeepestFolder = 32;

// An entry's name as the listing shows it, and as the system calls take it.
struct Entry {
    QString name;
    QByteArray native;
};

Fd OpenFolderAt(int dirFd, const QByteArray& name) {
    return Fd(::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The cart folder itself; invalid when it is missing or cannot be opened (errno says which).
Fd OpenCartRoot() {
    return Fd(::open(QFile::encodeName(CartRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The entries of the folder open as `dirFd`, in the order the window and the export use (QDir's
// name order), without the temporary files of interrupted saves. False when it cannot be listed.
bool ListFolder(int dirFd, QList<Entry>& entries) {
    QList<QByteArray> native;
    const bool listed = PosixFile::EntryNames(dirFd, native);
    for (const QByteArray& name : std::as_const(native)) {
        const QString decoded = QFile::decodeName(name);
        if (!FileWrite::IsTemporaryName(decoded)) entries.append({decoded, name});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return listed;
}

// Files below the folder open as `dirFd` at any depth, first in name order first. Every entry is
// looked at without following it: a link counts as a file and is never entered, so neither a link
// back up nor one to "/" can make the walk endless.
void CollectFiles(int dirFd, int depth, SlotScan& scan) {
    QList<Entry> entries;
    if (!ListFolder(dirFd, entries)) scan.readable = false;
    for (const Entry& entry : std::as_const(entries)) {
        struct stat info {};
        if (::fstatat(dirFd, entry.native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            const Fd child = depth < kDeepestFolder ? OpenFolderAt(dirFd, entry.native) : Fd();
            if (child.valid()) {
                CollectFiles(child.get(), depth + 1, scan);
            } else {
                scan.readable = false;
            }
            continue;
        }
        if (scan.fileCount == 0) scan.firstName = entry.name;
        ++scan.fileCount;
    }
}

// What lies in a slot's place, looked at and never followed: a link there is no slot folder,
// wherever it leads. A place that cannot even be looked at (the cart folder cannot be searched)
// is not taken for an empty one.
enum class Place { Missing, Folder, Other, Unreadable };

Place PlaceOf(int rootFd, int rootError, const QByteArray& name) {
    if (rootFd < 0) return rootError == ENOENT || rootError == ENOTDIR ? Place::Missing : Place::Unreadable;
    struct stat info {};
    if (::fstatat(rootFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Place::Missing : Place::Unreadable;
    }
    return S_ISDIR(info.st_mode) ? Place::Folder : Place::Other;
}

// The last-write time of the entry `name` of the folder `dirFd`, a link's own; invalid when
// nothing is there.
QDateTime ModifiedAt(int dirFd, const QByteArray& name) {
    struct stat info {};
    if (dirFd < 0 || ::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                          info.st_mtim.tv_nsec / 1000000);
}

// Whether the export takes the one file `name` lying directly in slot `slot` (open as `folder`):
// a regular file that is still the one the cart checked, or one that passes `check` now.
bool PassesCheck(int slot, int folder, const QString& name, const ContentCheck& check) {
    struct stat info {};
    if (::fstatat(folder, QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        return false;
    }
    return IsStillAsChecked(slot, name) || check(SlotFolderPath(slot) + QLatin1Char('/') + name);
}

}  // namespace

SlotListing ListSlots(const ContentCheck& check) {
    SlotListing listing;
    listing.entries.resize(kSlotCount);
    const Fd root = OpenCartRoot();
    const int rootError = root.valid() ? 0 : errno;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SlotEntry& entry = listing.entries[slot - 1];
        const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
        const Place place = PlaceOf(root.get(), rootError, slotName);
        if (place == Place::Missing) continue;

        const Fd folder = place == Place::Folder ? OpenFolderAt(root.get(), slotName) : Fd();
        QList<Entry> entries;
        if (!folder.valid() || !ListFolder(folder.get(), entries)) {
            // Nothing inside to show: the slot shows itself, so that it can be emptied.
            entry.modified = ModifiedAt(root.get(), slotName);
            entry.fileName = SlotFolderName(slot);
            entry.damaged = true;
            listing.anyEntry = true;
            continue;
        }
        // A folder meant for one file may hold more; the last entry is the one the row shows.
        if (!entries.isEmpty()) {
            entry.modified = ModifiedAt(folder.get(), entries.last().native);
            entry.fileName = entries.last().name;
            listing.anyEntry = true;
        }
        // The export takes exactly one file lying directly in the folder, beside empty folders.
        SlotScan scan;
        CollectFiles(folder.get(), 0, scan);
        const auto direct = std::find_if(entries.cbegin(), entries.cend(),
                                         [&scan](const Entry& e) { return e.name == scan.firstName; });
        struct stat info {};
        const bool single = scan.fileCount == 1 && direct != entries.cend() &&
                            ::fstatat(folder.get(), direct->native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            !S_ISDIR(info.st_mode);
        entry.damaged = !scan.readable || scan.fileCount > 1 || (scan.fileCount == 1 && !single);
        if (!entry.damaged && single && check) entry.damaged = !PassesCheck(slot, folder.get(), scan.firstName, check);
    }
    return listing;
}

SlotScan ScanSlot(int slot) {
    const Fd root = OpenCartRoot();
    return ScanSlotAt(root.get(), root.valid() ? 0 : errno, slot, nullptr);
}

SlotScan ScanSlotAt(int rootFd, int rootError, int slot, PosixFile::Fd* folderOut) {
    SlotScan scan;
    const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
    switch (PlaceOf(rootFd, rootError, slotName)) {
        case Place::Missing:
            break;
        case Place::Folder:
            if (Fd folder = OpenFolderAt(rootFd, slotName); folder.valid()) {
                CollectFiles(folder.get(), 0, scan);
                if (folderOut) *folderOut = std::move(folder);
            } else {
                scan.readable = errno == ENOENT;
            }
            break;
        case Place::Other:
            scan.fileCount = 1;
            scan.firstName = SlotFolderName(slot);
            break;
        case Place::Unreadable:
            scan.readable = false;
            break;
    }
    return scan;
}

}  // namespace CartStore
