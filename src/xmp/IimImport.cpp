#include "xmp/IimImport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <array>
#include <cstdint>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/FieldIds.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaWrapper.h"
#include "xmp/XmpToolkit.h"

namespace {

// The toolkit's kXMP_DeleteExisting (exempi leaves it out of its header): the node loses its value,
// items and qualifiers before it takes the new form, so that a value of the IIM replaces a property
// whole, whatever form the XMP gave it.
constexpr uint32_t kDeleteExisting = 0x20000000;
constexpr uint32_t kAltText = kArrayAlt | kArraySeq | kArrayBag | 0x1000;

constexpr char kTagMarker = 0x1C;
constexpr int kApplicationRecord = 2;

// The data sets of the application record, by data set number, in block order; and what 1:90 says.
struct Block {
    std::array<QList<QByteArrayView>, 256> dataSets;
    QByteArrayView codedCharacterSet;
    bool hasCodedCharacterSet = false;
};

uint8_t ByteAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<uint8_t>(bytes[i]);
}

// Every data set up to the first one that does not fit the block: a tag marker, the record, the
// data set number, a length of two bytes or, with its high bit set, the count of the bytes that
// hold the length. Blocks are often padded or cut short; what came before the fault still counts.
Block ParseBlock(QByteArrayView iim) {
    Block block;
    qsizetype pos = 0;
    while (iim.size() - pos >= 5 && iim[pos] == kTagMarker) {
        const uint8_t record = ByteAt(iim, pos + 1);
        const uint8_t number = ByteAt(iim, pos + 2);
        quint64 length = (quint64(ByteAt(iim, pos + 3)) << 8) | ByteAt(iim, pos + 4);
        pos += 5;
        if (length & 0x8000) {
            const qsizetype count = qsizetype(length & 0x7FFF);
            if (count == 0 || count > 4 || iim.size() - pos < count) break;
            length = 0;
            for (qsizetype i = 0; i < count; ++i) length = (length << 8) | ByteAt(iim, pos + i);
            pos += count;
        }
        if (length > quint64(iim.size() - pos)) break;
        const QByteArrayView data = iim.sliced(pos, qsizetype(length));
        pos += qsizetype(length);
        if (record == kApplicationRecord) {
            block.dataSets[number].append(data);
        } else if (record == 1 && number == 90 && !block.hasCodedCharacterSet) {
            block.codedCharacterSet = data;
            block.hasCodedCharacterSet = true;
        }
    }
    return block;
}

enum class Charset { Unstated, Utf8, Latin1 };

// The ISO 2022 escape sequence of 1:90; one we do not know counts as unstated.
Charset CharsetOf(const Block& block) {
    if (!block.hasCodedCharacterSet) return Charset::Unstated;
    const QByteArrayView escape = block.codedCharacterSet;
    if (escape.startsWith("\x1B%G")) return Charset::Utf8;
    if (escape.startsWith("\x1B-A") || escape.startsWith("\x1B.A")) return Charset::Latin1;
    return Charset::Unstated;
}

