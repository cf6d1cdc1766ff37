#include "cart/CartListing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cerrno>

#include "base/FileWrite.h"
#include "base/PosixFile.h"
#include "cart/CartStore.h"

namespace CartStore {

namespace {

// The entries of the folder at `path` as names, in the order the window and the export use
// (QDir's name order), without the temporary files of interrupted saves. False when the folder
// exists but cannot be listed; a missing folder has no entries.
bool ListFolder(const QString& path, QStringList& names) {
    const PosixFile::Fd dirFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd.valid()) return errno == ENOENT;
    QList<QByteArray> native;
    const bool listed = PosixFile::EntryNames(dirFd.get(), native);
    for (const QByteArray& name : std::as_const(native)) {
        const QString decoded = QFile::decodeName(name);
        if (!FileWrite::IsTemporaryName(decoded)) names.append(decoded);
    }
    std::sort(names.begin(), names.end());
    return listed;
}

// Files below `path` at any depth, first in name order first. Links count as files and are not
// entered, so a link that points back up cannot make the walk endless.
void CollectFiles(const QString& path, SlotScan& scan) {
    QStringList names;
    if (!ListFolder(path, names)) scan.readable = false;
    for (const QString& name : std::as_const(names)) {
        const QString child = path + QLatin1Char('/') + name;
        struct stat info {};
        if (::lstat(QFile::encodeName(child).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            CollectFiles(child, scan);
            continue;
        }
        if (scan.fileCount == 0) scan.firstName = name;
        ++scan.fileCount;
    }
}

// What lies in a slot's place. A link counts as what it leads to, as it always has for the window
// and the export; a place that cannot even be looked at (the cart folder cannot be searched) is
// not taken for an empty one.
enum class Place { Missing, Folder, Other, Unreadable };

Place PlaceOf(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Place::Missing : Place::Unreadable;
    }
    if (S_ISLNK(info.st_mode) && ::stat(native.constData(), &info) != 0) return Place::Other;
    return S_ISDIR(info.st_mode) ? Place::Folder : Place::Other;
}

// The last-write time of what lies at `path`; invalid when nothing does.
QDateTime ModifiedAt(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.lastModified() : QDateTime();
}

}  // namespace

SlotListing ListSlots() {
    SlotListing listing;
    listing.entries.resize(kSlotCount);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SlotEntry& entry = listing.entries[slot - 1];
        const QString path = SlotFolderPath(slot);
        const Place place = PlaceOf(path);
        if (place == Place::Missing) continue;

        QStringList names;
        if (place != Place::Folder || !ListFolder(path, names)) {
            // Nothing inside to show: the slot shows itself, so that it can be emptied.
            entry.modified = ModifiedAt(path);
            entry.fileName = SlotFolderName(slot);
            entry.damaged = true;
            listing.anyEntry = true;
            continue;
        }
        // A folder meant for one file may hold more; the last entry is the one the row shows.
        if (!names.isEmpty()) {
            entry.modified = ModifiedAt(path + QLatin1Char('/') + names.last());
            entry.fileName = names.last();
            listing.anyEntry = true;
        }
        // The export takes exactly one file lying directly in the folder, beside empty folders.
        const SlotScan scan = ScanSlot(slot);
        const bool direct = scan.fileCount == 1 && names.contains(scan.firstName) &&
                            !QFileInfo(path + QLatin1Char('/') + scan.firstName).isDir();
        entry.damaged = !scan.readable || scan.fileCount > 1 || (scan.fileCount == 1 && !direct);
    }
    return listing;
}

SlotScan ScanSlot(int slot) {
    SlotScan scan;
    const QString path = SlotFolderPath(slot);
    switch (PlaceOf(path)) {
        case Place::Missing:
            break;
        case Place::Folder:
            CollectFiles(path, scan);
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
