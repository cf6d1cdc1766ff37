// Export of the cart to a memory card: a temporary folder stands in for the card, a temporary
// home holds the cart. Where the tests run as root, real file systems are mounted as cards too.
#include <fcntl.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/PosixFile.h"
#include "base/StepHook.h"
#include "card/CardExport.h"
#include "card/CardLock.h"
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

namespace {

// A preset as the product writes one; `size` pads its caption so the file reaches about that many
// bytes.
QByteArray Preset(const QByteArray& name, int size = 0) {
    const QByteArray head =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
        name + "</rdf:li></rdf:Alt></dc:title>\n   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">";
    const QByteArray tail =
        "</rdf:li></rdf:Alt></dc:description>\n  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n"
        "<?xpacket end=\"w\"?>\n";
    QByteArray caption;
    while (head.size() + caption.size() + tail.size() < size) caption += "Harbour at dawn, fishing boats. ";
    return head + caption + tail;
}

QString SlotFile(int slot, const QString& name) {
    return CartStore::SlotFolderPath(slot) + QLatin1Char('/') + name;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList CardNames(std::initializer_list<int> numbers) {
    QStringList names;
    for (int slot : numbers) names << CardExport::CardFileName(slot);
    return names;
}

bool RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A file system mounted for one test; unmounted again however the test ends.
class Mount {
public:
    ~Mount() {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    // Mounts a tmpfs of `size` (mount's notation, "200k"); false where mounting is not permitted.
    bool Tmpfs(const QString& size) {
        mounted_ =
            RunTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir_.path()});
        return mounted_;
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

// Cart layouts of the table below: slot -> what its folder holds.
enum class SlotContent { Preset, Garbage, TwoPresets, PresetInSubfolder, PresetAndEmptySubfolder, OddName };

void FillSlot(int slot, SlotContent content) {
    const QByteArray name = "Preset " + QByteArray::number(slot);
    switch (content) {
        case SlotContent::Preset:
            WriteFile(SlotFile(slot, QStringLiteral("slot%1.xmp").arg(slot)), Preset(name));
            break;
        case SlotContent::Garbage:
            WriteFile(SlotFile(slot, QStringLiteral("broken.xmp")), "<x:xmpmeta this is no preset");
            break;
        case SlotContent::TwoPresets:
            WriteFile(SlotFile(slot, QStringLiteral("a.xmp")), Preset(name));
            WriteFile(SlotFile(slot, QStringLiteral("b.xmp")), Preset(name));
            break;
        case SlotContent::PresetInSubfolder:
            WriteFile(SlotFile(slot, QStringLiteral("inner/only.xmp")), Preset(name));
            break;
        case SlotContent::PresetAndEmptySubfolder:
            WriteFile(SlotFile(slot, QStringLiteral("kept.xmp")), Preset(name));
            QVERIFY(QDir().mkpath(SlotFile(slot, QStringLiteral("empty"))));
            break;
        case SlotContent::OddName:
            WriteFile(SlotFile(slot, QStringLiteral("Wedding 2024 (final).XMP")), Preset(name));
            break;
    }
}

// Puts `content` into slot `slot` as "slot.xmp" through the cart, as Copy to Cart and "cart add"
// do; `check` decides whether the cart records it as checked.
void AddThroughTheCart(int slot, const QByteArray& content, const CartStore::ContentCheck& check) {
    QTemporaryDir source;
    QVERIFY(source.isValid());
    const QString path = source.filePath(QStringLiteral("slot.xmp"));
    WriteFile(path, content);
    const CartStore::CartChanges changes{{slot, CartStore::SlotChange::Copy}};
    QVERIFY(CartStore::ApplyCartChanges(changes, path, QStringLiteral("slot.xmp"), check).ok());
}

// Rewrites slot n's record as the versions that digested with SHA-1 wrote it, for the same file.
void MakeRecordOfTheSha1Kind(int slot, const QString& file) {
    const QString path = CartStore::SlotRecordPath(slot);
    QList<QByteArray> fields = ReadFile(path).trimmed().split(' ');
    QCOMPARE(fields.size(), 6);
    fields[0] = "captoria-checked-1";
    fields[4] = QCryptographicHash::hash(ReadFile(file), QCryptographicHash::Sha1).toHex();
    QVERIFY(QFile::remove(path));
    WriteFile(path, fields.join(' ') + '\n');
}

// Writes `content` over the file at `path` in place: same inode, new change time.
void Overwrite(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// `content` with one byte of its caption changed: same size, still a preset.
QByteArray OneByteChanged(QByteArray content) {
    const qsizetype at = content.indexOf("Harbour at dawn");
    content[at] = 'h';
    return content;
}

using CartLayout = QList<QPair<int, SlotContent>>;

CartLayout Filled(int from, int to, SlotContent content = SlotContent::Preset) {
    CartLayout layout;
    for (int slot = from; slot <= to; ++slot) layout.append({slot, content});
    return layout;
}

}  // namespace

Q_DECLARE_METATYPE(CartLayout)
Q_DECLARE_METATYPE(Outcome::Problem)

class TestCardExport : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardNames_data();
    void cardNames();

    void exportOfTheCart_data();
    void exportOfTheCart();
    void damagedSlotMessageNamesTheSlotTwice_data();
    void damagedSlotMessageNamesTheSlotTwice();
    void copiesKeepTheModificationTime();
    void copiesOverwrite();

    void onlyTheCameraFolderIsEmptied();
    void undeletableFileEndsTheExport();
    void unreadableSlotIsNeverSkipped_data();
    void unreadableSlotIsNeverSkipped();
    void linksOnTheCardAreNeverFollowed_data();
    void linksOnTheCardAreNeverFollowed();
    void cameraFolderLevelsAreCreated();
    void cameraFolderIsNotCreatedThroughALink();

    void slotChangedByHandIsCheckedAgain_data();
    void slotChangedByHandIsCheckedAgain();
    void recordThatDoesNotMatchMeansCheckingAgain_data();
    void recordThatDoesNotMatchMeansCheckingAgain();
    void recordOfTheOlderKindStillExports();
    void cardFileThatReadsBackOtherwiseFails_data();
    void cardFileThatReadsBackOtherwiseFails();
    void cameraFolderChangedDuringTheExport_data();
    void cameraFolderChangedDuringTheExport();

    void slotTheCardCannotGetLeavesTheCardAsItWas_data();
    void slotTheCardCannotGetLeavesTheCardAsItWas();
    void fifoInTheCartNeverBlocks_data();
    void fifoInTheCartNeverBlocks();
    void twoExportsToOneCardTakeTurns();
    void cartKeptByAnotherProgram();
    void exportWritesNothingInTheCart();

    void mountPoints_data();
    void mountPoints();

    void exportToAMountedFileSystem_data();
    void exportToAMountedFileSystem();
    void cardThatGoesAwayGetsNothingMore_data();
    void cardThatGoesAwayGetsNothingMore();
    void cardUnmountedDuringTheExport();
    void readOnlyCardNamesItsCause_data();
    void readOnlyCardNamesItsCause();

private:
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<QTemporaryDir> card_;
    QString camera_;
    QStringList immutable_;
};

void TestCardExport::init() {
    home_ = std::make_unique<TempHome>();
    card_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid() && card_->isValid());
    camera_ = CardExport::CameraFolderOf(card_->path());
}

void TestCardExport::cleanup() {
    StepHook::SetForTesting({});
    CardExport::SetCardLockWaitForTesting(-1);
    CartStore::SetLockWaitForTesting(-1);
    for (const QString& path : std::as_const(immutable_))
        RunTool(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    immutable_.clear();
    card_.reset();
    home_.reset();
}

void TestCardExport::cardNames_data() {
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("cameraFolder");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("slot 1") << "/media/ann/SD_CARD" << 1 << "/media/ann/SD_CARD/PRIVATE/QUVO/CAM_META/"
                            << "IPTC_001.xmp";
    QTest::newRow("trailing separator") << "/media/ann/SD_CARD/" << 9 << "/media/ann/SD_CARD/PRIVATE/QUVO/CAM_META/"
                                        << "IPTC_009.xmp";
    QTest::newRow("slot 10") << "/mnt/card" << 10 << "/mnt/card/PRIVATE/QUVO/CAM_META/"
                             << "IPTC_010.xmp";
    QTest::newRow("slot 20") << "/" << 20 << "/PRIVATE/QUVO/CAM_META/"
                             << "IPTC_020.xmp";
}

void TestCardExport::cardNames() {
    QFETCH(QString, mountPoint);
    QFETCH(int, slot);
    QTEST(CardExport::CameraFolderOf(mountPoint), "cameraFolder");
    QTEST(CardExport::CardFileName(slot), "fileName");
}

void TestCardExport::exportOfTheCart_data() {
    QTest::addColumn<CartLayout>("cart");
    QTest::addColumn<Outcome::Problem>("result");
    QTest::addColumn<int>("damagedSlot");
    QTest::addColumn<QStringList>("onCard");

    using R = Outcome::Problem;
    QTest::newRow("empty cart") << CartLayout{} << R::None << 0 << QStringList{};
    QTest::newRow("slots 2 and 5") << CartLayout{{2, SlotContent::Preset}, {5, SlotContent::Preset}} << R::None << 0
                                   << CardNames({2, 5});
    QTest::newRow("full cart") << Filled(1, 20) << R::None << 0
                               << CardNames({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    QTest::newRow("preset and an empty subfolder")
        << CartLayout{{4, SlotContent::PresetAndEmptySubfolder}} << R::None << 0 << CardNames({4});
    QTest::newRow("any file name") << CartLayout{{3, SlotContent::OddName}} << R::None << 0 << CardNames({3});

    // A slot the card cannot get is found before the card is touched: it keeps what it had.
    const QStringList untouched{QStringLiteral("IPTC_019.xmp"), QStringLiteral("old")};
    CartLayout damaged = Filled(1, 10);
    damaged[6].second = SlotContent::Garbage;
    QTest::newRow("unreadable slot 7 among 1 to 10") << damaged << R::DamagedSlot << 7 << untouched;
    QTest::newRow("two files in slot 12")
        << CartLayout{{11, SlotContent::Preset}, {12, SlotContent::TwoPresets}, {13, SlotContent::Preset}}
        << R::DamagedSlot << 12 << untouched;
    QTest::newRow("only file in a subfolder")
        << CartLayout{{1, SlotContent::PresetInSubfolder}} << R::DamagedSlot << 1 << untouched;
}

void TestCardExport::exportOfTheCart() {
    QFETCH(CartLayout, cart);
    QFETCH(Outcome::Problem, result);
    QFETCH(int, damagedSlot);
    QFETCH(QStringList, onCard);

    for (const auto& [slot, content] : cart) FillSlot(slot, content);
    // What an earlier export left must not survive into this one.
    WriteFile(camera_ + QStringLiteral("IPTC_019.xmp"), Preset("stale"));
    WriteFile(camera_ + QStringLiteral("old/notes.txt"), "stale");

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.problem, result);
    QCOMPARE(outcome.slot, damagedSlot);
    QCOMPARE(Entries(camera_), onCard);
    if (result != Outcome::Problem::None) {
        QCOMPARE(ReadFile(camera_ + QStringLiteral("IPTC_019.xmp")), Preset("stale"));
        return;
    }
    // Each card file is the slot's file byte for byte.
    for (const QString& name : onCard) {
        const int slot = name.mid(5, 3).toInt();
        const CartStore::SlotScan scan = CartStore::ScanSlot(slot);
        QCOMPARE(ReadFile(camera_ + name), ReadFile(SlotFile(slot, scan.firstName)));
    }
}

void TestCardExport::damagedSlotMessageNamesTheSlotTwice_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("message");
    QTest::newRow("slot 7") << 7
                            << "Unable to export. Preset file in cart \" No: [07] \" is corrupted. Please copy the "
                               "preset file to cart \" No: [07] \" again.";
    QTest::newRow("slot 20") << 20
                             << "Unable to export. Preset file in cart \" No: [20] \" is corrupted. Please copy the "
                                "preset file to cart \" No: [20] \" again.";
}

void TestCardExport::damagedSlotMessageNamesTheSlotTwice() {
    QFETCH(int, slot);
    QTEST(CardExport::DamagedSlot(slot).message, "message");
    QCOMPARE(CardExport::UnableToExport().message, Messages::kUnableToExport);
    QVERIFY(Outcome::Ok().message.isEmpty());
}

void TestCardExport::copiesKeepTheModificationTime() {
    FillSlot(6, SlotContent::Preset);
    const QString source = SlotFile(6, QStringLiteral("slot6.xmp"));
    const QDateTime taken(QDate(2023, 6, 1), QTime(8, 30, 0));
    {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(QFileInfo(camera_ + QStringLiteral("IPTC_006.xmp")).lastModified(), taken);
}

void TestCardExport::copiesOverwrite() {
    FillSlot(2, SlotContent::Preset);
    QVERIFY(QDir().mkpath(camera_));
    WriteFile(camera_ + QStringLiteral("IPTC_002.xmp"), QByteArray(4000, 'x'));
    QVERIFY(CardExport::CopyCartToCard(camera_).ok());
    QCOMPARE(ReadFile(camera_ + QStringLiteral("IPTC_002.xmp")), ReadFile(SlotFile(2, QStringLiteral("slot2.xmp"))));
}

void TestCardExport::onlyTheCameraFolderIsEmptied() {
    const QString card = card_->path();
    WriteFile(card + QStringLiteral("/DCIM/100CAMERA/IMG_0001.JPG"), "photo");
    WriteFile(card + QStringLiteral("/PRIVATE/QUVO/OTHER/settings.dat"), "settings");
    WriteFile(card + QStringLiteral("/PRIVATE/QUVO/readme.txt"), "readme");
    WriteFile(camera_ + QStringLiteral("IPTC_001.xmp"), Preset("old"));
    FillSlot(8, SlotContent::Preset);

    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
    QCOMPARE(Entries(camera_), CardNames({8}));
    QCOMPARE(ReadFile(card + QStringLiteral("/DCIM/100CAMERA/IMG_0001.JPG")), QByteArray("photo"));
    QCOMPARE(ReadFile(card + QStringLiteral("/PRIVATE/QUVO/OTHER/settings.dat")), QByteArray("settings"));
    QCOMPARE(ReadFile(card + QStringLiteral("/PRIVATE/QUVO/readme.txt")), QByteArray("readme"));
}

void TestCardExport::undeletableFileEndsTheExport() {
    FillSlot(1, SlotContent::Preset);
    const QString locked = camera_ + QStringLiteral("locked.xmp");
    WriteFile(locked, "kept");

    // Root deletes whatever the permission bits say; an immutable file stops even root.
    QString how;
    int cause = 0;
    if (RunTool(QStringLiteral("chattr"), {QStringLiteral("+i"), locked})) {
        immutable_ << locked;
        how = QStringLiteral("immutable file");
        cause = EPERM;
    } else if (::geteuid() != 0) {
        QVERIFY(QFile::setPermissions(camera_, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        how = QStringLiteral("read-only camera folder");
        cause = EACCES;
    } else {
        QSKIP("chattr +i is not supported on this file system and root ignores permissions");
    }

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QFile::setPermissions(camera_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY2(outcome.problem == Outcome::Problem::UnableToExport, qPrintable(how));
    QCOMPARE(outcome.message, QStringLiteral("Unable to export."));
    // The cause is the deletion's, not that of making the folder again over the one that stayed.
    QCOMPARE(outcome.Cause(), PosixFile::ErrorText(cause));
    QVERIFY2(!QFile::exists(camera_ + QStringLiteral("IPTC_001.xmp")), "nothing is copied");
    QCOMPARE(ReadFile(locked), QByteArray("kept"));
}

void TestCardExport::unreadableSlotIsNeverSkipped_data() {
    QTest::addColumn<QString>("unreadable");  // "slot": slot 3's folder; "cart": the cart folder
    QTest::addColumn<int>("damagedSlot");
    QTest::newRow("slot folder") << "slot" << 3;
    QTest::newRow("cart folder") << "cart" << 1;
}

void TestCardExport::unreadableSlotIsNeverSkipped() {
    QFETCH(QString, unreadable);
    for (int slot : {1, 3, 5}) FillSlot(slot, SlotContent::Preset);
    const QString folder = unreadable == QLatin1String("slot") ? CartStore::SlotFolderPath(3) : CartStore::CartRoot();
    const auto restore = [&folder] {
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    QVERIFY(QFile::setPermissions(
        folder, unreadable == QLatin1String("slot") ? QFileDevice::Permissions() : QFileDevice::ReadOwner));
    Outcome outcome;
    {
        const WithoutFileOverride asUser;
        if (!asUser.active()) {
            restore();
            QSKIP("the override of root's file permissions cannot be dropped here");
        }
        outcome = CardExport::ExportCartToCard(card_->path());
    }
    restore();
    // A slot that cannot be read may hold a preset: it ends the export as a damaged one would,
    // before the card is touched.
    QCOMPARE(outcome.problem, Outcome::Problem::DamagedSlot);
    QTEST(outcome.slot, "damagedSlot");
    QVERIFY(!QFileInfo::exists(camera_));
}

void TestCardExport::linksOnTheCardAreNeverFollowed_data() {
    QTest::addColumn<QString>("linkAt");  // below the card
    QTest::addColumn<bool>("exported");
    QTest::newRow("link inside the camera folder") << "PRIVATE/QUVO/CAM_META/elsewhere" << true;
    QTest::newRow("camera folder is a link") << "PRIVATE/QUVO/CAM_META" << true;
    QTest::newRow("QUVO is a link") << "PRIVATE/QUVO" << false;
    QTest::newRow("PRIVATE is a link") << "PRIVATE" << false;
}

void TestCardExport::linksOnTheCardAreNeverFollowed() {
    QFETCH(QString, linkAt);
    QFETCH(bool, exported);

    // The user's own folder, shaped like a camera path so every link above leads somewhere real.
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.path() + QStringLiteral("/PRIVATE/QUVO/CAM_META");
    WriteFile(target + QStringLiteral("/photo.jpg"), "precious");
    WriteFile(outside.path() + QStringLiteral("/photo.jpg"), "precious");

    const QString link = card_->path() + QLatin1Char('/') + linkAt;
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    const QString pointsAt =
        linkAt.count(QLatin1Char('/')) == 3 ? outside.path() : outside.path() + QLatin1Char('/') + linkAt;
    QVERIFY(QFile::link(pointsAt, link));
    FillSlot(1, SlotContent::Preset);

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.ok(), exported);
    QCOMPARE(ReadFile(target + QStringLiteral("/photo.jpg")), QByteArray("precious"));
    QCOMPARE(ReadFile(outside.path() + QStringLiteral("/photo.jpg")), QByteArray("precious"));
    QVERIFY(!QFile::exists(target + QStringLiteral("/IPTC_001.xmp")));
    if (exported) {
        QVERIFY(!QFileInfo(QString(camera_).chopped(1)).isSymLink());
        QCOMPARE(Entries(camera_), CardNames({1}));
    }
}

void TestCardExport::cameraFolderLevelsAreCreated() {
    const QString root = card_->path() + QLatin1Char('/');
    QCOMPARE(CardExport::CreateCameraFolder(root), camera_);
    QVERIFY(QFileInfo(camera_).isDir());
    // Existing levels are kept with what they hold.
    WriteFile(root + QStringLiteral("PRIVATE/QUVO/OTHER/x"), "x");
    QCOMPARE(CardExport::CreateCameraFolder(root), camera_);
    QCOMPARE(ReadFile(root + QStringLiteral("PRIVATE/QUVO/OTHER/x")), QByteArray("x"));
}

void TestCardExport::cameraFolderIsNotCreatedThroughALink() {
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(QFile::link(outside.path(), card_->path() + QStringLiteral("/PRIVATE")));
    CardExport::CreateCameraFolder(card_->path());
    QCOMPARE(Entries(outside.path()), QStringList{});
    // A file where a folder level belongs stops the creation; the export then reports it.
    QVERIFY(QFile::remove(card_->path() + QStringLiteral("/PRIVATE")));
    WriteFile(card_->path() + QStringLiteral("/PRIVATE"), "not a folder");
    FillSlot(1, SlotContent::Preset);
    QCOMPARE(CardExport::ExportCartToCard(card_->path()).problem, Outcome::Problem::UnableToExport);
}

void TestCardExport::slotChangedByHandIsCheckedAgain_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<Outcome::Problem>("result");

    using R = Outcome::Problem;
    QTest::newRow("unchanged: taken as checked") << "none" << R::None;
    QTest::newRow("one byte changed, still a preset") << "byte" << R::None;
    QTest::newRow("same bytes written again") << "rewrite" << R::None;
    QTest::newRow("same size, no preset any more") << "garbage" << R::DamagedSlot;
    QTest::newRow("edited to fail the save checks") << "failing" << R::RefusedSlot;
    QTest::newRow("replaced by a file failing the save checks") << "replaced" << R::RefusedSlot;
    QTest::newRow("replaced by another preset") << "other" << R::None;
}

// A slot's file changed after the cart checked it is read and checked again: refused when broken,
// exported when it is still a preset the window would save.
void TestCardExport::slotChangedByHandIsCheckedAgain() {
    QFETCH(QString, change);
    QFETCH(Outcome::Problem, result);

    const QByteArray checked = Preset("Checked", 4000);
    AddThroughTheCart(1, Preset("First"), CardExport::CartEntryCheck());
    AddThroughTheCart(2, checked, CardExport::CartEntryCheck());
    QVERIFY(CartStore::ReadSlotRecord(2).has_value());
    const QString file = SlotFile(2, QStringLiteral("slot.xmp"));

    QByteArray now = checked;
    if (change == QLatin1String("byte")) {
        now = OneByteChanged(checked);
    } else if (change == QLatin1String("garbage")) {
        now = QByteArray(checked.size(), 'x');
    } else if (change == QLatin1String("failing")) {
        now = PresetFailingSaveChecks(true);
    } else if (change == QLatin1String("other")) {
        now = Preset("Other", 6000);
    }
    if (change == QLatin1String("replaced") || change == QLatin1String("other")) {
        // As an editor saves: a new file renamed over the old one.
        if (change == QLatin1String("replaced")) now = PresetFailingSaveChecks(false);
        WriteFile(file + QStringLiteral(".new"), now);
        QVERIFY(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(),
                         QFile::encodeName(file).constData()) == 0);
    } else if (change != QLatin1String("none")) {
        Overwrite(file, now);
    }

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.problem, result);
    if (result == Outcome::Problem::None) {
        QCOMPARE(ReadFile(camera_ + QStringLiteral("IPTC_002.xmp")), now);
        return;
    }
    QCOMPARE(outcome.slot, 2);
    if (result == Outcome::Problem::RefusedSlot) {
        QVERIFY2(outcome.message.startsWith(
                     QStringLiteral("Unable to export. Preset file in cart \" No: [02] \" cannot be exported:\n")),
                 qPrintable(outcome.message));
    }
    QVERIFY2(!QFileInfo::exists(camera_), "a slot the card cannot get leaves the card as it was");
}

void TestCardExport::recordThatDoesNotMatchMeansCheckingAgain_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("checkedAgain");
    QTest::newRow("matching") << "matching" << false;
    QTest::newRow("missing (a cart of an older version)") << "missing" << true;
    QTest::newRow("empty") << "empty" << true;
    QTest::newRow("not a record") << "garbage" << true;
    QTest::newRow("cut short") << "cut" << true;
    QTest::newRow("of another kind") << "kind" << true;
    QTest::newRow("of the older kind, SHA-1 of the same bytes") << "sha1" << true;
    QTest::newRow("digest of other bytes, same file") << "digest" << true;
    QTest::newRow("digest not hex") << "hex" << true;
    QTest::newRow("other file name") << "name" << true;
    QTest::newRow("a folder in its place") << "folder" << true;
}

// The slot holds a preset that fails the save checks, recorded by a cart whose check let it pass:
// an export that trusts the record sends it to the card without reading it, and one that reads it
// again refuses it. Anything but a record that matches byte for byte means reading it again.
void TestCardExport::recordThatDoesNotMatchMeansCheckingAgain() {
    QFETCH(QString, record);
    QFETCH(bool, checkedAgain);

    AddThroughTheCart(5, PresetFailingSaveChecks(true), [](const QString&) { return true; });
    const QString path = CartStore::SlotRecordPath(5);
    const QByteArray text = ReadFile(path);
    QList<QByteArray> fields = text.trimmed().split(' ');
    QCOMPARE(fields.size(), 6);
    if (record == QLatin1String("digest")) {
        fields[4] = CartStore::RecordDigest("other bytes").toHex();
    } else if (record == QLatin1String("hex")) {
        fields[4] = QByteArray(fields[4].size(), 'z');
    } else if (record == QLatin1String("name")) {
        fields[5] = QByteArray("other.xmp").toHex();
    } else if (record == QLatin1String("kind")) {
        fields[0] = "captoria-checked-0";
    } else if (record == QLatin1String("sha1")) {
        fields[0] = "captoria-checked-1";
        fields[4] =
            QCryptographicHash::hash(ReadFile(SlotFile(5, QStringLiteral("slot.xmp"))), QCryptographicHash::Sha1)
                .toHex();
    }
    QVERIFY(QFile::remove(path));
    if (record == QLatin1String("empty")) {
        WriteFile(path, "");
    } else if (record == QLatin1String("garbage")) {
        WriteFile(path, "\x89PNG\r\n not a record at all\n");
    } else if (record == QLatin1String("cut")) {
        WriteFile(path, text.left(text.size() / 2));
    } else if (record == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (record != QLatin1String("missing")) {
        WriteFile(path, fields.join(' ') + '\n');
    }

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.problem, checkedAgain ? Outcome::Problem::RefusedSlot : Outcome::Problem::None);
    QCOMPARE(CardExport::CheckCartForCard().problem, outcome.problem);
}

// A cart recorded by a version that digested with SHA-1 exports as a cart without records does: every
// slot is read and checked again, and the next time the cart takes a preset in, its record is of the
// current kind and spares the checks again.
void TestCardExport::recordOfTheOlderKindStillExports() {
    const QByteArray preset = Preset("Older cart", 4000);
    AddThroughTheCart(3, preset, CardExport::CartEntryCheck());
    AddThroughTheCart(4, PresetFailingSaveChecks(true), [](const QString&) { return true; });
    MakeRecordOfTheSha1Kind(3, SlotFile(3, QStringLiteral("slot.xmp")));
    MakeRecordOfTheSha1Kind(4, SlotFile(4, QStringLiteral("slot.xmp")));
    QVERIFY(!CartStore::ReadSlotRecord(3).has_value());

    // Slot 4's preset was let in unchecked: only a check made again refuses it.
    Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.problem, Outcome::Problem::RefusedSlot);
    QCOMPARE(outcome.slot, 4);
    CartStore::CartChanges emptying{{4, CartStore::SlotChange::Remove}};
    QVERIFY(CartStore::ApplyCartChanges(emptying, QString(), QString()).ok());

    outcome = CardExport::ExportCartToCard(card_->path());
    QVERIFY2(outcome.ok(), qPrintable(outcome.message));
    QCOMPARE(ReadFile(camera_ + QStringLiteral("IPTC_003.xmp")), preset);

    // Taken in again, as "cart add" does: the record is of the current kind.
    AddThroughTheCart(3, preset, CardExport::CartEntryCheck());
    QVERIFY(ReadFile(CartStore::SlotRecordPath(3)).startsWith("captoria-checked-2 "));
    QVERIFY(CartStore::ReadSlotRecord(3).has_value());
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
}

void TestCardExport::cardFileThatReadsBackOtherwiseFails_data() {
    QTest::addColumn<bool>("recorded");  // the slots' files are taken as checked, or read as a stream
    QTest::addColumn<QString>("change");
    QTest::newRow("one byte changed") << true << "byte";
    QTest::newRow("cut short") << true << "cut";
    QTest::newRow("longer") << true << "longer";
    QTest::newRow("one byte changed, cart without records") << false << "byte";
    QTest::newRow("cut short, cart without records") << false << "cut";
    // Changes by name, which the descriptors the files were written through never see.
    QTest::newRow("removed") << true << "removed";
    QTest::newRow("replaced by another file") << true << "replaced";
    QTest::newRow("replaced by a FIFO") << true << "fifo";
}

// A card file changed between its write and its read-back (a card that does not keep what it was
// given) ends the export with a message naming the slot; the file is removed from the card, the
// others stay.
void TestCardExport::cardFileThatReadsBackOtherwiseFails() {
    QFETCH(bool, recorded);
    QFETCH(QString, change);
    for (int slot = 1; slot <= 3; ++slot) {
        const QByteArray content = Preset("Preset " + QByteArray::number(slot), 3000);
        if (recorded) {
            AddThroughTheCart(slot, content, CardExport::CartEntryCheck());
        } else {
            WriteFile(SlotFile(slot, QStringLiteral("slot.xmp")), content);
        }
    }
    const QString target = camera_ + QStringLiteral("IPTC_002.xmp");
    StepHook::SetForTesting([&](const char* step) {
        if (QByteArray(step) != "card.synced") return;
        const QByteArray written = ReadFile(target);
        const QByteArray native = QFile::encodeName(target);
        if (change == QLatin1String("byte")) {
            Overwrite(target, OneByteChanged(written));
        } else if (change == QLatin1String("cut")) {
            Overwrite(target, written.chopped(1));
        } else if (change == QLatin1String("longer")) {
            Overwrite(target, written + ' ');
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(target));
        } else if (change == QLatin1String("replaced")) {
            WriteFile(target + QStringLiteral(".new"), OneByteChanged(written));
            QVERIFY(::rename(QFile::encodeName(target + QStringLiteral(".new")).constData(), native.constData()) == 0);
        } else {
            QVERIFY(QFile::remove(target));
            QVERIFY(::mkfifo(native.constData(), 0644) == 0);
        }
    });
    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    StepHook::SetForTesting({});

