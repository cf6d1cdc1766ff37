// Tests of the field catalogue, the controlled vocabularies and the country table.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include "catalogue/DateText.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Vocabularies.h"

namespace {

// Checks the form catalogue, its choice lists, the property index numbering, the XMP date checks
// and the country table against fixed expectations. Two helpers gather rows: AllRows reads
// Catalogue::Sections and, when asked, the six structure kinds, and Ids reduces flattened rows to
// id vectors so that whole orders compare in one step. Each slot reads only the catalogue tables
// and builds its own expectations, so the slots share no mutable state. Data-driven slots pair a
// _data function that adds named rows with a body that reads them by column name through QFETCH or
// QTEST. The last test compares the country codes with the installed iso-codes JSON table and is
// skipped when that file is absent.
const QString kPlus = QStringLiteral("http://ns.useplus.org/ldf/vocab/");
// Both prefixes are joined to bare codes in the data rows below. PositionOf matches whole strings,
// so a prefix that differs here in any character makes every prefixed expectation fail.
const QString kIptc = QStringLiteral("http://cv.iptc.org/newscodes/digitalsourcetype/");
// Read only by countryCodesMatchIsoCodes, which is skipped rather than failed when this file does
// not exist.
const QString kIsoCodesJson = QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json");

// The six structure-kind ids. Each one is also an edit-button row of the form and a key of
// Catalogue::StructureKind. AllRows, fieldIdsUnique and buttonRowsCarryNoValue iterate this list,
// so a new kind must be added here to be covered.
const int kKindIds[] = {0x7204, 0x7205, 0x7206, 0x7207, 0x7208, 0x7209};
// The seven choice field ids. The last two are the licensor telephone types, which share one list,
// so these seven ids lead to six distinct lists in telephoneTypesShareOneList.
const int kChoiceIds[] = {0x7401, 0x7402, 0x7403, 0x7404, 0x7405, 0x7406, 0x7407};

// Every row of the ten form sections, then every member of the six structure kinds.
QVector<FieldRow> AllRows(bool withMembers) {
    // Form rows come first, so with withMembers false the order matches Catalogue::FormRows one to
    // one; flattenRows compares control kinds by index and relies on this.
    QVector<FieldRow> rows;
    for (const CatalogueSection& section : Catalogue::Sections()) rows << section.left << section.right;
    // Members are appended after all sections, kind by kind in kKindIds order. With them the total
    // is 69 + 45 = 114 rows, the count that fieldIdsUnique checks.
    if (withMembers)
        for (int kindId : kKindIds) {
            const CatalogueSection& kind = Catalogue::StructureKind(kindId);
            rows << kind.left << kind.right;
        }
    return rows;
}

// Keeps only the id, so QCOMPARE on two results checks order and content but not labels or control
// kinds.
QVector<int> Ids(const QVector<FlatRow>& rows) {
    QVector<int> ids;
    for (const FlatRow& row : rows) ids << row.fieldId;
    return ids;
}

QVector<int> MemberIds(int kindId) {
    // Flattens a single structure kind (count 1), giving its left column and then its right
    // column. memberIndexes compares the index list against this order.
    QVector<FlatRow> rows;
    Catalogue::FlattenRows(&Catalogue::StructureKind(kindId), 1, rows);
    return Ids(rows);
}

}  // namespace

// QTest runs the private slots in declaration order, but each slot builds its expectations
// locally, so none depends on another having run first.
class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // ---- field catalogue ----
    void sectionCaptions();
    void formRowsInCatalogueOrder();
    void flattenRows();
    void familyBitsAgreeWithControlKind();
    void fieldIdsUnique();
    // QTest calls each _data slot before the slot of the same name without the suffix, then runs
    // that body once per added row.
    void formRow_data();
    void formRow();
    void memberRow_data();
    void memberRow();
    void locationShownIsLastRowOfLocationsTaken();
    void membersAreNotFormRows();
    void structureKinds_data();
    void structureKinds();
    void buttonRowsCarryNoValue();
    void licensorMemberOrder();
    void memberIndexes_data();
    void memberIndexes();
    void propertyPairs();
    void propertyIndex_data();
    void propertyIndex();
    void rowTypeSizes_data();
    void rowTypeSizes();
    void helpTexts();
    void fieldRules_data();
    void fieldRules();
    void xmpDates_data();
    void xmpDates();

    // ---- controlled vocabularies ----
    void choiceTableKeys_data();
    void choiceTableKeys();
    void choiceEntries_data();
    void choiceEntries();
    void telephoneTypesShareOneList();
    void choiceListsRoundTrip();
    void positionOf_data();
    void positionOf();
    void storedValueAt_data();
    void storedValueAt();
    void unknownChoiceIdInRelease();

    // ---- country table ----
    void countryNames();
    void countryCheckRows_data();
    void countryCheckRows();
    void countryCodeOfUnknownNames_data();
    void countryCodeOfUnknownNames();
    void countryCodesDistinct();
    // Needs the iso-codes JSON file at run time and is skipped without it.
    void countryCodesMatchIsoCodes();
};

// ---------------------------------------------------------------------------------------------
// Field catalogue

void TestCatalogue::sectionCaptions() {
    // Captions are compared as an ordered list. locationShownIsLastRowOfLocationsTaken relies on
    // Sections().at(4) being Locations Taken.
    const QStringList expected = {"Preset Information",
                                  "Image Content",
                                  "Image Rights",
                                  "Event and Location",
                                  "Locations Taken",
                                  "Status",
                                  "Contact Info",
                                  "Licensing",
                                  "Models, Properties and Artwork",
                                  "Media"};
    // kSectionCount, and the literal 10 in flattenRows, must stay in step with the table size
    // checked here.
    QCOMPARE(Catalogue::Sections().size(), Catalogue::kSectionCount);
    QStringList captions;
    for (const CatalogueSection& section : Catalogue::Sections()) captions << section.caption;
    QCOMPARE(captions, expected);
    // Location Shown is a structure kind reached through an edit button, not a section of its own.
    QVERIFY(!captions.contains("Location Shown"));
}

void TestCatalogue::formRowsInCatalogueOrder() {
    // Section by section, the left column top to bottom, then the right column.
    const QVector<int> expected = {
        0x7141, 0x7101, 0x7102, 0x7103, 0x7104, 0x7105, 0x7106, 0x7107, 0x7108, 0x7109, 0x710A, 0x710B, 0x710C, 0x710D,
        0x710E, 0x710F, 0x7110, 0x7111, 0x7112, 0x7113, 0x7114, 0x7115, 0x7116, 0x7117, 0x7118, 0x7119, 0x711A, 0x711B,
        0x711C, 0x711D, 0x711E, 0x711F, 0x7120, 0x7204, 0x7128, 0x7129, 0x712A, 0x712B, 0x712C, 0x712D, 0x712E, 0x712F,
        0x7401, 0x7130, 0x7131, 0x7132, 0x7133, 0x7134, 0x7135, 0x7136, 0x7137, 0x7205, 0x7206, 0x7138, 0x7139, 0x713A,
        0x7207, 0x7208, 0x713B, 0x713C, 0x7402, 0x7403, 0x713D, 0x7404, 0x713E, 0x7209, 0x713F, 0x7140, 0x7405};
    // Guards the literal list itself, so an edit that drops or adds an id fails here before the
    // catalogue comparison.
    QCOMPARE(expected.size(), 69);
    const QVector<FlatRow>& rows = Catalogue::FormRows();
    QCOMPARE(rows.size(), 69);
    QCOMPARE(Ids(rows), expected);

    int buttons = 0;
    for (const FlatRow& row : rows)
        if (row.controlKind == kControlEditButton) ++buttons;
    // Six edit buttons, one for each structure kind; all six kind ids appear in the expected list
    // above.
    QCOMPARE(buttons, 6);
}

