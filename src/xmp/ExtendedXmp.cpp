#include "xmp/ExtendedXmp.h"

#include <QCryptographicHash>
#include <QHash>
#include <QVector>
#include <algorithm>

#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

constexpr char kXmpNoteNamespace[] = "http://ns.adobe.com/xmp/note/";
constexpr char kHasExtended[] = "xmpNote:HasExtendedXMP";
constexpr char kCameraRawNamespace[] = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr char kPhotoshopNamespace[] = "http://ns.adobe.com/photoshop/1.0/";
constexpr qint64 kGuidSize = 32;
// Room a packet leaves for editing in place, as photo writers leave it.
constexpr qint64 kPadding = 2048;

// Compact RDF as the preset documents use; the split packets as small as the toolkit writes them.
constexpr uint32_t kCompact = XMP_SERIAL_USECOMPACTFORMAT;
constexpr uint32_t kSmallest = XMP_SERIAL_USECOMPACTFORMAT | XMP_SERIAL_OMITALLFORMATTING;

// XMP option bits a setter takes; the others describe what a node holds.
constexpr uint32_t kSetOptions = XMP_PROP_VALUE_IS_URI | XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY |
                                 XMP_PROP_ARRAY_IS_ORDERED | XMP_PROP_ARRAY_IS_ALT | XMP_PROP_ARRAY_IS_ALTTEXT;

// Copies the top-level properties of `extended` that `meta` lacks, subtrees and languages with them.
// Leaves are set along their paths; a structure comes into being with its first field and an array
// with its first item, so only what has a value, or is an item, is set.
void AddMissingProperties(XmpMeta& meta, const XmpMeta& extended) {
    QHash<QByteArray, uint32_t> arrayForms;  // the arrays being copied, by path
    XmpWalk walk(extended, nullptr, nullptr);
    while (walk.Next()) {
        const QByteArray path = walk.Path().toByteArray();
        if (path.isEmpty()) continue;  // a schema
        const QByteArray schema = walk.Schema().toByteArray();
        const QByteArray value = walk.Value().toByteArray();
        const uint32_t options = walk.Options();
        const bool topLevel = !path.contains('/') && !path.contains('[');
        if (topLevel && meta.HasProperty(schema.constData(), path.constData())) {
            walk.SkipSubtree();
            continue;
        }
        if (options & XMP_PROP_VALUE_IS_ARRAY) arrayForms.insert(path, options & kSetOptions);
        try {
            const qsizetype itemStart = path.endsWith(']') ? path.lastIndexOf('[') : -1;
            const QByteArray array = itemStart > 0 ? path.left(itemStart) : QByteArray();
            const uint32_t arrayForm = arrayForms.value(array);
            QByteArrayView lang;
            uint32_t langOptions = 0;
            if (itemStart > 0 && (arrayForm & XMP_PROP_ARRAY_IS_ALTTEXT) && (options & XMP_PROP_HAS_LANG) &&
                extended.PeekProperty(schema.constData(), (path + "/?xml:lang").constData(), lang, langOptions)) {
                const QByteArray language = lang.toByteArray();
                meta.SetLocalizedText(schema.constData(), array.constData(), language.constData(), language.constData(),
                                      value.constData());
            } else if (itemStart > 0) {
                const bool composite = options & XMP_PROP_COMPOSITE_MASK;
                meta.AppendArrayItem(schema.constData(), array.constData(), arrayForm,
                                     composite ? nullptr : value.constData(), options & kSetOptions);
            } else if (!(options & XMP_PROP_COMPOSITE_MASK)) {
                meta.SetProperty(schema.constData(), path.constData(), value.constData(),
                                 options & XMP_PROP_VALUE_IS_URI);
            }
        } catch (const XmpError&) {
            walk.SkipSubtree();  // a node the toolkit refuses takes what lies below it along
        }
    }
}

// A top-level property and about what it costs in the packet.
struct TopLevel {
    QByteArray schema;
    QByteArray path;
    qint64 size = 0;
};

QVector<TopLevel> TopLevelProperties(const XmpMeta& meta) {
    QVector<TopLevel> all;
    XmpWalk walk(meta, nullptr, nullptr);
    while (walk.Next()) {
        const QByteArrayView path = walk.Path();
        if (path.isEmpty()) continue;
        if (!path.contains('/') && !path.contains('[')) {
            all.append(TopLevel{walk.Schema().toByteArray(), path.toByteArray(), 0});
        }
        // Each node costs its name twice (open and close) and its value, give or take markup.
        if (!all.isEmpty()) all.last().size += 2 * (path.size() - path.lastIndexOf('/')) + walk.Value().size() + 8;
    }
    return all;
}

// The standard packet: `meta` without the properties moved and, when anything moved, with
// `hasExtended` naming the extended packet.
void StandardPart(const XmpMeta& meta, const QVector<TopLevel>& moved, const QByteArray& hasExtended, XmpMeta& out) {
    out.CopyFrom(meta);
    out.DeleteProperty(kXmpNoteNamespace, kHasExtended);
    for (const TopLevel& p : moved) out.DeleteProperty(p.schema.constData(), p.path.constData());
    if (!moved.isEmpty()) out.SetProperty(kXmpNoteNamespace, kHasExtended, hasExtended.constData());
}

