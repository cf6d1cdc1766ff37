// Tests of the path-text and file-writing helpers that every layer uses.

#include <sys/stat.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "base/FileWrite.h"
#include "base/PathText.h"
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

QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
