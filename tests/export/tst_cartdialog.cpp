// The cart window in cart mode and export mode: its layout, the buttons that follow the
// selection, staging with Copy to Cart and Remove, OK writing and Cancel discarding.
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "cart/CartLock.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "export/IPTCExportFileCartDialog.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/MessageBox.h"

using Dialog = IPTCExportFileCartDialog;

namespace {

// Records every entry under root, hidden ones and subfolders included, as its path joined to the
// hex of its bytes. Folders and unreadable files get empty content. The list is sorted, so two
// snapshots compare equal only when no file was created, deleted or changed, whatever order the
// iterator walks in.
QStringList Snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        entries << path + QLatin1Char('=') + QString::fromLatin1(content.toHex());
    }
    entries.sort();
    return entries;
}

// Finds the cart table by its control id; Button does the same for push buttons.
QTableWidget* List(QWidget* dialog) {
    return FindControlAs<QTableWidget>(dialog, Dialog::kIdList);
}
QPushButton* Button(QWidget* dialog, int id) {
    return FindControlAs<QPushButton>(dialog, id);
}

// Calls text() on the item directly, so every cell a test reads must exist as an item. An empty
// slot or an unstaged row is expected to show an item whose text is empty.
QString Cell(QWidget* dialog, int row, int column) {
    return List(dialog)->item(row, column)->text();
}

// QVERIFY inside this helper returns only from the helper. A failed click is recorded, but the
// calling lambda goes on to its next step.
void Click(QWidget* dialog, int id) {
    QVERIFY(GuiTest::ClickControl(dialog, id));
}

}  // namespace

// Each slot with a matching _data slot runs once per row of that table. init and cleanup wrap
// every run, so each row starts from a fresh scope and a fresh preset.
class TestCartDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutFollowsTheTemplate_data();
    void layoutFollowsTheTemplate();
    void modes_data();
    void modes();
    void listShowsTheSlotsOnDisk();
    void fileNameColumnFillsTheList();
    void buttonsFollowTheSelection_data();
    void buttonsFollowTheSelection();
    void copyIntoTwoSlotsThenCancelChangesNothing();
    void okAppliesTheStagedRows();
    void okReportsAPresetThatIsGone();
    void okWhileAnotherProgramChangesTheCart();
    void copyRefusesWhatSaveWouldRefuse_data();
    void copyRefusesWhatSaveWouldRefuse();
    void stagingInOneRow_data();
    void stagingInOneRow();
    void withoutAPresetOnlyRemoveWorks();
    void selectedRowComesBack_data();
    void selectedRowComesBack();
    void timeText();
    void keyboardLeavesTheList_data();
    void keyboardLeavesTheList();

private:
    // Owns the per-test GuiTest::Scope. Tests compare snapshots of its home directory before and
    // after the dialog to prove that nothing was written.
    std::unique_ptr<GuiTest::Scope> scope_;
    // Path of the preset that init writes into the scope's home. Tests pass it to every dialog
    // they open as the file to copy.
    QString preset_;
};

