// captoria-cli cart: list, add and remove over a temporary cart, and the presets the cart refuses.
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/PosixFile.h"
#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/RootCases.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"

namespace {

// The packet without its closing instruction, so that tests can splice padding between kPacket and
// kPacketEnd to grow a preset while keeping it well-formed. kPacket + kPacketEnd is the default,
// valid preset.
const QByteArray kPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
    "    photoshop:City=\"Hamburg\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";
const QByteArray kPacketEnd = "<?xpacket end=\"w\"?>";

// Builds paths from CartStore's own slot folder, so the tests follow the store's layout instead of
// repeating it.
QString SlotFile(int slot, const QString& name) {
    return CartStore::SlotFolderPath(slot) + QLatin1Char('/') + name;
}

// Counts hidden entries and subfolders as well, so a leftover of any kind makes a comparison fail.
// A slot folder that does not exist gives an empty list.
QStringList SlotEntries(int slot) {
    return QDir(CartStore::SlotFolderPath(slot)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestCliCart : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void listOfAnEmptyCart();
    void addThenList();
    void slotForms_data();
    void slotForms();
    void addReplacesWhatTheSlotHeld();
    void addAPresetFromItsOwnSlot();
    void refusedPresets_data();
    void refusedPresets();
    void probePathOf259IsAccepted();
    void removeEmptiesTheSlot();
    void failureToCleanASlot();
    void fileInPlaceOfASlotFolder_data();
    void fileInPlaceOfASlotFolder();
    void fullDiskKeepsTheSlotAndNamesTheCause();
    void listKeepsOneLineAndThreeFieldsPerSlot_data();
    void listKeepsOneLineAndThreeFieldsPerSlot();
    void listMarksWhatTheExportRefuses_data();
    void listMarksWhatTheExportRefuses();
    void removeFailuresNameTheRemove_data();
    void removeFailuresNameTheRemove();
    void fullDiskRemoveNamesTheRemove();
    void usageErrors_data();
    void usageErrors();

private:
    // Writes a preset file under Presets/ in the temporary home and returns its path.
    QString Preset(const QString& name, const QByteArray& content = QByteArray());

    // Rebuilt in init, so every test starts from a new temporary home with no cart in it.
    std::unique_ptr<TempHome> home_;
};

void TestCliCart::init() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(home_->isValid());
    // Clears any deletion refusal first, so a hook left by an earlier test cannot make this test's
    // deletions fail.
    PosixFile::SetDeletionRefusedForTesting({});
}

// Both test hooks go back to their defaults, so a refusal or a short lock wait set by one test
// does not carry into the next. -1 is the value this file uses to undo SetLockWaitForTesting.
void TestCliCart::cleanup() {
    PosixFile::SetDeletionRefusedForTesting({});
    CartStore::SetLockWaitForTesting(-1);
    home_.reset();
}

QString TestCliCart::Preset(const QString& name, const QByteArray& content) {
    const QString path = home_->filePath(QStringLiteral("Presets/") + name);
    // A null content means the default preset. An empty but non-null QByteArray, as the "empty"
    // row passes, is written as an empty file.
    WriteFile(path, content.isNull() ? kPacket + kPacketEnd : content);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        // A fixed modification time, so the time field of the expected listing lines is known in
        // advance. If the file cannot be opened, the time stays as written, and the comparisons of
        // the time field fail.
        file.setFileTime(QDateTime(QDate(2024, 4, 5), QTime(13, 7)), QFileDevice::FileModificationTime);
    }
    return path;
}

void TestCliCart::listOfAnEmptyCart() {
    const CliResult result = Run({"cart", "list"});
    QCOMPARE(result.status, kExitOk);
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The listing always has 20 lines, one per slot. An empty slot shows as its two-digit label
    // with a colon, followed by two tabs and nothing else.
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.first(), QStringLiteral("01:\t\t"));
    QCOMPARE(lines.last(), QStringLiteral("20:\t\t"));
    QVERIFY(result.err.isEmpty());
    // Listing only reads: it does not create the cart folder.
    QVERIFY(!QFileInfo::exists(CartStore::CartRoot()));
}

