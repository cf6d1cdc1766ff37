// Tests of IimExport: the values of a photo's XMP written into its IIM block and read back by
// IimImport as they were (lists, multi-byte text, dates, the genre, subject codes); what the block
// held besides kept byte for byte and in place; a property the XMP lacks taking its data set away;
// one character set per block; IIM's lengths; a malformed tail; and exiftool reading a block we built.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <algorithm>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/FieldIds.h"
#include "support/IimBlocks.h"
#include "xmp/IimExport.h"
#include "xmp/IimImport.h"
#include "xmp/XMPMetaWrapper.h"
#include "xmp/XmpToolkit.h"

using IimImport::DigestState;

// The mapped properties by qualified name, each with its texts as a reader of the XMP sees them.
using Values = QMap<QByteArray, QStringList>;
// Registering Values as a metatype lets roundTrip_data add it as a column and lets roundTrip fetch
// it with QFETCH.
Q_DECLARE_METATYPE(Values)

namespace {

using IimBlocks::Application;
using IimBlocks::DataSet;
using IimBlocks::Packet;

// The record 2 version data set, holding the two-byte big-endian value 4. exiftool reports it as
// ApplicationRecordVersion "4" in exiftoolReadsTheBlock. Most expected blocks begin with it.
const QByteArray kVersion = DataSet(2, 0, QByteArray("\0\4", 2));
const QByteArray kEnvelopeVersion = DataSet(1, 0, QByteArray("\0\4", 2));
// The 1:90 data sets that the tests treat as declaring UTF-8 (kUtf8) and Latin-1 (kLatin1). Rows
// compare whole blocks against them, so only their exact bytes matter here.
const QByteArray kUtf8 = DataSet(1, 90, "\x1B%G");
const QByteArray kLatin1 = DataSet(1, 90, "\x1B-A");

// One data set as Parse splits it out: its record, its number within that record, and its data
// without the header.
struct Parsed {
    int record;
    int number;
    QByteArray data;
};

// The data sets of a block we built; a block that does not end with a whole data set fails.
QList<Parsed> Parse(const QByteArray& iim) {
    // Parse walks the block one data set at a time. Each header is the 0x1C tag marker, the
    // record, the number and a two-byte big-endian length. An empty block gives an empty list,
    // just as an ill-formed one does, so callers tell the two apart by the block's size.
    QList<Parsed> sets;
    qsizetype pos = 0;
    while (pos < iim.size()) {
        if (iim.size() - pos < 5 || iim[pos] != 0x1C) {
            qWarning("block ill-formed at %lld", qlonglong(pos));
            return {};
        }
        qsizetype length = (uchar(iim[pos + 3]) << 8) | uchar(iim[pos + 4]);
        qsizetype header = 5;
        // With the high bit set, the low 15 bits count the length bytes that follow the header.
        // For example, 0x80 0x04 means four more bytes, so the header is 9 bytes and those four
        // bytes, read big-endian, give the data length.
        if (length & 0x8000) {
            header += length & 0x7FFF;
            length = 0;
            for (qsizetype i = pos + 5; i < pos + header; ++i) length = (length << 8) | uchar(iim[i]);
        }
        // A length that runs past the end fails the whole block rather than giving a short last
        // data set, so a rebuilt block with a cut tail cannot pass.
        if (pos + header + length > iim.size()) {
            qWarning("data set past the end at %lld", qlonglong(pos));
            return {};
        }
        sets.append({uchar(iim[pos + 1]), uchar(iim[pos + 2]), iim.mid(pos + header, length)});
        pos += header + length;
    }
    return sets;
}

// Numbers gives the numbers of one record's data sets in block order, duplicates kept. Tests use
// it to check both which data sets are present and the order they come in.
QList<int> Numbers(const QByteArray& iim, int record) {
    QList<int> numbers;
    for (const Parsed& set : Parse(iim))
        if (set.record == record) numbers.append(set.number);
    return numbers;
}

// IIM 4's longest value per data set, as exiftool's IPTC table gives them.
const QMap<int, int> kMaxLength = {
    {4, 68},   {5, 64},   {10, 1},    {12, 236}, {15, 3},   {20, 32},   {25, 64},    {40, 256},
    {55, 8},   {60, 11},  {80, 32},   {85, 32},  {90, 32},  {92, 32},   {95, 32},    {100, 3},
    {101, 64}, {103, 32}, {105, 256}, {110, 32}, {115, 32}, {116, 128}, {120, 2000}, {122, 32},
};

// One mapped XMP property and the record 2 data sets it fills. DateCreated is the only one with
// two, its date in 2:55 and its time in 2:60.
struct Property {
    const char* name;
    QList<int> dataSets;
};

// Every property the IIM maps, with the data sets it gives.
const Property kProperties[] = {
    {"Iptc4xmpCore:IntellectualGenre", {4}},
    {"dc:title", {5}},
    {"photoshop:Urgency", {10}},
    {"Iptc4xmpCore:SubjectCode", {12}},
    {"photoshop:Category", {15}},
    {"photoshop:SupplementalCategories", {20}},
    {"dc:subject", {25}},
    {"photoshop:Instructions", {40}},
    {"photoshop:DateCreated", {55, 60}},
    {"dc:creator", {80}},
    {"photoshop:AuthorsPosition", {85}},
    {"photoshop:City", {90}},
    {"Iptc4xmpCore:Location", {92}},
    {"photoshop:State", {95}},
    {"Iptc4xmpCore:CountryCode", {100}},
    {"photoshop:Country", {101}},
    {"photoshop:TransmissionReference", {103}},
    {"photoshop:Headline", {105}},
    {"photoshop:Credit", {110}},
    {"photoshop:Source", {115}},
    {"dc:rights", {116}},
    {"dc:description", {120}},
    {"photoshop:CaptionWriter", {122}},
};

const char* SchemaOf(const QByteArray& prefix) {
    if (prefix == "dc") return "http://purl.org/dc/elements/1.1/";
    if (prefix == "photoshop") return "http://ns.adobe.com/photoshop/1.0/";
    // Any prefix other than dc and photoshop falls through to the Iptc4xmpCore schema, which
    // covers the remaining names in kProperties.
    return "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
}

// The mapped properties of `meta`: a plain text, the "x-default" text of an alternative, the items
// of a list.
Values Snapshot(XmpMeta& meta) {
    Values values;
    for (const Property& property : kProperties) {
        const QList<QByteArray> name = QByteArray(property.name).split(':');
        const char* schema = SchemaOf(name[0]);
        QByteArray value;
        uint32_t options = 0;
        // An absent property is left out of the snapshot entirely, not stored with an empty list,
        // so CompareValues can tell a missing property from one that has a value.
        if (!meta.GetProperty(schema, name[1], value, &options)) continue;
        QStringList texts;
        // The 0x800 test comes before the 0x200 one, so a value with both bits set takes the
        // x-default path. Alt's second "fr" item is therefore never seen, and the tests compare
        // only the default text.
        if (options & 0x800) {
            meta.GetLocalizedText(schema, name[1], "", "x-default", value);
            texts.append(QString::fromUtf8(value));
        } else if (options & 0x200) {
            for (const QByteArray& item : meta.ArrayItemValues(schema, name[1])) texts.append(QString::fromUtf8(item));
        } else {
            texts.append(QString::fromUtf8(value));
        }
        values.insert(property.name, texts);
    }
    return values;
}

// The names compared are the union of both maps, sorted and made unique. A property on one side
// only compares as "name=" against its texts on the other. Putting the name in both strings makes
// a failure message say which property differs.
void CompareValues(const Values& actual, const Values& expected) {
    QList<QByteArray> names = actual.keys() + expected.keys();
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const QByteArray& name : names) {
        const QString prefix = QString::fromUtf8(name) + u'=';
        QCOMPARE(prefix + actual.value(name).join(u'|'), prefix + expected.value(name).join(u'|'));
    }
}

