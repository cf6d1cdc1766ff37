// The drive window of the export and the Export command from its question to its last message,
// with drives of a scripted machine whose mount points are temporary folders.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "base/PosixFile.h"
#include "base/StepHook.h"
#include "card/CardExport.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "export/ExportCommand.h"
#include "export/IPTCExportDialog.h"
#include "export/IPTCExportFileCartDialog.h"
#include "support/FakeDrives.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageBox.h"

using Answer = MessageBox::Answer;
using Icon = MessageBox::Icon;

namespace {

// Lists every entry in the folder, hidden ones included, without "." and "..", sorted by name, so
// the tests can compare against fixed lists. A folder that does not exist yields an empty list,
// which is how the tests check that no camera folder was made.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Looks up the drive window's controls by their ids so the tests and the script need not know its
// widget tree.
QComboBox* DriveList(QWidget* window) {
    return FindControlAs<QComboBox>(window, IPTCExportDialog::kDriveListId);
}
QPushButton* ExportButton(QWidget* window) {
    return FindControlAs<QPushButton>(window, IPTCExportDialog::kExportButtonId);
}

// What the user does in each window the command opens. Each window is handled once, when it is
// the active modal window; what the command's state was at that moment is recorded.
struct UserPlan {
    // When cartRow stays -1, the command's own starting row is left as it is;
    // exportWritesTheCartToTheChosenCard relies on that to keep lastCartRow_ at 4.
    int cartRow = -1;  // row to click in the cart window; -1 leaves the selection alone
    // True clicks OK in the cart window, false clicks Cancel.
    bool cartOk = true;
    int driveIndex = 0;  // entry to choose in the drive window
    // Export is clicked only if this is true and the button was enabled when the window showed;
    // otherwise Cancel is clicked.
    bool driveExport = true;

    QStringList seen;  // windows in the order they showed
    // The command's export-mode flag as read at the moment the cart window showed, not after the
    // command returned.
    bool exportModeInCart = false;
    // Whether Export was enabled when the drive window first showed, before any entry was chosen.
    bool driveExportEnabled = false;
};

// Polls every 10 ms for the active modal window and plays the plan against it. It is built before
// the command runs, so its timer fires inside the modal event loops the command opens. It keeps
// references to the plan and the flag, so both must outlive it; RunCommand keeps all three on its
// stack.
class WindowScript {
public:
    WindowScript(UserPlan& plan, const bool& exportMode) : plan_(plan), exportMode_(exportMode) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this]() { Step(); });
        timer_.start();
    }

private:
    // A window counts as handled once it has been seen visible, so a window still closing on the
    // next tick is not clicked twice. Windows are told apart only by their address.
    void Step() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || handled_.contains(modal)) return;
        handled_.insert(modal);
        if (qobject_cast<IPTCExportFileCartDialog*>(modal)) {
            plan_.seen << QStringLiteral("cart");
            // exportMode_ is a reference, so this reads the flag's live value while the cart
            // window is up.
            plan_.exportModeInCart = exportMode_;
            if (plan_.cartRow >= 0) {
                GuiTest::ClickRow(FindControlAs<QTableWidget>(modal, IPTCExportFileCartDialog::kIdList), plan_.cartRow);
            }
            GuiTest::ClickControl(modal,
                                  plan_.cartOk ? IPTCExportFileCartDialog::kIdOk : IPTCExportFileCartDialog::kIdCancel);
        } else if (qobject_cast<IPTCExportDialog*>(modal)) {
            plan_.seen << QStringLiteral("drives");
            plan_.driveExportEnabled = ExportButton(modal)->isEnabled();
            // The index is set only when the list has that many entries. With an empty list the
            // current entry stays as it is.
            if (DriveList(modal)->count() > plan_.driveIndex) DriveList(modal)->setCurrentIndex(plan_.driveIndex);
            // A click on a disabled Export does nothing and would leave the window open, as
            // noDriveLeavesOnlyCancel shows. Cancel is used instead so the command can go on.
            const bool exportable = plan_.driveExport && plan_.driveExportEnabled;
            GuiTest::ClickControl(modal, exportable ? IPTCExportDialog::kExportButtonId : IPTCExportDialog::kCancelId);
        } else {
            // Any other modal window is recorded by its class name and closed. An unexpected
            // window then shows up in seen and fails the comparisons instead of blocking the run.
            plan_.seen << modal->metaObject()->className();
            modal->close();
        }
    }

    UserPlan& plan_;
    const bool& exportMode_;
    QTimer timer_;
    // Addresses of the modal windows already played, so each is handled once.
    QSet<QWidget*> handled_;
};

}  // namespace

