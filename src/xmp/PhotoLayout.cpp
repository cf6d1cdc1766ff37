#include "xmp/PhotoLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <optional>

#include "xmp/ExtendedXmp.h"
#include "xmp/IimImport.h"
#include "xmp/ImageResources.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

using PhotoLayout::Block;
using PhotoLayout::ExtendedChunk;
using PhotoLayout::kExtendedSignature;
using PhotoLayout::kPhotoshopSignature;
using PhotoLayout::kXmpSignature;
using PhotoLayout::Parts;

constexpr QByteArrayView kExifSignature("Exif\0\0", 6);
constexpr qint64 kGuidSize = 32;
// Signature, GUID, full length and offset before an extended chunk's data.
constexpr qint64 kExtendedHeaderSize = 35 + kGuidSize + 4 + 4;
constexpr quint8 kApp0 = 0xE0;
constexpr quint8 kApp1 = 0xE1;
constexpr quint8 kApp2 = 0xE2;
constexpr quint8 kApp13 = 0xED;
// Markers and fill bytes before the image data. Real photos have dozens; a file made of millions of
// empty segments is not a photo, and walking it would cost a read each.
constexpr int kMaxJpegSteps = 65536;

constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr QByteArrayView kPngXmpKeyword("XML:com.adobe.xmp\0", 18);
// A large PNG splits its image data into chunks of 8 to 64 KB: a million of them is far beyond any
// photo, and each costs a read.
constexpr int kMaxPngChunks = 1 << 20;

quint16 Big16(const char* p) {
    return qFromBigEndian<quint16>(p);
}

quint32 Big32(const char* p) {
    return qFromBigEndian<quint32>(p);
}

// One APP1, APP2 or APP13 segment; false when a block it opens cannot be read or is too large. `role`
// gets what the segment holds, or stays unset for one without metadata.
bool TakeSegment(const PhotoBytes& bytes, quint8 marker, qint64 dataAt, qint64 dataLength, Parts& parts,
                 std::optional<Block::Role>& role) {
    QByteArray head;
    if (!bytes.Read(dataAt, std::min(dataLength, kExtendedHeaderSize), head)) return false;
    const auto rest = [&](qint64 skip, QByteArray& out) { return bytes.Read(dataAt + skip, dataLength - skip, out); };
    if (marker == kApp2) {
        if (head.startsWith(PhotoLayout::kMpfSignature)) role = Block::Role::Mpf;
        return true;
    }
    if (marker == kApp13) {
        if (!head.startsWith(kPhotoshopSignature)) return true;
        // A long resource block continues in the next APP13 segments.
        QByteArray more;
        if (parts.resources.size() + dataLength > kMaxPacketBytes || !rest(kPhotoshopSignature.size(), more))
            return false;
        parts.resources += more;
        role = Block::Role::Photoshop;
        return true;
    }
    if (head.startsWith(kXmpSignature)) {
        // The first packet is the photo's; a writer that left a second one behind did not mean it.
        if (!parts.packet.isEmpty()) return true;
        role = Block::Role::Xmp;
        return rest(kXmpSignature.size(), parts.packet);
    }
    if (head.startsWith(kExtendedSignature) && head.size() == kExtendedHeaderSize) {
        ExtendedChunk chunk;
        chunk.guid = head.mid(kExtendedSignature.size(), kGuidSize);
        chunk.fullLength = Big32(head.constData() + kExtendedSignature.size() + kGuidSize);
        chunk.offset = Big32(head.constData() + kExtendedSignature.size() + kGuidSize + 4);
        chunk.dataAt = dataAt + kExtendedHeaderSize;
        chunk.dataLength = dataLength - kExtendedHeaderSize;
        parts.extended.append(chunk);
        role = Block::Role::ExtendedXmp;
        return true;
    }
    if (head.startsWith(kExifSignature) && parts.exifAt < 0) {
        parts.exifAt = dataAt + kExifSignature.size();
        parts.exifLength = dataLength - kExifSignature.size();
        role = Block::Role::Exif;
    }
    return true;
}

// The markers from SOI to the image data (SOS) or EOI; a file that ends before either is damaged.
bool ReadJpeg(const PhotoBytes& bytes, Parts& parts) {
    qint64 pos = 2;
    parts.insertAt = pos;
    bool leading = true;  // still among the APP0 and EXIF segments a packet goes after
    for (int step = 0; step < kMaxJpegSteps; ++step) {
        QByteArray marker;
        if (!bytes.Read(pos, std::min<qint64>(4, bytes.Size() - pos), marker) || marker.size() < 2) return false;
        if (static_cast<quint8>(marker[0]) != 0xFF) return false;
        const auto code = static_cast<quint8>(marker[1]);
        if (code == 0xFF) {  // a fill byte before the marker
            ++pos;
            continue;
        }
        if (code == 0xDA || code == 0xD9) {  // the image data, or the end of the image
            parts.imageAt = pos;
            return true;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a length
            pos += 2;
            leading = false;
            continue;
        }
        if (code == 0x00 || marker.size() < 4) return false;
        const qint64 length = Big16(marker.constData() + 2);
        const qint64 dataAt = pos + 4;
        const qint64 dataLength = length - 2;
        if (dataLength < 0 || dataLength > bytes.Size() - dataAt) return false;
        std::optional<Block::Role> role;
        if ((code == kApp1 || code == kApp2 || code == kApp13) &&
            !TakeSegment(bytes, code, dataAt, dataLength, parts, role))
            return false;
        if (role) parts.blocks.append(Block{*role, pos, dataAt + dataLength - pos});
        leading = leading && (code == kApp0 || role == Block::Role::Exif);
        pos = dataAt + dataLength;
        if (leading) parts.insertAt = pos;
    }
    return false;
}

