/*
 * Builds the bytes appended to a TIFF so that a new first directory takes over from the old one
 * without moving any existing byte. Tail first plans the entries. It keeps the first old entry of
 * each tag it writes and drops later duplicate packets. It adds packet entries the old directory
 * lacks and sorts everything by tag. It then lays out the out-of-line values and, last, the
 * directory, with offsets counted from the old end of the file. Header points the file at the
 * offset that Tail returns. StoredIim pads an IIM block the way Tail writes it for a LONG entry,
 * so a digest taken of it matches the stored bytes.
 */
#include "xmp/TiffAppend.h"

#include <QVector>
#include <QtEndian>
#include <algorithm>

namespace {

using namespace TiffDirectory;

// TIFF offsets are 32 bits, so neither a value nor the directory may end beyond this.
constexpr qint64 kLimit = 0xFFFFFFFFLL;

// The type a new entry of `tag` takes: the old entry's when it is one the value may have.
quint16 TypeFor(quint16 tag, quint16 oldType) {
    // Texts are always written as ASCII. An IPTC entry keeps BYTE, UNDEFINED or LONG, and any
    // other type becomes UNDEFINED. Other tags keep BYTE or UNDEFINED, else take BYTE; for
    // example, an old XMP entry of type ASCII is rewritten as BYTE.
    if (tag == kTagImageDescription || tag == kTagArtist || tag == kTagCopyright) return kTypeAscii;
    const bool bytes = oldType == kTypeByte || oldType == kTypeUndefined;
    if (tag == kTagIptc) return bytes || oldType == kTypeLong ? oldType : kTypeUndefined;
    return bytes ? oldType : kTypeByte;
}

// Null when no new value is given for `tag`; Tail then copies that entry's 12 bytes as stored.
const QByteArray* ValueOf(quint16 tag, const TiffAppend::Values& values) {
    if (tag == kTagXmp) return &values.xmp;
    if (tag == kTagIptc && values.iim) return &*values.iim;
    if (tag == kTagImageResources && values.resources) return &*values.resources;
    if (tag == kTagImageDescription && values.description) return &*values.description;
    if (tag == kTagArtist && values.artist) return &*values.artist;
    if (tag == kTagCopyright && values.copyright) return &*values.copyright;
    return nullptr;
}

// The tags whose later duplicates are dropped: a second packet would contradict the new one. A
// duplicate text stays as it was, as every entry we do not write does.
bool IsPacket(quint16 tag) {
    return tag == kTagXmp || tag == kTagIptc || tag == kTagImageResources;
}

}  // namespace

