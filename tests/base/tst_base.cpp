// Tests of the path-text, file-kind and file-writing helpers that every layer uses.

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

// QtTest runs each private slot as one test, and a slot whose name ends in _data fills the table
// of rows that the slot of the same name without it reads through QFETCH, once per row.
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
    void replaceFromAWriter();
    void replaceKeepsThePermissions_data();
    void replaceKeepsThePermissions();
    void replaceKeepsOwnerAndGroup();
    void replaceWritesThroughLinks_data();
    void replaceWritesThroughLinks();
    void replaceRefusesEndlessLinks();
    void leftoversOfInterruptedSaves_data();
    void leftoversOfInterruptedSaves();

    void listingAndRemovalByDescriptor();

    void droppableKinds_data();
    void droppableKinds();
    void dropTakesWhatOpenOffers();
};

// Each row splits one path into its parts, and asPreset is the same path with its extension
// replaced by ".xmp", or with ".xmp" added where there is none.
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
    // The folder of a file in the root is "/" itself and not an empty string, and the extension
    // keeps its case, ".XMP", while WithExtension writes ".xmp".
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
    // Only the last path part is searched for a dot, so the dot in "ann.b" gives no extension.
    QTest::newRow("dot in a folder only") << "/home/ann.b/Summer"
                                          << "Summer"
                                          << "/home/ann.b"
                                          << ""
                                          << "/home/ann.b/Summer.xmp";
    // Only the text from the last dot counts as the extension: "archive.tar.gz" gives ".gz", and
    // replacing it leaves "archive.tar" before ".xmp".
    QTest::newRow("two dots") << "/p/archive.tar.gz"
                              << "archive.tar.gz"
                              << "/p"
                              << ".gz"
                              << "/p/archive.tar.xmp";
    // A leading dot starts the extension too, so ".hidden" is all extension and no stem, and the
    // preset becomes "/p/.xmp".
    QTest::newRow("hidden file") << "/p/.hidden"
                                 << ".hidden"
                                 << "/p"
                                 << ".hidden"
                                 << "/p/.xmp";
    // A trailing slash leaves an empty file name and a folder without that slash, and
    // WithExtension still appends ".xmp" after the slash.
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
    // HasExtension is expected to agree with the extension column compared without case, so
    // "/Summer.XMP" has ".xmp" and "archive.tar.gz" does not.
    QCOMPARE(PathText::HasExtension(path, QStringLiteral(".xmp")), extension.toLower() == QLatin1String(".xmp"));
}

// WithoutTrailingSlash drops every trailing slash but never shortens "/" or "//" below a single
// "/". WithTrailingSlash adds one only where none ends the path, so "CARD//" and "//" stay as
// given.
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

namespace {

// This uses lstat, so for a link it gives the link's own mode. Masking with 07777 keeps the
// permission, setuid, setgid and sticky bits, and a path that cannot be read yields 0.
mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the process's umask for the scope.
class Umask {
public:
    // umask returns the mask it replaces. The destructor puts that mask back, so it is restored
    // even when a QVERIFY inside the scope returns early.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// The names in `folder`, hidden ones too: no temporary file may stay behind.
QStringList Entries(const QString& folder) {
    // Hidden is needed because the temporary names of a save begin with a dot, as the leftover
    // rows show, and a plain listing would miss them.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace

// The third argument sets the new file's modification time. The check is in UTC to the
// millisecond, so the .250 must survive the write.
void TestBase::replaceWritesWholeFileWithItsTime() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("slot.xmp"));
    WriteFile(target, "old");
    const QDateTime taken = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09.250Z"), Qt::ISODateWithMs);

