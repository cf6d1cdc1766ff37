// Tests of IimImport: the IIM data sets and where each lands in XMP, read back through the catalogue
// as a preset made from the photo reads it; the genre, subject code and date conversions; the
// character sets; the digest rules; malformed blocks; and three photos written by exiftool.

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

#include "catalogue/FieldCatalogue.h"
#include "support/IimBlocks.h"
#include "xmp/IimImport.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaWrapper.h"
#include "xmp/XmpToolkit.h"

using IimImport::DigestState;

// Registering DigestState as a metatype lets QTest add data columns of that type and fetch them
// again with QFETCH.
Q_DECLARE_METATYPE(IimImport::DigestState)

namespace {

using IimBlocks::Application;
using IimBlocks::DataSet;
using IimBlocks::Packet;

// Schema used by Raw to read photoshop properties straight from the XMP, outside the catalogue, so
// a test sees the exact stored string, such as the DateCreated form.
constexpr char kPhotoshop[] = "http://ns.adobe.com/photoshop/1.0/";
// OR-ed with the three array bits to make the full form that everyDataSetLandsInItsField expects
// on a language alternative, compared under the 0x1F00 mask.
constexpr uint32_t kAltTextForm = 0x1000;

// Builds the 1:90 data set that declares the block's character set; an empty escape gives no data
// set at all, so rows can test blocks without 1:90.
QByteArray CodedCharacterSet(const QByteArray& escape) {
    return escape.isEmpty() ? QByteArray() : DataSet(1, 90, escape);
}

// The catalogue's field id maps to the property index that both XMPMetaWrapper::GetValue and
// PropertyTable::Find take.
int IndexOf(int fieldId) {
    return Catalogue::PropertyIndexOf(fieldId);
}

// The value of a catalogue field as the preset record reads it (lists joined with ", ").
QString Field(const XMPMetaWrapper& wrapper, int fieldId) {
    QString value;
    wrapper.GetValue(IndexOf(fieldId), value);
    return value;
}

// Reads one property by schema and path; tests compare the result with an empty QByteArray to mean
// the merge did not write that property.
QByteArray Raw(XMPMetaWrapper& wrapper, const char* schema, const QByteArray& path) {
    QByteArray value;
    wrapper.Meta().GetProperty(schema, path, value);
    return value;
}

// The tests read the result as the number of properties the merge set. For example, characterSets
// expects 2 for a headline plus a keyword, and a missing digest defaults to DigestState::None.
int Merge(XMPMetaWrapper& wrapper, const QByteArray& iim, DigestState digest = DigestState::None) {
    return IimImport::MergeInto(wrapper.Meta(), iim, digest);
}

// What a JPEG keeps of IPTC: the XMP packet (APP1) and, in the Photoshop resources of APP13, the
// IIM block (0x0404) and the IPTC digest (0x0425).
struct JpegParts {
    // Packet bytes after the APP1 signature; empty when the file has no XMP segment.
    QByteArray xmp;
    // Body of the 0x0404 resource; stays empty when the file has none, which
    // photosWrittenByExiftool treats as a failure.
    QByteArray iim;
    // Body of the 0x0425 resource; CompareDigest is expected to report None when this is empty or
    // not 16 bytes long.
    QByteArray digest;
};

// Walks the Photoshop resources one after another. Each has the "8BIM" signature, a two-byte
// big-endian id, a Pascal name, a four-byte big-endian size and a body padded to an even size. A
// truncated resource ends the walk, and the parts already found are kept.
void ReadResources(QByteArrayView data, JpegParts& parts) {
    qsizetype pos = 0;
    // 12 bytes is the smallest whole header: 4 of signature, 2 of id, at least 2 of padded name
    // and 4 of size.
    while (data.size() - pos >= 12 && data.sliced(pos, 4) == "8BIM") {
        const int id = (uchar(data[pos + 4]) << 8) | uchar(data[pos + 5]);
        const int nameLength = uchar(data[pos + 6]);
        // The name's length byte plus its text, rounded up to even. A name length of 0 gives
        // (0+2)&~1 = 2, so pos moves 8 to the size field; a length of 3 gives (1+3+1)&~1 = 4.
        pos += 6 + ((1 + nameLength + 1) & ~1);  // Pascal name padded to an even size
        if (data.size() - pos < 4) return;
        const qsizetype size = qsizetype(qFromBigEndian<quint32>(data.data() + pos));
        pos += 4;
        // A size running past the end of the segment stops the walk before sliced could read
        // outside the data.
        if (size > data.size() - pos) return;
        // A later resource with the same id replaces an earlier one.
        if (id == 0x0404) parts.iim = data.sliced(pos, size).toByteArray();
        if (id == 0x0425) parts.digest = data.sliced(pos, size).toByteArray();
        // Bodies are padded to even sizes, so a size of 5 advances 6 bytes.
        pos += (size + 1) & ~1;
    }
}

// Walks the JPEG marker segments from just after the start of image, up to the start of scan or
// end of image. It keeps the APP1 segment that carries the XMP signature and the APP13 segment
// that carries the Photoshop signature. A file that cannot be opened gives empty parts.
JpegParts ReadJpeg(const QString& path) {
    JpegParts parts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return parts;
    const QByteArray jpeg = file.readAll();
    // Both signatures end in a NUL, so their lengths are given explicitly; constructing from the
    // literal alone would stop at the NUL.
    const QByteArray xmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
    const QByteArray photoshopSignature("Photoshop 3.0\0", 14);
    qsizetype pos = 2;  // after the start of image
    // Each segment starts with 0xFF; the walk stops at the first byte that is not 0xFF, or when
    // fewer than 4 bytes remain for marker and length.
    while (jpeg.size() - pos >= 4 && uchar(jpeg[pos]) == 0xFF) {
        const uchar marker = uchar(jpeg[pos + 1]);
        if (marker == 0xDA || marker == 0xD9) break;  // the image data follows
        // The big-endian length counts its own two bytes but not the marker. The payload is
        // therefore length - 2 bytes, clamped to what remains of the file, and the next segment
        // starts 2 + length bytes further on.
        const qsizetype length = qFromBigEndian<quint16>(jpeg.constData() + pos + 2);
        const QByteArrayView segment = QByteArrayView(jpeg).sliced(pos + 4, qMin(length - 2, jpeg.size() - pos - 4));
        if (marker == 0xE1 && segment.startsWith(xmpSignature))
            parts.xmp = segment.sliced(xmpSignature.size()).toByteArray();
        if (marker == 0xED && segment.startsWith(photoshopSignature))
            ReadResources(segment.sliced(photoshopSignature.size()), parts);
        pos += 2 + length;
    }
    return parts;
}

}  // namespace

