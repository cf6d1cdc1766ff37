#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Photoshop image resources, as a JPEG's APP13 segments and a TIFF's tag 34377 hold them: each
// "8BIM", an id, a Pascal name padded to even, a size and the data padded to even. Among them the
// IPTC-IIM block (0x0404) and the IPTC digest (0x0425), the MD5 of the block its writer last saw.
namespace ImageResources {

inline constexpr quint16 kIim = 0x0404;
inline constexpr quint16 kIptcDigest = 0x0425;
inline constexpr qint64 kDigestSize = 16;

// The first IIM block (when `iim` is still empty) and a digest of the right size. A damaged
// resource ends the walk; what came before it counts.
void Find(QByteArrayView resources, QByteArray& iim, QByteArray& digest);

// `resources` with the data of the IIM block, where there is one, replaced by `iim`, and the
// digest's by `digest`; a missing digest is added after the IIM block, or at the end when there is
// none. Every other resource stays as it was, in its place; a damaged tail is kept as it stands.
QByteArray Replace(QByteArrayView resources, QByteArrayView iim, QByteArrayView digest);

}  // namespace ImageResources
