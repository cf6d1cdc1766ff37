// Tests of XMPMetaWrapper: where every property index lands in XMP and how it reads back, the list
// and structure rules, and reading packets whose properties are not in the form we write.

#include <QtTest>

#include "catalogue/FieldCatalogue.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaWrapper.h"

namespace {

using FieldId::kLicensors;
using FieldId::kLocationShown;
// FieldId::kArtworkOrObject is used here as a structure kind. Catalogue::MemberIndexes(kArtwork)
// gives the member indexes of the artwork structure. unexpectedFormsReadAsNoValue tells kinds from
// plain indexes by comparing them with FieldId::kFirstKind.
constexpr int kArtwork = FieldId::kArtworkOrObject;

// A packet with every schema of the catalogue declared on one rdf:Description, around `body`.
QByteArray Packet(const QByteArray& body, const QByteArray& attributes = QByteArray()) {
    // The attributes go inside the rdf:Description start tag, after a space, so a row can give a
    // simple property as an attribute such as Iptc4xmpExt:PersonInImage="Ann". The body goes
    // between the start and end tags. Every prefix the test bodies use is declared here, so the
    // parser can resolve them.
    return QByteArrayLiteral(
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
               " xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\""
               " xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\""
               " xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\""
               " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\""
               " xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\" ") +
           attributes + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// When QVERIFY2 fails it returns from this helper only. QtTest records the failure, the calling
// test goes on, and the unparsed packet is printed as the message.
void Parse(XMPMetaWrapper& wrapper, const QByteArray& packet) {
    QVERIFY2(wrapper.ParseFrom(packet.constData(), size_t(packet.size())), packet.constData());
}

// When Serialize fails this warns and returns whatever bytes were left, so the comparisons that
// follow report the failure.
QByteArray Serialized(const XMPMetaWrapper& wrapper) {
    QByteArray bytes;
    if (!wrapper.Serialize(bytes)) qWarning("serialisation failed");
    return bytes;
}

// Writes through one wrapper, then reads from a second one parsed from the serialised packet, so
// every check covers the toolkit's serialiser and parser as well as our mapping.
struct Reread {
    // The wrapper each test writes into; Finish serialises it into packet.
    XMPMetaWrapper written;
    // Filled only by Finish, from the serialised bytes, so a value found here has passed through
    // both the serialiser and the parser.
    XMPMetaWrapper read;
    QByteArray packet;

    // Call it once, after the last write and before reading read or packet. A failed QVERIFY here
    // returns from Finish only.
    void Finish() {
        packet = Serialized(written);
        QVERIFY(read.ParseFrom(packet.constData(), size_t(packet.size())));
    }
};

// Ignores GetValue's result and relies on GetValue leaving the string empty when nothing is read,
// as indexesWithoutProperty checks. "No value" and empty text therefore look the same here; tests
// that must tell them apart call GetValue themselves.
QString Value(const XMPMetaWrapper& wrapper, int index) {
    QString value;
    wrapper.GetValue(index, value);
    return value;
}

}  // namespace

class TestXmpMetaWrapper : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs the slots in declaration order. Each name_data slot fills a table of rows, and
    // the matching slot runs once per row, reading the columns with QFETCH.
    void everyPropertyIndexRoundTrips_data();
    void everyPropertyIndexRoundTrips();
    void indexesWithoutProperty();

    void listNormalisation_data();
    void listNormalisation();
    void listSkipsItemsAlreadyInTheArray();

    void supplementalCategoriesKeepTheirPositions_data();
    void supplementalCategoriesKeepTheirPositions();

    void langAltChoice_data();
    void langAltChoice();
    void langAltWritesDefaultAndEnglish();
    void artworkTitleUsesDefaultItem();

    void structMemberLists_data();
    void structMemberLists();
    void everyStructureKindRoundTrips_data();
    void everyStructureKindRoundTrips();
    void entriesWithoutMembersAreDropped();
    void membersAreWrittenInIndexOrder();
    void emptyMembersAreStillWritten();
    void getStructEntriesLeavesListWhenNothingRead();
    void itemWithoutKnownFieldsYieldsNoEntry();
    void secondLocationCreatedIsIgnored();
    void singleStructureWhereArrayExpected();
    void structureListsInOtherForms_data();
    void structureListsInOtherForms();

    void unexpectedFormsReadAsNoValue_data();
    void unexpectedFormsReadAsNoValue();
    void writeIntoUnexpectedFormThrows();

    void lineBreaksInTextAreKept();
    void unpairedSurrogatesBecomeReplacementCharacters_data();
    void unpairedSurrogatesBecomeReplacementCharacters();
    void serialisationIsByteStable();
    void freshObjectWritesLikeAParsedOne_data();
    void freshObjectWritesLikeAParsedOne();
    void failedParseKeepsMetadata();
};

// One row per entry of PropertyTable::All(), labelled with its index and path, so each property
// added to the table gets a row without touching this test.
void TestXmpMetaWrapper::everyPropertyIndexRoundTrips_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    for (const auto& [index, d] : PropertyTable::All()) {
        // Top-level lists, other than single-item ones, and list members inside structures get a
        // comma, so the value splits into two items and reads back joined with ", ". For example,
        // a list at index 14 gets "v14 ä, v14 € 𝄞". All other properties, single-item ones
        // included, take the text whole.
        const bool list = (d.isArray && !d.isStructField && !d.singleItem) || d.innerIsList;
        // Non-ASCII text checks the UTF-16/UTF-8 conversion on both ways.
        const QString value =
            list ? QStringLiteral("v%1 ä, v%1 € 𝄞").arg(index) : QStringLiteral("v%1 ä € 𝄞").arg(index);
        // Rows are labelled with their index and path, so a failing row names the property
        // directly.
        QTest::addRow("%d %s", index, d.path.constData()) << index << value;
    }
}