// Each test slot gets a fresh scope, temporary machine and drive set from init, and cleanup tears
// them down.
class TestExportWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutFollowsTheTemplate_data();
    void layoutFollowsTheTemplate();
    void drivesAreListedInScanOrder();
    void drivesWithTheSameLabelKeepTheirRoots_data();
    void drivesWithTheSameLabelKeepTheirRoots();
    void noDriveLeavesOnlyCancel();
    void listFollowsTheMountTable();
    void buttons_data();
    void buttons();

    void commandPaths_data();
    void commandPaths();
    void exportWritesTheCartToTheChosenCard();
    void undeletableCameraFolderEndsWithUnableToExport();
    void driveWindowCreatesNothingOnAPulledCard();
    void cardPulledBeforeTheExportGetsNothing();
    void driveWindowSaysWhatTheCardHolds();
    void emptyCartAsksBeforeEmptyingTheCard_data();
    void emptyCartAsksBeforeEmptyingTheCard();

private:
    // Runs the Export command once with the script answering its windows, then leaves the outcome
    // in plan, lastCartRow_ and exportMode_.
    void RunCommand(bool unsaved, UserPlan& plan);

    // Created in init and reset in cleanup before machine_, so it ends while the temporary folders
    // still exist.
    std::unique_ptr<GuiTest::Scope> scope_;
    // Temporary folder that holds the mount points "a/" and "b/"; it is removed in cleanup.
    std::unique_ptr<QTemporaryDir> machine_;
    // The drive set the windows and the command query; some tests empty or replace it before
    // running.
    FakeDrives drives_;
    // Mount points end in a slash, the same form the drive list stores as item data.
    QString cardA_;
    QString cardB_;
    // Handed to the command on each run and read back after. commandPaths expects 9 once the cart
    // window has shown with row 9 clicked, and 4 otherwise.
    int lastCartRow_ = 0;
    // Handed to the command and watched by the script; every test that checks it expects false
    // after the command returns.
    bool exportMode_ = false;
};

void TestExportWindow::init() {
    scope_ = std::make_unique<GuiTest::Scope>();
    machine_ = std::make_unique<QTemporaryDir>();
    QVERIFY(machine_->isValid());
    // Mount points sort opposite to their labels, so the list order shows which one rules.
    cardA_ = machine_->filePath(QStringLiteral("a")) + QLatin1Char('/');
    cardB_ = machine_->filePath(QStringLiteral("b")) + QLatin1Char('/');
    QVERIFY(QDir().mkpath(cardA_) && QDir().mkpath(cardB_));
    drives_ = FakeDrives();
    // B is added before A, and the labels sort opposite to the mount points. The expected list,
    // ZED (a) before ANN (b), then matches neither the order of the Add calls nor label order,
    // only the mount points' own order.
    drives_.Add(cardB_, QStringLiteral("ANN (") + cardB_.chopped(1) + QLatin1Char(')'));
    drives_.Add(cardA_, QStringLiteral("ZED (") + cardA_.chopped(1) + QLatin1Char(')'));
    // The starting row the command is given; commandPaths compares the value after the run against
    // 4 or 9.
    lastCartRow_ = 4;
    exportMode_ = false;
}

void TestExportWindow::cleanup() {
    // Hooks that single tests install are cleared here so they cannot reach the next test.
    StepHook::SetForTesting({});
    PosixFile::SetDeletionRefusedForTesting({});
    scope_.reset();
    machine_.reset();
}

// Each row gives a control's id, its rectangle in dialog units and its text.
void TestExportWindow::layoutFollowsTheTemplate_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<QString>("text");
    QTest::newRow("note") << int(IPTCExportDialog::kNoteId) << QRect(7, 20, 167, 24)
                          << "Note:\nOnly memory cards formatted on the camera can be exported to.";
    QTest::newRow("Export") << int(IPTCExportDialog::kExportButtonId) << QRect(71, 78, 50, 14) << "Export";
    QTest::newRow("Cancel") << int(IPTCExportDialog::kCancelId) << QRect(125, 78, 50, 14) << "Cancel";
}