void TestCatalogue::flattenRows() {
    QVector<FlatRow> rows;
    // Flattening all ten sections must give the same order as the cached FormRows.
    QVERIFY(Catalogue::FlattenRows(Catalogue::Sections().constData(), 10, rows));
    QCOMPARE(Ids(rows), Ids(Catalogue::FormRows()));

    // The first count sections only.
    QVERIFY(Catalogue::FlattenRows(Catalogue::Sections().constData(), 2, rows));
    // Count 2 stops after Preset Information and Image Content. That gives 0x7141 plus the ten ids
    // 0x7101 to 0x710A, eleven rows in all.
    QCOMPARE(Ids(rows),
             (QVector<int>{0x7141, 0x7101, 0x7102, 0x7103, 0x7104, 0x7105, 0x7106, 0x7107, 0x7108, 0x7109, 0x710A}));

    // One structure kind: left column, then right column.
    QVERIFY(Catalogue::FlattenRows(&Catalogue::StructureKind(0x7204), 1, rows));
    // The seven members of Location Shown, matching the 3 left and 4 right rows in
    // structureKinds_data.
    QCOMPARE(Ids(rows), (QVector<int>{0x7121, 0x7122, 0x7123, 0x7124, 0x7125, 0x7126, 0x7127}));

    // Nothing to flatten: false, and the list is emptied.
    QVERIFY(!Catalogue::FlattenRows(Catalogue::Sections().constData(), 0, rows));
    // The output is cleared even when FlattenRows returns false, so no rows are left over from the
    // previous call (here the seven Location Shown members).
    QVERIFY(rows.isEmpty());

    // The pairs carry the control kinds of the rows.
    QVERIFY(Catalogue::FlattenRows(Catalogue::Sections().constData(), 10, rows));
    // AllRows(false) is built straight from the sections, independently of FlattenRows, so index i
    // in both lists names the same row.
    const QVector<FieldRow> all = AllRows(false);
    QCOMPARE(rows.size(), all.size());
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(rows[i].controlKind, all[i].controlKind);
}

void TestCatalogue::familyBitsAgreeWithControlKind() {
    for (const FieldRow& row : AllRows(true)) {
        // The hex id is the failure message, so the failing row can be found.
        const QByteArray what = QByteArray::number(row.fieldId, 16);
        // Each control kind owns its own id range and predicate. A row whose id falls in another
        // family fails both checks of its case.
        switch (row.controlKind) {
            case kControlText:
                QVERIFY2(IsTextFieldId(row.fieldId), what);
                QVERIFY2(row.fieldId >= 0x7101 && row.fieldId <= 0x7165, what);
                break;
            case kControlEditButton:
                QVERIFY2(IsButtonId(row.fieldId), what);
                // kFirstKind and kLastKind bound the edit-button ids. The six kind ids are button
                // rows of the form, so this check keeps them inside that range.
                QVERIFY2(row.fieldId >= FieldId::kFirstKind && row.fieldId <= FieldId::kLastKind, what);
                break;
            case kControlChoice:
                QVERIFY2(IsChoiceId(row.fieldId), what);
                QVERIFY2(row.fieldId >= 0x7401 && row.fieldId <= 0x7407, what);
                break;
            // A new control kind needs its own case here, or every row of that kind fails.
            default:
                QFAIL(what + " has an unknown control kind");
        }
    }
    // The two select ids belong to family 2 but are not rows; fieldIdsUnique checks that they
    // never appear in the catalogue.
    QCOMPARE(FamilyOf(FieldId::kSelectCountryCode), 2);
    QCOMPARE(FamilyOf(FieldId::kSelectLocationCode), 2);
    // kStatic belongs to none of the three families.
    QVERIFY(!IsTextFieldId(FieldId::kStatic) && !IsButtonId(FieldId::kStatic) && !IsChoiceId(FieldId::kStatic));
}

void TestCatalogue::fieldIdsUnique() {
    const QVector<FieldRow> all = AllRows(true);
    // The 69 form rows, plus the members of the six kinds in kKindIds order: 7, 2, 2, 3, 14 and
    // 17, which gives 114. Each member count equals left plus right in structureKinds_data.
    QCOMPARE(all.size(), 69 + 7 + 2 + 2 + 3 + 14 + 17);
    QSet<int> ids;
    for (const FieldRow& row : all) ids.insert(row.fieldId);
    // Equal sizes mean that no id appears twice, whether within one table, across two kinds, or in
    // a section and a kind.
    QCOMPARE(ids.size(), all.size());
    // Every text id 0x7101..0x7165 and every choice id 0x7401..0x7407 is used exactly once.
    for (int id = 0x7101; id <= 0x7165; ++id) QVERIFY2(ids.contains(id), QByteArray::number(id, 16));
    // The range above holds 101 text ids. Adding these 7 choice ids and the 6 kind ids gives 114,
    // the size checked above, so the id set is exactly these three groups.
    for (int id : kChoiceIds) QVERIFY(ids.contains(id));
    for (int id : kKindIds) QVERIFY(ids.contains(id));
    QVERIFY(!ids.contains(FieldId::kSelectCountryCode) && !ids.contains(FieldId::kSelectLocationCode));
}

void TestCatalogue::formRow_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("label");
    // Control kinds and row types are plain ints here; the body casts the row type back for
    // comparison. A controlKind of 2 is the edit-button kind, as
    // locationShownIsLastRowOfLocationsTaken confirms for 0x7204.
    QTest::addColumn<int>("controlKind");
    QTest::addColumn<int>("rowType");
    QTest::addColumn<int>("limit");

    // Preset Name is the first form row, and propertyIndex_data gives it index 7, the lowest index
    // in use.
    QTest::newRow("Preset Name") << 0x7141 << "Preset Name" << 0 << 2 << 100;
    QTest::newRow("Caption") << 0x7101 << "Caption/Description" << 0 << 0 << 2000;
    QTest::newRow("Keywords") << 0x7106 << "Keywords" << 0 << 1 << 375;
    QTest::newRow("Person shown") << 0x7107 << "Person shown" << 0 << 2 << 150;
    QTest::newRow("Creator's Job Title") << 0x710C << "Creator's Job Title" << 0 << 2 << 150;
    QTest::newRow("Source") << 0x710F << "Source" << 0 << 1 << 100;
    QTest::newRow("ISO Country Code") << 0x7117 << "ISO Country Code" << 0 << 3 << 3;
    QTest::newRow("Country ISO - Code") << 0x711E << "Country ISO - Code" << 0 << 3 << 3;
    QTest::newRow("Location Shown") << 0x7204 << "Location Shown" << 2 << 2 << 100;
    QTest::newRow("Category") << 0x712C << "Category" << 0 << 2 << 100;  // not 3
    QTest::newRow("Urgency") << 0x7401 << "Urgency" << 3 << 2 << 100;
    QTest::newRow("Address") << 0x7130 << "Address" << 0 << 0 << 2000;
    QTest::newRow("Copyright Owners") << 0x7205 << "Copyright Owners" << 2 << 2 << 100;
    QTest::newRow("Image Creators") << 0x7206 << "Image Creators" << 2 << 2 << 250;
    QTest::newRow("Supplier's Image ID") << 0x713A << "Supplier's Image ID" << 0 << 2 << 100;
    QTest::newRow("Licensors") << 0x7208 << "Licensors" << 2 << 2 << 250;
    QTest::newRow("Model Age") << 0x713C << "Model Age" << 0 << 2 << 150;
    QTest::newRow("Model Age Disclosure") << 0x7402 << "Model Age Disclosure" << 3 << 2 << 100;
    QTest::newRow("Artwork or Object") << 0x7209 << "Artwork or Object" << 2 << 2 << 100;
    QTest::newRow("Max, Image Height") << 0x7140 << "Max, Image Height" << 0 << 2 << 100;
    QTest::newRow("Digital Source Type") << 0x7405 << "Digital Source Type" << 3 << 1 << 100;
}

