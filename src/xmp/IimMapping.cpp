/*
 * Reads and writes the byte layout of an IIM block and turns its bytes into cleaned texts and
 * back. ParseBlock returns DataSet views into the caller's bytes, so the block must outlive them,
 * and EncodeDataSet writes a data set in the same layout. CharsetOf turns 1:90 into the Charset
 * that Decode uses; Decode falls back from UTF-8 to FromLatin1, whose table ToLatin1 inverts.
 * PlaceOf resolves a mapping to its XMP schema, path and shape through the catalogue and property
 * table, and the remaining helpers check digits and pick the genre name and subject code out of
 * IIM values.
 */
#include "xmp/IimMapping.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <iterator>

#include "catalogue/FieldCatalogue.h"
#include "xmp/PropertyTable.h"

namespace IimMapping {
namespace {

// The cast keeps bytes of 0x80 and up positive, so they can index kHighControls and build lengths
// by shifting.
uint8_t ByteAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<uint8_t>(bytes[i]);
}

// The characters of code page 1252 at 0x80 to 0x9F; the five bytes it leaves free keep their control.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

QList<DataSet> ParseBlock(QByteArrayView iim) {
    QList<DataSet> sets;
    qsizetype pos = 0;
    // A data set needs five header bytes starting with the tag marker; padding or any other byte
    // ends the walk.
    while (iim.size() - pos >= 5 && iim[pos] == kTagMarker) {
        const qsizetype start = pos;
        const uint8_t record = ByteAt(iim, pos + 1);
        const uint8_t number = ByteAt(iim, pos + 2);
        quint64 length = (quint64(ByteAt(iim, pos + 3)) << 8) | ByteAt(iim, pos + 4);
        pos += 5;
        // In the extended form the low 15 bits count the length bytes; at most 4 are accepted, so
        // the length fits 32 bits.
        if (length & 0x8000) {
            const qsizetype count = qsizetype(length & 0x7FFF);
            if (count == 0 || count > 4 || iim.size() - pos < count) break;
            length = 0;
            for (qsizetype i = 0; i < count; ++i) length = (length << 8) | ByteAt(iim, pos + i);
            pos += count;
        }
        // A length past the end stops the walk, but the data sets already read are kept.
        if (length > quint64(iim.size() - pos)) break;
        const QByteArrayView data = iim.sliced(pos, qsizetype(length));
        pos += qsizetype(length);
        // stored runs from the marker to the end of the data, so a rebuild can copy the data set
        // unchanged.
        sets.append(DataSet{record, number, data, iim.sliced(start, pos - start)});
    }
    return sets;
}

QByteArray EncodeDataSet(uint8_t record, uint8_t number, QByteArrayView data) {
    QByteArray set;
    set.reserve(data.size() + 9);
    set += kTagMarker;
    set += char(record);
    set += char(number);
    const quint64 size = quint64(data.size());
    // Lengths below 0x8000 keep the high bit clear; 40000 bytes is written as 0x80 0x04 00 00 9C
    // 40.
    if (size < 0x8000) {
        set += char(size >> 8);
        set += char(size & 0xFF);
    } else {
        set += char(0x80);
        set += char(4);
        for (int shift = 24; shift >= 0; shift -= 8) set += char((size >> shift) & 0xFF);
    }
    set += data;
    return set;
}

Charset CharsetOf(std::optional<QByteArrayView> codedCharacterSet) {
    if (!codedCharacterSet) return Charset::Unstated;
    const QByteArrayView escape = *codedCharacterSet;
    // Only the prefix is compared, so bytes after a known escape are ignored.
    if (escape.startsWith(kUtf8Escape)) return Charset::Utf8;
    if (escape.startsWith("\x1B-A") || escape.startsWith("\x1B.A")) return Charset::Latin1;
    return Charset::Unstated;
}

QString FromLatin1(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = ByteAt(bytes, i);
        // Byte 0x80 becomes kHighControls[0], U+20AC; bytes below 0x80 or from 0xA0 keep their own
        // code point.
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

bool ToLatin1(const QString& text, QByteArray& bytes) {
    bytes.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // A character from 0x80 to 0x9F passes only if it is one of the five free slots the table
        // keeps as itself.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes[i] = char(c);
            continue;
        }
        const char16_t* found = std::find(std::begin(kHighControls), std::end(kHighControls), c);
        if (found == std::end(kHighControls)) return false;
        bytes[i] = char(0x80 + (found - kHighControls));
    }
    return true;
}

QString Decode(QByteArrayView bytes, Charset charset) {
    if (charset != Charset::Latin1) {
        // Unstated and Utf8 both try UTF-8 first; the stateless decoder reports an error for any
        // invalid sequence in the whole input.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) return text;
    }
    return FromLatin1(bytes);
}

QString CleanText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // "a\r\nb" becomes "a\nb": the LF after a CR is skipped, so a pair gives one line feed.
        if (c == u'\r') {
            clean.append(u'\n');
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else if (c == u'\n' || c == u'\t' || (c >= 0x20 && c < 0x7F) || c >= 0xA0) {
            clean.append(QChar(c));
        }
    }
    while (!clean.isEmpty() && clean.back().isSpace()) clean.chop(1);
    return clean;
}

bool PlaceOf(const Mapping& mapping, Place& place) {
    // DateCreated has field id 0, so its place is fixed here and its shape stays Plain.
    if (mapping.conversion == Conversion::DateCreated) {
        place.schema = "http://ns.adobe.com/photoshop/1.0/";
        place.path = QByteArrayLiteral("DateCreated");
        return true;
    }
    const PropertyDescriptor* d = PropertyTable::Find(Catalogue::PropertyIndexOf(mapping.fieldId));
    // A struct field has no top-level path, so the mapping is skipped.
    if (!d || d->isStructField) return false;
    place.schema = d->schema.constData();
    place.path = d->path;
    place.shape = d->isArray ? Shape::List : d->valueKind == kValueLangAlt ? Shape::LangAlt : Shape::Plain;
    place.arrayForm = d->arrayForm | kArrayBag;  // the toolkit's "array" bit, which an ordered form implies
    return true;
}

bool IsDigits(QStringView text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return !text.isEmpty();
}

QString GenreName(const QString& value) {
    // "012:Profile" gives "Profile"; a text without the three digits and colon stays whole.
    if (value.size() >= 4 && value.at(3) == u':' && IsDigits(QStringView(value).first(3)))
        return value.mid(4).trimmed();
    return value;
}

QString SubjectCodeOf(const QString& value) {
    const QStringList fields = value.split(u':');
    // "IPTC:01000000:Name" splits so that fields[1] is "01000000", which passes as eight digits.
    if (fields.size() < 2) return QString();
    const QString code = fields.at(1).trimmed();
    return code.size() == 8 && IsDigits(code) ? code : QString();
}

}  // namespace IimMapping
