#include "xmp/IimExport.h"

#include <QCryptographicHash>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "catalogue/Vocabularies.h"
#include "xmp/IimMapping.h"
#include "xmp/PropertyTable.h"
#include "xmp/XmpToolkit.h"

using namespace IimMapping;

namespace {

constexpr uint8_t kGenre = 4;
constexpr uint8_t kUrgency = 10;
constexpr uint8_t kSubjectReference = 12;
constexpr int kSubjectLength = 236;

// A data set to write from the metadata: its number, its text and the most bytes it may take.
struct Value {
    uint8_t number;
    QString text;
    int maxLength;
};

// What the old block holds, as the rebuild needs it.
struct OldBlock {
    QList<DataSet> sets;
    Charset charset = Charset::Unstated;
    QHash<QString, QString> subjectReferences;  // eight-digit code -> the whole reference, names and all
    QHash<QString, QString> genreNumbers;       // genre name -> "nnn"
};

OldBlock ReadOld(QByteArrayView iim) {
    OldBlock old;
    old.sets = ParseBlock(iim);
    std::optional<QByteArrayView> escape;
    for (const DataSet& set : old.sets)
        if (set.record == kEnvelopeRecord && set.number == kCodedCharacterSet && !escape) escape = set.data;
    old.charset = CharsetOf(escape);
    for (const DataSet& set : old.sets) {
        if (set.record != kApplicationRecord || (set.number != kGenre && set.number != kSubjectReference)) continue;
        const QString text = CleanText(Decode(set.data, old.charset));
        if (set.number == kSubjectReference) {
            // One that IIM cannot hold whole is not kept: a cut could take the code with it.
            const QString code = SubjectCodeOf(text);
            if (!code.isEmpty() && !old.subjectReferences.contains(code) && text.toUtf8().size() <= kSubjectLength)
                old.subjectReferences.insert(code, text);
        } else if (GenreName(text) != text && !old.genreNumbers.contains(GenreName(text))) {
            old.genreNumbers.insert(GenreName(text), text.left(3));
        }
    }
    return old;
}

// The texts of a property in whatever form the XMP holds it: a plain text, the "x-default" item of a
// language alternative (else its first), or the items of an array. A text that reads back as
// nothing (white space alone) is left out, as the reader would leave it.
QStringList TextsOf(const XmpMeta& meta, const Place& place) {
    QByteArray value;
    uint32_t options = 0;
    if (!meta.GetProperty(place.schema, place.path, value, &options) || (options & kValueIsStruct)) return {};
    QList<QByteArray> items;
    if (!(options & kArrayBag))
        items.append(value);
    else if (options & kArrayAlt)
        items.append(meta.GetLocalizedText(place.schema, place.path, "", "x-default", value) ? value : QByteArray());
    else
        items = meta.ArrayItemValues(place.schema, place.path);
    QStringList texts;
    for (const QByteArray& item : items) {
        const QString text = QString::fromUtf8(item);
        if (!CleanText(text).isEmpty()) texts.append(text);
    }
    if (place.shape != Shape::List && texts.size() > 1) texts.resize(1);
    return texts;
}

bool InRange(const QString& digits, int low, int high) {
    const int n = digits.toInt();
    return n >= low && n <= high;
}

// An XMP date ("CCYY", "CCYY-MM", "CCYY-MM-DD", then optionally "Thh:mm[:ss[.s]]" and a zone) as
// IIM's "CCYYMMDD", with 00 for a month or day not known, and "HHMMSS+HHMM" when a time is given.
// A time without a zone is written without one, rather than claiming UTC. False for a date IIM
// cannot hold; a time out of range leaves the date alone.
bool IimDate(const QString& xmp, QString& date, QString& time) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})(?:-([0-9]{2})(?:-([0-9]{2})"  // the date
                       "(?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,][0-9]+)?)?"
                       "(Z|[+-][0-9]{2}:[0-9]{2})?)?)?)?$"));
    const QRegularExpressionMatch m = form.match(xmp.trimmed());
    if (!m.hasMatch()) return false;
    const QString month = m.captured(2), day = m.captured(3);
    if ((!month.isEmpty() && !InRange(month, 1, 12)) || (!day.isEmpty() && !InRange(day, 1, 31))) return false;
    date =
        m.captured(1) + (month.isEmpty() ? QStringLiteral("00") : month) + (day.isEmpty() ? QStringLiteral("00") : day);
    time.clear();
    if (m.captured(4).isEmpty()) return true;
    const QString seconds = m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6);
    const QString zone = m.captured(7);
    if (!InRange(m.captured(4), 0, 23) || !InRange(m.captured(5), 0, 59) || !InRange(seconds, 0, 59)) return true;
    if (zone.size() == 6 && (!InRange(zone.mid(1, 2), 0, 23) || !InRange(zone.mid(4, 2), 0, 59))) return true;
    time = m.captured(4) + m.captured(5) + seconds;
    if (zone == QLatin1String("Z"))
        time += QStringLiteral("+0000");
    else if (!zone.isEmpty())
        time += zone.left(3) + zone.mid(4, 2);
    return true;
}

