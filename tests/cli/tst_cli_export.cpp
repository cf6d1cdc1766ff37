// captoria-cli export: the card steps of the export window, run on a folder that a scripted mount
// table declares a mount point, and where the tests run as root, on a mounted file system.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/StepHook.h"
#include "card/CardExport.h"
#include "card/CardLock.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/RootCases.h"
#include "support/StepChild.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"

namespace {

const QString kChild = QStringLiteral(CLI_STEP_CHILD);

void FillSlot(int slot, const QByteArray& content) {
    WriteFile(CartStore::SlotFolderPath(slot) + QStringLiteral("/slot.xmp"), content);
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestCliExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportToAMountPoint_data();
    void exportToAMountPoint();
    void folderThatIsNotAMountPoint_data();
    void folderThatIsNotAMountPoint();
    void usage_data();
    void usage();
    void failureNamesItsCause();
    void slotFailingTheSaveChecksIsRefused();
    void slotChangedByHandAfterCartAddIsRefused();
    void exportToAMountedFileSystem();
    void fullCardNamesItsCause();
    void cardPulledDuringTheExport();
    void environmentDeclaresNoMountPoint();
    void readOnlyCardNamesItsCause();
    void secondExportWaitsForTheFirst();
    void twoExportsAtOnceNeverClaimAnIncompleteCard();

private:
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<QTemporaryDir> card_;
    CliContext fixture_;
};

void TestCliExport::init() {
    home_ = std::make_unique<TempHome>();
    card_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid() && card_->isValid());
    // The mount table of this machine, with the temporary card among its mounts.
    const QString table = home_->filePath(QStringLiteral("mountinfo"));
    WriteFile(table,
              "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "46 28 8:17 / " +
                  QFile::encodeName(QFileInfo(card_->path()).canonicalFilePath()) +
                  " rw,relatime - vfat /dev/sdb1 rw\n");
    fixture_.driveSources.mountInfo = table;
}

void TestCliExport::cleanup() {
    StepHook::SetForTesting({});
    CardExport::SetCardLockWaitForTesting(-1);
    card_.reset();
    home_.reset();
}

void TestCliExport::exportToAMountPoint_data() {
    QTest::addColumn<QList<int>>("filled");
    QTest::addColumn<int>("damaged");  // slot holding no preset; 0 for none
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("onCard");
    QTest::newRow("empty cart") << QList<int>{} << 0 << 0 << "Exporting completed.\n"
                                << "" << QStringList{};
    QTest::newRow("slots 2 and 5") << QList<int>{2, 5} << 0 << 0 << "Exporting completed.\n"
                                   << "" << QStringList{"IPTC_002.xmp", "IPTC_005.xmp"};
    // Found before the card is touched: the card gets nothing.
    QTest::newRow("damaged slot 7") << QList<int>{1, 2, 3, 4, 5, 6, 8} << 7 << 1 << ""
                                    << "Unable to export. Preset file in cart \" No: [07] \" is corrupted. Please copy "
                                       "the preset file to cart \" No: [07] \" again.\n"
                                    << QStringList{};
}

void TestCliExport::exportToAMountPoint() {
    QFETCH(QList<int>, filled);
    QFETCH(int, damaged);
    for (int slot : filled) FillSlot(slot, MinimalPreset("Preset " + QByteArray::number(slot)));
    if (damaged) FillSlot(damaged, "no preset here");

    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_);
    QTEST(result.status, "status");
    QTEST(result.out, "out");
    QTEST(result.err, "err");
    QTEST(Entries(CardExport::CameraFolderOf(card_->path())), "onCard");
}

void TestCliExport::folderThatIsNotAMountPoint_data() {
    QTest::addColumn<bool>("force");
    QTest::newRow("refused") << false;
    QTest::newRow("with --force-folder") << true;
}

