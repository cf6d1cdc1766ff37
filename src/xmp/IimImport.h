#pragma once

#include <QByteArrayView>

class XmpMeta;

// The legacy IPTC-IIM block of a photo (the data sets of Photoshop resource 0x0404, or of TIFF tag
// 33723) read into the same metadata object as the photo's XMP, so that a preset made from a photo
// sees one set of values. The photo reader finds the block and the stored IPTC digest; this module
// decodes the block and decides, by the Metadata Working Group's rules, which side wins.
namespace IimImport {

enum class DigestState { None, Matches, Differs };

// Compares the stored IPTC digest (Photoshop resource 0x0425; an empty view when the file has none)
// with the MD5 of the IIM block exactly as stored. A stored digest that is not 16 bytes long tells
// nothing and answers None, as a missing one does.
DigestState CompareDigest(QByteArrayView iim, QByteArrayView storedDigest);

// Merges the IIM block's values into `meta` (Matches: nothing, the XMP was written after the IIM;
// Differs: each value the IIM holds replaces the XMP property, a whole list at once; None: an IIM
// value only fills a property the XMP lacks). Properties the IIM does not hold stay as they were.
// The block is read up to its first malformed data set. Never throws; a property the toolkit refuses
// is left out. Answers how many properties it set.
int MergeInto(XmpMeta& meta, QByteArrayView iim, DigestState digest);

}  // namespace IimImport
