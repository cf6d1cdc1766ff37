#include "xmp/IimExport.h"

#include <QCryptographicHash>

namespace IimExport {

QByteArray Rebuild(QByteArrayView iim, const XmpMeta&) {
    return iim.toByteArray();
}

QByteArray Digest(QByteArrayView iim) {
    return QCryptographicHash::hash(iim, QCryptographicHash::Md5);
}

}  // namespace IimExport
