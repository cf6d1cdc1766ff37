#include "xmp/PhotoEmbed.h"

#include <unistd.h>

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <optional>

#include "xmp/ExifTexts.h"
#include "xmp/ExtendedXmp.h"
#include "xmp/IimExport.h"
#include "xmp/ImageResources.h"
#include "xmp/PhotoLayout.h"
#include "xmp/PhotoOutput.h"
#include "xmp/TiffAppend.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

using Block = PhotoLayout::Block;

using PhotoLayout::kExtendedSignature;
using PhotoLayout::kPhotoshopSignature;
using PhotoLayout::kXmpSignature;

// A segment's data after its length: at most 65535 bytes with the length itself.
constexpr qint64 kMaxSegmentData = 65533;
// The standard packet with its namespace header stays within 65502 bytes, as XMP readers expect.
constexpr qint64 kStandardLimit = 65502 - kXmpSignature.size();
// The data of one extended chunk, as Adobe's writers cut it.
constexpr qint64 kExtendedChunk = 65400;
constexpr qint64 kPhotoshopChunk = kMaxSegmentData - kPhotoshopSignature.size();
constexpr QByteArrayView kExifSignature("Exif\0\0", 6);
constexpr QByteArrayView kPngXmpHeader("XML:com.adobe.xmp\0\0\0\0\0", 22);
// TIFF offsets are 32 bits: a larger file cannot name a directory at its end.
constexpr qint64 kTiffLimit = 0xFFFFFFFFLL;

QByteArray Segment(quint8 marker, QByteArrayView head, QByteArrayView data) {
    QByteArray out(4, '\0');
    out[0] = '\xFF';
    out[1] = static_cast<char>(marker);
    qToBigEndian<quint16>(static_cast<quint16>(2 + head.size() + data.size()), out.data() + 2);
    out.append(head);
    out.append(data);
    return out;
}

// The APP1 segments of the packets: the standard one, then the extended one in chunks.
QByteArray XmpSegments(const ExtendedXmp::Packets& packets) {
    QByteArray out = Segment(0xE1, kXmpSignature, packets.standard);
    const qint64 full = packets.extended.size();
    for (qint64 offset = 0; offset < full; offset += kExtendedChunk) {
        QByteArray head = kExtendedSignature.toByteArray() + packets.guid + QByteArray(8, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(full), head.data() + head.size() - 8);
        qToBigEndian<quint32>(static_cast<quint32>(offset), head.data() + head.size() - 4);
        out += Segment(0xE1, head,
                       QByteArrayView(packets.extended).sliced(offset, std::min(kExtendedChunk, full - offset)));
    }
    return out;
}

// The image resources over as many APP13 segments as they need.
QByteArray PhotoshopSegments(const QByteArray& resources) {
    QByteArray out;
    for (qint64 offset = 0; offset < resources.size(); offset += kPhotoshopChunk)
        out += Segment(0xED, kPhotoshopSignature,
                       QByteArrayView(resources).sliced(offset, std::min(kPhotoshopChunk, resources.size() - offset)));
    return out;
}

quint32 Crc32(QByteArrayView bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes) crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A PNG chunk: length, type, data and the CRC of type and data.
QByteArray PngChunk(const char* type, QByteArrayView data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), out.data());
    out += type;
    out += data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(Crc32(QByteArrayView(out).sliced(4)), crc.data());
    return out + crc;
}

// An uncompressed iTXt chunk of the packet, without language.
QByteArray PngXmpChunk(const QByteArray& packet) {
    return PngChunk("iTXt", kPngXmpHeader.toByteArray() + packet);
}

