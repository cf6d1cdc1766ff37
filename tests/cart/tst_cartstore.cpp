// The preset cart on disk: slot naming, listing, applying changes under the lock, the slot records,
// and deletion that never leaves the cart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "base/PosixFile.h"
#include "cart/CartChanges.h"
#include "cart/CartListing.h"
#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "cart/SlotRecord.h"
#include "catalogue/Messages.h"
#include "support/RootCases.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"
#include "support/WithoutFileOverride.h"

using namespace CartStore;
using PosixFile::DeleteFolderTree;
using PosixFile::SetDeletionRefusedForTesting;

namespace {

void SetModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Every path below `root` with the content of its files, to see that nothing changed.
QStringList Snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        entries << path + QLatin1Char('=') + (info.isFile() ? QString::fromLatin1(ReadFile(path).toHex()) : QString());
    }
    entries.sort();
    return entries;
}

QString Slot(int n, const QString& name = QString()) {
    return name.isEmpty() ? SlotFolderPath(n) : SlotFolderPath(n) + QLatin1Char('/') + name;
}

// Puts at `path`, in place of what is there, one of the things that are no regular file: "pipe",
// "zero" (a link to /dev/zero), "folder"; or "large", a regular file too large for its job.
void PutOddFile(const QString& path, const QString& kind) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("pipe")) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        WriteFile(path, QByteArray(64 * 1024, 'x'));
    }
}

// The kind of what lies at `path`, not following a link.
mode_t KindAt(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

}  // namespace

class TestCartStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void slotNaming_data();
    void slotNaming();
    void cartRootLiesBelowTheDataFolder();
    void probePathLimit_data();
    void probePathLimit();
    void insideCart_data();
    void insideCart();

    void listingOfAMissingCart();
    void listingShowsTheLastEntryOfEachSlot();
    void scanSlot_data();
    void scanSlot();
    void scanSlotDoesNotEnterLinks();
    void listingMarksWhatTheExportWouldRefuse_data();
    void listingMarksWhatTheExportWouldRefuse();
    void unreadableSlotIsDamaged();
    void slotFolderLinkIsNeverFollowed();
    void listingWithTheExportsCheck_data();
    void listingWithTheExportsCheck();
    void recordThatIsNoFileIsNone_data();
    void recordThatIsNoFileIsNone();

    void applyWithoutMarksChangesNothing();
    void applyCopiesKeepTheTimeAndCreateTheCart();
    void copyThenRemoveInOneRowEmptiesTheSlot();
    void copyReplacesEverythingInTheSlot();
    void copyOfAPresetLyingInItsOwnSlot();
    void applyStopsWhenTheSourceIsGone();
    void applyStopsWhenASlotCannotBeCleaned();
    void applyDoesNotReadAPipeInThePresetsPlace();
    void applyClearsWhatAKilledChangeLeft();
    void applyWaitsForTheCartLock();
    void readingAndChangingTakeTurns_data();
    void readingAndChangingTakeTurns();
    void applyTakesOverAnAbandonedLock_data();
    void applyTakesOverAnAbandonedLock();
    void damagedLockIsRefusedAtOnce_data();
    void damagedLockIsRefusedAtOnce();
    void removeFailuresSayRemove();
    void fullDiskKeepsTheOldPreset_data();
    void fullDiskKeepsTheOldPreset();

    void copyRecordsWhatTheCheckPassed_data();
    void copyRecordsWhatTheCheckPassed();
    void slotChangesDropTheOldRecord_data();
    void slotChangesDropTheOldRecord();

    void deleteRemovesSubfolders();
    void deleteRemovesLinksNotWhatTheyPointAt();
    void deleteOfASlotThatIsItselfALink();
    void deleteReportsAFolderThatStays();

private:
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<QTemporaryDir> outside_;  // stands for the user's folders outside the cart
    QString preset_;
};

void TestCartStore::init() {
    home_ = std::make_unique<TempHome>();
    outside_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid() && outside_->isValid());
    preset_ = outside_->filePath(QStringLiteral("Wedding.xmp"));
    WriteFile(preset_, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    SetModified(preset_, QDateTime(QDate(2024, 4, 5), QTime(13, 7, 30)));
    SetDeletionRefusedForTesting({});
}

void TestCartStore::cleanup() {
    SetDeletionRefusedForTesting({});
    SetLockWaitForTesting(-1);
    outside_.reset();
    home_.reset();
}

void TestCartStore::slotNaming_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("label");
    QTest::newRow("first") << 1 << "001"
                           << "01:";
    QTest::newRow("last one-digit") << 9 << "009"
                                    << "09:";
    QTest::newRow("first two-digit") << 10 << "010"
                                     << "10:";
    QTest::newRow("last") << 20 << "020"
                          << "20:";
}

void TestCartStore::slotNaming() {
    QFETCH(int, slot);
    QFETCH(QString, folder);
    QFETCH(QString, label);
    QCOMPARE(SlotFolderName(slot), folder);
    QCOMPARE(SlotLabel(slot), label);
    QCOMPARE(SlotFolderPath(slot), CartRoot() + folder);
}

void TestCartStore::cartRootLiesBelowTheDataFolder() {
    QCOMPARE(CartRoot(), home_->dataHome() + QStringLiteral("/Quvo Corporation/Captoria/"));
    // Asking for it does not create it; the first copy does.
    QVERIFY(!QFileInfo::exists(CartRoot()));
}