// Builds a new scope for each run, then writes a minimal XMP preset into it. The preset gets a
// fixed modification time, which the staged rows' Time column and the reopened slot are compared
// against.
void TestCartDialog::init() {
    scope_ = std::make_unique<GuiTest::Scope>();
    QVERIFY(scope_->home().isValid());
    preset_ = scope_->home().filePath(QStringLiteral("Presets/Wedding.xmp"));
    WriteFile(preset_, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    QFile file(preset_);
    // setFileTime needs an open file, so the preset is opened for writing before its time is set.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(QDate(2024, 4, 5), QTime(13, 7)), QFileDevice::FileModificationTime));
}

void TestCartDialog::cleanup() {
    // Puts back the lock wait that okWhileAnotherProgramChangesTheCart shortens, so the setting
    // does not carry into later runs. Resetting the scope then drops its home.
    CartStore::SetLockWaitForTesting(-1);
    scope_.reset();
}

// Each rectangle is in dialog units. The test converts it through DialogUnits built from the
// dialog's font, so the expected pixel geometry follows whatever font the dialog uses.
void TestCartDialog::layoutFollowsTheTemplate_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<QString>("text");
    QTest::newRow("File Name") << Dialog::kIdFileNameLabel << QRect(25, 65, 130, 10) << "File Name";
    QTest::newRow("preset name") << Dialog::kIdPresetName << QRect(25, 76, 167, 12) << "Wedding.xmp";
    QTest::newRow("Copy to Cart") << Dialog::kIdCopyToCart << QRect(199, 75, 50, 14) << "Copy to Cart";
    QTest::newRow("Remove") << Dialog::kIdRemove << QRect(199, 98, 50, 14) << "Remove";
    QTest::newRow("list") << Dialog::kIdList << QRect(258, 26, 212, 110) << "";
    QTest::newRow("note") << Dialog::kIdNote << QRect(258, 142, 216, 20)
                          << "For single preset models, copy the preset file to \" No. [01:] \".";
    QTest::newRow("Cancel") << Dialog::kIdCancel << QRect(196, 163, 51, 14) << "Cancel";
    QTest::newRow("OK") << Dialog::kIdOk << QRect(420, 163, 50, 14) << "OK";
}

void TestCartDialog::layoutFollowsTheTemplate() {
    QFETCH(int, id);
    QFETCH(QRect, dlu);
    QFETCH(QString, text);

    // A dialog in cart mode with row 0 chosen at first, built without being shown; the layout is
    // checked as constructed.
    Dialog dialog(preset_, false, 0);
    const DialogUnits units(dialog.font());
    QCOMPARE(dialog.size(), units.Size(484, 187));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Captoria"));

    QWidget* control = FindControl(&dialog, id);
    QVERIFY(control);
    QCOMPARE(control->geometry(), units.Rect(dlu.x(), dlu.y(), dlu.width(), dlu.height()));
    // Only labels and push buttons have their text compared, so the list's empty text is never
    // checked.
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
    // OK is the default button, so Enter in the dialog accepts it.
    if (id == Dialog::kIdOk) QVERIFY(static_cast<QPushButton*>(control)->isDefault());
}

void TestCartDialog::modes_data() {
    QTest::addColumn<bool>("exportMode");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<QString>("presetName");
    QTest::newRow("cart") << false << "OK" << true << "Wedding.xmp";
    QTest::newRow("export") << true << "Export" << false << "";
}