// The multi-picture index `segment` (the whole APP2) with the offsets of the images after the first
// one moved by `delta`, as they move when a segment between the index and them changes size. As
// it was where it is damaged.
QByteArray ShiftedMpf(QByteArray segment, qint64 delta) {
    const qsizetype header = 4 + PhotoLayout::kMpfSignature.size();  // offsets count from its TIFF header
    if (segment.size() < header + 8) return segment;
    const TiffDirectory::ByteOrder order{segment.mid(header, 4) == QByteArrayView("MM\0*", 4)};
    if (!order.bigEndian && segment.mid(header, 4) != QByteArrayView("II*\0", 4)) return segment;
    const auto u16 = [&](qint64 at) { return order.Get16(segment.constData() + at); };
    const auto u32 = [&](qint64 at) { return order.Get32(segment.constData() + at); };
    const qint64 directory = header + qint64(u32(header + 4));
    if (directory + 2 > segment.size()) return segment;
    for (qint64 entry = directory + 2, n = 0; n < u16(directory) && entry + 12 <= segment.size(); ++n, entry += 12) {
        if (u16(entry) != 0xB002) continue;  // the MP entries: 16 bytes an image, its offset at 8
        const qint64 at = header + qint64(u32(entry + 8));
        const qint64 length = u32(entry + 4);
        if (length > segment.size() - at) return segment;
        for (qint64 image = at; image + 16 <= at + length; image += 16) {
            const qint64 offset = u32(image + 8);
            // 0 is the first image itself; an offset that would leave the file is not ours to mend.
            if (offset == 0 || offset + delta <= 0 || offset + delta > 0xFFFFFFFFLL) continue;
            const auto shifted = static_cast<quint32>(offset + delta);
            order.Put32(segment.data() + image + 8, shifted);
        }
    }
    return segment;
}

// What replaces the metadata blocks of a JPEG or PNG: the packet (in the first XMP block's place, or
// at the insertion point), for a JPEG with IIM the new image resources in the first APP13's, and for
// a JPEG whose EXIF texts change its EXIF segment.
struct Replacement {
    QByteArray xmp;
    std::optional<QByteArray> photoshop;
    std::optional<QByteArray> exif;

    // Whether `block` goes: its place taken by what replaces it, or by nothing for a later XMP or
    // APP13 block.
    bool Replaces(const Block& block) const {
        return block.role == Block::Role::Xmp || block.role == Block::Role::ExtendedXmp ||
               (block.role == Block::Role::Photoshop && photoshop) || (block.role == Block::Role::Exif && exif);
    }
};

// How much the bytes after `from` grow or shrink: the blocks replaced after it and what replaces them.
qint64 GrowthAfter(qint64 from, const PhotoLayout::Parts& parts, const Replacement& r) {
    qint64 growth = 0;
    qint64 xmpAt = -1;
    qint64 photoshopAt = -1;
    qint64 exifAt = -1;
    for (const Block& block : parts.blocks) {
        if (block.role == Block::Role::Xmp && xmpAt < 0) xmpAt = block.at;
        if (block.role == Block::Role::Photoshop && photoshopAt < 0) photoshopAt = block.at;
        if (block.role == Block::Role::Exif) exifAt = block.at;
        if (r.Replaces(block) && block.at > from) growth -= block.size;
    }
    if ((xmpAt < 0 ? parts.insertAt : xmpAt) > from) growth += r.xmp.size();
    if (r.photoshop && photoshopAt > from) growth += r.photoshop->size();
    if (r.exif && exifAt > from) growth += r.exif->size();
    return growth;
}

bool WriteBlocks(PhotoOutput& out, const PhotoBytes& bytes, const PhotoLayout::Parts& parts, const Replacement& r) {
    const qint64 size = bytes.Size();
    const bool hasXmp = std::any_of(parts.blocks.begin(), parts.blocks.end(),
                                    [](const Block& b) { return b.role == Block::Role::Xmp; });
    bool xmpDone = false;
    bool photoshopDone = false;
    qint64 pos = 0;
    // A photo without a packet gets it at the insertion point, before the first block past it.
    const auto insertBefore = [&](qint64 at) {
        if (hasXmp || xmpDone || at < parts.insertAt) return true;
        xmpDone = true;
        if (!out.Copy(pos, parts.insertAt - pos) || !out.Write(r.xmp)) return false;
        pos = parts.insertAt;
        return true;
    };
    for (const Block& block : parts.blocks) {
        if (!insertBefore(block.at)) return false;
        const qint64 growth = block.role == Block::Role::Mpf ? GrowthAfter(block.at, parts, r) : 0;
        if (growth != 0) {
            QByteArray index;
            if (!out.Copy(pos, block.at - pos) || !bytes.Read(block.at, block.size, index) ||
                !out.Write(ShiftedMpf(index, growth)))
                return false;
            pos = block.at + block.size;
            continue;
        }
        if (!r.Replaces(block)) continue;
        if (!out.Copy(pos, block.at - pos)) return false;
        pos = block.at + block.size;
        if (block.role == Block::Role::Xmp && !xmpDone) {
            xmpDone = true;
            if (!out.Write(r.xmp)) return false;
        } else if (block.role == Block::Role::Photoshop && !photoshopDone) {
            photoshopDone = true;
            if (!out.Write(*r.photoshop)) return false;
        } else if (block.role == Block::Role::Exif) {
            if (!out.Write(*r.exif)) return false;
        }
    }
    return insertBefore(size) && out.Copy(pos, size - pos);
}

}  // namespace

