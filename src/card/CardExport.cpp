#include "card/CardExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/FileWrite.h"
#include "base/PathText.h"
#include "base/PosixFile.h"
#include "base/StepHook.h"
#include "card/DriveQueries.h"
#include "card/LinuxDriveQueries.h"
#include "cart/CartListing.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"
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

// The slot's number as the export's messages name it: "01" to "20".
QString SlotNumber(int slot) {
    return CartStore::SlotFolderName(slot).mid(1);
}

using PosixFile::Fd;

// Waits until the file's data is written to the device and reports a failed write-back of it.
// Metadata and the device's own cache are left to the flush of the whole card that follows.
bool WaitForData(int fd) {
    constexpr unsigned kWaitAll = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(fd, 0, 0, kWaitAll) == 0) return true;
    return PosixFile::IsUnsupported(errno) && ::fdatasync(fd) == 0;
}

// What a slot's file must be on the card: its bytes, or for a file copied as a stream, their
// digest and size.
struct Expected {
    QByteArray bytes;
    QByteArray digest;
    qint64 size = 0;
};

// Writes the card's files, sees them onto the device and reads them back. Each file starts on its
// way to the device as soon as it is written, so the card works while the next slot is checked;
// Finish then waits for every file, flushes the card once, which costs a card far less than a
// flush per file, and compares every file with what was written.
class CardWriter {
public:
    explicit CardWriter(int dirFd) : dirFd_(dirFd) {}

    // Writes `bytes` as `name`, overwriting, with the times `times` (access, modification). A
    // write that fails part-way is removed: the camera would load a truncated preset as if it
    // were whole.
    bool Write(int slot, const QByteArray& name, const QByteArray& bytes, const struct timespec times[2]) {
        Fd out = Create(name);
        if (!out.valid()) return false;
        if (!FileWrite::WriteAll(out.get(), bytes.constData(), bytes.size())) return Abandon(out, name);
        Expected expected;
        expected.bytes = bytes;
        expected.size = bytes.size();
        Started(slot, std::move(out), name, std::move(expected), times);
        return true;
    }

    // Copies `source` as `name` in the same way, for a file that is read as it is copied.
    bool Copy(int slot, const QString& source, const QByteArray& name) {
        Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
        if (!in.valid()) return Failed(errno);
        struct stat sourceInfo {};
        if (::fstat(in.get(), &sourceInfo) != 0) return Failed(errno);
        if (!S_ISREG(sourceInfo.st_mode)) return Failed(0);

        Fd out = Create(name);
        if (!out.valid()) return false;
        QCryptographicHash digest(CartStore::kRecordDigest);
        Expected expected;
        QByteArray buffer(static_cast<qsizetype>(kCopyChunk), Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), kCopyChunk);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Abandon(out, name);
            if (got == 0) break;
            if (!FileWrite::WriteAll(out.get(), buffer.constData(), got)) return Abandon(out, name);
            digest.addData(QByteArrayView(buffer.constData(), got));
            expected.size += got;
        }
        expected.digest = digest.result();
        const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        Started(slot, std::move(out), name, std::move(expected), times);
        return true;
    }

    // True once every written file, the folder and the card's other changes (folders created,
    // files deleted) are on the device and every file read back as written. A file whose data did
    // not reach the device, or read back otherwise, is removed.
    bool Finish() {
        bool flushed = true;
        for (Written& file : written_) {
            if (!WaitForData(file.fd.get())) {
                flushed = false;
                KeepFirstError(errno);
                Remove(file);
            }
        }
        // What the card gives back, not what the page cache kept of the writes: the cached pages,
        // clean now that the data is on the device, are dropped where the system lets us, and
        // reading them from the card starts at once, while the card is flushed.
        for (Written& file : written_) {
            if (file.removed) continue;
            ::posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_DONTNEED);
            ::posix_fadvise(file.fd.get(), 0, 0, POSIX_FADV_WILLNEED);
        }
        // The file system's own sync writes its metadata; the folder's fsync then makes the device
        // empty its cache, which not every file system's sync asks for.
        flushed = FlushCard() && flushed;
        StepHook::Reach("card.synced");

        bool removed = false;
        QByteArray buffer(static_cast<qsizetype>(kCopyChunk), Qt::Uninitialized);
        for (Written& file : written_) {
            if (file.removed) continue;
            const int outcome = ReadBack(file, buffer);
            if (outcome == kSame) continue;
            flushed = false;
            if (outcome == kDiffers && mismatchSlot_ == 0) mismatchSlot_ = file.slot;
            if (outcome != kDiffers) KeepFirstError(outcome);
            Remove(file);
            removed = true;
        }
        for (Written& file : written_) {
            if (!file.fd.Close()) {
                flushed = false;
                KeepFirstError(errno);
            }
        }
        written_.clear();
        if (removed) FlushCard();
        return flushed;
    }

    // The error number of the failure that Write, Copy or Finish reported first; 0 when none is known.
    int Error() const { return error_; }

    // The first slot whose file read back other than written; 0 when none did.
    int MismatchSlot() const { return mismatchSlot_; }