void TestXmpMetaWrapper::everyPropertyIndexRoundTrips() {
    QFETCH(int, index);
    QFETCH(QString, value);
    Reread r;
    // A supplemental category lands at its position only when the ones before it exist.
    const PropertyDescriptor* d = PropertyTable::Find(index);
    // A single-item property needs the items before it to exist. The loop starts at index -
    // itemIndex + 1: with itemIndex 3 at index 55 it writes empty strings to 53 and 54, and with
    // itemIndex 1 it writes nothing.
    if (d->singleItem)
        for (int before = index - d->itemIndex + 1; before < index; ++before) r.written.SetValue(before, QString());
    r.written.SetValue(index, value);
    r.Finish();
    QString read;
    QVERIFY(r.read.GetValue(index, read));
    QCOMPARE(read, value);

    // The property sits where other programs look for it: schema prefix and local name appear.
    const QByteArray localName = d->isStructField ? d->fieldPrefix + ':' + d->fieldName : d->prefix + ':' + d->path;
    // Only the part before the first '/' is searched for, so a path reaching into nested elements
    // is checked by its outermost name. On failure the packet is printed.
    QVERIFY2(r.packet.contains(localName.split('/').first()), r.packet.constData());
}

void TestXmpMetaWrapper::indexesWithoutProperty() {
    XMPMetaWrapper wrapper;
    const QByteArray empty = Serialized(wrapper);
    // None of these indexes has a property: 0, gaps inside the range, and values beyond both ends.
    // SetValue ignores them. GetValue returns false and clears the string it was given, which held
    // "stale" on purpose.
    for (int index : {0, 8, 65, 66, 118, 1000, -1}) {
        wrapper.SetValue(index, QStringLiteral("x"));
        QString value = QStringLiteral("stale");
        QVERIFY(!wrapper.GetValue(index, value));
        QVERIFY(value.isEmpty());
    }
    // The packet equals the one from the untouched wrapper, so the ignored writes added nothing,
    // not even a namespace.
    QCOMPARE(Serialized(wrapper), empty);
}

// The rows show how SetValue splits text for top-level lists. It splits at commas, CR LF, LF and
// U+2028, trims only plain spaces, drops empty pieces and exact duplicates, and removes a lone CR.
// U+2029 does not split. For example, "a, b,,b\nc" gives a, b, empty, b, c; the empty piece and
// the second b are dropped, and it reads back as "a, b, c".
void TestXmpMetaWrapper::listNormalisation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("line break, duplicate") << QStringLiteral("sky, sea\r\nsky") << true << QStringLiteral("sky, sea");
    // Nothing survives trimming, so no item is written and GetValue returns false with an empty
    // value.
    QTest::newRow("only commas and spaces") << QStringLiteral(" , ,,  ,") << false << QString();
    QTest::newRow("empty piece and duplicate") << QStringLiteral("a, b,,b\nc") << true << QStringLiteral("a, b, c");
    QTest::newRow("line separator") << QStringLiteral("one\u2028two") << true << QStringLiteral("one, two");
    QTest::newRow("lone carriage return is dropped") << QStringLiteral("ab\rcd") << true << QStringLiteral("abcd");
    QTest::newRow("tabs are not trimmed") << QStringLiteral("\tx ,y") << true << QStringLiteral("\tx, y");
    QTest::newRow("no-break space is not trimmed")
        << QStringLiteral("a\u00A0, a") << true << QStringLiteral("a\u00A0, a");
    QTest::newRow("duplicates compare case-sensitively")
        << QStringLiteral("Sky, sky") << true << QStringLiteral("Sky, sky");
    QTest::newRow("other multi-byte text passes whole")
        << QStringLiteral("日本, €\u2029x") << true << QStringLiteral("日本, €\u2029x");
}

void TestXmpMetaWrapper::listNormalisation() {
    QFETCH(QString, text);
    QFETCH(bool, hasValue);
    QFETCH(QString, readBack);
    Reread r;
    r.written.SetValue(14, text);  // dc:subject, a bag
    r.written.SetValue(19, text);  // dc:creator, a seq
    r.Finish();
    // The bag and the seq follow the same splitting rules and read back alike.
    for (int index : {14, 19}) {
        QString value;
        QCOMPARE(r.read.GetValue(index, value), hasValue);
        QCOMPARE(value, readBack);
    }
    // When no item survives, the property is not created at all rather than left as an empty
    // array.
    if (!hasValue) QVERIFY(!r.packet.contains("dc:subject"));
}

// A second SetValue on a list adds only the items not already in it instead of replacing the
// array. After "a, b" and then "b, c" the bag holds a, b, c.
void TestXmpMetaWrapper::listSkipsItemsAlreadyInTheArray() {
    XMPMetaWrapper wrapper;
    wrapper.SetValue(14, QStringLiteral("a, b"));
    wrapper.SetValue(14, QStringLiteral("b, c"));
    QCOMPARE(Value(wrapper, 14), QStringLiteral("a, b, c"));
}

void TestXmpMetaWrapper::supplementalCategoriesKeepTheirPositions_data() {
    QTest::addColumn<QStringList>("written");  // values for 53, 54, 55; a null string is not written
    QTest::addColumn<QStringList>("read");     // "-" = no value
    QTest::newRow("all three") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"};
    // An empty string still creates its item, so B written to 54 stays in second place. 55 is
    // never written and reads as no value.
    QTest::newRow("empty first, B second") << QStringList{"", "B", QString()} << QStringList{"", "B", "-"};
    QTest::newRow("only the third") << QStringList{"", "", "C"} << QStringList{"", "", "C"};
    QTest::newRow("first only") << QStringList{"A", QString(), QString()} << QStringList{"A", "-", "-"};
}