// An iTXt chunk: keyword, compression flag and method, language, translated keyword, text. True
// with `isXmp` set when it is the photo's packet.
bool TakePngText(const PhotoBytes& bytes, qint64 dataAt, qint64 length, Parts& parts, bool& isXmp) {
    QByteArray head;
    if (!bytes.Read(dataAt, std::min<qint64>(length, kPngXmpKeyword.size()), head)) return false;
    if (head != kPngXmpKeyword || !parts.packet.isEmpty()) return true;
    if (length - kPngXmpKeyword.size() > kMaxPacketBytes) return false;
    QByteArray data;
    if (!bytes.Read(dataAt, length, data)) return false;
    const qint64 flagAt = kPngXmpKeyword.size();
    // A compressed packet is refused rather than inflated: no writer of XMP compresses it.
    if (data.size() < flagAt + 2 || data[flagAt] != '\0') return false;
    const qint64 languageEnd = data.indexOf('\0', flagAt + 2);
    const qint64 translatedEnd = languageEnd < 0 ? -1 : data.indexOf('\0', languageEnd + 1);
    if (translatedEnd < 0) return false;
    parts.packet = data.mid(translatedEnd + 1);
    isXmp = true;
    return true;
}

// The chunks from the signature to IEND, past the image data without reading it.
bool ReadPng(const PhotoBytes& bytes, Parts& parts) {
    qint64 pos = kPngSignature.size();
    for (int chunk = 0; chunk < kMaxPngChunks; ++chunk) {
        QByteArray head;
        if (!bytes.Read(pos, 8, head)) return false;
        const qint64 length = Big32(head.constData());
        const qint64 dataAt = pos + 8;
        if (length > 0x7FFFFFFF || length + 4 > bytes.Size() - dataAt) return false;  // the data and its CRC
        const QByteArrayView type = QByteArrayView(head).sliced(4);
        if (type == "IEND") {
            parts.imageAt = pos;
            return true;
        }
        bool isXmp = false;
        if (type == "iTXt" && !TakePngText(bytes, dataAt, length, parts, isXmp)) return false;
        if (isXmp) parts.blocks.append(Block{Block::Role::Xmp, pos, length + 12});
        pos = dataAt + length + 4;
        if (chunk == 0 && type == "IHDR") parts.insertAt = pos;
    }
    return false;
}

bool ReadTiff(const PhotoBytes& bytes, Parts& parts) {
    if (!TiffDirectory::ReadFirst(bytes, kMaxPacketBytes, parts.tiff)) return false;
    parts.packet = parts.tiff.xmp;
    parts.iim = parts.tiff.iim;
    parts.resources = parts.tiff.resources;
    return true;
}

}  // namespace

namespace PhotoLayout {

bool Read(const PhotoBytes& bytes, Parts& parts) {
    QByteArray head;
    if (!bytes.Read(0, std::min<qint64>(bytes.Size(), kPngSignature.size()), head)) return false;
    bool read = false;
    if (head.startsWith("\xFF\xD8\xFF")) {
        parts.kind = Kind::Jpeg;
        read = ReadJpeg(bytes, parts);
    } else if (head == kPngSignature) {
        parts.kind = Kind::Png;
        read = ReadPng(bytes, parts);
    } else if (TiffDirectory::IsTiffHeader(head)) {
        parts.kind = Kind::Tiff;
        read = ReadTiff(bytes, parts);
    }
    if (read && !parts.resources.isEmpty()) ImageResources::Find(parts.resources, parts.iim, parts.digest);
    return read;
}

bool ReadMetadata(const PhotoBytes& bytes, const Parts& parts, XmpMeta& meta) {
    if (!parts.packet.isEmpty()) {
        if (!meta.ParseFromBuffer(parts.packet.constData(), static_cast<size_t>(parts.packet.size()))) return false;
        if (!ExtendedXmp::Merge(bytes, parts.extended, meta)) return false;
    }
    if (!parts.iim.isEmpty()) IimImport::MergeInto(meta, parts.iim, IimImport::CompareDigest(parts.iim, parts.digest));
    return true;
}

int OpenRegular(const QString& path, qint64& size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        size = info.st_size;
        return fd;
    }
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace PhotoLayout