// Export mode renames OK to Export, leaves Copy to Cart and Remove disabled, and shows no preset
// name. In both modes the initial row, 3 here, is the one selected row.
void TestCartDialog::modes() {
    QFETCH(bool, exportMode);
    QFETCH(QString, okText);
    QFETCH(bool, buttonsEnabled);
    QFETCH(QString, presetName);

    Dialog dialog(preset_, exportMode, 3);
    dialog.show();
    QCOMPARE(Button(&dialog, Dialog::kIdOk)->text(), okText);
    QCOMPARE(Button(&dialog, Dialog::kIdCopyToCart)->isEnabled(), buttonsEnabled);
    QCOMPARE(Button(&dialog, Dialog::kIdRemove)->isEnabled(), buttonsEnabled);
    QCOMPARE(FindControlAs<QLabel>(&dialog, Dialog::kIdPresetName)->text(), presetName);
    QCOMPARE(List(&dialog)->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(List(&dialog)->selectionModel()->selectedRows().first().row(), 3);
}

// Slot numbers start at 1 and row r shows slot r + 1. Slot 2 therefore appears in row 1 and slot
// 19 in row 18, while row 0 (slot 1) stays empty.
void TestCartDialog::listShowsTheSlotsOnDisk() {
    WriteFile(CartStore::SlotFolderPath(2) + QStringLiteral("/Studio.xmp"), "s");
    WriteFile(CartStore::SlotFolderPath(19) + QStringLiteral("/Sports.xmp"), "s");

    Dialog dialog(preset_, false, 17);
    dialog.show();
    QTableWidget* list = List(&dialog);
    // There are always 20 rows, one per slot, whether or not a slot folder exists on disk.
    QCOMPARE(list->rowCount(), 20);
    QCOMPARE(list->columnCount(), 4);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral(" "));
    QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("No."));
    QCOMPARE(list->horizontalHeaderItem(2)->text(), QStringLiteral("Time"));
    QCOMPARE(list->horizontalHeaderItem(3)->text(), QStringLiteral("FileName"));
    for (int row = 0; row < 20; ++row) {
        // Column 1 carries the slot label and column 0, the staging mark, starts empty because
        // nothing is staged yet.
        QCOMPARE(Cell(&dialog, row, 1), CartStore::SlotLabel(row + 1));
        QVERIFY(Cell(&dialog, row, 0).isEmpty());
    }
    QCOMPARE(Cell(&dialog, 1, 3), QStringLiteral("Studio.xmp"));
    // The Time cell is the slot file's modification time passed through the same TimeText the
    // dialog exposes.
    QCOMPARE(Cell(&dialog, 1, 2),
             Dialog::TimeText(QFileInfo(CartStore::SlotFolderPath(2) + QStringLiteral("/Studio.xmp")).lastModified()));
    QCOMPARE(Cell(&dialog, 18, 3), QStringLiteral("Sports.xmp"));
    QVERIFY(Cell(&dialog, 0, 3).isEmpty());

    // The initial row is scrolled into view, and the header neither sorts nor resizes.
    QVERIFY(list->viewport()->rect().intersects(list->visualRect(list->model()->index(17, 0))));
    QVERIFY(!list->horizontalHeader()->sectionsClickable());
    QCOMPARE(list->horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
    // Rows are selected whole and one at a time, which lets SelectedRow report a single number.
    QVERIFY(list->showGrid());
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
}

void TestCartDialog::fileNameColumnFillsTheList() {
    {
        Dialog dialog(preset_, false, 0);
        dialog.show();
        QTableWidget* list = List(&dialog);
        int total = 0;
        for (int column = 0; column < 4; ++column) total += list->columnWidth(column);
        // With only short names, the four columns add up exactly to the viewport width, so the
        // last column takes up the spare room and no horizontal scroll bar appears.
        QCOMPARE(total, list->viewport()->width());
        QVERIFY(!list->horizontalScrollBar()->isVisible());
    }
    // A name too long for the rest of the list widens its column, so it shows uncut.
    const QString longName = QString(90, QLatin1Char('L')) + QStringLiteral(".xmp");
    WriteFile(CartStore::SlotFolderPath(4) + QLatin1Char('/') + longName, "l");
    Dialog dialog(preset_, false, 0);
    dialog.show();
    QTableWidget* list = List(&dialog);
    QVERIFY(list->columnWidth(3) > list->fontMetrics().horizontalAdvance(longName));
}

void TestCartDialog::buttonsFollowTheSelection_data() {
    QTest::addColumn<bool>("exportMode");
    QTest::newRow("cart") << false;
    QTest::newRow("export") << true;
}

