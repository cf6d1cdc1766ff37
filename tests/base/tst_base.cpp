// Tests of the path-text and file-writing helpers that every layer uses.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"
#include "base/FileKinds.h"
#include "base/FileWrite.h"
#include "base/PathText.h"
#include "base/PosixFile.h"
#include "support/TestFiles.h"

class TestBase : public QObject {
    Q_OBJECT

private slots:
    void pathParts_data();
    void pathParts();
    void trailingSlash_data();
    void trailingSlash();

    void replaceWritesWholeFileWithItsTime();
    void replaceKeepsOldFileWhenItCannotWrite();
    void replaceTakesWriteProtectedTarget();
    void leftoversOfInterruptedSaves_data();
    void leftoversOfInterruptedSaves();

    void listingAndRemovalByDescriptor();

    void droppableKinds_data();
    void droppableKinds();
    void dropTakesWhatOpenOffers();
};

void TestBase::pathParts_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("asPreset");  // WithExtension(path, ".xmp")
    QTest::newRow("preset") << "/home/ann/Summer.xmp"
                            << "Summer.xmp"
                            << "/home/ann"
                            << ".xmp"
                            << "/home/ann/Summer.xmp";
    QTest::newRow("other extension") << "/home/ann/Summer.txt"
                                     << "Summer.txt"
                                     << "/home/ann"
                                     << ".txt"
                                     << "/home/ann/Summer.xmp";
    QTest::newRow("in the root") << "/Summer.XMP"
                                 << "Summer.XMP"
                                 << "/"
                                 << ".XMP"
                                 << "/Summer.xmp";
    QTest::newRow("bare name") << "Summer"
                               << "Summer"
                               << ""
                               << ""
                               << "Summer.xmp";
    QTest::newRow("dot in a folder only") << "/home/ann.b/Summer"
                                          << "Summer"
                                          << "/home/ann.b"
                                          << ""
                                          << "/home/ann.b/Summer.xmp";
    QTest::newRow("two dots") << "/p/archive.tar.gz"
                              << "archive.tar.gz"
                              << "/p"
                              << ".gz"
                              << "/p/archive.tar.xmp";
    QTest::newRow("hidden file") << "/p/.hidden"
                                 << ".hidden"
                                 << "/p"
                                 << ".hidden"
                                 << "/p/.xmp";
    QTest::newRow("trailing slash") << "/p/q/"
                                    << ""
                                    << "/p/q"
                                    << ""
                                    << "/p/q/.xmp";
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << ".xmp";
}

void TestBase::pathParts() {
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, folder);
    QFETCH(QString, extension);
    QFETCH(QString, asPreset);
    QCOMPARE(PathText::FileName(path), fileName);
    QCOMPARE(PathText::Folder(path), folder);
    QCOMPARE(PathText::Extension(path), extension);
    QCOMPARE(PathText::WithExtension(path, QStringLiteral(".xmp")), asPreset);
    QCOMPARE(PathText::HasExtension(path, QStringLiteral(".xmp")), extension.toLower() == QLatin1String(".xmp"));
}

void TestBase::trailingSlash_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("without");
    QTest::addColumn<QString>("with");
    QTest::newRow("drive root") << "/media/ann/CARD/"
                                << "/media/ann/CARD"
                                << "/media/ann/CARD/";
    QTest::newRow("mount point") << "/media/ann/CARD"
                                 << "/media/ann/CARD"
                                 << "/media/ann/CARD/";
    QTest::newRow("several") << "/media/ann/CARD//"
                             << "/media/ann/CARD"
                             << "/media/ann/CARD//";
    QTest::newRow("the root") << "/"
                              << "/"
                              << "/";
    QTest::newRow("only slashes") << "//"
                                  << "/"
                                  << "//";
}

void TestBase::trailingSlash() {
    QFETCH(QString, path);
    QFETCH(QString, without);
    QFETCH(QString, with);
    QCOMPARE(PathText::WithoutTrailingSlash(path), without);
    QCOMPARE(PathText::WithTrailingSlash(path), with);
}