    QVERIFY(FileWrite::ReplaceAtomically(target, "the new preset", taken));
    QCOMPARE(ReadFile(target), QByteArray("the new preset"));
    QCOMPARE(QFileInfo(target).lastModified().toUTC(), taken);
    // The folder must list only the target afterwards: the new text arrives under the old name and
    // no temporary file stays behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"slot.xmp"});
}

void TestBase::replaceKeepsOldFileWhenItCannotWrite() {
    QTemporaryDir dir;
    // No folder to write the new file into: nothing is written and nothing is left behind.
    QVERIFY(!FileWrite::ReplaceAtomically(dir.filePath(QStringLiteral("missing/slot.xmp")), "x"));
    // The missing folder is not created on the way, so a failed save adds nothing to the disk.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

    // A folder in the target's place cannot be replaced by a file; the folder stays as it was.
    const QString folder = dir.filePath(QStringLiteral("taken.xmp"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inside")));
    QVERIFY(!FileWrite::ReplaceAtomically(folder, "x"));
    QVERIFY(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"taken.xmp"});
}

// The streaming form: what the writer writes, in as many pieces as it likes, becomes the file; a
// writer that fails leaves the old file whole, no temporary file, and its errno for the message.
void TestBase::replaceFromAWriter() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    WriteFile(target, "old photo");
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    QVERIFY(FileWrite::ReplaceAtomically(target, [](int fd) {
        for (const char* piece : {"new ", "photo ", "in pieces"})
            if (!FileWrite::WriteAll(fd, piece, qstrlen(piece))) return false;
        return true;
    }));
    QCOMPARE(ReadFile(target), QByteArray("new photo in pieces"));
    QCOMPARE(ModeOf(target), mode_t(0640));

    // With ENOSPC and with 0 alike, errno after the failed call must be exactly what the writer
    // left. The cleanup after a failing writer therefore may not change errno, not even from 0 to
    // some other value.
    for (const int error : {ENOSPC, 0}) {
        // Cleared first so that an errno left by an earlier call cannot make the comparison pass
        // by chance.
        errno = 0;
        QVERIFY(!FileWrite::ReplaceAtomically(target, [error](int fd) {
            FileWrite::WriteAll(fd, "half", 4);
            errno = error;
            return false;
        }));
        QCOMPARE(errno, error);
        QCOMPARE(ReadFile(target), QByteArray("new photo in pieces"));
        QCOMPARE(Entries(dir.path()), QStringList{"IMG_0001.jpg"});
    }
}

void TestBase::replaceTakesWriteProtectedTarget() {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("locked.xmp"));
    WriteFile(target, "old");
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner));
    // The save succeeds although the owner itself may not write the old file, which is mode 0400
    // here.
    QVERIFY(FileWrite::ReplaceAtomically(target, "new"));
    QCOMPARE(ReadFile(target), QByteArray("new"));
    // The protection is the user's: the new file keeps it.
    QCOMPARE(ModeOf(target), mode_t(0400));
}

// An existing file's mode wins over the umask in both directions: 0644 stays 0644 under umask 077.
// A new file gets 0666 less the umask: 022 gives 0644 and 077 gives 0600.
void TestBase::replaceKeepsThePermissions_data() {
    QTest::addColumn<int>("mode");   // of the file replaced; -1: no file yet
    QTest::addColumn<int>("umask");  // of the process
    QTest::addColumn<int>("result");
    QTest::newRow("private preset") << 0600 << 022 << 0600;
    QTest::newRow("shared with the group") << 0660 << 077 << 0660;
    QTest::newRow("readable by all, strict umask") << 0644 << 077 << 0644;
    QTest::newRow("executable bit") << 0750 << 022 << 0750;
    QTest::newRow("new file, usual umask") << -1 << 022 << 0644;
    QTest::newRow("new file, strict umask") << -1 << 077 << 0600;
}

void TestBase::replaceKeepsThePermissions() {
    QFETCH(int, mode);
    QFETCH(int, umask);
    QFETCH(int, result);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Summer.xmp"));
    if (mode >= 0) {
        WriteFile(target, "old");
        // The chmod comes after WriteFile because the mode WriteFile gives depends on the current
        // umask, and each row needs an exact starting mode.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(mode)), 0);
    }
    {
        // The mask is set only around the save, so the file written in setup is made under the
        // normal umask.
        const Umask mask(static_cast<mode_t>(umask));
        QVERIFY(FileWrite::ReplaceAtomically(target, "new"));
    }
    QCOMPARE(ReadFile(target), QByteArray("new"));
    QCOMPARE(ModeOf(target), static_cast<mode_t>(result));
    QCOMPARE(Entries(dir.path()), QStringList{"Summer.xmp"});
}

