#include "card/CardExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "card/CartStore.h"
#include "card/LinuxDriveQueries.h"
#include "catalogue/Messages.h"
#include "xmp/XMPMetaFile.h"

namespace {

const QString kPrivateLevel = QStringLiteral("PRIVATE/");
const QString kCameraLevels = QStringLiteral("QUVO/CAM_META/");

constexpr size_t kCopyChunk = 64 * 1024;

QString WithoutTrailingSlash(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    return trimmed;
}

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool IsSymLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Makes each missing level of `levels` below `base`, never through a link and never over a file.
void CreateLevels(const QString& base, const QString& levels) {
    QString path = WithoutTrailingSlash(base);
    for (const QString& level : levels.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + level;
        const QByteArray native = QFile::encodeName(path);
        struct stat info {};
        if (::lstat(native.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return;
            continue;
        }
        if (::mkdir(native.constData(), 0777) != 0) return;
    }
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Flushes one open file or folder to its device. A folder on a file system that cannot sync a
// folder by itself (EINVAL) is flushed with the whole file system instead.
bool Flush(int fd) {
    if (::fsync(fd) == 0) return true;
    if (errno == EINVAL) return ::syncfs(fd) == 0;
    return false;
}

// Copies `source` into the folder open as `dirFd` under `name`, overwriting, with the source's
// modification time. A copy that fails part-way is removed: a truncated preset on the card would
// be loaded by the camera as if it were whole.
bool CopyIntoFolder(const QString& source, int dirFd, const QByteArray& name) {
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return false;
    struct stat sourceInfo {};
    if (::fstat(in.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

    Fd out(::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out.valid()) return false;

    bool copied = true;
    QByteArray buffer(static_cast<qsizetype>(kCopyChunk), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), kCopyChunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            copied = got == 0;
            break;
        }
        if (!WriteAll(out.get(), buffer.constData(), static_cast<size_t>(got))) {
            copied = false;
            break;
        }
    }
    if (copied) {
        const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        ::futimens(out.get(), times);  // a card that keeps no times still holds a good preset
        copied = Flush(out.get());
    }
    copied = out.Close() && copied;
    if (!copied) ::unlinkat(dirFd, name.constData(), 0);
    return copied;
}

// Flushes the camera folder and the levels above it that the export may have created, so that
// the folder entries of the new files, and the folders themselves, are on the card too.
bool FlushFolders(int cameraFd, const QString& cameraFolder) {
    if (!Flush(cameraFd)) return false;
    QString path = WithoutTrailingSlash(cameraFolder);
    for (int level = 0; level < 3; ++level) {
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
        Fd folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.valid() || !Flush(folder.get())) return false;
    }
    return true;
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
    }
    return Messages::kUnableToExport;
}

namespace CardExport {

QString CameraFolderOf(const QString& mountPoint) {
    return WithTrailingSlash(mountPoint) + kPrivateLevel + kCameraLevels;
}

QString CardFileName(int slot) {
    return QStringLiteral("IPTC_") + CartStore::SlotFolderName(slot) + QStringLiteral(".xmp");
}

QString CreateCameraFolder(const QString& root) {
    // PRIVATE first, then the levels below it, in one walk: a link met on the way ends the walk
    // instead of being walked through.
    CreateLevels(root, kPrivateLevel + kCameraLevels);
    return CameraFolderOf(root);
}

CardExportOutcome PrepareCardFolder(const QString& cameraFolder) {
    // Without its trailing "/", so that a link in the camera folder's place is seen as a link.
    const QString folder = WithoutTrailingSlash(cameraFolder);
    if (cameraFolder.endsWith(kPrivateLevel + kCameraLevels)) {
        const QString quvo = QFileInfo(folder).path();
        if (IsSymLink(quvo) || IsSymLink(QFileInfo(quvo).path())) return CardExportOutcome::UnableToExport();
    }
    CartStore::DeleteFolderTree(folder);
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) return CardExportOutcome::UnableToExport();
    return CardExportOutcome::Ok();
}

CardExportOutcome CopyCartToCard(const QString& cameraFolder) {
    Fd camera(::open(QFile::encodeName(WithoutTrailingSlash(cameraFolder)).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!camera.valid()) return CardExportOutcome::UnableToExport();

    CardExportOutcome outcome;
    XMPMetaFile reader;
    for (int slot = 1; slot <= CartStore::kSlotCount && outcome.ok(); ++slot) {
        const CartStore::SlotScan scan = CartStore::ScanSlot(slot);
        if (scan.fileCount == 0) continue;
        if (scan.fileCount > 1) {
            outcome = CardExportOutcome::DamagedSlot(slot);
            break;
        }
        // A single file below a subfolder gives a path that names no file: the reader rejects it.
        const QString source = CartStore::SlotFolderPath(slot) + QLatin1Char('/') + scan.firstName;
        if (!reader.Load(source)) {
            outcome = CardExportOutcome::DamagedSlot(slot);
            break;
        }
        if (!CopyIntoFolder(source, camera.get(), QFile::encodeName(CardFileName(slot)))) {
            outcome = CardExportOutcome::UnableToExport();
        }
    }

    // The folder is flushed after a failure too: the slots written before it are on the card as
    // the message says, and stay there when the card is pulled.
    const bool flushed = FlushFolders(camera.get(), cameraFolder);
    if (outcome.ok() && !flushed) outcome = CardExportOutcome::UnableToExport();
    return outcome;
}

CardExportOutcome ExportCartToCard(const QString& cameraFolder) {
    const CardExportOutcome prepared = PrepareCardFolder(cameraFolder);
    if (!prepared.ok()) return prepared;
    return CopyCartToCard(cameraFolder);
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
