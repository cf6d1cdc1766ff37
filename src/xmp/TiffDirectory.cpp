/*
 * Reads the first directory of a TIFF structure through PhotoBytes, whose reads are checked
 * against its size and shifted by its start. ReadFirst reads the header, then the entry count, the
 * entries and the next-directory offset. For each entry, Slot and TypeSize decide whether its tag
 * and type are read, and where the value goes. A value of up to 4 bytes is copied from the entry
 * itself; a larger one is read from the offset the entry names.
 */
#include "xmp/TiffDirectory.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace TiffDirectory;

// Byte-order mark, magic, and the 32-bit offset of the first directory.
constexpr qint64 kHeaderSize = 8;

// The size of one value of `type` among the types the tags we read may have; 0 for any other.
qint64 TypeSize(quint16 tag, quint16 type) {
    // A result of 0 makes ReadFirst skip the entry. Only IPTC accepts LONG, at 4 bytes per value.
    switch (tag) {
        case kTagXmp:
        case kTagImageResources:
            return type == kTypeByte || type == kTypeUndefined ? 1 : 0;
        case kTagIptc:
            if (type == kTypeLong) return 4;
            return type == kTypeByte || type == kTypeUndefined ? 1 : 0;
        case kTagImageDescription:
        case kTagArtist:
        case kTagCopyright:
            return type == kTypeAscii || type == kTypeByte || type == kTypeUndefined ? 1 : 0;
        default:
            return 0;
    }
}

// Null for a tag that is not read; a still-empty slot means no entry of that tag has been taken
// yet.
QByteArray* Slot(quint16 tag, TiffMetadata& out) {
    switch (tag) {
        case kTagXmp:
            return &out.xmp;
        case kTagIptc:
            return &out.iim;
        case kTagImageResources:
            return &out.resources;
        case kTagImageDescription:
            return &out.description;
        case kTagArtist:
            return &out.artist;
        case kTagCopyright:
            return &out.copyright;
        default:
            return nullptr;
    }
}

}  // namespace

PhotoBytes PhotoBytes::Stretch(qint64 offset, qint64 length) const {
    // The stretch has size 0, so every read of a non-empty range from it fails.
    PhotoBytes stretch(fd_, 0);
    // Compared against `size_ - offset` rather than `offset + length`, so the check cannot
    // overflow.
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) return stretch;
    stretch.size_ = length;
    // Starts add up, so a stretch of a stretch still reads at the right place in the file.
    stretch.start_ = start_ + offset;
    return stretch;
}

bool PhotoBytes::Read(qint64 offset, qint64 length, QByteArray& out) const {
    if (offset < 0 || length < 0 || offset > size_ || length > size_ - offset) return false;
    out.resize(length);
    qint64 done = 0;
    while (done < length) {
        // pread leaves the descriptor's file position alone. The loop goes on after a short read
        // until all `length` bytes are in.
        const ssize_t got = ::pread(fd_, out.data() + done, static_cast<size_t>(length - done), start_ + offset + done);
        // An interrupted call is retried. A result of 0 means the file ended early: it shrank
        // after its size was taken.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += got;
        fileBytesRead_ += static_cast<quint64>(got);
    }
    return true;
}

namespace TiffDirectory {

bool IsTiffHeader(QByteArrayView head) {
    if (head.size() < kHeaderSize) return false;
    // Each magic is compared over exactly 4 bytes, embedded zero bytes included.
    for (const char* magic : {"II*\0", "MM\0*", "IIRO", "IIRS", "MMOR", "IIU\0"}) {
        if (std::memcmp(head.data(), magic, 4) == 0) return true;
    }
    return false;
}

bool ReadFirst(const PhotoBytes& bytes, qint64 maxValueBytes, TiffMetadata& out) {
    QByteArray header;
    if (!bytes.Read(0, kHeaderSize, header) || !IsTiffHeader(header)) return false;
    // Only "MM" selects big-endian; every "II" form reads little-endian.
    const ByteOrder order{header.startsWith("MM")};
    // An unsigned 32-bit value, so the offset is never negative; Read rejects one past the end.
    const qint64 directoryOffset = order.Get32(header.constData() + 4);

    QByteArray countBytes;
    if (!bytes.Read(directoryOffset, 2, countBytes)) return false;
    const qint64 entryCount = order.Get16(countBytes.constData());
    QByteArray directory;
    // At most 65535 entries, so this asks for no more than 786420 bytes.
    if (!bytes.Read(directoryOffset + 2, entryCount * kEntrySize, directory)) return false;
    out.bigEndian = order.bigEndian;
    out.directoryAt = directoryOffset;
    out.entries = directory;
    // A file ending right after the entries is not an error; `next` is then left empty.
    if (!bytes.Read(directoryOffset + 2 + entryCount * kEntrySize, 4, out.next)) out.next.clear();

    for (qint64 i = 0; i < entryCount; ++i) {
        const char* entry = directory.constData() + i * kEntrySize;
        const quint16 tag = order.Get16(entry);
        QByteArray* slot = Slot(tag, out);
        // The first entry of a tag counts; a later duplicate is passed over, as a wrong type is.
        if (!slot || !slot->isEmpty()) continue;
        const qint64 typeSize = TypeSize(tag, order.Get16(entry + 2));
        if (typeSize == 0) continue;
        // At most 4 bytes times a 32-bit count fits in qint64, and the size is checked before any
        // read; for example, a LONG count of 3 gives 12 bytes, read from the entry's offset.
        const qint64 size = typeSize * order.Get32(entry + 4);
        if (size > maxValueBytes) return false;
        if (size <= 4) {
            *slot = QByteArray(entry + 8, size);
        } else if (!bytes.Read(order.Get32(entry + 8), size, *slot)) {
            return false;
        }
    }
    return true;
}

}  // namespace TiffDirectory
