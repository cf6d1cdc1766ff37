#pragma once

#include <QByteArray>
#include <QByteArrayView>

class XmpMeta;

// The legacy IPTC-IIM block of a photo brought in step with its XMP when a preset is applied, so
// that readers following the Metadata Working Group's rules read the new values and not the old
// ones. The reverse of IimImport: the same data sets, the same mapping.
namespace IimExport {

// `iim` (the block as stored) with every data set that IimImport maps written afresh from the
// values of `meta` (left out when `meta` holds none), and every other data set (the envelope
// record, the record version, data sets we do not map) kept as it was, in its place.
QByteArray Rebuild(QByteArrayView iim, const XmpMeta& meta);

// The IPTC digest of a block as stored: the 16 bytes of its MD5, for Photoshop resource 0x0425.
QByteArray Digest(QByteArrayView iim);

}  // namespace IimExport
