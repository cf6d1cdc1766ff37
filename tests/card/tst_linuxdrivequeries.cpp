/*
 * Tests LinuxDriveQueries against a fixture under the test data directory: a mountinfo file, a
 * sysfs tree with symbolic links and a by-label directory, all handed in through Sources. Each
 * slot builds a fresh LinuxDriveQueries from FixtureSources and checks one query: drive roots,
 * volume names, removable flags, display names, and the USB walk from device to child to disk to
 * volume. cardDrivesOfTheFixtureMachine then runs CardDriveScanner over the whole fixture.
 * mountTable feeds hand-written tables through a temporary file, and missingTablesAreEmptyAnswers
 * points every source at an empty directory. The MountWatcher cases use the real kernel table.
 */
#include <sys/mount.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/MountWatcher.h"
#include "support/RootCases.h"

// The fixture machine under tests/data/drives is described in its README.
class TestLinuxDriveQueries : public QObject {
    Q_OBJECT

private slots:
    // Fails at once when the fixture's symbolic links are absent, so the later slots do not fail
    // one by one for the same cause.
    void initTestCase();
    void mountWatcherWatchesTheKernelTable();
    void mountWatcherSeesAMount();
    void driveRootsAreWholeBlockFileSystemsInOrder();
    void volumeName_data();
    void volumeName();
    void removable_data();
    void removable();
    void displayName_data();
    void displayName();
    void presentUsbDevicesAreDevicesNotInterfaces();
    void usbTree_data();
    void usbTree();
    void cardDrivesOfTheFixtureMachine();
    void mountTable_data();
    void mountTable();
    void missingTablesAreEmptyAnswers();

private:
    // Points the three Sources fields into the fixture; mountTable later replaces only mountInfo.
    LinuxDriveQueries::Sources FixtureSources() const;
    // The named entry under the fixture's bus/usb/devices directory. usbTree canonicalises it
    // before querying.
    QString usbDevice(const QString& name) const { return sysfs_ + QStringLiteral("/bus/usb/devices/") + name; }

    // drives_ and sysfs_ are set once in initTestCase and read by every later slot.
    QString drives_;
    QString sysfs_;
};

void TestLinuxDriveQueries::initTestCase() {
    drives_ = QStringLiteral(CAPTORIA_TEST_DATA "/drives");
    sysfs_ = drives_ + QStringLiteral("/sys");
    QVERIFY2(QFileInfo(sysfs_ + QStringLiteral("/dev/block/8:17")).isSymLink(), "fixture symlinks are missing");
}

LinuxDriveQueries::Sources TestLinuxDriveQueries::FixtureSources() const {
    LinuxDriveQueries::Sources sources;
    sources.mountInfo = drives_ + QStringLiteral("/mountinfo");
    sources.sysfs = sysfs_;
    sources.diskByLabel = drives_ + QStringLiteral("/dev/disk/by-label");
    return sources;
}

// The mount point whose device is gone, GONE, is still a drive root here. volumeName and removable
// show that its other queries come back empty or false.
void TestLinuxDriveQueries::driveRootsAreWholeBlockFileSystemsInOrder() {
    const LinuxDriveQueries queries(FixtureSources());
    // Not: proc, sysfs, devtmpfs, tmpfs, FUSE, nor the bind mount of a /home sub-folder.
    const QStringList expected{
        QStringLiteral("/"),
        QStringLiteral("/home/"),
        QStringLiteral("/media/ann/3A1F-0C22/"),
        QStringLiteral("/media/ann/EOS_DIGITAL/"),
        QStringLiteral("/media/ann/GONE/"),
        QStringLiteral("/media/ann/KB_TOOLS/"),
        QStringLiteral("/media/ann/NIKON D850/"),
        QStringLiteral("/snap/core/1/"),
    };
    QCOMPARE(queries.DriveRoots(), expected);
}

void TestLinuxDriveQueries::volumeName_data() {
    QTest::addColumn<QString>("root");
    // An empty expected value stands for nullopt, compared through value_or.
    QTest::addColumn<QString>("expected");  // empty: cannot be had

    QTest::newRow("system disk") << QStringLiteral("/") << QStringLiteral("/dev/sda1");
    QTest::newRow("SD slot") << QStringLiteral("/media/ann/EOS_DIGITAL/") << QStringLiteral("/dev/mmcblk0p1");
    // The space in this mount point is escaped in mountinfo, and the root comes back unescaped.
    QTest::newRow("escaped mount point") << QStringLiteral("/media/ann/NIKON D850/") << QStringLiteral("/dev/sdd1");
    QTest::newRow("loop device") << QStringLiteral("/snap/core/1/") << QStringLiteral("/dev/loop0");
    QTest::newRow("device pulled, still mounted") << QStringLiteral("/media/ann/GONE/") << QString();
    QTest::newRow("not a drive root") << QStringLiteral("/run/") << QString();
    QTest::newRow("bind mount") << QStringLiteral("/srv/shared/") << QString();
    QTest::newRow("not mounted") << QStringLiteral("/media/ann/OTHER/") << QString();
}

