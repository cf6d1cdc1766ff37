#pragma once

#include <QString>

class XmpMeta;

// Reads the metadata of a photo (JPEG, TIFF and the TIFF-based raw kinds, PNG) where its format
// keeps it, judged by the content and not by the name: the XMP packet (with a JPEG's extended XMP),
// the IPTC-IIM block, and the EXIF description, artist and copyright as a last resort. Only the
// ranges that hold metadata are read, each checked against the file's size, so the cost follows
// the metadata and not the image; the file is opened for reading only, and a FIFO or device is
// refused before anything is read.
namespace PhotoReader {

enum class Result {
    Read,        // `meta` holds what the photo carries
    NoMetadata,  // a photo without XMP, IIM or EXIF texts: `meta` is left empty
    Unreadable,  // not a photo, damaged, a packet that does not parse, a block over 16 MiB, no memory
};

// Reads the photo at `path` into `meta`, a fresh empty object. On Unreadable `meta` may hold part
// of what was read and is for the caller to throw away.
Result Read(const QString& path, XmpMeta& meta);

// How many bytes photo reads took from files in this process so far (for tests).
quint64 FileBytesRead();

}  // namespace PhotoReader