// In cart mode, Copy to Cart and Remove are enabled exactly while a row is selected. In export
// mode they stay disabled even with a selection.
void TestCartDialog::buttonsFollowTheSelection() {
    QFETCH(bool, exportMode);
    Dialog dialog(preset_, exportMode, 0);
    dialog.show();
    // Mouse clicks need a mapped window, so the test waits until the dialog is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* list = List(&dialog);
    QPushButton* copy = Button(&dialog, Dialog::kIdCopyToCart);
    QPushButton* remove = Button(&dialog, Dialog::kIdRemove);

    QVERIFY(GuiTest::ClickRow(list, 4));
    QCOMPARE(copy->isEnabled(), !exportMode);
    QCOMPARE(remove->isEnabled(), !exportMode);

    // Make room below the last row, then click there: the selection goes, and the buttons with it.
    list->resize(list->width(), list->horizontalHeader()->height() + list->verticalHeader()->length() + 60);
    // Scrolling to the top makes viewport y equal to row position. The click at the rows' total
    // length plus 20 then lands inside the extra 60 pixels, below the last row.
    list->scrollToTop();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, list->verticalHeader()->length() + 20));
    QVERIFY(list->selectionModel()->selectedRows().isEmpty());
    QVERIFY(!copy->isEnabled());
    QVERIFY(!remove->isEnabled());

    QVERIFY(GuiTest::ClickRow(list, 9));
    QCOMPARE(copy->isEnabled(), !exportMode);
    QCOMPARE(remove->isEnabled(), !exportMode);
    // SelectedRow reports the row last clicked.
    QCOMPARE(dialog.SelectedRow(), 9);
}

void TestCartDialog::copyIntoTwoSlotsThenCancelChangesNothing() {
    WriteFile(CartStore::SlotFolderPath(3) + QStringLiteral("/Old.xmp"), "old");
    // The snapshot is taken before the dialog is built, so anything the dialog writes while
    // opening would also show up as a difference.
    const QStringList before = Snapshot(scope_->home().path());

    Dialog dialog(preset_, false, 0);
    // RunModal runs the lambda while the dialog is modal. The test then checks that the lambda ran
    // (interacted), that the dialog closed (not leftOpen) and the dialog's result code.
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 0));
        Click(&window, Dialog::kIdCopyToCart);
        QVERIFY(GuiTest::ClickRow(List(&window), 2));
        Click(&window, Dialog::kIdCopyToCart);
        // Both staged rows show the mark, the preset's time and its name, though slot 3 held
        // Old.xmp. Staging changes only what the list shows.
        for (int row : {0, 2}) {
            QCOMPARE(Cell(&window, row, 0), QStringLiteral("*"));
            QCOMPARE(Cell(&window, row, 2), QStringLiteral("2024/04/05 13:07"));
            QCOMPARE(Cell(&window, row, 3), QStringLiteral("Wedding.xmp"));
        }
        Click(&window, Dialog::kIdCancel);
    });
    QVERIFY(run.interacted && !run.leftOpen);
    QCOMPARE(run.result, int(QDialog::Rejected));
    // An equal snapshot proves Cancel wrote nothing: slot 1 was not created and slot 3 still holds
    // Old.xmp.
    QCOMPARE(Snapshot(scope_->home().path()), before);

    // The next opening shows the slots as they are, unmarked.
    Dialog again(preset_, false, 0);
    QVERIFY(Cell(&again, 0, 0).isEmpty() && Cell(&again, 0, 3).isEmpty());
    QCOMPARE(Cell(&again, 2, 3), QStringLiteral("Old.xmp"));
    QVERIFY(MessageBox::shown().isEmpty());
}