    QCOMPARE(outcome.problem, Outcome::Problem::ReadBackFailed);
    QCOMPARE(outcome.slot, 2);
    QCOMPARE(outcome.message, QStringLiteral("Unable to export. Preset file in cart \" No: [02] \" did not read back "
                                             "from the card as it was written. Please check the card and export "
                                             "again."));
    QCOMPARE(Entries(camera_), CardNames({1, 3}));
}

void TestCardExport::cameraFolderChangedDuringTheExport_data() {
    QTest::addColumn<QString>("stray");
    QTest::newRow("a preset for an empty slot") << "IPTC_007.xmp";
    QTest::newRow("another file") << "notes.txt";
}

// Files that another program put into the camera folder while the export wrote it: the card holds
// more than the cart, and the export says so instead of completing. They are not the export's to
// delete.
void TestCardExport::cameraFolderChangedDuringTheExport() {
    QFETCH(QString, stray);
    for (int slot : {1, 2}) FillSlot(slot, SlotContent::Preset);
    StepHook::SetForTesting([&](const char* step) {
        if (QByteArray(step) == "card.synced") WriteFile(camera_ + stray, Preset("Stray"));
    });
    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    StepHook::SetForTesting({});

    QCOMPARE(outcome.problem, Outcome::Problem::CardChanged);
    QCOMPARE(outcome.message,
             QStringLiteral("Unable to export. The camera folder on the card was changed by another program during the "
                            "export. Please check the card and export again."));
    QCOMPARE(ReadFile(camera_ + stray), Preset("Stray"));
}

