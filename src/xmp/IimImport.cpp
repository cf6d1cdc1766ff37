#include "xmp/IimImport.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "xmp/IimMapping.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaWrapper.h"
#include "xmp/XmpToolkit.h"

using namespace IimMapping;

namespace {

// The toolkit's kXMP_DeleteExisting (exempi leaves it out of its header): the node loses its value,
// items and qualifiers before it takes the new form, so that a value of the IIM replaces a property
// whole, whatever form the XMP gave it.
constexpr uint32_t kDeleteExisting = 0x20000000;
constexpr uint32_t kAltText = kArrayAlt | kArraySeq | kArrayBag | 0x1000;

// The data sets of the application record, by data set number, in block order; and what 1:90 says.
struct Block {
    std::array<QList<QByteArrayView>, 256> dataSets;
    std::optional<QByteArrayView> codedCharacterSet;
};

Block ReadBlock(QByteArrayView iim) {
    Block block;
    for (const DataSet& set : ParseBlock(iim)) {
        if (set.record == kApplicationRecord)
            block.dataSets[set.number].append(set.data);
        else if (set.record == kEnvelopeRecord && set.number == kCodedCharacterSet && !block.codedCharacterSet)
            block.codedCharacterSet = set.data;
    }
    return block;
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
        const Block block = ReadBlock(iim);
        const Charset charset = CharsetOf(block.codedCharacterSet);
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