void TestCliCart::addThenList() {
    const QString preset = Preset(QStringLiteral("Wedding.xmp"));
    const CliResult added = Run({"cart", "add", "3", preset});
    QCOMPARE(added.status, kExitOk);
    // add prints the slot's new listing line: the preset's time and its file name.
    QCOMPARE(added.out, QStringLiteral("03:\t2024/04/05 13:07\tWedding.xmp\n"));
    QCOMPARE(SlotEntries(3), QStringList{"Wedding.xmp"});
    // The copy keeps the preset's modification time, which is where the listed time comes from.
    QCOMPARE(QFileInfo(SlotFile(3, QStringLiteral("Wedding.xmp"))).lastModified(), QFileInfo(preset).lastModified());

    const CliResult listed = Run({"cart", "list"});
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.at(2), QStringLiteral("03:\t2024/04/05 13:07\tWedding.xmp"));
    // The neighbouring slot stays empty.
    QCOMPARE(lines.at(1), QStringLiteral("02:\t\t"));
}

// The three spellings of one slot must all reach slot 5, for add and for remove alike.
void TestCliCart::slotForms_data() {
    QTest::addColumn<QString>("slot");
    QTest::newRow("number") << "5";
    QTest::newRow("two digits") << "05";
    QTest::newRow("label") << "05:";
}

void TestCliCart::slotForms() {
    QFETCH(QString, slot);
    QCOMPARE(Run({"cart", "add", slot, Preset(QStringLiteral("Sports.xmp"))}).status, kExitOk);
    QCOMPARE(SlotEntries(5), QStringList{"Sports.xmp"});
    QCOMPARE(Run({"cart", "remove", slot}).status, kExitOk);
    // remove deletes the slot folder itself, not just its contents.
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(5)));
}

void TestCliCart::addReplacesWhatTheSlotHeld() {
    WriteFile(SlotFile(20, QStringLiteral("a.xmp")), "a");
    WriteFile(SlotFile(20, QStringLiteral("Sub/b.xmp")), "b");
    WriteFile(SlotFile(19, QStringLiteral("Keep.xmp")), "keep");
    QCOMPARE(Run({"cart", "add", "20", Preset(QStringLiteral("Studio.xmp"))}).status, kExitOk);
    // The slot is emptied before the copy, nested folders included, and only the target slot is
    // touched: slot 19 keeps its file.
    QCOMPARE(SlotEntries(20), QStringList{"Studio.xmp"});
    QCOMPARE(SlotEntries(19), QStringList{"Keep.xmp"});
}

void TestCliCart::addAPresetFromItsOwnSlot() {
    const QString inCart = SlotFile(1, QStringLiteral("Cart.xmp"));
    WriteFile(inCart, kPacket + kPacketEnd);
    // The preset already lives in the target slot. Emptying the slot first must not destroy the
    // source before it is copied, so its bytes must come through intact.
    const CliResult result = Run({"cart", "add", "1", inCart});
    QCOMPARE(result.status, kExitOk);
    QFile file(inCart);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), kPacket + kPacketEnd);
}

void TestCliCart::refusedPresets_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");  // null: a folder of that name
    QTest::addColumn<QString>("message");     // "%path" and "%size" stand for the preset's

    QByteArray large = kPacket;
    // The padding sits inside the packet, so the file is still a valid packet and only its size is
    // over the limit.
    large.append(QByteArray(60000, ' '));
    large.append(kPacketEnd);
    // The expected message is built from the file's actual size.
    QTest::newRow("over 53,248 bytes") << "Large.xmp" << large << Messages::LoadTooLarge(large.size());
    QTest::newRow("not XMP") << "Text.xmp" << QByteArray("hello, world\n") << "%path";
    QTest::newRow("empty") << "Empty.xmp" << QByteArray("") << "%path";
    QTest::newRow("other extension") << "Preset.txt" << kPacket + kPacketEnd << "%path";
    QTest::newRow("a folder") << "Folder.xmp" << QByteArray() << "%path";
    // "-" writes nothing, so the path does not exist at all.
    QTest::newRow("missing") << "Missing.xmp" << QByteArray("-") << "%path";
    // Files another program edited: the checks of saving hold for the cart as well.
    QTest::newRow("Preset Name not US-ASCII")
        << "Region.xmp" << PresetFailingSaveChecks(true) << Messages::UsAsciiSave(QStringLiteral("Preset Name"));
    QTest::newRow("Keywords too long") << "Keywords.xmp" << PresetFailingSaveChecks(false)
                                       << Messages::CutOff(QStringLiteral("Keywords"));
}