void TestLinuxDriveQueries::volumeName() {
    QFETCH(QString, root);
    QFETCH(QString, expected);
    const LinuxDriveQueries queries(FixtureSources());
    QCOMPARE(queries.VolumeNameOfRoot(root).value_or(QString()), expected);
}

// Removability follows the slot, not the medium: the SD slot is removable although its media
// reports fixed, while the USB stick of fixed type is not. That stick reaches the card list only
// through USB. Unknown or pulled devices answer false rather than failing.
void TestLinuxDriveQueries::removable_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("expected");

    QTest::newRow("system disk") << QStringLiteral("/") << false;
    QTest::newRow("loop device") << QStringLiteral("/snap/core/1/") << false;
    QTest::newRow("SD slot reporting fixed media") << QStringLiteral("/media/ann/EOS_DIGITAL/") << true;
    QTest::newRow("card reader slot") << QStringLiteral("/media/ann/NIKON D850/") << true;
    QTest::newRow("USB stick of fixed type") << QStringLiteral("/media/ann/3A1F-0C22/") << false;
    QTest::newRow("device pulled") << QStringLiteral("/media/ann/GONE/") << false;
    QTest::newRow("not mounted") << QStringLiteral("/media/ann/OTHER/") << false;
}

void TestLinuxDriveQueries::removable() {
    QFETCH(QString, root);
    QFETCH(bool, expected);
    const LinuxDriveQueries queries(FixtureSources());
    QCOMPARE(queries.IsRemovable(root), expected);
}

// A label, or "Removable Disk" when there is none, followed by the root without its trailing slash
// in parentheses. A root that is not mounted comes back unchanged, which XpVolume counts as not
// yet named.
void TestLinuxDriveQueries::displayName_data() {
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expected");

    QTest::newRow("labelled card") << QStringLiteral("/media/ann/EOS_DIGITAL/")
                                   << QStringLiteral("EOS_DIGITAL (/media/ann/EOS_DIGITAL)");
    QTest::newRow("label with a space") << QStringLiteral("/media/ann/NIKON D850/")
                                        << QStringLiteral("NIKON D850 (/media/ann/NIKON D850)");
    QTest::newRow("no label") << QStringLiteral("/media/ann/3A1F-0C22/")
                              << QStringLiteral("Removable Disk (/media/ann/3A1F-0C22)");
    QTest::newRow("device pulled") << QStringLiteral("/media/ann/GONE/")
                                   << QStringLiteral("Removable Disk (/media/ann/GONE)");
    QTest::newRow("not mounted, the root itself")
        << QStringLiteral("/media/ann/OTHER/") << QStringLiteral("/media/ann/OTHER/");
}

void TestLinuxDriveQueries::displayName() {
    QFETCH(QString, root);
    QFETCH(QString, expected);
    const LinuxDriveQueries queries(FixtureSources());
    QCOMPARE(queries.ShellDisplayName(root), expected);
}

// Only device entries come back, not interface entries such as "1-2:1.0". Each device instance
// shares its interface path's file name and is a resolved path rather than a link. The names come
// back sorted, with the root hub last.
void TestLinuxDriveQueries::presentUsbDevicesAreDevicesNotInterfaces() {
    const LinuxDriveQueries queries(FixtureSources());
    QList<UsbDeviceInterface> devices;
    QVERIFY(queries.PresentUsbDevices(devices).ok());
    QStringList names;
    for (const UsbDeviceInterface& device : devices) {
        names.append(QFileInfo(device.interfacePath).fileName());
        QCOMPARE(QFileInfo(device.deviceInstance).fileName(), names.last());
        QVERIFY(!QFileInfo(device.deviceInstance).isSymLink());
    }
    QCOMPARE(names, (QStringList{QStringLiteral("1-2"), QStringLiteral("1-3"), QStringLiteral("1-4"),
                                 QStringLiteral("usb1")}));
}