bool Padded(const XmpMeta& meta, uint32_t options, qint64 limit, QByteArray& out) {
    QByteArray bare;
    if (!meta.SerializeToBuffer(bare, options, 1, "\n", " ", 0) || bare.size() > limit) return false;
    const qint64 length = std::min(limit, bare.size() + kPadding);
    return meta.SerializeToBuffer(out, options | XMP_SERIAL_EXACTPACKETLENGTH, static_cast<uint32_t>(length), "\n", " ",
                                  0);
}

}  // namespace

namespace ExtendedXmp {

bool Merge(const PhotoBytes& bytes, const QVector<PhotoLayout::ExtendedChunk>& all, XmpMeta& meta) {
    if (all.isEmpty()) return true;
    QByteArray guid;
    if (!meta.GetProperty(kXmpNoteNamespace, kHasExtended, guid) || guid.size() != kGuidSize) return true;
    QVector<PhotoLayout::ExtendedChunk> chunks;
    for (const PhotoLayout::ExtendedChunk& chunk : all) {
        if (chunk.guid != guid) continue;
        if (!chunks.isEmpty() && chunk.fullLength != chunks.first().fullLength) return true;
        chunks.append(chunk);
    }
    if (chunks.isEmpty() || chunks.first().fullLength == 0) return true;
    const qint64 fullLength = chunks.first().fullLength;
    if (fullLength > kMaxPacketBytes) return false;
    std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    qint64 covered = 0;
    for (const PhotoLayout::ExtendedChunk& chunk : chunks) {
        if (chunk.offset != covered || chunk.dataLength > fullLength - covered) return true;
        covered += chunk.dataLength;
    }
    if (covered != fullLength) return true;
    QByteArray packet;
    packet.reserve(fullLength);
    for (const PhotoLayout::ExtendedChunk& chunk : chunks) {
        QByteArray data;
        if (!bytes.Read(chunk.dataAt, chunk.dataLength, data)) return false;
        packet += data;
    }
    XmpMeta extended;
    if (!extended.ParseFromBuffer(packet.constData(), static_cast<size_t>(packet.size()))) return false;
    AddMissingProperties(meta, extended);
    return true;
}

bool Package(const XmpMeta& meta, qint64 limit, Packets& out) {
    out = Packets();
    XmpMeta standard;
    const bool named = meta.HasProperty(kXmpNoteNamespace, kHasExtended);
    if (named) StandardPart(meta, {}, {}, standard);
    if (Padded(named ? standard : meta, kCompact, limit, out.standard)) return true;

    // A stand-in of the GUID's length while the split is sought.
    const QByteArray placeholder(kGuidSize, '0');
    QVector<TopLevel> rest = TopLevelProperties(meta);
    rest.erase(std::remove_if(rest.begin(), rest.end(), [](const TopLevel& p) { return p.path == kHasExtended; }),
               rest.end());
    QVector<TopLevel> moved;
    const auto moveWhere = [&](auto&& which) {
        for (auto it = rest.begin(); it != rest.end();) {
            if (which(*it)) {
                moved.append(*it);
                it = rest.erase(it);
            } else {
                ++it;
            }
        }
    };
    const auto fits = [&](QByteArray& packet) {
        StandardPart(meta, moved, placeholder, standard);
        return standard.SerializeToBuffer(packet, kSmallest, 1, "", "", 0) && packet.size() <= limit;
    };
    QByteArray packet;
    // What photo editors put there in bulk goes first: the Camera Raw settings, then the edit history.
    moveWhere([](const TopLevel& p) { return p.schema == kCameraRawNamespace; });
    bool done = fits(packet);
    if (!done) {
        moveWhere([](const TopLevel& p) { return p.schema == kPhotoshopNamespace && p.path == "photoshop:History"; });
        done = fits(packet);
    }
    if (!done) {
        std::stable_sort(rest.begin(), rest.end(),
                         [](const TopLevel& a, const TopLevel& b) { return a.size > b.size; });
        // Moves by estimate first, then one at a time until the serialised packet fits.
        qint64 estimate = packet.size();
        while (!rest.isEmpty() && estimate > limit) {
            estimate -= rest.first().size;
            moved.append(rest.takeFirst());
        }
        while (!fits(packet)) {
            if (rest.isEmpty()) return false;
            moved.append(rest.takeFirst());
        }
    }

    XmpMeta extended;
    extended.CopyFrom(meta);
    for (const TopLevel& p : rest) extended.DeleteProperty(p.schema.constData(), p.path.constData());
    extended.DeleteProperty(kXmpNoteNamespace, kHasExtended);
    if (!extended.SerializeToBuffer(out.extended, kSmallest | XMP_SERIAL_OMITPACKETWRAPPER, 0, "", "", 0) ||
        out.extended.size() > kMaxPacketBytes)
        return false;
    out.guid = QCryptographicHash::hash(out.extended, QCryptographicHash::Md5).toHex().toUpper();
    StandardPart(meta, moved, out.guid, standard);
    return Padded(standard, kSmallest, limit, out.standard);
}

bool Serialize(const XmpMeta& meta, QByteArray& out) {
    if (!meta.HasProperty(kXmpNoteNamespace, kHasExtended))
        return meta.SerializeToBuffer(out, kCompact, kPadding, "\n", " ", 0);
    XmpMeta clean;
    StandardPart(meta, {}, {}, clean);
    return clean.SerializeToBuffer(out, kCompact, kPadding, "\n", " ", 0);
}

}  // namespace ExtendedXmp