QByteArray Element(const QByteArray& name, const QByteArray& inner) {
    return "<" + name + ">" + inner + "</" + name + ">";
}

// Items wraps each item in rdf:li inside an rdf:Bag or rdf:Seq element. The items go in as raw
// XML, so they are not escaped.
QByteArray Items(const char* form, const QByteArrayList& items) {
    QByteArray xml = QByteArray("<rdf:") + form + ">";
    for (const QByteArray& item : items) xml += "<rdf:li>" + item + "</rdf:li>";
    return xml + "</rdf:" + form + ">";
}

QByteArray Bag(const QByteArrayList& items) {
    return Items("Bag", items);
}

QByteArray Seq(const QByteArrayList& items) {
    return Items("Seq", items);
}

// The extra "fr" item checks that export takes only the x-default text of a language alternative.
QByteArray Alt(const QByteArray& text) {
    return "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + text +
           "</rdf:li><rdf:li xml:lang=\"fr\">Autre</rdf:li></rdf:Alt>";
}

// A value for every mapped property, by qualified name.
QMap<QByteArray, QByteArray> FullElements() {
    // The map is keyed by qualified name, so Body emits the elements in key order rather than the
    // order written here. Test rows copy this map and then replace or remove single properties.
    return {
        {"Iptc4xmpCore:IntellectualGenre", "Feature"},
        {"dc:title", Alt("Harbour at dawn")},
        {"photoshop:Urgency", "2"},
        {"Iptc4xmpCore:SubjectCode", Bag({"04000000", "15054000"})},
        {"photoshop:Category", "SPO"},
        {"photoshop:SupplementalCategories", Bag({"Sailing", "Regatta", "Coast", "Fourth"})},
        {"dc:subject", Bag({"sea", "boat", "sun"})},
        {"photoshop:Instructions", "Embargo until noon"},
        {"photoshop:DateCreated", "2024-03-15T14:25:30+01:00"},
        {"dc:creator", Seq({"Ann Lee", "Bob Roy", "Cy Twombly"})},
        {"photoshop:AuthorsPosition", "Staff"},
        {"photoshop:City", "Lyon"},
        {"Iptc4xmpCore:Location", "Old town"},
        {"photoshop:State", "Rhone"},
        {"Iptc4xmpCore:CountryCode", "FRA"},
        {"photoshop:Country", "France"},
        {"photoshop:TransmissionReference", "J-42"},
        {"photoshop:Headline", "Boats return"},
        {"photoshop:Credit", "Agency"},
        {"photoshop:Source", "Archive"},
        {"dc:rights", Alt("(c) Ann Lee")},
        {"dc:description", Alt("Line one\nLine two")},
        {"photoshop:CaptionWriter", "Bob"},
    };
}

QByteArray Body(const QMap<QByteArray, QByteArray>& elements) {
    QByteArray body;
    for (auto it = elements.begin(); it != elements.end(); ++it) body += Element(it.key(), it.value());
    return body;
}

// A block holding other values in every mapped data set, 2:60 and repeated ones included.
QByteArray StaleBlock() {
    // StaleBlock writes "9" into every mapped data set, so each mapped value differs from what the
    // XMP holds. It then adds a second 2:25 and 2:80 after the rest, so a rebuild must also
    // collapse repeated data sets that are not next to their first one.
    QByteArray iim = kVersion;
    for (const Property& property : kProperties)
        for (int number : property.dataSets) iim += Application(number, "9");
    return iim + Application(25, "stale") + Application(80, "Stale Creator");
}

// The whole photo's metadata read from `xmp`; the wrapper holds the toolkit open.
struct Source {
    // The wrapper stays alive as long as the Source does, because meta() returns a reference into
    // it.
    XMPMetaWrapper wrapper;
    explicit Source(const QByteArray& body) {
        const QByteArray packet = Packet(body);
        // A packet that fails to parse only warns. The test then runs against an empty meta and
        // fails in its own comparisons.
        if (!wrapper.ParseFrom(packet.constData(), size_t(packet.size()))) qWarning("packet does not parse");
    }
    XmpMeta& meta() { return wrapper.Meta(); }
};