void TestCatalogue::formRow() {
    QFETCH(int, fieldId);
    QFETCH(QString, label);
    QFETCH(int, controlKind);
    QFETCH(int, rowType);
    QFETCH(int, limit);

    // LabelOf and LengthLimitOf answer only for form rows; memberRow checks that they give empty
    // and 0 for members.
    QCOMPARE(Catalogue::LabelOf(fieldId), label);
    QCOMPARE(Catalogue::LengthLimitOf(fieldId), limit);
    bool found = false;
    // Scans the form rows only, and fails on a second match, so each id in the table sits in
    // exactly one form row.
    for (const FieldRow& row : AllRows(false))
        if (row.fieldId == fieldId) {
            QVERIFY(!found);
            found = true;
            QCOMPARE(row.controlKind, controlKind);
            QCOMPARE(static_cast<int>(row.rowType), rowType);
        }
    QVERIFY(found);
    // KindOfMember returns -1 for a row that belongs to no structure kind; edit buttons get -1
    // too.
    QCOMPARE(Catalogue::KindOfMember(fieldId), -1);
}

void TestCatalogue::memberRow_data() {
    QTest::addColumn<int>("kindId");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("controlKind");
    QTest::addColumn<int>("rowType");
    QTest::addColumn<int>("limit");

    QTest::newRow("Sublocation") << 0x7204 << 0x7121 << "Sublocation" << 0 << 2 << 100;
    QTest::newRow("Country ISO - Code") << 0x7204 << 0x7125 << "Country ISO - Code" << 0 << 3 << 3;
    QTest::newRow("Location ID") << 0x7204 << 0x7127 << "Location ID" << 0 << 2 << 100;
    // Member labels are short and repeat across kinds (ID, Name, Type), so they are checked
    // through the kind's own rows rather than LabelOf.
    QTest::newRow("Copyright owner ID") << 0x7205 << 0x7143 << "ID" << 0 << 2 << 100;
    QTest::newRow("Image creator name") << 0x7206 << 0x7144 << "Name" << 0 << 2 << 100;
    QTest::newRow("Registry Entry Role") << 0x7207 << 0x7148 << "Registry Entry Role" << 0 << 2 << 100;
    QTest::newRow("Licensor URL") << 0x7208 << 0x714B << "URL" << 0 << 2 << 100;
    // The two Type members are the telephone type choices 0x7406 and 0x7407, which share one list.
    QTest::newRow("Licensor type 1") << 0x7208 << 0x7406 << "Type" << 3 << 2 << 100;
    QTest::newRow("Licensor type 2") << 0x7208 << 0x7407 << "Type" << 3 << 2 << 100;
    QTest::newRow("Artwork title") << 0x7209 << 0x7155 << "Title" << 0 << 2 << 100;
    QTest::newRow("Physical Desc") << 0x7209 << 0x7165 << "Physical Desc" << 0 << 2 << 100;
}

void TestCatalogue::memberRow() {
    QFETCH(int, kindId);
    QFETCH(int, fieldId);
    QFETCH(QString, label);
    QFETCH(int, controlKind);
    QFETCH(int, rowType);
    QFETCH(int, limit);

    QCOMPARE(Catalogue::KindOfMember(fieldId), kindId);
    // MemberLengthLimitOf needs the right kind id; with another kind it returns 0, as
    // membersAreNotFormRows shows.
    QCOMPARE(Catalogue::MemberLengthLimitOf(kindId, fieldId), limit);
    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    bool found = false;
    // Joins the left and right columns, so a member is found whichever column holds it.
    for (const FieldRow& row : kind.left + kind.right)
        if (row.fieldId == fieldId) {
            found = true;
            QCOMPARE(row.label, label);
            QCOMPARE(row.controlKind, controlKind);
            QCOMPARE(static_cast<int>(row.rowType), rowType);
        }
    QVERIFY(found);
    // A member is not a form row.
    QCOMPARE(Catalogue::LengthLimitOf(fieldId), 0);
    QVERIFY(Catalogue::LabelOf(fieldId).isEmpty());
}

void TestCatalogue::locationShownIsLastRowOfLocationsTaken() {
    // Index 4 relies on the caption order fixed in sectionCaptions.
    const CatalogueSection& section = Catalogue::Sections().at(4);
    QCOMPARE(section.caption, QStringLiteral("Locations Taken"));
    QCOMPARE(section.left.size(), 3);
    QCOMPARE(section.right.size(), 5);
    // The right column ends with the Location Shown edit button, directly after Location ID; the
    // section has 3 left rows and 5 right rows.
    QCOMPARE(section.right.last().fieldId, 0x7204);
    QCOMPARE(section.right.last().controlKind, int(kControlEditButton));
    QCOMPARE(section.right.at(section.right.size() - 2).fieldId, 0x7120);
    QCOMPARE(section.right.at(section.right.size() - 2).label, QStringLiteral("Location ID"));
    QCOMPARE(Catalogue::LabelOf(0x7204), QStringLiteral("Location Shown"));
}

void TestCatalogue::membersAreNotFormRows() {
    // "Locations Taken" rows are form fields; the same names under "Location Shown" are members.
    QCOMPARE(Catalogue::LabelOf(0x711A), QStringLiteral("Sublocation"));
    // The form copy of Sublocation has limit 100 through LengthLimitOf. The member copy 0x7121
    // answers 0 there and must be asked through its kind.
    QCOMPARE(Catalogue::LengthLimitOf(0x711A), 100);
    QCOMPARE(Catalogue::LengthLimitOf(0x7121), 0);
    QVERIFY(Catalogue::LabelOf(0x7121).isEmpty());
    // Member limits come from the kind. The Sublocation member has 100 and the country code member
    // 0x7125 has 3, the same limits as their form counterparts.
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7204, 0x7121), 100);
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7204, 0x7125), 3);
    // Not a member of that kind, or a form row, or not a kind at all.
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7205, 0x7121), 0);
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7204, 0x711A), 0);
    // 0x7201 is not a kind, and the text id 0x7101 used as a kind is not one either, so both give
    // 0.
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7201, 0x7121), 0);
    QCOMPARE(Catalogue::MemberLengthLimitOf(0x7101, 0x7121), 0);
    // Ids that are no row at all.
    QCOMPARE(Catalogue::LengthLimitOf(0x7201), 0);
    QCOMPARE(Catalogue::LengthLimitOf(FieldId::kStatic), 0);
    QVERIFY(Catalogue::LabelOf(0x7166).isEmpty());
    // A kind id is a form row, not a member of itself.
    QCOMPARE(Catalogue::KindOfMember(0x7204), -1);
    QCOMPARE(Catalogue::KindOfMember(0x7166), -1);
}

void TestCatalogue::structureKinds_data() {
    QTest::addColumn<int>("kindId");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");

    // left and right are the column sizes. Their sums give the member counts used in
    // fieldIdsUnique and the list lengths in memberIndexes_data.
    QTest::newRow("0x7204") << 0x7204 << "Location Shown" << 3 << 4;
    QTest::newRow("0x7205") << 0x7205 << "Copyright Owners" << 1 << 1;
    QTest::newRow("0x7206") << 0x7206 << "Image Creators" << 1 << 1;
    QTest::newRow("0x7207") << 0x7207 << "Image Registry Entries" << 2 << 1;
    QTest::newRow("0x7208") << 0x7208 << "Licensors" << 7 << 7;
    QTest::newRow("0x7209") << 0x7209 << "Artwork or Object" << 9 << 8;
}