void TestCliCart::refusedPresets() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    QString path = home_->filePath(QStringLiteral("Presets/") + name);
    // Three setups: a null content makes a folder, "-" makes nothing, and any other content, even
    // an empty one, is written as a file.
    if (content.isNull()) {
        QVERIFY(QDir().mkpath(path));
    } else if (content != "-") {
        WriteFile(path, content);
    }
    // Each "%path" row expects the same read failure naming its own path, whether the file is not
    // a packet, is empty, has another extension, is a folder or is missing.
    if (message == QLatin1String("%path")) message = Messages::CannotRead(path);

    const CliResult result = Run({"cart", "add", "1", path});
    QCOMPARE(result.status, kExitFailure);
    QCOMPARE(result.err, message + QLatin1Char('\n'));
    QVERIFY(result.out.isEmpty());
    // A refused add leaves no cart folder behind.
    QVERIFY(!QFileInfo::exists(CartStore::CartRoot()));
}

void TestCliCart::probePathOf259IsAccepted() {
    // The length of the probe path with an empty name. For example, with a prefix of 200
    // characters, fits has 55 letters plus ".xmp", which makes a probe path of 259. tooLong has
    // one letter more, which makes 260.
    const int prefix = CartStore::CartProbePath(QString()).size();
    const QString fits = QString(259 - prefix - 4, QLatin1Char('a')) + QStringLiteral(".xmp");
    const QString tooLong = QString(260 - prefix - 4, QLatin1Char('b')) + QStringLiteral(".xmp");
    // Guards the arithmetic above: the accepted name produces a probe path of exactly 259
    // characters.
    QCOMPARE(CartStore::CartProbePath(fits).size(), 259);

    QCOMPARE(Run({"cart", "add", "2", Preset(fits)}).status, kExitOk);
    QCOMPARE(SlotEntries(2), QStringList{fits});

    const CliResult refused = Run({"cart", "add", "4", Preset(tooLong)});
    QCOMPARE(refused.status, kExitFailure);
    QCOMPARE(refused.err, Messages::kLoadNameTooLong + QLatin1Char('\n'));
    // The refused add does not create slot 4's folder.
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(4)));
}

void TestCliCart::removeEmptiesTheSlot() {
    WriteFile(SlotFile(7, QStringLiteral("Old.xmp")), "old");
    WriteFile(SlotFile(7, QStringLiteral("Sub/deeper.xmp")), "d");
    const CliResult removed = Run({"cart", "remove", "7"});
    QCOMPARE(removed.status, kExitOk);
    QCOMPARE(removed.out, QStringLiteral("07:\t\t\n"));
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(7)));

    // An empty slot is already as asked.
    const CliResult again = Run({"cart", "remove", "7"});
    QCOMPARE(again.status, kExitOk);
    QCOMPARE(again.out, QStringLiteral("07:\t\t\n"));
}

void TestCliCart::failureToCleanASlot() {
    const QString held = SlotFile(6, QStringLiteral("Held.xmp"));
    WriteFile(held, "held");
    // Deleting the held file is refused, so the old content cannot be cleared out of slot 6.
    PosixFile::SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });

    const CliResult result = Run({"cart", "add", "6", Preset(QStringLiteral("Wedding.xmp"))});
    QCOMPARE(result.status, kExitFailure);
    QCOMPARE(result.err, Messages::kCartCleanupFailed + QLatin1Char('\n'));
    // When the slot cannot be emptied, the add fails and the new preset is not copied in next to
    // the old file.
    QCOMPARE(SlotEntries(6), QStringList{"Held.xmp"});
}

void TestCliCart::fileInPlaceOfASlotFolder_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("remove") << "remove";
    QTest::newRow("add") << "add";
}