// Root may give the new file any owner; another user only a group of their own.
void TestBase::replaceKeepsOwnerAndGroup() {
    // chown to any owner is allowed only to root, so root picks arbitrary ids. Any other user may
    // only change the group, and only to a group it belongs to that differs from its effective
    // group.
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (owner == 0) {
        owner = 4321;
        group = 4322;
    } else {
        gid_t groups[256];
        const int count = ::getgroups(256, groups);
        // getgroups returns -1 on failure, for example when the user has more than 256 groups.
        // qMax turns that into an empty range, which then leads to the skip.
        const gid_t* other = std::find_if(groups, groups + qMax(count, 0), [](gid_t g) { return g != ::getegid(); });
        if (other == groups + qMax(count, 0)) QSKIP("this user belongs to no second group to give a file");
        group = *other;
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Summer.xmp"));
    WriteFile(target, "old");
    const QByteArray native = QFile::encodeName(target);
    QCOMPARE(::chown(native.constData(), owner, group), 0);
    QCOMPARE(::chmod(native.constData(), 0640), 0);

    QVERIFY(FileWrite::ReplaceAtomically(target, "new"));
    struct stat info {};
    QCOMPARE(::stat(native.constData(), &info), 0);
    QCOMPARE(info.st_uid, owner);
    QCOMPARE(info.st_gid, group);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    QCOMPARE(ReadFile(target), QByteArray("new"));
}

// A "%" in a link text becomes the temporary root, which makes the link absolute. In the chain
// row, a/Link.xmp points to ../b/Middle.xmp, and b/Middle.xmp points to Last.xmp, which is read
// relative to b. Then b/Last.xmp points to root/a/Summer.xmp, so a/Summer.xmp is the file written.
void TestBase::replaceWritesThroughLinks_data() {
    // "a/Name" is a link, "b/Name" the same in a second folder; `links` are link -> text pairs
    // made in order, `saved` the path given, `written` the file that gets the new text.
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("written");
    QTest::newRow("link beside its file") << QStringList{"a/Link.xmp", "Summer.xmp"} << "a/Link.xmp"
                                          << "a/Summer.xmp";
    QTest::newRow("relative link into another folder") << QStringList{"a/Link.xmp", "../b/Summer.xmp"} << "a/Link.xmp"
                                                       << "b/Summer.xmp";
    QTest::newRow("absolute link") << QStringList{"a/Link.xmp", "%/b/Summer.xmp"} << "a/Link.xmp"
                                   << "b/Summer.xmp";
    QTest::newRow("chain of links") << QStringList{"a/Link.xmp", "../b/Middle.xmp", "b/Middle.xmp",
                                                   "Last.xmp",   "b/Last.xmp",      "%/a/Summer.xmp"}
                                    << "a/Link.xmp"
                                    << "a/Summer.xmp";
    QTest::newRow("link to a file of another name") << QStringList{"a/Link.xmp", "../b/notes"} << "a/Link.xmp"
                                                    << "b/notes";
    QTest::newRow("link that points nowhere yet") << QStringList{"a/Link.xmp", "../b/New.xmp"} << "a/Link.xmp"
                                                  << "b/New.xmp";
    // The link here is a folder, a/Folder pointing to ../b, so saving a/Folder/Summer.xmp writes
    // into b.
    QTest::newRow("file in a linked folder") << QStringList{"a/Folder", "../b"} << "a/Folder/Summer.xmp"
                                             << "b/Summer.xmp";
}

void TestBase::replaceWritesThroughLinks() {
    QFETCH(QStringList, links);
    QFETCH(QString, saved);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath(QStringLiteral("a")) && QDir(root).mkpath(QStringLiteral("b")));
    for (const QString& name :
         {QStringLiteral("a/Summer.xmp"), QStringLiteral("b/Summer.xmp"), QStringLiteral("b/notes")}) {
        WriteFile(dir.filePath(name), "old");
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
    }
    // The list is read in link and text pairs; the i + 1 bound ignores a trailing odd entry.
    for (int i = 0; i + 1 < links.size(); i += 2) {
        const QByteArray text = QFile::encodeName(QString(links.at(i + 1)).replace(QLatin1String("%"), root));
        QCOMPARE(::symlink(text.constData(), QFile::encodeName(dir.filePath(links.at(i))).constData()), 0);
    }
    // This is read before the save because afterwards the written file always exists, and the
    // expected mode depends on whether it was there first.
    const bool existed = QFileInfo::exists(dir.filePath(written));

    // What the cart check asks about is the file that is written.
    const std::optional<QString> resolved = FileWrite::ResolvedTarget(dir.filePath(saved));
    QVERIFY(resolved);
    QCOMPARE(PathText::FileName(*resolved), PathText::FileName(written));
    // Folders are compared canonically because the resolved path may spell the same folder in
    // other text, for example through "a/../b" or the linked folder.
    QCOMPARE(QFileInfo(PathText::Folder(*resolved)).canonicalFilePath(),
             QFileInfo(dir.filePath(PathText::Folder(written))).canonicalFilePath());
    {
        const Umask mask(022);
        QVERIFY(FileWrite::ReplaceAtomically(dir.filePath(saved), "new"));
    }

    // The links are links still, each with its own text; the file at the end has the new text and
    // its permissions, or those of a new file where there was none.
    for (int i = 0; i + 1 < links.size(); i += 2) {
        const QFileInfo link(dir.filePath(links.at(i)));
        QVERIFY2(link.isSymLink(), qPrintable(links.at(i)));
        char text[4096];
        // readlink does not end the text with a NUL character, so the returned size alone gives
        // the length.
        const ssize_t size = ::readlink(QFile::encodeName(link.filePath()).constData(), text, sizeof text);
        QCOMPARE(QFile::decodeName(QByteArray(text, int(size))),
                 QString(links.at(i + 1)).replace(QLatin1String("%"), root));
    }
    QCOMPARE(ReadFile(dir.filePath(written)), QByteArray("new"));
    QCOMPARE(ModeOf(dir.filePath(written)), existed ? mode_t(0600) : mode_t(0644));
    // Every other file is as it was, and no temporary file stays in either folder.
    for (const QString& name :
         {QStringLiteral("a/Summer.xmp"), QStringLiteral("b/Summer.xmp"), QStringLiteral("b/notes")}) {
        // Canonical paths skip the written file under any of its names, such as a/Summer.xmp in
        // the chain row, so only the files left alone must still read "old".
        if (QFileInfo(dir.filePath(name)).canonicalFilePath() != QFileInfo(dir.filePath(written)).canonicalFilePath())
            QCOMPARE(ReadFile(dir.filePath(name)), QByteArray("old"));
    }
    for (const QString& folder : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (const QString& name : Entries(dir.filePath(folder)))
            QVERIFY2(!FileWrite::IsTemporaryName(name), qPrintable(name));
    }
}