void TestCardExport::slotTheCardCannotGetLeavesTheCardAsItWas_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("content");
    QTest::addColumn<Outcome::Problem>("result");

    using R = Outcome::Problem;
    QTest::newRow("garbage in slot 20") << 20 << "garbage" << R::DamagedSlot;
    QTest::newRow("two files in slot 1") << 1 << "two" << R::DamagedSlot;
    QTest::newRow("FIFO in slot 20") << 20 << "fifo" << R::DamagedSlot;
    QTest::newRow("link to a preset in slot 10") << 10 << "link" << R::DamagedSlot;
    QTest::newRow("preset failing the save checks in slot 20") << 20 << "failing" << R::RefusedSlot;
    QTest::newRow("preset over the size limit in slot 5") << 5 << "large" << R::RefusedSlot;
}

// A card that holds the whole cart from an earlier export; then one slot changes into something
// the card cannot get. The export names the slot, and the card still holds all 20 presets.
void TestCardExport::slotTheCardCannotGetLeavesTheCardAsItWas() {
    QFETCH(int, slot);
    QFETCH(QString, content);
    QFETCH(Outcome::Problem, result);

    for (int n = 1; n <= CartStore::kSlotCount; ++n) FillSlot(n, SlotContent::Preset);
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
    QMap<QString, QByteArray> before;
    for (const QString& name : Entries(camera_)) before.insert(name, ReadFile(camera_ + name));
    QCOMPARE(before.size(), CartStore::kSlotCount);

    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QVERIFY(QDir(CartStore::SlotFolderPath(slot)).removeRecursively());
    const QString file = SlotFile(slot, QStringLiteral("changed.xmp"));
    if (content == QLatin1String("garbage")) {
        FillSlot(slot, SlotContent::Garbage);
    } else if (content == QLatin1String("two")) {
        FillSlot(slot, SlotContent::TwoPresets);
    } else if (content == QLatin1String("fifo")) {
        QVERIFY(QDir().mkpath(CartStore::SlotFolderPath(slot)));
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0644) == 0);
    } else if (content == QLatin1String("link")) {
        WriteFile(outside.filePath(QStringLiteral("elsewhere.xmp")), Preset("Elsewhere"));
        QVERIFY(QDir().mkpath(CartStore::SlotFolderPath(slot)));
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("elsewhere.xmp")), file));
    } else if (content == QLatin1String("failing")) {
        WriteFile(file, PresetFailingSaveChecks(true));
    } else {
        WriteFile(file, Preset("Large", 60 * 1024));
    }

    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QCOMPARE(outcome.problem, result);
    QCOMPARE(outcome.slot, slot);
    QCOMPARE(CardExport::CheckCartForCard().problem, result);
    QCOMPARE(Entries(camera_), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(ReadFile(camera_ + it.key()), it.value());
}

