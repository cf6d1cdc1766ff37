/*
 * Tests the preset rules (Open, PlanSave, Save and CheckForCart) with Qt's data-driven tests. Each
 * row writes its file into a temporary folder, or into the cart through a link, and compares the
 * Outcome problems, in order, with the expected list. Row names hold placeholders that Expand
 * resolves at run time, because the cart root and data home exist only once initTestCase has made
 * the TempHome. initTestCase must run first: it makes slot folder 1 and the two links the planSave
 * rows rely on. Messages are checked against the Messages helpers.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"
#include "cart/CartStore.h"
#include "catalogue/FieldIds.h"
#include "catalogue/Messages.h"
#include "preset/PresetRules.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "xmp/XMPMetaFile.h"

using P = Outcome::Problem;
using Problems = QList<Outcome::Problem>;
// Registers the problem list with Qt's meta-type system so that QTest can use it as a column type
// in the data functions below.
Q_DECLARE_METATYPE(Problems)

namespace {

// Keeps only each outcome's problem, in the order given, so comparisons check the order too, for
// example NameTooLongForCart before Unreadable.
Problems ProblemsOf(const Outcomes& outcomes) {
    Problems problems;
    for (const Outcome& outcome : outcomes) problems.append(outcome.problem);
    return problems;
}

// A packet of `licensors` licensor items, as another tool would write it, to reach any size.
QByteArray LargePacket(int licensors) {
    // Each licensor item adds about 160 bytes, so the 700 items used below give a packet of
    // roughly 110 KB, well past the size limit the "over 52KB" rows expect.
    QByteArray packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\"><plus:Licensor><rdf:Seq>";
    for (int i = 0; i < licensors; ++i)
        packet += "<rdf:li rdf:parseType=\"Resource\"><plus:LicensorName>Licensor number " + QByteArray::number(i) +
                  " of a long list</plus:LicensorName><plus:LicensorCity>Hamburg</plus:LicensorCity></rdf:li>";
    return packet + "</rdf:Seq></plus:Licensor></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// The data folder is a string literal joined at compile time with "/xmp/", and the name is
// appended at run time.
QByteArray Fixture(const char* name) {
    return ReadFile(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/") + QLatin1String(name));
}

}  // namespace

// The rules are checked on the core objects alone, with files laid out as a user or another
// program leaves them; the cart root lies in a temporary home.
class TestPresetRules : public QObject {
    Q_OBJECT

private:
    // Owned here: created in initTestCase and deleted in cleanupTestCase, so the cart root stays
    // valid for every test in between.
    TempHome* home_ = nullptr;
    // Holds every file the rows write, plus the two links. It is removed with the test object.
    QTemporaryDir dir_;

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A file name whose probe path in the cart is `probeLength` characters long.
    static QString NameOfProbeLength(int probeLength) {
        // The probe path of an empty name gives the fixed prefix, and 4 more characters are kept
        // for ".xmp". With a 30-character prefix and probeLength 100, the name would be 66 'n'
        // characters plus ".xmp", so the probe path is exactly 100 characters.
        const int prefix = CartStore::CartProbePath(QString()).size();
        return QString(probeLength - prefix - 4, QLatin1Char('n')) + QStringLiteral(".xmp");
    }

    // "%dir" stands for the test's folder, "%cart" for the cart root (with its "/"), "%data" for
    // the data home; the long names for files just inside and just outside the cart's limit.
    QString Expand(QString path) const {
        // "%long" makes the probe path exactly kPathLimit characters, which the rows expect to be
        // refused. "%fits" is one shorter and expected to pass, so the pair brackets the limit.
        path.replace(QStringLiteral("%long"), NameOfProbeLength(CartStore::kPathLimit));
        path.replace(QStringLiteral("%fits"), NameOfProbeLength(CartStore::kPathLimit - 1));
        path.replace(QStringLiteral("%cart"), CartStore::CartRoot());
        path.replace(QStringLiteral("%data"), home_->dataHome());
        path.replace(QStringLiteral("%dir"), dir_.path());
        return path;
    }

private slots:
    void initTestCase() {
        home_ = new TempHome;
        QVERIFY(home_->isValid());
        QVERIFY(dir_.isValid());
        // The slot folder must exist before it is linked, so that paths through the link resolve
        // to a real folder inside the cart.
        QVERIFY(QDir().mkpath(CartStore::SlotFolderPath(1)));
        // Links a user may have made: to a slot folder, and to the folder that holds the cart.
        QVERIFY(QFile::link(CartStore::SlotFolderPath(1), Path(QStringLiteral("slot-link"))));
        // The link points at the folder that holds the cart root, so the row "a link above the
        // cart" reaches back down into the cart through it.
        QVERIFY(QFile::link(QDir(CartStore::CartRoot()).absoluteFilePath(QStringLiteral("..")),
                            Path(QStringLiteral("vendor-link"))));
    }
    void cleanupTestCase() { delete home_; }

    // The read, photo and exportable columns are the expected flags of the Opened result, and
    // notes is the expected list of problems in order.
    void open_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("photo");
        QTest::addColumn<bool>("exportable");
        QTest::addColumn<Problems>("notes");

        const QByteArray preset = MinimalPreset("Harbour");
        QTest::newRow("preset") << "a.xmp" << preset << true << false << true << Problems{};
        // The extension check ignores case when opening, so ".XMP" still reads as a preset.
        QTest::newRow("preset, upper-case extension") << "b.XMP" << preset << true << false << true << Problems{};
        QTest::newRow("photo") << "c.jpg" << Fixture("photo-iptc.jpg") << true << true << false << Problems{};
        QTest::newRow("photo without metadata")
            << "f.tif" << Fixture("photos/none.tif") << true << true << false << Problems{P::NoMetadata};
        QTest::newRow("photo, long name")
            << "%long.png" << Fixture("photo.png") << true << true << false << Problems{P::NameTooLongForCart};
        QTest::newRow("name just fits the cart") << "%fits" << preset << true << false << true << Problems{};
        QTest::newRow("name too long for the cart")
            << "%long" << preset << true << false << false << Problems{P::NameTooLongForCart};
        // The oversized packet is read but not exportable, and it carries TooLarge.
        QTest::newRow("over 52KB") << "big.xmp" << LargePacket(700) << true << false << false << Problems{P::TooLarge};
        QTest::newRow("lists cut on loading")
            << "lists.xmp" << Fixture("long-lists.xmp") << true << false << true << Problems{P::FieldsShortened};
        QTest::newRow("list items with commas")
            << "commas.xmp" << Fixture("comma-items.xmp") << true << false << true << Problems{P::CommaInListItems};
        QTest::newRow("not XMP") << "d.xmp" << QByteArray("hello") << false << false << false
                                 << Problems{P::Unreadable};
        // The extension decides what is read: valid preset content under ".txt" is Unreadable.
        QTest::newRow("a preset under another extension")
            << "e.txt" << preset << false << false << false << Problems{P::Unreadable};
        // Both problems are reported, the name problem first.
        QTest::newRow("long name, not XMP") << "%long" << QByteArray("hello") << false << false << false
                                            << Problems{P::NameTooLongForCart, P::Unreadable};
        // The content is unused: open() makes a folder at this path instead of writing a file.
        QTest::newRow("a folder") << "folder.xmp" << QByteArray() << false << false << false << Problems{P::Unreadable};
    }
    void open() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, read);
        QFETCH(bool, photo);
        QFETCH(bool, exportable);
        QFETCH(Problems, notes);
        // Expanded before joining, because the name may hold "%long" or "%fits".
        const QString path = Path(Expand(name));
        if (name == QLatin1String("folder.xmp"))
            QVERIFY(QDir().mkpath(path));
        else
            WriteFile(path, content);

        XMPMetaFile document;
        PresetRecord record;
        // A value set before opening, so the unread rows can confirm that a failed Open leaves the
        // record untouched.
        record.SetText(FieldId::kCity, QStringLiteral("Kiel"));
        const PresetRules::Opened opened = PresetRules::Open(document, record, path);
        QCOMPARE(opened.read, read);
        QCOMPARE(opened.photo, photo);
        QCOMPARE(opened.Exportable(), exportable);
        QCOMPARE(ProblemsOf(opened.notes), notes);
        for (const Outcome& note : opened.notes) {
            // Every note names the opened file and has a message.
            QCOMPARE(note.file, path);
            QVERIFY(!note.message.isEmpty());
        }
        if (!read) {
            // A file that does not read leaves what the record held, and says which file it was.
            QCOMPARE(record.Text(FieldId::kCity), QStringLiteral("Kiel"));
            QCOMPARE(opened.notes.last().message, Messages::CannotRead(path));
        }
        // The TooLarge message states the byte count of what was written.
        if (notes.contains(P::TooLarge)) QCOMPARE(opened.notes.last().message, Messages::LoadTooLarge(content.size()));
        if (notes.contains(P::FieldsShortened)) QVERIFY(!opened.notes.last().fields.isEmpty());
        if (notes.contains(P::CommaInListItems)) {
            // The field labels expected for the comma fixture, in the order the check reports
            // them.
            const QStringList fields{"Keywords", "Person shown", "Location ID", "Artwork or Object / Creator"};
            QCOMPARE(opened.notes.last().fields, fields);
            QCOMPARE(opened.notes.last().message, Messages::CommaItemsOnLoad(fields));
        }
    }

    void planSave_data() {
        QTest::addColumn<QString>("chosen");
        // The expected target differs from the chosen path when the extension is normalised, e.g.
        // "other.XMP" becomes "other.xmp".
        QTest::addColumn<QByteArray>("existing");  // what lies at the target already; empty for nothing
        QTest::addColumn<QString>("target");
        QTest::addColumn<Problems>("refusals");
        QTest::addColumn<Problems>("obstacles");

        // A marker rather than content: planSave first writes the record itself to the target when
        // it sees "same".
        const QByteArray preset = "same";  // the record saved there before
        QTest::newRow("new file") << "%dir/new.xmp" << QByteArray() << "%dir/new.xmp" << Problems{} << Problems{};
        QTest::newRow("existing preset") << "%dir/old.xmp" << preset << "%dir/old.xmp" << Problems{}
                                         << Problems{P::FileExists};
        QTest::newRow("another program's file")
            << "%dir/IMG_0042.xmp" << Fixture("raw-converter-sidecar.xmp") << "%dir/IMG_0042.xmp" << Problems{}
            << Problems{P::FileExists, P::LosesProperties};
        // Unlike Open, planning treats an upper-case extension as another extension and targets
        // the lower-case name.
        QTest::newRow("other extension") << "%dir/other.XMP" << QByteArray() << "%dir/other.xmp" << Problems{}
                                         << Problems{P::OtherExtension};
        // The chosen ".txt" name is replaced, and the existing file at the ".xmp" target then adds
        // FileExists after OtherExtension.
        QTest::newRow("other extension, target exists") << "%dir/twice.txt" << preset << "%dir/twice.xmp" << Problems{}
                                                        << Problems{P::OtherExtension, P::FileExists};
        // The "plan" subfolder is never created: planning judges the name length from the path
        // alone.
        QTest::newRow("name too long for the cart")
            << "%dir/plan/%long" << QByteArray() << "%dir/plan/%long" << Problems{} << Problems{P::NameTooLong};
        // Saving inside the cart is a refusal, not an obstacle, and no obstacles are listed with
        // it.
        QTest::newRow("cart folder") << "%cartloose.xmp" << QByteArray() << "%cartloose.xmp" << Problems{P::InsideCart}
                                     << Problems{};
        QTest::newRow("a slot, beside its preset")
            << "%cart001/second.xmp" << QByteArray() << "%cart001/second.xmp" << Problems{P::InsideCart} << Problems{};
        QTest::newRow("a slot's preset") << "%cart001/first.xmp" << preset << "%cart001/first.xmp"
                                         << Problems{P::InsideCart} << Problems{};
        // A path that reaches the cart through a link is refused just like the direct path.
        QTest::newRow("a link to a slot") << "%dir/slot-link/x.xmp" << QByteArray() << "%dir/slot-link/x.xmp"
                                          << Problems{P::InsideCart} << Problems{};
        QTest::newRow("a link above the cart")
            << "%dir/vendor-link/Captoria/x.xmp" << QByteArray() << "%dir/vendor-link/Captoria/x.xmp"
            << Problems{P::InsideCart} << Problems{};
        // A sibling folder of the cart under the data home is not refused and has no obstacles.
        QTest::newRow("beside the cart folder") << "%data/Quvo Corporation/x.xmp" << QByteArray()
                                                << "%data/Quvo Corporation/x.xmp" << Problems{} << Problems{};
    }
    void planSave() {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, existing);
        QFETCH(QString, target);
        QFETCH(Problems, refusals);
        QFETCH(Problems, obstacles);
        chosen = Expand(chosen);
        target = Expand(target);
        PresetRecord record;
        record.SetText(FieldId::kHeadline, QStringLiteral("Harbour"));
        // Writing the record here and rereading the bytes lets the check after planning compare
        // the exact file contents.
        if (existing == "same") {
            XMPMetaFile document;
            QVERIFY(record.WriteToFile(document, target));
            existing = ReadFile(target);
        } else if (!existing.isEmpty()) {
            WriteFile(target, existing);
        }

        const PresetRules::SavePlan plan = PresetRules::PlanSave(record, chosen);
        QCOMPARE(plan.target, target);
        QCOMPARE(ProblemsOf(plan.refusals), refusals);
        QCOMPARE(ProblemsOf(plan.obstacles), obstacles);
        // Refused is true exactly when at least one refusal is listed.
        QCOMPARE(plan.Refused(), !refusals.isEmpty());
        if (plan.Refused()) QCOMPARE(plan.refusals.first().message, Messages::kSaveInCart);
        if (plan.Has(P::NameTooLong)) QCOMPARE(plan.Find(P::NameTooLong).message, Messages::kSaveNameTooLong);
        if (plan.Has(P::FileExists)) {
            QCOMPARE(plan.Find(P::FileExists).message, Messages::ReplaceConfirm(QFileInfo(target).fileName()));
        }
        if (plan.Has(P::LosesProperties)) {
            const Outcome lost = plan.Find(P::LosesProperties);
            // The count is the number of properties the replacement would drop, and it appears in
            // the message.
            QVERIFY(lost.count > 0);
            QCOMPARE(lost.message, Messages::ReplaceLosesProperties(QFileInfo(target).fileName(), lost.count));
        }
        // Looking up P::None must give an ok outcome.
        QVERIFY(plan.Find(P::None).ok());
        // Planning writes nothing.
        QCOMPARE(ReadFile(target), existing);
        // Rows share dir_, so the target is removed to let the next row start without it.
        if (!existing.isEmpty()) QVERIFY(QFile::remove(target));
    }

    // Save runs the checks first: a failing field writes nothing and names the field.
    void saveChecksBeforeWriting() {
        const QString path = Path(QStringLiteral("checked.xmp"));
        XMPMetaFile document;
        PresetRecord record;
        // "ß" is outside US-ASCII, so the save checks must reject this name.
        record.SetText(FieldId::kPresetName, QStringLiteral("Straße"));
        // The refusal carries the problem, the failing field's id and a message naming the field's
        // label.
        const Outcome refused = PresetRules::Save(document, record, path);
        QCOMPARE(refused.problem, P::NotUsAscii);
        QCOMPARE(refused.fieldId, int(FieldId::kPresetName));
        QCOMPARE(refused.message, Messages::UsAsciiSave(QStringLiteral("Preset Name")));
        // The check runs before any write, so no file appears.
        QVERIFY(!QFileInfo::exists(path));

        record.SetText(FieldId::kPresetName, QStringLiteral("Strasse"));
        // Saving to "checked.XMP" writes "checked.xmp": the reported file is the lower-case path.
        const Outcome saved = PresetRules::Save(document, record, Path(QStringLiteral("checked.XMP")));
        QVERIFY(saved.ok());
        QCOMPARE(saved.file, path);
        // The reported size matches the bytes on disk.
        QCOMPARE(saved.size, QFileInfo(path).size());
    }

    void checkForCart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Problems>("problems");
        const QByteArray preset = MinimalPreset("Harbour");
        QTest::newRow("fit") << "fit.xmp" << preset << Problems{};
        QTest::newRow("name too long") << "%long" << preset << Problems{P::NameTooLongForCart};
        QTest::newRow("not XMP") << "junk.xmp" << QByteArray("junk") << Problems{P::Unreadable};
        // Unlike Open, the cart check treats a photo as Unreadable: only presets can go into the
        // cart.
        QTest::newRow("a photo") << "photo.jpg" << Fixture("photo-iptc.jpg") << Problems{P::Unreadable};
        QTest::newRow("over 52KB") << "big.xmp" << LargePacket(700) << Problems{P::TooLarge};
        // The argument picks which check the preset fails: true fails Preset Name on US-ASCII,
        // false fails keyword length with CutOff.
        QTest::newRow("Preset Name beyond US-ASCII")
            << "name.xmp" << PresetFailingSaveChecks(true) << Problems{P::NotUsAscii};
        QTest::newRow("keywords too long") << "keywords.xmp" << PresetFailingSaveChecks(false) << Problems{P::CutOff};
        QTest::newRow("name too long, not XMP")
            << "%long" << QByteArray("junk") << Problems{P::NameTooLongForCart, P::Unreadable};
    }
    void checkForCart() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(Problems, problems);
        // Each row's file sits in a "cart" subfolder of the test folder.
        const QString path = Path(QStringLiteral("cart/") + Expand(name));
        WriteFile(path, content);
        const Outcomes found = PresetRules::CheckForCart(path);
        QCOMPARE(ProblemsOf(found), problems);
        if (problems.contains(P::NotUsAscii)) {
            QCOMPARE(found.last().message, Messages::UsAsciiSave(QStringLiteral("Preset Name")));
        }
        // The check must leave the file in place, and removing it keeps later rows independent.
        QVERIFY(QFile::remove(path));
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestPresetRules)
#include "tst_presetrules.moc"
