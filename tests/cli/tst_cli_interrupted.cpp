// captoria-cli killed half-way, and two of them changing the cart at once. Each run is a child
// process that stops at a named step of the writing code; the test kills it there with SIGKILL, as
// a crash or a pulled plug would end it, or lets it go on.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "base/FileWrite.h"
#include "cart/CartListing.h"
#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/StepChild.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

namespace {

const QString kChild = QStringLiteral(CLI_STEP_CHILD);

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList HiddenEntries(const QString& folder) {
    QStringList hidden;
    for (const QString& name : Entries(folder)) {
        if (name.startsWith(QLatin1Char('.'))) hidden << name;
    }
    return hidden;
}

QStringList SlotEntries(int slot) {
    return Entries(CartStore::SlotFolderPath(slot));
}

// Runs the child to its end without a stop.
int RunChild(const QStringList& args) {
    StepChild child(kChild, args);
    return child.WaitForExit();
}

// Runs the child until it reaches `step`, and kills it there.
bool KillAt(const QString& step, const QStringList& args) {
    StepChild child(kChild, QStringList{QStringLiteral("--stop-at"), step, QStringLiteral("--")} + args);
    if (!child.WaitForStop()) return false;
    child.Kill();
    return true;
}

}  // namespace

class TestCliInterrupted : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void killedSaveKeepsThePreset_data();
    void killedSaveKeepsThePreset();
    void killedCartAddKeepsTheSlot_data();
    void killedCartAddKeepsTheSlot();
    void cartChangesComeOneAfterTheOther();

private:
    // A preset saved by captoria-cli with `city` as its one value.
    QString Preset(const QString& name, const QString& city);

    std::unique_ptr<TempHome> home_;
    QString presets_;
};

void TestCliInterrupted::init() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(home_->isValid());
    presets_ = home_->filePath(QStringLiteral("Presets"));
    QVERIFY(QDir().mkpath(presets_));
    QVERIFY(QFileInfo(kChild).isExecutable());
}

void TestCliInterrupted::cleanup() {
    CartStore::SetLockWaitForTesting(-1);
    home_.reset();
}

QString TestCliInterrupted::Preset(const QString& name, const QString& city) {
    const QString json = home_->filePath(name + QStringLiteral(".json"));
    WriteFile(json, "{\"fields\": {\"photoshop:City\": \"" + city.toUtf8() + "\"}}");
    const QString path = presets_ + QLatin1Char('/') + name;
    const CliResult made = Run({"new", "--from-json", json, "-o", path, "--force"});
    if (made.status != kExitOk) qWarning() << made.err;
    return path;
}

void TestCliInterrupted::killedSaveKeepsThePreset_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("step");
    QTest::newRow("set, temporary file just made") << "set"
                                                   << "save.created";
    QTest::newRow("set, written but not renamed") << "set"
                                                  << "save.written";
    QTest::newRow("new --force, written but not renamed") << "new"
                                                          << "save.written";
}

void TestCliInterrupted::killedSaveKeepsThePreset() {
    QFETCH(QString, command);
    QFETCH(QString, step);
    const QString preset = Preset(QStringLiteral("Harbour.xmp"), QStringLiteral("Hamburg"));
    const QByteArray before = ReadFile(preset);
    QVERIFY(before.contains("Hamburg"));
    const QString json = home_->filePath(QStringLiteral("bremen.json"));
    WriteFile(json, "{\"fields\": {\"photoshop:City\": \"Bremen\"}}");

    const QStringList args = command == QLatin1String("set")
                                 ? QStringList{"set", preset, "photoshop:City=Bremen"}
                                 : QStringList{"new", "--from-json", json, "-o", preset, "--force"};
    QVERIFY(KillAt(step, args));

    // The preset is the old one, whole; beside it lies what the save had begun, never a preset.
    QCOMPARE(ReadFile(preset), before);
    const QStringList left = HiddenEntries(presets_);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().startsWith(QStringLiteral(".Harbour.xmp.")) && FileWrite::IsTemporaryName(left.first()),
             qPrintable(left.first()));

    // The next save into the folder, by a later process, clears it.
    QCOMPARE(RunChild({"set", preset, "photoshop:City=Kiel"}), kExitOk);
    QCOMPARE(Entries(presets_), QStringList{QStringLiteral("Harbour.xmp")});
    QVERIFY(ReadFile(preset).contains("Kiel"));
}

