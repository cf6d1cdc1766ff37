// Applying a preset to photos: each kind written where it takes the values (in the photo, or the
// sidecar beside a raw file), both modes, and every way a photo can refuse, each leaving it as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "base/FileKinds.h"
#include "cart/CartStore.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "preset/PhotoApply.h"
#include "support/RootCases.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/TmpfsMount.h"
#include "support/WithoutFileOverride.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

QString Fixture(const QString& name) {
    return QStringLiteral(CAPTORIA_TEST_DATA "/xmp/") + name;
}

PresetRecord Preset() {
    PresetRecord record;
    record.SetText(FieldId::kPresetName, QStringLiteral("Harbour series"));
    record.SetText(FieldId::kCity, QStringLiteral("Paris"));
    record.SetText(FieldId::kHeadline, QStringLiteral("Sunrise"));
    record.SetText(FieldId::kKeywords, QStringLiteral("sea, dawn"));
    record.SetText(FieldId::kCopyrightNotice, QStringLiteral("© Example Agency"));
    return record;
}

// The values as the product reads them back from a photo or a sidecar.
PresetRecord ReadBack(const QString& path) {
    XMPMetaFile document;
    PresetRecord record;
    [&] { QVERIFY2(record.FillFromFile(document, path), qPrintable(path)); }();
    return record;
}

// What a tool prints for a file, or nothing when the tool is not installed.
QString Run(const QString& tool, const QStringList& args) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) return QString();
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The EXIF as exiftool lists it, less the offsets of parts a rewrite may move and, unless `texts`,
// the description, artist and copyright, which follow the preset.
QString ExifOf(const QString& path, bool texts = false) {
    QStringList args{"-EXIF:all", "-s", "-G1", "--StripOffsets", "--ThumbnailOffset", "--ExifOffset", "--GPSInfo"};
    if (!texts)
        args << "--ImageDescription"
             << "--Artist"
             << "--Copyright";
    return Run(QStringLiteral("exiftool"), args << path);
}

struct FileState {
    QByteArray bytes;
    qint64 modifiedNs = 0;
};