void TestCartStore::probePathLimit_data() {
    QTest::addColumn<int>("probeLength");
    QTest::addColumn<bool>("fit");
    QTest::newRow("259") << 259 << true;
    QTest::newRow("260") << 260 << false;
    QTest::newRow("short") << 0 << true;
}

void TestCartStore::probePathLimit() {
    QFETCH(int, probeLength);
    QFETCH(bool, fit);
    const int prefix = CartProbePath(QString()).size();
    QCOMPARE(CartProbePath(QString()), CartRoot() + QStringLiteral("000/"));
    const QString name = probeLength == 0
                             ? QStringLiteral("a.xmp")
                             : QString(probeLength - prefix - 4, QLatin1Char('n')) + QStringLiteral(".xmp");
    if (probeLength != 0) QCOMPARE(CartProbePath(name).size(), probeLength);
    QCOMPARE(IsFitForCart(name), fit);
}

void TestCartStore::insideCart_data() {
    QTest::addColumn<QString>("suffix");  // appended to the data folder
    QTest::addColumn<bool>("inside");
    QTest::newRow("slot file") << "/Quvo Corporation/Captoria/001/a.xmp" << true;
    QTest::newRow("directly in the cart") << "/Quvo Corporation/Captoria/a.xmp" << true;
    QTest::newRow("other letter case") << "/quvo corporation/captoria/001/a.xmp" << false;
    QTest::newRow("sibling with a longer name") << "/Quvo Corporation/Captoria2/a.xmp" << false;
    QTest::newRow("the folder above") << "/Quvo Corporation/a.xmp" << false;
}

void TestCartStore::insideCart() {
    QFETCH(QString, suffix);
    QFETCH(bool, inside);
    QCOMPARE(IsInsideCart(home_->dataHome() + suffix), inside);
}

void TestCartStore::listingOfAMissingCart() {
    const SlotListing listing = ListSlots();
    QCOMPARE(listing.entries.size(), kSlotCount);
    QVERIFY(!listing.anyEntry);
    for (const SlotEntry& entry : listing.entries) {
        QVERIFY(!entry.modified.isValid() && entry.fileName.isEmpty() && !entry.damaged);
    }
}

void TestCartStore::listingShowsTheLastEntryOfEachSlot() {
    WriteFile(Slot(1, QStringLiteral("Studio.xmp")), "s");
    WriteFile(Slot(3, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(3, QStringLiteral("b.xmp")), "b");
    SetModified(Slot(3, QStringLiteral("a.xmp")), QDateTime(QDate(2023, 1, 2), QTime(3, 4)));
    SetModified(Slot(3, QStringLiteral("b.xmp")), QDateTime(QDate(2023, 5, 6), QTime(7, 8)));
    QDir().mkpath(Slot(5, QStringLiteral("Inner")));
    WriteFile(Slot(5, QStringLiteral("Inner/deep.xmp")), "d");
    QDir().mkpath(Slot(7));  // an empty folder is an empty slot

    const SlotListing listing = ListSlots();
    QVERIFY(listing.anyEntry);
    QCOMPARE(listing.entries.at(0).fileName, QStringLiteral("Studio.xmp"));
    QCOMPARE(listing.entries.at(2).fileName, QStringLiteral("b.xmp"));
    QCOMPARE(listing.entries.at(2).modified, QDateTime(QDate(2023, 5, 6), QTime(7, 8)));
    // A subfolder is an entry like a file: its own name and time.
    QCOMPARE(listing.entries.at(4).fileName, QStringLiteral("Inner"));
    QCOMPARE(listing.entries.at(4).modified, QFileInfo(Slot(5, QStringLiteral("Inner"))).lastModified());
    QVERIFY(listing.entries.at(4).modified.isValid());
    QVERIFY(listing.entries.at(6).fileName.isEmpty());
}

void TestCartStore::scanSlot_data() {
    QTest::addColumn<QStringList>("files");  // relative to the slot folder; "=" alone: the slot is a file
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstName");
    QTest::newRow("missing") << QStringList() << 0 << "";
    QTest::newRow("one preset") << QStringList{"Sports.xmp"} << 1 << "Sports.xmp";
    QTest::newRow("two files") << QStringList{"b.xmp", "a.xmp"} << 2 << "a.xmp";
    QTest::newRow("files at depth") << QStringList{"Sub/Deeper/x.xmp", "Sub/y.xmp", "z.xmp"} << 3 << "x.xmp";
    QTest::newRow("hidden file") << QStringList{".hidden"} << 1 << ".hidden";
    QTest::newRow("slot is a file") << QStringList{"="} << 1 << "004";
}

void TestCartStore::scanSlot() {
    QFETCH(QStringList, files);
    QFETCH(int, count);
    QFETCH(QString, firstName);
    for (const QString& file : files) {
        WriteFile(file == QLatin1String("=") ? Slot(4) : Slot(4, file), "p");
    }
    const SlotScan scan = ScanSlot(4);
    QCOMPARE(scan.fileCount, count);
    QCOMPARE(scan.firstName, firstName);
}

void TestCartStore::scanSlotDoesNotEnterLinks() {
    WriteFile(Slot(2, QStringLiteral("a.xmp")), "a");
    // A link back up would make a walk that follows links endless.
    QVERIFY(QFile::link(Slot(2), Slot(2, QStringLiteral("loop"))));
    QVERIFY(QFile::link(outside_->path(), Slot(2, QStringLiteral("out"))));
    const SlotScan scan = ScanSlot(2);
    QCOMPARE(scan.fileCount, 3);
    QCOMPARE(scan.firstName, QStringLiteral("a.xmp"));
}

void TestCartStore::listingMarksWhatTheExportWouldRefuse_data() {
    QTest::addColumn<QStringList>("entries");  // in slot 4; "=": a file in the folder's place; "x/": a folder
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("files");  // what the export counts
    QTest::newRow("one preset") << QStringList{"Sports.xmp"} << "Sports.xmp" << false << 1;
    QTest::newRow("preset and an empty folder") << QStringList{"kept.xmp", "Empty/"} << "kept.xmp" << false << 1;
    QTest::newRow("two presets") << QStringList{"a.xmp", "b.xmp"} << "b.xmp" << true << 2;
    QTest::newRow("preset below a subfolder") << QStringList{"Inner/deep.xmp"} << "Inner" << true << 1;
    QTest::newRow("a file in the folder's place") << QStringList{"="} << "004" << true << 1;
    QTest::newRow("half a save beside the preset")
        << QStringList{"Sports.xmp", ".Sports.xmp.1k3f9a.tmp"} << "Sports.xmp" << false << 1;
    QTest::newRow("half a save alone") << QStringList{".Sports.xmp.1k3f9a.tmp"} << "" << false << 0;
}

void TestCartStore::listingMarksWhatTheExportWouldRefuse() {
    QFETCH(QStringList, entries);
    QFETCH(QString, shown);
    QFETCH(bool, damaged);
    QFETCH(int, files);
    for (const QString& entry : entries) {
        if (entry == QLatin1String("=")) {
            WriteFile(Slot(4), "not a folder");
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(Slot(4, entry)));
        } else {
            WriteFile(Slot(4, entry), "p");
        }
    }
    const SlotEntry row = ListSlots().entries.at(3);
    QCOMPARE(row.fileName, shown);
    QCOMPARE(row.damaged, damaged);
    QCOMPARE(ScanSlot(4).fileCount, files);
}

