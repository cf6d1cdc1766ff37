#pragma once

#include <QByteArray>
#include <QVector>

#include "xmp/TiffDirectory.h"

class XmpMeta;

// Where a photo keeps its metadata, found by walking its structure once: what the photo reader
// takes the values from and what the embedding writer replaces. Judged by the content, never the
// name; every range read is checked against the file's size and each block is bounded by
// kMaxPacketBytes, so a damaged or hostile file fails instead of leading a read astray.
namespace PhotoLayout {

// The signatures that open the data of the JPEG segments holding metadata.
inline constexpr QByteArrayView kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
inline constexpr QByteArrayView kExtendedSignature("http://ns.adobe.com/xmp/extension/\0", 35);
inline constexpr QByteArrayView kPhotoshopSignature("Photoshop 3.0\0", 14);
inline constexpr QByteArrayView kMpfSignature("MPF\0", 4);

enum class Kind { Unknown, Jpeg, Tiff, Png };

// One JPEG segment (marker to the end of its data) or PNG chunk (length to CRC) that holds metadata.
struct Block {
    // Mpf: a JPEG's multi-picture index (APP2 "MPF"), whose offsets to the images after the first
    // one's end count from the segment, so they change when a segment after it changes size.
    enum class Role { Xmp, ExtendedXmp, Photoshop, Exif, Mpf };
    Role role = Role::Xmp;
    qint64 at = 0;    // where the marker, or the chunk's length, lies
    qint64 size = 0;  // all of it, marker and length (PNG: type and CRC) included
};

// One chunk of a JPEG's extended XMP: where its data lies in the file and where in the packet.
struct ExtendedChunk {
    QByteArray guid;
    qint64 fullLength = 0;
    qint64 offset = 0;
    qint64 dataAt = 0;
    qint64 dataLength = 0;
};

// What a photo holds, as stored, before anything is parsed.
struct Parts {
    Kind kind = Kind::Unknown;
    QByteArray packet;
    QVector<ExtendedChunk> extended;
    QByteArray resources;  // Photoshop image resources (JPEG APP13 data, TIFF tag 34377)
    QByteArray iim;
    QByteArray digest;
    qint64 exifAt = -1;  // where a JPEG's EXIF block (a TIFF structure of its own) lies, and its length
    qint64 exifLength = 0;
    TiffMetadata tiff;  // a TIFF's first directory (the EXIF texts of a JPEG's EXIF block are not read)

    // The JPEG segments and PNG chunks that hold metadata, in file order.
    QVector<Block> blocks;
    // Where a packet goes in a photo that has none: a JPEG's first segment after the leading APP0
    // and EXIF ones, a PNG's first chunk after IHDR.
    qint64 insertAt = 0;
    // Where a JPEG's image data (SOS) or end marker lies; from here on nothing holds metadata.
    qint64 imageAt = 0;
};

// Walks the photo in `bytes`: a JPEG up to its image data, a PNG up to IEND, a TIFF's first
// directory; takes the image resources' IIM block and digest. False for another kind of file, a
// damaged structure or a block over the bound; `parts` is then for the caller to throw away.
bool Read(const PhotoBytes& bytes, Parts& parts);

// Reads the packet into `meta` (a fresh empty object), merges in the extended XMP the packet names,
// then the IIM block by the digest rules. False when the packet or a complete extended packet does
// not parse, or the extended packet is over the bound. Throws what the toolkit throws.
bool ReadMetadata(const PhotoBytes& bytes, const Parts& parts, XmpMeta& meta);

// Opens `path` for reading only, without blocking; -1 unless it is a regular file. `size` gets its size.
int OpenRegular(const QString& path, qint64& size);

}  // namespace PhotoLayout