void TestCatalogue::structureKinds() {
    QFETCH(int, kindId);
    QFETCH(QString, caption);
    QFETCH(int, left);
    QFETCH(int, right);

    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    QCOMPARE(kind.caption, caption);
    QCOMPARE(kind.left.size(), left);
    QCOMPARE(kind.right.size(), right);
    // The caption equals the label of the kind's "Edit" button in the form.
    QCOMPARE(Catalogue::LabelOf(kindId), caption);
    for (const FieldRow& row : kind.left + kind.right) {
        // Kinds do not nest: no member is itself an edit button.
        QVERIFY(row.controlKind != kControlEditButton);
        QCOMPARE(Catalogue::KindOfMember(row.fieldId), kindId);
    }
}

void TestCatalogue::buttonRowsCarryNoValue() {
    // Edit buttons hold no stored value, so they have no property index; the select ids and
    // kStatic get -1 as well.
    for (int kindId : kKindIds) QCOMPARE(Catalogue::PropertyIndexOf(kindId), -1);
    QCOMPARE(Catalogue::PropertyIndexOf(0x7204), -1);
    QCOMPARE(Catalogue::PropertyIndexOf(FieldId::kSelectCountryCode), -1);
    QCOMPARE(Catalogue::PropertyIndexOf(FieldId::kSelectLocationCode), -1);
    QCOMPARE(Catalogue::PropertyIndexOf(FieldId::kStatic), -1);
}

void TestCatalogue::licensorMemberOrder() {
    const QVector<int> ids = MemberIds(0x7208);
    // The left column is 0x7149 to 0x714F. The right column is 0x7150 to 0x7154, with the
    // telephone type choices 0x7406 and 0x7407 placed between them: 7 + 7 = 14 ids.
    QCOMPARE(ids, (QVector<int>{0x7149, 0x714A, 0x714B, 0x714C, 0x714D, 0x714E, 0x714F, 0x7150, 0x7151, 0x7152, 0x7153,
                                0x7406, 0x7154, 0x7407}));
    // "URL" (index 90) is the third member, "Email" (index 89) the tenth.
    QCOMPARE(Catalogue::StructureKind(0x7208).left.at(2).label, QStringLiteral("URL"));
    // ids.at(2) is 0x714B and ids.at(9) is 0x7152. The left column has seven rows, so right.at(2)
    // lands at position 7 + 2 = 9.
    QCOMPARE(Catalogue::PropertyIndexOf(ids.at(2)), 90);
    QCOMPARE(Catalogue::StructureKind(0x7208).right.at(2).label, QStringLiteral("Email"));
    QCOMPARE(Catalogue::PropertyIndexOf(ids.at(9)), 89);
    // Property indexes do not follow member order. 90 and 89 sit out of sequence among 77 to 88,
    // so a kind's indexes cannot be computed as a base plus a position.
    QCOMPARE(Catalogue::MemberIndexes(0x7208), (QVector<int>{77, 78, 90, 79, 80, 81, 82, 83, 84, 89, 85, 86, 87, 88}));
}

void TestCatalogue::memberIndexes_data() {
    QTest::addColumn<int>("kindId");
    QTest::addColumn<QVector<int>>("indexes");

    QTest::newRow("Location Shown") << 0x7204 << QVector<int>{41, 42, 43, 44, 45, 46, 47};
    QTest::newRow("Copyright Owners") << 0x7205 << QVector<int>{67, 68};
    QTest::newRow("Image Creators") << 0x7206 << QVector<int>{69, 70};
    QTest::newRow("Image Registry Entries") << 0x7207 << QVector<int>{74, 75, 76};
    QTest::newRow("Licensors") << 0x7208 << QVector<int>{77, 78, 90, 79, 80, 81, 82, 83, 84, 89, 85, 86, 87, 88};
    // The values run from 98 to 114 without gaps, but out of order. The Title member 0x7155 comes
    // first with 114, and the notice at 98 is tenth.
    QTest::newRow("Artwork or Object") << 0x7209 << QVector<int>{114, 108, 109, 103, 104, 110, 105, 106, 107,
                                                                 98,  99,  100, 101, 102, 111, 112, 113};
}

void TestCatalogue::memberIndexes() {
    QFETCH(int, kindId);
    QFETCH(QVector<int>, indexes);
    QCOMPARE(Catalogue::MemberIndexes(kindId), indexes);
    // Same order as the members.
    const QVector<int> ids = MemberIds(kindId);
    QCOMPARE(ids.size(), indexes.size());
    // Pairs each index with the member at the same position, so both the order and the index-to-id
    // mapping are checked.
    for (int i = 0; i < ids.size(); ++i) QCOMPARE(Catalogue::FieldIdOf(indexes[i]), ids[i]);
}

void TestCatalogue::propertyPairs() {
    // Collect the pairs through both lookups.
    QVector<int> indexes;
    QSet<int> fieldIds;
    // Scans past both ends of the used range 7 to 117, so negative and too-large indexes are shown
    // to return -1.
    for (int index = -5; index <= 200; ++index) {
        const int fieldId = Catalogue::FieldIdOf(index);
        if (fieldId < 0) continue;
        indexes << index;
        // No two indexes may give the same field id.
        QVERIFY2(!fieldIds.contains(fieldId), QByteArray::number(fieldId, 16));
        fieldIds.insert(fieldId);
        // Round trip: PropertyIndexOf inverts FieldIdOf for every index in use.
        QCOMPARE(Catalogue::PropertyIndexOf(fieldId), index);
    }
    // 7 to 117 spans 111 indexes; with 8, 65 and 66 unused, 108 remain. That equals the 114 rows
    // of AllRows(true) minus the 6 edit buttons.
    QCOMPARE(indexes.size(), 108);
    QCOMPARE(fieldIds.size(), 108);
    QCOMPARE(indexes.first(), 7);
    QCOMPARE(indexes.last(), 117);

    // The gaps of the numbering.
    for (int index : {0, 1, 2, 3, 4, 5, 6, 8, 65, 66, 118, -1}) QCOMPARE(Catalogue::FieldIdOf(index), -1);

    // One pair for every text field and choice list of the form and every member; none for buttons.
    QSet<int> valueRows;
    // Every non-button row, whether form row or member, needs an index. The set built here must
    // equal the set reached from the index side, so no index names a field outside the catalogue.
    for (const FieldRow& row : AllRows(true)) {
        const int index = Catalogue::PropertyIndexOf(row.fieldId);
        if (row.controlKind == kControlEditButton) {
            QCOMPARE(index, -1);
        } else {
            QVERIFY2(index >= 0, QByteArray::number(row.fieldId, 16));
            valueRows.insert(row.fieldId);
        }
    }
    QCOMPARE(valueRows, fieldIds);
}

void TestCatalogue::propertyIndex_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("index");

    QTest::newRow("Preset Name") << 0x7141 << 7;
    QTest::newRow("Caption") << 0x7101 << 9;
    // Location ID of Locations Taken at 40 is followed directly by the first Location Shown member
    // at 41, though they live in different tables.
    QTest::newRow("Location ID (taken)") << 0x7120 << 40;
    QTest::newRow("Sublocation (shown)") << 0x7121 << 41;
    QTest::newRow("Title/Object Name") << 0x7128 << 48;
    QTest::newRow("Urgency") << 0x7401 << 56;
    QTest::newRow("Web URL(s)") << 0x7137 << 64;
    QTest::newRow("Copyright owner name") << 0x7142 << 67;
    QTest::newRow("Image Supplier Name") << 0x7138 << 71;
    // The telephone types sit at 86 and 88 with 87 between them, matching their interleaved places
    // among the licensor members.
    QTest::newRow("Telephone type 1") << 0x7406 << 86;
    QTest::newRow("Telephone type 2") << 0x7407 << 88;
    QTest::newRow("Licensor Email") << 0x7152 << 89;
    QTest::newRow("Licensor URL") << 0x714B << 90;
    QTest::newRow("Model Age Disclosure") << 0x7402 << 93;
    QTest::newRow("Artwork Notice") << 0x715E << 98;
    QTest::newRow("Artwork Title") << 0x7155 << 114;
    QTest::newRow("Max, Image Width") << 0x713F << 115;
    QTest::newRow("Digital Source Type") << 0x7405 << 117;
}

