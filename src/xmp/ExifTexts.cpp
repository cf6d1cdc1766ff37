#include "xmp/ExifTexts.h"

#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>

#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

using namespace TiffDirectory;

constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";
// How the Metadata Working Group joins several creators into one Artist.
constexpr char kCreatorSeparator[] = "; ";

// Entries are fixed kEntrySize records, each with its tag in the first two bytes in the
// directory's byte order. A trailing partial record is ignored.
bool HasTag(const TiffMetadata& directory, quint16 tag) {
    const ByteOrder order{directory.bigEndian};
    for (qint64 i = 0; i + kEntrySize <= directory.entries.size(); i += kEntrySize) {
        if (order.Get16(directory.entries.constData() + i) == tag) return true;
    }
    return false;
}

QByteArray DefaultText(const XmpMeta& meta, const char* path) {
    QByteArray value;
    // A missing x-default gives an empty array, which Change treats as nothing to store.
    if (!meta.GetLocalizedText(kDcNamespace, path, "", "x-default", value)) value.clear();
    return value;
}

QByteArray Creators(const XmpMeta& meta) {
    QByteArray joined;
    for (const QByteArray& item : meta.ArrayItemValues(kDcNamespace, "dc:creator")) {
        // Empty items are skipped, so creators "A", "" and "B" join to "A; B" without a doubled
        // separator.
        if (item.isEmpty()) continue;
        if (!joined.isEmpty()) joined += kCreatorSeparator;
        joined += item;
    }
    return joined;
}

// A Copyright may hold the editor's copyright after the photographer's and its NUL. It is not ours to
// change: it stays after the new text, with its own NUL.
QByteArray EditorPart(const QByteArray& stored) {
    // For example, "Ph\0Ed" gives "Ed\0", while "Ph\0\0" gives nothing because its tail is all
    // NUL. A text without any NUL also gives nothing.
    const qsizetype end = stored.indexOf('\0');
    if (end < 0) return {};
    QByteArray editor = stored.mid(end + 1);
    if (editor.count('\0') == editor.size()) return {};
    if (!editor.endsWith('\0')) editor += '\0';
    return editor;
}

// The bytes to store for `value` when the tag is there and reads otherwise now.
std::optional<QByteArray> Change(const TiffMetadata& directory, quint16 tag, const QByteArray& stored,
                                 const QByteArray& value) {
    // An empty XMP value never blanks a tag. The stored side is decoded, so a stored "Anna \0"
    // against "Anna" is not a change.
    if (value.isEmpty() || !HasTag(directory, tag) || ExifTexts::Decoded(stored) == value) return std::nullopt;
    return value + '\0' + (tag == kTagCopyright ? EditorPart(stored) : QByteArray());
}

}  // namespace