void TestCliCart::fileInPlaceOfASlotFolder() {
    QFETCH(QString, command);
    const QString place = CartStore::SlotFolderPath(4);
    // A plain file sits at the path where slot 4's folder belongs.
    WriteFile(place, "not a folder");

    // The slot is not empty, and the export would refuse it.
    const QStringList lines = Run({"cart", "list"}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString time = QFileInfo(place).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    // The listing shows the stray file's own modification time and the "004" field, and then adds
    // "damaged" as a fourth field.
    QCOMPARE(lines.at(3), QStringLiteral("04:\t") + time + QStringLiteral("\t004\tdamaged"));

    const bool add = command == QLatin1String("add");
    const CliResult result =
        add ? Run({"cart", "add", "4", Preset(QStringLiteral("Wedding.xmp"))}) : Run({"cart", "remove", "4"});
    // Both commands treat the stray file as an ordinary slot's content: they succeed without any
    // message on standard error.
    QCOMPARE(result.status, kExitOk);
    QVERIFY(result.err.isEmpty());
    QCOMPARE(result.out, add ? QStringLiteral("04:\t2024/04/05 13:07\tWedding.xmp\n") : QStringLiteral("04:\t\t\n"));
    // After remove, nothing is left at the path. After add, a folder takes its place that holds
    // only the new preset.
    QCOMPARE(QFileInfo(place).isDir(), add);
    QCOMPARE(QFileInfo::exists(place), add);
    if (add) QCOMPARE(SlotEntries(4), QStringList{"Wedding.xmp"});
}

void TestCliCart::fullDiskKeepsTheSlotAndNamesTheCause() {
    // Mounting needs root, so the test runs only among the root cases. If the mount is refused,
    // the test is reported as refused instead of failing.
    CAPTORIA_ROOT_CASE();
    QVERIFY(QDir().mkpath(CartStore::CartRoot()));
    TmpfsMount disk;
    // A 64k tmpfs over the cart folder gives the test a disk it can fill.
    if (!disk.Mount(CartStore::CartRoot(), QStringLiteral("64k"))) {
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    }
    // The small preset is copied in before the disk is filled, so slot 1 has content that the
    // failed add must keep.
    QCOMPARE(Run({"cart", "add", "1", Preset(QStringLiteral("Small.xmp"))}).status, kExitOk);
    QByteArray big = kPacket;
    big.append(QByteArray(50000, ' '));
    big.append(kPacketEnd);
    const QString bigPreset = Preset(QStringLiteral("Big.xmp"), big);
    // Room for a small file, not for the big preset.
    {
        QFile filler(CartStore::CartRoot() + QStringLiteral("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Writes 4096-byte blocks until a write or a flush falls short, which means the tmpfs is
        // full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // Shrinking the filler by 8192 bytes frees about two blocks: enough for a small file, but
        // not for the big preset with its 50000 bytes of padding.
        QVERIFY(filler.resize(QFileInfo(filler).size() - 8192));
    }

    const CliResult result = Run({"cart", "add", "1", bigPreset});
    QCOMPARE(result.status, kExitFailure);
    // The message names the copy step and ends with the system's own reason.
    QCOMPARE(result.err, QStringLiteral("Unable to copy the preset file. No space left on device\n"));
    QCOMPARE(SlotEntries(1), QStringList{"Small.xmp"});
    // The failed copy did not replace or damage the preset the slot already held.
    QCOMPARE(ReadFile(SlotFile(1, QStringLiteral("Small.xmp"))), kPacket + kPacketEnd);
}

void TestCliCart::listKeepsOneLineAndThreeFieldsPerSlot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // Escapes stop a file name from splitting the listing. A tab becomes a backslash and t, so it
    // cannot add a fourth field that reads as "damaged".
    QTest::newRow("a tab and a word, as if damaged") << "x\tdamaged.xmp"
                                                     << "x\\tdamaged.xmp";
    QTest::newRow("a line break") << "two\nlines.xmp"
                                  << "two\\nlines.xmp";
    // The backslash itself is doubled, so a name that already contains a backslash and t stays
    // apart from one holding a real tab.
    QTest::newRow("a backslash") << "back\\slash.xmp"
                                 << "back\\\\slash.xmp";
    QTest::newRow("an escape already written") << "x\\tdamaged.xmp"
                                               << "x\\\\tdamaged.xmp";
    QTest::newRow("other control characters")
        << QStringLiteral("bell\x07\r\x1b\x7f.xmp") << "bell\\x07\\x0d\\x1b\\x7f.xmp";
    // Letters beyond ASCII are not escaped.
    QTest::newRow("letters beyond ASCII") << QStringLiteral("Région Süd.xmp") << QStringLiteral("Région Süd.xmp");
}

// A name is one field whatever it holds: scripts cut lines at line breaks and fields at tabs.
void TestCliCart::listKeepsOneLineAndThreeFieldsPerSlot() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QString preset = Preset(name);
    // Confirms that the file system kept the odd name, so what follows really tests the escaping.
    QCOMPARE(QFileInfo(preset).fileName(), name);
    const CliResult added = Run({"cart", "add", "5", preset});
    QCOMPARE(added.status, kExitOk);
    const QString line = QStringLiteral("05:\t2024/04/05 13:07\t") + shown;
    // add prints the escaped name too, not just the listing.
    QCOMPARE(added.out, line + QLatin1Char('\n'));

    const CliResult listed = Run({"cart", "list"});
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.at(4), line);
    // However odd the name, the line still has exactly three tab-separated fields.
    QCOMPARE(lines.at(4).split(QLatin1Char('\t')).size(), 3);
    // The next slot's line is separate and empty, so no line break leaked out of slot 5's name.
    QCOMPARE(lines.at(5), QStringLiteral("06:\t\t"));
}