void TestCatalogue::propertyIndex() {
    QFETCH(int, fieldId);
    QFETCH(int, index);
    QCOMPARE(Catalogue::PropertyIndexOf(fieldId), index);
    QCOMPARE(Catalogue::FieldIdOf(index), fieldId);
}

void TestCatalogue::rowTypeSizes_data() {
    QTest::addColumn<int>("rowType");
    QTest::addColumn<int>("labelWidth");
    QTest::addColumn<int>("labelHeight");
    QTest::addColumn<int>("controlWidth");
    QTest::addColumn<int>("controlHeight");

    // Types 0 and 1 differ only in control height; types 2 to 4 differ only in control width.
    QTest::newRow("0") << 0 << 200 << 20 << 360 << 64;
    QTest::newRow("1") << 1 << 200 << 20 << 360 << 24;
    QTest::newRow("2") << 2 << 120 << 40 << 220 << 24;
    QTest::newRow("3") << 3 << 120 << 40 << 139 << 24;
    QTest::newRow("4") << 4 << 120 << 40 << 50 << 24;
}

void TestCatalogue::rowTypeSizes() {
    QFETCH(int, rowType);
    // The int column is cast back to RowType. Type 4 is still checked here, although helpTexts
    // shows that no row uses it.
    const RowTypeSize size = Catalogue::RowTypeSizeOf(static_cast<RowType>(rowType));
    QTEST(size.labelWidth, "labelWidth");
    QTEST(size.labelHeight, "labelHeight");
    QTEST(size.controlWidth, "controlWidth");
    QTEST(size.controlHeight, "controlHeight");
}

void TestCatalogue::fieldRules_data() {
    // Rules travel as unsigned and are cast back to FieldRule in the body.
    QTest::addColumn<unsigned>("rule");
    QTest::addColumn<QList<int>>("fields");
    QTest::newRow("US-ASCII only") << unsigned(kRuleUsAsciiOnly) << QList<int>{0x7141};
    QTest::newRow("XMP date") << unsigned(kRuleXmpDate) << QList<int>{0x7158};
    // The country code rule covers all three country code fields, including the Location Shown
    // member 0x7125. The on-load rule leaves that member out.
    QTest::newRow("country code") << unsigned(kRuleCountryCode) << QList<int>{0x7117, 0x711E, 0x7125};
    QTest::newRow("country code on load") << unsigned(kRuleCountryCodeOnLoad) << QList<int>{0x7117, 0x711E};
    QTest::newRow("list field") << unsigned(kRuleListField)
                                << QList<int>{0x7106, 0x7107, 0x7108, 0x7109, 0x710A, 0x710B, 0x7118, 0x713C};
}

void TestCatalogue::fieldRules() {
    QFETCH(unsigned, rule);
    QFETCH(QList<int>, fields);
    QList<int> withRule;
    for (const FieldRow& row : AllRows(true))
        if (Catalogue::HasRule(row.fieldId, static_cast<FieldRule>(rule))) withRule.append(row.fieldId);
    // Rows come in catalogue order, so the ids are sorted before being compared with the ascending
    // lists of the data rows.
    std::sort(withRule.begin(), withRule.end());
    QCOMPARE(withRule, fields);
    // Every field with a rule is a text field, so its rule has something to act on.
    for (int id : fields) QVERIFY(IsTextFieldId(id));
}

// What a date field takes: whole XMP dates only, and on the way there while typing, every start
// of one.
void TestCatalogue::xmpDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("canBecome");
    // Empty text cannot serve as a row tag, so it is tagged "empty".
    const auto row = [](const char* text, bool date, bool canBecome) {
        QTest::newRow(*text ? text : "empty") << QString::fromLatin1(text) << date << canBecome;
    };
    // Empty text is not a date, but it counts as a start of one.
    row("", false, true);
    row("2", false, true);
    // A year alone, a year with month, and a full date are complete. A one-digit month, or a date
    // ending in T, is only a start.
    row("2026", true, true);
    row("2026-1", false, true);
    row("2026-12", true, true);
    row("2026-12-14", true, true);
    row("2026-12-14T", false, true);
    row("2026-12-14T09:3", false, true);
    row("2026-12-14T09:30", true, true);
    // A fraction separator or a partial offset is only a start. With digits after it, or with a
    // full offset, the time is complete.
    row("2026-12-14T09:30:15.", false, true);
    row("2026-12-14T09:30:15.123", true, true);
    row("2026-12-14T09:30+01:", false, true);
    row("2026-12-14T09:30-05:30", true, true);
    row("2026-12-14T09:30:15Z", true, true);
    // Days are checked per month and year: February 29 is accepted only in a leap year. A day past
    // the end of its month can never become a date.
    row("2024-02-29", true, true);
    row("2025-02-29", false, false);
    row("2026-04-31", false, false);
    // Text in another field order is rejected as soon as its first separator shows that it cannot
    // lead to the XMP form.
    row("14.12.2026", false, false);
    row("14.", false, false);
    row("2026-13", false, false);
    // A space in place of T, hour 25, minute 60, Z followed by an offset, or a zone on a date with
    // no time can never be completed.
    row("2026-12-14 09:30", false, false);
    row("2026-12-14T25", false, false);
    row("2026-12-14T09:60", false, false);
    row("2026-12-14T09:30Z+01:00", false, false);
    row("2026-12-14Z", false, false);
}

void TestCatalogue::xmpDates() {
    QFETCH(QString, text);
    QTEST(DateText::IsXmpDate(text), "date");
    QTEST(DateText::CanBecomeXmpDate(text), "canBecome");
}

void TestCatalogue::helpTexts() {
    for (const FieldRow& row : AllRows(true)) {
        QVERIFY2(!row.helpText.isEmpty(), QByteArray::number(row.fieldId, 16));
        QVERIFY2(!row.label.isEmpty(), QByteArray::number(row.fieldId, 16));
        QVERIFY(row.rowType != RowType::Short);  // row type 4 is used by no row
        // Every row, edit buttons and members included, has a positive length limit.
        QVERIFY(row.lengthLimit > 0);
    }
    // Returns the help text of the first row with that id, or an empty string, which would fail
    // the comparisons below.
    auto help = [&](int id) {
        for (const FieldRow& row : AllRows(true))
            if (row.fieldId == id) return row.helpText;
        return QString();
    };
    // Exact texts pin the whole wording for a few rows. The later checks look only at a prefix, a
    // start or the closing character.
    QCOMPARE(help(0x712C), QStringLiteral("Category. Limited to 3 7-bit ASCII characters."));
    QCOMPARE(help(0x7401), QStringLiteral("Urgency. Valid range is 1-8."));
    QCOMPARE(help(0x7141),
             QStringLiteral("Enter the Preset Name. Only US-ASCII characters are allowed in Preset Name."));
    QCOMPARE(help(0x7406), QStringLiteral("Enter the Type 1 of the Licensor"));
    QCOMPARE(help(0x7101).left(23), QStringLiteral("Enter a \"caption\" descr"));
    QVERIFY(
        help(0x710D).startsWith(QString::fromUtf8("Enter a Notice on the current owner of the Copyright "
                                                  "for this image, such as \u00A92008 ")));
    QVERIFY(help(0x710A).endsWith(QLatin1Char(')')));
}

// ---------------------------------------------------------------------------------------------
// Choice lists