void TestXmpMetaWrapper::supplementalCategoriesKeepTheirPositions() {
    QFETCH(QStringList, written);
    QFETCH(QStringList, read);
    Reread r;
    // Writes go in index order, 53 first. A null entry is skipped, so no item exists at that
    // position.
    for (int i = 0; i < 3; ++i)
        if (!written[i].isNull()) r.written.SetValue(53 + i, written[i]);
    r.Finish();
    for (int i = 0; i < 3; ++i) {
        QString value;
        const bool found = r.read.GetValue(53 + i, value);
        // A failed read maps to "-", so one QStringList comparison checks both whether a value was
        // found and its text.
        QCOMPARE(found ? value : QStringLiteral("-"), read[i]);
    }
}

// Each row is a language alternative of dc:description, read through index 9. The rows show the
// order of preference: an English item (en-GB or en-US here), then x-default, then the first item.
// Position in the array does not matter for the first two, as the en-US row shows.
void TestXmpMetaWrapper::langAltChoice_data() {
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("expected");
    QTest::newRow("x-default only") << QByteArray("<rdf:li xml:lang=\"x-default\">Default</rdf:li>")
                                    << QStringLiteral("Default");
    QTest::newRow("de and en-GB") << QByteArray(
                                         "<rdf:li xml:lang=\"de\">Deutsch</rdf:li>"
                                         "<rdf:li xml:lang=\"en-GB\">British</rdf:li>")
                                  << QStringLiteral("British");
    QTest::newRow("en-US before x-default") << QByteArray(
                                                   "<rdf:li xml:lang=\"x-default\">Default</rdf:li>"
                                                   "<rdf:li xml:lang=\"fr\">Français</rdf:li>"
                                                   "<rdf:li xml:lang=\"en-US\">American</rdf:li>")
                                            << QStringLiteral("American");
    QTest::newRow("x-default before other languages") << QByteArray(
                                                             "<rdf:li xml:lang=\"de\">Deutsch</rdf:li>"
                                                             "<rdf:li xml:lang=\"x-default\">Default</rdf:li>")
                                                      << QStringLiteral("Default");
    QTest::newRow("first item otherwise") << QByteArray(
                                                 "<rdf:li xml:lang=\"de\">Deutsch</rdf:li>"
                                                 "<rdf:li xml:lang=\"fr\">Français</rdf:li>")
                                          << QStringLiteral("Deutsch");
}

void TestXmpMetaWrapper::langAltChoice() {
    QFETCH(QByteArray, items);
    QFETCH(QString, expected);
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet("<dc:description><rdf:Alt>" + items + "</rdf:Alt></dc:description>"));
    QCOMPARE(Value(wrapper, 9), expected);
}

void TestXmpMetaWrapper::langAltWritesDefaultAndEnglish() {
    XMPMetaWrapper wrapper;
    // SetValue on a top-level language alternative writes two items with the same text, one with
    // x-default and one with en-US.
    wrapper.SetValue(21, QStringLiteral("© Ann"));
    const QByteArray packet = Serialized(wrapper);
    QVERIFY(packet.contains("<rdf:li xml:lang=\"x-default\">© Ann</rdf:li>"));
    QVERIFY(packet.contains("<rdf:li xml:lang=\"en-US\">© Ann</rdf:li>"));
}

void TestXmpMetaWrapper::artworkTitleUsesDefaultItem() {
    Reread r;
    // AOTitle, index 114, is a language alternative inside a structure. Unlike the top-level case
    // above, it is written with an x-default item only.
    r.written.SetStructEntries({{{114, QStringLiteral("Mona")}}});
    r.Finish();
    QVERIFY(r.packet.contains("<rdf:li xml:lang=\"x-default\">Mona</rdf:li>"));
    QVERIFY(!r.packet.contains("en-US"));

    // Read back from "x-default" even when an English item comes first.
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet("<Iptc4xmpExt:ArtworkOrObject><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
                          "<Iptc4xmpExt:AOTitle><rdf:Alt><rdf:li xml:lang=\"en-US\">English</rdf:li>"
                          "<rdf:li xml:lang=\"x-default\">Default</rdf:li></rdf:Alt></Iptc4xmpExt:AOTitle>"
                          "</rdf:li></rdf:Bag></Iptc4xmpExt:ArtworkOrObject>"));
    EntryList entries;
    // Inside a structure, x-default wins over an earlier en-US item. This is the reverse of the
    // top-level preference shown in langAltChoice.
    QVERIFY(wrapper.GetStructEntries(Catalogue::MemberIndexes(kArtwork), entries));
    QCOMPARE(entries.value(0).at(114), QStringLiteral("Default"));
}

// For a list member inside a structure, SetValue splits at commas only and trims spaces and tabs.
// It keeps empty pieces and duplicates, and a line feed stays as text. A final piece is dropped
// only when it was empty before trimming: "A," gives one item, while "A, " gives "A" and an empty
// item and reads back as "A, ".
void TestXmpMetaWrapper::structMemberLists_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");  // items joined with ", "
    QTest::addColumn<int>("items");
    QTest::newRow("two") << QStringLiteral("A, B") << QStringLiteral("A, B") << 2;
    QTest::newRow("empty middle piece kept") << QStringLiteral("A,,B") << QStringLiteral("A, , B") << 3;
    QTest::newRow("trailing comma") << QStringLiteral("A,") << QStringLiteral("A") << 1;
    QTest::newRow("trailing comma and space") << QStringLiteral("A, ") << QStringLiteral("A, ") << 2;
    QTest::newRow("spaces and tabs trimmed") << QStringLiteral(" \tA\t , B ") << QStringLiteral("A, B") << 2;
    QTest::newRow("duplicates kept") << QStringLiteral("A, A") << QStringLiteral("A, A") << 2;
    QTest::newRow("line feed is text here") << QStringLiteral("A\nB") << QStringLiteral("A\nB") << 1;
}