void TestCliCart::listMarksWhatTheExportRefuses_data() {
    QTest::addColumn<QString>("name");         // of slot 20's one file
    QTest::addColumn<QByteArray>("content");   // written by hand; null: added with "cart add"
    QTest::addColumn<QByteArray>("editedTo");  // what it is changed to by hand after "cart add"; null: kept
    QTest::addColumn<bool>("damaged");
    const QByteArray preset = kPacket + kPacketEnd;
    QByteArray large = kPacket;
    large.append(QByteArray(60000, ' '));
    large.append(kPacketEnd);
    QTest::newRow("added") << "Wedding.xmp" << QByteArray() << QByteArray() << false;
    QTest::newRow("a preset put there by hand") << "Wedding.xmp" << preset << QByteArray() << false;
    QTest::newRow("not XMP") << "x.xmp" << QByteArray("not xmp") << QByteArray() << true;
    QTest::newRow("added, then overwritten") << "Wedding.xmp" << QByteArray() << QByteArray("not xmp") << true;
    QTest::newRow("over 53,248 bytes") << "Large.xmp" << large << QByteArray() << true;
    QTest::newRow("Preset Name not US-ASCII") << "Region.xmp" << PresetFailingSaveChecks(true) << QByteArray() << true;
    QTest::newRow("Keywords too long") << "Keywords.xmp" << PresetFailingSaveChecks(false) << QByteArray() << true;
}

// "damaged" says exactly what the export does: it refuses the cart when, and only when, the
// listing marks a slot.
void TestCliCart::listMarksWhatTheExportRefuses() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, editedTo);
    QFETCH(bool, damaged);
    WriteFile(SlotFile(1, QStringLiteral("First.xmp")), kPacket + kPacketEnd);
    const QString file = SlotFile(20, name);
    if (content.isNull()) {
        QCOMPARE(Run({"cart", "add", "20", Preset(name)}).status, kExitOk);
        // The file is overwritten after "cart add" had already accepted it.
        if (!editedTo.isNull()) WriteFile(file, editedTo);
    } else {
        WriteFile(file, content);
    }

    const CliResult listed = Run({"cart", "list"});
    QCOMPARE(listed.status, kExitOk);
    const QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 20);
    // The expected time is read from the file itself, because hand-written files carry the time
    // they were written rather than the preset's fixed one.
    const QString time = QFileInfo(file).lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    QCOMPARE(lines.at(19), QStringLiteral("20:\t") + time + QLatin1Char('\t') + name +
                               (damaged ? QStringLiteral("\tdamaged") : QString()));
    QVERIFY(!lines.at(0).endsWith(QStringLiteral("damaged")));

    const QTemporaryDir card;
    QVERIFY(card.isValid());
    // --force-folder lets the export write to a temporary folder that is no mount point, so only
    // the cart's content decides the outcome.
    const CliResult exported = Run({"export", "--to", card.path(), "--force-folder"});
    QCOMPARE(exported.status, damaged ? kExitFailure : kExitOk);
    // The refusal names the marked slot as "[20]".
    if (damaged) QVERIFY2(exported.err.contains(QStringLiteral("[20]")), qPrintable(exported.err));
}