void TestCatalogue::choiceTableKeys_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("size");

    // Each size includes the empty first entry; Urgency, for example, has 8 values plus that
    // entry, so 9.
    QTest::newRow("Urgency") << 0x7401 << 9;
    QTest::newRow("Model Age Disclosure") << 0x7402 << 14;
    QTest::newRow("Model Release Status") << 0x7403 << 5;
    QTest::newRow("Property Release Status") << 0x7404 << 5;
    QTest::newRow("Digital Source Type") << 0x7405 << 15;
    QTest::newRow("Telephone type 1") << 0x7406 << 6;
    QTest::newRow("Telephone type 2") << 0x7407 << 6;
}

void TestCatalogue::choiceTableKeys() {
    QFETCH(int, fieldId);
    QFETCH(int, size);
    const ChoiceList& list = Catalogue::ChoiceListOf(fieldId);
    QCOMPARE(list.size(), size);
    // The first entry stands for no value.
    QVERIFY(list.first().displayText.isEmpty());
    QVERIFY(list.first().storedValue.isEmpty());
    // Only position 0 may be empty. storedValueAt relies on this to map no selection and the empty
    // entry to the same empty string.
    for (int i = 1; i < list.size(); ++i) {
        QVERIFY(!list[i].displayText.isEmpty());
        QVERIFY(!list[i].storedValue.isEmpty());
    }
}

void TestCatalogue::choiceEntries_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("stored");

    // Adds one data row per entry, numbered from 1 because position 0 is the empty entry. The tag
    // joins the name and the position, as in urgency 5.
    auto add = [](int fieldId, const char* name, const QVector<QPair<QString, QString>>& entries) {
        for (int i = 0; i < entries.size(); ++i)
            QTest::addRow("%s %d", name, i + 1) << fieldId << i + 1 << entries[i].first << entries[i].second;
    };
    // Urgency stores the bare digits 1 to 8 and shows words only for 1, 5 and 8.
    add(0x7401, "urgency",
        {{"High", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"Normal", "5"}, {"6", "6"}, {"7", "7"}, {"Low", "8"}});
    add(0x7402, "model age",
        {{"Age Unknown", kPlus + "AG-UNK"},
         {"Age 14 or Under", kPlus + "AG-U14"},
         {"Age 15", kPlus + "AG-A15"},
         {"Age 16", kPlus + "AG-A16"},
         {"Age 17", kPlus + "AG-A17"},
         {"Age 18", kPlus + "AG-A18"},
         {"Age 19", kPlus + "AG-A19"},
         {"Age 20", kPlus + "AG-A20"},
         {"Age 21", kPlus + "AG-A21"},
         {"Age 22", kPlus + "AG-A22"},
         {"Age 23", kPlus + "AG-A23"},
         {"Age 24", kPlus + "AG-A24"},
         {"Age 25 or Over", kPlus + "AG-A25"}});
    add(0x7403, "model release",
        {{"None", kPlus + "MR-NON"},
         {"Not Applicable", kPlus + "MR-NAP"},
         {"Unlimited Model Releases", kPlus + "MR-UMR"},
         {"Limited or Incomplete Model Releases", kPlus + "MR-LMR"}});
    add(0x7404, "property release",
        {{"None", kPlus + "PR-NON"},
         {"Not Applicable", kPlus + "PR-NAP"},
         {"Unlimited Property Releases", kPlus + "PR-UPR"},
         {"Limited or Incomplete Property Releases", kPlus + "PR-LPR"}});
    add(0x7405, "digital source type",
        {{"Original digital capture of a real life scene", kIptc + "digitalCapture"},
         {"Digitized from a negative on film", kIptc + "negativeFilm"},
         {"Digitized from a positive on film", kIptc + "positiveFilm"},
         {"Digitized from a print on non-transparent medium", kIptc + "print"},
         {"Original media with minor human edits", kIptc + "minorHumanEdits"},
         {"Composite of captured elements", kIptc + "compositeCapture"},
         {"Algorithmically-enhanced media", kIptc + "algorithmicallyEnhanced"},
         {"Data-driven media", kIptc + "dataDrivenMedia"},
         {"Digital art", kIptc + "digitalArt"},
         {"Virtual recording", kIptc + "virtualRecording"},
         {"Composite including synthetic elements", kIptc + "compositeSynthetic"},
         {"Trained algorithmic media", kIptc + "trainedAlgorithmicMedia"},
         {"Pure algorithmic media", kIptc + "algorithmicMedia"},
         {"Created by software", kIptc + "softwareImage"}});
    // The telephone entries are listed once and added for both type fields, which share one list.
    const QVector<QPair<QString, QString>> telephone = {{"Work", kPlus + "work"},
                                                        {"Cell", kPlus + "cell"},
                                                        {"Fax", kPlus + "fax"},
                                                        {"Home", kPlus + "home"},
                                                        {"Pager", kPlus + "pager"}};
    add(0x7406, "telephone type 1", telephone);
    add(0x7407, "telephone type 2", telephone);
}

void TestCatalogue::choiceEntries() {
    QFETCH(int, fieldId);
    QFETCH(int, position);
    QFETCH(QString, display);
    QFETCH(QString, stored);

    const ChoiceList& list = Catalogue::ChoiceListOf(fieldId);
    // Checks the bound before list[position], so a short list fails the test instead of being read
    // past its end.
    QVERIFY(position < list.size());
    QCOMPARE(list[position].displayText, display);
    QCOMPARE(list[position].storedValue, stored);
    // Checks both directions: from position to stored value, and from stored value back to
    // position.
    QCOMPARE(Catalogue::StoredValueAt(list, position), stored);
    QCOMPARE(Catalogue::PositionOf(list, stored), position);
}

void TestCatalogue::telephoneTypesShareOneList() {
    // Compares addresses: both telephone fields get the very same list object.
    QCOMPARE(&Catalogue::ChoiceListOf(0x7406), &Catalogue::ChoiceListOf(0x7407));
    // And the other fields each have their own.
    QSet<const ChoiceList*> lists;
    for (int id : kChoiceIds) lists.insert(&Catalogue::ChoiceListOf(id));
    // Seven ids give six distinct lists, because the two telephone types count once.
    QCOMPARE(lists.size(), 6);
}

void TestCatalogue::choiceListsRoundTrip() {
    for (int id : kChoiceIds) {
        const ChoiceList& list = Catalogue::ChoiceListOf(id);
        QSet<QString> stored;
        QSet<QString> display;
        for (int i = 0; i < list.size(); ++i) {
            stored.insert(list[i].storedValue);
            display.insert(list[i].displayText);
            // Saving position i, then loading the value, selects position i again.
            QCOMPARE(Catalogue::PositionOf(list, Catalogue::StoredValueAt(list, i)), i);
        }
        // Stored and display values are distinct within each list, the empty first entry included,
        // so PositionOf never has two candidates.
        QCOMPARE(stored.size(), list.size());
        QCOMPARE(display.size(), list.size());
    }
}