void TestCartStore::unreadableSlotIsDamaged() {
    WriteFile(Slot(6, QStringLiteral("Sports.xmp")), "p");
    QVERIFY(QFile::setPermissions(Slot(6), QFileDevice::Permissions()));
    {
        const WithoutFileOverride asUser;
        if (!asUser.active()) QSKIP("the override of root's file permissions cannot be dropped here");
        // Nothing can be listed, so nothing may be taken for an empty slot.
        const SlotEntry row = ListSlots().entries.at(5);
        QVERIFY(row.damaged);
        QCOMPARE(row.fileName, QStringLiteral("006"));
        QVERIFY(!ScanSlot(6).readable);
    }
    QVERIFY(QFile::setPermissions(Slot(6), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(ScanSlot(6).readable);
}

// A slot folder that is a link is never walked through: a link to "/" would have the listing walk
// the whole disk.
void TestCartStore::slotFolderLinkIsNeverFollowed() {
    QVERIFY(QDir().mkpath(CartRoot()));
    QVERIFY(QFile::link(QStringLiteral("/"), Slot(4)));
    const SlotEntry row = ListSlots().entries.at(3);
    QCOMPARE(row.fileName, QStringLiteral("004"));
    QVERIFY(row.damaged);
    struct stat link {};
    QCOMPARE(::lstat(QFile::encodeName(Slot(4)).constData(), &link), 0);
    QCOMPARE(row.modified.toSecsSinceEpoch(), static_cast<qint64>(link.st_mtim.tv_sec));  // the link's own time
    const SlotScan scan = ScanSlot(4);
    QCOMPARE(scan.fileCount, 1);
    QCOMPARE(scan.firstName, QStringLiteral("004"));
}

void TestCartStore::listingWithTheExportsCheck_data() {
    QTest::addColumn<QString>("state");  // of slot 20's one file, Wedding.xmp
    QTest::addColumn<bool>("passes");    // what the check answers
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("checks");  // how often the listing ran the check
    // The record stands for the file: the listing takes it without the check.
    QTest::newRow("checked, unchanged") << "recorded" << false << false << 0;
    // Edited by hand since (same size, other bytes): the check decides.
    QTest::newRow("edited since, passes") << "edited" << true << false << 1;
    QTest::newRow("edited since, fails") << "edited" << false << true << 1;
    QTest::newRow("no record, passes") << "unrecorded" << true << false << 1;
    QTest::newRow("no record, fails") << "unrecorded" << false << true << 1;
    // A record whose name, inode, size and time match but whose digest does not.
    QTest::newRow("other digest, fails") << "digest" << false << true << 1;
    // A record of the older kind (SHA-1 of the same bytes) is none: the check decides.
    QTest::newRow("older kind of record, passes") << "sha1" << true << false << 1;
    QTest::newRow("older kind of record, fails") << "sha1" << false << true << 1;
    // No regular file: never read, and never taken.
    QTest::newRow("a pipe") << "pipe" << true << true << 0;
    QTest::newRow("a link to a preset") << "link" << true << true << 0;
}

void TestCartStore::listingWithTheExportsCheck() {
    QFETCH(QString, state);
    QFETCH(bool, passes);
    QFETCH(bool, damaged);
    QFETCH(int, checks);
    const QString file = Slot(20, QStringLiteral("Wedding.xmp"));
    CartChanges changes;
    changes[20] = SlotChange::Copy;
    const ContentCheck entering = [](const QString&) { return true; };
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"),
                             state == QLatin1String("unrecorded") ? ContentCheck() : entering)
                .ok());
    QCOMPARE(ReadSlotRecord(20).has_value(), state != QLatin1String("unrecorded"));
    if (state == QLatin1String("edited")) {
        QByteArray changed = ReadFile(file);
        changed[0] = 'X';
        WriteFile(file, changed);
    } else if (state == QLatin1String("digest")) {
        SlotRecord record = *ReadSlotRecord(20);
        record.digest = RecordDigest("other bytes");
        const PosixFile::Fd root(::open(QFile::encodeName(CartRoot()).constData(), O_RDONLY | O_DIRECTORY));
        ReplaceRecord(root.get(), 20, record);
    } else if (state == QLatin1String("sha1")) {
        QList<QByteArray> fields = ReadFile(SlotRecordPath(20)).trimmed().split(' ');
        QCOMPARE(fields.size(), 6);
        fields[0] = "captoria-checked-1";
        fields[4] = QCryptographicHash::hash(ReadFile(file), QCryptographicHash::Sha1).toHex();
        QVERIFY(QFile::remove(SlotRecordPath(20)));
        WriteFile(SlotRecordPath(20), fields.join(' ') + '\n');
        QVERIFY(!ReadSlotRecord(20).has_value());
    } else if (state == QLatin1String("pipe")) {
        PutOddFile(file, state);
    } else if (state == QLatin1String("link")) {
        QVERIFY(QFile::remove(file));
        QVERIFY(QFile::link(preset_, file));
    }

    int ran = 0;
    const ContentCheck check = [&](const QString& path) {
        ++ran;
        return path == file && passes;
    };
    const SlotEntry row = ListSlots(check).entries.at(19);
    QCOMPARE(row.fileName, QStringLiteral("Wedding.xmp"));
    QCOMPARE(row.damaged, damaged);
    QCOMPARE(ran, checks);
    // Without a check only the folder's content decides, as it does for the window.
    QVERIFY(!ListSlots().entries.at(19).damaged);

    // What the export takes of a recorded slot: the bytes that were checked, within its limit.
    const std::optional<CheckedFile> read = ReadCheckedFile(20, QStringLiteral("Wedding.xmp"), 1 << 20);
    QCOMPARE(read.has_value(), state == QLatin1String("recorded"));
    if (read) {
        QCOMPARE(read->bytes, ReadFile(preset_));
        QCOMPARE(read->modified.tv_sec, QFileInfo(preset_).lastModified().toSecsSinceEpoch());
        QVERIFY(!ReadCheckedFile(20, QStringLiteral("Wedding.xmp"), read->bytes.size() - 1));
        QVERIFY(!ReadCheckedFile(20, QStringLiteral("Other.xmp"), 1 << 20));
    }
}