namespace {

// Lets a reader blocked on the FIFO at `path` go on, if it is still blocked when the test has
// waited far longer than any export takes: a fault then shows as a failed check, not as a test
// that never ends.
class FifoRelease {
public:
    explicit FifoRelease(const QString& path) : path_(QFile::encodeName(path)), thread_([this] { Run(); }) {}
    ~FifoRelease() { Stop(); }
    FifoRelease(const FifoRelease&) = delete;
    FifoRelease& operator=(const FifoRelease&) = delete;

    // Whether a reader had to be let go.
    bool Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        if (thread_.joinable()) thread_.join();
        return released_;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopped_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
        released_ = true;
        const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }

    QByteArray path_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace

void TestCardExport::fifoInTheCartNeverBlocks_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("in place of the file the cart checked") << "checked";
    QTest::newRow("the slot's only file") << "file";
    QTest::newRow("in place of the slot's folder") << "folder";
}

// Opening a FIFO for reading waits for a writer, and reading it waits for data: a FIFO in the
// cart is no preset, and the export says so at once.
void TestCardExport::fifoInTheCartNeverBlocks() {
    QFETCH(QString, where);
    FillSlot(1, SlotContent::Preset);
    QString fifo = SlotFile(3, QStringLiteral("slot.xmp"));
    if (where == QLatin1String("checked")) {
        AddThroughTheCart(3, Preset("Three"), CardExport::CartEntryCheck());
        QVERIFY(CartStore::ReadSlotRecord(3).has_value());
        QVERIFY(QFile::remove(fifo));
    } else if (where == QLatin1String("file")) {
        QVERIFY(QDir().mkpath(CartStore::SlotFolderPath(3)));
    } else {
        fifo = CartStore::SlotFolderPath(3);
    }
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0);

    FifoRelease release(fifo);
    const Outcome outcome = CardExport::ExportCartToCard(card_->path());
    QVERIFY2(!release.Stop(), "the export waited on the FIFO");
    QCOMPARE(outcome.problem, Outcome::Problem::DamagedSlot);
    QCOMPARE(outcome.slot, 3);
    QVERIFY(!QFileInfo::exists(camera_));
}