void TestCliCart::removeFailuresNameTheRemove_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("message");  // "%lock" stands for the lock file's path
    QTest::newRow("cart in use") << "in use" << Messages::CartRemoveInUse();
    QTest::newRow("slot cannot be emptied") << "held" << Messages::kCartRemoveCleanupFailed;
    QTest::newRow("lock is a pipe") << "pipe"
                                    << Messages::CartLockDamaged(Messages::kCartRemoveFailed, QStringLiteral("%lock"));
}

void TestCliCart::removeFailuresNameTheRemove() {
    QFETCH(QString, obstacle);
    QFETCH(QString, message);
    message.replace(QStringLiteral("%lock"), CartStore::CartLockPath());
    const QString held = SlotFile(6, QStringLiteral("Held.xmp"));
    WriteFile(held, "held");
    // Constructed in every row but locked only in the "in use" row. It is unlocked when it goes
    // out of scope.
    QLockFile other(CartStore::CartLockPath());
    if (obstacle == QLatin1String("in use")) {
        QVERIFY(other.tryLock(0));
        // A 50 ms lock wait makes the remove give up quickly while the other lock holds.
        CartStore::SetLockWaitForTesting(50);
    } else if (obstacle == QLatin1String("held")) {
        PosixFile::SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });
    } else {
        // A FIFO in place of the lock file, which the remove must report as a damaged lock.
        QCOMPARE(::mkfifo(QFile::encodeName(CartStore::CartLockPath()).constData(), 0600), 0);
    }

    const CliResult result = Run({"cart", "remove", "6"});
    QCOMPARE(result.status, kExitFailure);
    QCOMPARE(result.err, message + QLatin1Char('\n'));
    QVERIFY(result.out.isEmpty());
    // Whatever the obstacle, slot 6 keeps its file.
    QCOMPARE(SlotEntries(6), QStringList{"Held.xmp"});
}

// Emptying a slot frees room, but the lock it takes first needs a little: the message names the
// remove and the cause, not a copy.
void TestCliCart::fullDiskRemoveNamesTheRemove() {
    CAPTORIA_ROOT_CASE();
    QVERIFY(QDir().mkpath(CartStore::CartRoot()));
    TmpfsMount disk;
    if (!disk.Mount(CartStore::CartRoot(), QStringLiteral("64k"))) {
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    }
    QCOMPARE(Run({"cart", "add", "1", Preset(QStringLiteral("Small.xmp"))}).status, kExitOk);
    {
        QFile filler(CartStore::CartRoot() + QStringLiteral("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // Blocks first, then single bytes, until not even one more byte fits, so no room is left
        // at all, unlike the add test, which frees 8192 bytes.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }

    const CliResult result = Run({"cart", "remove", "1"});
    QCOMPARE(result.status, kExitFailure);
    // The message names the remove and the system's reason, not the copy.
    QCOMPARE(result.err, QStringLiteral("Unable to remove the preset file. No space left on device\n"));
    // The failed remove leaves the slot's preset where it was.
    QCOMPARE(SlotEntries(1), QStringList{"Small.xmp"});
}

// The rows cover a missing or unknown command, a wrong number of arguments, and slots outside 1 to
// 20 or not written as a number.
void TestCliCart::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{"cart"};
    QTest::newRow("unknown command") << QStringList{"cart", "empty"};
    QTest::newRow("list with argument") << QStringList{"cart", "list", "1"};
    QTest::newRow("add without preset") << QStringList{"cart", "add", "1"};
    QTest::newRow("slot 0") << QStringList{"cart", "add", "0", "a.xmp"};
    QTest::newRow("slot 21") << QStringList{"cart", "remove", "21"};
    QTest::newRow("negative slot") << QStringList{"cart", "remove", "-1"};
    QTest::newRow("slot not a number") << QStringList{"cart", "remove", "one"};
    QTest::newRow("remove without slot") << QStringList{"cart", "remove"};
}

void TestCliCart::usageErrors() {
    QFETCH(QStringList, args);
    WriteFile(SlotFile(1, QStringLiteral("One.xmp")), "1");
    const CliResult result = Run(args);
    QCOMPARE(result.status, kExitUsage);
    // Every usage error points the user at the help option.
    QVERIFY(result.err.contains(QStringLiteral("captoria-cli --help")));
    QCOMPARE(SlotEntries(1), QStringList{"One.xmp"});
}

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestCliCart)
#include "tst_cli_cart.moc"