// Row 0 (slot 1) gets a copy and row 1 (slot 2) a removal. Row 6 (slot 7) is empty, so Remove
// there stages nothing. Row 3 (slot 4) is never touched, so Keep.xmp must survive OK.
void TestCartDialog::okAppliesTheStagedRows() {
    WriteFile(CartStore::SlotFolderPath(2) + QStringLiteral("/Old.xmp"), "old");
    WriteFile(CartStore::SlotFolderPath(4) + QStringLiteral("/Keep.xmp"), "keep");

    Dialog dialog(preset_, false, 0);
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 0));
        Click(&window, Dialog::kIdCopyToCart);
        QVERIFY(GuiTest::ClickRow(List(&window), 1));
        Click(&window, Dialog::kIdRemove);
        QCOMPARE(Cell(&window, 1, 0), QStringLiteral("*"));
        QVERIFY(Cell(&window, 1, 3).isEmpty());
        // Remove on a row that shows nothing stages nothing.
        QVERIFY(GuiTest::ClickRow(List(&window), 6));
        Click(&window, Dialog::kIdRemove);
        QVERIFY(Cell(&window, 6, 0).isEmpty());
        Click(&window, Dialog::kIdOk);
    });
    QVERIFY(run.interacted && !run.leftOpen);
    QCOMPARE(run.result, int(QDialog::Accepted));
    // The row selected last, 6, is what SelectedRow reports after OK.
    QCOMPARE(dialog.SelectedRow(), 6);

    QFile copy(CartStore::SlotFolderPath(1) + QStringLiteral("/Wedding.xmp"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The copy in slot 1 has exactly the preset's bytes.
    QCOMPARE(copy.readAll(), QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"));
    // A staged removal deletes the slot's whole folder, not just the file inside it.
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(2)));
    QVERIFY(QFileInfo::exists(CartStore::SlotFolderPath(4) + QStringLiteral("/Keep.xmp")));
    QVERIFY(MessageBox::shown().isEmpty());

    // The reopened dialog reads slot 1 from disk. Its Time cell equals the preset's fixed time, so
    // the copy keeps the preset's modification time, and the row is unmarked.
    Dialog again(preset_, false, 0);
    QCOMPARE(Cell(&again, 0, 2), QStringLiteral("2024/04/05 13:07"));
    QVERIFY(Cell(&again, 0, 0).isEmpty());
}

// Stages copies into rows 1 and 2 (slots 2 and 3), then deletes the preset before OK. The dialog
// still closes as Accepted, and exactly one error box, owned by the dialog, reports the missing
// source.
void TestCartDialog::okReportsAPresetThatIsGone() {
    WriteFile(CartStore::SlotFolderPath(3) + QStringLiteral("/Three.xmp"), "3");
    Dialog dialog(preset_, false, 0);
    // The lambda captures this so it can delete preset_ while the dialog is open.
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [this](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 1));
        Click(&window, Dialog::kIdCopyToCart);
        QVERIFY(GuiTest::ClickRow(List(&window), 2));
        Click(&window, Dialog::kIdCopyToCart);
        QVERIFY(QFile::remove(preset_));  // deleted by other means while the window is open
        Click(&window, Dialog::kIdOk);
    });
    QCOMPARE(run.result, int(QDialog::Accepted));
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& shown = MessageBox::shown().first();
    QCOMPARE(shown.text, Messages::kCartSourceMissing);
    QCOMPARE(shown.icon, MessageBox::Icon::Error);
    QCOMPARE(shown.buttons, MessageBox::Buttons::Ok);
    QCOMPARE(shown.owner.data(), &dialog);
    // Slot 2 was emptied and got nothing; slot 3 after it was not touched.
    QVERIFY(QDir(CartStore::SlotFolderPath(2)).isEmpty());
    QVERIFY(QFileInfo::exists(CartStore::SlotFolderPath(3) + QStringLiteral("/Three.xmp")));
}

// PresetFailingSaveChecks builds preset bytes that break one save check, chosen by its flag as the
// row names say. Each row expects the message Save itself gives for that check.
void TestCartDialog::copyRefusesWhatSaveWouldRefuse_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("Preset Name not US-ASCII")
        << PresetFailingSaveChecks(true) << Messages::UsAsciiSave(QStringLiteral("Preset Name"));
    QTest::newRow("Keywords too long") << PresetFailingSaveChecks(false)
                                       << Messages::CutOff(QStringLiteral("Keywords"));
}

// A preset another program edited gets the message Save would give, and the row stays as it was.
void TestCartDialog::copyRefusesWhatSaveWouldRefuse() {
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    // Overwrites the valid preset written by init before the dialog opens.
    WriteFile(preset_, content);
    Dialog dialog(preset_, false, 0);
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 0));
        Click(&window, Dialog::kIdCopyToCart);
        // The refused copy leaves row 0 unmarked and showing no name.
        QVERIFY(Cell(&window, 0, 0).isEmpty() && Cell(&window, 0, 3).isEmpty());
        Click(&window, Dialog::kIdOk);
    });
    QCOMPARE(run.result, int(QDialog::Accepted));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, message);
    QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Error);
    // No slot folder is created for the refused row, even after OK.
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(1)));
}