void TestCatalogue::positionOf_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("position");

    // Matching on the stored value is exact: a leading zero, a leading space, a change of case or
    // the display text all give -1.
    QTest::newRow("urgency 5") << 0x7401 << "5" << 5;
    QTest::newRow("urgency 1") << 0x7401 << "1" << 1;
    QTest::newRow("urgency 8") << 0x7401 << "8" << 8;
    QTest::newRow("urgency 9") << 0x7401 << "9" << -1;
    QTest::newRow("urgency 0") << 0x7401 << "0" << -1;
    QTest::newRow("urgency 05") << 0x7401 << "05" << -1;
    QTest::newRow("urgency ' 5'") << 0x7401 << " 5" << -1;
    QTest::newRow("urgency normal") << 0x7401 << "normal" << -1;
    QTest::newRow("urgency Normal (display text)") << 0x7401 << "Normal" << -1;
    // Empty text matches the empty first entry, so a missing value selects position 0.
    QTest::newRow("urgency empty") << 0x7401 << "" << 0;

    const QString mrNon = kPlus + "MR-NON";
    // Stored URIs compare as whole strings. A different scheme, host case, path case, a trailing
    // slash or the bare code all fail to match.
    QTest::newRow("model release exact") << 0x7403 << mrNon << 1;
    QTest::newRow("model release lower-case code") << 0x7403 << kPlus + "mr-non" << -1;
    QTest::newRow("model release upper-case URI")
        << 0x7403 << QStringLiteral("HTTP://NS.USEPLUS.ORG/LDF/VOCAB/MR-NON") << -1;
    QTest::newRow("model release https") << 0x7403 << QStringLiteral("https://ns.useplus.org/ldf/vocab/MR-NON") << -1;
    QTest::newRow("model release other host") << 0x7403 << QStringLiteral("http://useplus.org/ldf/vocab/MR-NON") << -1;
    QTest::newRow("model release bare code") << 0x7403 << "MR-NON" << -1;
    QTest::newRow("model release trailing slash") << 0x7403 << mrNon + "/" << -1;
    QTest::newRow("model release display text") << 0x7403 << "None" << -1;
    // A code from a sibling list is not found, since each field searches only its own list.
    QTest::newRow("property code in model list") << 0x7403 << kPlus + "PR-NON" << -1;
    QTest::newRow("property release exact") << 0x7404 << kPlus + "PR-LPR" << 4;
    QTest::newRow("model age exact") << 0x7402 << kPlus + "AG-U14" << 2;
    QTest::newRow("model age lower-case") << 0x7402 << kPlus + "ag-u14" << -1;

    QTest::newRow("dst exact") << 0x7405 << kIptc + "digitalCapture" << 1;
    QTest::newRow("dst case") << 0x7405 << kIptc + "digitalcapture" << -1;
    QTest::newRow("dst https") << 0x7405
                               << QStringLiteral("https://cv.iptc.org/newscodes/digitalsourcetype/digitalCapture")
                               << -1;
    QTest::newRow("dst host case") << 0x7405
                                   << QStringLiteral("http://CV.IPTC.ORG/newscodes/digitalsourcetype/digitalCapture")
                                   << -1;
    QTest::newRow("dst bare term") << 0x7405 << "digitalCapture" << -1;
    // The last digital source type entry sits at 14, which is the list size 15 minus one.
    QTest::newRow("dst last") << 0x7405 << kIptc + "softwareImage" << 14;

    QTest::newRow("telephone work") << 0x7406 << kPlus + "work" << 1;
    QTest::newRow("telephone Work") << 0x7406 << kPlus + "Work" << -1;
    QTest::newRow("telephone 2 pager") << 0x7407 << kPlus + "pager" << 5;
}

void TestCatalogue::positionOf() {
    QFETCH(int, fieldId);
    QFETCH(QString, value);
    QFETCH(int, position);
    QCOMPARE(Catalogue::PositionOf(Catalogue::ChoiceListOf(fieldId), value), position);
}

void TestCatalogue::storedValueAt_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("stored");

    // Any position outside 1 to size-1 gives an empty string. That covers -1 for no selection, 0
    // for the empty entry, and 9 or 1000 past Urgency's 9 entries.
    QTest::newRow("urgency no selection") << 0x7401 << -1 << "";
    QTest::newRow("urgency empty entry") << 0x7401 << 0 << "";
    QTest::newRow("urgency Normal") << 0x7401 << 5 << "5";
    QTest::newRow("urgency Low") << 0x7401 << 8 << "8";
    QTest::newRow("urgency past the end") << 0x7401 << 9 << "";
    QTest::newRow("urgency far past the end") << 0x7401 << 1000 << "";
    QTest::newRow("telephone empty entry") << 0x7407 << 0 << "";
    // Position 3 of the telephone list is Fax, after Work and Cell.
    QTest::newRow("telephone Fax") << 0x7407 << 3 << kPlus + "fax";
    QTest::newRow("dst empty entry") << 0x7405 << 0 << "";
    QTest::newRow("dst no selection") << 0x7405 << -1 << "";
}

void TestCatalogue::storedValueAt() {
    QFETCH(int, fieldId);
    QFETCH(int, position);
    QFETCH(QString, stored);
    const QString value = Catalogue::StoredValueAt(Catalogue::ChoiceListOf(fieldId), position);
    QCOMPARE(value, stored);
    // An empty stored value means the field is not written.
    QCOMPARE(value.isEmpty(), stored.isEmpty());
}

void TestCatalogue::unknownChoiceIdInRelease() {
#ifdef QT_NO_DEBUG
    // Asking for a non-choice id is a programming error; a release build answers with only the
    // empty entry instead of crashing.
    for (int id : {0x7101, 0x7400, 0x7408, 0x7204, 0}) {
        // The ids tried are a text field, the ids just below and above the choice range, a kind
        // and zero. Each one must get the one-entry fallback list.
        const ChoiceList& list = Catalogue::ChoiceListOf(id);
        QCOMPARE(list.size(), 1);
        QVERIFY(list.first().displayText.isEmpty());
        QVERIFY(list.first().storedValue.isEmpty());
        // The fallback still behaves as a list: no value matches it, and its position 0 stores
        // nothing.
        QCOMPARE(Catalogue::PositionOf(list, QStringLiteral("5")), -1);
        QVERIFY(Catalogue::StoredValueAt(list, 0).isEmpty());
    }
#else
    // QSKIP ends the slot and reports it as skipped, not as passed.
    QSKIP("ChoiceListOf asserts on an unknown id in a debug build; the fallback is tested in release builds");
#endif
}

// ---------------------------------------------------------------------------------------------
// Country table

void TestCatalogue::countryNames() {
    // Names are in display order, with (none) first. countryCheckRows_data indexes into this list,
    // so inserting a name shifts every later row number there.
    const QStringList& names = Catalogue::CountryNames();
    // 250 entries: the (none) placeholder plus 249 countries, the number of codes
    // countryCodesDistinct expects.
    QCOMPARE(names.size(), 250);
    QCOMPARE(names.first(), QStringLiteral("(none)"));
    QCOMPARE(names.last(), QStringLiteral("Zimbabwe"));
    // The set has as many entries as the list, so no name repeats.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 250);
    // "Åland Islands" sorts directly after "Afghanistan", as in the ISO list.
    QCOMPARE(names.at(1), QStringLiteral("Afghanistan"));
    QCOMPARE(names.at(2), QString::fromUtf8("\u00C5land Islands"));
    QCOMPARE(names.at(3), QStringLiteral("Albania"));
    // Older ISO forms.
    QVERIFY(names.contains(QStringLiteral("Swaziland")));
    // The table keeps older name forms and lacks the newer ones. CountryCodeOf matches names
    // exactly, so it accepts only the forms kept here.
    QVERIFY(!names.contains(QStringLiteral("Eswatini")));
    QVERIFY(names.contains(QStringLiteral("Turkey")));
    QVERIFY(!names.contains(QString::fromUtf8("T\u00FCrkiye")));
    QVERIFY(names.contains(QStringLiteral("Macedonia (the former Yugoslav Republic of)")));
    QVERIFY(!names.contains(QStringLiteral("North Macedonia")));
    QVERIFY(names.contains(QStringLiteral("Western Sahara*")));
    QVERIFY(!names.contains(QStringLiteral("Western Sahara")));
    for (const QString& name : names) {
        QVERIFY(!name.isEmpty());
        QCOMPARE(name, name.trimmed());
        // Names must be in NFC. CountryCodeOf compares exactly, and a decomposed name is not
        // found, as countryCodeOfUnknownNames shows.
        QVERIFY2(name == name.normalized(QString::NormalizationForm_C), qPrintable(name));
    }
}