// Each slot with a _data twin runs once for every row that twin adds; the other slots run once.
class TestIimImport : public QObject {
    Q_OBJECT

private slots:
    void everyDataSetLandsInItsField_data();
    void everyDataSetLandsInItsField();
    void dateAndTimeCreated_data();
    void dateAndTimeCreated();
    void textIsCleaned_data();
    void textIsCleaned();
    void intellectualGenre_data();
    void intellectualGenre();
    void subjectCodes_data();
    void subjectCodes();

    void characterSets_data();
    void characterSets();

    void digestDecidesWhichSideWins_data();
    void digestDecidesWhichSideWins();
    void differingDigestReplacesAPropertyOfAnotherForm();

    void malformedBlocksKeepWhatCameBefore_data();
    void malformedBlocksKeepWhatCameBefore();
    void everyCutOfABlockMerges();

    void compareDigest_data();
    void compareDigest();

    void photosWrittenByExiftool_data();
    void photosWrittenByExiftool();
};

// Each row gives a record-2 data set number and its values, the catalogue field that should show
// them, the XMP path and array form of the property behind that field, and the text the catalogue
// reads back.
void TestIimImport::everyDataSetLandsInItsField_data() {
    QTest::addColumn<int>("dataSet");
    QTest::addColumn<QByteArrayList>("values");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<uint32_t>("form");  // array form bits of the property; 0 for plain text
    QTest::addColumn<QString>("expected");

    using namespace FieldId;
    // The forms are built up bit by bit: a seq is a bag with the ordered bit added, and an alt
    // adds the alternative bit and kAltTextForm on top of that.
    const uint32_t plain = 0;
    const uint32_t bag = kArrayBag;
    const uint32_t seq = kArrayBag | kArraySeq;
    const uint32_t alt = kArrayBag | kArraySeq | kArrayAlt | kAltTextForm;
    // Repeated data sets make list items; a single-valued field takes the first.
    QTest::newRow("2:04 genre") << 4 << QByteArrayList{"001:Current"} << kIntellectualGenre
                                << QByteArray("IntellectualGenre") << plain << "Current";
    // The title is a language alternative holding one text, so the second object name is dropped.
    QTest::newRow("2:05 object name") << 5 << QByteArrayList{"Title", "Second"} << kTitle << QByteArray("title") << alt
                                      << "Title";
    QTest::newRow("2:10 urgency") << 10 << QByteArrayList{"5"} << kUrgency << QByteArray("Urgency") << plain << "5";
    // Only the eight-digit code survives from each subject reference, and the two references
    // become two bag items.
    QTest::newRow("2:12 subject reference") << 12 << QByteArrayList{"IPTC:01000000:Arts::", "IPTC:04000000:Economy::"}
                                            << kSubjectCode << QByteArray("SubjectCode") << bag << "01000000, 04000000";
    QTest::newRow("2:15 category") << 15 << QByteArrayList{"SPO"} << kCategory << QByteArray("Category") << plain
                                   << "SPO";
    // Each supplemental category field reads one item of the same bag by position, so the "third"
    // row expects the third value.
    QTest::newRow("2:20 supplemental, first")
        << 20 << QByteArrayList{"One", "Two", "Three", "Four"} << kSupplementalCategory1
        << QByteArray("SupplementalCategories") << bag << "One";
    QTest::newRow("2:20 supplemental, third")
        << 20 << QByteArrayList{"One", "Two", "Three", "Four"} << kSupplementalCategory3
        << QByteArray("SupplementalCategories") << bag << "Three";
    QTest::newRow("2:25 keywords") << 25 << QByteArrayList{"sea", "boat", "sun"} << kKeywords << QByteArray("subject")
                                   << bag << "sea, boat, sun";
    QTest::newRow("2:40 instructions") << 40 << QByteArrayList{"Embargo"} << kInstructions << QByteArray("Instructions")
                                       << plain << "Embargo";
    QTest::newRow("2:80 by-line") << 80 << QByteArrayList{"Ann", "Bob"} << kCreator << QByteArray("creator") << seq
                                  << "Ann, Bob";
    QTest::newRow("2:85 by-line title") << 85 << QByteArrayList{"Staff"} << kCreatorJobTitle
                                        << QByteArray("AuthorsPosition") << plain << "Staff";
    QTest::newRow("2:90 city") << 90 << QByteArrayList{"Lyon"} << kCity << QByteArray("City") << plain << "Lyon";
    QTest::newRow("2:92 sub-location") << 92 << QByteArrayList{"Old town"} << kSublocation << QByteArray("Location")
                                       << plain << "Old town";
    QTest::newRow("2:95 province") << 95 << QByteArrayList{"Rhone"} << kProvinceState << QByteArray("State") << plain
                                   << "Rhone";
    QTest::newRow("2:100 country code") << 100 << QByteArrayList{"FRA"} << kCountryCode << QByteArray("CountryCode")
                                        << plain << "FRA";
    QTest::newRow("2:101 country") << 101 << QByteArrayList{"France"} << kCountry << QByteArray("Country") << plain
                                   << "France";
    QTest::newRow("2:103 transmission reference")
        << 103 << QByteArrayList{"J-42"} << kJobId << QByteArray("TransmissionReference") << plain << "J-42";
    QTest::newRow("2:105 headline") << 105 << QByteArrayList{"Headline", "Other"} << kHeadline << QByteArray("Headline")
                                    << plain << "Headline";
    QTest::newRow("2:110 credit") << 110 << QByteArrayList{"Agency"} << kCreditLine << QByteArray("Credit") << plain
                                  << "Agency";
    QTest::newRow("2:115 source") << 115 << QByteArrayList{"Archive"} << kSource << QByteArray("Source") << plain
                                  << "Archive";
    QTest::newRow("2:116 copyright") << 116 << QByteArrayList{"(c) Ann"} << kCopyrightNotice << QByteArray("rights")
                                     << alt << "(c) Ann";
    QTest::newRow("2:120 caption") << 120 << QByteArrayList{"A boat"} << kCaption << QByteArray("description") << alt
                                   << "A boat";
    QTest::newRow("2:122 writer") << 122 << QByteArrayList{"Bob"} << kCaptionWriters << QByteArray("CaptionWriter")
                                  << plain << "Bob";
}

