// captoria-cli apply: its lines, its exit status, and what a run killed half-way leaves for the
// next run. The kinds of photo and the ways each can refuse are tested on PhotoApply itself.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "support/CliRun.h"
#include "support/StepChild.h"
#include "support/TestFiles.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

const QString kChild = QStringLiteral(CLI_STEP_CHILD);

QString Fixture(const QString& name) {
    return QStringLiteral(CAPTORIA_TEST_DATA "/xmp/") + name;
}

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString CityOf(const QString& path) {
    XMPMetaFile document;
    PresetRecord record;
    return record.FillFromFile(document, path) ? record.Text(FieldId::kCity) : QStringLiteral("<unreadable>");
}

// A preset with a City, saved as the window saves one.
QString WritePreset(const QString& path, const QString& name = QStringLiteral("Harbour")) {
    PresetRecord record;
    record.SetText(FieldId::kPresetName, name);
    record.SetText(FieldId::kCity, QStringLiteral("Paris"));
    XMPMetaFile document;
    [&] { QVERIFY(record.WriteToFile(document, path)); }();
    return path;
}

}  // namespace

class TestCliApply : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString preset_;

    QString Photo(const QString& name, const QString& fixture) {
        const QString path = dir_.filePath(name);
        QFile::remove(path);
        QFile::remove(QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() + ".xmp");
        if (fixture == QLatin1String("<text>"))
            WriteFile(path, "no photo");
        else if (!fixture.isEmpty())
            [&] { QVERIFY(QFile::copy(Fixture(fixture), path)); }();
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(dir_.filePath(QStringLiteral("presets"))));
        preset_ = WritePreset(dir_.filePath(QStringLiteral("presets/harbour.xmp")));
    }

    // One line per photo done on standard output, one per failure on standard error naming the
    // photo and the reason; the others are still done; 1 when any failed. Names that would break
    // a line are escaped as "cart list" escapes them.
    void linesAndStatus_data() {
        QTest::addColumn<QStringList>("photos");    // name=fixture, in the order given
        QTest::addColumn<QStringList>("expected");  // "out:" or "err:" lines, "%d" the folder
        QTest::addColumn<int>("status");
        QTest::newRow("one raw") << QStringList{"A.NEF=big-endian.pef"} << QStringList{"out:sidecar: %d/A.xmp"} << 0;
        QTest::newRow("a JPEG") << QStringList{"B.jpg=photos/xmp.jpg"} << QStringList{"out:updated: %d/B.jpg"} << 0;
        QTest::newRow("broken photo among good ones")
            << QStringList{"C.pef=big-endian.pef", "D.jpg=<text>", "E.pef=big-endian.pef"}
            << QStringList{"out:sidecar: %d/C.xmp", "out:sidecar: %d/E.xmp",
                           "err:" + Messages::ApplyFailed("%d/D.jpg", Messages::kApplyPhotoDamaged)}
            << 1;
        QTest::newRow("missing and not a photo")
            << QStringList{"F.txt=<text>", "G.jpg="}
            << QStringList{"err:" + Messages::ApplyFailed("%d/F.txt", Messages::kApplyNotAPhoto),
                           "err:" + Messages::ApplyFailed("%d/G.jpg", Messages::kApplyPhotoUnreadable) +
                               " No such file or directory"}
            << 1;
        QTest::newRow("a tab in the name")
            << QStringList{"tab\there.pef=big-endian.pef"} << QStringList{"out:sidecar: %d/tab\\there.xmp"} << 0;
    }
    void linesAndStatus() {
        QFETCH(QStringList, photos);
        QFETCH(QStringList, expected);
        QStringList args{QStringLiteral("apply"), preset_};
        for (const QString& photo : photos) {
            const qsizetype eq = photo.indexOf(u'=');
            args << Photo(photo.left(eq), photo.mid(eq + 1));
        }
        const CliResult result = Run(args);
        QStringList lines;
        for (const QString& line : result.out.split(u'\n', Qt::SkipEmptyParts)) lines << "out:" + line;
        for (const QString& line : result.err.split(u'\n', Qt::SkipEmptyParts)) lines << "err:" + line;
        expected.replaceInStrings(QStringLiteral("%d"), dir_.path());
        QCOMPARE(lines, expected);
        QTEST(result.status, "status");
        for (const QString& line : expected)
            if (line.startsWith(QLatin1String("out:sidecar: ")) && !line.contains(u'\\'))
                QCOMPARE(CityOf(line.mid(13)), QStringLiteral("Paris"));
    }

    // On a terminal the count of photos shows on standard error, each overwritten by the next and
    // cleared before a failure's line and at the end; standard output stays as without it.
    void progressOnATerminal() {
        CliContext terminal;
        terminal.standardErrorIsTerminal = true;
        const QString good = Photo(QStringLiteral("P1.pef"), QStringLiteral("big-endian.pef"));
        const QString broken = Photo(QStringLiteral("P2.jpg"), QStringLiteral("<text>"));
        const CliResult result = Run({"apply", preset_, good, broken}, terminal);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, "sidecar: " + dir_.filePath(QStringLiteral("P1.xmp")) + "\n");
        QCOMPARE(result.err,
                 "1/2\r2/2\r\033[K" + Messages::ApplyFailed(broken, Messages::kApplyPhotoDamaged) + "\n\033[K");
        // Without a terminal, no progress at all.
        QCOMPARE(Run({"apply", preset_, good}).err, QString());
    }

    // Replace is the default; fill leaves what the photo holds.
    void modes() {
        const QString raw = Photo(QStringLiteral("M.pef"), QStringLiteral("big-endian.pef"));
        const QString sidecar = dir_.filePath(QStringLiteral("M.xmp"));
        for (const auto& [option, city] : {std::pair{"--mode=fill", "Berlin"}, std::pair{"", "Paris"}}) {
            QFile::remove(sidecar);
            QVERIFY(QFile::copy(Fixture(QStringLiteral("raw-converter-sidecar.xmp")), sidecar));
            QStringList args{QStringLiteral("apply")};
            if (*option) args << QString::fromLatin1(option);
            const CliResult result = Run(args << preset_ << raw);
            QCOMPARE(result.status, 0);
            QCOMPARE(CityOf(sidecar), QString::fromLatin1(city));
        }
        const CliResult spelled = Run({"apply", "--mode", "fill", preset_, raw});
        QCOMPARE(spelled.status, 0);
    }

    // A preset that may not be saved, or does not read, is applied to nothing.
    void presetRefusedWritesNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("fails the checks of Save")
            << PresetFailingSaveChecks(true) << Messages::UsAsciiSave(Catalogue::LabelOf(FieldId::kPresetName));
        QTest::newRow("not a preset") << QByteArray("plain text") << Messages::CannotRead("%p");
    }
    void presetRefusedWritesNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString preset = dir.filePath(QStringLiteral("refused.xmp"));
        WriteFile(preset, content);
        const QString raw = dir.filePath(QStringLiteral("R.pef"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), raw));
        const CliResult result = Run({"apply", preset, raw});
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, message.replace(QStringLiteral("%p"), preset) + "\n");
        QCOMPARE(Entries(dir.path()), (QStringList{"R.pef", "refused.xmp"}));
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList{"apply"} << "PRESET and PHOTO are missing";
        QTest::newRow("no photo") << QStringList{"apply", "p.xmp"} << "PHOTO is missing";
        QTest::newRow("unknown mode") << QStringList{"apply", "--mode", "merge", "p.xmp", "a.jpg"}
                                      << "--mode takes replace or fill, not 'merge'";
        QTest::newRow("mode without value")
            << QStringList{"apply", "p.xmp", "a.jpg", "--mode"} << "--mode needs replace or fill";
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        QFETCH(QString, problem);
        const CliResult result = Run(args);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.startsWith("captoria-cli apply: " + problem + "\n"), qPrintable(result.err));
    }

    // A run killed with its new file written but not yet renamed leaves the photo as it was and a
    // hidden temporary file, which the next run clears before it writes.
    void nextRunClearsLeftovers() {
        QTemporaryDir dir;
        const QString raw = dir.filePath(QStringLiteral("K.pef"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("big-endian.pef")), raw));
        const QString sidecar = dir.filePath(QStringLiteral("K.xmp"));
        QVERIFY(QFile::copy(Fixture(QStringLiteral("raw-converter-sidecar.xmp")), sidecar));
        const QByteArray before = ReadFile(sidecar);
        {
            StepChild child(kChild, {"--stop-at", "save.written", "--", "apply", preset_, raw});
            QVERIFY(child.WaitForStop());
            child.Kill();
        }
        QCOMPARE(ReadFile(sidecar), before);
        const QStringList left = Entries(dir.path());
        QCOMPARE(left.size(), 3);
        QVERIFY2(left.first().startsWith(QLatin1String(".K.xmp.")), qPrintable(left.join(' ')));

        StepChild again(kChild, {"apply", preset_, raw});
        QCOMPARE(again.WaitForExit(), 0);
        QCOMPARE(Entries(dir.path()), (QStringList{"K.pef", "K.xmp"}));
        QCOMPARE(CityOf(sidecar), QStringLiteral("Paris"));
    }
};

QTEST_GUILESS_MAIN(TestCliApply)
#include "tst_cli_apply.moc"