void TestCliExport::folderThatIsNotAMountPoint() {
    QFETCH(bool, force);
    FillSlot(3, MinimalPreset("three"));
    // A folder on the card, or the empty mount point of a pulled card: no mount of its own.
    const QString folder = card_->filePath(QStringLiteral("backup"));
    QVERIFY(QDir().mkpath(folder));

    QStringList args{QStringLiteral("export"), QStringLiteral("--to"), folder};
    if (force) args << QStringLiteral("--force-folder");
    const CliResult result = Run(args, fixture_);
    if (force) {
        QCOMPARE(result.status, 0);
        QCOMPARE(result.out, QStringLiteral("Exporting completed.\n"));
        QCOMPARE(Entries(CardExport::CameraFolderOf(folder)), QStringList{QStringLiteral("IPTC_003.xmp")});
    } else {
        QCOMPARE(result.status, 1);
        QVERIFY(result.out.isEmpty());
        QVERIFY2(result.err.contains(QStringLiteral("not a mount point")) &&
                     result.err.contains(QStringLiteral("--force-folder")),
                 qPrintable(result.err));
        QCOMPARE(Entries(folder), QStringList{});
    }
}

void TestCliExport::usage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::newRow("no --to") << QStringList{"export"} << 2;
    QTest::newRow("--to without a folder") << QStringList{"export", "--to"} << 2;
    QTest::newRow("unknown option") << QStringList{"export", "--to", "@", "--quick"} << 2;
    QTest::newRow("missing folder") << QStringList{"export", "--to", "@/missing"} << 1;
    QTest::newRow("a file, not a folder") << QStringList{"export", "--to", "@/file", "--force-folder"} << 1;
}

void TestCliExport::usage() {
    QFETCH(QStringList, args);
    WriteFile(card_->filePath(QStringLiteral("file")), "x");
    FillSlot(1, MinimalPreset("one"));
    args.replaceInStrings(QStringLiteral("@"), card_->path());
    const CliResult result = Run(args, fixture_);
    QTEST(result.status, "status");
    QVERIFY(result.out.isEmpty());
    QVERIFY(!result.err.isEmpty());
    QVERIFY(!QFileInfo::exists(card_->filePath(QStringLiteral("PRIVATE"))));
}

// The window says "Unable to export." alone; the terminal also says why, as the system puts it.
void TestCliExport::failureNamesItsCause() {
    FillSlot(1, MinimalPreset("one"));
    // A file where the camera folder's parent belongs: the camera folder cannot be made.
    QVERIFY(QDir().mkpath(card_->filePath(QStringLiteral("PRIVATE"))));
    WriteFile(card_->filePath(QStringLiteral("PRIVATE/QUVO")), "not a folder");

    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("Unable to export. Not a directory\n"));
}

// A preset another program edited in the cart: the export names its slot and leaves the card alone.
void TestCliExport::slotFailingTheSaveChecksIsRefused() {
    FillSlot(1, MinimalPreset("one"));
    FillSlot(4, PresetFailingSaveChecks(true));
    WriteFile(card_->filePath(QStringLiteral("DCIM/100/IMG_0001.JPG")), "photo");
    const QStringList before = Entries(card_->path());

    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_);
    QCOMPARE(result.status, 1);
    QCOMPARE(
        result.err,
        Messages::ExportSlotRefused(QStringLiteral("04"), Messages::UsAsciiSave(QStringLiteral("Preset Name"))) + "\n");
    QCOMPARE(Entries(card_->path()), before);
}

// "cart add" checked the preset; an editor that breaks it in the slot afterwards does not get it onto
// the card.
void TestCliExport::slotChangedByHandAfterCartAddIsRefused() {
    const QString preset = home_->filePath(QStringLiteral("Harbour.xmp"));
    WriteFile(preset, MinimalPreset("Harbour"));
    QCOMPARE(Run({QStringLiteral("cart"), QStringLiteral("add"), QStringLiteral("3"), preset}, fixture_).status,
             kExitOk);
    QCOMPARE(Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_).status, kExitOk);

    QFile slot(CartStore::SlotFolderPath(3) + QStringLiteral("/Harbour.xmp"));
    QVERIFY(slot.open(QIODevice::WriteOnly | QIODevice::Truncate));
    slot.write(PresetFailingSaveChecks(true));
    slot.close();
    const CliResult refused = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_);
    QCOMPARE(refused.status, kExitFailure);
    QVERIFY2(refused.err.startsWith(
                 QStringLiteral("Unable to export. Preset file in cart \" No: [03] \" cannot be exported:")),
             qPrintable(refused.err));
    // The card keeps what the first export gave it.
    QCOMPARE(ReadFile(CardExport::CameraFolderOf(card_->path()) + QStringLiteral("IPTC_003.xmp")), ReadFile(preset));
}