void TestCartDialog::okWhileAnotherProgramChangesTheCart() {
    WriteFile(CartStore::SlotFolderPath(2) + QStringLiteral("/Old.xmp"), "old");
    // A second lock on the cart's lock path, taken without waiting, stands for another writer.
    // QLockFile releases it when the object goes out of scope at the end of the test.
    QLockFile other(CartStore::CartLockPath());  // captoria-cli or a second window in the middle of a change
    QVERIFY(other.tryLock(0));
    // Shortens the store's wait for the lock so that OK gives up quickly. cleanup sets it back
    // afterwards.
    CartStore::SetLockWaitForTesting(50);

    Dialog dialog(preset_, false, 0);
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 1));
        Click(&window, Dialog::kIdCopyToCart);
        Click(&window, Dialog::kIdOk);
    });
    // OK still accepts the dialog, but reports CartInUse in one error box owned by the dialog.
    QCOMPARE(run.result, int(QDialog::Accepted));
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& shown = MessageBox::shown().first();
    QCOMPARE(shown.text, Messages::CartInUse());
    QCOMPARE(shown.icon, MessageBox::Icon::Error);
    QCOMPARE(shown.owner.data(), &dialog);
    // Slot 2 still holds only Old.xmp, so the staged copy did not replace it.
    QCOMPARE(QDir(CartStore::SlotFolderPath(2)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Old.xmp")});
}

// Each row drives slot 4, shown as row 3, through one sequence of clicks. The later click decides
// what the row shows: copy then remove shows no name, and remove then copy shows the preset.
// Remove on an empty slot stages nothing.
void TestCartDialog::stagingInOneRow_data() {
    QTest::addColumn<bool>("occupied");   // slot 4 holds Old.xmp when the window opens
    QTest::addColumn<QString>("clicks");  // C: Copy to Cart, R: Remove, in this order
    QTest::addColumn<bool>("staged");     // the row is staged, and its mark column shows "*"
    QTest::addColumn<QString>("shownName");
    const QString wedding = QStringLiteral("Wedding.xmp");
    QTest::newRow("copy into an empty slot") << false << "C" << true << wedding;
    QTest::newRow("copy over a preset") << true << "C" << true << wedding;
    QTest::newRow("copy twice") << false << "CC" << true << wedding;
    QTest::newRow("remove a preset") << true << "R" << true << "";
    QTest::newRow("remove an empty slot") << false << "R" << false << "";
    QTest::newRow("copy, then remove") << false << "CR" << true << "";
    QTest::newRow("remove, then copy") << true << "RC" << true << wedding;
}

void TestCartDialog::stagingInOneRow() {
    QFETCH(bool, occupied);
    QFETCH(QString, clicks);
    QFETCH(bool, staged);
    QFETCH(QString, shownName);
    const QString slot = CartStore::SlotFolderPath(4);
    if (occupied) WriteFile(slot + QStringLiteral("/Old.xmp"), "old");

    Dialog dialog(preset_, false, 0);
    // Captures by reference because the lambda reads the fetched data and calls Rows() on the
    // dialog itself.
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [&](QDialog& window) {
        QVERIFY(GuiTest::ClickRow(List(&window), 3));
        for (const QChar click : clicks)
            Click(&window, click == QLatin1Char('C') ? Dialog::kIdCopyToCart : Dialog::kIdRemove);
        QCOMPARE(Cell(&window, 3, 0), staged ? QStringLiteral("*") : QString());
        QCOMPARE(Cell(&window, 3, 3), shownName);
        // A staged copy shows the preset's time, a staged removal none.
        QCOMPARE(Cell(&window, 3, 2), shownName.isEmpty() ? QString() : QStringLiteral("2024/04/05 13:07"));
        // Rows() holds the same state the cells show: the staged flag and the file name.
        QCOMPARE(dialog.Rows().at(3).staged, staged);
        QCOMPARE(dialog.Rows().at(3).fileName, shownName);
        Click(&window, Dialog::kIdOk);
    });
    QVERIFY(run.interacted && !run.leftOpen);
    QVERIFY(MessageBox::shown().isEmpty());

    // OK leaves the slot as the row showed it: the preset alone, or no folder at all.
    const QStringList expected = shownName.isEmpty() ? QStringList{} : QStringList{shownName};
    QCOMPARE(QDir(slot).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    QCOMPARE(QFileInfo::exists(slot), !shownName.isEmpty());
}

// An empty preset path stands for a preset that is not saved yet. Copy to Cart stays disabled even
// with a row selected, and its tooltip says why.
void TestCartDialog::withoutAPresetOnlyRemoveWorks() {
    WriteFile(CartStore::SlotFolderPath(1) + QStringLiteral("/One.xmp"), "1");
    Dialog dialog(QString(), false, 0);
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog& window) {
        // Copy to Cart waits for a saved preset and says so; Remove works as ever.
        QVERIFY(!Button(&window, Dialog::kIdCopyToCart)->isEnabled());
        QCOMPARE(Button(&window, Dialog::kIdCopyToCart)->toolTip(), Messages::kCopyNeedsSave);
        QVERIFY(GuiTest::ClickRow(List(&window), 4));
        QVERIFY(!Button(&window, Dialog::kIdCopyToCart)->isEnabled());
        QVERIFY(Button(&window, Dialog::kIdRemove)->isEnabled());
        // Clicking the disabled Copy to Cart stages nothing, so row 4 stays unmarked.
        Click(&window, Dialog::kIdCopyToCart);
        QVERIFY(Cell(&window, 4, 0).isEmpty());
        QVERIFY(GuiTest::ClickRow(List(&window), 0));
        Click(&window, Dialog::kIdRemove);
        QCOMPARE(Cell(&window, 0, 0), QStringLiteral("*"));
        Click(&window, Dialog::kIdOk);
    });
    QCOMPARE(run.result, int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(1)));
    // Slot 5, the row where the copy was tried, was never created.
    QVERIFY(!QFileInfo::exists(CartStore::SlotFolderPath(5)));
}

