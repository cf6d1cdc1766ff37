// The window comes up without the update check's network stack (Qt Network, its proxy and TLS
// libraries) and without the XMP toolkit: the program does not link them, a window that has been
// painted and has run its update check has not loaded them, and the first preset read loads the
// toolkit.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/IPTCMainDialog.h"
#include "app/UpdateCheck.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "xmp/XMPMetaFile.h"

namespace {

constexpr int kTallScreen = 100000;
const QString kNetwork = QStringLiteral("libQt6Network.so");
const QString kToolkit = QStringLiteral("libexempi.so");

// What readelf prints about `file`; fails the test when it cannot run.
QString ReadElf(const QStringList& options, const QString& file) {
    QProcess process;
    process.start(QStringLiteral("readelf"), options + QStringList{QStringLiteral("-W"), file});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QTest::qFail(qPrintable(QStringLiteral("readelf ") + file + QStringLiteral(": ") + process.errorString() +
                                QString::fromLocal8Bit(process.readAllStandardError())),
                     __FILE__, __LINE__);
        return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The libraries `file` names in its NEEDED entries.
QStringList Needed(const QString& file) {
    QStringList names;
    static const QRegularExpression needed(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    auto it = needed.globalMatch(ReadElf({QStringLiteral("-d")}, file));
    while (it.hasNext()) names << it.next().captured(1);
    return names;
}

// Whether a file whose name starts with `library` is mapped into this process.
bool Mapped(const QString& library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromLocal8Bit(maps.readAll());
    return text.contains(QLatin1Char('/') + library);
}

}  // namespace

class TestLightStart : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No update module lies beside this test; an address is not asked for either.
        UpdateCheck::SetWindowSettings({{}, QString(), UpdateCheck::kTimeLimitMs});
    }
    void init() {
        scope_ = std::make_unique<GuiTest::Scope>();
        QVERIFY(scope_->home().isValid());
    }
    void cleanup() { scope_.reset(); }

    void linkedLibraries_data();
    void linkedLibraries();
    void programExportsTheParserBound();
    void windowComesUpWithoutThem();

private:
    std::unique_ptr<GuiTest::Scope> scope_;
};

void TestLightStart::linkedLibraries_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("library");
    QTest::addColumn<bool>("linked");
    QTest::newRow("captoria, Qt Network") << CAPTORIA_APP_PATH << kNetwork << false;
    QTest::newRow("captoria, exempi") << CAPTORIA_APP_PATH << kToolkit << false;
    // The module is where Qt Network went; it also shows that the entries are read at all.
    QTest::newRow("update module, Qt Network") << CAPTORIA_UPDATE_MODULE_PATH << kNetwork << true;
}

void TestLightStart::linkedLibraries() {
    QFETCH(QString, file);
    QFETCH(QString, library);
    QFETCH(bool, linked);
    const QStringList needed = Needed(file);
    if (QTest::currentTestFailed()) return;
    QVERIFY(!needed.isEmpty());
    const bool found =
        std::any_of(needed.begin(), needed.end(), [&library](const QString& name) { return name.startsWith(library); });
    QVERIFY2(found == linked, qPrintable(needed.join(QLatin1Char(' '))));
}

// The toolkit, opened later, must still meet the depth bound's own expat functions: the program
// exports them (tst_parsedepth shows the bound holds where they are exported).
void TestLightStart::programExportsTheParserBound() {
    const QString symbols = ReadElf({QStringLiteral("--dyn-syms")}, CAPTORIA_APP_PATH);
    if (QTest::currentTestFailed()) return;
    for (const char* name : {"XML_SetElementHandler", "XML_SetUserData", "XML_ParserFree"}) {
        // Defined (a section index, not UND) and global.
        const QRegularExpression defined(QStringLiteral(R"(FUNC\s+GLOBAL\s+DEFAULT\s+\d+\s+%1\b)").arg(name));
        QVERIFY2(defined.match(symbols).hasMatch(), name);
    }
}

void TestLightStart::windowComesUpWithoutThem() {
    QVERIFY(!Mapped(kNetwork));
    QVERIFY(!Mapped(kToolkit));
    {
        IPTCMainDialog window(QString(), kTallScreen);
        QSignalSpy checked(&window, &IPTCMainDialog::UpdateCheckFinished);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Painted, and the update check that follows the first paint is over.
        QVERIFY(checked.wait(30000));
        QVERIFY(!Mapped(kNetwork));
        QVERIFY(!Mapped(kToolkit));
    }

    // The first preset read brings the toolkit in.
    const QString path = scope_->home().filePath(QStringLiteral("first.xmp"));
    WriteFile(path, MinimalPreset("First"));
    XMPMetaFile document;
    QVERIFY(document.Load(path));
    QVERIFY(Mapped(kToolkit));
    QVERIFY(!Mapped(kNetwork));
}

QTEST_MAIN(TestLightStart)
#include "tst_lightstart.moc"
