#include <QHash>
#include <QList>
#include <QSet>
#include <QtTest>
#include <functional>

#include "card/DriveQueries.h"
#include "card/DriveScanner.h"
#include "card/XpVolume.h"

namespace {

// Answers every query from a script. A missing entry is a query that fails.
class FakeDriveQueries : public DriveQueries {
public:
    // Roots in the order DriveRoots returns them. AddDrive appends, so the order in a script is
    // the order the scanner walks.
    QStringList roots;
    // Only roots given a non-empty volume get an entry here, so VolumeNameOfRoot fails for a root
    // added with an empty volume.
    QHash<QString, QString> volumeOfRoot;
    // Roots reported as removable; any other root reads as fixed.
    QSet<QString> removable;
    // When non-zero, PresentUsbDevices returns an empty list and a QueryFailed outcome carrying
    // this value as its error.
    int usbError = 0;
    QList<UsbDeviceInterface> usbDevices;
    // The USB tree tables chain by key: node to first child, child to device id, id to removal
    // relations, relation to volume interfaces, interface to volume name. A missing key at any
    // step makes that query fail.
    QHash<QString, QString> firstChild;
    QHash<QString, QString> deviceId;
    QHash<QString, QStringList> removalRelations;
    QHash<QString, QStringList> volumeInterfaces;
    QHash<QString, QString> volumeOfInterface;
    QHash<QString, QStringList> shellNames;  // answers in turn; the last one repeats
    // Mutable so the const ShellDisplayName can count its calls per root. The displayName test
    // reads this count to check how often the name was asked for.
    mutable QHash<QString, int> shellCalls;

    // Registers one root; an empty volume models a root whose volume cannot be named, and
    // isRemovable sets the root's removable flag.
    void AddDrive(const QString& root, const QString& volume, bool isRemovable) {
        roots.append(root);
        if (!volume.isEmpty()) volumeOfRoot.insert(root, volume);
        if (isRemovable) removable.insert(root);
    }
    // The interface path gets an "if:" prefix while the device instance is the bare node, so a
    // test can tell which field the scanner copied.
    void AddUsbDevice(const QString& node) { usbDevices.append({QStringLiteral("if:") + node, node}); }
    // A USB device whose first child leads, through its first removal relation, to `volume`.
    void AddUsbStorage(const QString& node, const QString& volume) {
        AddUsbDevice(node);
        // Every key is built from the node, so several storage devices in one script do not
        // overwrite each other's entries.
        const QString child = node + QStringLiteral("/child");
        firstChild.insert(node, child);
        deviceId.insert(child, QStringLiteral("id:") + child);
        // The second removal relation, "other", has no volume interfaces, and the second volume
        // interface, "x", has no volume name. Only the first of each leads to the volume, which is
        // what resolvedRecordKeepsItsTree relies on.
        removalRelations.insert(QStringLiteral("id:") + child,
                                {QStringLiteral("disk:") + node, QStringLiteral("other")});
        volumeInterfaces.insert(QStringLiteral("disk:") + node, {QStringLiteral("vol:") + node, QStringLiteral("x")});
        volumeOfInterface.insert(QStringLiteral("vol:") + node, volume);
    }
    // A USB device whose first child is not its storage: the walk completes with no relation.
    void AddUsbWithoutStorageChild(const QString& node) {
        AddUsbDevice(node);
        firstChild.insert(node, node + QStringLiteral("/hid"));
        deviceId.insert(node + QStringLiteral("/hid"), QStringLiteral("id:hid"));
        // The relation list is present but empty, so the query succeeds with nothing to follow.
        // The resolve tests count this as a completed walk rather than a failure.
        removalRelations.insert(QStringLiteral("id:hid"), {});
    }