// Every row also checks the title and the 181 by 99 unit size. Dialog units are turned into pixels
// through DialogUnits, so the test holds at any font size.
void TestExportWindow::layoutFollowsTheTemplate() {
    QFETCH(int, id);
    QFETCH(QRect, dlu);
    QFETCH(QString, text);
    IPTCExportDialog window(nullptr, &drives_);
    const DialogUnits units;
    QCOMPARE(window.windowTitle(), QStringLiteral("Captoria"));
    QCOMPARE(window.size(), units.Size(181, 99));

    QWidget* control = FindControl(&window, id);
    QVERIFY(control);
    QCOMPARE(control->geometry(), units.Rect(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);

    // The prompt has no id; the drop-down starts where the layout puts it.
    const QList<QLabel*> labels = window.findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
        return label->text() == QLatin1String("Select a drive to export to.") &&
               label->geometry() == units.Rect(7, 7, 167, 8);
    }));
    // Only the drop-down's top-left corner and width are compared; its 30-unit height is not.
    QCOMPARE(DriveList(&window)->geometry().topLeft(), units.Rect(7, 51, 167, 30).topLeft());
    QCOMPARE(DriveList(&window)->width(), units.Rect(7, 51, 167, 30).width());
}

void TestExportWindow::drivesAreListedInScanOrder() {
    IPTCExportDialog window(nullptr, &drives_);
    QComboBox* list = DriveList(&window);
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->itemText(0), QStringLiteral("ZED (") + cardA_.chopped(1) + QLatin1Char(')'));
    QCOMPARE(list->itemText(1), QStringLiteral("ANN (") + cardB_.chopped(1) + QLatin1Char(')'));
    QCOMPARE(list->currentIndex(), 0);
    QVERIFY(ExportButton(&window)->isEnabled());
    // The item data keeps each mount point with its trailing slash, whatever the label says.
    QCOMPARE(list->itemData(0).toString(), cardA_);
    QCOMPARE(list->itemData(1).toString(), cardB_);
    // No destination exists before Export is clicked; buttons shows it becomes the camera folder.
    QVERIFY(window.DestinationPath().isEmpty());
}

void TestExportWindow::drivesWithTheSameLabelKeepTheirRoots_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("chosen");  // "a" or "b"
    QTest::newRow("first of the two") << 0 << "a";
    QTest::newRow("second of the two") << 1 << "b";
}

void TestExportWindow::drivesWithTheSameLabelKeepTheirRoots() {
    QFETCH(int, choice);
    QFETCH(QString, chosen);
    // Two cards formatted in cameras of one make carry the same label.
    drives_ = FakeDrives();
    // Adding B before A again shows that the list order follows the mount points even when the
    // labels are equal.
    drives_.Add(cardB_, QStringLiteral("EOS_DIGITAL"));
    drives_.Add(cardA_, QStringLiteral("EOS_DIGITAL"));
    {
        IPTCExportDialog window(nullptr, &drives_);
        QComboBox* list = DriveList(&window);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("EOS_DIGITAL"));
        QCOMPARE(list->itemText(1), QStringLiteral("EOS_DIGITAL"));
        QCOMPARE(list->itemData(0).toString(), cardA_);
        QCOMPARE(list->itemData(1).toString(), cardB_);
    }

    // A preset in slot 3 goes to the card as IPTC_003.xmp, named after its slot number.
    WriteFile(CartStore::SlotFolderPath(3) + QStringLiteral("/three.xmp"), MinimalPreset("three"));
    UserPlan plan;
    plan.driveIndex = choice;
    RunCommand(false, plan);
    QCOMPARE(plan.seen, (QStringList{QStringLiteral("cart"), QStringLiteral("drives")}));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, Messages::kExportCompleted);
    const QString card = chosen == QLatin1String("a") ? cardA_ : cardB_;
    const QString other = chosen == QLatin1String("a") ? cardB_ : cardA_;
    QCOMPARE(Entries(CardExport::CameraFolderOf(card)), QStringList{QStringLiteral("IPTC_003.xmp")});
    // The card not chosen stays empty: not even a camera folder is made on it.
    QCOMPARE(Entries(other), QStringList{});
}