// Latin-1 as Windows writes it: 0x80 to 0x9F are the printable characters of code page 1252 (curly
// quotes, dashes, the euro sign) rather than control characters no text means. The five bytes the
// code page leaves free stay controls and are dropped with the others.
QString FromLatin1(QByteArrayView bytes) {
    static constexpr char16_t kHighControls[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = ByteAt(bytes, i);
        out[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

// A text as 1:90 says, else UTF-8 when the bytes are valid UTF-8 and Latin-1 when they are not (the
// Metadata Working Group's reading of a block without 1:90). Bytes that claim UTF-8 and are not
// read as Latin-1 too: every byte keeps a character rather than turning into a replacement mark.
QString Decode(QByteArrayView bytes, Charset charset) {
    if (charset != Charset::Latin1) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) return text;
    }
    return FromLatin1(bytes);
}

// Control characters other than tab and line breaks are dropped; a line break becomes the line feed
// of XMP (CR LF and a lone CR alike); trailing white space and NULs go.
QString CleanText(const QString& text) {
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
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

// How the values of a data set become the value of its property.
enum class Conversion { Text, Genre, SubjectCode, DateCreated };

struct Mapping {
    uint8_t dataSet;
    Conversion conversion;
    int fieldId;  // the catalogue's field: where its property lives and in which form; 0 for DateCreated
};

// The IPTC Core mapping of the IIM. Each property is written in the form the catalogue reads (plain,
// language alternative, bag or sequence), so a preset made from the photo sees it.
constexpr Mapping kMappings[] = {
    {4, Conversion::Genre, FieldId::kIntellectualGenre},  // Object Attribute Reference
    {5, Conversion::Text, FieldId::kTitle},               // Object Name -> dc:title
    {10, Conversion::Text, FieldId::kUrgency},
    {12, Conversion::SubjectCode, FieldId::kSubjectCode},  // Subject Reference
    {15, Conversion::Text, FieldId::kCategory},
    {20, Conversion::Text, FieldId::kSupplementalCategory1},  // the whole bag
    {25, Conversion::Text, FieldId::kKeywords},               // dc:subject
    {40, Conversion::Text, FieldId::kInstructions},           // Special Instructions
    {55, Conversion::DateCreated, 0},                         // with 2:60 Time Created
    {80, Conversion::Text, FieldId::kCreator},                // By-line -> dc:creator
    {85, Conversion::Text, FieldId::kCreatorJobTitle},        // By-line Title -> photoshop:AuthorsPosition
    {90, Conversion::Text, FieldId::kCity},
    {92, Conversion::Text, FieldId::kSublocation},  // Iptc4xmpCore:Location
    {95, Conversion::Text, FieldId::kProvinceState},
    {100, Conversion::Text, FieldId::kCountryCode},
    {101, Conversion::Text, FieldId::kCountry},
    {103, Conversion::Text, FieldId::kJobId},  // Original Transmission Reference
    {105, Conversion::Text, FieldId::kHeadline},
    {110, Conversion::Text, FieldId::kCreditLine},
    {115, Conversion::Text, FieldId::kSource},
    {116, Conversion::Text, FieldId::kCopyrightNotice},  // dc:rights
    {120, Conversion::Text, FieldId::kCaption},          // Caption/Abstract -> dc:description
    {122, Conversion::Text, FieldId::kCaptionWriters},   // Writer/Editor -> photoshop:CaptionWriter
};

constexpr uint8_t kTimeCreated = 60;

enum class Shape { Plain, LangAlt, List };

struct Place {
    const char* schema = nullptr;
    QByteArray path;
    Shape shape = Shape::Plain;
    uint32_t arrayForm = 0;
};

// Where a mapping writes. The supplemental categories are one bag of which the catalogue shows the
// first items one by one; the IIM gives the whole bag.
bool PlaceOf(const Mapping& mapping, Place& place) {
    if (mapping.conversion == Conversion::DateCreated) {
        place.schema = "http://ns.adobe.com/photoshop/1.0/";
        place.path = QByteArrayLiteral("DateCreated");
        return true;
    }
    const PropertyDescriptor* d = PropertyTable::Find(Catalogue::PropertyIndexOf(mapping.fieldId));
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

// "nnn:Name" names the genre after its number; without the number the whole text is the name.
QString GenreName(const QString& value) {
    if (value.size() >= 4 && value.at(3) == u':' && IsDigits(QStringView(value).first(3)))
        return value.mid(4).trimmed();
    return value;
}

// "IPTC:01000000:Name:Name:Name": the provider, the eight-digit code, then names. Only the code goes
// into XMP; a reference without one is left out.
QString SubjectCodeOf(const QString& value) {
    const QStringList fields = value.split(u':');
    if (fields.size() < 2) return QString();
    const QString code = fields.at(1).trimmed();
    return code.size() == 8 && IsDigits(code) ? code : QString();
}

// Reads `count` fields of two digits (four for the first when `yearFirst`), each optionally after a
// `separator`; false when the text does not have them.
bool ReadNumbers(QStringView text, qsizetype& pos, int* numbers, int count, bool yearFirst, char16_t separator) {
    for (int i = 0; i < count; ++i) {
        if (i > 0 && pos < text.size() && text.at(pos) == separator) ++pos;
        const qsizetype width = (yearFirst && i == 0) ? 4 : 2;
        if (text.size() - pos < width || !IsDigits(text.sliced(pos, width))) return false;
        numbers[i] = text.sliced(pos, width).toInt();
        pos += width;
    }
    return true;
}

// IIM "CCYYMMDD" (a month or day of 00 stands for not known) and "HHMMSS+HHMM" in the XMP date
// form. The separated forms some programs write ("CCYY-MM-DD", "HH:MM:SS+HH:MM") read as well. An
// ill-formed date gives nothing; an ill-formed time leaves the date alone.
QString XmpDate(const QString& date, const QString& time) {
    int ymd[3] = {};
    qsizetype pos = 0;
    if (!ReadNumbers(date, pos, ymd, 3, true, u'-') || pos != date.size()) return QString();
    const int year = ymd[0], month = ymd[1], day = ymd[2];
    if (month > 12 || day > 31 || (month == 0 && day != 0)) return QString();
    QString out = QString::asprintf("%04d", year);
    if (month == 0) return out;
    out += QString::asprintf("-%02d", month);
    if (day == 0) return out;
    out += QString::asprintf("-%02d", day);

    int hms[3] = {};
    pos = 0;
    if (!ReadNumbers(time, pos, hms, 3, false, u':') || hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return out;
    QString zone;
    if (pos < time.size()) {
        const QChar sign = time.at(pos++);
        int hm[2] = {};
        if ((sign != u'+' && sign != u'-') || !ReadNumbers(time, pos, hm, 2, false, u':') || pos != time.size() ||
            hm[0] > 23 || hm[1] > 59)
            return out;
        zone = (hm[0] == 0 && hm[1] == 0) ? QStringLiteral("Z")
                                          : QString::asprintf("%c%02d:%02d", sign.toLatin1(), hm[0], hm[1]);
    }
    return out + QString::asprintf("T%02d:%02d:%02d", hms[0], hms[1], hms[2]) + zone;
}

// The texts of the data sets with this number, decoded and cleaned, empty ones left out.
QStringList Texts(const Block& block, uint8_t number, Charset charset) {
    QStringList texts;
    for (QByteArrayView data : block.dataSets[number]) {
        const QString text = CleanText(Decode(data, charset));
        if (!text.isEmpty()) texts.append(text);
    }
    return texts;
}

// The value(s) a mapping takes from the block: every item for a list, else the first value.
QStringList ValuesOf(const Mapping& mapping, Shape shape, const Block& block, Charset charset) {
    const QStringList texts = Texts(block, mapping.dataSet, charset);
    QStringList values;
    switch (mapping.conversion) {
        case Conversion::Text:
            values = texts;
            break;
        case Conversion::Genre:
            if (!texts.isEmpty()) values.append(GenreName(texts.first()));
            break;
        case Conversion::SubjectCode:
            for (const QString& text : texts) values.append(SubjectCodeOf(text));
            break;
        case Conversion::DateCreated:
            if (!texts.isEmpty()) {
                const QStringList times = Texts(block, kTimeCreated, charset);
                values.append(XmpDate(texts.first(), times.isEmpty() ? QString() : times.first()));
            }
            break;
    }
    values.removeAll(QString());
    if (shape != Shape::List && values.size() > 1) values.erase(values.begin() + 1, values.end());
    return values;
}

void Write(XmpMeta& meta, const Place& place, const QStringList& values) {
    switch (place.shape) {
        case Shape::Plain:
            meta.SetProperty(place.schema, place.path, values.first().toUtf8(), kDeleteExisting);
            break;
        case Shape::LangAlt:
            meta.SetProperty(place.schema, place.path, QByteArray(""), kAltText | kDeleteExisting);
            meta.SetLocalizedText(place.schema, place.path, "", "x-default", values.first().toUtf8());
            break;
        case Shape::List:
            meta.SetProperty(place.schema, place.path, QByteArray(""), place.arrayForm | kDeleteExisting);
            for (const QString& value : values)
                meta.AppendArrayItem(place.schema, place.path, place.arrayForm, value.toUtf8().constData());
            break;
    }
}

}  // namespace

namespace IimImport {

DigestState CompareDigest(QByteArrayView iim, QByteArrayView storedDigest) {
    if (storedDigest.size() != 16) return DigestState::None;
    const QByteArray digest = QCryptographicHash::hash(iim, QCryptographicHash::Md5);
    return QByteArrayView(digest) == storedDigest ? DigestState::Matches : DigestState::Differs;
}

int MergeInto(XmpMeta& meta, QByteArrayView iim, DigestState digest) {
    if (digest == DigestState::Matches || iim.isEmpty()) return 0;
    int set = 0;
    try {
        const XmpToolkit::Quiet quiet;
        const Block block = ParseBlock(iim);
        const Charset charset = CharsetOf(block);
        for (const Mapping& mapping : kMappings) {
            Place place;
            if (block.dataSets[mapping.dataSet].isEmpty() || !PlaceOf(mapping, place)) continue;
            const QStringList values = ValuesOf(mapping, place.shape, block, charset);
            if (values.isEmpty()) continue;
            if (digest == DigestState::None && meta.DoesPropertyExist(place.schema, place.path)) continue;
            // One property the toolkit refuses leaves the others to be merged.
            try {
                Write(meta, place, values);
                ++set;
            } catch (const XmpError&) {
            }
        }
    } catch (...) {
        // Out of memory on a hostile block: what was merged stays, the rest is left out.
    }
    return set;
}

}  // namespace IimImport