    QStringList DriveRoots() const override { return roots; }
    std::optional<QString> VolumeNameOfRoot(const QString& root) const override { return Lookup(volumeOfRoot, root); }
    bool IsRemovable(const QString& root) const override { return removable.contains(root); }
    // On error the output list is replaced by an empty one, so entries the caller left in it do
    // not survive a failed listing.
    Outcome PresentUsbDevices(QList<UsbDeviceInterface>& devices) const override {
        devices = usbError == 0 ? usbDevices : QList<UsbDeviceInterface>{};
        Outcome outcome;
        if (usbError != 0) outcome.problem = Outcome::Problem::QueryFailed;
        return outcome.WithError(usbError);
    }
    std::optional<QString> FirstChild(const QString& node) const override { return Lookup(firstChild, node); }
    std::optional<QString> DeviceId(const QString& node) const override { return Lookup(deviceId, node); }
    std::optional<QStringList> RemovalRelations(const QString& id) const override {
        return Lookup(removalRelations, id);
    }
    std::optional<QStringList> VolumeInterfaces(const QString& id) const override {
        return Lookup(volumeInterfaces, id);
    }
    std::optional<QString> VolumeNameOfInterface(const QString& path) const override {
        return Lookup(volumeOfInterface, path);
    }
    // Answers are handed out in turn per root. The call counter picks the index, clamped to the
    // last answer, and a root with no script gets itself back. For example, answers {root, "",
    // name} give root, empty and name on calls 0, 1 and 2, then name again on every later call.
    QString ShellDisplayName(const QString& root) const override {
        const QStringList answers = shellNames.value(root);
        const int call = shellCalls[root]++;
        if (answers.isEmpty()) return root;
        return answers.value(std::min<int>(call, answers.size() - 1));
    }

private:
    // A table miss becomes nullopt, which is how the fake models a failed query. A key that is
    // present with an empty value still counts as a success.
    template <typename T>
    static std::optional<T> Lookup(const QHash<QString, T>& table, const QString& key) {
        const auto it = table.constFind(key);
        if (it == table.constEnd()) return std::nullopt;
        return *it;
    }
};

using Script = std::function<void(FakeDriveQueries&)>;

// Sample drive roots that end in a slash, in the same form as the fake's other roots.
const QString kA = QStringLiteral("/media/ann/A/");
const QString kB = QStringLiteral("/media/ann/B/");
const QString kC = QStringLiteral("/media/ann/C/");

}  // namespace

// Registers Script as a metatype so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Script)

class TestDriveScanner : public QObject {
    Q_OBJECT

private slots:
    void driveWalkPassesOverRootsWithoutVolume();
    void rootOrder_data();
    void rootOrder();
    void listCardDrives_data();
    void listCardDrives();
    void usbEnumerationErrorIsReported();
    void resolveUsbVolumes_data();
    void resolveUsbVolumes();
    void resolvedRecordKeepsItsTree();
    void displayName_data();
    void displayName();
};

// A root whose volume cannot be named is dropped from ListDriveVolumes without ending the walk, so
// roots after it still appear. Of the two kept, only the removable kB is a card drive: "/" is
// fixed and no USB device is scripted.
void TestDriveScanner::driveWalkPassesOverRootsWithoutVolume() {
    FakeDriveQueries fake;
    fake.AddDrive(QStringLiteral("/"), QStringLiteral("/dev/sda1"), false);
    fake.AddDrive(kA, QString(), true);  // empty slot first
    fake.AddDrive(kB, QStringLiteral("/dev/sdc1"), true);
    fake.AddDrive(kC, QString(), false);

    const QList<DriveVolume> volumes = CardDriveScanner::ListDriveVolumes(fake);
    QCOMPARE(volumes.size(), 2);
    QCOMPARE(volumes[0].root, QStringLiteral("/"));
    QCOMPARE(volumes[1].root, kB);
    QCOMPARE(volumes[1].volumeName, QStringLiteral("/dev/sdc1"));
    QCOMPARE(CardDriveScanner::ListCardDrives(fake), QStringList{kB});
}

// Each row gives a pair in the order RootLess must put them. A root that is a prefix of another
// sorts first, even though a space is a smaller character than a slash. Upper case sorts before
// lower case. Digits compare as text, so "10" comes before "9".
void TestDriveScanner::rootOrder_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("system root first") << QStringLiteral("/") << QStringLiteral("/media/");
    QTest::newRow("prefix before longer name") << QStringLiteral("/media/a/") << QStringLiteral("/media/a b/");
    QTest::newRow("upper case before lower case") << QStringLiteral("/media/Z/") << QStringLiteral("/media/a/");
    QTest::newRow("text order, not length") << QStringLiteral("/mnt/10/") << QStringLiteral("/mnt/9/");
}