void TestIimImport::everyDataSetLandsInItsField() {
    QFETCH(int, dataSet);
    QFETCH(QByteArrayList, values);
    QFETCH(int, fieldId);
    QFETCH(QByteArray, path);
    QFETCH(uint32_t, form);
    QFETCH(QString, expected);

    // A data set of another record with the same number must not land anywhere.
    QByteArray iim = DataSet(3, dataSet, "other record");
    for (const QByteArray& value : values) iim += Application(dataSet, value);
    XMPMetaWrapper wrapper;
    QCOMPARE(Merge(wrapper, iim), 1);
    QCOMPARE(Field(wrapper, fieldId), expected);

    // Checks that the property table's path for the field is the path the importer wrote, so the
    // catalogue and the merge agree on where the value lives.
    const PropertyDescriptor* d = PropertyTable::Find(IndexOf(fieldId));
    QCOMPARE(d->path, path);
    QByteArray ignored;
    uint32_t options = 0;
    QVERIFY(wrapper.Meta().GetProperty(d->schema.constData(), path, ignored, &options));
    // Masking with 0x1F00 keeps only the array form bits, so a plain text property compares equal
    // to 0.
    QCOMPARE(options & 0x1F00u, form);
    // For a language alternative, the x-default item must also hold the value on its own, not just
    // the joined catalogue reading.
    if (form == (kArrayBag | kArraySeq | kArrayAlt | kAltTextForm)) {
        QVERIFY(wrapper.Meta().GetLocalizedText(d->schema.constData(), path, "", "x-default", ignored));
        QCOMPARE(QString::fromUtf8(ignored), expected);
    }
}