void TestCartStore::recordThatIsNoFileIsNone_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe") << "pipe";               // would block whoever reads it
    QTest::newRow("a link to /dev/zero") << "zero";  // would never end
    QTest::newRow("a folder") << "folder";
    QTest::newRow("too large") << "large";
    QTest::newRow("a link to a true record") << "link";
}

// The export reads the records through ReadSlotRecord, the listing through IsStillAsChecked.
void TestCartStore::recordThatIsNoFileIsNone() {
    QFETCH(QString, kind);
    CartChanges changes;
    changes[3] = SlotChange::Copy;
    QVERIFY(
        ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"), [](const QString&) { return true; }).ok());
    QVERIFY(ReadSlotRecord(3).has_value());
    if (kind == QLatin1String("link")) {
        const QString moved = outside_->filePath(QStringLiteral("record"));
        QVERIFY(QFile::rename(SlotRecordPath(3), moved));
        QVERIFY(QFile::link(moved, SlotRecordPath(3)));
    } else {
        PutOddFile(SlotRecordPath(3), kind);
    }

    QVERIFY(!ReadSlotRecord(3).has_value());
    QVERIFY(!IsStillAsChecked(3, QStringLiteral("Wedding.xmp")));
    QVERIFY(!ReadCheckedFile(3, QStringLiteral("Wedding.xmp"), 1 << 20).has_value());
    int ran = 0;
    QVERIFY(!ListSlots([&ran](const QString&) { return ++ran > 0; }).entries.at(2).damaged);
    QCOMPARE(ran, 1);  // checked again, as a slot without a record is
}

void TestCartStore::applyWithoutMarksChangesNothing() {
    WriteFile(Slot(1, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(2, QStringLiteral("b.xmp")), "b");
    const QStringList before = Snapshot(CartRoot());
    const Outcome result = ApplyCartChanges(CartChanges(), preset_, QStringLiteral("Wedding.xmp"));
    QVERIFY(result.ok());
    QCOMPARE(Snapshot(CartRoot()), before);
}

void TestCartStore::applyCopiesKeepTheTimeAndCreateTheCart() {
    CartChanges changes;
    changes[1] = SlotChange::Copy;
    changes[20] = SlotChange::Copy;

    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QVERIFY2(result.ok(), qPrintable(result.message));
    for (int slot : {1, 20}) {
        const QString copy = Slot(slot, QStringLiteral("Wedding.xmp"));
        QCOMPARE(ReadFile(copy), ReadFile(preset_));
        QCOMPARE(QFileInfo(copy).lastModified(), QFileInfo(preset_).lastModified());
    }
    QCOMPARE(QDir(CartRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("001"), QStringLiteral("020")}));

    // The next opening shows the preset's own time, unmarked.
    const SlotListing listing = ListSlots();
    QCOMPARE(listing.entries.at(0).modified, QDateTime(QDate(2024, 4, 5), QTime(13, 7, 30)));
    QCOMPARE(listing.entries.at(19).fileName, QStringLiteral("Wedding.xmp"));
}

void TestCartStore::copyThenRemoveInOneRowEmptiesTheSlot() {
    WriteFile(Slot(2, QStringLiteral("Old.xmp")), "old");
    CartChanges changes;
    changes[2] = SlotChange::Copy;
    changes[2] = SlotChange::Remove;
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp")).ok());
    QVERIFY(!QFileInfo::exists(Slot(2)));
}

void TestCartStore::copyReplacesEverythingInTheSlot() {
    WriteFile(Slot(6, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(6, QStringLiteral("b.xmp")), "b");
    WriteFile(Slot(6, QStringLiteral("Sub/c.xmp")), "c");
    QCOMPARE(ListSlots().entries.at(5).fileName, QStringLiteral("b.xmp"));
    CartChanges changes;
    changes[6] = SlotChange::Copy;
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp")).ok());
    QCOMPARE(QDir(Slot(6)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Wedding.xmp")});
}

void TestCartStore::copyOfAPresetLyingInItsOwnSlot() {
    // A preset opened from the cart and copied into the slot it lies in, and into another one:
    // emptying the slot first must not lose it.
    const QString inCart = Slot(1, QStringLiteral("Cart.xmp"));
    WriteFile(inCart, "cart preset");
    CartChanges changes;
    changes[1] = SlotChange::Copy;
    changes[2] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, inCart, QStringLiteral("Cart.xmp"));
    QVERIFY2(result.ok(), qPrintable(result.message));
    QCOMPARE(ReadFile(inCart), QByteArray("cart preset"));
    QCOMPARE(ReadFile(Slot(2, QStringLiteral("Cart.xmp"))), QByteArray("cart preset"));
}

void TestCartStore::applyStopsWhenTheSourceIsGone() {
    WriteFile(Slot(1, QStringLiteral("One.xmp")), "1");
    WriteFile(Slot(3, QStringLiteral("Three.xmp")), "3");
    WriteFile(Slot(5, QStringLiteral("Five.xmp")), "5");
    CartChanges changes;
    changes[1] = SlotChange::Remove;
    changes[3] = SlotChange::Copy;
    changes[5] = SlotChange::Remove;
    QVERIFY(QFile::remove(preset_));  // moved away after it was loaded

    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QVERIFY(!result.ok());
    QCOMPARE(result.message, Messages::kCartSourceMissing);
    QCOMPARE(result.slot, 3);
    QVERIFY(!QFileInfo::exists(Slot(1)));  // earlier slots applied
    // This slot keeps its preset: a copy that cannot be made never empties the slot.
    QCOMPARE(QDir(Slot(3)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("Three.xmp")});
    QCOMPARE(ReadFile(Slot(5, QStringLiteral("Five.xmp"))), QByteArray("5"));  // later slots untouched
}

void TestCartStore::applyStopsWhenASlotCannotBeCleaned() {
    WriteFile(Slot(2, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(2, QStringLiteral("Sub/held.xmp")), "held");
    WriteFile(Slot(2, QStringLiteral("z.xmp")), "z");
    WriteFile(Slot(3, QStringLiteral("Three.xmp")), "3");
    const QString held = Slot(2, QStringLiteral("Sub/held.xmp"));
    SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });

    CartChanges changes;
    for (int slot : {1, 2, 3}) changes[slot] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QVERIFY(!result.ok());
    QCOMPARE(result.message, Messages::kCartCleanupFailed);
    QVERIFY(QFileInfo::exists(Slot(1, QStringLiteral("Wedding.xmp"))));  // earlier slots applied
    // This slot is partly emptied and gets no copy.
    QVERIFY(!QFileInfo::exists(Slot(2, QStringLiteral("a.xmp"))));
    QVERIFY(!QFileInfo::exists(Slot(2, QStringLiteral("z.xmp"))));
    QVERIFY(QFileInfo::exists(held));
    QVERIFY(!QFileInfo::exists(Slot(2, QStringLiteral("Wedding.xmp"))));
    QCOMPARE(ReadFile(Slot(3, QStringLiteral("Three.xmp"))), QByteArray("3"));  // later slots untouched
    QVERIFY(!QFileInfo::exists(Slot(3, QStringLiteral("Wedding.xmp"))));
}

void TestCartStore::applyDoesNotReadAPipeInThePresetsPlace() {
    QVERIFY(QFile::remove(preset_));
    QCOMPARE(::mkfifo(QFile::encodeName(preset_).constData(), 0600), 0);
    CartChanges changes;
    changes[1] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QCOMPARE(result.message, Messages::kCartSourceMissing);
}

void TestCartStore::applyClearsWhatAKilledChangeLeft() {
    WriteFile(Slot(6, QStringLiteral("Six.xmp")), "6");
    // A copy killed while it was written beside slot 3, or after its swap into slot 6; slot 5's
    // preset set aside on a file system that cannot swap, the process killed before the new one
    // moved in; slot 6's old preset set aside, the new one in place.
    WriteFile(CartRoot() + QStringLiteral(".003.1k3f.new/Wedding.xmp"), "half");
    WriteFile(CartRoot() + QStringLiteral(".006.zz.new/Old.xmp"), "old");
    WriteFile(CartRoot() + QStringLiteral(".005.9q.old/Five.xmp"), "5");
    WriteFile(CartRoot() + QStringLiteral(".006.7x.old/Older.xmp"), "older");
    WriteFile(CartRoot() + QStringLiteral(".notes"), "not ours");

    CartChanges changes;
    changes[1] = SlotChange::Copy;
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp")).ok());

    QCOMPARE(QDir(CartRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{".notes", "001", "005", "006"}));
    QCOMPARE(ReadFile(Slot(5, QStringLiteral("Five.xmp"))), QByteArray("5"));
    QCOMPARE(QDir(Slot(6)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Six.xmp")});
}

void TestCartStore::applyWaitsForTheCartLock() {
    WriteFile(Slot(2, QStringLiteral("Old.xmp")), "old");
    CartChanges changes;
    changes[2] = SlotChange::Remove;
    changes[3] = SlotChange::Copy;

    {
        QLockFile other(CartLockPath());  // another window or captoria-cli run, in the middle of a change
        QVERIFY(other.tryLock(0));
        SetLockWaitForTesting(50);
        const Outcome busy = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
        QCOMPARE(busy.problem, Outcome::Problem::CartInUse);
        QCOMPARE(busy.slot, 2);
        QCOMPARE(busy.message, QStringLiteral("Unable to copy the preset file. The cart is in use by another "
                                              "program. Please try again."));
        QCOMPARE(ReadFile(Slot(2, QStringLiteral("Old.xmp"))), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(Slot(3)));
    }
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp")).ok());
    QVERIFY(!QFileInfo::exists(Slot(2)));
    QCOMPARE(ReadFile(Slot(3, QStringLiteral("Wedding.xmp"))), ReadFile(preset_));
    QVERIFY(!QFileInfo::exists(CartLockPath()));
}

void TestCartStore::readingAndChangingTakeTurns_data() {
    QTest::addColumn<QString>("holder");  // what holds the cart while the other side tries
    QTest::addColumn<bool>("changeWaits");
    QTest::addColumn<bool>("readWaits");
    QTest::newRow("nothing") << "none" << false << false;
    QTest::newRow("a reader (the export)") << "reader" << true << false;
    QTest::newRow("a change") << "change" << true << true;
    // A version that takes only the lock file, or a change that has it and waits for the folder.
    QTest::newRow("a lock file only") << "lockfile" << true << true;
    // A lock file a killed change left: nobody holds it, so nothing waits for it.
    QTest::newRow("a lock file of a process that is gone") << "stale" << false << false;
}

// Readers hold the cart folder shared, changes exclusively and their lock file besides: a reader
// never sees a change half done, readers never wait for each other, and nothing waits for a lock
// whose process is gone.
void TestCartStore::readingAndChangingTakeTurns() {
    QFETCH(QString, holder);
    QFETCH(bool, changeWaits);
    QFETCH(bool, readWaits);
    QVERIFY(QDir().mkpath(CartRoot()));
    SetLockWaitForTesting(50);
    CartReadLock reader;
    CartLock change;
    QLockFile lockFile(CartLockPath());
    if (holder == QLatin1String("reader")) {
        QVERIFY(reader.Take());
    } else if (holder == QLatin1String("change")) {
        QVERIFY(change.Take());
    } else if (holder == QLatin1String("lockfile")) {
        QVERIFY(lockFile.tryLock(0));
    } else if (holder == QLatin1String("stale")) {
        WriteFile(CartLockPath(), "2147483646\ncaptoria-cli\n\n");
    }

    std::optional<CartLock> otherChange(std::in_place);
    QCOMPARE(!otherChange->Take(), changeWaits);
    QCOMPARE(otherChange->InUse(), changeWaits);
    otherChange.reset();
    // A stale lock was taken over by that change, which has let go of it again.
    if (holder == QLatin1String("stale")) QVERIFY(!QFileInfo::exists(CartLockPath()));
    CartReadLock otherReader;
    QCOMPARE(!otherReader.Take(), readWaits);
    QCOMPARE(otherReader.InUse(), readWaits);
}

void TestCartStore::applyTakesOverAnAbandonedLock_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("age");  // seconds since the lock file was made
    QTest::addColumn<bool>("taken");
    // A process killed before it wrote its number into the lock file it had just made.
    QTest::newRow("empty, a minute old") << QByteArray() << 60 << true;
    QTest::newRow("empty, just made") << QByteArray() << 0 << false;  // its process may be writing it now
    // A process killed while it held the lock: its number names no process any more.
    QTest::newRow("of a process that is gone") << QByteArray("2147483646\ncaptoria-cli\n\n") << 0 << true;
}

void TestCartStore::applyTakesOverAnAbandonedLock() {
    QFETCH(QByteArray, content);
    QFETCH(int, age);
    QFETCH(bool, taken);
    WriteFile(CartLockPath(), content);
    SetModified(CartLockPath(), QDateTime::currentDateTime().addSecs(-age));
    SetLockWaitForTesting(50);
    CartChanges changes;
    changes[1] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QCOMPARE(result.ok(), taken);
    QCOMPARE(QFileInfo::exists(Slot(1, QStringLiteral("Wedding.xmp"))), taken);
    QCOMPARE(QFileInfo::exists(CartLockPath()), !taken);
}

void TestCartStore::damagedLockIsRefusedAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("guard");  // in the place of the takeover guard beside the lock
    // QLockFile reads a lock it finds: a pipe blocks that for ever, /dev/zero never ends it.
    QTest::newRow("the lock is a pipe") << "pipe" << false;
    QTest::newRow("the lock is a link to /dev/zero") << "zero" << false;
    QTest::newRow("the lock is a folder") << "folder" << false;
    QTest::newRow("the lock is too large") << "large" << false;
    QTest::newRow("the guard is a pipe") << "pipe" << true;
}

// The lock wait does not apply: nothing that could be a lock is coming. The damaged file stays for
// the user to see, and the cart is as it was.
void TestCartStore::damagedLockIsRefusedAtOnce() {
    QFETCH(QString, kind);
    QFETCH(bool, guard);
    WriteFile(Slot(2, QStringLiteral("Old.xmp")), "old");
    const QString path = CartLockPath() + (guard ? QStringLiteral(".rmlock") : QString());
    PutOddFile(path, kind);
    if (guard) {
        // A lock abandoned by a killed process: only a takeover, under the guard, would free it.
        WriteFile(CartLockPath(), QByteArray());
        SetModified(CartLockPath(), QDateTime::currentDateTime().addSecs(-60));
    }
    const mode_t before = KindAt(path);

    CartChanges changes;
    changes[2] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"));
    QCOMPARE(result.problem, Outcome::Problem::CartLockDamaged);
    QCOMPARE(result.file, path);
    QCOMPARE(result.slot, 2);
    QCOMPARE(result.message, Messages::CartLockDamaged(Messages::kCartCopyFailed, path));
    QCOMPARE(KindAt(path), before);
    QCOMPARE(QDir(Slot(2)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Old.xmp")});
}

// A change that copies nothing says what it could not do; one that copies keeps the copy's texts.
void TestCartStore::removeFailuresSayRemove() {
    WriteFile(Slot(2, QStringLiteral("Old.xmp")), "old");
    CartChanges changes;
    changes[2] = SlotChange::Remove;
    {
        QLockFile other(CartLockPath());
        QVERIFY(other.tryLock(0));
        SetLockWaitForTesting(50);
        const Outcome busy = ApplyCartChanges(changes, QString(), QString());
        QCOMPARE(busy.problem, Outcome::Problem::CartInUse);
        QCOMPARE(busy.message, QStringLiteral("Unable to remove the preset file. The cart is in use by another "
                                              "program. Please try again."));
    }
    const QString held = Slot(2, QStringLiteral("Old.xmp"));
    SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });
    const Outcome stuck = ApplyCartChanges(changes, QString(), QString());
    QCOMPARE(stuck.problem, Outcome::Problem::CartCleanupFailed);
    QCOMPARE(stuck.slot, 2);
    QCOMPARE(stuck.message, Messages::kCartRemoveCleanupFailed);
    QCOMPARE(ReadFile(held), QByteArray("old"));
}

void TestCartStore::fullDiskKeepsTheOldPreset_data() {
    QTest::addColumn<int>("room");  // bytes left free
    QTest::newRow("no room at all") << 0;
    QTest::newRow("room for small files only") << 16384;
}

void TestCartStore::fullDiskKeepsTheOldPreset() {
    QFETCH(int, room);
    CAPTORIA_ROOT_CASE();
    QVERIFY(QDir().mkpath(CartRoot()));
    TmpfsMount disk;
    if (!disk.Mount(CartRoot(), QStringLiteral("128k")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    WriteFile(Slot(1, QStringLiteral("Old.xmp")), "the old preset");
    // The room left goes to a file of someone else's.
    {
        QFile filler(CartRoot() + QStringLiteral("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QVERIFY(filler.resize(qMax<qint64>(0, QFileInfo(filler).size() - room)));
    }
    const QString big = outside_->filePath(QStringLiteral("Big.xmp"));
    WriteFile(big, QByteArray(50000, 'b'));

    CartChanges changes;
    changes[1] = SlotChange::Copy;
    const Outcome result = ApplyCartChanges(changes, big, QStringLiteral("Big.xmp"));
    QCOMPARE(result.message, QStringLiteral("Unable to copy the preset file."));
    QCOMPARE(result.Cause(), QStringLiteral("No space left on device"));
    QCOMPARE(result.problem, Outcome::Problem::CartCopyFailed);
    QCOMPARE(result.slot, 1);
    QCOMPARE(QDir(Slot(1)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Old.xmp")});
    QCOMPARE(ReadFile(Slot(1, QStringLiteral("Old.xmp"))), QByteArray("the old preset"));
    QCOMPARE(QDir(CartRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"001", "filler"}));
}

void TestCartStore::deleteRemovesSubfolders() {
    WriteFile(Slot(8, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(8, QStringLiteral("Sub/Deeper/.hidden")), "h");
    QDir().mkpath(Slot(8, QStringLiteral("Empty")));
    QVERIFY(DeleteFolderTree(Slot(8)));
    QVERIFY(!QFileInfo::exists(Slot(8)));
    QVERIFY(DeleteFolderTree(Slot(8)));  // nothing there: nothing to do
    QVERIFY(DeleteFolderTree(CartRoot() + QStringLiteral("missing/deeper")));
}

void TestCartStore::deleteRemovesLinksNotWhatTheyPointAt() {
    const QString outsideFile = outside_->filePath(QStringLiteral("Keep.xmp"));
    const QString outsideFolder = outside_->filePath(QStringLiteral("Photos"));
    WriteFile(outsideFile, "keep");
    WriteFile(outsideFolder + QStringLiteral("/IMG_0001.jpg"), "jpeg");
    WriteFile(Slot(1, QStringLiteral("a.xmp")), "a");
    QVERIFY(QFile::link(outsideFile, Slot(1, QStringLiteral("file-link.xmp"))));
    QVERIFY(QFile::link(outsideFolder, Slot(1, QStringLiteral("folder-link"))));
    QVERIFY(QFile::link(outside_->filePath(QStringLiteral("gone")), Slot(1, QStringLiteral("broken"))));
    QDir().mkpath(Slot(1, QStringLiteral("Sub")));
    QVERIFY(QFile::link(outsideFolder, Slot(1, QStringLiteral("Sub/nested-link"))));
    const QStringList before = Snapshot(outside_->path());

    QVERIFY(DeleteFolderTree(Slot(1)));
    QVERIFY(!QFileInfo::exists(Slot(1)) && !QFileInfo(Slot(1)).isSymLink());
    QCOMPARE(Snapshot(outside_->path()), before);
}

void TestCartStore::deleteOfASlotThatIsItselfALink() {
    const QString outsideFolder = outside_->filePath(QStringLiteral("Photos"));
    WriteFile(outsideFolder + QStringLiteral("/IMG_0001.jpg"), "jpeg");
    QDir().mkpath(CartRoot());
    QVERIFY(QFile::link(outsideFolder, Slot(4)));
    const QStringList before = Snapshot(outside_->path());

    // The link is no slot folder: the slot shows itself, to be emptied, and what it leads to is not read.
    QCOMPARE(ListSlots().entries.at(3).fileName, QStringLiteral("004"));
    QVERIFY(ListSlots().entries.at(3).damaged);
    CartChanges changes;
    changes[4] = SlotChange::Copy;
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp")).ok());

    QCOMPARE(Snapshot(outside_->path()), before);
    QVERIFY(!QFileInfo(Slot(4)).isSymLink());
    QCOMPARE(QDir(Slot(4)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Wedding.xmp"});
}

void TestCartStore::copyRecordsWhatTheCheckPassed_data() {
    QTest::addColumn<bool>("passes");
    QTest::newRow("check passes") << true;
    QTest::newRow("check fails") << false;
}

// The check sees the copy as it will lie in the slot; the record describes that very file. A copy
// that fails the check still goes into the slot, without a record.
void TestCartStore::copyRecordsWhatTheCheckPassed() {
    QFETCH(bool, passes);
    CartChanges changes;
    changes[7] = SlotChange::Copy;
    QStringList checked;
    const ContentCheck check = [&](const QString& path) {
        checked << QFileInfo(path).fileName();
        // Complete and flushed, but not yet in the slot.
        return ReadFile(path) == ReadFile(preset_) && !QFileInfo::exists(Slot(7)) && passes;
    };
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"), check).ok());

    QCOMPARE(checked, QStringList{QStringLiteral("Wedding.xmp")});
    const QString copy = Slot(7, QStringLiteral("Wedding.xmp"));
    QCOMPARE(ReadFile(copy), ReadFile(preset_));
    const std::optional<SlotRecord> record = ReadSlotRecord(7);
    QCOMPARE(record.has_value(), passes);
    QCOMPARE(QFileInfo::exists(SlotRecordPath(7)), passes);
    if (passes) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &info), 0);
        QVERIFY(record->SameFile(QStringLiteral("Wedding.xmp"), info.st_ino, info.st_size,
                                 static_cast<qint64>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec));
        QCOMPARE(record->digest, RecordDigest(ReadFile(preset_)));
        // The record lies beside the slots and is never an entry of one.
        QVERIFY(!ListSlots().entries.at(6).damaged);
        QCOMPARE(ScanSlot(7).fileCount, 1);
    }
    QVERIFY(!ReadSlotRecord(8).has_value());
}

void TestCartStore::slotChangesDropTheOldRecord_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("emptied") << "remove";
    QTest::newRow("copy without a check") << "unchecked";
    QTest::newRow("copy failing the check") << "failing";
}

void TestCartStore::slotChangesDropTheOldRecord() {
    QFETCH(QString, change);
    const ContentCheck passes = [](const QString&) { return true; };
    CartChanges changes;
    changes[2] = SlotChange::Copy;
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Wedding.xmp"), passes).ok());
    QVERIFY(ReadSlotRecord(2).has_value());

    changes.clear();
    if (change == QLatin1String("remove")) {
        changes[2] = SlotChange::Remove;
    } else {
        changes[2] = SlotChange::Copy;
    }
    const ContentCheck check =
        change == QLatin1String("failing") ? ContentCheck([](const QString&) { return false; }) : ContentCheck();
    QVERIFY(ApplyCartChanges(changes, preset_, QStringLiteral("Other.xmp"), check).ok());
    QVERIFY(!ReadSlotRecord(2).has_value());
    // Nothing of the change is left beside the slots.
    QCOMPARE(QDir(CartRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             change == QLatin1String("remove") ? QStringList{} : QStringList{QStringLiteral("002")});
}

void TestCartStore::deleteReportsAFolderThatStays() {
    WriteFile(Slot(9, QStringLiteral("a.xmp")), "a");
    WriteFile(Slot(9, QStringLiteral("b.xmp")), "b");
    const QString held = Slot(9, QStringLiteral("b.xmp"));
    SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });
    QVERIFY(!DeleteFolderTree(Slot(9)));
    QVERIFY(QFileInfo::exists(held));
    QVERIFY(!QFileInfo::exists(Slot(9, QStringLiteral("a.xmp"))));
}

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestCartStore)
#include "tst_cartstore.moc"