// disks lists the file names of the child's removal relations. volume is the one volume interface
// of the first disk. The reader's first slot is empty, so its volume is the whole disk /dev/sdc.
// For 1-4 and the root hub the first child leads to no disk.
void TestLinuxDriveQueries::usbTree_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QStringList>("disks");
    QTest::addColumn<QString>("volume");  // of the first disk; empty: none

    QTest::newRow("stick") << "1-2"
                           << "1-2:1.0" << QStringList{"sdb"} << "/dev/sdb1";
    QTest::newRow("reader, first slot empty") << "1-3"
                                              << "1-3:1.0" << QStringList{"sdc", "sdd"} << "/dev/sdc";
    QTest::newRow("storage on the second interface") << "1-4"
                                                     << "1-4:1.0" << QStringList{} << "";
    QTest::newRow("root hub") << "usb1"
                              << "1-0:1.0" << QStringList{} << "";
}

void TestLinuxDriveQueries::usbTree() {
    QFETCH(QString, device);
    QFETCH(QString, child);
    QFETCH(QStringList, disks);
    QFETCH(QString, volume);
    const LinuxDriveQueries queries(FixtureSources());
    // Resolves the bus link to the real device path, the same form PresentUsbDevices reports as
    // the device instance.
    const QString node = QFileInfo(usbDevice(device)).canonicalFilePath();

    const std::optional<QString> first = queries.FirstChild(node);
    QVERIFY(first);
    QCOMPARE(QFileInfo(*first).fileName(), child);
    const std::optional<QString> id = queries.DeviceId(*first);
    QVERIFY(id);
    // Device ids are sysfs-relative and begin with "devices/". The message prints the id if the
    // check fails.
    QVERIFY2(id->startsWith(QLatin1String("devices/")), qPrintable(*id));

    const std::optional<QStringList> relations = queries.RemovalRelations(*id);
    QVERIFY(relations);
    QStringList names;
    for (const QString& relation : *relations) names.append(QFileInfo(relation).fileName());
    QCOMPARE(names, disks);
    // Rows with no volume end after the relations check, since relations->first() would not exist.
    if (volume.isEmpty()) return;

    const std::optional<QStringList> interfaces = queries.VolumeInterfaces(relations->first());
    QVERIFY(interfaces);
    QCOMPARE(*interfaces, QStringList{volume});
    // The volume interface path maps to itself as the volume name.
    QCOMPARE(queries.VolumeNameOfInterface(volume).value_or(QString()), volume);
}

void TestLinuxDriveQueries::cardDrivesOfTheFixtureMachine() {
    const LinuxDriveQueries queries(FixtureSources());
    // The stick only through USB, the SD slot and the reader's second slot through their type; the
    // reader's card lies after a root whose device is gone. Not the keyboard's storage.
    const QStringList expected{
        QStringLiteral("/media/ann/3A1F-0C22/"),
        QStringLiteral("/media/ann/EOS_DIGITAL/"),
        QStringLiteral("/media/ann/NIKON D850/"),
    };
    QCOMPARE(CardDriveScanner::ListCardDrives(queries), expected);
}

// Each row is raw mountinfo text, followed by the expected roots and their volume names in the
// same order.
void TestLinuxDriveQueries::mountTable_data() {
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QStringList>("volumes");

    QTest::newRow("escapes in the mount point")
        << QByteArray("70 29 8:49 / /media/ann/a\\040b\\011c\\134d rw - vfat /dev/sdd1 rw\n")
        << QStringList{"/media/ann/a b\tc\\d/"} << QStringList{"/dev/sdd1"};
    QTest::newRow("optional fields and no final newline")
        << QByteArray("70 29 8:49 / /media/c rw,relatime shared:1 master:2 propagate_from:3 - exfat /dev/sdd1 rw")
        << QStringList{"/media/c/"} << QStringList{"/dev/sdd1"};
    // A later non-block mount at the same point hides the earlier one, so the point drops out
    // entirely.
    QTest::newRow("hidden by a later mount")
        << QByteArray("70 29 8:49 / /media/c rw - vfat /dev/sdd1 rw\n71 70 0:50 / /media/c rw - tmpfs tmpfs rw\n")
        << QStringList{} << QStringList{};
    QTest::newRow("later device mounted over an earlier")
        << QByteArray("70 29 8:17 / /media/c rw - vfat /dev/sdb1 rw\n71 70 8:49 / /media/c rw - vfat /dev/sdd1 rw\n")
        << QStringList{"/media/c/"} << QStringList{"/dev/sdd1"};
    // A source given as a by-uuid link is reported under the device name it leads to, /dev/sdb1.
    QTest::newRow("mounted through a by-uuid link")
        << QByteArray("70 29 8:17 / /media/c rw - vfat /dev/disk/by-uuid/3A1F-0C22 rw\n") << QStringList{"/media/c/"}
        << QStringList{"/dev/sdb1"};
    // fuseblk has a block device source and counts as a drive; nfs4 below has none and does not.
    QTest::newRow("FUSE block file system") << QByteArray("70 29 0:45 / /media/c rw - fuseblk /dev/sdd1 rw,user_id=0\n")
                                            << QStringList{"/media/c/"} << QStringList{"/dev/sdd1"};
    QTest::newRow("network file system") << QByteArray("70 29 0:45 / /mnt/nas rw - nfs4 nas:/photos rw\n")
                                         << QStringList{} << QStringList{};
    // A line lacking the " - " separator, an empty line and a line missing its source are all
    // skipped. Parsing carries on to the well-formed last line.
    QTest::newRow("malformed lines skipped")
        << QByteArray(
               "garbage\n70 29 8:49 / /media/c rw vfat /dev/sdd1\n\n71 29 8:17 / /media/d rw - vfat\n"
               "72 29 8:17 / /media/e rw - vfat /dev/sdb1 rw\n")
        << QStringList{"/media/e/"} << QStringList{"/dev/sdb1"};
}

