#include "card/CardExport.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/FileWrite.h"
#include "base/PathText.h"
#include "base/StepHook.h"
#include "cart/CartStore.h"
#include "card/DriveQueries.h"
#include "card/LinuxDriveQueries.h"
#include "catalogue/Messages.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

const QString kPrivateLevel = QStringLiteral("PRIVATE/");
const QString kCameraLevels = QStringLiteral("QUVO/CAM_META/");
const QByteArray kPrivateName = QByteArrayLiteral("PRIVATE");
const QByteArray kQuvoName = QByteArrayLiteral("QUVO");
const QByteArray kCameraName = QByteArrayLiteral("CAM_META");

constexpr size_t kCopyChunk = 64 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // close() is where some file systems (network ones, FUSE) report a failed write-back.
    bool Close() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 || errno == EINTR;
    }

private:
    int fd_;
};

bool Unsupported(int error) { return error == EINVAL || error == ESPIPE || error == ENOSYS || error == EOPNOTSUPP; }

// Waits until the file's data is written to the device and reports a failed write-back of it.
// Metadata and the device's own cache are left to the flush of the whole card that follows.
bool WaitForData(int fd) {
    constexpr unsigned kWaitAll = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, kWaitAll) == 0) return true;
    return Unsupported(errno) && ::fdatasync(fd) == 0;
}

// Writes the card's files and sees them onto the device. Each file starts on its way to the device
// as soon as it is written, so the card works while the next slot is checked; Finish then waits
// for every file and flushes the card once, which costs a card far less than a flush per file.
class CardWriter {
public:
    explicit CardWriter(int dirFd) : dirFd_(dirFd) {}

    // Copies `source` as `name`, overwriting, with the source's modification time. A copy that
    // fails part-way is removed: the camera would load a truncated preset as if it were whole.
    bool Copy(const QString& source, const QByteArray& name) {
        Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
        if (!in.valid()) return Failed(errno);
        struct stat sourceInfo {};
        if (::fstat(in.get(), &sourceInfo) != 0) return Failed(errno);
        if (!S_ISREG(sourceInfo.st_mode)) return Failed(0);

        Fd out(::openat(dirFd_, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out.valid()) return Failed(errno);

        bool copied = true;
        QByteArray buffer(static_cast<qsizetype>(kCopyChunk), Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), kCopyChunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                copied = got == 0;
                if (!copied) error_ = errno;
                break;
            }
            if (!FileWrite::WriteAll(out.get(), buffer.constData(), got)) {
                copied = false;
                error_ = errno;
                break;
            }
        }
        if (!copied) {
            out.Close();
            ::unlinkat(dirFd_, name.constData(), 0);
            return false;
        }
        const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        ::futimens(out.get(), times);  // a card that keeps no times still holds a good preset
        ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        // Kept open until Finish: a write-back error is reported to descriptors open when it happened.
        written_.push_back({std::move(out), name});
        return true;
    }

    // True once every copied file, the folder and the card's other changes (folders created,
    // files deleted) are on the device. A file whose data did not reach the device is removed.
    bool Finish() {
        bool flushed = true;
        for (Written& file : written_) {
            if (!WaitForData(file.fd.get())) {
                flushed = false;
                KeepFirstError(errno);
                ::unlinkat(dirFd_, file.name.constData(), 0);
            }
            if (!file.fd.Close()) {
                flushed = false;
                KeepFirstError(errno);
            }
        }
        written_.clear();
        // The file system's own sync writes its metadata; the folder's fsync then makes the device
        // empty its cache, which not every file system's sync asks for.
        if (::syncfs(dirFd_) != 0) {
            flushed = false;
            KeepFirstError(errno);
        }
        if (::fsync(dirFd_) != 0 && !Unsupported(errno)) {
            flushed = false;
            KeepFirstError(errno);
        }
        return flushed;
    }

    // The error number of the failure that Copy or Finish reported first; 0 when none is known.
    int Error() const { return error_; }