// A loop of links, or a chain longer than the system follows, ends nowhere: nothing is written.
void TestBase::replaceRefusesEndlessLinks() {
    QTemporaryDir dir;
    const auto link = [&](const QString& name, const QString& text) {
        return ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(dir.filePath(name)).constData()) == 0;
    };
    QVERIFY(link(QStringLiteral("One.xmp"), QStringLiteral("Two.xmp")));
    QVERIFY(link(QStringLiteral("Two.xmp"), QStringLiteral("One.xmp")));
    // This builds Chain0 through Chain40, each pointing to the next, and makes Chain41 a real
    // file. From Chain0 there are 41 links to follow and from Chain1 there are 40: the first must
    // fail with ELOOP and the second must succeed.
    for (int i = 0; i < 41; ++i)
        QVERIFY(link(QStringLiteral("Chain%1.xmp").arg(i), QStringLiteral("Chain%1.xmp").arg(i + 1)));
    WriteFile(dir.filePath(QStringLiteral("Chain41.xmp")), "old");
    // The listing is taken before the failed saves so that any file they created, temporary or
    // final, would show up as a difference.
    const QStringList before = Entries(dir.path());

    for (const QString& name : {QStringLiteral("One.xmp"), QStringLiteral("Chain0.xmp")}) {
        errno = 0;
        QVERIFY(!FileWrite::ReplaceAtomically(dir.filePath(name), "new"));
        QCOMPARE(errno, ELOOP);
        // ResolvedTarget must give no path for the same names, so a caller that asks first sees
        // the same refusal before anything is written.
        QVERIFY(!FileWrite::ResolvedTarget(dir.filePath(name)));
    }
    QCOMPARE(Entries(dir.path()), before);
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Chain41.xmp"))), QByteArray("old"));
    // One link fewer is a chain the system follows too.
    QVERIFY(FileWrite::ReplaceAtomically(dir.filePath(QStringLiteral("Chain1.xmp")), "new"));
    QCOMPARE(ReadFile(dir.filePath(QStringLiteral("Chain41.xmp"))), QByteArray("new"));
}