void TestXmpMetaWrapper::structMemberLists() {
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QFETCH(int, items);
    Reread r;
    r.written.SetStructEntries({{{108, text}}});  // artwork creator, a seq
    r.Finish();
    // An empty item may serialise as a self-closed tag, so both forms are counted. Only this
    // member has list items in the packet, so the count is its item count.
    QCOMPARE(r.packet.count("<rdf:li>") + r.packet.count("<rdf:li/>"), items);
    EntryList entries;
    QVERIFY(r.read.GetStructEntries(Catalogue::MemberIndexes(kArtwork), entries));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].at(108), readBack);
}

void TestXmpMetaWrapper::everyStructureKindRoundTrips_data() {
    QTest::addColumn<int>("kind");
    // One row per structure kind from kFirstKind to kLastKind, labelled in hex.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) QTest::addRow("0x%x", kind) << kind;
}

void TestXmpMetaWrapper::everyStructureKindRoundTrips() {
    QFETCH(int, kind);
    const QVector<int> members = Catalogue::MemberIndexes(kind);
    // Each kind in the range must have members; otherwise the round trip below would check
    // nothing.
    QVERIFY(!members.isEmpty());
    // Three entries: every member filled, one member only, every member again.
    EntryList list(3);
    for (int index : members) {
        const PropertyDescriptor* d = PropertyTable::Find(index);
        // List members get ", " so each value splits into two items and joins back to the same
        // text. Other members get a space, so their text stays one piece.
        const QString sep = d->innerIsList ? QStringLiteral(", ") : QStringLiteral(" ");
        list[0][index] = QStringLiteral("e1 %1%2ü").arg(index).arg(sep);
        list[2][index] = QStringLiteral("e3 %1%2€").arg(index).arg(sep);
    }
    // The middle entry sets only the last member. Members left unset must come back with no key,
    // and the three entries must keep their order.
    list[1][members.last()] = QStringLiteral("only");

    Reread r;
    r.written.SetStructEntries(list);
    r.Finish();
    // The list is pre-filled with a stale entry. A successful GetStructEntries replaces the whole
    // list, which the exact comparison below checks.
    EntryList read{{{1, QStringLiteral("stale")}}};
    QVERIFY(r.read.GetStructEntries(members, read));
    QCOMPARE(read, list);
}

void TestXmpMetaWrapper::entriesWithoutMembersAreDropped() {
    Reread r;
    // Empty entries write nothing, so the entry holding 78 becomes the first and only array item,
    // and the reader cannot see where it stood.
    r.written.SetStructEntries({StructuredEntry{}, {{78, QStringLiteral("Second")}}, StructuredEntry{}});
    r.Finish();
    QCOMPARE(r.packet.count("plus:LicensorName"), 1);
    EntryList entries;
    QVERIFY(r.read.GetStructEntries(Catalogue::MemberIndexes(kLicensors), entries));
    QCOMPARE(entries, (EntryList{{{78, QStringLiteral("Second")}}}));

    // A "Location Shown" entry with only City is item 1 with that one field.
    Reread city;
    // Member 42 is City of Location Shown, as the attribute checked below shows.
    city.written.SetStructEntries({{{42, QStringLiteral("Paris")}}});
    city.Finish();
    // A simple member is serialised as an attribute of its array item, not as a child element.
    QVERIFY(city.packet.contains("Iptc4xmpExt:City=\"Paris\""));
    QCOMPARE(city.packet.count("Iptc4xmpExt:"), 3);  // namespace declaration, the array, the field
}

void TestXmpMetaWrapper::membersAreWrittenInIndexOrder() {
    XMPMetaWrapper wrapper;
    // The members are given as 90, 89, 77. The packet must hold LicensorID, then LicensorEmail,
    // then LicensorURL, which is ascending index order.
    wrapper.SetStructEntries({{{90, QStringLiteral("https://example.com")},
                               {89, QStringLiteral("ann@example.com")},
                               {77, QStringLiteral("L1")}}});
    const QByteArray packet = Serialized(wrapper);
    const qsizetype id = packet.indexOf("LicensorID");
    const qsizetype email = packet.indexOf("LicensorEmail");
    const qsizetype url = packet.indexOf("LicensorURL");
    QVERIFY(id >= 0 && email > id && url > email);
}

void TestXmpMetaWrapper::emptyMembersAreStillWritten() {
    Reread r;
    // Three empty members of one artwork entry: a plain text (98), a list (108) and a language
    // alternative (114).
    r.written.SetStructEntries({{{98, QString()}, {108, QString()}, {114, QString()}}});
    r.Finish();
    // The plain and the language-alternative member exist, empty; the list member has no item.
    QVERIFY(r.packet.contains("Iptc4xmpExt:AOCopyrightNotice=\"\""));
    QVERIFY(r.packet.contains("AOTitle"));
    QVERIFY(!r.packet.contains("AOCreator"));
    QString value = QStringLiteral("stale");
    // GetValue reads a structure field by its index too. A member that is present but empty
    // returns true with empty text, which clears the "stale" string.
    QVERIFY(r.read.GetValue(98, value));
    QVERIFY(value.isEmpty());
}