FileState StateOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {ReadFile(path), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class TestPhotoApply : public QObject {
    Q_OBJECT

private slots:
    // Each kind takes the values where its readers look for them, in both modes: a JPEG, TIFF,
    // PNG or DNG in itself (its image data and EXIF as they were), a raw file in its sidecar,
    // the raw file itself never opened for writing. Mode and owner stay the user's.
    void eachKind_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("name");  // as the photo lies in the folder
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("copyright");  // in the XMP, and for readers that prefer the EXIF's
        const struct {
            const char* fixture;
            const char* name;
            const char* city;
            const char* headline;
            const char* copyright;  // the photo's own, in its EXIF
        } kinds[] = {
            {"photos/xmp.jpg", "xmp.jpg", "Hamburg", "Harbour at dawn", ""},
            {"photos/xmp-exif.jpg", "xmp-exif.JPG", "", "", "Example Agency"},
            {"photos/iim-only.jpg", "iim-only.jpg", "Hamburg", "Harbour at dawn", ""},
            {"photos/none.jpg", "none.jpeg", "", "", ""},
            {"photos/xmp.tif", "xmp.tif", "Hamburg", "Harbour at dawn", ""},
            {"photos/exif-only.tif", "exif-only.tiff", "", "", "Example Agency"},
            {"photos/iim-only.tif", "iim-only.tif", "Hamburg", "Harbour at dawn", ""},
            {"photos/xmp.png", "xmp.png", "Hamburg", "Harbour at dawn", ""},
            {"photos/none.png", "none.png", "", "", ""},
            {"photos/none.tif", "IMG_0002.dng", "", "", ""},
            {"big-endian.pef", "IMG_0001.PEF", "", "", ""},
            // Raw kinds outside the reader's list: never opened, only named for their sidecar.
            {"big-endian.pef", "IMG_0003.CR3", "", "", ""},
            {"big-endian.pef", "P5060004.orf", "", "", ""},
        };
        for (const auto& kind : kinds) {
            QTest::addRow("replace %s", kind.name) << kind.fixture << kind.name << false << "Paris"
                                                   << "Sunrise"
                                                   << "© Example Agency";
            QTest::addRow("fill %s", kind.name)
                << kind.fixture << kind.name << true << (*kind.city ? kind.city : "Paris")
                << (*kind.headline ? kind.headline : "Sunrise")
                << (*kind.copyright ? QString::fromUtf8(kind.copyright) : QStringLiteral("© Example Agency"));
        }
    }
    void eachKind() {
        QFETCH(QString, fixture);
        QFETCH(QString, name);
        QFETCH(bool, fill);
        QTemporaryDir dir;
        const QString photo = dir.filePath(name);
        QVERIFY(QFile::copy(Fixture(fixture), photo));
        QVERIFY(
            QFile::setPermissions(photo, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        const bool raw = FileKinds::TakesSidecar(name);
        const QString sidecar = QFileInfo(name).completeBaseName() + QStringLiteral(".xmp");
        const FileState before = StateOf(photo);
        const QString pixels = raw ? QString() : Run(QStringLiteral("identify"), {"-format", "%#", photo});
        const QString exif = raw ? QString() : ExifOf(photo);

        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), fill ? ApplyMode::Fill : ApplyMode::Replace));
        const QString target = PhotoApply::TargetFor(photo);
        QCOMPARE(target, raw ? dir.filePath(sidecar) : photo);
        const Outcome outcome = apply.Apply(photo);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));

        const PresetRecord back = ReadBack(target);
        QTEST(back.Text(FieldId::kCity), "city");
        QTEST(back.Text(FieldId::kHeadline), "headline");
        QTEST(back.Text(FieldId::kCopyrightNotice), "copyright");
        QCOMPARE(back.Text(FieldId::kPresetName), QString());
        if (raw) {
            // Not a byte of the raw file changes, nor its time.
            const FileState after = StateOf(photo);
            QCOMPARE(after.bytes, before.bytes);
            QCOMPARE(after.modifiedNs, before.modifiedNs);
            QCOMPARE(Entries(dir.path()), (QStringList{name, sidecar}));
        } else {
            QCOMPARE(Entries(dir.path()), QStringList{name});
            QCOMPARE(ModeOf(photo), mode_t(0640));
            QCOMPARE(Run(QStringLiteral("identify"), {"-format", "%#", photo}), pixels);
            QCOMPARE(ExifOf(photo), exif);
        }
        // Another tool reads the new values where it looks for them.
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) QSKIP("exiftool is not installed");
        const QStringList read =
            Run(QStringLiteral("exiftool"), {"-use", "MWG", "-s3", "-f", "-XMP-photoshop:City", "-XMP-dc:Rights",
                                             "-IPTC:City", "-MWG:Copyright", target})
                .split(u'\n');
        QCOMPARE(read.size(), 4);
        QTEST(read.at(0), "city");
        QTEST(read.at(1), "copyright");
        QTEST(read.at(3), "copyright");
        // The IIM block says the same as the XMP, so that no reader meets the old values there.
        if (fixture.contains(QLatin1String("iim"))) QTEST(read.at(2), "city");
    }

    // A creator the photo holds only as its EXIF Artist is the photo's creator, as every reader
    // says: fill keeps it and leaves the EXIF as it was; replace gives the preset's to the XMP and
    // the Artist alike, so readers that prefer the Artist see it too.
    void exifArtistIsTheCreator_data() {
        QTest::addColumn<bool>("fill");
        QTest::addColumn<QString>("creator");
        QTest::newRow("fill") << true << "Ann Example";
        QTest::newRow("replace") << false << "Bo Li";
    }
    void exifArtistIsTheCreator() {
        QFETCH(bool, fill);
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("exif-only.jpg"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("photos/exif-only.jpg")), photo));
        QVERIFY(QFile::setPermissions(photo, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString exif = ExifOf(photo, true);
        PresetRecord preset = Preset();
        preset.SetText(FieldId::kCreator, QStringLiteral("Bo Li"));

        PhotoApply apply;
        QVERIFY(apply.Prepare(preset, fill ? ApplyMode::Fill : ApplyMode::Replace));
        const Outcome outcome = apply.Apply(photo);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QTEST(ReadBack(photo).Text(FieldId::kCreator), "creator");

        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) QSKIP("exiftool is not installed");
        QTEST(Run(QStringLiteral("exiftool"), {"-use", "MWG", "-s3", "-MWG:Creator", photo}), "creator");
        if (fill) QCOMPARE(ExifOf(photo, true), exif);
    }

    // A text the preset leaves alone keeps its EXIF tag, even where the XMP says otherwise: readers
    // that prefer the EXIF read the photo's caption as before.
    void exifTextTheValuesLeaveAloneStays() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("xmp-exif.jpg"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("photos/xmp-exif.jpg")), photo));
        QVERIFY(QFile::setPermissions(photo, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()) QSKIP("exiftool is not installed");
        const QString before = Run(QStringLiteral("exiftool"), {"-s3", "-EXIF:ImageDescription", photo});
        QVERIFY(!before.isEmpty());

        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        const Outcome outcome = apply.Apply(photo);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(Run(QStringLiteral("exiftool"), {"-s3", "-EXIF:ImageDescription", photo}), before);
        QCOMPARE(ReadBack(photo).Text(FieldId::kCity), QStringLiteral("Paris"));
    }

    // An existing sidecar is merged into: every property it holds stays (a raw converter's
    // settings, other languages), and the preset's fields take its values as the mode says.
    void sidecarMergedWithoutLoss() {
        for (const ApplyMode mode : {ApplyMode::Replace, ApplyMode::Fill}) {
            QTemporaryDir dir;
            const QString raw = dir.filePath(QStringLiteral("DSC_0042.pef"));
            const QString sidecar = dir.filePath(QStringLiteral("DSC_0042.xmp"));
            QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), raw));
            QVERIFY(QFile::copy(Fixture(QStringLiteral("raw-converter-sidecar.xmp")), sidecar));
            QVERIFY(QFile::setPermissions(sidecar, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

            PhotoApply apply;
            QVERIFY(apply.Prepare(Preset(), mode));
            QVERIFY(apply.Apply(raw));

            XMPMetaWrapper original;
            const QByteArray originalBytes = ReadFile(Fixture(QStringLiteral("raw-converter-sidecar.xmp")));
            QVERIFY(original.ParseFrom(originalBytes.constData(), originalBytes.size()));
            XMPMetaWrapper merged;
            const QByteArray mergedBytes = ReadFile(sidecar);
            QVERIFY(merged.ParseFrom(mergedBytes.constData(), mergedBytes.size()));
            QCOMPARE(original.Meta().CountLeavesMissingFrom(merged.Meta()), 0);
            QVERIFY2(mergedBytes.contains("crs:Exposure2012=\"+0.35\""), mergedBytes);
            QCOMPARE(ReadBack(sidecar).Text(FieldId::kCity),
                     mode == ApplyMode::Replace ? QStringLiteral("Paris") : QStringLiteral("Berlin"));
            QCOMPARE(ModeOf(sidecar), mode_t(0600));
        }
    }

    // What takes no preset, or does not read, is named with the reason, and left as it was.
    // Only the cart writes into the cart folder: a photo there, or a raw whose sidecar would land
    // there as a second file of a slot, is refused and left as it was.
    void cartFolderIsRefused() {
        TempHome home;
        const QString slot = QDir(CartStore::CartRoot()).filePath(QStringLiteral("IPTC_001"));
        QVERIFY(QDir().mkpath(slot));
        const QString photo = QDir(slot).filePath(QStringLiteral("xmp.jpg"));
        const QString raw = QDir(slot).filePath(QStringLiteral("DSC_0001.pef"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("photos/xmp.jpg")), photo));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), raw));
        const QByteArray before = ReadFile(photo);

        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        for (const QString& file : {photo, raw}) {
            const Outcome outcome = apply.Apply(file);
            QCOMPARE(outcome.problem, Outcome::Problem::PhotoWriteFailed);
            QVERIFY2(outcome.message.contains(Messages::kApplyInsideCart), qPrintable(outcome.message));
        }
        QCOMPARE(ReadFile(photo), before);
        QVERIFY(!QFileInfo::exists(QDir(slot).filePath(QStringLiteral("DSC_0001.xmp"))));
    }

    void refusedFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // "<folder>" makes a folder, "<none>" nothing
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("error");
        const auto unreadable = int(Outcome::Problem::PhotoUnreadable);
        const auto notAPhoto = int(Outcome::Problem::NotAPhoto);
        QTest::newRow("text file") << "notes.txt" << QByteArray("notes") << notAPhoto << Messages::kApplyNotAPhoto << 0;
        QTest::newRow("preset") << "preset.xmp" << MinimalPreset("Title") << notAPhoto << Messages::kApplyNotAPhoto
                                << 0;
        QTest::newRow("folder") << "folder.jpg" << QByteArray("<folder>") << notAPhoto << Messages::kApplyFolder << 0;
        QTest::newRow("missing photo") << "gone.jpg" << QByteArray("<none>") << unreadable
                                       << Messages::kApplyPhotoUnreadable << ENOENT;
        QTest::newRow("missing raw") << "gone.nef" << QByteArray("<none>") << unreadable
                                     << Messages::kApplyPhotoUnreadable << ENOENT;
        QTest::newRow("not a JPEG inside")
            << "broken.jpg" << QByteArray("plain text, no JPEG") << unreadable << Messages::kApplyPhotoDamaged << 0;
        QTest::newRow("not a TIFF inside")
            << "broken.tif" << QByteArray("II*\0garbage", 11) << unreadable << Messages::kApplyPhotoDamaged << 0;
        QTest::newRow("sidecar that does not parse")
            << "broken-sidecar.nef" << QByteArray("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF") << unreadable
            << QString(Messages::kApplySidecarUnreadable) << 0;
        // A namespace URI with quotes in it reads, but written back as the toolkit writes it, it
        // would leave a packet that no reader takes: the photo stays as it was.
        QTest::newRow("namespace that cannot be written back")
            << "odd.jpg" << ReadFile(Fixture(QStringLiteral("photos/odd-namespace.jpg")))
            << int(Outcome::Problem::PhotoWriteFailed) << Messages::kApplyDoesNotFit << 0;
        QTest::newRow("sidecar with a namespace that cannot be written back")
            << "broken-sidecar-namespace.nef"
            << QByteArray(
                   "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                   "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                   "rdf:about='' xmlns:odd='http://example.com/a\"b/' odd:Mood='sunny'/></rdf:RDF></x:xmpmeta>")
            << unreadable << Messages::kApplyValuesRefused << 0;
    }
    void refusedFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, problem);
        QFETCH(QString, reason);
        QFETCH(int, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QString sidecar;
        if (content == "<folder>") {
            QVERIFY(QDir().mkpath(path));
        } else if (name.startsWith(QLatin1String("broken-sidecar"))) {
            WriteFile(path, ReadFile(Fixture(QStringLiteral("big-endian.pef"))));
            sidecar = PhotoApply::TargetFor(path);
            WriteFile(sidecar, content);
        } else if (content != "<none>") {
            WriteFile(path, content);
        }
        const QStringList entries = Entries(dir.path());
        const FileState before = StateOf(path);

        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        const Outcome outcome = apply.Apply(path);
        QCOMPARE(int(outcome.problem), problem);
        QCOMPARE(outcome.file, path);
        QCOMPARE(outcome.message, Messages::ApplyFailed(path, reason, sidecar));
        QCOMPARE(outcome.error, error);
        QCOMPARE(Entries(dir.path()), entries);
        QCOMPARE(ReadFile(path), before.bytes);
        if (!sidecar.isEmpty()) QCOMPARE(ReadFile(sidecar), content);
    }

    // A photo that fails does not stop the others: each is its own replace.
    void brokenPhotoAmongGoodOnes() {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.pef"));
        const QString broken = dir.filePath(QStringLiteral("b.jpg"));
        const QString last = dir.filePath(QStringLiteral("c.pef"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), first));
        WriteFile(broken, "no photo");
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), last));
        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Fill));
        QVERIFY(apply.Apply(first));
        QCOMPARE(apply.Apply(broken).problem, Outcome::Problem::PhotoUnreadable);
        QVERIFY(apply.Apply(last));
        QCOMPARE(ReadBack(PhotoApply::TargetFor(first)).Text(FieldId::kCity), QStringLiteral("Paris"));
        QCOMPARE(ReadBack(PhotoApply::TargetFor(last)).Text(FieldId::kCity), QStringLiteral("Paris"));
        QCOMPARE(ReadFile(broken), QByteArray("no photo"));
    }

    // What the user protected stays protected: a read-only photo or sidecar, a read-only folder.
    // The photo is left as it was and the cause named.
    void protectedFilesAndFolders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("protectFolder");
        QTest::newRow("read-only photo") << "IMG_1.jpg" << false;
        QTest::newRow("read-only sidecar") << "IMG_2.nef" << false;
        QTest::newRow("read-only folder, photo") << "IMG_3.jpg" << true;
        QTest::newRow("read-only folder, new sidecar") << "IMG_4.nef" << true;
    }
    void protectedFilesAndFolders() {
        QFETCH(QString, name);
        QFETCH(bool, protectFolder);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("shoot"));
        QVERIFY(QDir().mkpath(folder));
        const QString photo = folder + QLatin1Char('/') + name;
        const bool raw = name.endsWith(QLatin1String(".nef"));
        QVERIFY(QFile::copy(Fixture(raw ? QStringLiteral("big-endian.pef") : QStringLiteral("photos/xmp.jpg")), photo));
        const QString target = PhotoApply::TargetFor(photo);
        if (raw && !protectFolder) QVERIFY(QFile::copy(Fixture(QStringLiteral("raw-converter-sidecar.xmp")), target));
        if (protectFolder) {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const QStringList entries = Entries(folder);
        const QByteArray before = ReadFile(target);

        const WithoutFileOverride asAUser;
        if (!asAUser.active()) QSKIP("running as root, and the override of file permissions cannot be dropped");
        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        const Outcome outcome = apply.Apply(photo);
        QCOMPARE(outcome.problem, Outcome::Problem::PhotoWriteFailed);
        QCOMPARE(outcome.error, EACCES);
        QCOMPARE(outcome.message, raw ? Messages::ApplyFailed(photo, Messages::kApplySidecarNotWritten, target)
                                      : Messages::ApplyFailed(photo, Messages::kApplyPhotoNotWritten));
        QCOMPARE(Entries(folder), entries);
        QCOMPARE(ReadFile(target), before);
    }

    // A full disk fails the write, names its cause, and leaves the sidecar and nothing else.
    void fullDiskLeavesThePhoto() {
        CAPTORIA_ROOT_CASE();
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("card"));
        QVERIFY(QDir().mkpath(folder));
        TmpfsMount card;
        if (!card.Mount(folder, QStringLiteral("64k")))
            CAPTORIA_ROOT_CASE_REFUSED("mounting a tmpfs is not permitted here");
        const QString raw = folder + QStringLiteral("/IMG_0001.NEF");
        const QString sidecar = folder + QStringLiteral("/IMG_0001.xmp");
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), raw));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("raw-converter-sidecar.xmp")), sidecar));
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(1024, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        const QStringList entries = Entries(folder);

        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        const Outcome outcome = apply.Apply(raw);
        QCOMPARE(outcome.problem, Outcome::Problem::PhotoWriteFailed);
        QCOMPARE(outcome.error, ENOSPC);
        QCOMPARE(outcome.message, Messages::ApplyFailed(raw, Messages::kApplySidecarNotWritten, sidecar));
        QCOMPARE(ReadFile(sidecar), ReadFile(Fixture(QStringLiteral("raw-converter-sidecar.xmp"))));
        QCOMPARE(Entries(folder), entries);
    }

    // The checks of Save come first: a preset that may not be saved is applied to nothing.
    void refusedPresetIsAppliedToNothing() {
        QTemporaryDir dir;
        const QString photo = dir.filePath(QStringLiteral("a.pef"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), photo));
        PresetRecord refused = Preset();
        refused.SetText(FieldId::kPresetName, QStringLiteral("Région"));
        PhotoApply apply;
        QVERIFY(apply.Prepare(Preset(), ApplyMode::Replace));
        const Outcome prepared = apply.Prepare(refused, ApplyMode::Replace);
        QCOMPARE(prepared.problem, Outcome::Problem::NotUsAscii);
        QCOMPARE(prepared.message, Messages::UsAsciiSave(Catalogue::LabelOf(FieldId::kPresetName)));
        QVERIFY(!apply.Apply(photo));
        QCOMPARE(Entries(dir.path()), QStringList{"a.pef"});
    }
};

CAPTORIA_ROOT_CASES_GUILESS_MAIN(TestPhotoApply)
#include "tst_photoapply.moc"
