/*
 * Runs the drives command in-process through Run with a CliContext whose drive sources point at
 * fixture files, then checks its exit status, standard output and standard error. init sets all
 * three sources again before each test, so a test that swaps in its own mount table changes only
 * its own run. The cases are a listing of several cards, a machine with nothing but system mounts,
 * and an argument the command refuses.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "cli/CliMain.h"
#include "support/CliRun.h"

namespace {

// CAPTORIA_TEST_DATA must expand to a string literal, because the literal concatenation inside
// QStringLiteral happens at compile time.
const QString kDrives = QStringLiteral(CAPTORIA_TEST_DATA "/drives");

}  // namespace

// The drive commands read the machine's tables; every test here points them at the fixture
// machine of tests/data/drives.
class TestCliCard : public QObject {
    Q_OBJECT

private slots:
    void init();
    void drivesListsTheCardsInOrder();
    void drivesWithoutCards();
    void drivesTakesNoArguments();

private:
    // Shared by every test; init rewrites its drive sources each time, which undoes the mount
    // table replaced in drivesWithoutCards.
    CliContext fixture_;
};

void TestCliCard::init() {
    fixture_.driveSources.mountInfo = kDrives + QStringLiteral("/mountinfo");
    fixture_.driveSources.sysfs = kDrives + QStringLiteral("/sys");
    fixture_.driveSources.diskByLabel = kDrives + QStringLiteral("/dev/disk/by-label");
}

void TestCliCard::drivesListsTheCardsInOrder() {
    const CliResult result = Run({QStringLiteral("drives")}, fixture_);
    QCOMPARE(result.status, kExitOk);
    QCOMPARE(result.err, QString());
    // One line per card, sorted by path: the mount path, a tab, then the shown name followed by
    // the path in parentheses.
    QCOMPARE(result.out, QStringLiteral("/media/ann/3A1F-0C22\tRemovable Disk (/media/ann/3A1F-0C22)\n"
                                        "/media/ann/EOS_DIGITAL\tEOS_DIGITAL (/media/ann/EOS_DIGITAL)\n"
                                        "/media/ann/NIKON D850\tNIKON D850 (/media/ann/NIKON D850)\n"));
}

void TestCliCard::drivesWithoutCards() {
    // Only the system disk and a loop device are mounted.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile table(dir.filePath(QStringLiteral("mountinfo")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write(
        "29 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 29 7:0 / /snap/core/1 ro,relatime shared:41 - squashfs /dev/loop0 ro\n");
    table.close();
    // Only the mount table is replaced; sysfs and by-label keep pointing at the fixture. dir lives
    // until the end of the test, so the file still exists when Run reads it.
    fixture_.driveSources.mountInfo = table.fileName();

    const CliResult result = Run({QStringLiteral("drives")}, fixture_);
    QCOMPARE(result.status, kExitOk);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("No drives found.\n"));
}

void TestCliCard::drivesTakesNoArguments() {
    const CliResult result = Run({QStringLiteral("drives"), QStringLiteral("/media/ann/EOS_DIGITAL")}, fixture_);
    QCOMPARE(result.status, kExitUsage);
    QCOMPARE(result.out, QString());
    // A refused argument gives the usage status, and the message quotes the argument it refused.
    QVERIFY(result.err.contains(QLatin1String("/media/ann/EOS_DIGITAL")));
}

QTEST_GUILESS_MAIN(TestCliCard)
#include "tst_cli_card.moc"