// 2:55 holds the date and 2:60 the time. An empty expected value means nothing is written and the
// merge reports 0.
void TestIimImport::dateAndTimeCreated_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QByteArray>("time");  // empty: no 2:60
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("date only") << QByteArray("20240315") << QByteArray() << QByteArray("2024-03-15");
    QTest::newRow("with zone") << QByteArray("20240315") << QByteArray("142530+0100")
                               << QByteArray("2024-03-15T14:25:30+01:00");
    QTest::newRow("west of UTC") << QByteArray("20240315") << QByteArray("142530-0530")
                                 << QByteArray("2024-03-15T14:25:30-05:30");
    // A zero offset is written as Z rather than +00:00.
    QTest::newRow("UTC") << QByteArray("20240315") << QByteArray("142530+0000") << QByteArray("2024-03-15T14:25:30Z");
    QTest::newRow("no zone") << QByteArray("20240315") << QByteArray("142530") << QByteArray("2024-03-15T14:25:30");
    QTest::newRow("separated forms") << QByteArray("2024-03-15") << QByteArray("14:25:30+01:00")
                                     << QByteArray("2024-03-15T14:25:30+01:00");
    // A day of 00 shortens the date to year and month and drops the time as well, even though the
    // time is well formed.
    QTest::newRow("day not known") << QByteArray("20240300") << QByteArray("142530") << QByteArray("2024-03");
    QTest::newRow("month not known") << QByteArray("20240000") << QByteArray() << QByteArray("2024");
    // An unusable time leaves a full date without a time part, rather than failing the whole
    // field.
    QTest::newRow("ill-formed time") << QByteArray("20240315") << QByteArray("2561") << QByteArray("2024-03-15");
    QTest::newRow("hour out of range") << QByteArray("20240315") << QByteArray("250000") << QByteArray("2024-03-15");
    // A date that cannot be read writes nothing, whatever the time holds.
    QTest::newRow("short date") << QByteArray("2024031") << QByteArray() << QByteArray();
    QTest::newRow("month out of range") << QByteArray("20241315") << QByteArray() << QByteArray();
    QTest::newRow("letters") << QByteArray("2024O315") << QByteArray() << QByteArray();
    // A time is never written without a date.
    QTest::newRow("time without date") << QByteArray() << QByteArray("142530") << QByteArray();
}

void TestIimImport::dateAndTimeCreated() {
    QFETCH(QByteArray, date);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, expected);
    QByteArray iim;
    // The time goes in before the date, so the merge cannot rely on the order of the two data
    // sets.
    if (!time.isEmpty()) iim += Application(60, time);  // the order of the two does not matter
    if (!date.isEmpty()) iim += Application(55, date);
    XMPMetaWrapper wrapper;
    QCOMPARE(Merge(wrapper, iim), expected.isEmpty() ? 0 : 1);
    QCOMPARE(Raw(wrapper, kPhotoshop, "DateCreated"), expected);
}

// Trailing NULs and white space are trimmed and leading space is kept. Control bytes other than
// tab and line breaks are dropped, and CR LF and lone CR both become LF.
void TestIimImport::textIsCleaned_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");

    // The explicit length keeps the NULs; a bare literal would stop at the first one.
    QTest::newRow("trailing NULs") << QByteArray("Bay\0\0\0", 6) << QByteArray("Bay");
    QTest::newRow("trailing white space") << QByteArray("Bay \t\r\n ") << QByteArray("Bay");
    QTest::newRow("leading space kept") << QByteArray("  Bay") << QByteArray("  Bay");
    QTest::newRow("controls dropped") << QByteArray(
                                             "B\x01"
                                             "a\x1B"
                                             "y\x7F")
                                      << QByteArray("Bay");
    QTest::newRow("tab kept") << QByteArray("A\tB") << QByteArray("A\tB");
    // The CR of a CR LF pair is dropped instead of becoming a second LF, giving one line break.
    QTest::newRow("CR LF") << QByteArray("A\r\nB") << QByteArray("A\nB");
    QTest::newRow("lone CR") << QByteArray("A\rB\r\rC") << QByteArray("A\nB\n\nC");
    QTest::newRow("LF") << QByteArray("A\nB") << QByteArray("A\nB");
    // A value that cleans down to nothing sets no property, so the merge reports 0.
    QTest::newRow("nothing but NULs") << QByteArray("\0\0", 2) << QByteArray();
}

void TestIimImport::textIsCleaned() {
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    XMPMetaWrapper wrapper;
    // An empty value fills nothing: the next data set of the same number is the first value.
    QCOMPARE(Merge(wrapper, Application(105, stored)), expected.isEmpty() ? 0 : 1);
    QCOMPARE(Raw(wrapper, kPhotoshop, "Headline"), expected);
}