// The block as a JPEG holds it: the Photoshop resource 0x0404 in APP13, no image after it.
QByteArray Jpeg(const QByteArray& iim) {
    // The resource starts with the 8BIM signature and the 0x0404 id. The two zero bytes after the
    // id are an empty Pascal name, its length byte plus one pad byte to keep the name even. Next
    // comes the big-endian four-byte size of the block.
    QByteArray resource = "8BIM" + QByteArray("\x04\x04\0\0", 4);
    resource += char(iim.size() >> 24);
    resource += char(iim.size() >> 16);
    resource += char(iim.size() >> 8);
    resource += char(iim.size());
    resource += iim;
    // Resource data is padded to an even size. A 41-byte block gets one zero byte, and the size
    // field still says 41.
    if (iim.size() % 2) resource += '\0';
    const QByteArray segment = QByteArray("Photoshop 3.0\0", 14) + resource;
    QByteArray jpeg("\xFF\xD8\xFF\xED", 4);
    // The APP13 length counts its own two bytes, so it is the segment size plus 2. For a 100-byte
    // segment the length bytes are 0x00 0x66.
    jpeg += char((segment.size() + 2) >> 8);
    jpeg += char((segment.size() + 2) & 0xFF);
    return jpeg + segment + QByteArray("\xFF\xD9", 2);
}

// The IIM block (Photoshop resource 0x0404 in APP13) of a JPEG file; empty when it has none.
QByteArray IimOfJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray jpeg = file.readAll();
    const QByteArray signature("Photoshop 3.0\0", 14);
    // Scanning starts past the two-byte start-of-image marker. It stops at the start-of-scan
    // marker 0xDA, at the end of the file, or at a byte that is not a marker.
    qsizetype pos = 2;
    while (jpeg.size() - pos >= 4 && uchar(jpeg[pos]) == 0xFF && uchar(jpeg[pos + 1]) != 0xDA) {
        const uchar marker = uchar(jpeg[pos + 1]);
        const qsizetype length = (uchar(jpeg[pos + 2]) << 8) | uchar(jpeg[pos + 3]);
        // The segment length includes its own two bytes, so the payload is length - 2 and the next
        // marker sits 2 + length bytes on.
        const QByteArray segment = jpeg.mid(pos + 4, length - 2);
        pos += 2 + length;
        if (marker != 0xED || !segment.startsWith(signature)) continue;
        qsizetype r = signature.size();
        while (segment.size() - r >= 12 && segment.mid(r, 4) == "8BIM") {
            const int id = (uchar(segment[r + 4]) << 8) | uchar(segment[r + 5]);
            // For a name of n bytes, the length byte plus the name takes (n + 2) & ~1 bytes. An
            // empty name takes 2 bytes and a three-byte name takes 4.
            r += 6 + ((uchar(segment[r + 6]) + 2) & ~1);  // the Pascal name, padded to an even size
            const qsizetype size = qFromBigEndian<quint32>(segment.constData() + r);
            r += 4;
            if (id == 0x0404) return segment.mid(r, size);
            // Resource data is padded to an even size, so a 41-byte resource moves the cursor 42
            // bytes before the next 8BIM.
            r += (size + 1) & ~1;
        }
    }
    return {};
}

}  // namespace

// Each test slot that has a matching _data slot runs once per row that the _data slot adds with
// newRow.
class TestIimExport : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();

    void blocksWrittenByExiftool_data();
    void blocksWrittenByExiftool();

    void keptDataSetsStayInPlace();
    void missingPropertyTakesItsDataSetAway_data();
    void missingPropertyTakesItsDataSetAway();
    void genreNumberAndSubjectNamesKept_data();
    void genreNumberAndSubjectNamesKept();

    void oneCharsetPerBlock_data();
    void oneCharsetPerBlock();

    void malformedTailDropped_data();
    void malformedTailDropped();
    void emptyBlockStaysEmpty();

    void exiftoolReadsTheBlock_data();
    void exiftoolReadsTheBlock();
};