void TestXmpMetaWrapper::getStructEntriesLeavesListWhenNothingRead() {
    XMPMetaWrapper wrapper;
    const EntryList before{{{42, QStringLiteral("kept")}}};
    EntryList list = before;
    // With nothing parsed or written, GetStructEntries returns false and leaves the list exactly
    // as it was.
    QVERIFY(!wrapper.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), list));
    QCOMPARE(list, before);
    // An empty index list also returns false, and the list stays as before after both calls.
    QVERIFY(!wrapper.GetStructEntries({}, list));
    QVERIFY(!wrapper.GetStructEntries({7, 9, 500}, list));  // no structure members among them
    QCOMPARE(list, before);
}

// The middle item holds only an unknown field, so it yields no entry. "Three" becomes the second
// entry instead of leaving an empty slot between.
void TestXmpMetaWrapper::itemWithoutKnownFieldsYieldsNoEntry() {
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet("<Iptc4xmpExt:LocationShown><rdf:Bag>"
                          "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City>One</Iptc4xmpExt:City></rdf:li>"
                          "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:Other>x</Iptc4xmpExt:Other></rdf:li>"
                          "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City>Three</Iptc4xmpExt:City></rdf:li>"
                          "</rdf:Bag></Iptc4xmpExt:LocationShown>"));
    EntryList entries;
    QVERIFY(wrapper.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), entries));
    QCOMPARE(entries, (EntryList{{{42, QStringLiteral("One")}}, {{42, QStringLiteral("Three")}}}));
}

void TestXmpMetaWrapper::secondLocationCreatedIsIgnored() {
    XMPMetaWrapper wrapper;
    // LocationCreated is read through plain indexes: City (35) and CountryCode (38) come from the
    // first item. The second item's WorldRegion, index 39, is not read even though the first item
    // has none.
    Parse(wrapper, Packet("<Iptc4xmpExt:LocationCreated><rdf:Bag>"
                          "<rdf:li Iptc4xmpExt:City=\"First\" Iptc4xmpExt:CountryCode=\"FRA\"/>"
                          "<rdf:li Iptc4xmpExt:City=\"Second\" Iptc4xmpExt:WorldRegion=\"Europe\"/>"
                          "</rdf:Bag></Iptc4xmpExt:LocationCreated>"));
    QCOMPARE(Value(wrapper, 35), QStringLiteral("First"));
    QCOMPARE(Value(wrapper, 38), QStringLiteral("FRA"));
    QString region;
    QVERIFY(!wrapper.GetValue(39, region));
}

void TestXmpMetaWrapper::singleStructureWhereArrayExpected() {
    // Some programs write LocationCreated as one structure rather than a bag of them.
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet("<Iptc4xmpExt:LocationCreated rdf:parseType=\"Resource\">"
                          "<Iptc4xmpExt:City>Lyon</Iptc4xmpExt:City></Iptc4xmpExt:LocationCreated>"));
    // GetValue accepts a lone structure for LocationCreated. GetStructEntries on LocationShown in
    // that form reads nothing, as the first row of structureListsInOtherForms shows.
    QCOMPARE(Value(wrapper, 35), QStringLiteral("Lyon"));
}