// A second export to the card while the first writes it (the window and captoria-cli, or two
// runs of it) waits for the card's lock, and says so when it stays taken; the first goes on
// undisturbed. The lock is the folder's, whatever text names it.
void TestCardExport::twoExportsToOneCardTakeTurns() {
    for (int slot = 1; slot <= 3; ++slot) FillSlot(slot, SlotContent::Preset);
    CardExport::SetCardLockWaitForTesting(50);
    Outcome second;
    bool started = false;
    StepHook::SetForTesting([&](const char* step) {
        if (QByteArray(step) != "card.copied" || started) return;
        started = true;
        second = CardExport::ExportCartToCard(card_->path() + QStringLiteral("/"));
    });
    const Outcome first = CardExport::ExportCartToCard(card_->path());
    StepHook::SetForTesting({});

    QVERIFY2(first.ok(), qPrintable(first.message));
    QCOMPARE(second.problem, Outcome::Problem::CardInUse);
    QCOMPARE(second.message,
             QStringLiteral("Unable to export. The card is in use by another export. Please try again."));
    QCOMPARE(Entries(camera_), CardNames({1, 2, 3}));
    // Let go with the end of the export.
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
}

// The slots are read under the cart's lock, so that a change of the cart is never seen half done;
// the lock is let go before the card is written, which may take long.
void TestCardExport::cartKeptByAnotherProgram() {
    FillSlot(1, SlotContent::Preset);
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
    FillSlot(2, SlotContent::Preset);
    CartStore::SetLockWaitForTesting(50);
    {
        CartStore::CartLock held;
        QVERIFY(held.Take());
        const Outcome outcome = CardExport::ExportCartToCard(card_->path());
        QCOMPARE(outcome.problem, Outcome::Problem::CartInUse);
        QCOMPARE(outcome.message,
                 QStringLiteral("Unable to export. The cart is in use by another program. Please try again."));
        QCOMPARE(Entries(camera_), CardNames({1}));
    }
    bool changed = false;
    StepHook::SetForTesting([&changed](const char* step) {
        if (QByteArray(step) != "card.copied" || changed) return;
        CartStore::CartLock change;
        changed = change.Take();
    });
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
    StepHook::SetForTesting({});
    QVERIFY2(changed, "the cart stayed locked while the card was written");
    QCOMPARE(Entries(camera_), CardNames({1, 2}));
}