void TestIimExport::roundTrip_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("xmp");
    // In changed, an empty list means the property must read back as absent, and a non-empty list
    // replaces what the XMP holds. Every property not named in changed must read back exactly as
    // the XMP holds it.
    QTest::addColumn<Values>("changed");  // what reads back otherwise than the XMP holds it; empty: nothing

    const QByteArray all = Body(FullElements());
    QTest::newRow("every field, block without them") << kVersion << all << Values{};
    QTest::newRow("every field over stale values") << StaleBlock() << all << Values{};
    // An empty XMP over the stale block must take every mapped data set away, so nothing mapped
    // reads back.
    QTest::newRow("every field emptied") << StaleBlock() << QByteArray() << Values{};

    const QByteArray multi = Body({
        {"photoshop:Headline", "東京の港 🎏"},
        {"dc:subject", Bag({"café", "日本", "Ελλάδα"})},
        {"dc:creator", Seq({"Zoë Ní Bhriain", "李小龙"})},
        {"photoshop:City", "Zürich"},
        {"dc:description", Alt("Ligne une\nligne deux — fin")},
        {"Iptc4xmpCore:IntellectualGenre", "Reportage à chaud"},
    });
    QTest::newRow("multi-byte, UTF-8 block") << kUtf8 + kVersion << multi << Values{};
    // The block's own texts are single-byte in the rows without a UTF-8 1:90, so writing
    // multi-byte values must deal with what the block already holds. oneCharsetPerBlock checks the
    // resulting bytes directly.
    QTest::newRow("multi-byte, block without 1:90")
        << kVersion + Application(105, "Ancien \xE9t\xE9") + Application(7, "\xE9tat") << multi << Values{};
    QTest::newRow("multi-byte, Latin-1 block") << kLatin1 + kVersion + Application(7, "\xE9tat") << multi << Values{};
    QTest::newRow("multi-byte, unknown 1:90") << DataSet(1, 90, "\x1B(B") + kVersion << multi << Values{};
    // Six zero bytes do not start with the tag marker, so the old block has no well-formed data
    // set at all. The rebuild must still carry every value in the multi-byte XMP.
    QTest::newRow("multi-byte, nothing readable in the old block") << QByteArray(6, '\0') << multi << Values{};

    const QByteArray western = Body({
        {"photoshop:Headline", "C’est l’été — 5 €"},
        {"dc:subject", Bag({"crème", "façade", "Œuvre"})},
        {"photoshop:City", "Zürich"},
    });
    QTest::newRow("code page 1252, Latin-1 block") << kLatin1 + kVersion << western << Values{};
    QTest::newRow("code page 1252, block without 1:90") << kVersion << western << Values{};

    // The stale date and time differ from every row's value, so a row passes only if the rebuild
    // replaces both 2:55 and 2:60, or removes them when nothing valid remains.
    const QByteArray staleDate = kVersion + Application(55, "19990101") + Application(60, "010101+0000");
    const auto date = [](const QByteArray& value) { return Body({{"photoshop:DateCreated", value}}); };
    const auto dateBack = [](const QString& value) {
        return Values{{"photoshop:DateCreated", value.isEmpty() ? QStringList() : QStringList{value}}};
    };
    QTest::newRow("date only") << staleDate << date("2024-03-15") << Values{};
    QTest::newRow("date, time east of UTC") << staleDate << date("2024-03-15T14:25:30+01:00") << Values{};
    QTest::newRow("date, time west of UTC") << staleDate << date("2024-03-15T14:25:30-05:30") << Values{};
    QTest::newRow("date, time in UTC") << staleDate << date("2024-03-15T14:25:30Z") << Values{};
    QTest::newRow("date, time without zone") << staleDate << date("2024-03-15T14:25:30") << Values{};
    QTest::newRow("year and month") << staleDate << date("2024-03") << Values{};
    QTest::newRow("year") << staleDate << date("2024") << Values{};
    // A time without seconds reads back with :00 added, and a fraction of a second is dropped.
    // This is because 2:60 holds whole seconds only.
    QTest::newRow("time without seconds")
        << staleDate << date("2024-03-15T14:25+01:00") << dateBack("2024-03-15T14:25:00+01:00");
    QTest::newRow("fraction of a second")
        << staleDate << date("2024-03-15T14:25:30.25Z") << dateBack("2024-03-15T14:25:30Z");
    // An hour out of range drops just the time, so the date alone reads back. An invalid month or
    // a text that is not a date drops the property altogether.
    QTest::newRow("hour out of range") << staleDate << date("2024-03-15T25:00:00") << dateBack("2024-03-15");
    QTest::newRow("month out of range") << staleDate << date("2024-13-01") << dateBack(QString());
    QTest::newRow("not a date") << staleDate << date("15 March 2024") << dateBack(QString());

    QTest::newRow("genre that looks numbered")
        << kVersion << Body({{"Iptc4xmpCore:IntellectualGenre", "11:A Genre"}}) << Values{};
    QTest::newRow("genre with a number of its own")
        << kVersion << Body({{"Iptc4xmpCore:IntellectualGenre", "011:Profile"}}) << Values{};
    // Only well-formed eight-digit codes survive. "4000000" is seven digits and "0400000A" has a
    // letter, so two of the four codes read back. The old 2:12 with code 01000000 is not in the
    // XMP, so it does not come back.
    QTest::newRow("subject codes, some ill-formed")
        << kVersion + Application(12, "IPTC:01000000:Arts::")
        << Body({{"Iptc4xmpCore:SubjectCode", Bag({"04000000", "4000000", "0400000A", "15054000"})}})
        << Values{{"Iptc4xmpCore:SubjectCode", {"04000000", "15054000"}}};
    // An urgency of 10 does not fit the one-byte 2:10, so that data set goes and Urgency reads
    // back absent. In the next row, " 5" reads back as "5".
    QTest::newRow("urgency IIM cannot hold")
        << kVersion + Application(10, "5") << Body({{"photoshop:Urgency", "10"}}) << Values{{"photoshop:Urgency", {}}};
    QTest::newRow("urgency with a space")
        << kVersion << Body({{"photoshop:Urgency", " 5"}}) << Values{{"photoshop:Urgency", {"5"}}};
    // Forty repeated 2:25 data sets and five 2:80 data sets check that each list item gets its own
    // data set and that all of them read back in order.
    QByteArrayList keywords;
    for (int i = 0; i < 40; ++i) keywords.append("keyword " + QByteArray::number(i));
    QTest::newRow("forty keywords, five creators")
        << kVersion << Body({{"dc:subject", Bag(keywords)}, {"dc:creator", Seq({"A", "B", "C", "D", "E"})}})
        << Values{};

    // Cut before a character at IIM's length; the XMP keeps the whole text.
    const QString digits = QString(QStringLiteral("0123456789")).repeated(30);
    // Worked cuts against kMaxLength: 300 digits cut to the 256 bytes of 2:105. Forty é are 80
    // bytes in UTF-8, and the 32 bytes of 2:90 hold 16 of them, or 32 in Latin-1. Thirty 日本語
    // characters are 90 bytes, and 64 bytes hold 21, so 7 repeats. Ten 🎏 are 40 bytes, and 32 hold
    // 8. 2100 digits cut to 2000.
    const QString accents = QString(QStringLiteral("é")).repeated(40);
    QTest::newRow("long headline") << kVersion << Body({{"photoshop:Headline", digits.toUtf8()}})
                                   << Values{{"photoshop:Headline", {digits.left(256)}}};
    QTest::newRow("long city, two bytes a character")
        << kUtf8 + kVersion << Body({{"photoshop:City", accents.toUtf8()}})
        << Values{{"photoshop:City", {accents.left(16)}}};
    QTest::newRow("long city, Latin-1") << kLatin1 + kVersion << Body({{"photoshop:City", accents.toUtf8()}})
                                        << Values{{"photoshop:City", {accents.left(32)}}};
    QTest::newRow("long keyword, three bytes a character")
        << kUtf8 + kVersion << Body({{"dc:subject", Bag({QByteArray("日本語").repeated(10), "short"})}})
        << Values{{"dc:subject", {QStringLiteral("日本語").repeated(7), QStringLiteral("short")}}};
    QTest::newRow("long creator, four bytes a character")
        << kUtf8 + kVersion << Body({{"dc:creator", Seq({QByteArray("🎏").repeated(10)})}})
        << Values{{"dc:creator", {QStringLiteral("🎏").repeated(8)}}};
    // "FRANCE" is cut to the three bytes 2:100 allows, giving "FRA". The known two-letter "de"
    // reads back as "DEU", while "QQ" reads back unchanged, so changed stays empty for it.
    QTest::newRow("long country code") << kVersion << Body({{"Iptc4xmpCore:CountryCode", "FRANCE"}})
                                       << Values{{"Iptc4xmpCore:CountryCode", {"FRA"}}};
    // IIM takes the three-letter code; a two-letter one that names no country stays as it is.
    QTest::newRow("two-letter country code")
        << kVersion << Body({{"Iptc4xmpCore:CountryCode", "de"}}) << Values{{"Iptc4xmpCore:CountryCode", {"DEU"}}};
    QTest::newRow("unknown two-letter country code")
        << kVersion << Body({{"Iptc4xmpCore:CountryCode", "QQ"}}) << Values{};
    QTest::newRow("long caption") << kVersion << Body({{"dc:description", Alt(digits.repeated(7).toUtf8())}})
                                  << Values{{"dc:description", {digits.repeated(7).left(2000)}}};
}