// A leading number is stripped only when it is exactly three digits followed by a colon. Later
// colons stay in the name.
void TestIimImport::intellectualGenre_data() {
    QTest::addColumn<QByteArrayList>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("with number") << QByteArrayList{"011:A Genre"} << "A Genre";
    QTest::newRow("without number") << QByteArrayList{"A Genre"} << "A Genre";
    QTest::newRow("short text") << QByteArrayList{"Gen"} << "Gen";
    QTest::newRow("two digits") << QByteArrayList{"11:A Genre"} << "11:A Genre";
    QTest::newRow("letters before colon") << QByteArrayList{"abc:A Genre"} << "abc:A Genre";
    QTest::newRow("colon in name") << QByteArrayList{"011:Genre: More"} << "Genre: More";
    // Stripping the number can leave nothing, and then no genre is written and the count is 0.
    QTest::newRow("number only") << QByteArrayList{"011:"} << "";
    // The genre is single-valued, so the first data set wins.
    QTest::newRow("first of several") << QByteArrayList{"011:First", "012:Second"} << "First";
}

void TestIimImport::intellectualGenre() {
    QFETCH(QByteArrayList, stored);
    QFETCH(QString, expected);
    QByteArray iim;
    for (const QByteArray& value : stored) iim += Application(4, value);
    XMPMetaWrapper wrapper;
    QCOMPARE(Merge(wrapper, iim), expected.isEmpty() ? 0 : 1);
    QCOMPARE(Field(wrapper, FieldId::kIntellectualGenre), expected);
}

// A subject reference keeps only a code of exactly eight digits in the part after the provider.
// Anything else is skipped without failing the references around it.
void TestIimImport::subjectCodes_data() {
    QTest::addColumn<QByteArrayList>("stored");
    QTest::addColumn<QString>("expected");

    QTest::newRow("full reference") << QByteArrayList{"IPTC:15054000:Sport:Tennis:"} << "15054000";
    QTest::newRow("code alone after provider") << QByteArrayList{"IPTC:01000000"} << "01000000";
    QTest::newRow("ill-formed ones left out")
        << QByteArrayList{"IPTC:0100000:x", "01000000", "IPTC:0100000A:x", "IPTC::x", "IPTC:04000000:::"} << "04000000";
    // When no reference is well formed, the field stays unset and the count is 0.
    QTest::newRow("none well formed") << QByteArrayList{"IPTC:1:x"} << "";
}

void TestIimImport::subjectCodes() {
    QFETCH(QByteArrayList, stored);
    QFETCH(QString, expected);
    QByteArray iim;
    for (const QByteArray& value : stored) iim += Application(12, value);
    XMPMetaWrapper wrapper;
    QCOMPARE(Merge(wrapper, iim), expected.isEmpty() ? 0 : 1);
    QCOMPARE(Field(wrapper, FieldId::kSubjectCode), expected);
}

// Each row decodes the same bytes as a headline and as a keyword, so single-valued and list
// properties must go through the same character set handling.
void TestIimImport::characterSets_data() {
    QTest::addColumn<QByteArray>("escape");  // the value of 1:90; empty when the block has none
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");

    const QString affiche = QStringLiteral("l'Affiche pr\u00E9sentait");
    // Both escape forms listed here are accepted for the same decoding.
    QTest::newRow("Latin-1, ESC - A") << QByteArray("\x1B-A") << QByteArray("l'Affiche pr\xE9sentait") << affiche;
    QTest::newRow("Latin-1, ESC . A") << QByteArray("\x1B.A") << QByteArray("l'Affiche pr\xE9sentait") << affiche;
    // A declared character set wins even over bytes that would read as UTF-8, so each two-byte
    // sequence becomes two characters.
    QTest::newRow("Latin-1 that reads as UTF-8, ESC - A")
        << QByteArray("\x1B-A") << QByteArray("\xC3\xA9t\xC3\xA9") << QStringLiteral("\u00C3\u00A9t\u00C3\u00A9");
    QTest::newRow("no 1:90, not UTF-8") << QByteArray() << QByteArray("l'Affiche pr\xE9sentait") << affiche;
    // Without 1:90, bytes that are not valid UTF-8 are read with a Windows code page: the expected
    // text shows the quote and euro mapped and the last byte gone.
    QTest::newRow("no 1:90, Windows quotes") << QByteArray()
                                             << QByteArray(
                                                    "C\x92"
                                                    "est \x80 5\x81")
                                             << QStringLiteral("C\u2019est \u20AC 5");
    QTest::newRow("UTF-8, ESC % G") << QByteArray("\x1B%G") << QByteArray("l'Affiche pr\xC3\xA9sentait") << affiche;
    QTest::newRow("UTF-8, no 1:90") << QByteArray() << QByteArray("l'Affiche pr\xC3\xA9sentait") << affiche;
    QTest::newRow("UTF-8 beyond the BMP")
        << QByteArray("\x1B%G") << QByteArray("clef \xF0\x9D\x84\x9E") << QStringLiteral("clef \U0001D11E");
    // A UTF-8 declaration over bytes that are not valid UTF-8 still decodes them as in the
    // undeclared Latin-1 rows.
    QTest::newRow("ESC % G over Latin-1 bytes")
        << QByteArray("\x1B%G") << QByteArray("l'Affiche pr\xE9sentait") << affiche;
    // An escape the importer does not know is treated as if no 1:90 were present, so valid UTF-8
    // is read as UTF-8.
    QTest::newRow("unknown 1:90, UTF-8") << QByteArray("\x1B(B") << QByteArray("pr\xC3\xA9sentait")
                                         << QStringLiteral("pr\u00E9sentait");
}