// The export only reads the cart: it holds the cart folder for reading, which makes no lock file
// and so has nothing to write or flush there.
void TestCardExport::exportWritesNothingInTheCart() {
    AddThroughTheCart(1, Preset("Kept"), CardExport::CartEntryCheck());
    FillSlot(2, SlotContent::Preset);
    const auto folderState = [] {
        struct stat info {};
        const bool found = ::stat(QFile::encodeName(CartStore::CartRoot()).constData(), &info) == 0;
        return QPair<bool, qint64>(found, PosixFile::Nanoseconds(info.st_mtim));
    };
    const QStringList entries =
        QDir(CartStore::CartRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    const QPair<bool, qint64> before = folderState();
    QVERIFY(before.first);
    QThread::msleep(20);  // a write to the folder now would show in its modification time
    QVERIFY(CardExport::ExportCartToCard(card_->path()).ok());
    QCOMPARE(folderState(), before);
    QCOMPARE(QDir(CartStore::CartRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             entries);
}

void TestCardExport::mountPoints_data() {
    QTest::addColumn<QString>("path");  // "@" is the fixture's mount point
    QTest::addColumn<bool>("mountPoint");
    QTest::newRow("mount point") << "@" << true;
    QTest::newRow("with trailing separator") << "@/" << true;
    QTest::newRow("folder on the card") << "@/DCIM" << false;
    QTest::newRow("link to the mount point") << "link" << true;
    QTest::newRow("missing folder") << "@/missing" << false;
    QTest::newRow("escaped blank in the table") << "@/My Card" << true;
}

void TestCardExport::mountPoints() {
    QFETCH(QString, path);
    const QString mount = card_->path();
    QVERIFY(QDir().mkpath(mount + QStringLiteral("/DCIM")));
    QVERIFY(QDir().mkpath(mount + QStringLiteral("/My Card")));
    QVERIFY(QFile::link(mount, home_->filePath(QStringLiteral("link"))));
    const QByteArray native = QFile::encodeName(QFileInfo(mount).canonicalFilePath());
    const QString table = home_->filePath(QStringLiteral("mountinfo"));
    WriteFile(table,
              "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
              "46 28 8:17 / " +
                  native +
                  " rw,relatime - vfat /dev/sdb1 rw\n"
                  "47 46 8:18 / " +
                  native + "/My\\040Card rw,relatime - vfat /dev/sdc1 rw\n");
    path.replace(QLatin1Char('@'), mount);
    if (path == QLatin1String("link")) path = home_->filePath(path);
    QTEST(CardExport::IsMountPoint(path, table), "mountPoint");
    QVERIFY(!CardExport::IsMountPoint(mount, home_->filePath(QStringLiteral("no-such-table"))));
}

void TestCardExport::exportToAMountedFileSystem_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("completes");
    // Twenty presets of about 50 KB: 200 KB holds three or four of them.
    QTest::newRow("card fills up mid-export") << "200k" << false;
    QTest::newRow("card with room") << "4m" << true;
}

void TestCardExport::exportToAMountedFileSystem() {
    QFETCH(QString, size);
    QFETCH(bool, completes);
    CAPTORIA_ROOT_CASE();
    Mount card;
    if (!card.Tmpfs(size)) CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");

    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        WriteFile(SlotFile(slot, QStringLiteral("p%1.xmp").arg(slot)),
                  Preset("Preset " + QByteArray::number(slot), 50 * 1024));
    }
    const QString camera = CardExport::CameraFolderOf(card.path());
    const Outcome outcome = CardExport::ExportCartToCard(card.path());
    QCOMPARE(outcome.ok(), completes);

    const QStringList onCard = Entries(camera);
    if (completes) {
        QCOMPARE(onCard.size(), CartStore::kSlotCount);
    } else {
        QCOMPARE(outcome.message, QStringLiteral("Unable to export."));
        QVERIFY2(!onCard.isEmpty() && onCard.size() < CartStore::kSlotCount, qPrintable(onCard.join(' ')));
    }
    // What is on the card is whole: the copy that ran out of room left no half preset behind.
    for (const QString& name : onCard) {
        const int slot = name.mid(5, 3).toInt();
        QCOMPARE(ReadFile(camera + name), ReadFile(SlotFile(slot, QStringLiteral("p%1.xmp").arg(slot))));
    }
}