void TestCliInterrupted::killedCartAddKeepsTheSlot_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("newOne");  // the slot holds the new preset after the kill
    QTest::newRow("cart locked") << "cart.locked" << false;
    QTest::newRow("copy staged beside the slot") << "cart.staged" << false;
    QTest::newRow("swapped, old preset not yet deleted") << "cart.swapped" << true;
}

void TestCliInterrupted::killedCartAddKeepsTheSlot() {
    QFETCH(QString, step);
    QFETCH(bool, newOne);
    const QString oldPreset = Preset(QStringLiteral("Old.xmp"), QStringLiteral("Hamburg"));
    const QString newPreset = Preset(QStringLiteral("New.xmp"), QStringLiteral("Bremen"));
    QCOMPARE(Run({"cart", "add", "1", oldPreset}).status, kExitOk);

    QVERIFY(KillAt(step, {"cart", "add", "1", newPreset}));

    // One preset, whole: the old one until the new one has taken its place.
    const QString kept = newOne ? newPreset : oldPreset;
    QCOMPARE(SlotEntries(1), QStringList{QFileInfo(kept).fileName()});
    QCOMPARE(ReadFile(CartStore::SlotFolderPath(1) + QLatin1Char('/') + QFileInfo(kept).fileName()), ReadFile(kept));
    QVERIFY(!CartStore::ListSlots().entries.at(0).damaged);
    QVERIFY(!HiddenEntries(CartStore::CartRoot()).isEmpty());  // the lock, and what the copy had begun

    QTemporaryDir card;
    QVERIFY(card.isValid());
    const CliResult exported = Run({"export", "--to", card.path(), "--force-folder"});
    QCOMPARE(exported.status, kExitOk);

    // The next change of the cart, by a later process, clears what the killed one left.
    QCOMPARE(RunChild({"cart", "add", "2", newPreset}), kExitOk);
    // Beside the slots only their records stay; slot 1's may be the old preset's, which matches no file now.
    QStringList left = Entries(CartStore::CartRoot());
    left.removeAll(QStringLiteral(".001.checked"));
    QCOMPARE(left, (QStringList{QStringLiteral(".002.checked"), QStringLiteral("001"), QStringLiteral("002")}));
    QCOMPARE(SlotEntries(1), QStringList{QFileInfo(kept).fileName()});
}

void TestCliInterrupted::cartChangesComeOneAfterTheOther() {
    const QString oldPreset = Preset(QStringLiteral("Old.xmp"), QStringLiteral("Hamburg"));
    const QString first = Preset(QStringLiteral("First.xmp"), QStringLiteral("Bremen"));
    const QString second = Preset(QStringLiteral("Second.xmp"), QStringLiteral("Kiel"));
    QCOMPARE(Run({"cart", "add", "1", oldPreset}).status, kExitOk);

    StepChild holder(kChild, {"--stop-at", "cart.staged", "--", "cart", "add", "1", first});
    QVERIFY(holder.WaitForStop());

    // While one process changes the cart, another waits for it, then gives up and says why,
    // without touching the cart.
    CartStore::SetLockWaitForTesting(100);
    for (const QStringList& args : {QStringList{"cart", "add", "1", second}, QStringList{"cart", "remove", "1"}}) {
        const CliResult refused = Run(args);
        QCOMPARE(refused.status, kExitFailure);
        // A remove says what it could not do, as a copy does.
        const bool remove = args.at(1) == QLatin1String("remove");
        QCOMPARE(refused.err, (remove ? Messages::CartRemoveInUse() : Messages::CartInUse()) + QLatin1Char('\n'));
        QVERIFY(refused.out.isEmpty());
        QCOMPARE(SlotEntries(1), QStringList{QStringLiteral("Old.xmp")});
    }
    CartStore::SetLockWaitForTesting(-1);

    // A process that starts meanwhile waits its turn: the slot ends with one preset, the later one.
    StepChild waiting(kChild, {"cart", "add", "1", second});
    holder.Continue();
    QCOMPARE(holder.WaitForExit(), kExitOk);
    QCOMPARE(waiting.WaitForExit(), kExitOk);
    QCOMPARE(SlotEntries(1), QStringList{QStringLiteral("Second.xmp")});

    QTemporaryDir card;
    QVERIFY(card.isValid());
    QCOMPARE(Run({"export", "--to", card.path(), "--force-folder"}).status, kExitOk);
    QCOMPARE(ReadFile(card.path() + QStringLiteral("/PRIVATE/QUVO/CAM_META/IPTC_001.xmp")), ReadFile(second));
}

QTEST_GUILESS_MAIN(TestCliInterrupted)
#include "tst_cli_interrupted.moc"
