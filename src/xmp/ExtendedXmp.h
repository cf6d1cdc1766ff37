#pragma once

#include <QByteArray>
#include <QVector>

#include "xmp/PhotoLayout.h"

class XmpMeta;

// A JPEG's XMP beyond the 64 KB of one segment: the standard packet names, in
// xmpNote:HasExtendedXMP, the MD5 of an extended packet carried in chunks of further APP1 segments.
namespace ExtendedXmp {

// Merges the extended packet that the packet in `meta` names, assembled from `chunks`, as the
// toolkit's JPEG handler does: what the main packet holds stays. An incomplete set of chunks is
// passed over; a complete one that does not parse, or one over the bound, answers false.
bool Merge(const PhotoBytes& bytes, const QVector<PhotoLayout::ExtendedChunk>& chunks, XmpMeta& meta);

// `meta` as the packets a JPEG carries, split the way Adobe's writers split it.
struct Packets {
    QByteArray standard;  // with the packet wrapper and padding, at most the limit
    QByteArray extended;  // without wrapper or padding; empty when everything fits the standard one
    QByteArray guid;      // the 32 uppercase hex digits of the extended packet's MD5
};

// Serialises `meta` (any xmpNote:HasExtendedXMP it holds left out) into a standard packet of at
// most `limit` bytes, padded with up to 2 KB for editing in place. What does not fit moves to the
// extended packet: the Camera Raw settings and photoshop:History first, then the largest top-level
// properties. False when even then it does not fit, or the extended packet would pass the bound
// the reader keeps. Throws what the toolkit throws.
bool Package(const XmpMeta& meta, qint64 limit, Packets& out);

// `meta` serialised as a complete packet with 2 KB of padding (TIFF and PNG have room for it).
bool Serialize(const XmpMeta& meta, QByteArray& out);

}  // namespace ExtendedXmp
