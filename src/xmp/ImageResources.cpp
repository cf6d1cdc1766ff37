#include "xmp/ImageResources.h"

#include <QtEndian>
#include <cstring>

namespace {

// One resource: where it starts, where its data lies and where the next one begins.
struct Resource {
    qint64 at = 0;
    qint64 dataAt = 0;
    qint64 size = 0;
    qint64 end = 0;
    quint16 id = 0;
    bool ours = false;  // "8BIM"; other signatures are other programs' resources
};

// The resource at `pos`; false when it does not lie wholly inside.
bool ResourceAt(QByteArrayView data, qint64 pos, Resource& out) {
    if (data.size() - pos < 12) return false;
    const char* p = data.data() + pos;
    out.at = pos;
    out.ours = std::memcmp(p, "8BIM", 4) == 0;
    out.id = qFromBigEndian<quint16>(p + 4);
    const qint64 sizeAt = pos + 6 + ((1 + static_cast<unsigned char>(p[6]) + 1) & ~1);
    if (data.size() - sizeAt < 4) return false;
    out.size = qFromBigEndian<quint32>(data.data() + sizeAt);
    out.dataAt = sizeAt + 4;
    if (out.size > data.size() - out.dataAt) return false;
    out.end = std::min<qint64>(data.size(), out.dataAt + out.size + (out.size & 1));
    return true;
}

// A resource of `id` holding `payload`, with an empty name, padded to even.
void AppendResource(QByteArray& out, quint16 id, QByteArrayView payload) {
    char head[12] = {'8', 'B', 'I', 'M'};
    qToBigEndian<quint16>(id, head + 4);
    head[6] = head[7] = '\0';
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), head + 8);
    out.append(head, sizeof(head));
    out.append(payload);
    if (payload.size() & 1) out.append('\0');
}

// The resource `r` with its data replaced: its signature, id and name as they were.
void AppendReplaced(QByteArray& out, QByteArrayView data, const Resource& r, QByteArrayView payload) {
    out.append(data.sliced(r.at, r.dataAt - 4 - r.at));
    char size[4];
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), size);
    out.append(size, 4);
    out.append(payload);
    if (payload.size() & 1) out.append('\0');
}

}  // namespace

namespace ImageResources {

void Find(QByteArrayView resources, QByteArray& iim, QByteArray& digest) {
    Resource r;
    for (qint64 pos = 0; ResourceAt(resources, pos, r); pos = r.end) {
        if (r.ours && r.id == kIim && iim.isEmpty()) iim = resources.sliced(r.dataAt, r.size).toByteArray();
        if (r.ours && r.id == kIptcDigest && r.size == kDigestSize)
            digest = resources.sliced(r.dataAt, r.size).toByteArray();
    }
}

QByteArray Replace(QByteArrayView resources, QByteArrayView iim, QByteArrayView digest) {
    QByteArray out;
    out.reserve(resources.size() + iim.size() + 32);
    bool hasDigest = false;
    qint64 digestAt = -1;  // where a missing digest goes
    Resource r;
    qint64 pos = 0;
    for (; ResourceAt(resources, pos, r); pos = r.end) {
        if (r.ours && r.id == kIim) {
            AppendReplaced(out, resources, r, iim);
            if (digestAt < 0) digestAt = out.size();
        } else if (r.ours && r.id == kIptcDigest) {
            if (!hasDigest) AppendReplaced(out, resources, r, digest);  // a second digest would contradict
            hasDigest = true;
        } else {
            out.append(resources.sliced(r.at, r.end - r.at));
        }
    }
    const QByteArrayView tail = resources.sliced(pos);
    if (!hasDigest) {
        QByteArray added;
        AppendResource(added, kIptcDigest, digest);
        out.insert(digestAt < 0 ? out.size() : digestAt, added);
    }
    out.append(tail);
    return out;
}

}  // namespace ImageResources