namespace ExifTexts {

bool ReadDirectory(const PhotoBytes& bytes, const PhotoLayout::Parts& parts, TiffMetadata& out) {
    if (parts.kind == PhotoLayout::Kind::Tiff) {
        out = parts.tiff;
        return true;
    }
    // Only the stretch the EXIF block occupies is parsed, bounded by kMaxPacketBytes.
    return (parts.kind == PhotoLayout::Kind::Jpeg || parts.kind == PhotoLayout::Kind::Png) && parts.exifAt >= 0 &&
           TiffDirectory::ReadFirst(bytes.Stretch(parts.exifAt, parts.exifLength), kMaxPacketBytes, out);
}

QByteArray Decoded(QByteArray raw) {
    const qsizetype end = raw.indexOf('\0');
    if (end >= 0) raw.truncate(end);
    raw = raw.trimmed();
    if (raw.isEmpty()) return raw;
    // The whole text is decoded before hasError is checked. If it is not valid UTF-8, each byte is
    // taken as Latin-1, so a lone byte 0xE9 becomes the two bytes C3 A9.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLatin1(raw).toUtf8() : raw;
}

bool FillFrom(const TiffMetadata& directory, XmpMeta& meta) {
    const QByteArray description = Decoded(directory.description);
    const QByteArray artist = Decoded(directory.artist);
    const QByteArray copyright = Decoded(directory.copyright);
    // Properties the XMP already holds win. The Artist goes in as a single ordered item and is not
    // split on "; ".
    if (!description.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:description"))
        meta.SetLocalizedText(kDcNamespace, "dc:description", "x-default", "x-default", description.constData());
    if (!artist.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:creator"))
        meta.AppendArrayItem(kDcNamespace, "dc:creator", XMP_PROP_ARRAY_IS_ORDERED, artist.constData());
    if (!copyright.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:rights"))
        meta.SetLocalizedText(kDcNamespace, "dc:rights", "x-default", "x-default", copyright.constData());
    return !description.isEmpty() || !artist.isEmpty() || !copyright.isEmpty();
}

const std::optional<QByteArray>& Changes::For(quint16 tag) const {
    // A static, so that tags outside the three can still be given a reference.
    static const std::optional<QByteArray> none;
    switch (tag) {
        case kTagImageDescription:
            return description;
        case kTagArtist:
            return artist;
        case kTagCopyright:
            return copyright;
        default:
            return none;
    }
}

Changes ChangesFor(const TiffMetadata& directory, const XmpMeta& meta) {
    Changes changes;
    changes.description =
        Change(directory, kTagImageDescription, directory.description, DefaultText(meta, "dc:description"));
    changes.artist = Change(directory, kTagArtist, directory.artist, Creators(meta));
    changes.copyright = Change(directory, kTagCopyright, directory.copyright, DefaultText(meta, "dc:rights"));
    return changes;
}

Values ValuesOf(const XmpMeta& meta) {
    return Values{DefaultText(meta, "dc:description"), Creators(meta), DefaultText(meta, "dc:rights")};
}

Changes OnlyChanged(Changes changes, const Values& opened, const XmpMeta& meta) {
    const Values now = ValuesOf(meta);
    if (now.description == opened.description) changes.description.reset();
    if (now.artist == opened.artist) changes.artist.reset();
    if (now.copyright == opened.copyright) changes.copyright.reset();
    return changes;
}

std::optional<QByteArray> Patched(QByteArray block, const TiffMetadata& directory, const Changes& changes,
                                  qint64 maxSize) {
    const ByteOrder order{directory.bigEndian};
    // The entries start past the 16-bit entry count. A first entry below 8 would lie inside the
    // TIFF header.
    const qint64 first = directory.directoryAt + 2;
    if (first < 8 || first + directory.entries.size() > block.size()) return std::nullopt;
    bool done[3] = {false, false, false};
    const quint16 tags[3] = {kTagImageDescription, kTagArtist, kTagCopyright};
    for (qint64 i = 0; i + kEntrySize <= directory.entries.size(); i += kEntrySize) {
        char* entry = block.data() + first + i;
        const quint16 tag = order.Get16(entry);
        // slot is 3 when the tag is not one of the three.
        const auto slot = std::find(std::begin(tags), std::end(tags), tag) - std::begin(tags);
        // The first entry of a tag is the one readers take; a later duplicate stays as it was.
        if (slot == 3 || done[slot]) continue;
        done[slot] = true;
        const std::optional<QByteArray>& value = changes.For(tag);
        if (!value) continue;
        order.Put16(entry + 2, kTypeAscii);
        // The count includes the trailing NUL and any editor part that follows.
        order.Put32(entry + 4, static_cast<quint32>(value->size()));
        // The value field is zeroed so that a short text is NUL-padded and no old offset remains.
        std::fill(entry + 8, entry + 12, '\0');
        if (value->size() <= 4) {
            std::copy(value->begin(), value->end(), entry + 8);
            continue;
        }
        // Offsets are kept even by padding, so a block of 101 bytes grows to 102 and the text is
        // stored at offset 102.
        if (block.size() & 1) {
            block.append('\0');
            entry = block.data() + first + i;  // the append may have moved the bytes
        }
        order.Put32(entry + 8, static_cast<quint32>(block.size()));
        block.append(*value);
    }
    if (block.size() > maxSize) return std::nullopt;
    return block;
}

}  // namespace ExifTexts