void TestIimExport::roundTrip() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, xmp);
    QFETCH(Values, changed);

    Source source(xmp);
    // Rebuild takes the old block and the XMP and returns the new block. Parse returns empty for
    // an ill-formed block, so the check below requires that the result parses unless the result is
    // itself empty.
    const QByteArray block = IimExport::Rebuild(old, source.meta());
    const QList<Parsed> sets = Parse(block);
    QVERIFY(!sets.isEmpty() || block.isEmpty());
    // Every record 2 data set listed in kMaxLength must fit its limit. The failure message gives
    // the data set number.
    for (const Parsed& set : sets)
        if (set.record == 2 && kMaxLength.contains(set.number))
            QVERIFY2(set.data.size() <= kMaxLength.value(set.number), qPrintable(QString::number(set.number)));

    XMPMetaWrapper back;
    // The rebuilt block is read back into an empty meta, and the snapshot of that meta is compared
    // with the source's snapshot as adjusted by changed.
    IimImport::MergeInto(back.Meta(), block, DigestState::Differs);
    Values expected = Snapshot(source.meta());
    for (auto it = changed.begin(); it != changed.end(); ++it) {
        if (it.value().isEmpty())
            expected.remove(it.key());
        else
            expected.insert(it.key(), it.value());
    }
    CompareValues(Snapshot(back.Meta()), expected);
    // The digest Export computes for a block must match that same block when Import checks it, so
    // a block we wrote is recognised as unchanged.
    QCOMPARE(IimImport::CompareDigest(block, IimExport::Digest(block)), DigestState::Matches);
    // Applying the same values again changes nothing.
    QCOMPARE(IimExport::Rebuild(block, source.meta()), block);
}

void TestIimExport::blocksWrittenByExiftool_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fieldId");  // the field a preset changes
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("kept");  // a text the rebuilt block still holds

    // Each file was written by exiftool. The kept text of the first two rows is the data of kUtf8
    // or kLatin1, so those rows check which character set the rebuilt block declares. The third
    // row checks that a subject reference keeps its names.
    QTest::newRow("Latin-1 without 1:90, a value beyond it")
        << "iim-latin1-unstated.jpg" << int(FieldId::kCity) << QStringLiteral("Tōkyō") << QByteArray("\x1B%G");
    QTest::newRow("Latin-1 declared, a value within it")
        << "iim-latin1-declared.jpg" << int(FieldId::kCity) << QStringLiteral("Genève") << QByteArray("\x1B-A");
    QTest::newRow("UTF-8, genre without number, named subject")
        << "iim-stale-digest.jpg" << int(FieldId::kHeadline) << QStringLiteral("Nouveau titre")
        << QByteArray("IPTC:01000000:Arts, culture and entertainment::");
}

