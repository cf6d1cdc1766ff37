#include "cart/CartStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>

#include "base/FileWrite.h"
#include "catalogue/Messages.h"

namespace CartStore {

namespace {

std::function<bool(const QString&)>& RefusedHook() {
    static std::function<bool(const QString&)> refused;
    return refused;
}

bool Refused(const QString& path) {
    return RefusedHook() && RefusedHook()(path);
}

const QDir::Filters kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The names in the folder open as `dirFd`, in name order so that every run treats them alike.
QList<QByteArray> EntryNames(int dirFd) {
    QList<QByteArray> names;
    const int listingFd = ::dup(dirFd);
    if (listingFd < 0) return names;
    DIR* dir = ::fdopendir(listingFd);
    if (!dir) {
        ::close(listingFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Deletes what the folder open as `dirFd` holds. Every step works relative to the open folder and
// never follows a link, so a link swapped in while we work cannot lead us outside it.
void EmptyFolder(int dirFd, const QString& path) {
    for (const QByteArray& name : EntryNames(dirFd)) {
        const QString child = path + QLatin1Char('/') + QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            const int childFd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd >= 0) {
                EmptyFolder(childFd, child);
                ::close(childFd);
            }
            // A subfolder that stays keeps its parent, which is what the caller reports.
            if (!Refused(child)) ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR);
        } else if (!Refused(child)) {
            ::unlinkat(dirFd, name.constData(), 0);
        }
    }
}

// Files below `path` at any depth, first in name order first. Links count as files and are not
// entered, so a link that points back up cannot make the walk endless.
void CollectFiles(const QString& path, SlotScan& scan) {
    const QFileInfoList entries = QDir(path).entryInfoList(kEveryEntry, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            CollectFiles(entry.filePath(), scan);
            continue;
        }
        if (scan.fileCount == 0) scan.firstName = entry.fileName();
        ++scan.fileCount;
    }
}

// Writes `content` as `target` through a temporary file in the same folder, so a slot never holds
// half a preset, and gives it `modified` as its last-write time.
bool WriteCopy(const QString& target, const QByteArray& content, const QDateTime& modified) {
    return FileWrite::ReplaceAtomically(target, content, modified);
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace

QString ApplyResult::Message() const {
    switch (status) {
        case Status::Ok:
            return QString();
        case Status::CleanupFailed:
            return Messages::kCartCleanupFailed;
        case Status::SourceMissing:
            return Messages::kCartSourceMissing;
    }
    return Messages::kCartSourceMissing;
}

QString CartRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quvo Corporation/Captoria/");
}

QString SlotFolderName(int slot) {
    return QStringLiteral("%1").arg(slot, 3, 10, QLatin1Char('0'));
}

QString SlotLabel(int slot) {
    return QStringLiteral("%1:").arg(slot, 2, 10, QLatin1Char('0'));
}

QString SlotFolderPath(int slot) {
    return CartRoot() + SlotFolderName(slot);
}

QString CartProbePath(const QString& fileName) {
    return CartRoot() + QStringLiteral("000/") + fileName;
}

bool IsFitForCart(const QString& fileName) {
    return CartProbePath(fileName).size() < kPathLimit;
}

bool IsInsideCart(const QString& path) {
    return path.startsWith(CartRoot(), Qt::CaseSensitive);
}

SlotListing ListSlots() {
    SlotListing listing;
    listing.rows.resize(kSlotCount);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        CartRow& row = listing.rows[slot - 1];
        const QFileInfoList entries = QDir(SlotFolderPath(slot)).entryInfoList(kEveryEntry, QDir::Name);
        // A folder meant for one file may hold more; the last entry is the one the row shows.
        for (const QFileInfo& entry : entries) {
            row.timeText = FileTimeText(entry.filePath());
            row.fileName = entry.fileName();
            listing.anyEntry = true;
        }
    }
    return listing;
}

SlotScan ScanSlot(int slot) {
    SlotScan scan;
    const QString path = SlotFolderPath(slot);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return scan;
    if (info.isDir()) {
        CollectFiles(path, scan);
    } else {
        scan.fileCount = 1;
        scan.firstName = info.fileName();
    }
    return scan;
}

void StageCopy(CartRow& row, const QString& presetTime, const QString& presetName) {
    row.staged = true;
    row.timeText = presetTime;
    row.fileName = presetName;
}

void StageRemove(CartRow& row) {
    if (row.fileName.isEmpty()) return;
    row.staged = true;
    row.timeText.clear();
    row.fileName.clear();
}

ApplyResult ApplyCartChanges(const CartRows& rows, const QString& presetPath, const QString& presetName) {
    const int count = std::min<int>(rows.size(), kSlotCount);
    const bool copies = std::any_of(rows.begin(), rows.begin() + count,
                                    [](const CartRow& row) { return row.staged && !row.fileName.isEmpty(); });

    // The preset is read before any slot folder is deleted: it may itself lie in a slot that is
    // about to be emptied, and deleting it first would lose it.
    QByteArray content;
    QDateTime modified;
    bool readable = false;
    // Only a regular file: a pipe or device put in its place would block or never end.
    if (copies && IsPlainFileName(presetName) && QFileInfo(presetPath).isFile()) {
        QFile source(presetPath);
        if (source.open(QIODevice::ReadOnly)) {
            content = source.readAll();
            readable = source.error() == QFileDevice::NoError;
            modified = QFileInfo(presetPath).lastModified();
        }
    }

    for (int i = 0; i < count; ++i) {
        const CartRow& row = rows.at(i);
        if (!row.staged) continue;
        const QString folder = SlotFolderPath(i + 1);
        if (!DeleteFolderTree(folder)) return ApplyResult{ApplyResult::Status::CleanupFailed, i + 1};
        if (row.fileName.isEmpty()) continue;
        QDir().mkpath(folder);
        if (!readable || !WriteCopy(folder + QLatin1Char('/') + presetName, content, modified)) {
            return ApplyResult{ApplyResult::Status::SourceMissing, i + 1};
        }
    }
    return ApplyResult{};
}

bool DeleteFolderTree(const QString& path) {
    if (path.isEmpty()) return true;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISLNK(info.st_mode)) {
        // The folder's place is taken by a link: the link goes, whatever it points at stays.
        return !Refused(path) && ::unlink(native.constData()) == 0;
    }
    if (!S_ISDIR(info.st_mode)) return true;  // no folder there

    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd >= 0) {
        EmptyFolder(dirFd, path);
        ::close(dirFd);
    }
    return !Refused(path) && ::rmdir(native.constData()) == 0;
}

QString FileTimeText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QString();
    const QDateTime modified = info.lastModified();
    if (!modified.isValid()) return QString();
    return modified.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
}

void SetDeletionRefusedForTesting(std::function<bool(const QString& path)> refused) {
    RefusedHook() = std::move(refused);
}

}  // namespace CartStore