private:
    struct Written {
        int slot = 0;
        Fd fd;
        QByteArray name;
        Expected expected;
        bool removed = false;
    };

    static constexpr int kSame = -1;
    static constexpr int kDiffers = 0;  // otherwise the error number of a failed read

    Fd Create(const QByteArray& name) {
        // Read and write: the same descriptor reads the file back once it is on the device.
        Fd out(::openat(dirFd_, name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out.valid()) error_ = errno;
        return out;
    }

    bool Abandon(Fd& out, const QByteArray& name) {
        error_ = errno;
        out.Close();
        ::unlinkat(dirFd_, name.constData(), 0);
        return false;
    }

    void Started(int slot, Fd out, const QByteArray& name, Expected expected, const struct timespec times[2]) {
        ::futimens(out.get(), times);  // a card that keeps no times still holds a good preset
        ::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        // Kept open until Finish: a write-back error is reported to descriptors open when it happened.
        written_.push_back({slot, std::move(out), name, std::move(expected), false});
    }

    void Remove(Written& file) {
        ::unlinkat(dirFd_, file.name.constData(), 0);
        file.removed = true;
    }

    bool FlushCard() {
        bool flushed = true;
        if (::syncfs(dirFd_) != 0) {
            flushed = false;
            KeepFirstError(errno);
        }
        if (::fsync(dirFd_) != 0 && !PosixFile::IsUnsupported(errno)) {
            flushed = false;
            KeepFirstError(errno);
        }
        return flushed;
    }

    // kSame, kDiffers or the error number of a failed read.
    int ReadBack(const Written& file, QByteArray& buffer) {
        const int fd = file.fd.get();
        const Expected& expected = file.expected;
        QCryptographicHash digest(CartStore::kRecordDigest);
        qint64 offset = 0;
        for (;;) {
            const ssize_t got = ::pread(fd, buffer.data(), kCopyChunk, offset);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return errno != 0 ? errno : EIO;
            if (got == 0) break;
            if (offset + got > expected.size) return kDiffers;
            if (expected.digest.isEmpty()) {
                if (std::memcmp(buffer.constData(), expected.bytes.constData() + offset, static_cast<size_t>(got)) != 0)
                    return kDiffers;
            } else {
                digest.addData(QByteArrayView(buffer.constData(), got));
            }
            offset += got;
        }
        if (offset != expected.size) return kDiffers;
        if (!expected.digest.isEmpty() && digest.result() != expected.digest) return kDiffers;
        return kSame;
    }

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
    int mismatchSlot_ = 0;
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

// A slot as the export found it before the card was touched.
struct PlannedSlot {
    enum class Kind {
        Empty,
        Damaged,    // unreadable, or more than one file
        AsChecked,  // its file is the one the cart checked: `bytes` are what the card gets
        Unchecked,  // the preset reader decides when its turn comes
    };
    Kind kind = Kind::Empty;
    QString source;
    QByteArray bytes;
    struct timespec times[2] = {};  // access and modification time of the file
};

using CartPlan = std::vector<PlannedSlot>;

// Reads the one file `source` of slot `slot` when the slot's record still matches it. The stat
// decides whether the file is read at all; the digest of the bytes read decides in the end, so
// the bytes the card gets are the bytes that were checked.
bool ReadAsChecked(int slot, const QString& source, const QString& fileName, PlannedSlot& planned) {
    const std::optional<CartStore::SlotRecord> record = CartStore::ReadSlotRecord(slot);
    // The cart records only presets within the size limit; a record claiming more is none.
    if (!record || record->size > kPresetSizeLimit) return false;
    const Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !record->SameFile(fileName, info.st_ino, info.st_size, PosixFile::Nanoseconds(info.st_ctim))) {
        return false;
    }
    // One byte more than recorded shows a file that grew since the stat.
    QByteArray bytes(static_cast<qsizetype>(record->size + 1), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0 || got + n == bytes.size()) {
            got += n;
            break;
        }
        got += n;
    }
    if (got != record->size) return false;
    bytes.truncate(got);
    if (CartStore::RecordDigest(bytes) != record->digest) return false;
    planned.bytes = std::move(bytes);
    planned.times[0] = info.st_atim;
    planned.times[1] = info.st_mtim;
    return true;
}