void TestIimImport::characterSets() {
    QFETCH(QByteArray, escape);
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    XMPMetaWrapper wrapper;
    // The count is 2, headline and keywords; the 1:90 data set itself sets no property.
    QCOMPARE(Merge(wrapper, CodedCharacterSet(escape) + Application(105, stored) + Application(25, stored)), 2);
    QCOMPARE(Field(wrapper, FieldId::kHeadline), expected);
    QCOMPARE(Field(wrapper, FieldId::kKeywords), expected);
}

void TestIimImport::digestDecidesWhichSideWins_data() {
    QTest::addColumn<DigestState>("digest");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("subjectCode");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("title");
    // Number of items in the dc:title alternative after the merge, read directly since Field shows
    // only one language.
    QTest::addColumn<int>("titleLanguages");
    QTest::addColumn<QString>("headline");

    // The IIM is newer: each of its values replaces the XMP's, lists and languages whole.
    QTest::newRow("differs") << DigestState::Differs << 4 << "01000000"
                             << "iim"
                             << "IIM title" << 1 << "IIM headline";
    // The XMP is current: the IIM adds nothing, not even what the XMP lacks.
    QTest::newRow("matches") << DigestState::Matches << 0 << "04000000"
                             << "x, y, z"
                             << "XMP title" << 2 << "";
    // Nobody can tell: the XMP keeps its values, the IIM fills what it lacks.
    QTest::newRow("none") << DigestState::None << 1 << "04000000"
                          << "x, y, z"
                          << "XMP title" << 2 << "IIM headline";
}

void TestIimImport::digestDecidesWhichSideWins() {
    QFETCH(DigestState, digest);
    QFETCH(int, set);
    QFETCH(QString, subjectCode);
    QFETCH(QString, keywords);
    QFETCH(QString, title);
    QFETCH(int, titleLanguages);
    QFETCH(QString, headline);

    // The XMP holds a subject code, three keywords, a title in two languages and a city. The IIM
    // holds a subject code, a keyword, a title and a headline, but no city, and the headline is
    // the only value it has that the XMP lacks.
    XMPMetaWrapper wrapper;
    const QByteArray xmp = Packet(
        "<Iptc4xmpCore:SubjectCode><rdf:Bag><rdf:li>04000000</rdf:li></rdf:Bag></Iptc4xmpCore:SubjectCode>"
        "<dc:subject><rdf:Bag><rdf:li>x</rdf:li><rdf:li>y</rdf:li><rdf:li>z</rdf:li></rdf:Bag></dc:subject>"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">XMP title</rdf:li>"
        "<rdf:li xml:lang=\"de\">XMP Titel</rdf:li></rdf:Alt></dc:title>"
        "<photoshop:City>Paris</photoshop:City>");
    QVERIFY(wrapper.ParseFrom(xmp.constData(), size_t(xmp.size())));
    const QByteArray iim = Application(12, "IPTC:01000000:Arts::") + Application(25, "iim") +
                           Application(5, "IIM title") + Application(105, "IIM headline");

    // With no digest only the headline is set, so the count is 1; a differing digest sets all four
    // IIM values.
    QCOMPARE(Merge(wrapper, iim, digest), set);
    QCOMPARE(Field(wrapper, FieldId::kSubjectCode), subjectCode);
    QCOMPARE(Field(wrapper, FieldId::kKeywords), keywords);
    QCOMPARE(Field(wrapper, FieldId::kTitle), title);
    // After a differing digest the whole alternative is replaced, so the German item is gone and
    // one language remains.
    QCOMPARE(wrapper.Meta().ArrayItemValues("http://purl.org/dc/elements/1.1/", "title").size(), titleLanguages);
    QCOMPARE(Field(wrapper, FieldId::kHeadline), headline);
    // A field the IIM does not hold stays as the XMP has it, whatever the digest says.
    QCOMPARE(Field(wrapper, FieldId::kCity), QStringLiteral("Paris"));
}

void TestIimImport::differingDigestReplacesAPropertyOfAnotherForm() {
    // Another program wrote the city as a list and the caption as plain text; the IIM's values
    // still replace them, in the form the catalogue reads.
    XMPMetaWrapper wrapper;
    const QByteArray xmp = Packet(
        "<photoshop:City><rdf:Bag><rdf:li>Paris</rdf:li></rdf:Bag></photoshop:City>"
        "<dc:description>plain</dc:description>");
    QVERIFY(wrapper.ParseFrom(xmp.constData(), size_t(xmp.size())));
    // Both replacements count, giving 2.
    QCOMPARE(Merge(wrapper, Application(90, "Lyon") + Application(120, "A boat"), DigestState::Differs), 2);
    QCOMPARE(Field(wrapper, FieldId::kCity), QStringLiteral("Lyon"));
    QCOMPARE(Field(wrapper, FieldId::kCaption), QStringLiteral("A boat"));
}