// The rows show the names taken as leftovers. A name must be hidden and end in ".tmp" after a
// random part, and that part is lowercase, has at most seven characters and cannot be left out.
// "another program's file" keeps its ".txt" target. A target name cut short to 200 characters is
// still removed.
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
        // QFile::link makes a symbolic link pointing at Keep.xmp. The row checks that the link
        // stays and that Keep.xmp, outside the pattern, is never touched through it.
        QVERIFY(QFile::link(elsewhere, path));
    } else {
        WriteFile(path, "half a pres");
    }
    if (kind == QLatin1String("held")) {
        // An exclusive flock stands for a save still in progress. RemoveLeftovers must pass over
        // the file even though its name and age qualify.
        held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Older rows pass a limit 60 seconds ahead, so the file just written counts as older than it.
    // Newer rows pass a limit 60 seconds back.
    const int count =
        FileWrite::RemoveLeftovers(dir.path(), QStringLiteral(".xmp"), older ? now.addSecs(60) : now.addSecs(-60));
    if (held >= 0) ::close(held);
    QCOMPARE(count, removed ? 1 : 0);
    // exists follows links, while isSymLink sees the link itself, so a link that remains counts as
    // present whatever it points at.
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
    // The names come sorted by byte, so "Tree" precedes "a.xmp" because capitals sort before
    // lowercase, and "." and ".." are left out.
    QCOMPARE(names, (QList<QByteArray>{"Tree", "a.xmp", "b.xmp", "link"}));
    const PosixFile::Fd file(::open(QFile::encodeName(dir.filePath(QStringLiteral("a.xmp"))).constData(), O_RDONLY));
    QList<QByteArray> none;
    // A descriptor of a file rather than a folder makes EntryNames fail.
    QVERIFY(!PosixFile::EntryNames(file.get(), none));

    // RemoveAt takes a whole tree ("Tree" with Sub/c.xmp), a link, a file and a name that no
    // longer exists ("gone"); all four must report success.
    for (const QByteArray& name : {QByteArray("Tree"), QByteArray("link"), QByteArray("a.xmp"), QByteArray("gone")}) {
        QVERIFY2(PosixFile::RemoveAt(folder.get(), name, dir.filePath(QFile::decodeName(name))), name.constData());
    }
    names.clear();
    QVERIFY(PosixFile::EntryNames(folder.get(), names));
    QCOMPARE(names, QList<QByteArray>{"b.xmp"});
    QCOMPARE(ReadFile(outside.filePath(QStringLiteral("Keep.xmp"))), QByteArray("keep"));

    QVERIFY(PosixFile::ErrorText(0).isEmpty());
    // An errno of 0 gives no text, and ENOSPC is expected to give the system's own wording.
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
    // Only the last extension counts, so ".cr2" inside the name does not make a text file
    // droppable.
    QTest::newRow("raw extension inside the name") << "/card/DSC0001.cr2.txt" << false;
    // The extension is looked for in the file name alone; a folder named like a raw kind changes
    // nothing.
    QTest::newRow("raw extension on the folder") << "/card/raw.pef/DSC0001" << false;
}

void TestBase::droppableKinds() {
    QFETCH(QString, path);
    QFETCH(bool, droppable);
    QCOMPARE(FileKinds::IsDroppable(path), droppable);
}

// A drop takes every kind that the Open dialog offers: the two can never list different kinds.
void TestBase::dropTakesWhatOpenOffers() {
    // The patterns are separated by single spaces. mid(1) drops each pattern's first character so
    // that the rest follows the base name as its extension.
    const QStringList patterns = FileKinds::PhotoPatterns().split(QLatin1Char(' '));
    // The lower bound asks for at least two patterns for each raw extension and for six other
    // kinds, so a list that lost a kind fails here before the loop.
    QVERIFY(patterns.size() >= 2 * (6 + int(std::size(BuildSettings::kRawExtensions))));
    for (const QString& pattern : patterns) {
        const QString path = QStringLiteral("/card/DSC0001") + pattern.mid(1);
        QVERIFY2(FileKinds::IsReadable(path) && FileKinds::IsDroppable(path), qPrintable(path));
    }
}

// QTEST_GUILESS_MAIN starts a QCoreApplication rather than a GUI application, since none of these
// helpers needs a window.
QTEST_GUILESS_MAIN(TestBase)
#include "tst_base.moc"