void TestExportWindow::noDriveLeavesOnlyCancel() {
    FakeDrives none;
    IPTCExportDialog window(nullptr, &none);
    // With no drive the list is empty and Export starts disabled.
    QCOMPARE(DriveList(&window)->count(), 0);
    QVERIFY(!ExportButton(&window)->isEnabled());
    const GuiTest::ModalRun run = GuiTest::RunModal(window, [](QDialog& shown) {
        QTest::mouseClick(ExportButton(&shown), Qt::LeftButton);  // disabled: nothing happens
        QVERIFY(shown.isVisible());
        GuiTest::ClickControl(&shown, IPTCExportDialog::kCancelId);
    });
    QCOMPARE(run.result, int(QDialog::Rejected));
    QVERIFY(!run.leftOpen);
    // A cancelled window leaves no destination.
    QVERIFY(window.DestinationPath().isEmpty());
}

void TestExportWindow::listFollowsTheMountTable() {
    // The window watches the table its queries name; a change there scans the drives again.
    QTemporaryDir tables;
    const QString table = tables.filePath(QStringLiteral("mountinfo"));
    // Only the table's content matters here; each rewrite with a different line count is a change
    // the window can see.
    WriteFile(table, "first\n");
    FakeDrives drives;
    drives.SetMountTable(table);
    IPTCExportDialog window(nullptr, &drives);
    QComboBox* list = DriveList(&window);
    QCOMPARE(list->count(), 0);
    QCOMPARE(list->placeholderText(), QStringLiteral("No memory card found"));
    QCOMPARE(list->currentText(), QString());

    drives.Add(cardA_, QStringLiteral("CARD_A"));
    WriteFile(table, "first\nsecond\n");
    // QTRY_COMPARE keeps the event loop running until the rescan has updated the list, up to its
    // timeout.
    QTRY_COMPARE(list->count(), 1);
    QVERIFY(ExportButton(&window)->isEnabled());

    // The chosen card stays chosen when another one comes.
    drives.Add(cardB_, QStringLiteral("CARD_B"));
    // A is removed and added again, so it now follows B in the drive set, yet it must stay the
    // chosen entry.
    drives.Remove(cardA_);
    drives.Add(cardA_, QStringLiteral("CARD_A"));
    // The table is removed and made again rather than rewritten, so this rescan follows a replaced
    // file, not just an edited one.
    QVERIFY(QFile::remove(table));
    WriteFile(table, "first\nsecond\nthird\n");
    QTRY_COMPARE(list->count(), 2);
    QCOMPARE(list->currentData().toString(), cardA_);

    drives.Remove(cardA_);
    drives.Remove(cardB_);
    // Back to one line with no drives: the rescan empties the list and Export is disabled again.
    WriteFile(table, "first\n");
    QTRY_COMPARE(list->count(), 0);
    QVERIFY(!ExportButton(&window)->isEnabled());
}

// The button to click, the entry to choose first, the expected dialog result, and which card
// should get a camera folder.
void TestExportWindow::buttons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("created");  // "a", "b" or "" for no card
    QTest::newRow("Export on the first drive")
        << int(IPTCExportDialog::kExportButtonId) << 0 << int(QDialog::Accepted) << "a";
    QTest::newRow("Export on the second drive")
        << int(IPTCExportDialog::kExportButtonId) << 1 << int(QDialog::Accepted) << "b";
    // Cancel is tried with the second entry chosen, so a choice made before Cancel still creates
    // nothing.
    QTest::newRow("Cancel") << int(IPTCExportDialog::kCancelId) << 1 << int(QDialog::Rejected) << "";
}

void TestExportWindow::buttons() {
    QFETCH(int, button);
    QFETCH(int, choice);
    QFETCH(QString, created);
    IPTCExportDialog window(nullptr, &drives_);
    const GuiTest::ModalRun run = GuiTest::RunModal(window, [&](QDialog& shown) {
        DriveList(&shown)->setCurrentIndex(choice);
        GuiTest::ClickControl(&shown, button);
    });
    QTEST(run.result, "result");
    QVERIFY(!run.leftOpen);

    // Turns "a", "b" or "" into the matching mount point, or into an empty string for Cancel.
    const QString card = created == QLatin1String("a") ? cardA_ : created == QLatin1String("b") ? cardB_ : QString();
    QCOMPARE(window.DestinationPath(), card.isEmpty() ? QString() : CardExport::CameraFolderOf(card));
    // Only the chosen card gets the camera folder, every level of it.
    QCOMPARE(QFileInfo(CardExport::CameraFolderOf(cardA_)).isDir(), card == cardA_);
    QCOMPARE(QFileInfo(CardExport::CameraFolderOf(cardB_)).isDir(), card == cardB_);
    // On Cancel neither mount point gets any entry at all.
    if (card.isEmpty()) {
        QCOMPARE(Entries(cardA_), QStringList{});
        QCOMPARE(Entries(cardB_), QStringList{});
    }
}

