#include "cart/SlotRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <memory>

#include "base/FileWrite.h"
#include "base/PosixFile.h"
#include "cart/CartStore.h"
#include "cart/SlotSwap.h"

namespace CartStore {

namespace {

// Records: ".NNN.checked" beside the slot folders, one line of text:
//   <kind> <inode> <size> <change time in ns> <digest, hex> <file name, hex of its bytes>
// The kind names the checks the record stands for; a version whose checks differ writes another
// kind, and the records of the other reads as none: "captoria-checked-1" records held a SHA-1
// digest, and their slots are checked again until the cart next writes their record. A record is written under a side
// name
// (".NNN.<random>.new", cleared like any other left by a killed change) and renamed into place.
const QByteArray kRecordSuffix = QByteArrayLiteral(".checked");
const QByteArray kRecordKind = QByteArrayLiteral("captoria-checked-2");
constexpr qint64 kRecordMaxBytes = 4096;

QByteArray RecordName(int slot) {
    return '.' + QFile::encodeName(SlotFolderName(slot)) + kRecordSuffix;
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
        record.digest.size() != kRecordDigestBytes || !FromHex(fields.at(5), name)) {
        return std::nullopt;
    }
    record.fileName = QFile::decodeName(name);
    if (!IsPlainFileName(record.fileName)) return std::nullopt;
    return record;
}

using PosixFile::Fd;

constexpr int kOpenWithoutBlocking = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
constexpr qint64 kDigestChunk = 64 * 1024;

// Reads up to `size` bytes from `fd` into `into`; the count read, -1 on an error.
qint64 ReadUpTo(int fd, char* into, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Slot n's file `fileName`, open for reading, when it is a regular file that its record's name,
// inode, size and change time describe; `record` and `info` then tell what was matched.
Fd OpenRecordedFile(int slot, const QString& fileName, std::optional<SlotRecord>& record, struct stat& info) {
    const Fd root(::open(QFile::encodeName(CartRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return Fd();
    QByteArray buffer;
    record = ReadSlotRecordAt(root.get(), slot, buffer);
    if (!record) return Fd();
    const QByteArray slotName = QFile::encodeName(SlotFolderName(slot));
    const Fd folder(::openat(root.get(), slotName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return Fd();
    Fd file(::openat(folder.get(), QFile::encodeName(fileName).constData(), kOpenWithoutBlocking));
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        !record->SameFile(fileName, info.st_ino, info.st_size, PosixFile::Nanoseconds(info.st_ctim))) {
        return Fd();
    }
    return file;
}

}  // namespace

namespace {

QByteArray Canonical(XXH128_hash_t hash) {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, hash);
    static_assert(sizeof(canonical.digest) == kRecordDigestBytes);
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kRecordDigestBytes);
}

struct FreeHashState {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

}  // namespace

QByteArray RecordDigest(QByteArrayView bytes) {
    return Canonical(XXH3_128bits(bytes.data(), static_cast<size_t>(bytes.size())));
}

QString SlotRecordPath(int slot) {
    return CartRoot() + QFile::decodeName(RecordName(slot));
}

std::optional<SlotRecord> ReadSlotRecord(int slot) {
    const Fd root(::open(QFile::encodeName(CartRoot()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return std::nullopt;
    QByteArray buffer;
    return ReadSlotRecordAt(root.get(), slot, buffer);
}

std::optional<SlotRecord> ReadSlotRecordAt(int rootFd, int slot, QByteArray& buffer) {
    const Fd file(::openat(rootFd, RecordName(slot).constData(), kOpenWithoutBlocking));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    buffer.resize(kRecordMaxBytes + 1);
    const qint64 got = ReadUpTo(file.get(), buffer.data(), buffer.size());
    if (got < 0 || got > kRecordMaxBytes) return std::nullopt;
    return ParseRecord(QByteArray::fromRawData(buffer.constData(), static_cast<qsizetype>(got)));
}

std::optional<CheckedFile> ReadCheckedFile(int slot, const QString& fileName, qint64 sizeLimit) {
    std::optional<SlotRecord> record;
    struct stat info {};
    const Fd file = OpenRecordedFile(slot, fileName, record, info);
    if (!file.valid() || record->size > sizeLimit) return std::nullopt;
    // One byte more than recorded shows a file that grew since the stat.
    CheckedFile checked;
    checked.bytes = QByteArray(static_cast<qsizetype>(record->size + 1), Qt::Uninitialized);
    const qint64 got = ReadUpTo(file.get(), checked.bytes.data(), checked.bytes.size());
    if (got != record->size) return std::nullopt;
    checked.bytes.truncate(got);
    if (RecordDigest(checked.bytes) != record->digest) return std::nullopt;
    checked.accessed = info.st_atim;
    checked.modified = info.st_mtim;
    return checked;
}

bool IsStillAsChecked(int slot, const QString& fileName) {
    std::optional<SlotRecord> record;
    struct stat info {};
    const Fd file = OpenRecordedFile(slot, fileName, record, info);
    if (!file.valid()) return false;
    const std::unique_ptr<XXH3_state_t, FreeHashState> digest(XXH3_createState());
    if (!digest || XXH3_128bits_reset(digest.get()) != XXH_OK) return false;
    QByteArray chunk(kDigestChunk, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 got = ReadUpTo(file.get(), chunk.data(), chunk.size());
        if (got < 0) return false;
        total += got;
        // Past the recorded size: the file grew since the stat.
        if (total > record->size) return false;
        if (XXH3_128bits_update(digest.get(), chunk.constData(), static_cast<size_t>(got)) != XXH_OK) return false;
        if (got < chunk.size()) break;
    }
    return total == record->size && Canonical(XXH3_128bits_digest(digest.get())) == record->digest;
}

// No flush: a record lost or cut short by a crash only means that the slot is checked again, and a
// record cannot claim bytes that were not checked, since it is matched by their digest.
void ReplaceRecord(int rootFd, int slot, const std::optional<SlotRecord>& record) {
    const QByteArray target = RecordName(slot);
    if (!record) {
        ::unlinkat(rootFd, target.constData(), 0);
        return;
    }
    const QByteArray part = SideName(slot, SideKind::New);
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

}  // namespace CartStore