// The data sets a mapping writes from the metadata, in the order the reader takes them.
void ValuesOf(const Mapping& mapping, const XmpMeta& meta, const OldBlock& old, QList<Value>& values) {
    Place place;
    if (!PlaceOf(mapping, place)) return;
    const QStringList texts = TextsOf(meta, place);
    if (texts.isEmpty()) return;
    switch (mapping.conversion) {
        case Conversion::Text:
            for (const QString& text : texts) {
                const QString alpha3 = mapping.fieldId == FieldId::kCountryCode
                                           ? Catalogue::Alpha3OfCountryCode(text.trimmed())
                                           : QString();
                if (!alpha3.isEmpty()) {
                    // IIM takes the three-letter code; XMP takes two or three.
                    values.append({mapping.dataSet, alpha3, mapping.maxLength});
                } else if (mapping.dataSet != kUrgency) {
                    values.append({mapping.dataSet, text, mapping.maxLength});
                } else if (text.trimmed().size() == 1 && IsDigits(text.trimmed())) {
                    // One digit in IIM: cutting "10" to "1" would change the value, so another is left out.
                    values.append({mapping.dataSet, text.trimmed(), mapping.maxLength});
                }
            }
            break;
        case Conversion::Genre:
            // The reader takes the name after "nnn:"; the number is settled once the name is encoded.
            values.append({mapping.dataSet, QStringLiteral("000:") + texts.first().trimmed(), mapping.maxLength});
            break;
        case Conversion::SubjectCode:
            // Only an eight-digit code has a reference; the names the block gave the code are kept.
            for (const QString& text : texts) {
                const QString code = text.trimmed();
                if (code.size() != 8 || !IsDigits(code)) continue;
                const QString reference =
                    old.subjectReferences.value(code, QStringLiteral("IPTC:") + code + QStringLiteral(":::"));
                values.append({mapping.dataSet, reference, mapping.maxLength});
            }
            break;
        case Conversion::DateCreated: {
            QString date, time;
            if (!IimDate(texts.first(), date, time)) break;
            values.append({mapping.dataSet, date, mapping.maxLength});
            if (!time.isEmpty()) values.append({kTimeCreated, time, kTimeCreatedLength});
            break;
        }
    }
}

bool IsMapped(uint8_t number) {
    if (number == kTimeCreated) return true;
    Place place;
    for (const Mapping& mapping : kMappings)
        if (mapping.dataSet == number) return PlaceOf(mapping, place);
    return false;
}

// The data sets of the application record that hold numbers or image data rather than text.
bool IsBinary(uint8_t number) {
    return number == kRecordVersion || number == 125 || (number >= 200 && number <= 202);
}

bool IsAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool IsAscii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// At most `maxLength` bytes, cut before a character, never inside one; the white space a cut
// leaves at the end goes, as the reader would drop it.
QByteArray Cut(QByteArray bytes, int maxLength, bool utf8) {
    if (bytes.size() <= maxLength) return bytes;
    qsizetype end = maxLength;
    if (utf8)
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    while (end > 0 &&
           (bytes[end - 1] == ' ' || bytes[end - 1] == '\t' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        --end;
    bytes.truncate(end);
    return bytes;
}

QByteArray VersionData() {
    return QByteArray(1, char(kIimVersion >> 8)) + char(kIimVersion & 0xFF);
}

// The values as the block will store them, and in which character set.
struct Encoded {
    QList<QByteArray> bytes;  // one per value; empty: left out
    bool latin1 = false;      // code page 1252, else UTF-8 (plain ASCII being both)
    bool toUtf8 = false;      // the block turns to UTF-8: 1:90 says so, its other texts follow
};

// One character set for the block. Plain ASCII reads the same in any of them, so the block keeps
// what it says; a block in UTF-8 stays so; one that declares Latin-1 stays so while the values fit
// code page 1252. Otherwise the block becomes UTF-8 and says so.
Encoded Encode(const QList<Value>& values, const OldBlock& old) {
    Encoded encoded;
    const bool ascii = std::all_of(values.begin(), values.end(), [](const Value& v) { return IsAscii(v.text); });
    if (!ascii && old.charset == Charset::Latin1) {
        encoded.latin1 = true;
        for (const Value& value : values) {
            QByteArray bytes;
            encoded.latin1 = ToLatin1(value.text, bytes);
            if (!encoded.latin1) break;
            encoded.bytes.append(Cut(bytes, value.maxLength, false));
        }
    }
    encoded.toUtf8 = !ascii && !encoded.latin1 && old.charset != Charset::Utf8;
    if (!encoded.latin1) {
        encoded.bytes.clear();
        for (const Value& value : values) encoded.bytes.append(Cut(value.text.toUtf8(), value.maxLength, true));
    }

    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].number != kGenre) continue;
        // The genre keeps the number the old block gave its name, whole or as IIM holds it.
        QByteArray& bytes = encoded.bytes[i];
        const QString name = GenreName(CleanText(Decode(bytes, encoded.latin1 ? Charset::Latin1 : Charset::Utf8)));
        auto number = old.genreNumbers.constFind(name);
        if (number == old.genreNumbers.constEnd()) number = old.genreNumbers.constFind(GenreName(values[i].text));
        if (name.isEmpty())
            bytes.clear();
        else if (number != old.genreNumbers.constEnd())
            bytes.replace(0, 3, number->toLatin1());
    }
    return encoded;
}

