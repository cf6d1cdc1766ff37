#include "card/CardExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>

#include "base/FileKinds.h"
#include "base/PathText.h"
#include "base/PosixFile.h"
#include "base/StepHook.h"
#include "card/CardLock.h"
#include "card/CardWriter.h"
#include "card/CartSnapshot.h"
#include "card/DriveQueries.h"
#include "card/LinuxDriveQueries.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "xmp/PresetRecord.h"

namespace {

const QString kPrivateLevel = QStringLiteral("PRIVATE/");
const QString kCameraLevels = QStringLiteral("QUVO/CAM_META/");
const QByteArray kPrivateName = QByteArrayLiteral("PRIVATE");
const QByteArray kQuvoName = QByteArrayLiteral("QUVO");
const QByteArray kCameraName = QByteArrayLiteral("CAM_META");

// The slot's number as the export's messages name it: "01" to "20".
QString SlotNumber(int slot) {
    return CartStore::SlotFolderName(slot).mid(1);
}

using PosixFile::Fd;

// Opens the folder `level` below `parentFd`, never through a link and never a file of that name;
// a missing level is created first when `create` says so. O_PATH serves for a level that is only
// walked through; the camera folder itself is opened for reading, to be flushed and listed. On
// failure errno tells why.
Fd OpenLevel(int parentFd, const QByteArray& level, bool create, int access = O_PATH) {
    const int flags = access | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd fd(::openat(parentFd, level.constData(), flags));
    if (!fd.valid() && errno == ENOENT && create &&
        (::mkdirat(parentFd, level.constData(), 0777) == 0 || errno == EEXIST)) {
        fd = Fd(::openat(parentFd, level.constData(), flags));
    }
    struct stat info {};
    if (fd.valid() && (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode))) {
        errno = ENOTDIR;
        return Fd();
    }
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

// The card names of the filled slots of `snapshot`, in slot order (which is name order).
QList<QByteArray> CardNames(const CardExport::CartSnapshot& snapshot) {
    QList<QByteArray> names;
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        if (snapshot[slot - 1].filled) names.append(QFile::encodeName(CardExport::CardFileName(slot)));
    }
    return names;
}

// The slots of `snapshot` written into the camera folder open as `cameraFd`, flushed and read back.
Outcome CopySlots(int cameraFd, const CardExport::CartSnapshot& snapshot) {
    Outcome outcome;
    CardExport::CardWriter writer(cameraFd);
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        const CardExport::SlotCopy& copy = snapshot[slot - 1];
        if (!copy.filled) continue;
        if (!writer.Write(slot, QFile::encodeName(CardExport::CardFileName(slot)), copy.bytes, copy.times)) {
            outcome = CardExport::UnableToExport(writer.Error());
            break;
        }
        StepHook::Reach("card.copied");
    }

    // Flushed after a failure too: the slots written before it are on the card, as the message
    // says, and stay there when the card is pulled.
    const bool finished = writer.Finish();
    if (outcome.ok() && !finished) {
        outcome = writer.MismatchSlot() != 0 ? CardExport::ReadBackFailed(writer.MismatchSlot())
                                             : CardExport::UnableToExport(writer.Error());
    }
    return outcome;
}

}  // namespace

