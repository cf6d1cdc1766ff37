#pragma once

#include <QByteArray>
#include <QtEndian>
#include <atomic>

// Ranges of a photo file read through its descriptor, or of a stretch of it that holds a structure
// of its own (the EXIF block of a JPEG, whose offsets count from its start). Every read is exactly
// the range asked for, checked against the size before anything is read, so a number taken from
// the file never leads a read astray.
class PhotoBytes {
public:
    PhotoBytes(int fd, qint64 size) : fd_(fd), size_(size) {}

    qint64 Size() const { return size_; }

    // The `length` bytes at `offset` as a PhotoBytes of their own; an empty one when they do not
    // lie inside.
    PhotoBytes Stretch(qint64 offset, qint64 length) const;

    // `length` bytes at `offset` into `out`; false (and nothing read) when the range is not wholly
    // inside, or when the file gives fewer bytes than it holds (it shrank meanwhile).
    bool Read(qint64 offset, qint64 length, QByteArray& out) const;

    // How many bytes every PhotoBytes of the process read from files so far: tests show with it that
    // a large photo is opened without reading its image data.
    static quint64 FileBytesRead() { return fileBytesRead_.load(); }

private:
    int fd_ = -1;
    qint64 size_ = 0;
    qint64 start_ = 0;  // where offset 0 lies in the file
    static inline std::atomic<quint64> fileBytesRead_{0};
};

// The values of a TIFF structure's first directory (IFD0) that make a preset: the XMP packet (tag
// 700), the IPTC-IIM block (33723), the Photoshop image resources (34377) and the EXIF texts
// ImageDescription (270), Artist (315) and Copyright (33432), each as stored; empty when missing.
struct TiffMetadata {
    QByteArray xmp;
    QByteArray iim;
    QByteArray resources;
    QByteArray description;
    QByteArray artist;
    QByteArray copyright;

    // The directory as stored, for a writer that appends a changed copy of it: the byte order, its
    // 12-byte entries and the offset of the next directory (4 bytes, empty when the file ends first).
    bool bigEndian = false;
    qint64 directoryAt = 0;
    QByteArray entries;
    QByteArray next;
};

namespace TiffDirectory {

// The byte order of a TIFF structure ("MM" big-endian, "II" little-endian), for the numbers of its
// entries and offsets, read and written in place.
struct ByteOrder {
    bool bigEndian = false;

    quint16 Get16(const char* p) const {
        return bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 Get32(const char* p) const {
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }
    void Put16(char* p, quint16 v) const {
        if (bigEndian)
            qToBigEndian(v, p);
        else
            qToLittleEndian(v, p);
    }
    void Put32(char* p, quint32 v) const {
        if (bigEndian)
            qToBigEndian(v, p);
        else
            qToLittleEndian(v, p);
    }
};

// The tags and types of the first directory that hold what a preset reads and a photo writer
// replaces.
inline constexpr qint64 kEntrySize = 12;
inline constexpr quint16 kTagImageDescription = 270;
inline constexpr quint16 kTagArtist = 315;
inline constexpr quint16 kTagXmp = 700;
inline constexpr quint16 kTagCopyright = 33432;
inline constexpr quint16 kTagIptc = 33723;
inline constexpr quint16 kTagImageResources = 34377;
inline constexpr quint16 kTypeByte = 1;
inline constexpr quint16 kTypeAscii = 2;
inline constexpr quint16 kTypeLong = 4;
inline constexpr quint16 kTypeUndefined = 7;

// Whether the first bytes (at least 8) begin a TIFF structure: "II*\0", "MM\0*", or the TIFF-like
// headers of ORF ("IIRO", "IIRS", "MMOR") and RW2 ("IIU\0") raw files.
bool IsTiffHeader(QByteArrayView head);

// Reads the first directory of the TIFF structure that fills `bytes` (a header at its start). A
// value larger than `maxValueBytes` fails, as do a header, directory or value range that does not
// lie inside; `out` is then left in an unspecified state. A tag of an unexpected type is passed over.
bool ReadFirst(const PhotoBytes& bytes, qint64 maxValueBytes, TiffMetadata& out);

}  // namespace TiffDirectory