// Slots 1 to 20 as they lie in the cart. With `check`, every filled slot whose one file is not the
// one the cart checked is checked as a save would be, and the first that fails ends the plan with
// RefusedSlot; one that does not read as a preset is left to the preset reader's turn.
Outcome PlanSlots(bool check, CartPlan& plan) {
    plan.assign(CartStore::kSlotCount, PlannedSlot());
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        PlannedSlot& planned = plan[slot - 1];
        const CartStore::SlotScan scan = CartStore::ScanSlot(slot);
        // A folder that cannot be read may hold a preset: the slot is not skipped as empty.
        if (!scan.readable || scan.fileCount > 1) {
            planned.kind = PlannedSlot::Kind::Damaged;
            continue;
        }
        if (scan.fileCount == 0) continue;
        // A single file below a subfolder gives a path that names no file: the reader rejects it.
        planned.source = CartStore::SlotFolderPath(slot) + QLatin1Char('/') + scan.firstName;
        if (ReadAsChecked(slot, planned.source, scan.firstName, planned)) {
            planned.kind = PlannedSlot::Kind::AsChecked;
            continue;
        }
        planned.kind = PlannedSlot::Kind::Unchecked;
        if (!check) continue;
        const Outcome checked = PresetRecord::CheckPresetFile(planned.source);
        if (checked.Is(Outcome::Problem::Unreadable)) continue;  // damaged: reported when its turn comes
        if (!checked.ok()) return CardExport::RefusedSlot(slot, checked.message);
    }
    return Outcome::Ok();
}

// The planned slots, copied into the camera folder open as `cameraFd`, flushed and read back.
Outcome CopySlots(int cameraFd, const CartPlan& plan) {
    Outcome outcome;
    CardWriter writer(cameraFd);
    std::optional<XMPMetaFile> reader;  // the toolkit starts only for a slot that needs it
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        const PlannedSlot& planned = plan[slot - 1];
        if (planned.kind == PlannedSlot::Kind::Empty) continue;
        if (planned.kind == PlannedSlot::Kind::Damaged) {
            outcome = CardExport::DamagedSlot(slot);
            break;
        }
        const QByteArray name = QFile::encodeName(CardExport::CardFileName(slot));
        bool written = false;
        if (planned.kind == PlannedSlot::Kind::AsChecked) {
            written = writer.Write(slot, name, planned.bytes, planned.times);
        } else {
            if (!reader) reader.emplace();
            if (!reader->Load(planned.source)) {
                outcome = CardExport::DamagedSlot(slot);
                break;
            }
            written = writer.Copy(slot, planned.source, name);
        }
        if (!written) {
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
    Fd camera(::open(QFile::encodeName(PathText::WithoutTrailingSlash(cameraFolder)).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!camera.valid()) return CardExport::UnableToExport(errno);
    CartPlan plan;
    PlanSlots(false, plan);
    return CopySlots(camera.get(), plan);
}

Outcome CheckCartForCard() {
    CartPlan plan;
    return PlanSlots(true, plan);
}

Outcome ExportCartToCard(const QString& root, const MountCheck& mounted) {
    // Before the card is opened: a refused slot leaves the card as it was. What the plan read is
    // what the card gets.
    CartPlan plan;
    const Outcome checked = PlanSlots(true, plan);
    if (!checked.ok()) return checked;

    const Fd rootFd = OpenRoot(root);
    if (!rootFd.valid()) return CardExport::UnableToExport(errno);
    StepHook::Reach("card.opened");
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExport::UnableToExport();

    const Fd privateFd = OpenLevel(rootFd.get(), kPrivateName, true);
    const Fd quvo = privateFd.valid() ? OpenLevel(privateFd.get(), kQuvoName, true) : Fd();
    if (!quvo.valid()) return CardExport::UnableToExport(errno);
    // Emptied and made again as one new level: something in it that could not be deleted keeps the
    // folder, and the creation then fails.
    PosixFile::DeleteFolderTreeAt(quvo.get(), QString::fromLatin1(kCameraName),
                                  PathText::WithoutTrailingSlash(CameraFolderOf(root)));
    if (::mkdirat(quvo.get(), kCameraName.constData(), 0777) != 0) return CardExport::UnableToExport(errno);
    const Fd camera = OpenLevel(quvo.get(), kCameraName, false, O_RDONLY);
    if (!camera.valid()) return CardExport::UnableToExport(errno);

    const Outcome outcome = CopySlots(camera.get(), plan);
    StepHook::Reach("card.flushed");
    // Whatever the slots gave, files that went anywhere but the mounted card are no export.
    if (!StillTheCard(rootFd.get(), root, mounted)) return CardExport::UnableToExport();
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
