/*
 * Tests PresetRecord, which holds a preset's field texts, choice positions and structure entries
 * and moves them to and from XMP through XMPMetaFile and XMPMetaWrapper. One group saves records
 * and loads them back to prove nothing changes. Another writes raw values that skip the record's
 * rules, to check what loading does with them: line break conversion, the country code rule, cuts
 * to length limits, whole list items and exact choice matches. Other tests apply a preset to a
 * photo's XMP in the Replace and Fill modes, and check validation, the size limit, unreadable
 * files and packets from other tools. All files go into one temporary directory, and tests reuse
 * names such as "round.xmp", so a later test overwrites an earlier file.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "support/CapturedStandardError.h"
#include "support/TestFiles.h"
#include "xmp/PresetRecord.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaFile.h"

namespace {

using FieldId::kCaption;
using FieldId::kCountryCode;
using FieldId::kKeywords;
using FieldId::kPersonShown;
using FieldId::kPresetName;
// Shorter local names for catalogue ids whose own names are long, used next to the imported ones
// above.
constexpr int kLocationCountryCode = FieldId::kTakenCountryCode;
constexpr int kSuppCat1 = FieldId::kSupplementalCategory1;
constexpr int kSuppCat2 = FieldId::kSupplementalCategory2;
constexpr int kSuppCat3 = FieldId::kSupplementalCategory3;
using FieldId::kUrgency;
constexpr int kModelRelease = FieldId::kModelReleaseStatus;
using FieldId::kLicensors;
using FieldId::kLocationShown;

// The vocabulary prefix that, joined to a code, makes a stored PLUS choice value; the choice tests
// also change its case and scheme to show that only an exact match loads.
const QString kPlus = QStringLiteral("http://ns.useplus.org/ldf/vocab/");

// A value that survives a save and a load unchanged in the field's own form.
QString SampleText(int fieldId) {
    // The checks run in order, and the first match wins. Country codes get "DEU" because three
    // capital letters pass the load rule unchanged. The preset name gets a plain ASCII text, since
    // validation refuses a name outside ASCII and the last line's text holds an en dash and "ü".
    // List fields get two items, for example "first 12, second 12" for index 12. Long fields get a
    // CRLF, because loading turns a bare LF into CRLF and a CRLF reads back as it was written.
    const int index = Catalogue::PropertyIndexOf(fieldId);
    const PropertyDescriptor* d = PropertyTable::Find(index);
    if (fieldId == kCountryCode || fieldId == kLocationCountryCode || fieldId == FieldId::kShownCountryCode)
        return QStringLiteral("DEU");
    if (fieldId == kPresetName) return QStringLiteral("Harbour series 7");
    // A list is a field whose inner value is a list, or an array that is neither a structure field
    // nor a single item; such a field is saved as items and read back joined with ", ".
    if (d && (d->innerIsList || (d->isArray && !d->isStructField && !d->singleItem)))
        return QStringLiteral("first %1, second %1").arg(index);
    if (Catalogue::LengthLimitOf(fieldId) >= 2000)
        return QStringLiteral("Line one of %1\r\nline two with ümlaut and 漢字").arg(index);
    return QStringLiteral("Value %1 – ü").arg(index);
}

// Every member of a kind filled; the choice members take the list's last entry.
StructuredEntry FullEntry(int kindId, int salt) {
    // Members come from both columns of the kind's section, so every member the form shows for the
    // kind gets a value.
    StructuredEntry entry;
    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    for (const FieldRow& member : kind.left + kind.right) {
        const int index = Catalogue::PropertyIndexOf(member.fieldId);
        if (member.controlKind == kControlChoice) {
            const ChoiceList& list = Catalogue::ChoiceListOf(member.fieldId);
            // The salt picks between the last two entries of the choice list: with four entries,
            // salt 2 takes position 3 (the last) and salt 1 or 3 takes position 2. Two entries
            // with neighbouring salts therefore hold different choices.
            entry[index] = list.at(list.size() - 1 - salt % 2).storedValue;
        } else if (member.fieldId == FieldId::kShownCountryCode) {
            // A three-letter code for odd salts and a two-letter code for even ones, so both
            // lengths of code are saved and loaded.
            entry[index] = salt % 2 ? QStringLiteral("FRA") : QStringLiteral("JP");
        } else {
            // The salt is appended so that entries made with different salts differ in every text
            // member.
            entry[index] = SampleText(member.fieldId) + QString::number(salt);
        }
    }
    return entry;
}

// The metadata of a photo as a camera and a raw converter leave it: values in some of the preset's
// fields, properties of namespaces a preset never writes, a caption in two languages, a structure
// entry and more supplemental categories than the form shows. (The toolkit makes the two items of
// an alternative of only "x-default" and one language the same text as it parses them, so the
// caption has three.)
const QByteArray kPhotoPacket = QByteArrayLiteral(
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
    "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/' xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
    " xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/'"
    " xmp:Rating='3' crs:Exposure2012='+0.50' photoshop:City='Hamburg'>"
    "<dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>boats</rdf:li></rdf:Bag></dc:subject>"
    "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>Boats leaving</rdf:li>"
    "<rdf:li xml:lang='de'>Boote laufen aus</rdf:li><rdf:li xml:lang='fr'>Bateaux</rdf:li></rdf:Alt></dc:description>"
    "<photoshop:SupplementalCategories><rdf:Bag><rdf:li>Ships</rdf:li><rdf:li></rdf:li><rdf:li>Sea</rdf:li>"
    "<rdf:li>Fourth</rdf:li></rdf:Bag></photoshop:SupplementalCategories>"
    "<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType='Resource'><Iptc4xmpExt:City>Bremen</Iptc4xmpExt:City>"
    "<Iptc4xmpExt:Sublocation>Old port</Iptc4xmpExt:Sublocation></rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>"
    "</rdf:Description></rdf:RDF></x:xmpmeta>");

// A preset that fills some fields the photo holds and some it does not.
PresetRecord PresetForPhotos() {
    // Chosen against kPhotoPacket: City and the caption are held by the photo, Headline is not,
    // and the supplemental categories hit a held item, an empty item and an item the preset leaves
    // alone.
    PresetRecord record;
    record.SetText(kPresetName, QStringLiteral("Harbour series"));
    record.SetText(FieldId::kCity, QStringLiteral("Paris"));
    record.SetText(FieldId::kHeadline, QStringLiteral("Sunrise"));
    record.SetText(kCaption, QStringLiteral("Ships at sea"));
    record.SetText(kKeywords, QStringLiteral("sea, dawn"));
    // Category 1 stays unset while 2 and 3 are set. In the photo, the second item is empty and the
    // third holds "Sea", which gives the Fill case one empty place and one held place to fill.
    record.SetText(kSuppCat2, QStringLiteral("Dawn"));
    record.SetText(kSuppCat3, QStringLiteral("Coast"));
    record.SetText(FieldId::kTakenCity, QStringLiteral("Le Havre"));
    record.SetChoicePosition(kUrgency, 2);
    // Two entries with one member each, unlike the photo's single Bremen entry, so a result that
    // mixes the photo's entry with the preset's shows up in the comparison.
    record.SetEntries(
        kLocationShown,
        {StructuredEntry{{Catalogue::PropertyIndexOf(FieldId::kShownCity), QStringLiteral("Lyon")}},
         StructuredEntry{{Catalogue::PropertyIndexOf(FieldId::kShownCountryCode), QStringLiteral("FR")}}});
    // A fresh record on each call, so a test that applies it twice starts from the same values
    // each time.
    return record;
}

}  // namespace

class TestPresetRecord : public QObject {
    Q_OBJECT

private:
    // One directory for the whole test object; all tests write into it by file name.
    QTemporaryDir dir_;
    QString PathFor(const QString& name) const { return dir_.filePath(name); }

    // Saves the record and loads the file into a fresh record.
    PresetRecord RoundTrip(const PresetRecord& record, const QString& name = QStringLiteral("round.xmp")) {
        XMPMetaFile document;
        // The result is kept in a local variable because QVERIFY returns from the function it is
        // in, and RoundTrip has to return a record.
        const bool written = record.WriteToFile(document, PathFor(name)).ok();
        // The lambda gives QVERIFY a void function to return from: a failure is still recorded,
        // and RoundTrip goes on to return whatever it loaded.
        [&] { QVERIFY(written); }();
        // A new record and a new document for the load, so nothing the writer still holds can hide
        // a value that the file lost.
        PresetRecord loaded;
        XMPMetaFile reader;
        const bool read = loaded.FillFromFile(reader, PathFor(name));
        [&] { QVERIFY(read); }();
        return loaded;
    }

    // Writes raw values through the document, bypassing the record's rules, for the loading tests.
    template <typename Fill>
    QString WriteRaw(const QString& name, Fill fill) {
        XMPMetaFile document;
        // The callback sets values on the document itself, so over-long texts, bad country codes
        // and odd choice values reach the file as given.
        fill(document);
        const QString path = PathFor(name);
        // The same lambda wrapper as in RoundTrip, for a function that returns the path.
        [&] { QVERIFY(document.Save(path)); }();
        return path;
    }

private slots:
    // Every test writes into this directory, so the run stops here if it could not be made.
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // One row for each form row except edit buttons, which open structure kinds and have their own
    // test. The row is named by its hex id and label, for example "0x1a Caption".
    void everyTextAndChoiceFieldRoundTrips_data() {
        QTest::addColumn<int>("fieldId");
        QTest::addColumn<int>("kind");
        for (const FlatRow& row : Catalogue::FormRows()) {
            if (row.controlKind == kControlEditButton) continue;
            QTest::addRow("0x%x %s", row.fieldId, qPrintable(Catalogue::LabelOf(row.fieldId)))
                << row.fieldId << row.controlKind;
        }
    }
    // Each choice position from 1 up to the last one is saved and loaded on its own. The record is
    // reused, so each pass overwrites the choice and the file from the pass before.
    void everyTextAndChoiceFieldRoundTrips() {
        QFETCH(int, fieldId);
        QFETCH(int, kind);
        PresetRecord record;
        if (kind == kControlChoice) {
            const ChoiceList& list = Catalogue::ChoiceListOf(fieldId);
            for (int position = 1; position < list.size(); ++position) {
                record.SetChoicePosition(fieldId, position);
                const PresetRecord loaded = RoundTrip(record);
                QCOMPARE(loaded.ChoicePosition(fieldId), position);
                // Comparing whole records also shows that the round trip added no value to any
                // other field.
                QCOMPARE(loaded, record);
            }
        } else {
            record.SetText(fieldId, SampleText(fieldId));
            const PresetRecord loaded = RoundTrip(record);
            QCOMPARE(loaded.Text(fieldId), SampleText(fieldId));
            // The loaded text must equal the sample itself, so any change by conversion or cutting
            // fails here.
            QCOMPARE(loaded, record);
        }
    }

    // One row for each structure kind between the first and the last kind id, named by its
    // caption.
    void everyStructureKindRoundTrips_data() {
        QTest::addColumn<int>("kindId");
        for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind)
            QTest::addRow("%s", qPrintable(Catalogue::StructureKind(kind).caption)) << kind;
    }
    void everyStructureKindRoundTrips() {
        QFETCH(int, kindId);
        const QVector<int> members = Catalogue::MemberIndexes(kindId);
        // Salts 1 and 2 give the choice members different positions and the text members different
        // suffixes, so two entries that were swapped or merged would fail the comparison.
        EntryList entries{FullEntry(kindId, 1), FullEntry(kindId, 2)};
        // An entry with only its last member: the items keep their order and nothing else appears.
        entries.append(StructuredEntry{{members.last(), FullEntry(kindId, 3).at(members.last())}});
        PresetRecord record;
        record.SetEntries(kindId, entries);
        const PresetRecord loaded = RoundTrip(record);
        QCOMPARE(loaded.Entries(kindId), entries);
        QCOMPARE(loaded, record);
    }

    // Fills every form row, structure kinds included, to check that the values of all fields can
    // share one file.
    void fullPresetRoundTrips() {
        PresetRecord record;
        for (const FlatRow& row : Catalogue::FormRows()) {
            // Choices are set to position 2; structure kinds get two full entries.
            if (row.controlKind == kControlText) record.SetText(row.fieldId, SampleText(row.fieldId));
            if (row.controlKind == kControlChoice) record.SetChoicePosition(row.fieldId, 2);
            if (row.controlKind == kControlEditButton)
                record.SetEntries(row.fieldId, {FullEntry(row.fieldId, 1), FullEntry(row.fieldId, 2)});
        }
        const PresetRecord loaded = RoundTrip(record);
        QCOMPARE(loaded, record);
        // The second save of what was loaded writes the same bytes.
        const PresetRecord again = RoundTrip(loaded, QStringLiteral("again.xmp"));
        QCOMPARE(again, record);
        QCOMPARE(ReadFile(PathFor(QStringLiteral("again.xmp"))), ReadFile(PathFor(QStringLiteral("round.xmp"))));
    }

    // The rules: a bare LF becomes CRLF, an existing CRLF stays, one trailing CR is dropped and a
    // CR inside the text stays. Traced on the last row, "a\r\nb\nc\r" keeps its CRLF, turns "\n"
    // into "\r\n" and loses the final "\r", giving "a\r\nb\r\nc".
    void convertLineBreaks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no break") << "plain"
                                  << "plain";
        QTest::newRow("bare LF") << "a\nb"
                                 << "a\r\nb";
        QTest::newRow("CRLF kept") << "a\r\nb"
                                   << "a\r\nb";
        QTest::newRow("leading LF") << "\nb"
                                    << "\r\nb";
        QTest::newRow("two LFs") << "a\n\nb"
                                 << "a\r\n\r\nb";
        QTest::newRow("trailing LF") << "a\n"
                                     << "a\r\n";
        QTest::newRow("trailing CR dropped") << "a\r"
                                             << "a";
        QTest::newRow("only one trailing CR dropped") << "a\r\r"
                                                      << "a\r";
        QTest::newRow("inner bare CR kept") << "a\rb"
                                            << "a\rb";
        QTest::newRow("mixed") << "a\r\nb\nc\r"
                               << "a\r\nb\r\nc";
    }
    // A static function, so the rule is tested without a file.
    void convertLineBreaks() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PresetRecord::ConvertLineBreaks(text), expected);
    }

    // A code of exactly two or three ASCII letters is loaded in capitals, so "deu" becomes "DEU".
    // Anything else becomes empty: a wrong length, a space, a digit or a letter above 0x7F.
    // Nothing is trimmed either, so "DE\r\n" is refused rather than cut back to "DE".
    void countryCodeLoadRule_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("upper") << "DEU"
                               << "DEU";
        QTest::newRow("lower") << "deu"
                               << "DEU";
        QTest::newRow("two letters") << "jp"
                                     << "JP";
        QTest::newRow("five letters") << "ABCDE" << QString();
        QTest::newRow("four letters") << "DEUX" << QString();
        QTest::newRow("space") << "D U" << QString();
        QTest::newRow("digit") << "D1" << QString();
        QTest::newRow("letter above 0x7F") << QStringLiteral("DÜ") << QString();
        QTest::newRow("line break") << "DE\r\n" << QString();
    }
    void countryCodeLoadRule() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PresetRecord::CountryCodeLoadRule(text), expected);
    }

    // The load rule applies to the form's two country codes and to no other field, so a loaded
    // code there always passes the typing rule again. Location Shown's code keeps what the file
    // holds (region codes such as "R22", letters as written), cut to its limit like any member.
    void countryCodesOnLoad() {
        const int shownCode = Catalogue::PropertyIndexOf(FieldId::kShownCountryCode);
        const int shownCity = Catalogue::PropertyIndexOf(FieldId::kShownCity);
        // Three flat values and three Location Shown entries are written raw, so the file holds
        // texts that the form would refuse.
        const QString path = WriteRaw(QStringLiteral("codes.xmp"), [=](XMPMetaFile& d) {
            d.SetValue(31, QStringLiteral("fra"));
            d.SetValue(38, QStringLiteral("Spain"));
            d.SetValue(30, QStringLiteral("fra"));
            d.SetStructEntries({{{shownCode, QStringLiteral("R22")}, {shownCity, QStringLiteral("Vik")}},
                                {{shownCode, QStringLiteral("r22x")}},
                                {{shownCode, QStringLiteral("isl")}}});
        });
        XMPMetaFile document;
        PresetRecord record;
        QVERIFY(record.FillFromFile(document, path));
        // The load rule turned "fra" into capitals here, while the plain country field below keeps
        // the same letters as written.
        QCOMPARE(record.Text(kCountryCode), QStringLiteral("FRA"));
        QCOMPARE(record.Text(kLocationCountryCode), QString());
        QCOMPARE(record.Text(FieldId::kCountry), QStringLiteral("fra"));
        // The second entry's "r22x" is cut to "r22", which is the member's limit, and keeps its
        // small letters; "isl" is not put into capitals either, so the load rule did not reach
        // this member.
        const EntryList expected{{{shownCode, QStringLiteral("R22")}, {shownCity, QStringLiteral("Vik")}},
                                 {{shownCode, QStringLiteral("r22")}},
                                 {{shownCode, QStringLiteral("isl")}}};
        QCOMPARE(record.Entries(kLocationShown), expected);
        // Only the cut member is reported; its name is made of the kind's caption, " / " and the
        // member's label.
        QCOMPARE(record.ShortenedFields(), QStringList{QStringLiteral("Location Shown / Country ISO - Code")});
    }

    void cutsOnLoad() {
        const QString longCaption(2100, u'c');
        // 150 characters against the preset name's limit of 100.
        const QString longName(150, u'n');
        // Text fields are cut after the conversion, so the cut can fall between CR and LF.
        const QString captionWithBreak = QString(1999, u'a') + QStringLiteral("\nbbb");
        // Members are cut before it: 99 letters, a line feed and two more letters keep the line feed.
        const QString memberWithBreak = QString(99, u'x') + QStringLiteral("\nyy");
        // 1999 letters and one emoji, which is two UTF-16 units, make 2001 units. A cut at 2000
        // would leave the first half of the pair, so that half goes too.
        const QString emoji = QString(1999, u'e') + QStringLiteral("😀");
        const QString path = WriteRaw(QStringLiteral("long.xmp"), [&](XMPMetaFile& d) {
            d.SetValue(9, longCaption);
            d.SetValue(7, longName);
            d.SetValue(50, captionWithBreak);
            d.SetValue(21, emoji);
            // Two members of one Location Shown entry; the second holds 300 letters against a
            // limit of 100.
            d.SetStructEntries({StructuredEntry{{42, memberWithBreak}, {41, QString(300, u's')}}});
        });
        XMPMetaFile document;
        PresetRecord record;
        QVERIFY(record.FillFromFile(document, path));
        QCOMPARE(record.Text(kCaption), QString(2000, u'c'));
        QCOMPARE(record.Text(kPresetName), QString(100, u'n'));
        // A trailing CR is normally dropped during conversion, but here the cut comes after the
        // conversion, so the CR left at position 2000 stays.
        QCOMPARE(record.Text(FieldId::kInstructions), QString(1999, u'a') + QStringLiteral("\r"));
        // Half a surrogate pair is never kept.
        QCOMPARE(record.Text(FieldId::kCopyrightNotice), QString(1999, u'e'));
        const EntryList shown = record.Entries(kLocationShown);
        QCOMPARE(shown.size(), 1);
        // 99 letters and the line feed survive the cut to 100; the conversion afterwards makes
        // them 101 characters, one more than the limit.
        QCOMPARE(shown.first().at(42), QString(99, u'x') + QStringLiteral("\r\n"));
        QCOMPARE(shown.first().at(41), QString(100, u's'));
    }

    // A cut keeps only whole items and never returns a trailing separator. Traced on "alpha, beta,
    // gamma" with limit 15: "alpha, beta" is 11 characters, and adding ", gamma" would make 18, so
    // the last item goes. A first item longer than the limit leaves nothing, and a limit of 0 cuts
    // nothing.
    void cutListToLength_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fits") << "alpha, beta" << 11 << "alpha, beta";
        QTest::newRow("limit inside the last item") << "alpha, beta, gamma" << 15 << "alpha, beta";
        QTest::newRow("limit on the comma") << "alpha, beta, gamma" << 11 << "alpha, beta";
        QTest::newRow("limit on the space after it") << "alpha, beta, gamma" << 12 << "alpha, beta";
        QTest::newRow("first item too long") << "alphabet, beta" << 5 << "";
        QTest::newRow("one item too long") << "alphabet" << 5 << "";
        QTest::newRow("no limit") << "alpha, beta" << 0 << "alpha, beta";
    }

    void cutListToLength() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        // QTEST compares the result with the current row's "kept" column.
        QTEST(PresetRecord::CutListToLength(text, limit), "kept");
    }

    // A photo manager's sidecar with lists longer than the form takes: each list keeps the whole
    // items that fit, and the record names every field that lost something.
    void listsKeepWholeItemsOnLoad() {
        XMPMetaFile document;
        PresetRecord record;
        // The data file holds lists longer than the form accepts, in a top-level field and in a
        // list member of a structure.
        QVERIFY(record.FillFromFile(document, QStringLiteral(CAPTORIA_TEST_DATA "/xmp/long-lists.xmp")));
        const QString keywords = record.Text(kKeywords);
        QVERIFY2(keywords.endsWith(QLatin1String(", Strokkur geyser, volcanic")), qPrintable(keywords));
        // 375 is the keywords' limit, measured on the items joined with ", ".
        QVERIFY(keywords.size() <= 375);
        QCOMPARE(record.Text(kPersonShown), QStringLiteral("Ann Example, Bob Example, Carla Example, Dirk Example, "
                                                           "Eva Example, Finn Example, Greta Example, Hannes Example, "
                                                           "Ines Example, Jon Example"));
        const int locationId = Catalogue::PropertyIndexOf(FieldId::kShownLocationId);
        QCOMPARE(record.Entries(kLocationShown).first().at(locationId),
                 QStringLiteral("https://example.com/places/01, https://example.com/places/02, "
                                "https://example.com/places/03"));
        QCOMPARE(record.Text(FieldId::kCity), QStringLiteral("Höfn"));
        // A field is listed once for each field cut, in this order, and structure members carry
        // their kind's caption.
        QCOMPARE(record.ShortenedFields(), (QStringList{"Keywords", "Person shown", "Location Shown / Location ID"}));

        // A load that fits forgets what an earlier one cut.
        const QString path =
            WriteRaw(QStringLiteral("short.xmp"), [](XMPMetaFile& d) { d.SetValue(14, QStringLiteral("one, two")); });
        // The same record and the same document are loaded again, so the reset comes from
        // FillFromFile itself and not from a new object.
        QVERIFY(record.FillFromFile(document, path));
        QCOMPARE(record.ShortenedFields(), QStringList());
    }

    // Items as the saved file holds them: a top-level list, the Location ID of Location Created
    // (a list inside a structure), or a list member of the first entry of a kind.
    static QStringList SavedItems(const QString& path, int propertyIndex, int kindId = 0) {
        XMPMetaFile document;
        QStringList items;
        if (!document.Load(path)) return {QStringLiteral("(unreadable)")};
        if (kindId == 0) {
            // Property indexes here are the wrapper's top-level properties; a single-valued
            // property read this way gives one item.
            document.Wrapper().GetListItems(propertyIndex, items);
            return items;
        }
        EntryList entries;
        QVector<EntryItems> entryItems;
        // entryItems holds one map for each entry, from a member's property index to the items
        // that member holds; only the first entry is looked at.
        if (!document.Wrapper().GetStructEntries(Catalogue::MemberIndexes(kindId), entries, &entryItems)) return {};
        const auto found = entryItems.first().find(propertyIndex);
        return found == entryItems.first().end() ? QStringList() : found->second;
    }

    // Items that hold a comma ("Washington, D.C.", "Smith, John") are saved as they were loaded
    // while their field's text is the one loaded; only a changed text is split at its commas. A
    // record built afresh from the same values (as the window builds one on Save) keeps them too.
    void listItemsWithCommasSurviveASave_data() {
        // Every row except "keywords" leaves the loaded keywords text as it was, so the items
        // containing commas must be saved whole.
        QTest::addColumn<QString>("change");  // what is done to the loaded record before saving
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("another field changed") << "city" << QStringList{"Washington, D.C.", "Paris"};
        QTest::newRow("record built afresh") << "afresh" << QStringList{"Washington, D.C.", "Paris"};
        QTest::newRow("changed and changed back") << "back" << QStringList{"Washington, D.C.", "Paris"};
        QTest::newRow("list changed: split at its commas") << "keywords" << QStringList{"Washington", "D.C.", "Rome"};
    }
    void listItemsWithCommasSurviveASave() {
        QFETCH(QString, change);
        XMPMetaFile document;
        PresetRecord loaded;
        QVERIFY(loaded.FillFromFile(document, QStringLiteral(CAPTORIA_TEST_DATA "/xmp/comma-items.xmp")));
        // The loaded text joins the items with ", ", so "Washington, D.C." can no longer be told
        // apart from two items by the text alone.
        QCOMPARE(loaded.Text(kKeywords), QStringLiteral("Washington, D.C., Paris"));
        QCOMPARE(loaded.FieldsWithCommaItems(),
                 (QStringList{"Keywords", "Person shown", "Location ID", "Artwork or Object / Creator"}));

        // A copy, so the loaded record stays available for the afresh rebuild and for the
        // comparisons at the end.
        PresetRecord record = loaded;
        if (change == QLatin1String("city")) {
            record.SetText(FieldId::kCity, QStringLiteral("Paris"));
        } else if (change == QLatin1String("afresh")) {
            // Rebuilds the record from the loaded values field by field and skips choices.
            // KeepLoadedItems then gives the new record the loaded record's items; the row expects
            // them to be saved whole after that.
            record = PresetRecord();
            for (const FieldInfo& row : Catalogue::FormFields()) {
                if (row.controlKind == kControlEditButton)
                    record.SetEntries(row.fieldId, loaded.Entries(row.fieldId));
                else if (row.controlKind != kControlChoice)
                    record.SetText(row.fieldId, loaded.Text(row.fieldId));
            }
            record.KeepLoadedItems(loaded);
        } else if (change == QLatin1String("back")) {
            // The text is changed and then set back to the loaded one, so the decision depends on
            // the current text and not on whether the field was ever edited.
            record.SetText(kKeywords, QStringLiteral("Washington"));
            record.SetText(kKeywords, loaded.Text(kKeywords));
        } else {
            // Only this row changes the keywords; the new text is split at every comma,
            // "Washington, D.C." included.
            record.SetText(kKeywords, QStringLiteral("Washington, D.C., Rome"));
        }
        // Validation runs on the same document as the write, in the order a save from the window
        // uses.
        QVERIFY(record.ValidateBeforeSave(document).ok());
        const QString path = PathFor(QStringLiteral("commas.xmp"));
        QVERIFY(record.WriteToFile(document, path).ok());

        QTEST(SavedItems(path, 14), "keywords");
        // The person field is changed in no row, so its items that hold commas must survive every
        // case.
        QCOMPARE(SavedItems(path, 15), (QStringList{"Smith, John", "Doe, Jane"}));
        // A comma without a following space also stays inside the single item.
        QCOMPARE(SavedItems(path, Catalogue::PropertyIndexOf(FieldId::kTakenLocationId)), QStringList{"urn:loc:1,2"});
        QCOMPARE(SavedItems(path, Catalogue::PropertyIndexOf(FieldId::kArtworkCreator), FieldId::kArtworkOrObject),
                 QStringList{"Rembrandt, Harmenszoon van Rijn"});
        // What the check of a file on disk (cart, export) sees is what a save of it writes.
        QVERIFY(PresetRecord::CheckPresetFile(path).ok());
        // The other fields of Location Created share its structure with the Location ID.
        PresetRecord again;
        // A fresh load of the saved file brings back the city next to the Location ID, and the
        // artwork entries as they were loaded.
        QVERIFY(again.FillFromFile(document, path));
        QCOMPARE(again.Text(FieldId::kTakenCity), QStringLiteral("Amsterdam"));
        QCOMPARE(again.Text(FieldId::kTakenLocationId), QStringLiteral("urn:loc:1,2"));
        QCOMPARE(again.Entries(FieldId::kArtworkOrObject), loaded.Entries(FieldId::kArtworkOrObject));
    }

    // A list over its limit keeps whole items, never the part of an item before its comma.
    void cutKeepsWholeItemsThatHoldCommas() {
        // The limit falls after "Smith," of the second item.
        const QString first(Catalogue::LengthLimitOf(kPersonShown) - 10, u'a');
        const QString path = WriteRaw(QStringLiteral("cut-commas.xmp"), [&](XMPMetaFile& d) {
            // The items are set through the wrapper, so the file holds two items and one of them
            // contains a comma. With L as the limit, the first item takes L-10 characters and the
            // separator 2 more; the second item, 27 characters long, would end at L+19.
            d.Wrapper().SetListItems(15, {first, QStringLiteral("Smith, ") + QString(20, u'j')});
        });
        XMPMetaFile document;
        PresetRecord record;
        QVERIFY(record.FillFromFile(document, path));
        // The item "Smith, jjj…" is dropped whole rather than cut back to "Smith".
        QCOMPARE(record.Text(kPersonShown), first);
        QCOMPARE(record.ShortenedFields(), QStringList{"Person shown"});
        // Empty because the only item with a comma was cut; nothing that was kept needs to stay
        // whole.
        QCOMPARE(record.FieldsWithCommaItems(), QStringList());
    }

    // A choice loads only when the stored text equals a list value exactly; -1 means that no
    // position is chosen. Leading zeros, trailing spaces, display text, other casing and another
    // URL scheme all fail.
    void choiceLoadsOnExactMatchOnly_data() {
        QTest::addColumn<int>("fieldId");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("position");
        QTest::newRow("5 is Normal") << kUrgency << "5" << 5;
        QTest::newRow("8 is Low") << kUrgency << "8" << 8;
        QTest::newRow("9") << kUrgency << "9" << -1;
        QTest::newRow("05") << kUrgency << "05" << -1;
        QTest::newRow("display text") << kUrgency << "Normal" << -1;
        QTest::newRow("trailing space") << kUrgency << "5 " << -1;
        QTest::newRow("PLUS code") << kModelRelease << kPlus + "MR-UMR" << 3;
        QTest::newRow("PLUS code in lower case") << kModelRelease << kPlus + "mr-umr" << -1;
        QTest::newRow("PLUS code over https") << kModelRelease << "https://ns.useplus.org/ldf/vocab/MR-UMR" << -1;
    }
    void choiceLoadsOnExactMatchOnly() {
        QFETCH(int, fieldId);
        QFETCH(QString, stored);
        QFETCH(int, position);
        const int index = Catalogue::PropertyIndexOf(fieldId);
        // The value is written at the choice's own property index, bypassing the record, so values
        // the form would never store reach the file.
        const QString path = WriteRaw(QStringLiteral("choice.xmp"), [&](XMPMetaFile& d) { d.SetValue(index, stored); });
        XMPMetaFile document;
        PresetRecord record;
        QVERIFY(record.FillFromFile(document, path));
        QCOMPARE(record.ChoicePosition(fieldId), position);
        // An unmatched value is gone after the next save.
        if (position < 0) {
            // The record had nothing else, so after a save and load it is empty: an unmatched
            // value is not kept on the side and written back.
            const PresetRecord again = RoundTrip(record, QStringLiteral("choice-again.xmp"));
            QVERIFY(again.IsEmpty());
        }
    }

    // "items" is the number of array items the save writes: enough to reach the last filled
    // category, with empty items before it. "only 2" therefore writes an empty first item and "B",
    // and "1 and 3" writes "A", an empty item and "C".
    void supplementalCategoriesKeepTheirPlaces_data() {
        QTest::addColumn<QString>("s1");
        QTest::addColumn<QString>("s2");
        QTest::addColumn<QString>("s3");
        QTest::addColumn<int>("items");
        QTest::newRow("none") << ""
                              << ""
                              << "" << 0;
        QTest::newRow("only 1") << "A"
                                << ""
                                << "" << 1;
        QTest::newRow("only 2") << ""
                                << "B"
                                << "" << 2;
        QTest::newRow("only 3") << ""
                                << ""
                                << "C" << 3;
        QTest::newRow("1 and 3") << "A"
                                 << ""
                                 << "C" << 3;
        QTest::newRow("all") << "A"
                             << "B"
                             << "C" << 3;
    }
    void supplementalCategoriesKeepTheirPlaces() {
        QFETCH(QString, s1);
        QFETCH(QString, s2);
        QFETCH(QString, s3);
        QFETCH(int, items);
        PresetRecord record;
        record.SetText(kSuppCat1, s1);
        record.SetText(kSuppCat2, s2);
        record.SetText(kSuppCat3, s3);
        XMPMetaFile document;
        const QString path = PathFor(QStringLiteral("supp.xmp"));
        QVERIFY(record.WriteToFile(document, path));

        // Each category reads as present exactly when its item exists, even as an empty item.
        XMPMetaFile reader;
        QVERIFY(reader.Load(path));
        QString value;
        // The three item indexes are paired in order with s1, s2 and s3.
        const int itemIndexes[] = {53, 54, 55};
        const QString texts[] = {s1, s2, s3};
        for (int k = 0; k < 3; ++k) {
            // GetValue reports true exactly for the items that were written, including an empty
            // item before a filled one, and gives an empty value for any item that was not
            // written.
            QCOMPARE(reader.GetValue(itemIndexes[k], value), k < items);
            QCOMPARE(value, k < items ? texts[k] : QString());
        }

        PresetRecord loaded;
        XMPMetaFile again;
        QVERIFY(loaded.FillFromFile(again, path));
        // Equality after the load shows that an empty item reads back as an empty category and not
        // as a missing one that moves later categories forward.
        QCOMPARE(loaded, record);
    }

    // The photo's values are replaced field by field (a structure kind as a whole), or only its
    // empty fields are filled; nothing outside the preset's fields changes, and the preset's own
    // name never reaches a photo.
    void applyToPhoto_data() {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<int>("propertyIndex");
        QTest::addColumn<QString>("expected");
        // Adds two rows for each case, one for Replace and one for Fill. Traced for City: the
        // photo holds "Hamburg" and the preset "Paris", so Replace gives "Paris" and Fill keeps
        // "Hamburg".
        const auto both = [](const char* name, int index, const QString& replaced, const QString& filled) {
            QTest::addRow("replace: %s", name) << false << index << replaced;
            QTest::addRow("fill: %s", name) << true << index << filled;
        };
        both("City held", Catalogue::PropertyIndexOf(FieldId::kCity), "Paris", "Hamburg");
        // The photo has no headline, so both modes write the preset's.
        both("Headline empty", Catalogue::PropertyIndexOf(FieldId::kHeadline), "Sunrise", "Sunrise");
        both("caption held", Catalogue::PropertyIndexOf(kCaption), "Ships at sea", "Boats leaving");
        both("keywords: no merge of the lists", Catalogue::PropertyIndexOf(kKeywords), "sea, dawn", "harbour, boats");
        both("supplemental category 1 not in the preset", 53, "Ships", "Ships");
        both("supplemental category 2 empty in the photo", 54, "Dawn", "Dawn");
        both("supplemental category 3 held", 55, "Coast", "Sea");
        // The photo has no Location Created, so both modes write the preset's city there.
        both("field of a structure item", Catalogue::PropertyIndexOf(FieldId::kTakenCity), "Le Havre", "Le Havre");
        both("choice", Catalogue::PropertyIndexOf(kUrgency), "2", "2");
        // Both columns are empty because the name is never written to the photo.
        both("preset name", Catalogue::PropertyIndexOf(kPresetName), "", "");
    }
    void applyToPhoto() {
        QFETCH(bool, fill);
        QFETCH(int, propertyIndex);
        XMPMetaWrapper photo;
        // A fresh photo for each row, so one row's apply cannot leak into the next.
        QVERIFY(photo.ParseFrom(kPhotoPacket.constData(), kPhotoPacket.size()));
        PresetForPhotos().ApplyTo(photo, fill ? ApplyMode::Fill : ApplyMode::Replace);
        QString value;
        // If the property is missing, GetValue leaves value empty, which is what the preset name
        // rows expect.
        photo.GetValue(propertyIndex, value);
        QTEST(value, "expected");

        QByteArray packet;
        QVERIFY(photo.Serialize(packet));
        // Properties of namespaces the preset never writes must come through the apply unchanged.
        QVERIFY2(packet.contains("xmp:Rating=\"3\"") && packet.contains("crs:Exposure2012=\"+0.50\""), packet);
        // Items past the three of the form stay; an item the preset leaves empty keeps its place.
        XMPMetaWrapper reread;
        QVERIFY(reread.ParseFrom(packet.constData(), packet.size()));
        // The whole array is read, including the fourth item that lies past the form's three
        // categories.
        QCOMPARE(reread.ArrayTexts(53), fill ? (QStringList{"Ships", "Dawn", "Sea", "Fourth"})
                                             : (QStringList{"Ships", "Dawn", "Coast", "Fourth"}));
        // Another language of the caption stays; readers that ask for none read the new text.
        QVERIFY2(packet.contains("Boote laufen aus"), packet);
        QVERIFY2(packet.contains(fill ? "<rdf:li xml:lang=\"x-default\">Boats leaving"
                                      : "<rdf:li xml:lang=\"x-default\">Ships at sea"),
                 packet);
    }

    // A structure kind is one value: replaced as a whole (no entry or member of the photo's left
    // over), or kept whole when the photo has entries and the mode fills.
    void applyReplacesStructureKindsWhole() {
        // Each mode starts from a freshly parsed photo that holds one Location Shown entry.
        for (const ApplyMode mode : {ApplyMode::Replace, ApplyMode::Fill}) {
            XMPMetaWrapper photo;
            QVERIFY(photo.ParseFrom(kPhotoPacket.constData(), kPhotoPacket.size()));
            PresetForPhotos().ApplyTo(photo, mode);
            EntryList entries;
            QVERIFY(photo.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), entries));
            const int city = Catalogue::PropertyIndexOf(FieldId::kShownCity);
            const int sublocation = Catalogue::PropertyIndexOf(FieldId::kShownSublocation);
            if (mode == ApplyMode::Replace) {
                // Replace leaves exactly the preset's two entries; the photo's Bremen entry and
                // its sublocation are gone.
                QCOMPARE(entries, PresetForPhotos().Entries(kLocationShown));
            } else {
                // Fill keeps the photo's single entry with both its members, and none of the
                // preset's entries is added.
                QCOMPARE(entries, (EntryList{StructuredEntry{{sublocation, QStringLiteral("Old port")},
                                                             {city, QStringLiteral("Bremen")}}}));
            }
        }
        // A photo without the kind takes it in both modes.
        XMPMetaWrapper empty;
        // An empty photo with Fill mode; since every field is empty there, Replace would give the
        // same result.
        PresetForPhotos().ApplyTo(empty, ApplyMode::Fill);
        EntryList entries;
        QVERIFY(empty.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), entries));
        QCOMPARE(entries, PresetForPhotos().Entries(kLocationShown));
    }

    // Applying writes the forms a save writes: list items that hold a comma stay whole, in a list
    // field and in a list member of a structure, and a photo without metadata ends up with exactly
    // the properties the preset file holds, less its name.
    void applyWritesTheFormsOfASave() {
        XMPMetaFile document;
        PresetRecord loaded;
        QVERIFY(loaded.FillFromFile(document, QStringLiteral(CAPTORIA_TEST_DATA "/xmp/comma-items.xmp")));
        // A name is set so the test can show below that applying never writes it.
        loaded.SetText(kPresetName, QStringLiteral("Commas"));
        for (const ApplyMode mode : {ApplyMode::Replace, ApplyMode::Fill}) {
            XMPMetaWrapper photo;
            // A fresh empty photo in each mode, so Fill and Replace must both produce the same
            // properties.
            loaded.ApplyTo(photo, mode);
            QStringList items;
            QVERIFY(photo.GetListItems(Catalogue::PropertyIndexOf(kKeywords), items));
            QCOMPARE(items, (QStringList{"Washington, D.C.", "Paris"}));
            QVERIFY(photo.GetListItems(15, items));
            QCOMPARE(items, (QStringList{"Smith, John", "Doe, Jane"}));
            EntryList entries;
            QVector<EntryItems> entryItems;
            QVERIFY(photo.GetStructEntries(Catalogue::MemberIndexes(FieldId::kArtworkOrObject), entries, &entryItems));
            QCOMPARE(entryItems.first().at(Catalogue::PropertyIndexOf(FieldId::kArtworkCreator)),
                     QStringList{"Rembrandt, Harmenszoon van Rijn"});
            QString name;
            // GetValue reports false because the property is missing, not merely empty.
            QVERIFY(!photo.GetValue(Catalogue::PropertyIndexOf(kPresetName), name));

            // Read back as a preset, the photo holds the same values.
            QByteArray packet;
            QVERIFY(photo.Serialize(packet));
            const QString path = PathFor(QStringLiteral("applied.xmp"));
            // The serialized packet is written as a file so that it can be read the way any preset
            // file is read.
            WriteFile(path, packet);
            PresetRecord back;
            XMPMetaFile reader;
            QVERIFY(back.FillFromFile(reader, path));
            // The name is cleared only for this comparison, because the photo never gets it, and
            // then set again for the next mode.
            loaded.SetText(kPresetName, QString());
            QCOMPARE(back, loaded);
            loaded.SetText(kPresetName, QStringLiteral("Commas"));
        }
    }

    // Every field of a full preset, applied over a photo that holds other values everywhere, reads
    // back as the preset's (Replace) or as the photo's (Fill).
    void applyEveryField() {
        PresetRecord preset;
        PresetRecord other;
        for (const FlatRow& row : Catalogue::FormRows()) {
            // The preset name is skipped because it never reaches a photo and would make the
            // read-back differ.
            if (row.fieldId == kPresetName) continue;
            if (row.controlKind == kControlText) {
                preset.SetText(row.fieldId, SampleText(row.fieldId));
                // The country codes get "FRA", because a sample with " old" added, such as "DEU
                // old", would fail the load rule and read back empty.
                other.SetText(row.fieldId, row.fieldId == kCountryCode || row.fieldId == kLocationCountryCode
                                               ? QStringLiteral("FRA")
                                               : SampleText(row.fieldId) + QStringLiteral(" old"));
            }
            if (row.controlKind == kControlChoice) {
                preset.SetChoicePosition(row.fieldId, 2);
                // Every field differs between the two records: choices take positions 2 and 1, and
                // structure kinds have two entries against one.
                other.SetChoicePosition(row.fieldId, 1);
            }
            if (row.controlKind == kControlEditButton) {
                preset.SetEntries(row.fieldId, {FullEntry(row.fieldId, 1), FullEntry(row.fieldId, 2)});
                other.SetEntries(row.fieldId, {FullEntry(row.fieldId, 3)});
            }
        }
        for (const ApplyMode mode : {ApplyMode::Replace, ApplyMode::Fill}) {
            XMPMetaWrapper photo;
            // The photo first receives the other record, so that every field holds a value before
            // the preset is applied.
            other.ApplyTo(photo, ApplyMode::Replace);
            preset.ApplyTo(photo, mode);
            QByteArray packet;
            QVERIFY(photo.Serialize(packet));
            const QString path = PathFor(QStringLiteral("every.xmp"));
            WriteFile(path, packet);
            PresetRecord back;
            XMPMetaFile reader;
            QVERIFY(back.FillFromFile(reader, path));
            // With every field held, Fill changes nothing and leaves the other record, while
            // Replace leaves exactly the preset.
            QCOMPARE(back, mode == ApplyMode::Replace ? preset : other);
        }
    }

    void validateBeforeSave_data() {
        QTest::addColumn<int>("fieldId");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");

        // Distinct items joined by bare commas: each comma reads back as ", ".
        auto bareCommaList = [](int length, int items) {
            QStringList parts;
            for (int i = 0; i < items; ++i) parts.append(QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')));
            QString text = parts.join(u',');
            // Traced for 370 and 6 items: "k00,…,k05" is 23 characters, so 347 z are added. Read
            // back with ", ", the five commas add 5 characters, for 375 in total. Seven items add
            // 6 and make 376.
            parts.last() += QString(length - text.size(), u'z');
            return parts.join(u',');
        };
        const QString cutKeywords = Messages::CutOff(QStringLiteral("Keywords"));
        const QString ascii = Messages::UsAsciiSave(QStringLiteral("Preset Name"));

        QTest::newRow("empty name passes") << kPresetName << ""
                                           << "";
        QTest::newRow("ASCII name passes") << kPresetName << "Harbour ~ 7"
                                           << "";
        QTest::newRow("100-character name passes") << kPresetName << QString(100, u'n') << "";
        // The name must be printable ASCII: "~" passes, while "é", a tab and DEL are each refused
        // with the ASCII message.
        QTest::newRow("accented name") << kPresetName << QStringLiteral("Café") << ascii;
        QTest::newRow("tab in name") << kPresetName << "a\tb" << ascii;
        QTest::newRow("DEL in name") << kPresetName << QStringLiteral("a\x7F") << ascii;
        QTest::newRow("101-character name") << kPresetName << QString(101, u'n') << Messages::CutOff("Preset Name");
        QTest::newRow("370 keywords, 6 items: 375 joined") << kKeywords << bareCommaList(370, 6) << "";
        QTest::newRow("370 keywords, 7 items: 376 joined") << kKeywords << bareCommaList(370, 7) << cutKeywords;
        // The seven items already joined with ", " and then cut to 370 characters are 370
        // characters when read back, within the limit.
        QTest::newRow("370 keywords with spaces")
            << kKeywords << bareCommaList(370, 7).replace(",", ", ").left(370) << "";
        // "sky," repeated 100 times is 400 characters, but as one item repeated it collapses and
        // so passes the limit.
        QTest::newRow("duplicates collapse") << kKeywords << (QStringLiteral("sky,").repeated(100)) << "";
        // Two items of 150 characters read back as 151 with ", " and are refused; the model age
        // row below reads back as 150 and passes.
        QTest::newRow("person shown, bare commas")
            << kPersonShown << bareCommaList(150, 2) << Messages::CutOff(QStringLiteral("Person shown"));
        QTest::newRow("model age, bare commas") << FieldId::kModelAge << bareCommaList(149, 2) << "";
        // Fields outside the list are not checked here.
        QTest::newRow("long caption") << kCaption << QString(2500, u'c') << "";
        // A date member, checked in every entry of its kind, named with its kind.
        const QString notADate = Messages::NotADateSave(QStringLiteral("Artwork or Object / Date Created"));
        const int date = FieldId::kArtworkDateCreated;
        // Accepted: a year, a year and month, a full date, and a date with a time of hours and
        // minutes, optional seconds and fraction, and an optional zone of "Z" or ±hh:mm.
        for (const char* good :
             {"1642", "1642-07", "1642-07-14", "2026-12-14T09:30", "2026-12-14T09:30:15", "2026-12-14T09:30:15.25",
              "2026-12-14T09:30Z", "2026-12-14T09:30:15+01:00", "2024-02-29T23:59:59.999-05:30"})
            QTest::newRow(qPrintable(QStringLiteral("date %1").arg(good))) << date << good << "";
        // Refused: other separators and orders, months or days that do not exist (2025 is no leap
        // year while 2024 is), hour 24, a time without minutes, a zone that is short of digits, a
        // fraction point with no digits, and a zone after a date that has no time.
        for (const char* bad :
             {"14.12.2026", "14/12/2026", "2026-12-14 09:30", "2026-13", "2026-02-30", "2025-02-29", "2026-12-14T24:00",
              "2026-12-14T09", "2026-12-14T09:30+1", "2026-12-14T09:30:15.", "26-12-14", "about 1642", "1642-07-14Z"})
            QTest::newRow(qPrintable(QStringLiteral("date %1").arg(bad))) << date << bad << notADate;
    }
    void validateBeforeSave() {
        QFETCH(int, fieldId);
        QFETCH(QString, text);
        QFETCH(QString, message);
        PresetRecord record;
        // A value of 0 or more means that the field is a member of a structure kind, and its value
        // goes into an entry instead of a field text.
        const int kindId = Catalogue::KindOfMember(fieldId);
        if (kindId >= 0) {
            // The member in the second entry: the first holds a good date.
            const int index = Catalogue::PropertyIndexOf(fieldId);
            // Validation has to check the second entry as well as the first, and the failure names
            // the member's field id.
            record.SetEntries(kindId, {{{index, QStringLiteral("2026")}}, {{index, text}}});
        } else {
            record.SetText(fieldId, text);
        }
        XMPMetaFile document;
        const Outcome check = record.ValidateBeforeSave(document);
        QCOMPARE(check.ok(), message.isEmpty());
        // The message must match exactly, and an empty message is expected for every passing row.
        QCOMPARE(check.message, message);
        if (!check.ok()) QCOMPARE(check.fieldId, fieldId);
    }

    // A file that another program wrote with a date in another form is refused where the window
    // would refuse to save it: the cart and the export check files with this.
    void presetFileWithADateOfAnotherForm() {
        const int date = Catalogue::PropertyIndexOf(FieldId::kArtworkDateCreated);
        const QString path = WriteRaw(QStringLiteral("dated.xmp"), [&](XMPMetaFile& d) {
            // The date is written raw into one structure entry, in a form the window does not
            // accept.
            d.SetStructEntries({{{date, QStringLiteral("14.12.2026")}}});
        });
        // Static and given only a path, so the file is read and checked without any record held by
        // the caller.
        const Outcome check = PresetRecord::CheckPresetFile(path);
        QCOMPARE(check.problem, Outcome::Problem::NotADate);
        QCOMPARE(check.fieldId, FieldId::kArtworkDateCreated);
        QCOMPARE(check.message, Messages::NotADateSave(QStringLiteral("Artwork or Object / Date Created")));
    }

    void validateStopsAtFirstFailureCheckReportsAll() {
        PresetRecord record;
        // Two failing fields: a name outside ASCII, and a creator text of 151 characters with one
        // bare comma.
        record.SetText(kPresetName, QStringLiteral("Straße"));
        record.SetText(FieldId::kCreator, QString(75, u'a') + "," + QString(75, u'b'));
        XMPMetaFile document;
        // ValidateBeforeSave stops at the first failure, the name; CheckBeforeSave collects both
        // failures in form order, with the creator's cut second.
        const Outcome first = record.ValidateBeforeSave(document);
        QVERIFY(!first.ok());
        QCOMPARE(first.fieldId, kPresetName);
        const Outcomes all = record.CheckBeforeSave(document, false);
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(1).message, Messages::CutOff(QStringLiteral("Creator/Photographer")));
    }

    void writeRefusesEmptyPath() {
        PresetRecord record;
        record.SetText(kCaption, QStringLiteral("x"));
        XMPMetaFile document;
        // The empty path is refused, with no file name to write to.
        QVERIFY(!record.WriteToFile(document, QString()));
    }

    void oversizePresetIsRefusedAndWritesNothing() {
        const QString path = PathFor(QStringLiteral("big.xmp"));
        PresetRecord small;
        small.SetText(kCaption, QStringLiteral("small"));
        XMPMetaFile document;
        // A small file is saved first, so the test can show that a refused save leaves it as it
        // was.
        QVERIFY(small.WriteToFile(document, path));
        const QByteArray before = ReadFile(path);

        PresetRecord big;
        EntryList licensors;
        // 300 full entries with distinct salts, so no two of them are equal and the written preset
        // goes past kPresetSizeLimit.
        for (int i = 0; i < 300; ++i) licensors.append(FullEntry(kLicensors, i));
        big.SetEntries(kLicensors, licensors);
        const Outcome result = big.WriteToFile(document, path);
        QCOMPARE(result.problem, Outcome::Problem::TooLarge);
        // The outcome reports the size that the file would have had.
        QVERIFY(result.size > kPresetSizeLimit);
        // Identical bytes show that nothing was written, not even a cut or partial file.
        QCOMPARE(ReadFile(path), before);
    }

    void unreadableFileLeavesRecordUnchanged_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not XMP") << QByteArray("hello");
        QTest::newRow("broken XMP") << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF");
        QTest::newRow("empty") << QByteArray();
    }
    void unreadableFileLeavesRecordUnchanged() {
        QFETCH(QByteArray, content);
        const QString path = PathFor(QStringLiteral("bad.xmp"));
        // The bytes are written as given, including an empty file, without going through XMP.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        PresetRecord record;
        record.SetText(kCaption, QStringLiteral("kept"));
        const PresetRecord before = record;
        XMPMetaFile document;
        // A failed load leaves the record's earlier value in place, rather than clearing it before
        // the file has been read.
        QVERIFY(!record.FillFromFile(document, path));
        QCOMPARE(record, before);
        // A missing file behaves like an unreadable one.
        QVERIFY(!record.FillFromFile(document, PathFor(QStringLiteral("missing.xmp"))));
        QCOMPARE(record, before);
    }

    // A packet laid out as other tools write it: packet wrapper, attribute and element forms,
    // several description blocks, lists and a language alternative without "en-US".
    void loadsPacketOfAnotherTool() {
        // Starts with a byte order mark and a packet wrapper, and splits the properties over two
        // description blocks, one in attribute form and one in element form.
        const QByteArray packet =
            "\xEF\xBB\xBF<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "  <rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
            "    photoshop:City=\"Hamburg\" photoshop:Urgency=\"2\"/>\n"
            "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
            "   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>ship</rdf:li></rdf:Bag></dc:subject>\n"
            "   <dc:description><rdf:Alt>\n"
            "     <rdf:li xml:lang=\"x-default\">Default text</rdf:li>\n"
            "     <rdf:li xml:lang=\"de\">Deutscher Text</rdf:li>\n"
            "     <rdf:li xml:lang=\"en-GB\">British text\nsecond line</rdf:li>\n"
            "   </rdf:Alt></dc:description>\n"
            "  </rdf:Description>\n"
            " </rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?>";
        const QString path = PathFor(QStringLiteral("other.xmp"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(packet);
        file.close();
        XMPMetaFile document;
        PresetRecord record;
        QVERIFY(record.FillFromFile(document, path));
        QCOMPARE(record.Text(FieldId::kCity), QStringLiteral("Hamburg"));
        // The attribute value "2" matches the Urgency value stored for position 2.
        QCOMPARE(record.ChoicePosition(kUrgency), 2);
        // The bag's items are joined with ", " into one text.
        QCOMPARE(record.Text(kKeywords), QStringLiteral("harbour, ship"));
        // The caption read is the "en-GB" item and not x-default or "de"; its bare LF was turned
        // into CRLF.
        QCOMPARE(record.Text(kCaption), QStringLiteral("British text\r\nsecond line"));
    }

    // Properties in other forms read as no value, and the terminal hears nothing of the toolkit.
    void otherFormsLoadQuietly() {
        // Properties that the form reads as lists or structures appear here as simple attributes,
        // and Location Shown holds a plain text item instead of a structure.
        const QByteArray packet =
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
            " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\" "
            "xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
            " Iptc4xmpExt:PersonInImage=\"Ann\" photoshop:SupplementalCategories=\"s\" xmpRights:UsageTerms=\"u\""
            " Iptc4xmpExt:LocationCreated=\"x\" photoshop:City=\"Hamburg\">"
            "<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>"
            "</rdf:Description></rdf:RDF></x:xmpmeta>";
        const QString path = PathFor(QStringLiteral("forms.xmp"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(packet);
        file.close();

        // Standard error goes to a file while the preset is loaded, checked and saved again.
        CapturedStandardError captured;
        QVERIFY(captured.IsCapturing());
        XMPMetaFile document;
        PresetRecord record;
        // Results are stored and checked only after Take, so every call runs while standard error
        // is being captured.
        const bool loaded = record.FillFromFile(document, path);
        const Outcome check = PresetRecord::CheckPresetFile(path);
        const bool written = record.WriteToFile(document, PathFor(QStringLiteral("forms-again.xmp"))).ok();
        const QByteArray printed = captured.Take();

        QVERIFY(loaded);
        QVERIFY(check.ok());
        QVERIFY(written);
        QCOMPARE(record.Text(FieldId::kCity), QStringLiteral("Hamburg"));
        QCOMPARE(record.Text(kPersonShown), QString());
        QCOMPARE(record.Text(kSuppCat1), QString());
        // The plain text item gives no entry at all, rather than an entry with no members.
        QVERIFY(record.Entries(kLocationShown).isEmpty());
        // Nothing was printed during the load, the check or the save.
        QCOMPARE(printed, QByteArray());
    }

    void recordValueRules() {
        PresetRecord record;
        QVERIFY(record.IsEmpty());
        record.SetText(kCaption, QStringLiteral("x"));
        // Setting a text back to empty leaves the record empty, not holding an empty value.
        record.SetText(kCaption, QString());
        record.SetChoicePosition(kUrgency, 5);
        // Position 5 of the urgency list stores "5".
        QCOMPARE(record.ChoiceValue(kUrgency), QStringLiteral("5"));
        // -1 clears the choice, and the stored value becomes empty.
        record.SetChoicePosition(kUrgency, -1);
        QCOMPARE(record.ChoiceValue(kUrgency), QString());
        QVERIFY(record.IsEmpty());
        // An emptied record equals a default one, so an empty value does not count in the
        // comparison.
        QCOMPARE(record, PresetRecord());
        record.SetEntries(kLicensors, {FullEntry(kLicensors, 0)});
        QVERIFY(!record.IsEmpty());
        // Clear removes structure entries as well as texts.
        record.Clear();
        QVERIFY(record.Entries(kLicensors).isEmpty());
        QVERIFY(record.IsEmpty());
    }
};

// Builds a main function on QCoreApplication, because the tests need no widgets.
QTEST_GUILESS_MAIN(TestPresetRecord)
#include "tst_presetrecord.moc"