void TestCardExport::cardThatGoesAwayGetsNothingMore_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("otherCard");  // another card is mounted in its place at once
    QTest::newRow("pulled before the first write") << "card.opened" << false;
    QTest::newRow("pulled after the first copy") << "card.copied" << false;
    QTest::newRow("pulled after the flush") << "card.flushed" << false;
    QTest::newRow("another card mounted in its place") << "card.copied" << true;
}

void TestCardExport::cardThatGoesAwayGetsNothingMore() {
    QFETCH(QString, step);
    QFETCH(bool, otherCard);
    // The mount point lies on the machine's own disk; the card is mounted there until it is pulled.
    const QString mountPoint = card_->filePath(QStringLiteral("media/CARD"));
    const QString pulled = card_->filePath(QStringLiteral("pulled"));
    WriteFile(mountPoint + QStringLiteral("/DCIM/IMG_0001.JPG"), "photo");
    for (int slot = 1; slot <= 3; ++slot) FillSlot(slot, SlotContent::Preset);

    bool mounted = true;
    const CardExport::MountCheck check = [&](const QString& root) { return mounted && root == mountPoint; };
    StepHook::SetForTesting([&](const char* reached) {
        if (step != QLatin1String(reached) || !QFileInfo::exists(mountPoint + QStringLiteral("/DCIM"))) return;
        QVERIFY(QDir().rename(mountPoint, pulled));
        QVERIFY(QDir().mkpath(mountPoint));
        mounted = otherCard;
    });
    const Outcome outcome = CardExport::ExportCartToCard(mountPoint, check);
    StepHook::SetForTesting({});

    QCOMPARE(outcome.problem, Outcome::Problem::UnableToExport);
    // Nothing reached the folder now at the mount point, the machine's disk or another card.
    QCOMPARE(Entries(mountPoint), QStringList{});
    // A card pulled before the first write got nothing at all.
    if (step == QLatin1String("card.opened")) QCOMPARE(Entries(pulled), QStringList{QStringLiteral("DCIM")});
}