// Files of other programs: each member reads what its own field path gives, item by item.
void TestXmpMetaWrapper::structureListsInOtherForms_data() {
    // Each row parses one packet and reads every member of the given kind.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<EntryList>("expected");  // empty: nothing read

    const auto shown = [](const QByteArray& items) {
        return "<Iptc4xmpExt:LocationShown><rdf:Bag>" + items + "</rdf:Bag></Iptc4xmpExt:LocationShown>";
    };
    const auto artwork = [](const QByteArray& items) {
        return "<Iptc4xmpExt:ArtworkOrObject><rdf:Bag>" + items + "</rdf:Bag></Iptc4xmpExt:ArtworkOrObject>";
    };
    QTest::newRow("one structure where an array of them is expected")
        << int(kLocationShown)
        << QByteArray(
               "<Iptc4xmpExt:LocationShown rdf:parseType=\"Resource\"><Iptc4xmpExt:City>Lyon</Iptc4xmpExt:City>"
               "</Iptc4xmpExt:LocationShown>")
        << EntryList();
    // Plain texts and a nested bag take item positions but give no entry. Only the structures in
    // the second and fourth positions produce entries.
    QTest::newRow("texts between structures count as items")
        << int(kLocationShown)
        << shown(
               "<rdf:li>x</rdf:li><rdf:li Iptc4xmpExt:City=\"Two\"/><rdf:li><rdf:Bag><rdf:li>y</rdf:li></rdf:Bag>"
               "</rdf:li><rdf:li Iptc4xmpExt:City=\"Four\"/>")
        << EntryList{{{42, QStringLiteral("Two")}}, {{42, QStringLiteral("Four")}}};
    // Only fields the kind knows, in the Iptc4xmpExt namespace and at the item's top level, are
    // read. The unknown field, plus:City and the City nested inside WorldRegion are all skipped.
    QTest::newRow("unknown fields and other namespaces passed over")
        << int(kLocationShown)
        << shown(
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:Other><rdf:Bag><rdf:li>o</rdf:li></rdf:Bag>"
               "</Iptc4xmpExt:Other><plus:City>not ours</plus:City><Iptc4xmpExt:City>Ours</Iptc4xmpExt:City>"
               "<Iptc4xmpExt:WorldRegion rdf:parseType=\"Resource\"><Iptc4xmpExt:City>deep</Iptc4xmpExt:City>"
               "</Iptc4xmpExt:WorldRegion></rdf:li>")
        << EntryList{{{42, QStringLiteral("Ours")}}};
    // xml:lang qualifiers on a field or on list items are ignored, and the values are read as
    // plain text.
    QTest::newRow("qualified texts keep their values")
        << int(kLocationShown)
        << shown(
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City xml:lang=\"fr\">Lyon</Iptc4xmpExt:City>"
               "<Iptc4xmpExt:LocationId><rdf:Bag><rdf:li xml:lang=\"fr\">a</rdf:li><rdf:li>b</rdf:li></rdf:Bag>"
               "</Iptc4xmpExt:LocationId></rdf:li>")
        << EntryList{{{42, QStringLiteral("Lyon")}, {47, QStringLiteral("a, b")}}};
    // An inner list is read from an Alt or a Seq as well as from the form it is written in. An
    // empty bag adds no member to the entry.
    QTest::newRow("inner list as alternative, seq and empty bag")
        << int(kArtwork)
        << artwork(
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:AOCreator><rdf:Alt><rdf:li>c1</rdf:li>"
               "<rdf:li>c2</rdf:li></rdf:Alt></Iptc4xmpExt:AOCreator><Iptc4xmpExt:AOStylePeriod><rdf:Seq>"
               "<rdf:li>s</rdf:li></rdf:Seq></Iptc4xmpExt:AOStylePeriod><Iptc4xmpExt:AOCreatorId><rdf:Bag/>"
               "</Iptc4xmpExt:AOCreatorId></rdf:li>")
        << EntryList{{{108, QStringLiteral("c1, c2")}, {110, QStringLiteral("s")}}};
    // A structure among AOCreator's items drops AOCreator (108) only. AOSource (105) of the same
    // item is still read, so the entry survives.
    QTest::newRow("a structure among a member's items spoils that member only")
        << int(kArtwork)
        << artwork(
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:AOCreator><rdf:Seq><rdf:li>c1</rdf:li>"
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City>x</Iptc4xmpExt:City></rdf:li>"
               "<rdf:li>c3</rdf:li></rdf:Seq></Iptc4xmpExt:AOCreator>"
               "<Iptc4xmpExt:AOSource>src</Iptc4xmpExt:AOSource></rdf:li>")
        << EntryList{{{105, QStringLiteral("src")}}};
    // An AOTitle with neither x-default nor English reads its first item, "Titel". An x-default
    // item with empty text, and an Alt item without a language, give no member. The second array
    // item, with AOTitle as a simple attribute, gives no entry.
    QTest::newRow("language alternatives as the toolkit chooses")
        << int(kArtwork)
        << artwork(
               "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:AOTitle><rdf:Alt><rdf:li xml:lang=\"de\">Titel"
               "</rdf:li><rdf:li xml:lang=\"fr\">Titre</rdf:li></rdf:Alt></Iptc4xmpExt:AOTitle>"
               "<Iptc4xmpExt:AOContentDescription><rdf:Alt><rdf:li xml:lang=\"x-default\"></rdf:li>"
               "</rdf:Alt></Iptc4xmpExt:AOContentDescription>"
               "<Iptc4xmpExt:AOPhysicalDescription><rdf:Alt><rdf:li>no language</rdf:li></rdf:Alt>"
               "</Iptc4xmpExt:AOPhysicalDescription></rdf:li>"
               "<rdf:li Iptc4xmpExt:AOTitle=\"plain\"/>")
        << EntryList{{{114, QStringLiteral("Titel")}}};
}

void TestXmpMetaWrapper::structureListsInOtherForms() {
    QFETCH(int, kind);
    QFETCH(QByteArray, body);
    QFETCH(EntryList, expected);
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet(body));
    EntryList read;
    // GetStructEntries returns true exactly when it read at least one entry; an empty expected
    // list stands for false.
    QCOMPARE(wrapper.GetStructEntries(Catalogue::MemberIndexes(kind), read), !expected.isEmpty());
    QCOMPARE(read, expected);
}

void TestXmpMetaWrapper::unexpectedFormsReadAsNoValue_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<int>("index");  // 0x72xx: a structure kind read with GetStructEntries

    // Not dc: the toolkit itself turns simple dc values into the arrays the schema prescribes.
    QTest::newRow("simple where a bag is expected")
        << QByteArray() << QByteArray("Iptc4xmpExt:PersonInImage=\"Ann\"") << 15;
    QTest::newRow("simple where a lang-alt is expected")
        << QByteArray() << QByteArray("xmpRights:UsageTerms=\"x\"") << 25;
    QTest::newRow("bag where simple text is expected")
        << QByteArray("<photoshop:Headline><rdf:Bag><rdf:li>h</rdf:li></rdf:Bag></photoshop:Headline>") << QByteArray()
        << 13;
    QTest::newRow("bag where a lang-alt is expected")
        << QByteArray("<Iptc4xmpExt:Event><rdf:Bag><rdf:li>r</rdf:li></rdf:Bag></Iptc4xmpExt:Event>") << QByteArray()
        << 26;
    QTest::newRow("simple where supplemental categories are expected")
        << QByteArray() << QByteArray("photoshop:SupplementalCategories=\"s\"") << 53;
    // A list of texts that holds a structure item reads as no value. Contrast this with arrays of
    // structures, where texts among the structures are skipped.
    QTest::newRow("structure items in a list of texts")
        << QByteArray(
               "<dc:subject><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><dc:x>1</dc:x></rdf:li>"
               "</rdf:Bag></dc:subject>")
        << QByteArray() << 14;
    QTest::newRow("simple where an array of structures is expected")
        << QByteArray() << QByteArray("Iptc4xmpExt:LocationShown=\"x\"") << kLocationShown;
    // The array holds only a text item, so no entry can be built and the read returns false.
    QTest::newRow("texts where structures are expected")
        << QByteArray("<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>")
        << QByteArray() << kLocationShown;
    // The only member of the item has the wrong form (simple text where a seq is expected), so the
    // item gives no entry and the read returns false. The next row does the same with a Seq where
    // AOTitle's language alternative is expected.
    QTest::newRow("simple where an inner seq is expected")
        << QByteArray(
               "<Iptc4xmpExt:ArtworkOrObject><rdf:Bag><rdf:li Iptc4xmpExt:AOCreator=\"c\"/></rdf:Bag>"
               "</Iptc4xmpExt:ArtworkOrObject>")
        << QByteArray() << kArtwork;
    QTest::newRow("seq where an inner lang-alt is expected")
        << QByteArray(
               "<Iptc4xmpExt:ArtworkOrObject><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
               "<Iptc4xmpExt:AOTitle><rdf:Seq><rdf:li>t</rdf:li></rdf:Seq></Iptc4xmpExt:AOTitle>"
               "</rdf:li></rdf:Bag></Iptc4xmpExt:ArtworkOrObject>")
        << QByteArray() << kArtwork;
    // Index 58 is a field inside the CreatorContactInfo structure, read with GetValue. A bag in
    // place of its text gives no value.
    QTest::newRow("structure where a field's text is expected")
        << QByteArray(
               "<Iptc4xmpCore:CreatorContactInfo rdf:parseType=\"Resource\"><Iptc4xmpCore:CiAdrCity>"
               "<rdf:Bag><rdf:li>c</rdf:li></rdf:Bag></Iptc4xmpCore:CiAdrCity>"
               "</Iptc4xmpCore:CreatorContactInfo>")
        << QByteArray() << 58;
}