namespace CardExport {

Outcome UnableToExport(int error) {
    return Outcome::Failure(Outcome::Problem::UnableToExport, Messages::kUnableToExport).WithError(error);
}

Outcome DamagedSlot(int slot) {
    return Outcome::Failure(Outcome::Problem::DamagedSlot, Messages::ExportSlotCorrupted(SlotNumber(slot)))
        .ForSlot(slot);
}

Outcome RefusedSlot(int slot, const QString& reason) {
    Outcome outcome =
        Outcome::Failure(Outcome::Problem::RefusedSlot, Messages::ExportSlotRefused(SlotNumber(slot), reason));
    outcome.detail = reason;
    return outcome.ForSlot(slot);
}

Outcome ReadBackFailed(int slot) {
    return Outcome::Failure(Outcome::Problem::ReadBackFailed, Messages::ExportReadBack(SlotNumber(slot))).ForSlot(slot);
}

Outcome CardInUse() {
    return Outcome::Failure(Outcome::Problem::CardInUse, Messages::kExportCardInUse);
}

Outcome CardChanged() {
    return Outcome::Failure(Outcome::Problem::CardChanged, Messages::kExportCardChanged);
}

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

CartStore::ContentCheck CartEntryCheck() {
    // CheckPresetFile passes only a file that the preset reader reads as a preset.
    return [](const QString& path) { return PresetRecord::CheckPresetFile(path).ok(); };
}

Outcome CopyCartToCard(const QString& cameraFolder) {
    CartSnapshot snapshot;
    const Outcome read = ReadCart(false, snapshot);
    if (!read.ok()) return read;
    Fd camera(::open(QFile::encodeName(PathText::WithoutTrailingSlash(cameraFolder)).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!camera.valid()) return CardExport::UnableToExport(errno);
    return CopySlots(camera.get(), snapshot);
}

Outcome CheckCartForCard() {
    CartSnapshot snapshot;
    return ReadCart(true, snapshot);
}

Outcome ExportCartToCard(const QString& root, const MountCheck& mounted) {
    // Before the card is opened: a damaged or refused slot leaves the card as it was. What was read
    // here is what the card gets.
    CartSnapshot snapshot;
    const Outcome read = ReadCart(true, snapshot);
    if (!read.ok()) return read;

    const Fd rootFd = OpenRoot(root);
    if (!rootFd.valid()) return CardExport::UnableToExport(errno);
    StepHook::Reach("card.opened");
    CardLock lock(rootFd.get());
    if (!lock.Take()) return lock.InUse() ? CardExport::CardInUse() : CardExport::UnableToExport(errno);
    // After the wait for the lock, which may have been long.
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExport::UnableToExport();

    const Fd privateFd = OpenLevel(rootFd.get(), kPrivateName, true);
    const Fd quvo = privateFd.valid() ? OpenLevel(privateFd.get(), kQuvoName, true) : Fd();
    if (!quvo.valid()) return CardExport::UnableToExport(errno);
    // Emptied and made again as one new level: something in it that could not be deleted keeps the
    // folder, and the export ends with the cause of that first failed deletion.
    int error = 0;
    if (!PosixFile::DeleteFolderTreeAt(quvo.get(), QString::fromLatin1(kCameraName),
                                       PathText::WithoutTrailingSlash(CameraFolderOf(root)), &error)) {
        return CardExport::UnableToExport(error);
    }
    if (::mkdirat(quvo.get(), kCameraName.constData(), 0777) != 0) return CardExport::UnableToExport(errno);
    const Fd camera = OpenLevel(quvo.get(), kCameraName, false, O_RDONLY);
    if (!camera.valid()) return CardExport::UnableToExport(errno);

    Outcome outcome = CopySlots(camera.get(), snapshot);
    // Success only over a camera folder that holds exactly the cart's presets, each read back above.
    QList<QByteArray> names;
    if (outcome.ok() && (!PosixFile::EntryNames(camera.get(), names) || names != CardNames(snapshot))) {
        outcome = CardExport::CardChanged();
    }
    StepHook::Reach("card.flushed");
    // Whatever the slots gave, files that went anywhere but the mounted card are no export.
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExport::UnableToExport();
    return outcome;
}

int PresetCountOnCard(const QString& root) {
    const Fd rootFd = OpenRoot(root);
    if (!rootFd.valid()) return 0;
    const Fd privateFd = OpenLevel(rootFd.get(), kPrivateName, false);
    const Fd quvo = privateFd.valid() ? OpenLevel(privateFd.get(), kQuvoName, false) : Fd();
    const Fd camera = quvo.valid() ? OpenLevel(quvo.get(), kCameraName, false, O_RDONLY) : Fd();
    QList<QByteArray> names;
    if (!camera.valid() || !PosixFile::EntryNames(camera.get(), names)) return 0;
    int count = 0;
    for (const QByteArray& name : names) {
        struct stat info {};
        if (FileKinds::IsPreset(QFile::decodeName(name)) &&
            ::fstatat(camera.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            ++count;
        }
    }
    return count;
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