struct PhotoEmbed::State {
    XmpToolkit::Session session;  // the toolkit stays up while a photo may be read or written
    int fd = -1;
    qint64 size = 0;
    PhotoLayout::Parts parts;
    // The first directory holding the EXIF texts (a TIFF's own, a JPEG's EXIF block's), when readable.
    std::optional<TiffMetadata> exif;
    // The values the texts stand for as Open read them: only a value changed since moves its tag.
    ExifTexts::Values opened;

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        parts = PhotoLayout::Parts();
        exif.reset();
        opened = ExifTexts::Values();
    }
    ~State() { Close(); }

    bool WriteJpeg(PhotoOutput& out, const XmpMeta& meta) const;
    bool WritePng(PhotoOutput& out, const XmpMeta& meta) const;
    bool WriteTiff(PhotoOutput& out, const XmpMeta& meta) const;
    std::optional<QByteArray> ExifBlock(const XmpMeta& meta, qint64 limit) const;
};

// The EXIF block (a JPEG's segment data after its signature, a PNG's eXIf data) with the texts of
// `meta`, when any of them changes and the grown block still fits `limit`; otherwise nothing, and
// the block stays as it was.
std::optional<QByteArray> PhotoEmbed::State::ExifBlock(const XmpMeta& meta, qint64 limit) const {
    if (!exif || parts.exifAt < 0) return std::nullopt;
    const ExifTexts::Changes changes = ExifTexts::OnlyChanged(ExifTexts::ChangesFor(*exif, meta), opened, meta);
    if (!changes.Any()) return std::nullopt;
    QByteArray block;
    if (!PhotoBytes(fd, size).Read(parts.exifAt, parts.exifLength, block)) return std::nullopt;
    return ExifTexts::Patched(block, *exif, changes, limit);
}

bool PhotoEmbed::State::WriteJpeg(PhotoOutput& out, const XmpMeta& meta) const {
    ExtendedXmp::Packets packets;
    if (!ExtendedXmp::Package(meta, kStandardLimit, packets)) return false;
    std::optional<QByteArray> exifSegment;
    if (const auto block = ExifBlock(meta, kMaxSegmentData - kExifSignature.size()))
        exifSegment = Segment(0xE1, kExifSignature, *block);
    Replacement r{XmpSegments(packets), std::nullopt, exifSegment};
    if (!parts.iim.isEmpty()) {
        const QByteArray iim = IimExport::Rebuild(parts.iim, meta);
        r.photoshop = PhotoshopSegments(ImageResources::Replace(parts.resources, iim, IimExport::Digest(iim)));
    }
    return WriteBlocks(out, PhotoBytes(fd, size), parts, r);
}

bool PhotoEmbed::State::WritePng(PhotoOutput& out, const XmpMeta& meta) const {
    QByteArray packet;
    if (!ExtendedXmp::Serialize(meta, packet)) return false;
    std::optional<QByteArray> exifChunk;
    if (const auto block = ExifBlock(meta, kMaxPacketBytes)) exifChunk = PngChunk("eXIf", *block);
    return WriteBlocks(out, PhotoBytes(fd, size), parts, Replacement{PngXmpChunk(packet), std::nullopt, exifChunk});
}