// Each row adds a defect to a whole city data set. Data sets before a defect merge, and parsing
// stops at the defect, so nothing after it lands.
void TestIimImport::malformedBlocksKeepWhatCameBefore_data() {
    QTest::addColumn<QByteArray>("iim");
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("city");

    const QByteArray good = Application(90, "Lyon");
    QTest::newRow("empty block") << QByteArray() << 0 << "";
    // Only four header bytes, so the length field is incomplete.
    QTest::newRow("header cut short") << good + QByteArray("\x1C\x02\x69\x00", 4) << 1 << "Lyon";
    // The length of 0x40 = 64 bytes is more than the 3 bytes that follow.
    QTest::newRow("length beyond the block") << good + QByteArray(
                                                           "\x1C\x02\x69\x00\x40"
                                                           "abc",
                                                           8)
                                             << 1 << "Lyon";
    // The extended form announces 4 length bytes whose value, 0xFFFFFFF0, lies far beyond the
    // block.
    QTest::newRow("extended length beyond the block") << good + QByteArray(
                                                                    "\x1C\x02\x69\x80\x04\xFF\xFF\xFF\xF0"
                                                                    "abc",
                                                                    12)
                                                      << 1 << "Lyon";
    // Four length bytes are announced but only one is present.
    QTest::newRow("extended length without its bytes")
        << good + QByteArray("\x1C\x02\x69\x80\x04\x00", 6) << 1 << "Lyon";
    // An extended length of zero bytes is rejected even though data follows.
    QTest::newRow("extended length of no bytes") << good + QByteArray(
                                                               "\x1C\x02\x69\x80\x00"
                                                               "abc",
                                                               8)
                                                 << 1 << "Lyon";
    // Nine length bytes are rejected even though the data they describe is present.
    QTest::newRow("extended length of too many bytes") << good + QByteArray(
                                                                     "\x1C\x02\x69\x80\x09"
                                                                     "000000003abc",
                                                                     17)
                                                       << 1 << "Lyon";
    // A first byte other than 0x1C is not a data set, so parsing stops there.
    QTest::newRow("no tag marker") << good + QByteArray(
                                                 "\x1D\x02\x69\x00\x03"
                                                 "abc",
                                                 8)
                                   << 1 << "Lyon";
    // One trailing NUL stops the parse without losing the city before it.
    QTest::newRow("padding after the block") << good + QByteArray(1, '\0') << 1 << "Lyon";
    // The defect comes first, so the whole city that follows never merges.
    QTest::newRow("fault before the city") << QByteArray(
                                                  "\x1C\x02\x69\x00\x40"
                                                  "abc",
                                                  8) +
                                                  good
                                           << 0 << "";
    // Two length bytes give 3, so "Big" is read and parsing goes on to the city: 2 properties.
    QTest::newRow("extended length that fits") << QByteArray(
                                                      "\x1C\x02\x69\x80\x02\x00\x03"
                                                      "Big",
                                                      10) +
                                                      good
                                               << 2 << "Lyon";
    // An empty data set sets nothing but does not stop the parse.
    QTest::newRow("empty data set") << Application(105, QByteArray()) + good << 1 << "Lyon";
}

void TestIimImport::malformedBlocksKeepWhatCameBefore() {
    QFETCH(QByteArray, iim);
    QFETCH(int, set);
    QFETCH(QString, city);
    XMPMetaWrapper wrapper;
    QCOMPARE(Merge(wrapper, iim), set);
    QCOMPARE(Field(wrapper, FieldId::kCity), city);
}

// Every prefix length from 0 to the full block is tried. whole counts the data sets that end
// within the cut. The count is capped at 3 because the two keyword data sets make one property.
void TestIimImport::everyCutOfABlockMerges() {
    // A block cut anywhere, as a damaged file holds it, merges the data sets that are still whole.
    const QByteArrayList values{"Lyon", "A much longer headline", "sea", "boat"};
    const int numbers[] = {90, 105, 25, 25};
    // The 1:90 data set comes first and its end is not in ends, so a cut inside or just after it
    // expects 0.
    QByteArray iim = CodedCharacterSet("\x1B%G");
    QVector<int> ends;
    for (int i = 0; i < values.size(); ++i) {
        iim += Application(numbers[i], values[i]);
        ends.append(int(iim.size()));
    }
    for (int cut = 0; cut <= iim.size(); ++cut) {
        XMPMetaWrapper wrapper;
        const int whole = int(std::count_if(ends.begin(), ends.end(), [cut](int end) { return end <= cut; }));
        QCOMPARE(Merge(wrapper, iim.left(cut)), qMin(whole, 3));
        QStringList keywords;
        // The keywords start at index 2. For example, a cut just after "sea" gives whole = 3, a
        // count of 3 and the keywords "sea".
        for (int i = 2; i < whole; ++i) keywords.append(QString::fromUtf8(values[i]));
        QCOMPARE(Field(wrapper, FieldId::kKeywords), keywords.join(QStringLiteral(", ")));
    }
}

