// captoria-cli show on presets and raw files nested beyond the toolkit's bound: refused with the
// usual message, never a crash. Run in-process, where the bound's own tally shows that it refused,
// and as the shipped program, whose linking must bring the bound along.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/DeepPackets.h"
#include "support/TestFiles.h"
#include "xmp/PacketLimits.h"
#include "xmp/ParseDepthGuard.h"

using DeepPackets::Encoded;
using DeepPackets::Encoding;

// Each row runs show twice: once in process through Run, where the depth guard's tally for this
// thread can be read before and after, and once as the separate CAPTORIA_CLI program, whose exit
// status and standard error must match.
class TestCliNesting : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    void showOfNestedPacket_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("shown");
        // The raw file name takes the first of BuildSettings::kRawExtensions, so the raw-file rows
        // go through the code that looks for a packet inside a raw file rather than the one for
        // plain .xmp presets.
        const QString raw = QStringLiteral("deep") + QString::fromUtf8(BuildSettings::kRawExtensions[0]);
        const QByteArray instructions = Encoded(DeepPackets::InstructionsHoldingEndTags(), Encoding::Utf8);
        const QByteArray slashByte = DeepPackets::NamesEndingInSlashByte();
        const QByteArray plain = Encoded(DeepPackets::Preset(DeepPackets::Bags(DeepPackets::kDeep)), Encoding::Utf16LE);
        const QByteArray atBound =
            Encoded(DeepPackets::Preset(DeepPackets::Bags(PacketLimits::kMaxNesting)), Encoding::Utf8);
        QTest::newRow("instructions holding end tags") << "deep.xmp" << instructions << false;
        QTest::newRow("UTF-16BE, names ending in byte 0x2F") << "deep.xmp" << slashByte << false;
        QTest::newRow("plain UTF-16LE in a raw file") << raw << DeepPackets::RawFile(plain) << false;
        // A packet nested exactly to PacketLimits::kMaxNesting must still load, so the bound
        // refuses only deeper packets. It must do so in a plain preset and inside a raw file.
        QTest::newRow("at the bound") << "bound.xmp" << atBound << true;
        QTest::newRow("at the bound in a raw file") << raw << DeepPackets::RawFile(atBound) << true;
    }

    void showOfNestedPacket() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, shown);
        const QString path = dir_.filePath(name);
        WriteFile(path, content);
        const QString refusal = Messages::CannotRead(QFileInfo(path).absoluteFilePath()) + "\n";

        const ParseDepthGuard::Tally before = ParseDepthGuard::ThreadTally();
        const CliResult r = Run({QStringLiteral("show"), path});
        const ParseDepthGuard::Tally after = ParseDepthGuard::ThreadTally();
        // Each row must raise the bound count, so the guard was consulted even for a packet that
        // loads. The refused count rises only for the rows that are not shown.
        QVERIFY(after.bound > before.bound);
        QCOMPARE(after.refused > before.refused, !shown);
        QCOMPARE(r.status, shown ? kExitOk : kExitFailure);
        QCOMPARE(r.err, shown ? QString() : refusal);
        QCOMPARE(r.out.contains(QStringLiteral("Loaded")), shown);

        // The program itself: a crash would end it by a signal, without the message.
        QProcess program;
        // The program gets a copy of the test's environment with HOME pointed at the temporary
        // folder, so what it finds under its home directory belongs to the test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir_.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(CAPTORIA_CLI), {QStringLiteral("show"), path});
        QVERIFY(program.waitForFinished(120000));
        // NormalExit separates a refusal from a crash. A process ended by a signal fails here
        // before its exit code or its missing message is compared.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), shown ? kExitOk : kExitFailure);
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), shown ? QString() : refusal);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestCliNesting)
#include "tst_cli_nesting.moc"
