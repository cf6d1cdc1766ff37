#pragma once
#include <QByteArrayView>
class XmpMeta;
namespace IimImport {
enum class DigestState { None, Matches, Differs };
// Compares the stored IPTC digest (16 bytes; an empty view when the file has none) with the MD5 of
// the IIM block exactly as stored.
DigestState CompareDigest(QByteArrayView iim, QByteArrayView storedDigest);
// Merges the IIM block's values into `meta` by the Metadata Working Group's rules (Matches: nothing;
// Differs: an IIM value replaces the XMP property; None: an IIM value only fills a property the XMP
// lacks). Never throws. Answers how many properties it set.
int MergeInto(XmpMeta& meta, QByteArrayView iim, DigestState digest);
}  // namespace IimImport