void TestBase::replaceWritesWholeFileWithItsTime() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("slot.xmp"));
    WriteFile(target, "old");
    const QDateTime taken = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09.250Z"), Qt::ISODateWithMs);

    QVERIFY(FileWrite::ReplaceAtomically(target, "the new preset", taken));
    QCOMPARE(ReadFile(target), QByteArray("the new preset"));
    QCOMPARE(QFileInfo(target).lastModified().toUTC(), taken);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"slot.xmp"});
}

void TestBase::replaceKeepsOldFileWhenItCannotWrite() {
    QTemporaryDir dir;
    // No folder to write the new file into: nothing is written and nothing is left behind.
    QVERIFY(!FileWrite::ReplaceAtomically(dir.filePath(QStringLiteral("missing/slot.xmp")), "x"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

    // A folder in the target's place cannot be replaced by a file; the folder stays as it was.
    const QString folder = dir.filePath(QStringLiteral("taken.xmp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    QVERIFY(!FileWrite::ReplaceAtomically(folder, "x"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"taken.xmp"});
}

void TestBase::replaceTakesWriteProtectedTarget() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("locked.xmp"));
    WriteFile(target, "old");
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    QVERIFY(FileWrite::ReplaceAtomically(target, "new"));
    QCOMPARE(ReadFile(target), QByteArray("new"));
    // A replaced file gets the permissions of a new one, not those of the file it replaces.
    QVERIFY(QFileInfo(target).permission(QFileDevice::WriteOwner));
}

void TestBase::leftoversOfInterruptedSaves_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");  // file, folder, link, or held: a file a live save has locked
    QTest::addColumn<bool>("older");    // last changed before the limit
    QTest::addColumn<bool>("removed");
    const QString file = QStringLiteral("file");
    QTest::newRow("half a save") << ".Summer.xmp.1k3f9a.tmp" << file << true << true;
    QTest::newRow("longest random part") << ".Summer.xmp.1z141z3.tmp" << file << true << true;
    QTest::newRow("target name cut short") << "." + QString(200, QLatin1Char('n')) + ".k.tmp" << file << true << true;
    QTest::newRow("newer than the limit") << ".Summer.xmp.1k3f9a.tmp" << file << false << false;
    QTest::newRow("held by a save") << ".Summer.xmp.1k3f9a.tmp"
                                    << "held" << true << false;
    QTest::newRow("a folder") << ".Summer.xmp.1k3f9a.tmp"
                              << "folder" << true << false;
    QTest::newRow("a link") << ".Summer.xmp.1k3f9a.tmp"
                            << "link" << true << false;
    QTest::newRow("random part too long") << ".Summer.xmp.1z141z3a.tmp" << file << true << false;
    QTest::newRow("capitals") << ".Summer.xmp.1K3F.tmp" << file << true << false;
    QTest::newRow("no random part") << ".Summer.xmp.tmp" << file << true << false;
    QTest::newRow("not hidden") << "Summer.xmp.1k3f9a.tmp" << file << true << false;
    QTest::newRow("another program's file") << ".notes.txt.1k3f9a.tmp" << file << true << false;
}

void TestBase::leftoversOfInterruptedSaves() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(bool, older);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QString elsewhere = dir.filePath(QStringLiteral("Keep.xmp"));
    WriteFile(elsewhere, "keep");
    int held = -1;
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        WriteFile(path, "half a pres");
    }
    if (kind == QLatin1String("held")) {
        held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const int count =
        FileWrite::RemoveLeftovers(dir.path(), QStringLiteral(".xmp"), older ? now.addSecs(60) : now.addSecs(-60));
    if (held >= 0) ::close(held);
    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path) || QFileInfo(path).isSymLink(), !removed);
    QCOMPARE(ReadFile(elsewhere), QByteArray("keep"));
    // What was removed is what listings skip: half a save is never a preset.
    if (removed) QVERIFY(FileWrite::IsTemporaryName(name));
}

