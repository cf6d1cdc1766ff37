#pragma once

#include <QByteArray>
#include <optional>

#include "xmp/PhotoLayout.h"
#include "xmp/TiffDirectory.h"

class XmpMeta;

// The three EXIF texts of a photo's first directory that stand for XMP properties: ImageDescription
// (dc:description), Artist (dc:creator) and Copyright (dc:rights). Readers that follow the Metadata
// Working Group's rules prefer these over the XMP, so a photo given new values must carry them here
// too; and a photo whose only creator is its Artist has one, for our reader as for theirs.
namespace ExifTexts {

// The first directory that holds the texts: a TIFF's own, a JPEG's EXIF block (read within its
// segment). False for a PNG, a JPEG without EXIF, or an EXIF block that is damaged: it costs only
// its own texts.
bool ReadDirectory(const PhotoBytes& bytes, const PhotoLayout::Parts& parts, TiffMetadata& out);

// An EXIF text as its writer most likely meant it: up to the first NUL, without surrounding blanks,
// UTF-8 where it is valid (ASCII is), Latin-1 otherwise.
QByteArray Decoded(QByteArray raw);

// Fills dc:description (x-default), dc:creator and dc:rights (x-default) from the texts of
// `directory` where `meta` holds none of them yet. True when the directory holds any text.
bool FillFrom(const TiffMetadata& directory, XmpMeta& meta);

// The texts to store in the tags of `directory`, each as written (UTF-8, NUL at the end): only for a
// tag the directory already has, where `meta` holds a value that reads differently from the stored
// one. The value as the Metadata Working Group maps it: the x-default of dc:description and
// dc:rights, the items of dc:creator joined with "; ". An editor's copyright stored after the
// photographer's (past its NUL) stays after the new text.
struct Changes {
    std::optional<QByteArray> description;
    std::optional<QByteArray> artist;
    std::optional<QByteArray> copyright;

    bool Any() const { return description || artist || copyright; }
    const std::optional<QByteArray>& For(quint16 tag) const;
};
Changes ChangesFor(const TiffMetadata& directory, const XmpMeta& meta);

// The three values of `meta` as the tags would take them (empty where `meta` holds none), to tell
// later whether an apply changed them.
struct Values {
    QByteArray description;
    QByteArray artist;
    QByteArray copyright;
};
Values ValuesOf(const XmpMeta& meta);

// `changes` less every text whose value in `meta` is still the one `opened` held: a tag follows a
// value that new metadata changed, never one it left as the photo had it (a camera's "OLYMPUS
// DIGITAL CAMERA" beside an XMP caption stays for the readers that prefer it).
Changes OnlyChanged(Changes changes, const Values& opened, const XmpMeta& meta);

// A JPEG's EXIF block (`block`, the TIFF structure of the segment, whose first directory is
// `directory`) with `changes` made: each new text after the block's end at an even offset, or
// inside its entry when it fits 4 bytes, and the first entry of its tag pointed at it. Every other
// byte stays where it was, so the offsets of the other directories, the thumbnail and the maker
// note stay valid. Nothing when the block would pass `maxSize` bytes or the directory does not lie
// inside it.
std::optional<QByteArray> Patched(QByteArray block, const TiffMetadata& directory, const Changes& changes,
                                  qint64 maxSize);

}  // namespace ExifTexts