void TestIimExport::blocksWrittenByExiftool() {
    QFETCH(QString, file);
    QFETCH(int, fieldId);
    QFETCH(QString, value);
    QFETCH(QByteArray, kept);

    // As a photo is read (its values from the IIM), then changed by a preset and written.
    const QByteArray old = IimOfJpeg(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/") + file);
    QVERIFY(!old.isEmpty());
    XMPMetaWrapper photo;
    // A MergeInto result above zero shows that the block was read and gave at least one value
    // before the preset changes one field.
    QVERIFY(IimImport::MergeInto(photo.Meta(), old, DigestState::None) > 0);
    // A single field changes through the catalogue, as a preset would change it. Every other value
    // came from the old block and must survive the rebuild and read back identically.
    photo.SetValue(Catalogue::PropertyIndexOf(fieldId), value);
    const QByteArray block = IimExport::Rebuild(old, photo.Meta());
    QVERIFY(block.contains(kept));

    XMPMetaWrapper back;
    IimImport::MergeInto(back.Meta(), block, DigestState::Differs);
    CompareValues(Snapshot(back.Meta()), Snapshot(photo.Meta()));
}

void TestIimExport::keptDataSetsStayInPlace() {
    // An envelope, record version, data sets we do not map (text and an image preview in the long
    // length form), and the object records after the application record.
    const QByteArray envelope =
        kEnvelopeVersion + DataSet(1, 20, QByteArray("\0\1", 2)) + kUtf8 + DataSet(1, 100, "ABCDEFGHIJKLMNOP");
    // The preview holds 5 * 10 = 50 bytes. Its header 0x80 0x04 announces four length bytes, so
    // the data set has a 9-byte header with the length 0, 0, 0, 50.
    const QByteArray preview = QByteArray("\xFF\xD8\xE9\x00\x80", 5).repeated(10);
    QByteArray longPreview = QByteArray("\x1C\x02\xCA\x80\x04", 5);
    longPreview += QByteArray("\0\0\0", 3) + char(preview.size()) + preview;
    const QByteArray objects =
        DataSet(7, 10, QByteArray("\0\0", 2)) + DataSet(8, 10, "image\xFF") + DataSet(9, 10, QByteArray("\0\0", 2));
    const QByteArray old = envelope + kVersion + Application(5, "Old title") + Application(7, "Edited") +
                           Application(25, "old1") + Application(25, "old2") + Application(65, "Program") +
                           Application(105, "Old headline") + Application(130, "2P") + longPreview +
                           Application(221, "0:0:0:-00001") + objects;

    Source source(Body({
        {"dc:title", Alt("New title")},
        {"dc:subject", Bag({"a", "b"})},
        {"photoshop:City", "Lyon"},
    }));
    // The expected block shows the rules at once. 2:05 and the two 2:25 are replaced where they
    // stood. 2:105 goes because the XMP has no headline. 2:90 is inserted between 2:65 and 2:130
    // in number order. Every data set that is not mapped, the long-length preview and records 1,
    // 7, 8 and 9 stay byte for byte.
    const QByteArray expected = envelope + kVersion + Application(5, "New title") + Application(7, "Edited") +
                                Application(25, "a") + Application(25, "b") + Application(65, "Program") +
                                Application(90, "Lyon") + Application(130, "2P") + longPreview +
                                Application(221, "0:0:0:-00001") + objects;
    QCOMPARE(IimExport::Rebuild(old, source.meta()), expected);
}

void TestIimExport::missingPropertyTakesItsDataSetAway_data() {
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QList<int>>("dataSets");
    for (const Property& property : kProperties)
        QTest::newRow(property.name) << QByteArray(property.name) << property.dataSets;
}

void TestIimExport::missingPropertyTakesItsDataSetAway() {
    QFETCH(QByteArray, property);
    QFETCH(QList<int>, dataSets);

    QMap<QByteArray, QByteArray> elements = FullElements();
    QVERIFY(elements.remove(property) == 1);
    Source source(Body(elements));
    // The expected numbers are 0 for the version, the data sets of every other property, and 7 for
    // the unmapped data set appended to the stale block, sorted and made unique.
    QList<int> expected{0};
    for (const Property& other : kProperties)
        if (other.name != property) expected += other.dataSets;
    expected += 7;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    QList<int> numbers = Numbers(IimExport::Rebuild(StaleBlock() + Application(7, "kept"), source.meta()), 2);
    // std::unique collapses only neighbouring duplicates. Comparing against a sorted list
    // therefore also proves that the rebuilt record 2 is in number order, with repeated data sets
    // such as 2:25 next to each other.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QCOMPARE(numbers, expected);
    for (int number : dataSets) QVERIFY(!numbers.contains(number));
}

void TestIimExport::genreNumberAndSubjectNamesKept_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("genre");
    QTest::addColumn<QByteArrayList>("codes");
    QTest::addColumn<QByteArray>("expected");

    // The old genre carries the number 011, and the old subject reference carries names for code
    // 15054000.
    const QByteArray old = kVersion + Application(4, "011:Profile") + Application(12, "IPTC:15054000:Sport:Tennis:");
    // A genre whose name matches keeps its old number, and a matching code keeps its old reference
    // with names. A new code gets a bare reference with empty name fields. A different genre gets
    // the number 000.
    QTest::newRow("same genre, same code, a new code")
        << old << QByteArray("Profile") << QByteArrayList{"04000000", "15054000"}
        << kVersion + Application(4, "011:Profile") + Application(12, "IPTC:04000000:::") +
               Application(12, "IPTC:15054000:Sport:Tennis:");
    QTest::newRow("another genre, another code")
        << old << QByteArray("Feature") << QByteArrayList{"01000000"}
        << kVersion + Application(4, "000:Feature") + Application(12, "IPTC:01000000:::");
    // A name longer than IIM holds keeps its number, cut or whole.
    const QByteArray longName = QByteArray("Long genre name ").repeated(5);
    // longName is 80 bytes. "011:" plus its first 64 bytes, trimmed, makes 67 bytes, within the 68
    // allowed for 2:04. The second row shows that an old value already cut that way counts as the
    // same name and stays.
    QTest::newRow("long genre") << kVersion + Application(4, "011:" + longName) << longName.trimmed()
                                << QByteArrayList{} << kVersion + Application(4, "011:" + longName.left(64).trimmed());
    QTest::newRow("long genre, cut before")
        << kVersion + Application(4, "011:" + longName.left(64).trimmed()) << longName.trimmed() << QByteArrayList{}
        << kVersion + Application(4, "011:" + longName.left(64).trimmed());
    // A reference IIM cannot hold whole gives way to a new one: cut, it could lose its code.
    const QByteArray full = "IPTC:15054000:" + QByteArray("Sport ").repeated(37);
    QTest::newRow("reference IIM holds") << kVersion + Application(12, full.trimmed()) << QByteArray()
                                         << QByteArrayList{"15054000"} << kVersion + Application(12, full.trimmed());
    QTest::newRow("reference too long") << kVersion + Application(12, full + "Tennis") << QByteArray()
                                        << QByteArrayList{"15054000"} << kVersion + Application(12, "IPTC:15054000:::");
    QTest::newRow("code at the end of a long reference")
        << kVersion + Application(12, QByteArray(240, 'x') + "IPTC:15054000:Sport::") << QByteArray()
        << QByteArrayList{"15054000"} << kVersion + Application(12, "IPTC:15054000:::");
}

void TestIimExport::genreNumberAndSubjectNamesKept() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, genre);
    QFETCH(QByteArrayList, codes);
    QFETCH(QByteArray, expected);
    Source source(Body({{"Iptc4xmpCore:IntellectualGenre", genre}, {"Iptc4xmpCore:SubjectCode", Bag(codes)}}));
    QCOMPARE(IimExport::Rebuild(old, source.meta()), expected);
}