void TestCatalogue::countryCheckRows_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");

    // Row 0 is the placeholder and maps to an empty code.
    QTest::newRow("(none)") << 0 << "(none)"
                            << "";
    QTest::newRow("Afghanistan") << 1 << "Afghanistan"
                                 << "AFG";
    QTest::newRow("Aland Islands") << 2 << QString::fromUtf8("\u00C5land Islands") << "ALA";
    QTest::newRow("Algeria") << 4 << "Algeria"
                             << "DZA";
    QTest::newRow("Bonaire") << 28 << "Bonaire, Sint Eustatius and Saba"
                             << "BES";
    QTest::newRow("Cote d'Ivoire") << 55 << QString::fromUtf8("C\u00F4te d'Ivoire") << "CIV";
    QTest::newRow("Curacao") << 58 << QString::fromUtf8("Cura\u00E7ao") << "CUW";
    QTest::newRow("Czechia") << 60 << "Czechia"
                             << "CZE";
    QTest::newRow("Germany") << 83 << "Germany"
                             << "DEU";
    QTest::newRow("Holy See") << 98 << "Holy See (the)"
                              << "VAT";
    QTest::newRow("Macedonia") << 132 << "Macedonia (the former Yugoslav Republic of)"
                               << "MKD";
    QTest::newRow("Palestine") << 170 << "Palestine, State of"
                               << "PSE";
    QTest::newRow("Reunion") << 181 << QString::fromUtf8("R\u00E9union") << "REU";
    QTest::newRow("Swaziland") << 214 << "Swaziland"
                               << "SWZ";
    QTest::newRow("Taiwan") << 218 << "Taiwan (Province of China)"
                            << "TWN";
    QTest::newRow("Turkey") << 228 << "Turkey"
                            << "TUR";
    QTest::newRow("United Kingdom") << 235 << "United Kingdom of Great Britain and Northern Ireland (the)"
                                    << "GBR";
    QTest::newRow("US Minor Outlying Islands") << 236 << "United States Minor Outlying Islands (the)"
                                               << "UMI";
    QTest::newRow("United States") << 237 << "United States of America (the)"
                                   << "USA";
    QTest::newRow("Venezuela") << 241 << "Venezuela (Bolivarian Republic of)"
                               << "VEN";
    // The starred form is the stored name; without the star the lookup fails, as
    // countryCodeOfUnknownNames checks.
    QTest::newRow("Western Sahara*") << 246 << "Western Sahara*"
                                     << "ESH";
    QTest::newRow("Zimbabwe") << 249 << "Zimbabwe"
                              << "ZWE";
}

void TestCatalogue::countryCheckRows() {
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(Catalogue::CountryNames().at(row), name);
    // The lookup goes by exact name, not by row number.
    QCOMPARE(Catalogue::CountryCodeOf(name), code);
}

void TestCatalogue::countryCodeOfUnknownNames_data() {
    QTest::addColumn<QString>("name");

    // Each variant differs from a stored name in one detail: the asterisk, case, a trailing space,
    // the newer name, a code instead of a name, or the NFD form. Each must give an empty code.
    QTest::newRow("without the asterisk") << "Western Sahara";
    QTest::newRow("lower case") << "western sahara*";
    QTest::newRow("upper case") << "GERMANY";
    QTest::newRow("trailing space") << "Germany ";
    QTest::newRow("current ISO form") << "Eswatini";
    QTest::newRow("code") << "DEU";
    QTest::newRow("empty") << "";
    // Normalizing to Form D splits the accented letter, so the text no longer equals the NFC name
    // in the table.
    QTest::newRow("decomposed accent")
        << QString::fromUtf8("C\u00F4te d'Ivoire").normalized(QString::NormalizationForm_D);
}

void TestCatalogue::countryCodeOfUnknownNames() {
    QFETCH(QString, name);
    QVERIFY(Catalogue::CountryCodeOf(name).isEmpty());
}

void TestCatalogue::countryCodesDistinct() {
    const QStringList& names = Catalogue::CountryNames();
    QSet<QString> codes;
    // Starts at 1 to skip the (none) placeholder, which is checked separately to give no code.
    for (int i = 1; i < names.size(); ++i) {
        const QString code = Catalogue::CountryCodeOf(names[i]);
        // Each code is exactly three upper-case ASCII letters.
        QCOMPARE(code.size(), 3);
        for (QChar c : code) QVERIFY2(c >= QLatin1Char('A') && c <= QLatin1Char('Z'), qPrintable(names[i]));
        codes.insert(code);
    }
    // 249 distinct codes for 249 names means that no two countries share a code.
    QCOMPARE(codes.size(), 249);
    QVERIFY(Catalogue::CountryCodeOf(names.first()).isEmpty());
}

void TestCatalogue::countryCodesMatchIsoCodes() {
    QFile file(kIsoCodesJson);
    // A missing file gives a skip, not a failure; a file that cannot be opened or parsed still
    // fails below.
    if (!file.exists())
        QSKIP("iso-codes is not installed (no /usr/share/iso-codes/json/iso_3166-1.json); run scripts/setup");
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // The entries sit in an array under the key 3166-1. If that key is absent the array is empty
    // and the next check fails.
    const QJsonArray entries = doc.object().value(QStringLiteral("3166-1")).toArray();
    QVERIFY(!entries.isEmpty());

    QSet<QString> isoCodes;
    QHash<QString, QString> isoCodeOfName;
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        const QString code = entry.value(QStringLiteral("alpha_3")).toString();
        isoCodes.insert(code);
        isoCodeOfName.insert(entry.value(QStringLiteral("name")).toString(), code);
        // Each two-letter code leads to its three-letter one, whatever its letter case.
        const QString alpha2 = entry.value(QStringLiteral("alpha_2")).toString();
        // Alpha3OfCountryCode must map every two-letter code in the file to its three-letter code,
        // in either letter case.
        QCOMPARE(Catalogue::Alpha3OfCountryCode(alpha2), code);
        QCOMPARE(Catalogue::Alpha3OfCountryCode(alpha2.toLower()), code);
    }
    // A pair that is not in the table, or a code that already has three letters, gives an empty
    // result.
    QVERIFY(Catalogue::Alpha3OfCountryCode(QStringLiteral("QQ")).isEmpty());
    QVERIFY(Catalogue::Alpha3OfCountryCode(QStringLiteral("DEU")).isEmpty());

    const QStringList& names = Catalogue::CountryNames();
    QSet<QString> ourCodes;
    int sameName = 0;
    // Starts at 1 to skip the placeholder, which has no code.
    for (int i = 1; i < names.size(); ++i) {
        const QString code = Catalogue::CountryCodeOf(names[i]);
        ourCodes.insert(code);
        // Where the name is spelled as iso-codes spells it, the codes agree.
        const auto it = isoCodeOfName.constFind(names[i]);
        // Only names spelled exactly as in iso-codes are compared; older or starred forms in the
        // table are passed over here.
        if (it != isoCodeOfName.constEnd()) {
            ++sameName;
            QCOMPARE(code, it.value());
        }
    }
    // Requiring more than 150 exact name matches shows that the comparison above really ran and
    // was not silently empty.
    QVERIFY(sameName > 150);

    // The set differences run in both directions, so the table and iso-codes must list the same
    // codes. Any code on one side only fails the test and is named in the message.
    const QSet<QString> onlyOurs = ourCodes - isoCodes;
    const QSet<QString> onlyIso = isoCodes - ourCodes;
    QVERIFY2(onlyOurs.isEmpty(), qPrintable("not in iso-codes: " + QStringList(onlyOurs.values()).join(' ')));
    QVERIFY2(onlyIso.isEmpty(), qPrintable("missing from the table: " + QStringList(onlyIso.values()).join(' ')));
}

// Runs the tests without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