void TestCliExport::exportToAMountedFileSystem() {
    CAPTORIA_ROOT_CASE();
    QTemporaryDir mountPoint;
    TmpfsMount card;
    if (!card.Mount(mountPoint.path(), QStringLiteral("1m")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");

    FillSlot(20, MinimalPreset("twenty"));
    // The machine's own mount table this time.
    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), mountPoint.path() + "/"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.status, 0);
    QCOMPARE(Entries(CardExport::CameraFolderOf(mountPoint.path())), QStringList{QStringLiteral("IPTC_020.xmp")});
}

void TestCliExport::fullCardNamesItsCause() {
    CAPTORIA_ROOT_CASE();
    QTemporaryDir mountPoint;
    TmpfsMount card;
    if (!card.Mount(mountPoint.path(), QStringLiteral("64k")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");

    // The photographer's photos fill the card; the preset no longer fits.
    {
        QFile photos(mountPoint.path() + QStringLiteral("/DCIM.bin"));
        QVERIFY(photos.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (photos.write(block) == block.size() && photos.flush()) {
        }
    }
    QByteArray big = MinimalPreset("full");
    FillSlot(1, big.replace("full", "full" + QByteArray(20000, 'f')));

    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), mountPoint.path()});
    QCOMPARE(result.status, 1);
    QCOMPARE(result.err, QStringLiteral("Unable to export. No space left on device\n"));
}

void TestCliExport::cardPulledDuringTheExport() {
    for (int slot = 1; slot <= 3; ++slot) FillSlot(slot, MinimalPreset("Preset " + QByteArray::number(slot)));
    // After the first copy the card is pulled: the table forgets it, its mount point stays, empty.
    const QString pulled = home_->filePath(QStringLiteral("pulled"));
    StepHook::SetForTesting([&](const char* step) {
        if (QByteArray(step) != "card.copied" || QFileInfo::exists(pulled)) return;
        QVERIFY(QDir().rename(card_->path(), pulled));
        QVERIFY(QDir().mkpath(card_->path()));
        WriteFile(fixture_.driveSources.mountInfo, "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n");
    });
    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()}, fixture_);
    QCOMPARE(result.status, 1);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err, QStringLiteral("Unable to export.\n"));
    QCOMPARE(Entries(card_->path()), QStringList{});
}

// Tests once pointed captoria-cli at a scripted mount table through this variable; the shipped
// program must not let its environment vouch for a mount point.
void TestCliExport::environmentDeclaresNoMountPoint() {
    FillSlot(4, MinimalPreset("four"));
    qputenv("CAPTORIA_MOUNTINFO", QFile::encodeName(fixture_.driveSources.mountInfo));
    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), card_->path()});
    qunsetenv("CAPTORIA_MOUNTINFO");
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("not a mount point")), qPrintable(result.err));
    QCOMPARE(Entries(card_->path()), QStringList{});
}

