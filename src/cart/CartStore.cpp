#include "cart/CartStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/FileWrite.h"
#include "base/StepHook.h"
#include "catalogue/Messages.h"

namespace CartStore {

namespace {

const QString kLockName = QStringLiteral(".lock");

std::function<bool(const QString&)>& RefusedHook() {
    static std::function<bool(const QString&)> refused;
    return refused;
}

bool Refused(const QString& path) {
    return RefusedHook() && RefusedHook()(path);
}

int& LockWait() {
    static int milliseconds = kLockWaitMilliseconds;
    return milliseconds;
}

// A process writes its lock file's content the moment it has made the file; one that is still
// without content after this long belongs to a process killed in between, whose number it never
// wrote, so that the usual test (is that process still there?) cannot tell it is stale.
constexpr qint64 kEmptyLockMilliseconds = 1000;

bool IsAbandoned(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application)) return false;
    const QFileInfo info(lock.fileName());
    return info.exists() && info.lastModified().msecsTo(QDateTime::currentDateTime()) > kEmptyLockMilliseconds;
}

// Takes the cart's lock, waiting up to `wait` milliseconds for another process to let go of it.
// A lock whose process is gone is taken over at once (QLockFile's own test), and so is an
// abandoned one, under the same guard QLockFile uses for that, so that two processes never both
// remove a lock and both take it.
bool TakeLock(QLockFile& lock, int wait) {
    const QDeadlineTimer deadline(wait);
    int pause = 10;
    for (;;) {
        if (lock.tryLock(0)) return true;
        if (lock.error() != QLockFile::LockFailedError) return false;
        if (IsAbandoned(lock)) {
            QLockFile guard(lock.fileName() + QStringLiteral(".rmlock"));
            if (guard.tryLock(0) && IsAbandoned(lock) && lock.removeStaleLockFile()) continue;
        }
        if (deadline.hasExpired()) return false;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(pause, deadline.remainingTime())));
        pause = qMin(pause * 2, 200);
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The names in the folder open as `dirFd`, in name order so that every run treats them alike;
// false when the folder cannot be listed.
bool EntryNames(int dirFd, QList<QByteArray>& names) {
    const int listingFd = ::dup(dirFd);
    if (listingFd < 0) return false;
    DIR* dir = ::fdopendir(listingFd);
    if (!dir) {
        ::close(listingFd);
        return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    const bool listed = errno == 0;
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return listed;
}

// The entries of the folder at `path` as names, in the order the window and the export use
// (QDir's name order), without the temporary files of interrupted saves. False when the folder
// exists but cannot be listed; a missing folder has no entries.
bool ListFolder(const QString& path, QStringList& names) {
    const int dirFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno == ENOENT;
    QList<QByteArray> native;
    const bool listed = EntryNames(dirFd, native);
    ::close(dirFd);
    for (const QByteArray& name : native) {
        const QString decoded = QFile::decodeName(name);
        if (!FileWrite::IsTemporaryName(decoded)) names.append(decoded);
    }
    std::sort(names.begin(), names.end());
    return listed;
}

// Deletes what the folder open as `dirFd` holds. Every step works relative to the open folder and
// never follows a link, so a link swapped in while we work cannot lead us outside it.
void EmptyFolder(int dirFd, const QString& path) {
    QList<QByteArray> names;
    EntryNames(dirFd, names);
    for (const QByteArray& name : names) {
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
    QStringList names;
    if (!ListFolder(path, names)) scan.readable = false;
    for (const QString& name : names) {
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

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Whatever lies at `name` in the folder `dirFd` goes: a folder with everything in it, a file, a
// link (never what it points at). `path` is what the deletion hook is asked about. True when
// nothing is left there.
bool RemoveAt(int dirFd, const QByteArray& name, const QString& path) {
    struct stat info {};
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) return DeleteFolderTreeAt(dirFd, QFile::decodeName(name), path);
    return !Refused(path) && (::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT);
}

// Beside the slot folders, each change of a slot works under a hidden name of its own:
// ".NNN.<random>.new" is the slot's next content (or next record) while it is written, and after
// the swap what the slot held until that is deleted; ".NNN.<random>.old" is what a slot held while its new content
// moves in, on file systems that cannot swap two names in one step. A ".new" left by a killed
// process is rubbish; an ".old" whose slot is missing is the slot's content and goes back.
const QByteArray kNewKind = QByteArrayLiteral("new");
const QByteArray kOldKind = QByteArrayLiteral("old");

QByteArray SideName(int slot, const QByteArray& kind) {
    return '.' + QFile::encodeName(SlotFolderName(slot)) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + '.' + kind;
}

// The slot and kind of a side name; slot 0 for any other name.
int ParseSideName(const QByteArray& name, QByteArray& kind) {
    const QList<QByteArray> parts = name.split('.');  // "", "NNN", random, kind
    if (parts.size() != 4 || !parts.at(0).isEmpty() || parts.at(1).size() != 3 || parts.at(2).isEmpty()) return 0;
    if (parts.at(3) != kNewKind && parts.at(3) != kOldKind) return 0;
    bool number = false;
    const int slot = parts.at(1).toInt(&number);
    if (!number || slot < 1 || slot > kSlotCount || SlotFolderName(slot).toLatin1() != parts.at(1)) return 0;
    kind = parts.at(3);
    return slot;
}

// What killed operations left beside the slot folders. Runs under the cart's lock, so nothing
// found here is still being written.
void ClearSideEntries(int rootFd) {
    QList<QByteArray> names;
    EntryNames(rootFd, names);
    for (const QByteArray& name : names) {
        QByteArray kind;
        const int slot = ParseSideName(name, kind);
        if (slot == 0) continue;
        const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
        struct stat info {};
        if (kind == kOldKind && ::fstatat(rootFd, slotName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT && ::renameat(rootFd, name.constData(), rootFd, slotName.constData()) == 0) {
            continue;
        }
        RemoveAt(rootFd, name, CartRoot() + QFile::decodeName(name));
    }
}

// Writes the slot's next content into a new side folder: the preset under its name, flushed, and
// the folder flushed. `staged` gets the side folder's name. On failure nothing is left and errno
// tells why.
bool Stage(int rootFd, int slot, const QString& presetName, const QByteArray& content, const QDateTime& modified,
           QByteArray& staged) {
    for (int attempt = 0;; ++attempt) {
        staged = SideName(slot, kNewKind);
        if (::mkdirat(rootFd, staged.constData(), 0777) == 0) break;
        if (errno != EEXIST || attempt >= 100) return false;
    }
    const Fd folder(::openat(rootFd, staged.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool ok = folder.valid() && FileWrite::WriteNewFile(folder.get(), QFile::encodeName(presetName), content, modified);
    ok = ok && ::fsync(folder.get()) == 0;
    if (!ok) {
        const int error = errno;
        RemoveAt(rootFd, staged, CartRoot() + QFile::decodeName(staged));
        errno = error;
    }
    return ok;
}

bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Moves the side entry `incoming` into the slot's place. What the slot held is then at
// `displaced`, or `displaced` is empty when the place was empty. The swap is one step where the
// file system can exchange two names; elsewhere the old content moves aside as ".old" first, and
// a process killed between the two renames leaves it for ClearSideEntries to put back.
bool PutInPlace(int rootFd, int slot, const QByteArray& incoming, QByteArray& displaced) {
    const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
    displaced.clear();
    if (::renameat2(rootFd, incoming.constData(), rootFd, slotName.constData(), RENAME_EXCHANGE) == 0) {
        displaced = incoming;
        return true;
    }
    const int error = errno;
    struct stat info {};
    const bool placeEmpty = ::fstatat(rootFd, slotName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    if (placeEmpty) return ::renameat(rootFd, incoming.constData(), rootFd, slotName.constData()) == 0;
    if (!Unsupported(error)) {
        errno = error;
        return false;
    }
    const QByteArray aside = SideName(slot, kOldKind);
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

// Records: ".NNN.checked" beside the slot folders, one line of text:
//   <kind> <inode> <size> <change time in ns> <digest, hex> <file name, hex of its bytes>
// The kind names the checks the record stands for; a version whose checks differ writes another
// kind, and the records of the other reads as none. A record is written under a side name
// (".NNN.<random>.new", cleared like any other left by a killed change) and renamed into place.
const QByteArray kRecordSuffix = QByteArrayLiteral(".checked");
const QByteArray kRecordKind = QByteArrayLiteral("captoria-checked-1");
constexpr qint64 kRecordMaxBytes = 4096;

QByteArray RecordName(int slot) {
    return '.' + QFile::encodeName(SlotFolderName(slot)) + kRecordSuffix;
}

qint64 Nanoseconds(const struct timespec& time) {
    return static_cast<qint64>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QByteArray FormatRecord(const SlotRecord& record) {
    return kRecordKind + ' ' + QByteArray::number(record.inode) + ' ' + QByteArray::number(record.size) + ' ' +
           QByteArray::number(record.changedNs) + ' ' + record.digest.toHex() + ' ' +
           QFile::encodeName(record.fileName).toHex() + '\n';
}

// Hex digits only, lower case as toHex writes them: fromHex skips what is not hex without a word.
bool FromHex(const QByteArray& hex, QByteArray& bytes) {
    bytes = QByteArray::fromHex(hex);
    return !hex.isEmpty() && bytes.toHex() == hex;
}

std::optional<SlotRecord> ParseRecord(const QByteArray& text) {
    if (!text.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> fields = text.chopped(1).split(' ');
    if (fields.size() != 6 || fields.at(0) != kRecordKind) return std::nullopt;
    SlotRecord record;
    bool inode = false;
    bool size = false;
    bool changed = false;
    record.inode = fields.at(1).toULongLong(&inode);
    record.size = fields.at(2).toLongLong(&size);
    record.changedNs = fields.at(3).toLongLong(&changed);
    QByteArray name;
    if (!inode || !size || !changed || record.size < 0 || !FromHex(fields.at(4), record.digest) ||
        record.digest.size() != QCryptographicHash::hashLength(kRecordDigest) || !FromHex(fields.at(5), name)) {
        return std::nullopt;
    }
    record.fileName = QFile::decodeName(name);
    if (!IsPlainFileName(record.fileName)) return std::nullopt;
    return record;
}

// Runs the check on the staged copy of `presetName` in the side folder `staged`: the record of
// what it checked, or nothing when the copy fails it or changed while it was checked.
std::optional<SlotRecord> CheckStaged(int rootFd, const QByteArray& staged, const QString& presetName,
                                      const QByteArray& content, const ContentCheck& check) {
    const Fd folder(::openat(rootFd, staged.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(presetName);
    struct stat before {};
    struct stat after {};
    if (!folder.valid() || ::fstatat(folder.get(), name.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    if (!check(CartRoot() + QFile::decodeName(staged) + QLatin1Char('/') + presetName)) return std::nullopt;
    // Any write to the copy meanwhile would show in its change time.
    if (::fstatat(folder.get(), name.constData(), &after, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(after.st_mode) ||
        after.st_ino != before.st_ino || Nanoseconds(after.st_ctim) != Nanoseconds(before.st_ctim) ||
        after.st_size != content.size()) {
        return std::nullopt;
    }
    SlotRecord record;
    record.fileName = presetName;
    record.inode = after.st_ino;
    record.size = after.st_size;
    record.changedNs = Nanoseconds(after.st_ctim);
    record.digest = RecordDigest(content);
    return record;
}

// Puts the slot's record in place of the one it had; nothing when `record` is empty. No flush: a
// record lost or cut short by a crash only means that the slot is checked again, and a record
// cannot claim bytes that were not checked, since it is matched by their digest.
void ReplaceRecord(int rootFd, int slot, const std::optional<SlotRecord>& record) {
    const QByteArray target = RecordName(slot);
    if (!record) {
        ::unlinkat(rootFd, target.constData(), 0);
        return;
    }
    const QByteArray part = SideName(slot, kNewKind);
    const int fd = ::openat(rootFd, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        ::unlinkat(rootFd, target.constData(), 0);
        return;
    }
    const QByteArray text = FormatRecord(*record);
    bool written = FileWrite::WriteAll(fd, text.constData(), text.size());
    written = ::close(fd) == 0 && written;
    if (!written || ::renameat(rootFd, part.constData(), rootFd, target.constData()) != 0) {
        ::unlinkat(rootFd, part.constData(), 0);
        ::unlinkat(rootFd, target.constData(), 0);
    }
}

// Puts the copy into slot `slot` in place of what it held (see ApplyCartChanges).
ApplyResult CopyIntoSlot(int rootFd, int slot, const QString& presetName, const QByteArray& content,
                         const QDateTime& modified, const ContentCheck& check) {
    QByteArray staged;
    if (!Stage(rootFd, slot, presetName, content, modified, staged)) {
        return ApplyResult{ApplyResult::Status::CopyFailed, slot, errno};
    }
    const std::optional<SlotRecord> record =
        check ? CheckStaged(rootFd, staged, presetName, content, check) : std::nullopt;
    StepHook::Reach("cart.staged");

    QByteArray displaced;
    if (!PutInPlace(rootFd, slot, staged, displaced)) {
        const int error = errno;
        RemoveAt(rootFd, staged, CartRoot() + QFile::decodeName(staged));
        return ApplyResult{ApplyResult::Status::CopyFailed, slot, error};
    }
    ::fsync(rootFd);  // the swap itself reaches the disk before the old content goes
    StepHook::Reach("cart.swapped");

    // What the slot held is asked about by the paths it had in the slot. Until the new record is
    // in place, the old one stays: it no longer matches the slot, which is then checked again.
    if (displaced.isEmpty() || RemoveAt(rootFd, displaced, SlotFolderPath(slot))) {
        ReplaceRecord(rootFd, slot, record);
        return ApplyResult{};
    }
    // What could not be deleted goes back, with its record, and the copy goes: the slot is as the
    // message says.
    QByteArray copy;
    if (PutInPlace(rootFd, slot, displaced, copy) && !copy.isEmpty()) {
        RemoveAt(rootFd, copy, CartRoot() + QFile::decodeName(copy));
    }
    return ApplyResult{ApplyResult::Status::CleanupFailed, slot};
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
        case Status::CopyFailed:
            return Messages::kCartCopyFailed;
        case Status::InUse:
            return Messages::CartInUse();
    }
    return Messages::kCartSourceMissing;
}

QString ApplyResult::Cause() const {
    return status == Status::CopyFailed && error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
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
        const QString path = SlotFolderPath(slot);
        const Place place = PlaceOf(path);
        if (place == Place::Missing) continue;

        QStringList names;
        if (place != Place::Folder || !ListFolder(path, names)) {
            // Nothing inside to show: the slot shows itself, so that it can be emptied.
            row.timeText = FileTimeText(path);
            row.fileName = SlotFolderName(slot);
            row.damaged = true;
            listing.anyEntry = true;
            continue;
        }
        // A folder meant for one file may hold more; the last entry is the one the row shows.
        for (const QString& name : std::as_const(names)) {
            row.timeText = FileTimeText(path + QLatin1Char('/') + name);
            row.fileName = name;
            listing.anyEntry = true;
        }
        // The export takes exactly one file lying directly in the folder, beside empty folders.
        const SlotScan scan = ScanSlot(slot);
        const bool direct = scan.fileCount == 1 && names.contains(scan.firstName) &&
                            !QFileInfo(path + QLatin1Char('/') + scan.firstName).isDir();
        row.damaged = !scan.readable || scan.fileCount > 1 || (scan.fileCount == 1 && !direct);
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

ApplyResult ApplyCartChanges(const CartRows& rows, const QString& presetPath, const QString& presetName,
                             const ContentCheck& check) {
    const int count = std::min<int>(rows.size(), kSlotCount);
    const auto firstStaged =
        std::find_if(rows.begin(), rows.begin() + count, [](const CartRow& row) { return row.staged; });
    if (firstStaged == rows.begin() + count) return ApplyResult{};
    const int firstSlot = static_cast<int>(firstStaged - rows.begin()) + 1;
    const bool copies = std::any_of(rows.begin(), rows.begin() + count,
                                    [](const CartRow& row) { return row.staged && !row.fileName.isEmpty(); });

    // The preset is read before any slot changes: it may itself lie in a slot that is about to be
    // emptied, and deleting it first would lose it.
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

    const QString root = CartRoot();
    errno = 0;
    if (!QDir().mkpath(root)) return ApplyResult{ApplyResult::Status::CopyFailed, firstSlot, errno ? errno : EIO};
    QLockFile lock(root + kLockName);
    lock.setStaleLockTime(kStaleLockMilliseconds);
    errno = 0;
    if (!TakeLock(lock, LockWait())) {
        // Taken by someone else, or not made at all: a full disk has no room even for the lock.
        if (lock.error() == QLockFile::LockFailedError) return ApplyResult{ApplyResult::Status::InUse, firstSlot};
        return ApplyResult{ApplyResult::Status::CopyFailed, firstSlot, errno ? errno : EIO};
    }
    const Fd rootFd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd.valid()) return ApplyResult{ApplyResult::Status::CopyFailed, firstSlot, errno};
    ClearSideEntries(rootFd.get());
    StepHook::Reach("cart.locked");

    for (int i = 0; i < count; ++i) {
        const CartRow& row = rows.at(i);
        if (!row.staged) continue;
        const int slot = i + 1;
        if (row.fileName.isEmpty()) {
            if (!RemoveAt(rootFd.get(), QFile::encodeName(SlotFolderName(slot)), SlotFolderPath(slot))) {
                return ApplyResult{ApplyResult::Status::CleanupFailed, slot};
            }
            ReplaceRecord(rootFd.get(), slot, std::nullopt);
            continue;
        }
        if (!readable) return ApplyResult{ApplyResult::Status::SourceMissing, slot};
        const ApplyResult copied = CopyIntoSlot(rootFd.get(), slot, presetName, content, modified, check);
        if (!copied.ok()) return copied;
    }
    return ApplyResult{};
}

QByteArray RecordDigest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, kRecordDigest);
}

QString SlotRecordPath(int slot) {
    return CartRoot() + QFile::decodeName(RecordName(slot));
}

std::optional<SlotRecord> ReadSlotRecord(int slot) {
    QFile file(SlotRecordPath(slot));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.read(kRecordMaxBytes + 1);
    if (file.error() != QFileDevice::NoError || text.size() > kRecordMaxBytes) return std::nullopt;
    return ParseRecord(text);
}

QString CartLockPath() {
    return CartRoot() + kLockName;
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

bool DeleteFolderTreeAt(int parentFd, const QString& name, const QString& path) {
    const QByteArray native = QFile::encodeName(name);
    struct stat info {};
    if (::fstatat(parentFd, native.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT || errno == ENOTDIR;
    }
    if (S_ISLNK(info.st_mode)) return !Refused(path) && ::unlinkat(parentFd, native.constData(), 0) == 0;
    if (!S_ISDIR(info.st_mode)) return true;  // no folder there

    const int dirFd = ::openat(parentFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd >= 0) {
        EmptyFolder(dirFd, path);
        ::close(dirFd);
    }
    return !Refused(path) && ::unlinkat(parentFd, native.constData(), AT_REMOVEDIR) == 0;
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

void SetLockWaitForTesting(int milliseconds) {
    LockWait() = milliseconds < 0 ? kLockWaitMilliseconds : milliseconds;
}

}  // namespace CartStore