void TestXmpMetaWrapper::unexpectedFormsReadAsNoValue() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, attributes);
    QFETCH(int, index);
    XMPMetaWrapper wrapper;
    Parse(wrapper, Packet(body, attributes));
    // Indexes from kFirstKind up are structure kinds, checked with GetStructEntries; lower ones
    // are plain indexes, checked with GetValue. In both branches the read must fail and leave its
    // output empty.
    if (index >= FieldId::kFirstKind) {
        EntryList list;
        QVERIFY(!wrapper.GetStructEntries(Catalogue::MemberIndexes(index), list));
        QVERIFY(list.isEmpty());
    } else {
        QString value = QStringLiteral("stale");
        QVERIFY(!wrapper.GetValue(index, value));
        QVERIFY(value.isEmpty());
    }
}

void TestXmpMetaWrapper::writeIntoUnexpectedFormThrows() {
    XMPMetaWrapper wrapper;
    // Both properties are given as simple attributes where an array is expected.
    Parse(wrapper, Packet(QByteArray(), "Iptc4xmpExt:PersonInImage=\"Ann\" photoshop:SupplementalCategories=\"s\""));
    // SetValue throws XmpError rather than replacing the existing property in the wrong form, both
    // for the bag and for a supplemental category item.
    QVERIFY_THROWS_EXCEPTION(XmpError, wrapper.SetValue(15, QStringLiteral("Bob")));
    QVERIFY_THROWS_EXCEPTION(XmpError, wrapper.SetValue(53, QStringLiteral("cat")));
    // The wrapper stays usable after a failed write.
    wrapper.SetValue(13, QStringLiteral("Headline"));
    QCOMPARE(Value(wrapper, 13), QStringLiteral("Headline"));
}

void TestXmpMetaWrapper::lineBreaksInTextAreKept() {
    Reread r;
    // Texts at 9 and 50 are stored whole, CR LF and a trailing line break included. In lists, by
    // contrast, line breaks separate items.
    r.written.SetValue(9, QStringLiteral("first\r\nsecond"));
    r.written.SetValue(50, QStringLiteral("a\r\nb\r\n"));
    r.Finish();
    QCOMPARE(Value(r.read, 9), QStringLiteral("first\r\nsecond"));
    QCOMPARE(Value(r.read, 50), QStringLiteral("a\r\nb\r\n"));
}

void TestXmpMetaWrapper::unpairedSurrogatesBecomeReplacementCharacters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // A high and a low surrogate; together, in this order, they form one character outside the
    // Basic Multilingual Plane.
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    const QChar replacement(QChar::ReplacementCharacter);
    const QString pair = QString(high) + low;
    QTest::newRow("high surrogate at the end") << QStringLiteral("ab") + high << QStringLiteral("ab") + replacement;
    QTest::newRow("low surrogate first") << low + QStringLiteral("ab") << replacement + QStringLiteral("ab");
    QTest::newRow("high surrogate before a letter")
        << QStringLiteral("a") + high + QStringLiteral("b") << QStringLiteral("a") + replacement + QStringLiteral("b");
    // The first high surrogate is followed by another high one, so it alone becomes U+FFFD and the
    // pair after it stays intact.
    QTest::newRow("two high surrogates, then a low one") << QString(high) + pair << replacement + pair;
    QTest::newRow("a pair stays") << QStringLiteral("a") + pair << QStringLiteral("a") + pair;
}

// Every kind of write converts its text the same way: a simple text, a language alternative, a
// list and a structure member.
void TestXmpMetaWrapper::unpairedSurrogatesBecomeReplacementCharacters() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Reread r;
    r.written.SetValue(13, text);
    r.written.SetValue(9, text);
    r.written.SetValue(14, text);
    r.written.SetStructEntries({{{42, text}}});
    r.Finish();
    // No '?' may appear in the packet, so an unpaired surrogate must not turn into a question mark
    // on its way to UTF-8.
    QVERIFY2(!r.packet.contains('?'), r.packet.constData());
    QCOMPARE(Value(r.read, 13), expected);
    QCOMPARE(Value(r.read, 9), expected);
    QCOMPARE(Value(r.read, 14), expected);
    EntryList shown;
    QVERIFY(r.read.GetStructEntries(Catalogue::MemberIndexes(kLocationShown), shown));
    QCOMPARE(shown, (EntryList{{{42, expected}}}));
}

