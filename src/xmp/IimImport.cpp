#include "xmp/IimImport.h"

#include <QCryptographicHash>

// Stands in for the IIM reader until it arrives: the digest is compared, no value is taken yet.
namespace IimImport {

DigestState CompareDigest(QByteArrayView iim, QByteArrayView storedDigest) {
    if (storedDigest.size() != 16) return DigestState::None;
    return QCryptographicHash::hash(iim, QCryptographicHash::Md5) == storedDigest ? DigestState::Matches
                                                                                  : DigestState::Differs;
}

int MergeInto(XmpMeta&, QByteArrayView, DigestState) {
    return 0;
}

}  // namespace IimImport