// The digest is compared with the MD5 of the exact block bytes. Only a 16-byte stored digest is
// compared at all.
void TestIimImport::compareDigest_data() {
    QTest::addColumn<QByteArray>("iim");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<DigestState>("expected");

    const QByteArray iim = Application(105, "Headline");
    const QByteArray md5 = QCryptographicHash::hash(iim, QCryptographicHash::Md5);
    QByteArray other = md5;
    // Flips the low bit of the last of the 16 bytes, so the digest differs by one bit only.
    other[15] = char(other[15] ^ 1);
    QTest::newRow("equal") << iim << md5 << DigestState::Matches;
    QTest::newRow("different") << iim << other << DigestState::Differs;
    // One padding byte changes the hash, so a digest taken before padding no longer matches.
    QTest::newRow("block padded after the digest") << iim + '\0' << md5 << DigestState::Differs;
    QTest::newRow("no digest") << iim << QByteArray() << DigestState::None;
    // A stored value of 15 bytes counts as no digest rather than as a differing one.
    QTest::newRow("digest of another size") << iim << md5.left(15) << DigestState::None;
    // An empty block is still hashed, and matches the MD5 of no bytes.
    QTest::newRow("empty block") << QByteArray() << QCryptographicHash::hash(QByteArray(), QCryptographicHash::Md5)
                                 << DigestState::Matches;
}

void TestIimImport::compareDigest() {
    QFETCH(QByteArray, iim);
    QFETCH(QByteArray, stored);
    QFETCH(DigestState, expected);
    QCOMPARE(IimImport::CompareDigest(iim, stored), expected);
}

// Each row names a test photo, the digest state its IIM and digest resources should give, and one
// field with the text the merge should leave there.
void TestIimImport::photosWrittenByExiftool_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<DigestState>("digest");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("expected");

    const QString stale = QStringLiteral("iim-stale-digest.jpg");
    QTest::newRow("stale: subject code") << stale << DigestState::Differs << int(FieldId::kSubjectCode) << "01000000";
    QTest::newRow("stale: genre") << stale << DigestState::Differs << int(FieldId::kIntellectualGenre) << "A Genre";
    QTest::newRow("stale: headline") << stale << DigestState::Differs << int(FieldId::kHeadline) << "IIM headline";
    // The city is present only in the XMP, so a differing digest leaves it as the XMP has it.
    QTest::newRow("stale: XMP only") << stale << DigestState::Differs << int(FieldId::kCity) << "XMP city";

    const QString declared = QStringLiteral("iim-latin1-declared.jpg");
    QTest::newRow("ESC - A: headline") << declared << DigestState::None << int(FieldId::kHeadline)
                                       << QStringLiteral("l'Affiche pr\u00E9sentait");
    QTest::newRow("ESC - A: city") << declared << DigestState::None << int(FieldId::kCity)
                                   << QStringLiteral("Z\u00FCrich");

    const QString unstated = QStringLiteral("iim-latin1-unstated.jpg");
    QTest::newRow("no 1:90: headline") << unstated << DigestState::None << int(FieldId::kHeadline)
                                       << QStringLiteral("l'Affiche pr\u00E9sentait");
    QTest::newRow("no 1:90: caption") << unstated << DigestState::None << int(FieldId::kCaption)
                                      << QStringLiteral("C\u2019est l\u2019\u00E9t\u00E9");
    QTest::newRow("no 1:90: keywords") << unstated << DigestState::None << int(FieldId::kKeywords)
                                       << QStringLiteral("caf\u00E9, cr\u00E8me");
}

void TestIimImport::photosWrittenByExiftool() {
    QFETCH(QString, file);
    QFETCH(DigestState, digest);
    QFETCH(int, fieldId);
    QFETCH(QString, expected);

    // The photos lie under the test data directory given by a build macro, in xmp/photos.
    const JpegParts parts = ReadJpeg(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/") + file);
    // An empty IIM means the file could not be read or holds no 0x0404 resource; the file name is
    // printed to tell which photo failed.
    QVERIFY2(!parts.iim.isEmpty(), qPrintable(file));
    QCOMPARE(IimImport::CompareDigest(parts.iim, parts.digest), digest);
    XMPMetaWrapper wrapper;
    // A photo without XMP merges into an empty wrapper.
    if (!parts.xmp.isEmpty()) QVERIFY(wrapper.ParseFrom(parts.xmp.constData(), size_t(parts.xmp.size())));
    QVERIFY(IimImport::MergeInto(wrapper.Meta(), parts.iim, digest) > 0);
    QCOMPARE(Field(wrapper, fieldId), expected);
}

// QTEST_GUILESS_MAIN runs every slot without creating a GUI application. The moc include compiles
// the meta-object code for a QObject class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIimImport)
#include "tst_iimimport.moc"