void TestXmpMetaWrapper::serialisationIsByteStable() {
    // Both wrappers get identical writes: simple texts, a language alternative, a list and one
    // Location Shown entry.
    auto fill = [](XMPMetaWrapper& w) {
        w.SetValue(7, QStringLiteral("Summer"));
        w.SetValue(9, QStringLiteral("Caption"));
        w.SetValue(14, QStringLiteral("sky, sea"));
        w.SetValue(51, QStringLiteral("Final"));
        w.SetStructEntries({{{42, QStringLiteral("Paris")}, {47, QStringLiteral("L1, L2")}}});
    };
    XMPMetaWrapper a;
    XMPMetaWrapper b;
    fill(a);
    fill(b);
    const QByteArray packet = Serialized(a);
    // Identical writes give identical bytes, including namespace order and layout.
    QCOMPARE(Serialized(b), packet);
    // The packet is the bare x:xmpmeta element, with no xpacket processing instruction and no
    // UTF-8 byte order mark before it.
    QVERIFY(packet.startsWith("<x:xmpmeta"));
    QVERIFY(!packet.contains("<?xpacket"));
    QVERIFY(!packet.startsWith("\xEF\xBB\xBF"));
    QVERIFY(packet.contains("xmlns:quvoiptc=") && packet.contains("xmlns:photomechanic="));
    // Nothing beyond what was written: no dates, tools or history.
    QVERIFY(!packet.contains("xmlns:xmp=") && !packet.contains("xmpMM"));
}

void TestXmpMetaWrapper::freshObjectWritesLikeAParsedOne_data() {
    QTest::addColumn<int>("scenario");
    // The number selects a branch of the write lambda below; scenario 4 falls to its default
    // branch.
    QTest::newRow("category written twice") << 0;
    QTest::newRow("third category before the first") << 1;
    QTest::newRow("entries written twice") << 2;
    QTest::newRow("list written twice") << 3;
    QTest::newRow("text, then a list twice") << 4;
}

// A wrapper that starts empty creates lists, items and categories without asking the toolkit
// whether they exist; after a parse it has to ask. Both must build the same packet.
void TestXmpMetaWrapper::freshObjectWritesLikeAParsedOne() {
    QFETCH(int, scenario);
    // Each scenario rewrites something already written or writes out of order. These are the cases
    // where a fresh wrapper's assumption that nothing exists yet must hold.
    auto write = [scenario](XMPMetaWrapper& w) {
        switch (scenario) {
            case 0:
                w.SetValue(53, QStringLiteral("A"));
                // The second write to 53 meets an existing first item, then 54 is added after it.
                w.SetValue(53, QStringLiteral("B"));
                w.SetValue(54, QStringLiteral("C"));
                break;
            case 1:
                // The third category comes first, before positions 53 and 54 exist.
                w.SetValue(55, QStringLiteral("C"));
                w.SetValue(53, QStringLiteral("A"));
                w.SetValue(54, QStringLiteral("B"));
                break;
            case 2:
                w.SetStructEntries(
                    {{{42, QStringLiteral("Paris")}, {47, QStringLiteral("L1")}}, {{42, QStringLiteral("Rome")}}});
                // A second call with a different number of entries, each holding a different
                // member.
                w.SetStructEntries({{{42, QStringLiteral("Oslo")}},
                                    {{43, QStringLiteral("Bavaria")}},
                                    {{44, QStringLiteral("Chile")}}});
                break;
            case 3:
                w.SetValue(14, QStringLiteral("a, b"));
                w.SetValue(14, QStringLiteral("b, c"));
                break;
            default:
                w.SetValue(13, QStringLiteral("Headline"));
                // A plain text first, then two overlapping writes to the same seq, so the second
                // adds only Cy.
                w.SetValue(19, QStringLiteral("Ann, Bob"));
                w.SetValue(19, QStringLiteral("Bob, Cy"));
                break;
        }
    };
    XMPMetaWrapper fresh;
    XMPMetaWrapper parsed;
    // parsed comes from a packet with no properties, so both wrappers start with the same empty
    // metadata.
    Parse(parsed, Packet(QByteArray()));
    write(fresh);
    write(parsed);
    // Both packets must match byte for byte, so whether the wrapper was fresh or parsed leaves no
    // trace in the output.
    QCOMPARE(Serialized(fresh), Serialized(parsed));
}

void TestXmpMetaWrapper::failedParseKeepsMetadata() {
    XMPMetaWrapper wrapper;
    wrapper.SetValue(13, QStringLiteral("kept"));
    // Three broken inputs: a packet cut at 180 bytes with elements left open, an unterminated
    // start tag, and an rdf:RDF element never closed.
    for (const QByteArray& broken : {Packet("<photoshop:City>open").left(180), QByteArray("<x:xmpmeta"),
                                     QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF></x:xmpmeta>")}) {
        // Each ParseFrom returns false and keeps the value written before it, so a failed parse
        // does not clear the wrapper.
        QVERIFY(!wrapper.ParseFrom(broken.constData(), size_t(broken.size())));
        QCOMPARE(Value(wrapper, 13), QStringLiteral("kept"));
    }
}

// Runs the test class with a QCoreApplication, so no GUI or display is needed.
QTEST_GUILESS_MAIN(TestXmpMetaWrapper)
#include "tst_xmpmetawrapper.moc"