void TestCardExport::cardUnmountedDuringTheExport() {
    CAPTORIA_ROOT_CASE();
    const QString mountPoint = card_->filePath(QStringLiteral("CARD"));
    QVERIFY(QDir().mkpath(mountPoint));
    TmpfsMount card;
    if (!card.Mount(mountPoint, QStringLiteral("4m")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    for (int slot = 1; slot <= 3; ++slot) FillSlot(slot, SlotContent::Preset);
    StepHook::SetForTesting([&card](const char* reached) {
        if (QByteArray(reached) == "card.copied") card.Unmount();
    });

    const Outcome outcome =
        CardExport::ExportCartToCard(mountPoint, [](const QString& root) { return CardExport::IsMountPoint(root); });
    StepHook::SetForTesting({});
    QCOMPARE(outcome.problem, Outcome::Problem::UnableToExport);
    QCOMPARE(Entries(mountPoint), QStringList{});
}

void TestCardExport::readOnlyCardNamesItsCause_data() {
    QTest::addColumn<QString>("before");  // what the card holds when it turns read-only
    QTest::newRow("camera folder with presets") << "presets";
    QTest::newRow("empty camera folder") << "empty";
    QTest::newRow("no camera folder") << "none";
}

// A card whose write-protect switch is on: the export names the system's cause of the step that
// failed, and the card keeps what it had.
void TestCardExport::readOnlyCardNamesItsCause() {
    QFETCH(QString, before);
    CAPTORIA_ROOT_CASE();
    const QString mountPoint = card_->filePath(QStringLiteral("CARD"));
    QVERIFY(QDir().mkpath(mountPoint));
    TmpfsMount card;
    if (!card.Mount(mountPoint, QStringLiteral("4m")))
        CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
    for (int slot = 1; slot <= 3; ++slot) FillSlot(slot, SlotContent::Preset);
    const QString camera = CardExport::CameraFolderOf(mountPoint);
    if (before == QLatin1String("presets")) QVERIFY(CardExport::ExportCartToCard(mountPoint).ok());
    if (before == QLatin1String("empty")) QVERIFY(QDir().mkpath(camera));
    const QStringList held = Entries(camera);
    QVERIFY(card.Remount(QStringLiteral("ro")));

    const Outcome outcome = CardExport::ExportCartToCard(mountPoint);
    QCOMPARE(outcome.problem, Outcome::Problem::UnableToExport);
    QCOMPARE(outcome.Cause(), QStringLiteral("Read-only file system"));
    QCOMPARE(Entries(camera), held);
}

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestCardExport)
#include "tst_cardexport.moc"