// clickRow -1 means no click. An initial row of 25 is past the 20 rows, so the selection comes
// back as 19, the last row.
void TestCartDialog::selectedRowComesBack_data() {
    QTest::addColumn<bool>("exportMode");
    QTest::addColumn<int>("initialRow");
    QTest::addColumn<int>("clickRow");  // -1: no click
    QTest::addColumn<int>("closeWith");
    QTest::addColumn<int>("expected");
    QTest::newRow("untouched, cancel") << false << 5 << -1 << int(Dialog::kIdCancel) << 5;
    QTest::newRow("selected, cancel") << false << 5 << 12 << int(Dialog::kIdCancel) << 12;
    QTest::newRow("selected, OK") << false << 0 << 19 << int(Dialog::kIdOk) << 19;
    QTest::newRow("export, selected, export") << true << 2 << 7 << int(Dialog::kIdOk) << 7;
    QTest::newRow("out of range") << false << 25 << -1 << int(Dialog::kIdCancel) << 19;
}

void TestCartDialog::selectedRowComesBack() {
    QFETCH(bool, exportMode);
    QFETCH(int, initialRow);
    QFETCH(int, clickRow);
    QFETCH(int, closeWith);
    QFETCH(int, expected);

    // With nothing staged, neither Cancel nor OK (Export in export mode) writes anything, so the
    // snapshot must stay equal.
    const QStringList before = Snapshot(scope_->home().path());
    Dialog dialog(preset_, exportMode, initialRow);
    // The dialog's result is not checked; the test looks only at SelectedRow and the files.
    GuiTest::RunModal(dialog, [&](QDialog& window) {
        if (clickRow >= 0) QVERIFY(GuiTest::ClickRow(List(&window), clickRow));
        Click(&window, closeWith);
    });
    QCOMPARE(dialog.SelectedRow(), expected);
    // Nothing staged, nothing written, in either mode.
    QCOMPARE(Snapshot(scope_->home().path()), before);
}