void TestIimExport::oneCharsetPerBlock_data() {
    QTest::addColumn<QByteArray>("envelope");  // record 1 of the old block
    QTest::addColumn<QByteArray>("edit");      // 2:07, a text we do not map
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QByteArray>("expectedEnvelope");
    QTest::addColumn<QByteArray>("expectedEdit");
    QTest::addColumn<QByteArray>("expectedHeadline");

    const QByteArray latin1Edit("caf\xE9");
    const QByteArray utf8Edit("caf\xC3\xA9");
    const QString ete = QStringLiteral("l’été €");
    const QByteArray eteUtf8 = ete.toUtf8();
    const QByteArray eteLatin1("l\x92\xE9t\xE9 \x80");
    const QString tokyo = QStringLiteral("Tōkyō");

    // Plain ASCII reads the same whatever the block says: the block stays as it was.
    QTest::newRow("ASCII, no 1:90") << QByteArray() << latin1Edit << "Harbour" << QByteArray() << latin1Edit
                                    << QByteArray("Harbour");
    QTest::newRow("ASCII, Latin-1") << kLatin1 << latin1Edit << "Harbour" << kLatin1 << latin1Edit
                                    << QByteArray("Harbour");
    // A block that says Latin-1 stays so while the text fits code page 1252.
    QTest::newRow("code page 1252, Latin-1")
        << kEnvelopeVersion + kLatin1 << latin1Edit << ete << kEnvelopeVersion + kLatin1 << latin1Edit << eteLatin1;
    // Otherwise the block turns to UTF-8, says so, and its other texts follow.
    QTest::newRow("beyond Latin-1, Latin-1")
        << kEnvelopeVersion + kLatin1 << latin1Edit << tokyo << kEnvelopeVersion + kUtf8 << utf8Edit << tokyo.toUtf8();
    // Without record 1 a new envelope is made, its version first and then the UTF-8 1:90.
    QTest::newRow("non-ASCII, no envelope")
        << QByteArray() << latin1Edit << ete << kEnvelopeVersion + kUtf8 << utf8Edit << eteUtf8;
    QTest::newRow("non-ASCII, no 1:90, texts in UTF-8")
        << QByteArray() << utf8Edit << ete << kEnvelopeVersion + kUtf8 << utf8Edit << eteUtf8;
    // An existing record 1 gets no version added. An unknown 1:90 is replaced where it stood, and
    // two 1:90 become one.
    QTest::newRow("non-ASCII, unknown 1:90")
        << DataSet(1, 90, "\x1B(B") << latin1Edit << ete << kUtf8 << utf8Edit << eteUtf8;
    const QByteArray product = DataSet(1, 20, QByteArray("\0\1", 2));
    const QByteArray unique = DataSet(1, 100, "ABCDEFGHIJKLMNOP");
    // A 1:90 added to an existing envelope goes in number order, after 1:20 and before 1:100.
    QTest::newRow("non-ASCII, 1:90 added in its place")
        << kEnvelopeVersion + product + unique << latin1Edit << ete << kEnvelopeVersion + product + kUtf8 + unique
        << utf8Edit << eteUtf8;
    QTest::newRow("non-ASCII, two 1:90") << kLatin1 + DataSet(1, 90, "\x1B.A") << latin1Edit << tokyo << kUtf8
                                         << utf8Edit << tokyo.toUtf8();
    // A block in UTF-8 stays so; a text that is not, we leave as it was (it reads as Latin-1).
    QTest::newRow("UTF-8") << kUtf8 << latin1Edit << ete << kUtf8 << latin1Edit << eteUtf8;
}

void TestIimExport::oneCharsetPerBlock() {
    QFETCH(QByteArray, envelope);
    QFETCH(QByteArray, edit);
    QFETCH(QString, headline);
    QFETCH(QByteArray, expectedEnvelope);
    QFETCH(QByteArray, expectedEdit);
    QFETCH(QByteArray, expectedHeadline);

    // The image preview holds bytes, not text: never recoded.
    const QByteArray preview = Application(202, QByteArray("\xE9\0\xFF\xC3", 4));
    const QByteArray old = envelope + kVersion + Application(7, edit) + Application(105, "Old") + preview;
    Source source(Body({{"photoshop:Headline", headline.toUtf8()}}));
    const QByteArray block = IimExport::Rebuild(old, source.meta());
    QCOMPARE(block,
             expectedEnvelope + kVersion + Application(7, expectedEdit) + Application(105, expectedHeadline) + preview);

    XMPMetaWrapper back;
    // MergeInto returns 1 because only the headline is mapped among the data sets of this block.
    // The headline read back must equal the text written, whichever character set the block ended
    // in.
    QCOMPARE(IimImport::MergeInto(back.Meta(), block, DigestState::Differs), 1);
    QString value;
    back.GetValue(Catalogue::PropertyIndexOf(FieldId::kHeadline), value);
    QCOMPARE(value, headline);
}

void TestIimExport::malformedTailDropped_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("expected");

    // Each row appends a malformed data set to a well-formed block. Rebuild keeps the well-formed
    // part, replaces 2:90, and drops the tail.
    const QByteArray good = kVersion + Application(7, "kept") + Application(90, "Lyon");
    const QByteArray rebuilt = kVersion + Application(7, "kept") + Application(90, "Paris");
    // The header is four bytes where five are needed, and 0x40 announces 64 data bytes where only
    // 2 remain.
    QTest::newRow("header cut short") << good + QByteArray("\x1C\x02\x69\x00", 4) << rebuilt;
    QTest::newRow("length beyond the block") << good + QByteArray("\x1C\x02\x07\x00\x40zz", 7) << rebuilt;
    // The four length bytes announce far more data than the block holds. In the next row, 0x80
    // 0x09 announces nine length bytes.
    QTest::newRow("extended length beyond the block")
        << good + QByteArray("\x1C\x02\x07\x80\x04\xFF\xFF\xFF\xF0zz", 11) << rebuilt;
    QTest::newRow("extended length of too many bytes")
        << good + QByteArray("\x1C\x02\x07\x80\x09zzzzzzzzzz", 15) << rebuilt;
    // The row "no tag marker" starts with 0x1D instead of 0x1C. The row "padding" appends zero
    // bytes that cannot start a data set.
    QTest::newRow("no tag marker") << good + QByteArray("\x1D\x02\x07\x00\x02zz", 7) << rebuilt;
    QTest::newRow("padding") << good + QByteArray(3, '\0') << rebuilt;
    // When the first data set is already malformed, nothing after it is kept. That includes 2:07
    // "kept", so only the version and the new city remain.
    QTest::newRow("fault before everything")
        << QByteArray("\x1C\x02\x07\x00\x40zz", 7) + good << kVersion + Application(90, "Paris");
}