bool PhotoEmbed::State::WriteTiff(PhotoOutput& out, const XmpMeta& meta) const {
    TiffAppend::Values values;
    if (!ExtendedXmp::Serialize(meta, values.xmp)) return false;
    if (!parts.iim.isEmpty()) {
        QByteArray iim = IimExport::Rebuild(parts.iim, meta);
        // The block of tag 33723 wins where both are stored, as the reader takes it.
        if (!parts.tiff.iim.isEmpty()) {
            iim = TiffAppend::StoredIim(parts.tiff, iim);
            values.iim = iim;
        }
        values.resources = ImageResources::Replace(parts.resources, iim, IimExport::Digest(iim));
    }
    const ExifTexts::Changes texts = ExifTexts::OnlyChanged(ExifTexts::ChangesFor(parts.tiff, meta), opened, meta);
    values.description = texts.description;
    values.artist = texts.artist;
    values.copyright = texts.copyright;
    QByteArray tail;
    quint32 directoryAt = 0;
    QByteArray header;
    if (!TiffAppend::Tail(parts.tiff, size, values, tail, directoryAt) || !PhotoBytes(fd, size).Read(0, 8, header))
        return false;
    return out.Write(TiffAppend::Header(header, parts.tiff.bigEndian, directoryAt)) && out.Copy(8, size - 8) &&
           out.Write(tail);
}

PhotoEmbed::PhotoEmbed() : s_(std::make_unique<State>()) {}
PhotoEmbed::~PhotoEmbed() = default;

PhotoEmbed::Result PhotoEmbed::Open(const QString& path, XmpMeta& meta) {
    s_->Close();
    const Result result = OpenAndRead(path, meta);
    if (result != Result::Ok) s_->Close();
    return result;
}

PhotoEmbed::Result PhotoEmbed::OpenAndRead(const QString& path, XmpMeta& meta) {
    try {
        s_->fd = PhotoLayout::OpenRegular(path, s_->size);
        if (s_->fd < 0) return Result::Unreadable;
        const PhotoBytes bytes(s_->fd, s_->size);
        QByteArray head;
        if (bytes.Read(0, 4, head) && (head == QByteArrayView("II+\0", 4) || head == QByteArrayView("MM\0+", 4)))
            return Result::Unsupported;  // BigTIFF
        PhotoLayout::Parts& parts = s_->parts;
        if (!PhotoLayout::Read(bytes, parts)) return Result::Unreadable;
        if (parts.kind == PhotoLayout::Kind::Tiff) {
            // The raw kinds with TIFF-like headers are written beside, never inside.
            if (!head.startsWith("II*") && !head.startsWith("MM\0*")) return Result::Unsupported;
            if (s_->size > kTiffLimit) return Result::Unsupported;
            // A directory that names itself as the next one loops every reader that follows it.
            if (parts.tiff.next.size() != 4) return Result::Unreadable;
            const quint32 next = TiffDirectory::ByteOrder{parts.tiff.bigEndian}.Get32(parts.tiff.next.constData());
            if (next == parts.tiff.directoryAt) return Result::Unreadable;
        }
        if (parts.kind == PhotoLayout::Kind::Png && parts.insertAt == 0) return Result::Unreadable;
        if (!PhotoLayout::ReadMetadata(bytes, parts, meta)) return Result::Unreadable;
        // The EXIF texts count where the XMP and the IIM leave a value empty, as every reader takes them.
        TiffMetadata exif;
        if (ExifTexts::ReadDirectory(bytes, parts, exif)) {
            ExifTexts::FillFrom(exif, meta);
            s_->exif = exif;
        }
        s_->opened = ExifTexts::ValuesOf(meta);
        return Result::Ok;
    } catch (const std::bad_alloc&) {
    } catch (const XmpError&) {
    }
    return Result::Unreadable;
}

bool PhotoEmbed::HasIim() const {
    return s_->fd >= 0 && !s_->parts.iim.isEmpty();
}

bool PhotoEmbed::WriteTo(int fd, const XmpMeta& meta) {
    errno = 0;
    if (s_->fd < 0) return false;
    PhotoOutput out(s_->fd, fd);
    bool written = false;
    try {
        switch (s_->parts.kind) {
            case PhotoLayout::Kind::Jpeg:
                written = s_->WriteJpeg(out, meta);
                break;
            case PhotoLayout::Kind::Png:
                written = s_->WritePng(out, meta);
                break;
            case PhotoLayout::Kind::Tiff:
                written = s_->WriteTiff(out, meta);
                break;
            case PhotoLayout::Kind::Unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
        written = false;
    } catch (const XmpError&) {
        written = false;
    }
    errno = out.Ok() ? 0 : out.Error();
    return written && out.Ok();
}