void TestLinuxDriveQueries::mountTable() {
    QFETCH(QByteArray, table);
    QFETCH(QStringList, roots);
    QFETCH(QStringList, volumes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("mountinfo")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(table);
    file.close();

    // sysfs and by-label still come from the fixture, so device lookups such as the by-uuid row
    // can resolve.
    LinuxDriveQueries::Sources sources = FixtureSources();
    sources.mountInfo = file.fileName();
    const LinuxDriveQueries queries(sources);
    QCOMPARE(queries.DriveRoots(), roots);
    QStringList names;
    for (const QString& root : roots) names.append(queries.VolumeNameOfRoot(root).value_or(QString()));
    QCOMPARE(names, volumes);
}

// Every source points into an empty directory, so each query must answer empty or nullopt rather
// than fail.
void TestLinuxDriveQueries::missingTablesAreEmptyAnswers() {
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    LinuxDriveQueries::Sources sources;
    sources.mountInfo = empty.filePath(QStringLiteral("mountinfo"));
    sources.sysfs = empty.path();
    sources.diskByLabel = empty.filePath(QStringLiteral("by-label"));
    const LinuxDriveQueries queries(sources);

    QVERIFY(queries.DriveRoots().isEmpty());
    // A machine without a USB bus has no USB device; that is no error.
    QList<UsbDeviceInterface> devices{UsbDeviceInterface{}};
    // Starts with one dummy entry to show it is cleared even when the listing succeeds.
    QVERIFY(queries.PresentUsbDevices(devices).ok());
    QVERIFY(devices.isEmpty());
    QVERIFY(!queries.RemovalRelations(QStringLiteral("devices/none")));
    QVERIFY(!queries.VolumeInterfaces(QStringLiteral("devices/none")));
    QVERIFY(!queries.VolumeNameOfInterface(QStringLiteral("/dev/sdb1")));
    // A path that climbs out of /dev through ".." gets no volume name either.
    QVERIFY(!queries.VolumeNameOfInterface(QStringLiteral("/dev/../etc/passwd")));
    QVERIFY(CardDriveScanner::ListCardDrives(queries).isEmpty());
}

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestLinuxDriveQueries)
void TestLinuxDriveQueries::mountWatcherWatchesTheKernelTable() {
    QCOMPARE(LinuxDriveQueries().MountTablePath(), QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(MountWatcher(QStringLiteral("/proc/self/mountinfo")).IsWatching());
    QVERIFY(!MountWatcher(QString()).IsWatching());
    QVERIFY(!MountWatcher(QStringLiteral("/nonexistent/mountinfo")).IsWatching());
    // (Whether nothing is reported while nothing is mounted cannot be told here: other tests running
    // at the same time mount file systems of their own.)
}

// Mounts a tmpfs over a temporary directory and expects Changed once for the mount and again for
// the unmount. The spy is cleared in between, so the second wait counts only the unmount. If the
// mount is not permitted, the case is refused rather than failed.
void TestLinuxDriveQueries::mountWatcherSeesAMount() {
    CAPTORIA_ROOT_CASE();
    MountWatcher watcher(QStringLiteral("/proc/self/mountinfo"));
    QSignalSpy changed(&watcher, &MountWatcher::Changed);
    QTemporaryDir dir;
    // mount() takes a path in the local 8-bit file name encoding, hence encodeName.
    const QByteArray path = QFile::encodeName(dir.path());
    if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0)
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    // QTRY_VERIFY keeps the event loop running while it polls, so the watcher can deliver its
    // signal.
    QTRY_VERIFY(changed.count() >= 1);
    changed.clear();
    // MNT_DETACH detaches the mount at once, even if the directory is still in use.
    QCOMPARE(::umount2(path.constData(), MNT_DETACH), 0);
    QTRY_VERIFY(changed.count() >= 1);
}

#include "tst_linuxdrivequeries.moc"