namespace TiffAppend {

QByteArray StoredIim(const TiffMetadata& old, const QByteArray& iim) {
    const ByteOrder w{old.bigEndian};
    // Only the first IPTC entry decides, as it is the one ReadFirst reads. With LONG, a 10-byte
    // block gets (4 - 2) % 4 = 2 zeros and becomes 12 bytes, while a 12-byte block gets (4 - 0) %
    // 4 = 0.
    for (qint64 i = 0; i + kEntrySize <= old.entries.size(); i += kEntrySize) {
        const char* entry = old.entries.constData() + i;
        if (w.Get16(entry) == kTagIptc && w.Get16(entry + 2) == kTypeLong)
            return iim + QByteArray((4 - iim.size() % 4) % 4, '\0');
        if (w.Get16(entry) == kTagIptc) break;
    }
    return iim;
}

QByteArray Header(const QByteArray& oldHeader, bool bigEndian, quint32 directoryAt) {
    // The byte-order mark and magic in bytes 0 to 3 stay; bytes 4 to 7 get the new offset in the
    // file's own byte order.
    QByteArray header = oldHeader.left(8);
    ByteOrder{bigEndian}.Put32(header.data() + 4, directoryAt);
    return header;
}

bool Tail(const TiffMetadata& old, qint64 fileSize, const Values& values, QByteArray& tail, quint32& directoryAt) {
    const ByteOrder w{old.bigEndian};
    // The old entries by tag, the first of each tag we write (a later duplicate would contradict it).
    struct Entry {
        quint16 tag = 0;
        quint16 oldType = 0;
        QByteArray stored;  // 12 bytes as they were; empty for a new entry
        bool replaced = true;
    };
    QVector<Entry> entries;
    QVector<quint16> written;
    for (qint64 i = 0; i + kEntrySize <= old.entries.size(); i += kEntrySize) {
        const QByteArray stored = old.entries.mid(i, kEntrySize);
        const quint16 tag = w.Get16(stored.constData());
        bool replaced = ValueOf(tag, values) != nullptr;
        // A second entry of a tag already taken: packets are dropped, and a text is marked not
        // replaced so it is copied untouched.
        if (replaced && written.contains(tag)) {
            if (IsPacket(tag)) continue;
            replaced = false;
        }
        if (replaced) written.append(tag);
        entries.append(Entry{tag, w.Get16(stored.constData() + 2), stored, replaced});
    }
    // Only the three packets get new entries when absent; a text tag is written only in place of
    // an existing entry.
    for (const quint16 tag : {kTagXmp, kTagIptc, kTagImageResources}) {
        if (ValueOf(tag, values) && !written.contains(tag)) entries.append(Entry{tag, 0, {}, true});
    }
    // TIFF wants entries in ascending tag order; the stable sort keeps kept duplicates in their
    // old relative order.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (entries.size() > 0xFFFF) return false;  // the count is 16 bits

    tail.clear();
    // A pad byte after an odd-sized file puts the first value at an even offset.
    if (fileSize & 1) tail.append('\0');
    // Holds the 2-byte count, 12 bytes per entry and the 4-byte next offset, all zeroed first; 10
    // entries give 2 + 120 + 4 = 126 bytes.
    QByteArray directory(2 + entries.size() * kEntrySize + 4, '\0');
    w.Put16(directory.data(), static_cast<quint16>(entries.size()));
    char* at = directory.data() + 2;
    for (const Entry& entry : entries) {
        const QByteArray* value = entry.replaced ? ValueOf(entry.tag, values) : nullptr;
        if (!value) {
            std::copy(entry.stored.begin(), entry.stored.end(), at);
        } else {
            const quint16 type = TypeFor(entry.tag, entry.oldType);
            // A LONG value is counted in 4-byte units after padding, so 10 bytes become 12 with a
            // count of 3; any other type counts bytes.
            const QByteArray data = type == kTypeLong ? *value + QByteArray((4 - value->size() % 4) % 4, '\0') : *value;
            w.Put16(at, entry.tag);
            w.Put16(at + 2, type);
            w.Put32(at + 4, static_cast<quint32>(type == kTypeLong ? data.size() / 4 : data.size()));
            // Up to 4 bytes fit in the offset field itself, and the rest of that field stays zero.
            if (data.size() <= 4) {
                std::copy(data.begin(), data.end(), at + 8);
            } else {
                // The value's file offset is the old size plus what the tail holds so far. The pad
                // byte after an odd size keeps the next value even.
                const qint64 valueAt = fileSize + tail.size();
                if (valueAt + data.size() > kLimit) return false;
                w.Put32(at + 8, static_cast<quint32>(valueAt));
                tail.append(data);
                if (data.size() & 1) tail.append('\0');
            }
        }
        at += kEntrySize;
    }
    // When the old file ended before the next offset, the field stays zero, which ends the
    // directory chain.
    if (old.next.size() == 4) std::copy(old.next.begin(), old.next.end(), at);
    // The directory goes last, once every value is placed, so its entries can already name their
    // offsets.
    const qint64 directoryOffset = fileSize + tail.size();
    if (directoryOffset + directory.size() > kLimit) return false;
    directoryAt = static_cast<quint32>(directoryOffset);
    tail.append(directory);
    return true;
}

}  // namespace TiffAppend