// The script is built first so its timer is running when OnExport opens its first modal window. It
// is destroyed when this returns, which stops the timer.
void TestExportWindow::RunCommand(bool unsaved, UserPlan& plan) {
    WindowScript script(plan, exportMode_);
    ExportCommand::OnExport(nullptr, {unsaved, QString(), lastCartRow_, exportMode_}, &drives_);
}

// Each row walks one path through the command: the question, the cart window, the drive window and
// the final message.
void TestExportWindow::commandPaths_data() {
    QTest::addColumn<bool>("unsaved");
    QTest::addColumn<int>("question");  // answer to the unsaved-edits question, if asked
    QTest::addColumn<bool>("cartOk");
    QTest::addColumn<bool>("driveExport");
    QTest::addColumn<bool>("withDrives");
    QTest::addColumn<QStringList>("windows");
    QTest::addColumn<int>("lastCartRow");  // the plan clicks row 9; the rows starts at 4
    QTest::addColumn<QString>("message");  // last message shown; empty for none

    const QStringList both{QStringLiteral("cart"), QStringLiteral("drives")};
    const QString completed = Messages::kExportCompleted;
    // Answering No ends the command before any window opens. The only message is the question
    // itself, and lastCartRow_ stays 4.
    QTest::newRow("No to the question") << true << int(Answer::No) << true << true << true << QStringList{} << 4
                                        << Messages::kExportUnsaved;
    QTest::newRow("Yes, then cart cancelled")
        << true << int(Answer::Yes) << false << true << true << QStringList{"cart"} << 9 << Messages::kExportUnsaved;
    // Cancel in the drive window ends the command without a message, yet the row clicked in the
    // cart window is kept.
    QTest::newRow("drive window cancelled") << false << 0 << true << false << true << both << 9 << QString();
    // With no drive, Export is disabled, so the script cancels and no message follows.
    QTest::newRow("no drive") << false << 0 << true << true << false << both << 9 << QString();
    QTest::newRow("saved preset, exported") << false << 0 << true << true << true << both << 9 << completed;
    QTest::newRow("Yes, then exported") << true << int(Answer::Yes) << true << true << true << both << 9 << completed;
}

void TestExportWindow::commandPaths() {
    QFETCH(bool, unsaved);
    QFETCH(int, question);
    QFETCH(bool, withDrives);
    QFETCH(QString, message);
    QFETCH(bool, cartOk);
    QFETCH(bool, driveExport);
    // Emptying the drive set gives the drive window nothing to list.
    if (!withDrives) drives_ = FakeDrives();
    // The slot 1 preset reaches card A, the first entry, as IPTC_001.xmp when the export
    // completes.
    WriteFile(CartStore::SlotFolderPath(1) + QStringLiteral("/one.xmp"), MinimalPreset("one"));

    UserPlan plan;
    plan.cartRow = 9;
    plan.cartOk = cartOk;
    plan.driveExport = driveExport;
    // An answer is queued only when the unsaved-edits question is expected.
    if (unsaved) MessageBox::setNextAnswer(Answer(question));
    RunCommand(unsaved, plan);

    QTEST(plan.seen, "windows");
    QTEST(lastCartRow_, "lastCartRow");
    QVERIFY(!exportMode_);
    if (!plan.seen.isEmpty()) QVERIFY2(plan.exportModeInCart, "the cart window runs in export mode");
    // With both windows shown, Export was enabled exactly when drives existed.
    if (plan.seen.size() == 2) QCOMPARE(plan.driveExportEnabled, withDrives);

    const QList<MessageBox::Shown>& shown = MessageBox::shown();
    if (unsaved) {
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.first().text, Messages::kExportUnsaved);
        QCOMPARE(shown.first().icon, Icon::Warning);
        QCOMPARE(shown.first().buttons, MessageBox::Buttons::YesNo);
        QCOMPARE(shown.first().defaultButton, Answer::No);
    }
    QCOMPARE(shown.isEmpty() ? QString() : shown.last().text, message);
    // Messages are the question, when asked, plus the completion notice. For example, "Yes, then
    // exported" gives 1 + 1 = 2. "Yes, then cart cancelled" gives 1 + 0 = 1, and that one message,
    // the question, is also the last.
    QCOMPARE(shown.size(), int(unsaved) + int(message == Messages::kExportCompleted));

    const bool exported = message == Messages::kExportCompleted;
    QCOMPARE(Entries(CardExport::CameraFolderOf(cardA_)),
             exported ? QStringList{QStringLiteral("IPTC_001.xmp")} : QStringList{});
    if (exported) QCOMPARE(shown.last().icon, Icon::Information);
}

