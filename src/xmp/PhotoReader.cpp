#include "xmp/PhotoReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <new>

#include "xmp/IimImport.h"
#include "xmp/TiffDirectory.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";
constexpr char kXmpNoteNamespace[] = "http://ns.adobe.com/xmp/note/";

// JPEG segments that carry metadata, by the signature that opens their data.
constexpr QByteArrayView kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr QByteArrayView kExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr QByteArrayView kExifSignature("Exif\0\0", 6);
constexpr QByteArrayView kPhotoshopSignature("Photoshop 3.0\0", 14);
constexpr qint64 kGuidSize = 32;
// Signature, GUID, full length and offset before an extended chunk's data.
constexpr qint64 kExtendedHeaderSize = 35 + kGuidSize + 4 + 4;
constexpr quint8 kApp1 = 0xE1;
constexpr quint8 kApp13 = 0xED;
// Markers and fill bytes before the image data. Real photos have dozens; a file made of millions of
// empty segments is not a photo, and walking it would cost a read each.
constexpr int kMaxJpegSteps = 65536;

constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1A\n", 8);
constexpr QByteArrayView kPngXmpKeyword("XML:com.adobe.xmp\0", 18);
// A large PNG splits its image data into chunks of 8 to 64 KB: a million of them is far beyond any
// photo, and each costs a read.
constexpr int kMaxPngChunks = 1 << 20;

// Photoshop image resources: the IIM block and the digest of the IIM block the writer last saw.
constexpr quint16 kResourceIim = 0x0404;
constexpr quint16 kResourceIptcDigest = 0x0425;
constexpr qint64 kDigestSize = 16;

// XMP option bits a setter takes; the others describe what a node holds.
constexpr uint32_t kSetOptions = XMP_PROP_VALUE_IS_URI | XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY |
                                 XMP_PROP_ARRAY_IS_ORDERED | XMP_PROP_ARRAY_IS_ALT | XMP_PROP_ARRAY_IS_ALTTEXT;

