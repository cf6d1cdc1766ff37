#pragma once

#include <QByteArray>
#include <optional>

#include "xmp/TiffDirectory.h"

// A TIFF (a DNG included) given new metadata without moving a byte of it: the new values and a new
// first directory go after the end of the file, and the header points at that directory. Every
// other directory, the EXIF and maker notes, the strips and tiles keep their offsets, which stay
// valid since nothing before the end moves.
namespace TiffAppend {

// The values the new first directory holds in place of the old ones.
struct Values {
    QByteArray xmp;                       // tag 700, always written
    std::optional<QByteArray> iim;        // tag 33723, when the IIM is kept in step
    std::optional<QByteArray> resources;  // tag 34377, when the IIM is kept in step
};

// What follows the old file, which is `fileSize` bytes long (`old` its first directory): the values
// and the directory, each at an even offset. `directoryAt` gets the offset the header must name.
// The other entries are copied as they are, in tag order; the next-directory offset as stored. A
// 33723 stored as LONG gets its block padded with zeros to a multiple of 4. False when the result
// would pass 4 GB, where TIFF offsets end, or the directory would hold more entries than it can count.
bool Tail(const TiffMetadata& old, qint64 fileSize, const Values& values, QByteArray& tail, quint32& directoryAt);

// The first 8 bytes of the file with the first-directory offset replaced.
QByteArray Header(const QByteArray& oldHeader, bool bigEndian, quint32 directoryAt);

// The IIM block as a 33723 entry of the old directory stores it: padded to a multiple of 4 when
// that entry is a LONG, as is; the digest is taken of this.
QByteArray StoredIim(const TiffMetadata& old, const QByteArray& iim);

}  // namespace TiffAppend
