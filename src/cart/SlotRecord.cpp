#include "cart/SlotRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QList>

#include "base/FileWrite.h"
#include "cart/CartStore.h"
#include "cart/SlotSwap.h"

namespace CartStore {

namespace {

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

}  // namespace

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