quint16 Big16(const char* p) {
    return static_cast<quint16>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

quint32 Big32(const char* p) {
    return (quint32(Big16(p)) << 16) | Big16(p + 2);
}

// One chunk of a JPEG's extended XMP: where its data lies in the file and where in the packet.
struct ExtendedChunk {
    QByteArray guid;
    qint64 fullLength = 0;
    qint64 offset = 0;
    qint64 dataAt = 0;
    qint64 dataLength = 0;
};

// What a photo holds, as stored, before anything is parsed.
struct PhotoParts {
    QByteArray packet;
    QVector<ExtendedChunk> extended;
    QByteArray resources;  // Photoshop image resources (JPEG APP13 data, TIFF tag 34377)
    QByteArray iim;
    QByteArray digest;
    qint64 exifAt = -1;  // where a JPEG's EXIF block (a TIFF structure of its own) lies, and its length
    qint64 exifLength = 0;
    QByteArray description;
    QByteArray artist;
    QByteArray copyright;
};

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size of a regular file; -1 for anything else (a FIFO or device would block or never end).
    qint64 RegularSize() const {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
        return info.st_size;
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// The Photoshop image resources: "8BIM", id, a padded Pascal name, size, data padded to even. A
// damaged resource ends the walk; what came before it counts.
void ReadImageResources(QByteArrayView data, PhotoParts& parts) {
    qint64 pos = 0;
    while (data.size() - pos >= 12) {
        const char* p = data.data() + pos;
        const bool ours = std::memcmp(p, "8BIM", 4) == 0;
        const quint16 id = Big16(p + 4);
        const qint64 sizeAt = pos + 6 + ((1 + static_cast<unsigned char>(p[6]) + 1) & ~1);
        if (data.size() - sizeAt < 4) return;
        const qint64 size = Big32(data.data() + sizeAt);
        const qint64 dataAt = sizeAt + 4;
        if (size > data.size() - dataAt) return;
        if (ours && id == kResourceIim && parts.iim.isEmpty()) parts.iim = data.sliced(dataAt, size).toByteArray();
        if (ours && id == kResourceIptcDigest && size == kDigestSize)
            parts.digest = data.sliced(dataAt, size).toByteArray();
        pos = dataAt + size + (size & 1);
    }
}

// One APP1 or APP13 segment; false when a block it opens cannot be read or is too large.
bool TakeSegment(const PhotoBytes& bytes, quint8 marker, qint64 dataAt, qint64 dataLength, PhotoParts& parts) {
    QByteArray head;
    if (!bytes.Read(dataAt, std::min(dataLength, kExtendedHeaderSize), head)) return false;
    const auto rest = [&](qint64 skip, QByteArray& out) { return bytes.Read(dataAt + skip, dataLength - skip, out); };
    if (marker == kApp13) {
        if (!head.startsWith(kPhotoshopSignature)) return true;
        // A long resource block continues in the next APP13 segments.
        QByteArray more;
        if (parts.resources.size() + dataLength > kMaxPacketBytes || !rest(kPhotoshopSignature.size(), more))
            return false;
        parts.resources += more;
        return true;
    }
    if (head.startsWith(kXmpSignature)) {
        // The first packet is the photo's; a writer that left a second one behind did not mean it.
        if (!parts.packet.isEmpty()) return true;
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
        return true;
    }
    if (head.startsWith(kExifSignature) && parts.exifAt < 0) {
        parts.exifAt = dataAt + kExifSignature.size();
        parts.exifLength = dataLength - kExifSignature.size();
    }
    return true;
}

// The markers from SOI to the image data (SOS) or EOI; a file that ends before either is damaged.
bool ReadJpeg(const PhotoBytes& bytes, PhotoParts& parts) {
    qint64 pos = 2;
    for (int step = 0; step < kMaxJpegSteps; ++step) {
        QByteArray marker;
        if (!bytes.Read(pos, std::min<qint64>(4, bytes.Size() - pos), marker) || marker.size() < 2) return false;
        if (static_cast<quint8>(marker[0]) != 0xFF) return false;
        const auto code = static_cast<quint8>(marker[1]);
        if (code == 0xFF) {  // a fill byte before the marker
            ++pos;
            continue;
        }
        if (code == 0xDA || code == 0xD9) return true;         // the image data, or the end of the image
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {  // markers without a length
            pos += 2;
            continue;
        }
        if (code == 0x00 || marker.size() < 4) return false;
        const qint64 length = Big16(marker.constData() + 2);
        const qint64 dataAt = pos + 4;
        const qint64 dataLength = length - 2;
        if (dataLength < 0 || dataLength > bytes.Size() - dataAt) return false;
        if ((code == kApp1 || code == kApp13) && !TakeSegment(bytes, code, dataAt, dataLength, parts)) return false;
        pos = dataAt + dataLength;
    }
    return false;
}

// An iTXt chunk: keyword, compression flag and method, language, translated keyword, text.
bool TakePngText(const PhotoBytes& bytes, qint64 dataAt, qint64 length, PhotoParts& parts) {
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
    return true;
}

// The chunks from the signature to IEND, past the image data without reading it.
bool ReadPng(const PhotoBytes& bytes, PhotoParts& parts) {
    qint64 pos = kPngSignature.size();
    for (int chunk = 0; chunk < kMaxPngChunks; ++chunk) {
        QByteArray head;
        if (!bytes.Read(pos, 8, head)) return false;
        const qint64 length = Big32(head.constData());
        const qint64 dataAt = pos + 8;
        if (length > 0x7FFFFFFF || length + 4 > bytes.Size() - dataAt) return false;  // the data and its CRC
        const QByteArrayView type = QByteArrayView(head).sliced(4);
        if (type == "IEND") return true;
        if (type == "iTXt" && !TakePngText(bytes, dataAt, length, parts)) return false;
        pos = dataAt + length + 4;
    }
    return false;
}

bool ReadTiff(const PhotoBytes& bytes, PhotoParts& parts) {
    TiffMetadata tiff;
    if (!TiffDirectory::ReadFirst(bytes, kMaxPacketBytes, tiff)) return false;
    parts.packet = tiff.xmp;
    parts.iim = tiff.iim;
    parts.resources = tiff.resources;
    parts.description = tiff.description;
    parts.artist = tiff.artist;
    parts.copyright = tiff.copyright;
    return true;
}

// Copies the top-level properties of `extended` that `meta` lacks, subtrees and languages with them.
// Leaves are set along their paths; a structure comes into being with its first field and an array
// with its first item, so only what has a value, or is an item, is set.
void AddMissingProperties(XmpMeta& meta, const XmpMeta& extended) {
    QHash<QByteArray, uint32_t> arrayForms;  // the arrays being copied, by path
    XmpWalk walk(extended, nullptr, nullptr);
    while (walk.Next()) {
        const QByteArray path = walk.Path().toByteArray();
        if (path.isEmpty()) continue;  // a schema
        const QByteArray schema = walk.Schema().toByteArray();
        const QByteArray value = walk.Value().toByteArray();
        const uint32_t options = walk.Options();
        const bool topLevel = !path.contains('/') && !path.contains('[');
        if (topLevel && meta.HasProperty(schema.constData(), path.constData())) {
            walk.SkipSubtree();
            continue;
        }
        if (options & XMP_PROP_VALUE_IS_ARRAY) arrayForms.insert(path, options & kSetOptions);
        try {
            const qsizetype itemStart = path.endsWith(']') ? path.lastIndexOf('[') : -1;
            const QByteArray array = itemStart > 0 ? path.left(itemStart) : QByteArray();
            const uint32_t arrayForm = arrayForms.value(array);
            QByteArrayView lang;
            uint32_t langOptions = 0;
            if (itemStart > 0 && (arrayForm & XMP_PROP_ARRAY_IS_ALTTEXT) && (options & XMP_PROP_HAS_LANG) &&
                extended.PeekProperty(schema.constData(), (path + "/?xml:lang").constData(), lang, langOptions)) {
                const QByteArray language = lang.toByteArray();
                meta.SetLocalizedText(schema.constData(), array.constData(), language.constData(), language.constData(),
                                      value.constData());
            } else if (itemStart > 0) {
                const bool composite = options & XMP_PROP_COMPOSITE_MASK;
                meta.AppendArrayItem(schema.constData(), array.constData(), arrayForm,
                                     composite ? nullptr : value.constData(), options & kSetOptions);
            } else if (!(options & XMP_PROP_COMPOSITE_MASK)) {
                meta.SetProperty(schema.constData(), path.constData(), value.constData(),
                                 options & XMP_PROP_VALUE_IS_URI);
            }
        } catch (const XmpError&) {
            walk.SkipSubtree();  // a node the toolkit refuses takes what lies below it along
        }
    }
}

// The extended XMP that the main packet names by its GUID, assembled from its chunks and merged in
// as the toolkit's JPEG handler does: what the main packet holds stays. An incomplete set of chunks
// is passed over; a complete one that does not parse, or one over the bound, fails the photo.
bool MergeExtended(const PhotoBytes& bytes, const PhotoParts& parts, XmpMeta& meta) {
    if (parts.extended.isEmpty()) return true;
    QByteArray guid;
    if (!meta.GetProperty(kXmpNoteNamespace, "xmpNote:HasExtendedXMP", guid) || guid.size() != kGuidSize) return true;
    QVector<ExtendedChunk> chunks;
    for (const ExtendedChunk& chunk : parts.extended) {
        if (chunk.guid != guid) continue;
        if (!chunks.isEmpty() && chunk.fullLength != chunks.first().fullLength) return true;
        chunks.append(chunk);
    }
    if (chunks.isEmpty() || chunks.first().fullLength == 0) return true;
    const qint64 fullLength = chunks.first().fullLength;
    if (fullLength > kMaxPacketBytes) return false;
    std::sort(chunks.begin(), chunks.end(),
              [](const ExtendedChunk& a, const ExtendedChunk& b) { return a.offset < b.offset; });
    qint64 covered = 0;
    for (const ExtendedChunk& chunk : chunks) {
        if (chunk.offset != covered || chunk.dataLength > fullLength - covered) return true;
        covered += chunk.dataLength;
    }
    if (covered != fullLength) return true;
    QByteArray packet;
    packet.reserve(fullLength);
    for (const ExtendedChunk& chunk : chunks) {
        QByteArray data;
        if (!bytes.Read(chunk.dataAt, chunk.dataLength, data)) return false;
        packet += data;
    }
    XmpMeta extended;
    if (!extended.ParseFromBuffer(packet.constData(), static_cast<size_t>(packet.size()))) return false;
    AddMissingProperties(meta, extended);
    return true;
}

// An EXIF text as its writer most likely meant it: up to the first NUL, without surrounding blanks,
// UTF-8 where it is valid (ASCII is), Latin-1 otherwise.
QByteArray ExifText(QByteArray raw) {
    const qsizetype end = raw.indexOf('\0');
    if (end >= 0) raw.truncate(end);
    raw = raw.trimmed();
    if (raw.isEmpty()) return raw;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLatin1(raw).toUtf8() : raw;
}

// The EXIF texts fill dc:description, dc:creator and dc:rights where neither XMP nor IIM did.
bool FillFromExif(const PhotoParts& parts, XmpMeta& meta) {
    const QByteArray description = ExifText(parts.description);
    const QByteArray artist = ExifText(parts.artist);
    const QByteArray copyright = ExifText(parts.copyright);
    if (!description.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:description"))
        meta.SetLocalizedText(kDcNamespace, "dc:description", "x-default", "x-default", description.constData());
    if (!artist.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:creator"))
        meta.AppendArrayItem(kDcNamespace, "dc:creator", XMP_PROP_ARRAY_IS_ORDERED, artist.constData());
    if (!copyright.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:rights"))
        meta.SetLocalizedText(kDcNamespace, "dc:rights", "x-default", "x-default", copyright.constData());
    return !description.isEmpty() || !artist.isEmpty() || !copyright.isEmpty();
}

PhotoReader::Result ReadOpened(const PhotoBytes& bytes, XmpMeta& meta) {
    using Result = PhotoReader::Result;
    QByteArray head;
    if (!bytes.Read(0, std::min<qint64>(bytes.Size(), kPngSignature.size()), head)) return Result::Unreadable;
    PhotoParts parts;
    bool read = false;
    if (head.startsWith("\xFF\xD8\xFF")) {
        read = ReadJpeg(bytes, parts);
        // A damaged EXIF block costs only its own texts.
        TiffMetadata exif;
        if (read && parts.exifAt >= 0 &&
            TiffDirectory::ReadFirst(bytes.Stretch(parts.exifAt, parts.exifLength), kMaxPacketBytes, exif)) {
            parts.description = exif.description;
            parts.artist = exif.artist;
            parts.copyright = exif.copyright;
        }
    } else if (head == kPngSignature) {
        read = ReadPng(bytes, parts);
    } else if (TiffDirectory::IsTiffHeader(head)) {
        read = ReadTiff(bytes, parts);
    }
    if (!read) return Result::Unreadable;

    if (!parts.resources.isEmpty()) ReadImageResources(parts.resources, parts);
    const bool hasPacket = !parts.packet.isEmpty();
    if (hasPacket) {
        if (!meta.ParseFromBuffer(parts.packet.constData(), static_cast<size_t>(parts.packet.size())))
            return Result::Unreadable;
        if (!MergeExtended(bytes, parts, meta)) return Result::Unreadable;
    }
    if (!parts.iim.isEmpty()) IimImport::MergeInto(meta, parts.iim, IimImport::CompareDigest(parts.iim, parts.digest));
    const bool hasTexts = FillFromExif(parts, meta);
    return hasPacket || !parts.iim.isEmpty() || hasTexts ? Result::Read : Result::NoMetadata;
}

}  // namespace

namespace PhotoReader {

Result Read(const QString& path, XmpMeta& meta) {
    try {
        const ReadOnlyFile file(path);
        const qint64 size = file.RegularSize();
        if (size < 0) return Result::Unreadable;
        return ReadOpened(PhotoBytes(file.Fd(), size), meta);
    } catch (const std::bad_alloc&) {
        return Result::Unreadable;
    } catch (const XmpError&) {
        return Result::Unreadable;
    }
}

quint64 FileBytesRead() {
    return PhotoBytes::FileBytesRead();
}

}  // namespace PhotoReader
