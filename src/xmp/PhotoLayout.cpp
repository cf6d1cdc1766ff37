#include "xmp/PhotoLayout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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
constexpr QByteArrayView kPngRawProfileKeyword("Raw profile type xmp\0", 21);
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

// Inflates a zlib stream, the whole of `in`, into `out`; false when it is damaged, cut short or
// would pass `limit` bytes.
bool Inflate(QByteArrayView in, qsizetype limit, QByteArray& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    out.clear();
    char buffer[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const qsizetype produced = static_cast<qsizetype>(sizeof(buffer) - stream.avail_out);
        if (out.size() + produced > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, produced);
        // Nothing left to read and room left to write: the stream was cut short.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) status = Z_DATA_ERROR;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ImageMagick's "raw profile" text: a line with the profile's name, a line with its length in bytes,
// then the bytes as hexadecimal digits over many lines. False when it is not whole.
bool TakeRawProfile(QByteArrayView text, QByteArray& packet) {
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r' || text[at] == ' ' || text[at] == '\t')) ++at;
    };
    skipSpace();
    while (at < text.size() && text[at] != '\n') ++at;  // the name
    skipSpace();
    qint64 length = 0;
    const qsizetype digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= kMaxPacketBytes)
        length = length * 10 + (text[at++] - '0');
    if (at == digits || length > kMaxPacketBytes) return false;
    packet.clear();
    packet.reserve(length);
    int high = -1;
    for (; at < text.size() && packet.size() < length; ++at) {
        const int digit = HexDigit(text[at]);
        if (digit < 0) {
            if (text[at] == '\n' || text[at] == '\r' || text[at] == ' ' || text[at] == '\t') continue;
            return false;
        }
        if (high < 0) {
            high = digit;
        } else {
            packet.append(static_cast<char>(high << 4 | digit));
            high = -1;
        }
    }
    return packet.size() == length;
}

// The text of a PNG text chunk: tEXt (keyword, text), zTXt (keyword, method, compressed text) or
// iTXt (keyword, compression flag and method, language, translated keyword, text); `keyword` is
// the length of the keyword and its NUL. False when it is damaged or over the bound.
bool ChunkText(QByteArrayView type, const QByteArray& data, qsizetype keyword, QByteArray& text) {
    // Room for a packet of the bound written as hexadecimal digits over lines.
    constexpr qsizetype kMaxText = 3 * kMaxPacketBytes;
    if (type == "tEXt") {
        text = data.mid(keyword);
        return true;
    }
    if (type == "zTXt")
        return data.size() > keyword && data[keyword] == '\0' &&
               Inflate(QByteArrayView(data).sliced(keyword + 1), kMaxText, text);
    if (data.size() < keyword + 2) return false;
    const qsizetype languageEnd = data.indexOf('\0', keyword + 2);
    const qsizetype translatedEnd = languageEnd < 0 ? -1 : data.indexOf('\0', languageEnd + 1);
    if (translatedEnd < 0) return false;
    const QByteArrayView body = QByteArrayView(data).sliced(translatedEnd + 1);
    if (data[keyword] == '\0') {
        text = body.toByteArray();
        return true;
    }
    return data[keyword + 1] == '\0' && Inflate(body, kMaxText, text);
}

// A PNG text chunk that holds an XMP packet: the standard iTXt "XML:com.adobe.xmp" (compressed or
// not, though writers should not compress it), or the "Raw profile type xmp" that ImageMagick
// writes in a zTXt, tEXt or iTXt. The standard packet wins; the other is taken only without one.
// True with `isXmp` set when the chunk holds either; false when such a chunk is damaged.
bool TakePngText(const PhotoBytes& bytes, QByteArrayView type, qint64 dataAt, qint64 length, Parts& parts,
                 QByteArray& rawProfile, bool& isXmp) {
    QByteArray head;
    if (!bytes.Read(dataAt, std::min<qint64>(length, kPngRawProfileKeyword.size()), head)) return false;
    const bool standard = type == "iTXt" && head.startsWith(kPngXmpKeyword);
    if (!standard && head != kPngRawProfileKeyword) return true;
    isXmp = true;
    if ((standard && !parts.packet.isEmpty()) || (!standard && !rawProfile.isEmpty())) return true;
    // A packet is bounded as it is stored; so is its hexadecimal form, which takes over twice the room.
    const qint64 header = standard ? kPngXmpKeyword.size() : kPngRawProfileKeyword.size();
    if (length - header > (standard ? kMaxPacketBytes : 3 * kMaxPacketBytes)) return false;
    QByteArray data;
    QByteArray text;
    if (!bytes.Read(dataAt, length, data)) return false;
    if (standard) {
        if (!ChunkText(type, data, kPngXmpKeyword.size(), text) || text.size() > kMaxPacketBytes) return false;
        parts.packet = text;
        return true;
    }
    return ChunkText(type, data, kPngRawProfileKeyword.size(), text) && TakeRawProfile(text, rawProfile);
}

// The chunks from the signature to IEND, past the image data without reading it.
bool ReadPng(const PhotoBytes& bytes, Parts& parts) {
    qint64 pos = kPngSignature.size();
    QByteArray rawProfile;
    for (int chunk = 0; chunk < kMaxPngChunks; ++chunk) {
        QByteArray head;
        if (!bytes.Read(pos, 8, head)) return false;
        const qint64 length = Big32(head.constData());
        const qint64 dataAt = pos + 8;
        if (length > 0x7FFFFFFF || length + 4 > bytes.Size() - dataAt) return false;  // the data and its CRC
        const QByteArrayView type = QByteArrayView(head).sliced(4);
        if (type == "IEND") {
            parts.imageAt = pos;
            if (parts.packet.isEmpty()) parts.packet = rawProfile;
            return true;
        }
        bool isXmp = false;
        if ((type == "iTXt" || type == "zTXt" || type == "tEXt") &&
            !TakePngText(bytes, type, dataAt, length, parts, rawProfile, isXmp))
            return false;
        // Every chunk with a packet is replaced by the one new packet.
        if (isXmp) parts.blocks.append(Block{Block::Role::Xmp, pos, length + 12});
        // The EXIF, a TIFF structure of its own as in a JPEG's EXIF segment.
        if (type == "eXIf" && parts.exifAt < 0) {
            parts.exifAt = dataAt;
            parts.exifLength = length;
            parts.blocks.append(Block{Block::Role::Exif, pos, length + 12});
        }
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