// The list's time: local time to the minute, the seconds cut off, not rounded.
void TestCartDialog::timeText() {
    // A time one second before the next minute keeps its minute and stays on the same day, because
    // the seconds are cut off rather than rounded.
    QCOMPARE(Dialog::TimeText(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), QStringLiteral("2024/12/31 23:59"));
    // Single-digit months, days, hours and minutes are padded to two digits.
    QCOMPARE(Dialog::TimeText(QDateTime(QDate(2001, 2, 3), QTime(4, 5))), QStringLiteral("2001/02/03 04:05"));
    // A missing file has an invalid modification time, and an invalid time gives empty text, as
    // the default-constructed QDateTime below does.
    QVERIFY(
        Dialog::TimeText(QFileInfo(scope_->home().filePath(QStringLiteral("missing.xmp"))).lastModified()).isEmpty());
    QVERIFY(Dialog::TimeText(QDateTime()).isEmpty());
}

// Tab and Shift+Tab leave the list for the buttons, so every command can be reached without a
// mouse; the arrow keys still move between the rows. A screen reader names the list by its title.
void TestCartDialog::keyboardLeavesTheList_data() {
    // walk lists the buttons reached from the list, in order. Tab goes Cancel, OK, then Copy to
    // Cart; Shift+Tab goes Remove, then Copy to Cart.
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("walk");  // the buttons Tab or Shift+Tab reaches from the list
    QTest::newRow("Tab") << int(Qt::Key_Tab) << QStringList{"Cancel", "OK", "Copy to Cart"};
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << QStringList{"Remove", "Copy to Cart"};
}

void TestCartDialog::keyboardLeavesTheList() {
    QFETCH(int, key);
    QFETCH(QStringList, walk);
    Dialog dialog(preset_, false, 2);
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [&](QDialog& window) {
        QTableWidget* list = List(&window);
        // Clicks row 2 in the file name column so the list takes focus. Down then moves the
        // selection to row 3 while the focus stays on the list.
        QVERIFY(GuiTest::ClickRow(list, 2, Dialog::kColumnFileName));
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(dialog.SelectedRow(), 3);
        QCOMPARE(QApplication::focusWidget(), list);

        // Qt reports Shift+Tab as Key_Backtab with Shift held, so the test sends both.
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        QStringList reached;
        for (int i = 0; i < walk.size(); ++i) {
            // Each key press goes to whatever widget holds focus at that moment, so the walk
            // follows the real focus chain. A stop that is not a button is recorded as text that
            // fails the comparison.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
            auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            reached << (button ? button->text() : QStringLiteral("(not a button)"));
        }
        QCOMPARE(reached, walk);
        // The button reached works from the keyboard: the preset goes into the row chosen.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(Cell(&window, 3, Dialog::kColumnFileName), QStringLiteral("Wedding.xmp"));
        Click(&window, Dialog::kIdCancel);
    });
    QVERIFY(run.interacted && !run.leftOpen);

    QTableWidget* list = List(&dialog);
    // The list's accessible name is checked both on the widget and through the interface
    // QAccessible hands to assistive tools.
    QCOMPARE(list->accessibleName(), QStringLiteral("Export-File Cart"));
    QAccessibleInterface* named = QAccessible::queryAccessibleInterface(list);
    QVERIFY(named);
    QCOMPARE(named->text(QAccessible::Name), QStringLiteral("Export-File Cart"));
}

// QTEST_MAIN creates the application and runs the private slots. The moc include that follows is
// needed because this class, which has Q_OBJECT, is declared in the .cpp file.
QTEST_MAIN(TestCartDialog)
#include "tst_cartdialog.moc"