private:
    struct Written {
        Fd fd;
        QByteArray name;
    };

    bool Failed(int error) {
        error_ = error;
        return false;
    }
    void KeepFirstError(int error) {
        if (error_ == 0) error_ = error;
    }

    int dirFd_;
    std::vector<Written> written_;
    int error_ = 0;
};

// Opens the folder `level` below `parentFd`, never through a link and never a file of that name;
// a missing level is created first when `create` says so. O_PATH serves for a level that is only
// walked through; the camera folder itself is opened for reading, to be flushed and emptied.
Fd OpenLevel(int parentFd, const QByteArray& level, bool create, int access = O_PATH) {
    const int flags = access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd fd(::openat(parentFd, level.constData(), flags));
    if (!fd.valid() && errno == ENOENT && create &&
        (::mkdirat(parentFd, level.constData(), 0777) == 0 || errno == EEXIST)) {
        fd = Fd(::openat(parentFd, level.constData(), flags));
    }
    struct stat info {};
    if (fd.valid() && (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode))) return Fd();
    return fd;
}

Fd OpenRoot(const QString& root) {
    return Fd(::open(QFile::encodeName(root).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Whether the folder opened as `rootFd` is still the card: the check accepts the root, and its path
// still leads to that very folder. A card pulled or unmounted leaves the path leading to the empty
// mount point on the disk below it, and a card mounted there since leads to another folder.
bool StillTheCard(int rootFd, const QString& root, const CardExport::MountCheck& mounted) {
    if (mounted && !mounted(root)) return false;
    struct stat opened {};
    struct stat now {};
    return ::fstat(rootFd, &opened) == 0 && ::stat(QFile::encodeName(root).constData(), &now) == 0 &&
           opened.st_dev == now.st_dev && opened.st_ino == now.st_ino;
}

// The slots, checked and copied into the camera folder open as `cameraFd`, and flushed.
CardExportOutcome CopySlots(int cameraFd) {
    CardExportOutcome outcome;
    CardWriter writer(cameraFd);
    XMPMetaFile reader;
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        const CartStore::SlotScan scan = CartStore::ScanSlot(slot);
        // A folder that cannot be read may hold a preset: the slot is not skipped as empty.
        if (!scan.readable || scan.fileCount > 1) {
            outcome = CardExportOutcome::DamagedSlot(slot);
            break;
        }
        if (scan.fileCount == 0) continue;
        // A single file below a subfolder gives a path that names no file: the reader rejects it.
        const QString source = CartStore::SlotFolderPath(slot) + QLatin1Char('/') + scan.firstName;
        if (!reader.Load(source)) {
            outcome = CardExportOutcome::DamagedSlot(slot);
            break;
        }
        if (!writer.Copy(source, QFile::encodeName(CardExport::CardFileName(slot)))) {
            outcome = CardExportOutcome::UnableToExport(writer.Error());
            break;
        }
        StepHook::Reach("card.copied");
    }

    // Flushed after a failure too: the slots written before it are on the card, as the message
    // says, and stay there when the card is pulled.
    const bool flushed = writer.Finish();
    if (outcome.ok() && !flushed) outcome = CardExportOutcome::UnableToExport(writer.Error());
    return outcome;
}

}  // namespace

QString CardExportOutcome::Message() const {
    switch (result) {
        case Result::Ok:
            return {};
        case Result::UnableToExport:
            return Messages::kUnableToExport;
        case Result::DamagedSlot:
            return Messages::ExportSlotCorrupted(CartStore::SlotFolderName(slot).mid(1));
        case Result::RefusedSlot:
            return Messages::ExportSlotRefused(CartStore::SlotFolderName(slot).mid(1), reason);
    }
    return Messages::kUnableToExport;
}

QString CardExportOutcome::Cause() const {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

namespace CardExport {

QString CameraFolderOf(const QString& mountPoint) {
    return PathText::WithTrailingSlash(mountPoint) + kPrivateLevel + kCameraLevels;
}

QString CardFileName(int slot) {
    return QStringLiteral("IPTC_") + CartStore::SlotFolderName(slot) + QStringLiteral(".xmp");
}

MountCheck DriveStillMounted(const DriveQueries& queries) {
    return [&queries](const QString& root) { return queries.VolumeNameOfRoot(root).has_value(); };
}

QString CreateCameraFolder(const QString& root, const MountCheck& mounted) {
    const Fd rootFd = OpenRoot(root);
    if (rootFd.valid() && StillTheCard(rootFd.get(), root, mounted)) {
        // Level by level: a link met on the way ends the walk instead of being walked through.
        Fd level = OpenLevel(rootFd.get(), kPrivateName, true);
        for (const QByteArray& name : {kQuvoName, kCameraName}) {
            if (level.valid()) level = OpenLevel(level.get(), name, true);
        }
    }
    return CameraFolderOf(root);
}

CardExportOutcome CopyCartToCard(const QString& cameraFolder) {
    Fd camera(::open(QFile::encodeName(PathText::WithoutTrailingSlash(cameraFolder)).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!camera.valid()) return CardExportOutcome::UnableToExport(errno);
    return CopySlots(camera.get());
}

CardExportOutcome CheckCartForCard() {
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        const CartStore::SlotScan scan = CartStore::ScanSlot(slot);
        if (scan.fileCount != 1) continue;
        const SaveCheck check =
            PresetRecord::CheckPresetFile(CartStore::SlotFolderPath(slot) + QLatin1Char('/') + scan.firstName);
        if (check.problem == SaveCheck::Problem::Failed) continue;  // damaged: reported when its turn comes
        if (!check.ok()) return CardExportOutcome::RefusedSlot(slot, check.Message());
    }
    return CardExportOutcome::Ok();
}

CardExportOutcome ExportCartToCard(const QString& root, const MountCheck& mounted) {
    // Before the card is opened: a refused slot leaves the card as it was.
    const CardExportOutcome checked = CheckCartForCard();
    if (!checked.ok()) return checked;

    const Fd rootFd = OpenRoot(root);
    if (!rootFd.valid()) return CardExportOutcome::UnableToExport(errno);
    StepHook::Reach("card.opened");
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExportOutcome::UnableToExport();

    const Fd privateFd = OpenLevel(rootFd.get(), kPrivateName, true);
    const Fd quvo = privateFd.valid() ? OpenLevel(privateFd.get(), kQuvoName, true) : Fd();
    if (!quvo.valid()) return CardExportOutcome::UnableToExport(errno);
    // Emptied and made again as one new level: something in it that could not be deleted keeps the
    // folder, and the creation then fails.
    CartStore::DeleteFolderTreeAt(quvo.get(), QString::fromLatin1(kCameraName),
                                  PathText::WithoutTrailingSlash(CameraFolderOf(root)));
    if (::mkdirat(quvo.get(), kCameraName.constData(), 0777) != 0) return CardExportOutcome::UnableToExport(errno);
    const Fd camera = OpenLevel(quvo.get(), kCameraName, false, O_RDONLY);
    if (!camera.valid()) return CardExportOutcome::UnableToExport(errno);

    const CardExportOutcome outcome = CopySlots(camera.get());
    StepHook::Reach("card.flushed");
    // Whatever the slots gave, files that went anywhere but the mounted card are no export.
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExportOutcome::UnableToExport();
    return outcome;
}

bool IsMountPoint(const QString& path, const QString& mountInfo) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return false;
    QFile table(mountInfo);
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QList<LinuxDriveQueries::MountEntry> mounts = LinuxDriveQueries::ParseMountInfo(table.readAll());
    for (const LinuxDriveQueries::MountEntry& mount : mounts) {
        if (mount.mountPoint == canonical) return true;
    }
    return false;
}

}  // namespace CardExport