// The cart and the card work relative to open folders; what the cart's tests show through slots is
// shown here for the helpers themselves: sorted names, and removal that never leaves the folder.
void TestBase::listingAndRemovalByDescriptor() {
    QTemporaryDir dir;
    QTemporaryDir outside;
    QVERIFY(dir.isValid() && outside.isValid());
    WriteFile(dir.filePath(QStringLiteral("b.xmp")), "b");
    WriteFile(dir.filePath(QStringLiteral("a.xmp")), "a");
    WriteFile(dir.filePath(QStringLiteral("Tree/Sub/c.xmp")), "c");
    WriteFile(outside.filePath(QStringLiteral("Keep.xmp")), "keep");
    QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("link"))));

    const PosixFile::Fd folder(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(folder.valid());
    QList<QByteArray> names;
    QVERIFY(PosixFile::EntryNames(folder.get(), names));
    QCOMPARE(names, (QList<QByteArray>{"Tree", "a.xmp", "b.xmp", "link"}));
    const PosixFile::Fd file(::open(QFile::encodeName(dir.filePath(QStringLiteral("a.xmp"))).constData(), O_RDONLY));
    QList<QByteArray> none;
    QVERIFY(!PosixFile::EntryNames(file.get(), none));

    for (const QByteArray& name : {QByteArray("Tree"), QByteArray("link"), QByteArray("a.xmp"), QByteArray("gone")}) {
        QVERIFY2(PosixFile::RemoveAt(folder.get(), name, dir.filePath(QFile::decodeName(name))), name.constData());
    }
    names.clear();
    QVERIFY(PosixFile::EntryNames(folder.get(), names));
    QCOMPARE(names, QList<QByteArray>{"b.xmp"});
    QCOMPARE(ReadFile(outside.filePath(QStringLiteral("Keep.xmp"))), QByteArray("keep"));

    QVERIFY(PosixFile::ErrorText(0).isEmpty());
    QCOMPARE(PosixFile::ErrorText(ENOSPC), QStringLiteral("No space left on device"));
}

void TestBase::droppableKinds_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("droppable");
    // Every raw kind of the build, as the Open dialog offers it.
    for (const char* raw : BuildSettings::kRawExtensions) {
        const QString extension = QString::fromUtf8(raw);
        QTest::addRow("raw %s", raw) << "/card/DSC0001" + extension << true;
        QTest::addRow("raw %s upper case", raw) << "/card/DSC0001" + extension.toUpper() << true;
    }
    QTest::newRow("preset") << "/home/ann/Summer.XMP" << true;
    QTest::newRow("jpeg") << "/card/DSC0001.jpe" << true;
    QTest::newRow("png") << "/card/DSC0001.png" << true;
    QTest::newRow("tiff") << "/card/DSC0001.tiff" << true;
    QTest::newRow("camera thumbnail") << "/card/MVI_0001.THM" << true;
    QTest::newRow("text file") << "/home/ann/notes.txt" << false;
    QTest::newRow("no extension") << "/home/ann/README" << false;
    QTest::newRow("raw extension inside the name") << "/card/DSC0001.cr2.txt" << false;
    QTest::newRow("raw extension on the folder") << "/card/raw.pef/DSC0001" << false;
}

void TestBase::droppableKinds() {
    QFETCH(QString, path);
    QFETCH(bool, droppable);
    QCOMPARE(FileKinds::IsDroppable(path), droppable);
}

// A drop takes every kind that the Open dialog offers: the two can never list different kinds.
void TestBase::dropTakesWhatOpenOffers() {
    const QStringList patterns = FileKinds::PhotoPatterns().split(QLatin1Char(' '));
    QVERIFY(patterns.size() >= 2 * (6 + int(std::size(BuildSettings::kRawExtensions))));
    for (const QString& pattern : patterns) {
        const QString path = QStringLiteral("/card/DSC0001") + pattern.mid(1);
        QVERIFY2(FileKinds::IsReadable(path) && FileKinds::IsDroppable(path), qPrintable(path));
    }
}

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