void TestDriveScanner::rootOrder() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(CardDriveScanner::RootLess(first, second));
    // Checking the reverse as well proves the order is strict, so no pair compares less both ways.
    QVERIFY(!CardDriveScanner::RootLess(second, first));
}

// These rows fix the rule for offering a drive: it is removable, or its volume name equals the
// volume reached from a USB storage device. The result is sorted by RootLess, and each root
// appears at most once.
void TestDriveScanner::listCardDrives_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("built-in slot, no USB device present") << Script([](FakeDriveQueries& f) {
        f.AddDrive(QStringLiteral("/"), QStringLiteral("/dev/sda1"), false);
        f.AddDrive(kA, QStringLiteral("/dev/mmcblk0p1"), true);
    }) << QStringList{kA};
    QTest::newRow("removable drive, no USB device completes the walk") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/mmcblk0p1"), true);
        // usb1 has no first child, and the child of 1-1 has no device id. Both walks fail, yet the
        // removable kA is still listed.
        f.AddUsbDevice(QStringLiteral("usb1"));  // no child
        f.AddUsbDevice(QStringLiteral("1-1"));
        f.firstChild.insert(QStringLiteral("1-1"), QStringLiteral("1-1:1.0"));  // no id
    }) << QStringList{kA};
    QTest::newRow("removable drive, USB devices cannot be listed") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/mmcblk0p1"), true);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
        f.AddDrive(kB, QStringLiteral("/dev/sdb1"), false);
        // A failed USB listing does not discard the drive walk. kA still comes in through its
        // removable flag, while kB, reachable only through USB, is left out.
        f.usbError = 13;
    }) << QStringList{kA};
    // kA is both removable and matched through USB, yet it is listed once.
    QTest::newRow("removable and on USB, offered once") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/sdb1"), true);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << QStringList{kA};
    QTest::newRow("fixed disk on USB, reached through the first child") << Script([](FakeDriveQueries& f) {
        f.AddDrive(QStringLiteral("/"), QStringLiteral("/dev/sda1"), false);
        f.AddDrive(kB, QStringLiteral("/dev/sdb1"), false);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << QStringList{kB};
    QTest::newRow("storage not on the first child, fixed") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kB, QStringLiteral("/dev/sde1"), false);
        f.AddUsbWithoutStorageChild(QStringLiteral("1-4"));
    }) << QStringList{};
    QTest::newRow("storage not on the first child, removable") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kB, QStringLiteral("/dev/sde1"), true);
        f.AddUsbWithoutStorageChild(QStringLiteral("1-4"));
    }) << QStringList{kB};
    QTest::newRow("USB volume matches no drive") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/sdb1"), false);
        f.AddUsbStorage(QStringLiteral("1-3"), QStringLiteral("/dev/sdc"));  // empty first slot
    }) << QStringList{};
    // "/dev/SDB1" does not equal "/dev/sdb1", so the fixed drive is not matched.
    QTest::newRow("volume names compared case-sensitively") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/SDB1"), false);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << QStringList{};
    // The fixed "a/" comes in through USB, and "a b/" and "Z/" come in through their removable
    // flag. The expected order follows rootOrder: upper case first, then the prefix before the
    // longer name.
    QTest::newRow("USB and removable drives merged in root order")
        << Script([](FakeDriveQueries& f) {
               f.AddDrive(QStringLiteral("/media/ann/a b/"), QStringLiteral("/dev/sdd1"), true);
               f.AddDrive(QStringLiteral("/media/ann/a/"), QStringLiteral("/dev/sdb1"), false);
               f.AddDrive(QStringLiteral("/media/ann/Z/"), QStringLiteral("/dev/mmcblk0p1"), true);
               f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
           })
        << QStringList{QStringLiteral("/media/ann/Z/"), QStringLiteral("/media/ann/a/"),
                       QStringLiteral("/media/ann/a b/")};
    // Two roots share /dev/sdb1, and only the later one, kC, is offered.
    QTest::newRow("volume at two roots goes with the last") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/sdb1"), false);
        f.AddDrive(kC, QStringLiteral("/dev/sdb1"), false);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << QStringList{kC};
    // The removable kB comes after kA, a root with no volume. kC comes in through USB. Both are
    // listed.
    QTest::newRow("card after a root without volume") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QString(), true);
        f.AddDrive(kB, QStringLiteral("/dev/sdd1"), true);
        f.AddDrive(kC, QStringLiteral("/dev/sdb1"), false);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << QStringList{kB, kC};
    QTest::newRow("fixed disks only") << Script([](FakeDriveQueries& f) {
        f.AddDrive(QStringLiteral("/"), QStringLiteral("/dev/sda1"), false);
        f.AddDrive(QStringLiteral("/home/"), QStringLiteral("/dev/sda2"), false);
    }) << QStringList{};
}