void TestExportWindow::exportWritesTheCartToTheChosenCard() {
    WriteFile(CartStore::SlotFolderPath(2) + QStringLiteral("/two.xmp"), MinimalPreset("two"));
    WriteFile(CartStore::SlotFolderPath(5) + QStringLiteral("/five.xmp"), MinimalPreset("five"));
    // An old file on card B must be gone after the export, so the export replaces the camera
    // folder's contents rather than adding to them.
    WriteFile(CardExport::CameraFolderOf(cardB_) + QStringLiteral("IPTC_011.xmp"), MinimalPreset("old"));

    UserPlan plan;
    plan.driveIndex = 1;
    // Slots 2 and 5 land on card B as IPTC_002.xmp and IPTC_005.xmp, and card A gets nothing.
    RunCommand(false, plan);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("Exporting completed."));
    QCOMPARE(Entries(CardExport::CameraFolderOf(cardB_)),
             (QStringList{QStringLiteral("IPTC_002.xmp"), QStringLiteral("IPTC_005.xmp")}));
    QCOMPARE(Entries(cardA_), QStringList{});
    // plan.cartRow is -1, so the command's row stays at its starting 4.
    QCOMPARE(lastCartRow_, 4);

    // A damaged slot ends the next export with its message, naming the slot twice.
    WriteFile(CartStore::SlotFolderPath(7) + QStringLiteral("/seven.xmp"), "not a preset");
    // Cleared so the second run's messages are counted from zero.
    MessageBox::clearTestState();
    UserPlan again;
    again.driveIndex = 1;
    RunCommand(false, again);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().icon, Icon::Error);
    QCOMPARE(MessageBox::shown().first().text,
             QStringLiteral("Unable to export. Preset file in cart \" No: [07] \" is corrupted. Please copy the preset "
                            "file to cart \" No: [07] \" again."));
    // The failed export leaves the files from the first export in place.
    QCOMPARE(Entries(CardExport::CameraFolderOf(cardB_)),
             (QStringList{QStringLiteral("IPTC_002.xmp"), QStringLiteral("IPTC_005.xmp")}));
}

void TestExportWindow::undeletableCameraFolderEndsWithUnableToExport() {
    WriteFile(CartStore::SlotFolderPath(1) + QStringLiteral("/one.xmp"), MinimalPreset("one"));
    const QString held = CardExport::CameraFolderOf(cardA_) + QStringLiteral("held.xmp");
    WriteFile(held, "in use");
    // Refusing to delete the one held file makes the export unable to empty the camera folder.
    PosixFile::SetDeletionRefusedForTesting([held](const QString& path) { return path == held; });

    UserPlan plan;
    RunCommand(false, plan);
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("Unable to export."));
    QCOMPARE(MessageBox::shown().first().icon, Icon::Error);
    // Only the held file is left: the slot 1 preset was not written next to it.
    QCOMPARE(Entries(CardExport::CameraFolderOf(cardA_)), QStringList{QStringLiteral("held.xmp")});
    // The export-mode flag is cleared even when the export fails.
    QVERIFY(!exportMode_);
}

void TestExportWindow::driveWindowCreatesNothingOnAPulledCard() {
    IPTCExportDialog window(nullptr, &drives_);
    // Only the drive set forgets the card; its folder stays on disk.
    drives_.Remove(cardA_);  // pulled while the window is open; its list still offers it
    const GuiTest::ModalRun run = GuiTest::RunModal(window, [](QDialog& shown) {
        DriveList(&shown)->setCurrentIndex(0);
        GuiTest::ClickControl(&shown, IPTCExportDialog::kExportButtonId);
    });
    QCOMPARE(run.result, int(QDialog::Accepted));
    // The window still reports the chosen root, but it made nothing under it.
    QCOMPARE(window.DriveRoot(), cardA_);
    QCOMPARE(Entries(cardA_), QStringList{});
}