void TestIimExport::malformedTailDropped() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, expected);
    Source source(Body({{"photoshop:City", "Paris"}}));
    QCOMPARE(IimExport::Rebuild(old, source.meta()), expected);
}

void TestIimExport::emptyBlockStaysEmpty() {
    Source source(Body(FullElements()));
    // An empty old block yields an empty result even when every mapped property has a value, so
    // Rebuild does not create a block where there was none.
    QCOMPARE(IimExport::Rebuild(QByteArrayView(), source.meta()), QByteArray());
}

void TestIimExport::exiftoolReadsTheBlock_data() {
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("xmp");
    // In expected, list tags such as Keywords are compared with their items joined by "|".
    QTest::addColumn<QVariantMap>("expected");  // exiftool's tag name -> its value, lists joined with "|"

    QMap<QByteArray, QByteArray> elements = FullElements();
    elements.insert("photoshop:Headline", "東京の港 🎏");
    elements.insert("dc:subject", Bag({"café", "日本"}));
    elements.insert("dc:creator", Seq({"Zoë", "李小龙"}));
    elements.insert("photoshop:City", "Zürich");
    // With -n exiftool reports the raw date "2024:03:15" and the time with its zone. The genre
    // shows with the 000 number Rebuild gives a new genre, and the codes appear as bare
    // references.
    const QVariantMap common{
        {"ApplicationRecordVersion", "4"},
        {"ObjectAttributeReference", "000:Feature"},
        {"ObjectName", "Harbour at dawn"},
        {"Urgency", "2"},
        {"SubjectReference", "IPTC:04000000:::|IPTC:15054000:::"},
        {"Category", "SPO"},
        {"SupplementalCategories", "Sailing|Regatta|Coast|Fourth"},
        {"SpecialInstructions", "Embargo until noon"},
        {"DateCreated", "2024:03:15"},
        {"TimeCreated", "14:25:30+01:00"},
        {"By-lineTitle", "Staff"},
        {"Sub-location", "Old town"},
        {"Province-State", "Rhone"},
        {"Country-PrimaryLocationCode", "FRA"},
        {"Country-PrimaryLocationName", "France"},
        {"OriginalTransmissionReference", "J-42"},
        {"Credit", "Agency"},
        {"Source", "Archive"},
        {"CopyrightNotice", "(c) Ann Lee"},
        {"Caption-Abstract", "Line one\nLine two"},
        {"Writer-Editor", "Bob"},
    };
    QVariantMap utf8 = common;
    utf8.insert("Headline", QStringLiteral("東京の港 🎏"));
    utf8.insert("Keywords", QStringLiteral("café|日本"));
    utf8.insert("By-line", QStringLiteral("Zoë|李小龙"));
    utf8.insert("City", QStringLiteral("Zürich"));
    // StaleBlock has no 1:90, so multi-byte values must leave a block that exiftool decodes to the
    // same texts.
    QTest::newRow("UTF-8") << StaleBlock() << Body(elements) << utf8;

    // elements keeps the earlier "Zürich" city. This row's values fit code page 1252 over a block
    // declaring Latin-1, so exiftool must decode the Latin-1 bytes correctly.
    elements.insert("photoshop:Headline", "C’est l’été — 5 €");
    elements.insert("dc:subject", Bag({"crème", "façade"}));
    elements.insert("dc:creator", Seq({"Zoë", "Anaïs"}));
    QVariantMap latin1 = common;
    latin1.insert("Headline", QStringLiteral("C’est l’été — 5 €"));
    latin1.insert("Keywords", QStringLiteral("crème|façade"));
    latin1.insert("By-line", QStringLiteral("Zoë|Anaïs"));
    latin1.insert("City", QStringLiteral("Zürich"));
    QTest::newRow("Latin-1") << kLatin1 + StaleBlock() << Body(elements) << latin1;
}

void TestIimExport::exiftoolReadsTheBlock() {
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, xmp);
    QFETCH(QVariantMap, expected);
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // The test skips rather than fails when no exiftool is on the PATH.
    if (exiftool.isEmpty()) QSKIP("exiftool is not installed");

    Source source(xmp);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The block is wrapped in a minimal JPEG holding only the APP13 segment, which is what
    // exiftool parses here.
    file.write(Jpeg(IimExport::Rebuild(old, source.meta())));
    file.close();

    QProcess process;
    // -j gives JSON output, -n gives raw values rather than converted ones, and -IPTC:all limits
    // the output to the IIM tags.
    process.start(exiftool, {"-j", "-n", "-IPTC:all", path});
    // waitForFinished fails the test if exiftool has not finished within 60 seconds.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray photos = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    QCOMPARE(photos.size(), 1);
    const QJsonObject tags = photos.first().toObject();
    // Only the tags listed in expected are checked. A tag exiftool lacks reads as an empty text.
    // toVariant turns numbers such as Urgency into their text before comparison.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue value = tags.value(it.key());
        QStringList texts;
        if (value.isArray())
            for (const QJsonValue& item : value.toArray()) texts.append(item.toVariant().toString());
        else
            texts.append(value.toVariant().toString());
        QCOMPARE(it.key() + u'=' + texts.join(u'|'), it.key() + u'=' + it.value().toString());
    }
}

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestIimExport)
#include "tst_iimexport.moc"