// A fresh fake per row keeps one script's tables from leaking into the next row.
void TestDriveScanner::listCardDrives() {
    QFETCH(Script, script);
    QFETCH(QStringList, expected);
    FakeDriveQueries fake;
    script(fake);
    QCOMPARE(CardDriveScanner::ListCardDrives(fake), expected);
}

// records starts with one default entry, to show that a failed listing empties it. After usbError
// is cleared, the same call succeeds and copies the interface path and device instance the fake
// reports.
void TestDriveScanner::usbEnumerationErrorIsReported() {
    FakeDriveQueries fake;
    fake.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    fake.usbError = 5;
    QList<UsbStorageRecord> records{UsbStorageRecord{}};
    const Outcome failed = CardDriveScanner::ListUsbDevices(fake, records);
    QCOMPARE(failed.problem, Outcome::Problem::QueryFailed);
    QCOMPARE(failed.error, 5);
    QVERIFY(records.isEmpty());

    fake.usbError = 0;
    QVERIFY(CardDriveScanner::ListUsbDevices(fake, records).ok());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].interfacePath, QStringLiteral("if:1-2"));
    QCOMPARE(records[0].deviceInstance, QStringLiteral("1-2"));
}

// walkResult is -1 when no device's walk reaches its removal relations, and 0 once some walk
// completes, even if that device's volume then cannot be named. roots lists the roots of the
// records ResolveUsbVolumes keeps, so devices it cannot resolve are removed from the list.
void TestDriveScanner::resolveUsbVolumes_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("walkResult");
    QTest::addColumn<QStringList>("roots");

    QTest::newRow("no device") << Script([](FakeDriveQueries&) {}) << -1 << QStringList{};
    QTest::newRow("no child") << Script([](FakeDriveQueries& f) { f.AddUsbDevice(QStringLiteral("1-1")); }) << -1
                              << QStringList{};
    QTest::newRow("no removal relations") << Script([](FakeDriveQueries& f) {
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
        // Clearing the table makes the child's RemovalRelations query fail, so the walk stops
        // there and reports -1.
        f.removalRelations.clear();
    }) << -1 << QStringList{};
    QTest::newRow("empty relation list completes the walk")
        << Script([](FakeDriveQueries& f) { f.AddUsbWithoutStorageChild(QStringLiteral("1-4")); }) << 0
        << QStringList{};
    QTest::newRow("volume lookup fails, device passed over") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/sdb1"), false);
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
        // The walk completes, so the result is 0, but the volume name cannot be had. The record is
        // dropped, and no root is found.
        f.volumeOfInterface.clear();
    }) << 0 << QStringList{};
    QTest::newRow("failed device before a good one") << Script([](FakeDriveQueries& f) {
        f.AddDrive(kA, QStringLiteral("/dev/sdb1"), false);
        // 1-1 has no child and fails. 1-2 still resolves to kA, and only its record remains.
        f.AddUsbDevice(QStringLiteral("1-1"));
        f.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    }) << 0 << QStringList{kA};
}