// The envelope record as it was, 1:90 saying UTF-8 where the block turns to it (added in the order
// of the numbers, with the record's version when the block had no envelope).
void WriteEnvelope(const OldBlock& old, bool toUtf8, QByteArray& out) {
    const QByteArray escape = EncodeDataSet(kEnvelopeRecord, kCodedCharacterSet, kUtf8Escape);
    bool envelope = false, escapeWritten = !toUtf8;
    for (const DataSet& set : old.sets) {
        if (set.record != kEnvelopeRecord) continue;
        envelope = true;
        if (toUtf8 && set.number >= kCodedCharacterSet) {
            if (!escapeWritten) out += escape;
            escapeWritten = true;
            if (set.number == kCodedCharacterSet) continue;
        }
        out += set.stored;
    }
    if (!escapeWritten) {
        if (!envelope) out += EncodeDataSet(kEnvelopeRecord, kRecordVersion, VersionData());
        out += escape;
    }
}

// The application record: the data sets we do not map as they were and in their order (their text
// in UTF-8 when the block turns to it), each value written where its number puts it among them,
// and the record's version first when the block had none.
void WriteApplication(const OldBlock& old, const QList<Value>& values, const Encoded& encoded, QByteArray& out) {
    QByteArray application;
    bool version = false;
    qsizetype next = 0;
    const auto writeValuesBelow = [&](int number) {
        for (; next < values.size() && values[next].number < number; ++next)
            if (!encoded.bytes[next].isEmpty())
                application += EncodeDataSet(kApplicationRecord, values[next].number, encoded.bytes[next]);
    };
    for (const DataSet& set : old.sets) {
        if (set.record != kApplicationRecord || IsMapped(set.number)) continue;
        writeValuesBelow(set.number);
        version = version || set.number == kRecordVersion;
        if (encoded.toUtf8 && !IsBinary(set.number) && !IsAscii(set.data)) {
            const QByteArray utf8 = Decode(set.data, old.charset).toUtf8();
            if (utf8 != set.data) {
                application += EncodeDataSet(kApplicationRecord, set.number, utf8);
                continue;
            }
        }
        application += set.stored;
    }
    writeValuesBelow(256);
    if (!application.isEmpty() && !version) out += EncodeDataSet(kApplicationRecord, kRecordVersion, VersionData());
    out += application;
}

}  // namespace

namespace IimExport {

QByteArray Rebuild(QByteArrayView iim, const XmpMeta& meta) {
    if (iim.isEmpty()) return QByteArray();
    const XmpToolkit::Quiet quiet;
    const OldBlock old = ReadOld(iim);
    QList<Value> values;
    for (const Mapping& mapping : kMappings) ValuesOf(mapping, meta, old, values);
    const Encoded encoded = Encode(values, old);

    QByteArray out;
    out.reserve(iim.size() + 256);
    WriteEnvelope(old, encoded.toUtf8, out);
    WriteApplication(old, values, encoded, out);
    // The other records (the object and what surrounds it) as they were.
    for (const DataSet& set : old.sets)
        if (set.record != kEnvelopeRecord && set.record != kApplicationRecord) out += set.stored;
    return out;
}

QByteArray Digest(QByteArrayView iim) {
    return QCryptographicHash::hash(iim, QCryptographicHash::Md5);
}

}  // namespace IimExport
