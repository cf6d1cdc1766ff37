#pragma once

#include <QByteArray>
#include <QByteArrayView>

class XmpMeta;

// The legacy IPTC-IIM block of a photo brought in step with its XMP when a preset is applied, so
// that readers following the Metadata Working Group's rules read the new values and not the old
// ones. The reverse of IimImport: the same data sets, the same mapping (IimMapping).
namespace IimExport {

// `iim` (the block as stored) with every data set that IimImport maps written afresh from the
// values of `meta` (left out when `meta` holds none), and every other data set (the envelope
// record, the record version, data sets we do not map, the records after the application record)
// kept as it was, in its place. The block is read as IimImport reads it: up to its first malformed
// data set, what follows it dropped. A value longer than IIM allows is cut before a character; the
// XMP keeps it whole. The block keeps one character set: its own while the new values fit it,
// else UTF-8, declared in 1:90, with the texts it keeps turned into UTF-8 as well. IimImport reads
// back every value written. An empty block stays empty: a photo without IIM gets none.
QByteArray Rebuild(QByteArrayView iim, const XmpMeta& meta);

// The IPTC digest of a block as stored: the 16 bytes of its MD5, for Photoshop resource 0x0425.
QByteArray Digest(QByteArrayView iim);

}  // namespace IimExport