void TestExportWindow::cardPulledBeforeTheExportGetsNothing() {
    WriteFile(CartStore::SlotFolderPath(1) + QStringLiteral("/one.xmp"), MinimalPreset("one"));
    // Once the drive window has closed, the card is pulled; its mount point stays behind, empty.
    const QString pulled = machine_->filePath(QStringLiteral("pulled"));
    // The hook fires at the named step "card.opened". It moves the card's folder away and leaves
    // an empty mount point, as a pulled card would.
    StepHook::SetForTesting([this, pulled](const char* step) {
        if (QByteArray(step) != "card.opened") return;
        QVERIFY(QDir().rename(cardA_, pulled));
        QVERIFY(QDir().mkpath(cardA_));
        drives_.Remove(cardA_);
    });

    UserPlan plan;
    RunCommand(false, plan);
    QCOMPARE(plan.seen, (QStringList{QStringLiteral("cart"), QStringLiteral("drives")}));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("Unable to export."));
    QCOMPARE(MessageBox::shown().first().icon, Icon::Error);
    QCOMPARE(Entries(cardA_), QStringList{});
    // Nothing is written either at the empty mount point or into the folder that was moved away.
    QVERIFY(!QFileInfo::exists(CardExport::CameraFolderOf(pulled) + CardExport::CardFileName(1)));
}

// The line under the drive list counts the presets in the chosen card's camera folder, and only
// them: no other file, no folder, no link, nothing outside the camera folder.
void TestExportWindow::driveWindowSaysWhatTheCardHolds() {
    // Seven entries sit under card A, but only three count: IPTC_001, IPTC_002 and mine.XMP. The
    // extension match ignores case, and the name need not follow the IPTC_ pattern.
    const QString cameraA = CardExport::CameraFolderOf(cardA_);
    for (const char* name : {"IPTC_001.xmp", "IPTC_002.xmp", "mine.XMP"}) WriteFile(cameraA + name, "p");
    WriteFile(cameraA + QStringLiteral("notes.txt"), "n");
    QVERIFY(QDir().mkpath(cameraA + QStringLiteral("folder.xmp")));
    QVERIFY(QFile::link(cameraA + QStringLiteral("IPTC_001.xmp"), cameraA + QStringLiteral("link.xmp")));
    // A preset outside the camera folder, elsewhere on the same card, must not be counted.
    WriteFile(cardA_ + QStringLiteral("PRIVATE/QUVO/outside.xmp"), "o");
    const QString cameraB = CardExport::CameraFolderOf(cardB_);
    WriteFile(cameraB + QStringLiteral("IPTC_020.xmp"), "p");

    QTemporaryDir tables;
    const QString table = tables.filePath(QStringLiteral("mountinfo"));
    WriteFile(table, "first\n");
    FakeDrives drives;
    drives.SetMountTable(table);
    drives.Add(cardA_, QStringLiteral("CARD_A"));
    drives.Add(cardB_, QStringLiteral("CARD_B"));

    IPTCExportDialog window(nullptr, &drives);
    // The window is shown so that the count label's visibility can be checked.
    window.show();
    auto* count = FindControlAs<QLabel>(&window, IPTCExportDialog::kCardCountId);
    QVERIFY(count);
    QVERIFY(count->isVisible());
    QCOMPARE(DriveList(&window)->currentData().toString(), cardA_);
    QCOMPARE(count->text(), QStringLiteral("The card holds 3 presets."));
    DriveList(&window)->setCurrentIndex(1);
    // One preset on card B gives the singular wording.
    QCOMPARE(count->text(), QStringLiteral("The card holds 1 preset."));
    // Between the drive list and the buttons, clear of both.
    QVERIFY(count->geometry().top() > DriveList(&window)->geometry().bottom());
    QVERIFY(count->geometry().bottom() < ExportButton(&window)->geometry().top());

    // Another card in the same drive: the line follows, though the chosen drive stays the same. A
    // card without a camera folder holds none, and the window makes no folder to find that out.
    QVERIFY(QDir(cardB_ + QStringLiteral("PRIVATE")).removeRecursively());
    // A change to the table makes the window scan again; the count follows even though card B
    // stays chosen.
    WriteFile(table, "first\nsecond\n");
    QTRY_COMPARE(count->text(), QStringLiteral("The card holds no presets."));
    QCOMPARE(DriveList(&window)->currentData().toString(), cardB_);
    QCOMPARE(Entries(cardB_), QStringList{});

    drives.Remove(cardA_);
    drives.Remove(cardB_);
    WriteFile(table, "first\n");
    QTRY_COMPARE(DriveList(&window)->count(), 0);
    // With no drive left the count line is blank.
    QCOMPARE(count->text(), QString());
}