// A card whose write-protect switch is on, holding the presets of an earlier export: the terminal
// names the cause, not that of a later step ("File exists").
void TestCliExport::readOnlyCardNamesItsCause() {
    CAPTORIA_ROOT_CASE();
    QTemporaryDir mountPoint;
    TmpfsMount card;
    if (!card.Mount(mountPoint.path(), QStringLiteral("1m")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    FillSlot(2, MinimalPreset("two"));
    QCOMPARE(Run({QStringLiteral("export"), QStringLiteral("--to"), mountPoint.path()}).status, kExitOk);
    QVERIFY(card.Remount(QStringLiteral("ro")));

    FillSlot(3, MinimalPreset("three"));
    const CliResult result = Run({QStringLiteral("export"), QStringLiteral("--to"), mountPoint.path()});
    QCOMPARE(result.status, kExitFailure);
    QCOMPARE(result.err, QStringLiteral("Unable to export. Read-only file system\n"));
    QCOMPARE(Entries(CardExport::CameraFolderOf(mountPoint.path())), QStringList{QStringLiteral("IPTC_002.xmp")});
}

// The first export (another process) has written and flushed the whole cart and is about to read
// it back when a second one starts on the card. The second must not touch the card before the
// first is done: the first then reads back what it wrote and completes over the whole cart, and
// the second, finding the card taken for its whole lock wait, says so. Were the second let onto
// the card, the first would go on from the moment the second had made its first copy.
void TestCliExport::secondExportWaitsForTheFirst() {
    QStringList names;
    for (int slot = 1; slot <= 5; ++slot) {
        FillSlot(slot, MinimalPreset("Preset " + QByteArray::number(slot)));
        names << CardExport::CardFileName(slot);
    }
    const QString camera = CardExport::CameraFolderOf(card_->path());
    const QStringList exportArgs{QStringLiteral("export"), QStringLiteral("--to"), card_->path(),
                                 QStringLiteral("--force-folder")};
    StepChild first(
        kChild,
        QStringList{QStringLiteral("--stop-at"), QStringLiteral("card.synced"), QStringLiteral("--")} + exportArgs);
    QVERIFY(first.WaitForStop());

    int firstStatus = -1;
    QStringList onCard;
    const auto letTheFirstFinish = [&] {
        first.Continue();
        firstStatus = first.WaitForExit();
        onCard = Entries(camera);  // as the card is when the first says whether it completed
    };
    StepHook::SetForTesting([&](const char* step) {
        if (QByteArray(step) == "card.copied" && firstStatus == -1) letTheFirstFinish();
    });
    CardExport::SetCardLockWaitForTesting(100);
    const CliResult second = Run(exportArgs, fixture_);
    StepHook::SetForTesting({});
    if (firstStatus == -1) letTheFirstFinish();

    // "Exporting completed." over the whole cart, as the card held it when that was said.
    QCOMPARE(firstStatus, kExitOk);
    QCOMPARE(onCard, names);
    for (int slot = 1; slot <= 5; ++slot) {
        QCOMPARE(ReadFile(camera + names.at(slot - 1)),
                 ReadFile(CartStore::SlotFolderPath(slot) + QStringLiteral("/slot.xmp")));
    }
    QCOMPARE(second.status, kExitFailure);
    QVERIFY(second.out.isEmpty());
    QCOMPARE(second.err, QStringLiteral("Unable to export. The card is in use by another export. Please try again.\n"));
}

// Two runs of captoria-cli export to one card, both stopped at the same step and let go one a
// little after the other, round after round, so that the second meets the first at every stage
// of its work. However they interleave, a run that says "Exporting completed." (status 0) leaves
// a card that holds exactly the cart's presets; and since the card's lock lets one of them
// through, at least one completes. scripts/export-race runs the same rounds by the hundred on
// ext4 and exFAT.
void TestCliExport::twoExportsAtOnceNeverClaimAnIncompleteCard() {
    QStringList names;
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        FillSlot(slot, MinimalPreset("Preset " + QByteArray::number(slot) + QByteArray(40000, 'x')));
        names << CardExport::CardFileName(slot);
    }
    const QString camera = CardExport::CameraFolderOf(card_->path());
    const QStringList args{QStringLiteral("--stop-at"),     QStringLiteral("card.opened"), QStringLiteral("--"),
                           QStringLiteral("export"),        QStringLiteral("--to"),        card_->path(),
                           QStringLiteral("--force-folder")};
    constexpr int kRounds = 20;
    int claimsOverIncompleteCard = 0;
    for (int round = 0; round < kRounds; ++round) {
        StepChild first(kChild, args);
        StepChild second(kChild, args);
        QVERIFY(first.started() && second.started());
        QVERIFY(first.WaitForStop());
        QVERIFY(second.WaitForStop());
        first.Continue();
        ::usleep(static_cast<useconds_t>(round) * 50);  // 0 to 0.95 ms behind
        second.Continue();
        const int firstStatus = first.WaitForExit();
        const int secondStatus = second.WaitForExit();
        const QByteArray statuses = QByteArray::number(firstStatus) + " and " + QByteArray::number(secondStatus);
        QVERIFY2((firstStatus == kExitOk || firstStatus == kExitFailure) &&
                     (secondStatus == kExitOk || secondStatus == kExitFailure),
                 statuses.constData());
        QVERIFY2(firstStatus == kExitOk || secondStatus == kExitOk, statuses.constData());

        bool whole = Entries(camera) == names;
        for (int slot = 1; whole && slot <= CartStore::kSlotCount; ++slot) {
            whole = ReadFile(camera + names.at(slot - 1)) ==
                    ReadFile(CartStore::SlotFolderPath(slot) + QStringLiteral("/slot.xmp"));
        }
        if (!whole) ++claimsOverIncompleteCard;
    }
    QCOMPARE(claimsOverIncompleteCard, 0);
}

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestCliExport)
#include "tst_cli_export.moc"