void TestDriveScanner::resolveUsbVolumes() {
    QFETCH(Script, script);
    QFETCH(int, walkResult);
    QFETCH(QStringList, roots);
    FakeDriveQueries fake;
    script(fake);
    QList<UsbStorageRecord> records;
    // ListUsbDevices must run first, because ResolveUsbVolumes works on the records it fills.
    QVERIFY(CardDriveScanner::ListUsbDevices(fake, records).ok());
    QCOMPARE(CardDriveScanner::ResolveUsbVolumes(fake, records), walkResult);
    QStringList found;
    for (const UsbStorageRecord& record : records) found.append(record.root);
    QCOMPARE(found, roots);
}

// A resolved record keeps each step of its walk: the child instance, the child id, the removal id,
// the volume name and the matching root.
void TestDriveScanner::resolvedRecordKeepsItsTree() {
    FakeDriveQueries fake;
    fake.AddDrive(kA, QStringLiteral("/dev/sdb1"), false);
    fake.AddUsbStorage(QStringLiteral("1-2"), QStringLiteral("/dev/sdb1"));
    QList<UsbStorageRecord> records;
    CardDriveScanner::ListUsbDevices(fake, records);
    QCOMPARE(CardDriveScanner::ResolveUsbVolumes(fake, records), 0);
    QCOMPARE(records.size(), 1);
    // Only the first removal relation and the first volume interface count.
    QCOMPARE(records[0].childInstance, QStringLiteral("1-2/child"));
    QCOMPARE(records[0].childId, QStringLiteral("id:1-2/child"));
    // "disk:1-2" is the first of the two relations AddUsbStorage scripted.
    QCOMPARE(records[0].removalId, QStringLiteral("disk:1-2"));
    QCOMPARE(records[0].volumeName, QStringLiteral("/dev/sdb1"));
    QCOMPARE(records[0].root, kA);
}

// waits is the expected number of 100 ms pauses. An answer that is empty or equal to the root
// counts as not yet named and is followed by a pause. At most ten answers are asked for, so an
// eleventh, "late", is never seen. After ten failures the root itself comes back.
void TestDriveScanner::displayName_data() {
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("waits");

    QTest::newRow("named at once") << QStringList{QStringLiteral("SD_CARD (/media/ann/A)")}
                                   << QStringLiteral("SD_CARD (/media/ann/A)") << 0;
    QTest::newRow("named on the third attempt")
        << QStringList{kA, QString(), QStringLiteral("Removable Disk (/media/ann/A)")}
        << QStringLiteral("Removable Disk (/media/ann/A)") << 2;
    QTest::newRow("named on the tenth attempt")
        << QStringList{kA, kA, kA, kA, kA, kA, kA, kA, kA, QStringLiteral("CARD (/media/ann/A)")}
        << QStringLiteral("CARD (/media/ann/A)") << 9;
    QTest::newRow("never named") << QStringList{kA} << kA << 10;
    QTest::newRow("no answer at all") << QStringList{QString()} << kA << 10;
    QTest::newRow("named too late") << QStringList{kA, kA, kA, kA, kA, kA, kA, kA, kA, kA, QStringLiteral("late")} << kA
                                    << 10;
}

void TestDriveScanner::displayName() {
    QFETCH(QStringList, answers);
    QFETCH(QString, expected);
    QFETCH(int, waits);
    FakeDriveQueries fake;
    fake.shellNames.insert(kA, answers);
    QList<int> pauses;
    // The callback records each requested pause instead of sleeping, so the test runs at once and
    // can check the pauses exactly.
    const XpVolume volume(fake, kA, [&pauses](int milliseconds) { pauses.append(milliseconds); });
    QCOMPARE(volume.GetDisplayName(), expected);
    // QList<int>(waits, 100) holds waits copies of 100, one per unnamed answer.
    QCOMPARE(pauses, QList<int>(waits, 100));
    // Calls are waits + 1 when a name arrives, capped at 10. The third-attempt row gives 2 pauses
    // and 3 calls. The never-named row gives 10 pauses and 10 calls.
    QCOMPARE(fake.shellCalls.value(kA), std::min(waits + 1, 10));
}

QTEST_GUILESS_MAIN(TestDriveScanner)
#include "tst_drivescanner.moc"