// Card A's contents before and after the export, with the question expected and the answer given
// to it.
void TestExportWindow::emptyCartAsksBeforeEmptyingTheCard_data() {
    QTest::addColumn<bool>("cartFilled");
    QTest::addColumn<int>("onCard");  // presets in card A's camera folder before the export
    QTest::addColumn<int>("answer");  // to the question, if asked
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("after");  // card A's camera folder afterwards

    const QStringList three{QStringLiteral("IPTC_001.xmp"), QStringLiteral("IPTC_002.xmp"),
                            QStringLiteral("IPTC_003.xmp")};
    QTest::newRow("three presets, Cancel") << false << 3 << int(Answer::Cancel)
                                           << "The cart is empty. The 3 presets on the card will be removed." << three;
    // Answer::None queues no answer, so the box's own default, Cancel, decides and the card keeps
    // its three presets.
    QTest::newRow("three presets, default answer")
        << false << 3 << int(Answer::None) << "The cart is empty. The 3 presets on the card will be removed." << three;
    QTest::newRow("three presets, OK") << false << 3 << int(Answer::Ok)
                                       << "The cart is empty. The 3 presets on the card will be removed."
                                       << QStringList{};
    QTest::newRow("one preset, Cancel") << false << 1 << int(Answer::Cancel)
                                        << "The cart is empty. The preset on the card will be removed."
                                        << QStringList{QStringLiteral("IPTC_001.xmp")};
    // With an empty camera folder and an empty cart there is no question, and the export goes
    // ahead.
    QTest::newRow("no preset on the card") << false << 0 << 0 << QString() << QStringList{};
    // With a filled cart there is no question, and the old presets give way to IPTC_004.xmp.
    QTest::newRow("cart filled") << true << 3 << 0 << QString() << QStringList{QStringLiteral("IPTC_004.xmp")};
}

// Exporting an empty cart empties the card's camera folder: a card that holds presets says so first,
// and Cancel, the default, leaves it untouched.
void TestExportWindow::emptyCartAsksBeforeEmptyingTheCard() {
    QFETCH(bool, cartFilled);
    QFETCH(int, onCard);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, after);
    if (cartFilled) WriteFile(CartStore::SlotFolderPath(4) + QStringLiteral("/four.xmp"), MinimalPreset("four"));
    const QString camera = CardExport::CameraFolderOf(cardA_);
    // The camera folder is made even when onCard is 0, so that row tests an empty folder rather
    // than a missing one.
    QVERIFY(QDir().mkpath(camera));
    for (int slot = 1; slot <= onCard; ++slot) WriteFile(camera + CardExport::CardFileName(slot), MinimalPreset("old"));

    UserPlan plan;  // the first drive, card A
    // Rows with no question put 0 in the answer column, and it is never used.
    if (!question.isEmpty() && Answer(answer) != Answer::None) MessageBox::setNextAnswer(Answer(answer));
    RunCommand(false, plan);
    QCOMPARE(plan.seen, (QStringList{QStringLiteral("cart"), QStringLiteral("drives")}));

    const QList<MessageBox::Shown>& shown = MessageBox::shown();
    // The export runs when no question was asked or when it was answered with OK.
    const bool exported = question.isEmpty() || Answer(answer) == Answer::Ok;
    // For example, "three presets, OK" shows 1 + 1 = 2 messages, "three presets, Cancel" shows 1 +
    // 0 = 1, and "cart filled" shows 0 + 1 = 1.
    QCOMPARE(shown.size(), int(!question.isEmpty()) + int(exported));
    if (!question.isEmpty()) {
        QCOMPARE(shown.first().text, question);
        QCOMPARE(shown.first().buttons, MessageBox::Buttons::OkCancel);
        QCOMPARE(shown.first().defaultButton, Answer::Cancel);
        QCOMPARE(shown.first().icon, Icon::Warning);
    }
    if (exported) QCOMPARE(shown.last().text, Messages::kExportCompleted);
    QCOMPARE(Entries(camera), after);
    // Card B, never chosen, stays empty in every row.
    QCOMPARE(Entries(cardB_), QStringList{});
}

// QTEST_MAIN makes the QApplication the windows need and runs each slot between init and cleanup.
QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
