/*
 * Exercises the tabbed structured-entry editor (CTabViewDialog), its per-entry pages, the country
 * code picker and the form that opens them, all through simulated keys and clicks. Each test slot
 * runs inside a GuiTest::Scope that init creates and cleanup destroys; the scope also supplies the
 * home directory for saved files. Helpers in the anonymous namespace build entries keyed by
 * catalogue property index, and read back tab titles, combo items and shown questions for
 * comparison. Modal dialogs are driven in one of two ways: GuiTest::RunModal runs an editor built
 * directly, and a GuiTest::ModalWatch callback acts on the next dialog the form opens.
 */
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "form/CPropertySetDialog.h"
#include "form/CTabViewDialog.h"
#include "form/EntryTabBar.h"
#include "form/FormLayout.h"
#include "form/IPTCEditViewDialog.h"
#include "form/IPTCSelectCountryCodeDialog.h"
#include "support/GuiTestSupport.h"
#include "widgets/ControlLookup.h"
#include "widgets/MessageBox.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

using FieldId::kArtworkOrObject;
using FieldId::kCopyrightOwners;
using FieldId::kLicensors;
using FieldId::kLocationShown;

// Field ids used only here, written as raw numbers beside the named FieldId constants; Entry turns
// each into a property index before using it as a key.
constexpr int kSublocation = 0x7121;
constexpr int kShownCountryName = 0x7124;
constexpr int kShownCode = FieldId::kShownCountryCode;
constexpr int kPhoneType1 = 0x7406;
constexpr int kPhoneType2 = 0x7407;
constexpr int kOwnerName = 0x7142;

// Maps a field id to its slot in a StructuredEntry through the catalogue, so entries built here
// compare equal to what the editor collects.
int IndexOf(int fieldId) {
    return Catalogue::PropertyIndexOf(fieldId);
}

// Builds an entry from (field id, text) pairs and sets only the listed fields, so an entry with
// one pair matches only an entry that has that single member filled. A repeated id keeps the last
// text, because each pair assigns.
StructuredEntry Entry(std::initializer_list<std::pair<const int, QString>> values) {
    StructuredEntry entry;
    for (const auto& [fieldId, text] : values) entry[IndexOf(fieldId)] = text;
    return entry;
}

// Returns the line edit for a field on a page, or null when the page is null or the control is not
// a QLineEdit (a telephone-type combo, for example). Callers must therefore know the field's
// control type.
QLineEdit* Field(CPropertySetDialog* page, int id) {
    return page ? qobject_cast<QLineEdit*>(page->Layout()->Control(id)) : nullptr;
}

// Tab texts in order; tests use them to check that tabs are numbered 1 to n after adds and
// removes.
QStringList TabTitles(const CTabViewDialog& editor) {
    QStringList titles;
    for (int i = 0; i < editor.Tabs()->count(); ++i) titles.append(editor.Tabs()->tabText(i));
    return titles;
}

// Texts of the message boxes recorded by MessageBox::shown(), in order; empty when none was shown.
QStringList Questions() {
    QStringList texts;
    for (const MessageBox::Shown& shown : MessageBox::shown()) texts.append(shown.text);
    return texts;
}

// Combo item texts in order, used to show that the type lists contain no empty item.
QStringList ItemsOf(const QComboBox* choice) {
    QStringList items;
    for (int i = 0; i < choice->count(); ++i) items.append(choice->itemText(i));
    return items;
}

}  // namespace

// Qt Test driver: each private slot is one test, and each *_data slot supplies the rows for the
// slot of the same name without the suffix.
class TestEntryEditor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyListOpensWithOneTabAndOkChangesNothing();
    void typingAndOkStoresOneEntry();
    void emptiedTabDisappears();
    void removeAsksForLoadedOrEditedTabs_data();
    void removeAsksForLoadedOrEditedTabs();
    void removeRenumbersTabs();
    void addStopsAtTen_data();
    void addStopsAtTen();
    void cancelAndEscape_data();
    void cancelAndEscape();
    void enterNeverCloses();
    void countryCodeTypingRule();
    void dateTypingRule();
    void telephoneTypes();
    void unmatchedTypeIsKept();
    void pageLayout();
    void everyFieldShowsOverAShortWindow_data();
    void everyFieldShowsOverAShortWindow();
    void tabLook();
    void keyboardAndNames();
    void tabKeysWhereverTheFocusIs_data();
    void tabKeysWhereverTheFocusIs();

    void picker_data();
    void picker();
    void pickerFromFormAndPage();

    void otherProgramsEntriesSurviveEditing();

private:
    // Owns the GUI test scope for the running test; cleanup resets it before the next test's init
    // creates a new one.
    std::unique_ptr<GuiTest::Scope> scope_;
};

void TestEntryEditor::init() {
    scope_ = std::make_unique<GuiTest::Scope>();
}

void TestEntryEditor::cleanup() {
    scope_.reset();
}

// ---- Opening, OK, Collect --------------------------------------------------------------------------

void TestEntryEditor::emptyListOpensWithOneTabAndOkChangesNothing() {
    EntryList list;
    // A list with no entries still opens with one unloaded tab titled 1, and Add is enabled.
    CTabViewDialog editor(nullptr, kLocationShown, list);
    QCOMPARE(TabTitles(editor), QStringList{QStringLiteral("1")});
    QVERIFY(!editor.Page(0)->IsLoaded());
    QVERIFY(FindControl(&editor, CTabViewDialog::kAddId)->isEnabled());
    QCOMPARE(editor.windowTitle(), QStringLiteral("Captoria"));

    // Runs the editor modally; the callback checks that focus starts in the first field, then
    // presses control id 1, the OK button.
    const GuiTest::ModalRun run = GuiTest::RunModal(editor, [](QDialog& dialog) {
        auto& shown = static_cast<CTabViewDialog&>(dialog);
        QCOMPARE(QApplication::focusWidget(), Field(shown.CurrentPage(), kSublocation));
        GuiTest::ClickControl(&dialog, 1);
    });
    QCOMPARE(run.result, int(QDialog::Accepted));
    // Accepting an untouched page leaves the list empty, reports no change and raises no question.
    QVERIFY(!editor.IsModified());
    QVERIFY(list.isEmpty());
    QVERIFY(MessageBox::shown().isEmpty());

    // Through the form: the list stays and nothing reports a change.
    IPTCEditViewDialog form;
    form.SetUp();
    QSignalSpy modified(&form, &IPTCEditViewDialog::Modified);
    // The watch clicks OK on the next modal dialog; clicking the form's control that carries the
    // kind's id opens the editor.
    GuiTest::ModalWatch ok([](QWidget* modal) { GuiTest::ClickControl(modal, 1); });
    QVERIFY(GuiTest::ClickControl(&form, kLocationShown));
    QVERIFY(ok.ran());
    // No Modified signal is emitted, because the editor reported no change.
    QCOMPARE(modified.count(), 0);
    QVERIFY(form.Entries(kLocationShown).isEmpty());
}

void TestEntryEditor::typingAndOkStoresOneEntry() {
    IPTCEditViewDialog form;
    form.SetUp();
    QSignalSpy modified(&form, &IPTCEditViewDialog::Modified);
    // Types into the owner-name field of the single fresh tab and accepts. The form must then emit
    // Modified once and store exactly one entry holding only that member.
    GuiTest::ModalWatch type([](QWidget* modal) {
        auto* editor = qobject_cast<CTabViewDialog*>(modal);
        QVERIFY(editor);
        QTest::keyClicks(Field(editor->CurrentPage(), kOwnerName), QStringLiteral("Ann"));
        GuiTest::ClickControl(modal, 1);
    });
    QVERIFY(form.EditEntries(kCopyrightOwners));
    QVERIFY(type.ran());
    QCOMPARE(modified.count(), 1);
    QCOMPARE(form.Entries(kCopyrightOwners), EntryList{Entry({{kOwnerName, QStringLiteral("Ann")}})});
}

void TestEntryEditor::emptiedTabDisappears() {
    // The second entry is keyed by a raw field id; it becomes tab 2.
    EntryList list{Entry({{kSublocation, QStringLiteral("Harbour")}}), Entry({{0x7122, QStringLiteral("Oslo")}})};
    CTabViewDialog editor(nullptr, kLocationShown, list);
    QCOMPARE(TabTitles(editor), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(Field(editor.Page(0), kSublocation)->text(), QStringLiteral("Harbour"));
    // Loading text does not count as an edit (EditCount stays 0), but it marks the page as loaded.
    QCOMPARE(editor.Page(0)->EditCount(), 0);
    QVERIFY(editor.Page(0)->IsLoaded());

    // Clearing the only filled member of tab 1 leaves an empty page. Accept drops that page
    // instead of storing an empty entry, so the list shrinks to the second entry and the editor
    // reports a change.
    Field(editor.Page(0), kSublocation)->clear();
    editor.accept();
    QVERIFY(editor.IsModified());
    QCOMPARE(list, EntryList{Entry({{0x7122, QStringLiteral("Oslo")}})});
}

// Removing a fresh tab asks nothing. A tab that is loaded or has typed text asks first, and only
// Cancel on that question keeps the tab.
void TestEntryEditor::removeAsksForLoadedOrEditedTabs_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("removed");
    QTest::newRow("fresh tab: no question") << false << false << MessageBox::Answer::Ok << false << true;
    QTest::newRow("edited tab, OK") << false << true << MessageBox::Answer::Ok << true << true;
    QTest::newRow("loaded tab, OK") << true << false << MessageBox::Answer::Ok << true << true;
    QTest::newRow("loaded tab, Cancel") << true << false << MessageBox::Answer::Cancel << true << false;
}

void TestEntryEditor::removeAsksForLoadedOrEditedTabs() {
    QFETCH(bool, loaded);
    QFETCH(bool, edited);
    QFETCH(MessageBox::Answer, answer);
    QFETCH(bool, asks);
    QFETCH(bool, removed);
    EntryList list;
    // A loaded row starts the editor with one stored entry; otherwise the editor opens its single
    // fresh tab.
    if (loaded) list.append(Entry({{kOwnerName, QStringLiteral("Ann")}}));
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    CPropertySetDialog* only = editor.Page(0);
    if (edited) QTest::keyClicks(Field(only, kOwnerName), QStringLiteral("Bo"));
    // Sets the answer the next question receives, so the removal proceeds without a person.
    MessageBox::setNextAnswer(answer);

    QVERIFY(GuiTest::ClickControl(&editor, CTabViewDialog::kRemoveId));
    QCOMPARE(MessageBox::shown().size(), asks ? 1 : 0);
    if (asks) {
        const MessageBox::Shown& question = MessageBox::shown().first();
        QCOMPARE(question.text, QStringLiteral("Do you want to remove the tab?"));
        QCOMPARE(question.caption, QStringLiteral("Captoria"));
        QCOMPARE(question.icon, MessageBox::Icon::Warning);
        QCOMPARE(question.buttons, MessageBox::Buttons::OkCancel);
        // Enter keeps the entry.
        QCOMPARE(question.defaultButton, MessageBox::Answer::Cancel);
    }
    // Modified only when a question was asked and the tab went; removing a fresh tab changes
    // nothing that is stored.
    QCOMPARE(editor.IsModified(), asks && removed);
    // Removing the only tab makes a new, empty tab 1 at once.
    QCOMPARE(TabTitles(editor), QStringList{QStringLiteral("1")});
    // The page pointer changes only when the old page was removed and a new one replaced it.
    QCOMPARE(editor.Page(0) != only, removed);
    if (removed) {
        QVERIFY(!editor.Page(0)->IsLoaded());
        QVERIFY(Field(editor.Page(0), kOwnerName)->text().isEmpty());
    }
}

void TestEntryEditor::removeRenumbersTabs() {
    EntryList list{Entry({{kOwnerName, QStringLiteral("A")}}), Entry({{kOwnerName, QStringLiteral("B")}}),
                   Entry({{kOwnerName, QStringLiteral("C")}})};
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    // Showing tab 2 makes its page the visible one and hides tab 1's page.
    editor.Tabs()->setCurrentIndex(1);
    QVERIFY(editor.CurrentPage()->isVisibleTo(&editor));
    QVERIFY(!editor.Page(0)->isVisibleTo(&editor));
    MessageBox::setNextAnswer(MessageBox::Answer::Ok);
    // Removing the middle tab renumbers the rest as 1 and 2 and selects the first tab, whose owner
    // is A. Accept then stores A and C in that order.
    editor.RemoveTab();
    QCOMPARE(TabTitles(editor), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(editor.Tabs()->currentIndex(), 0);
    QCOMPARE(Field(editor.CurrentPage(), kOwnerName)->text(), QStringLiteral("A"));
    editor.accept();
    QVERIFY(editor.IsModified());
    QCOMPARE(list, (EntryList{Entry({{kOwnerName, QStringLiteral("A")}}), Entry({{kOwnerName, QStringLiteral("C")}})}));
}

// Tabs can be added until there are ten. A list that already holds more than ten shows every
// entry, with Add disabled from the start.
void TestEntryEditor::addStopsAtTen_data() {
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("tabs");
    QTest::newRow("empty list, added to ten") << 0 << 10;
    QTest::newRow("nine loaded, one added") << 9 << 10;
    QTest::newRow("twelve loaded: all shown") << 12 << 12;
}

void TestEntryEditor::addStopsAtTen() {
    QFETCH(int, loaded);
    QFETCH(int, tabs);
    EntryList list;
    for (int i = 0; i < loaded; ++i) list.append(Entry({{kOwnerName, QString::number(i)}}));
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    auto* add = qobject_cast<QPushButton*>(FindControl(&editor, CTabViewDialog::kAddId));
    while (add->isEnabled() && editor.TabCount() < 20) add->click();
    QCOMPARE(editor.TabCount(), tabs);
    QVERIFY(!add->isEnabled());
    // Calling AddTab directly at the limit also adds nothing.
    editor.AddTab();
    QCOMPARE(editor.TabCount(), tabs);
    QCOMPARE(editor.Tabs()->tabText(tabs - 1), QString::number(tabs));
    // Each click on Add selects the new last tab. With ten or more loaded, no tab is added and tab
    // 1 stays current. For example, with nine loaded, one click makes ten tabs and selects index
    // 9.
    QCOMPARE(editor.Tabs()->currentIndex(), loaded >= 10 ? 0 : tabs - 1);
    // Removing one opens "Add" again.
    MessageBox::setNextAnswer(MessageBox::Answer::Ok);
    // Add is enabled again only if the count falls below ten: 10 becomes 9 and enables it, while
    // 12 becomes 11 and keeps it disabled.
    editor.RemoveTab();
    QCOMPARE(add->isEnabled(), tabs - 1 < 10);
}

// Escape and Cancel behave alike. With no edits they close at once; after typing they ask whether
// to discard, and Cancel on that question keeps the editor open.
void TestEntryEditor::cancelAndEscape_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc, nothing changed") << false << true << MessageBox::Answer::Ok << false << true;
    QTest::newRow("Cancel, nothing changed") << false << false << MessageBox::Answer::Ok << false << true;
    QTest::newRow("Esc after typing, discard") << true << true << MessageBox::Answer::Ok << true << true;
    QTest::newRow("Esc after typing, keep editing") << true << true << MessageBox::Answer::Cancel << true << false;
    QTest::newRow("Cancel after typing, discard") << true << false << MessageBox::Answer::Ok << true << true;
}

void TestEntryEditor::cancelAndEscape() {
    QFETCH(bool, edit);
    QFETCH(bool, escape);
    QFETCH(MessageBox::Answer, answer);
    QFETCH(bool, asks);
    QFETCH(bool, closes);
    IPTCEditViewDialog form;
    form.SetUp();
    const EntryList before{Entry({{kSublocation, QStringLiteral("Harbour")}})};
    // The form's list for the kind is set directly, so the test can later show that a cancelled
    // edit leaves it unchanged.
    form.Entries(kLocationShown) = before;
    QSignalSpy modified(&form, &IPTCEditViewDialog::Modified);
    bool stillOpen = false;
    GuiTest::ModalWatch watch([&](QWidget* modal) {
        auto* editor = qobject_cast<CTabViewDialog*>(modal);
        QLineEdit* field = Field(editor->CurrentPage(), 0x7123);
        if (edit) QTest::keyClicks(field, QStringLiteral("HH"));
        MessageBox::setNextAnswer(answer);
        // Escape goes to the focused field; the other path presses control id 2, Cancel.
        if (escape)
            QTest::keyClick(field, Qt::Key_Escape);
        else
            GuiTest::ClickControl(modal, 2);
        // If the user chose to keep editing, the dialog is still visible. It is then closed with
        // reject and an OK answer, so the modal loop ends.
        stillOpen = modal->isVisible();
        if (stillOpen) {
            MessageBox::setNextAnswer(MessageBox::Answer::Ok);
            editor->reject();
        }
    });
    // EditEntries returns false for every row, because the editor never accepts.
    QVERIFY(!form.EditEntries(kLocationShown));
    QVERIFY(watch.ran());
    QCOMPARE(stillOpen, !closes);
    // value(0) gives an empty string when no question was shown, which matches the rows that do
    // not ask.
    QCOMPARE(Questions().value(0), asks ? Messages::kDiscardEditConfirm : QString());
    if (asks) QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Warning);
    // Enter keeps the edit.
    if (asks) QCOMPARE(MessageBox::shown().first().defaultButton, MessageBox::Answer::Cancel);
    // Whichever path is taken, a cancelled editor leaves the form's entries and its Modified count
    // untouched.
    QCOMPARE(modified.count(), 0);
    QCOMPARE(form.Entries(kLocationShown), before);
}

void TestEntryEditor::enterNeverCloses() {
    EntryList list;
    CTabViewDialog editor(nullptr, kLocationShown, list);
    const GuiTest::ModalRun run = GuiTest::RunModal(editor, [](QDialog& dialog) {
        auto& shown = static_cast<CTabViewDialog&>(dialog);
        QLineEdit* field = Field(shown.CurrentPage(), kSublocation);
        QTest::keyClicks(field, QStringLiteral("Harbour"));
        // Return and Enter in a field, and Return on the tab row, must neither close the dialog
        // nor trigger a default button.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Enter);
        QTest::keyClick(shown.Tabs(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        // On a button, Enter presses that button.
        auto* add = FindControl(&dialog, CTabViewDialog::kAddId);
        add->setFocus();
        // Return on the focused Add button adds a second tab and leaves the dialog open.
        QTest::keyClick(add, Qt::Key_Return);
        QCOMPARE(shown.TabCount(), 2);
        QVERIFY(dialog.isVisible());
        auto* ok = FindControl(&dialog, 1);
        ok->setFocus();
        // Return on OK accepts. The empty second tab is dropped, so only the typed entry is
        // stored.
        QTest::keyClick(ok, Qt::Key_Return);
    });
    QVERIFY(!run.leftOpen);
    QCOMPARE(run.result, int(QDialog::Accepted));
    QCOMPARE(list, EntryList{Entry({{kSublocation, QStringLiteral("Harbour")}})});
}

void TestEntryEditor::countryCodeTypingRule() {
    EntryList list;
    CTabViewDialog editor(nullptr, kLocationShown, list);
    QLineEdit* code = Field(editor.CurrentPage(), kShownCode);
    // The code field allows at most three characters, keeps only letters and turns them upper
    // case. 'de1' gives 'DE'; then 'u' makes 'DEU', '-' is refused and 'x' no longer fits.
    QCOMPARE(code->maxLength(), 3);
    QTest::keyClicks(code, QStringLiteral("de1"));
    QCOMPARE(code->text(), QStringLiteral("DE"));
    QTest::keyClicks(code, QStringLiteral("u-x"));
    QCOMPARE(code->text(), QStringLiteral("DEU"));
}

// The artwork's date takes only what can still become an XMP date; a date another program wrote
// in its own form is shown as it is, for the user to mend (the check before saving names it).
void TestEntryEditor::dateTypingRule() {
    const int dateIndex = Catalogue::PropertyIndexOf(FieldId::kArtworkDateCreated);
    EntryList list{Entry({{FieldId::kArtworkDateCreated, QStringLiteral("14.12.2026")}})};
    CTabViewDialog editor(nullptr, kArtworkOrObject, list);
    QLineEdit* loaded = Field(editor.Page(0), FieldId::kArtworkDateCreated);
    // A loaded date that is not in XMP form is shown unchanged.
    QCOMPARE(loaded->text(), QStringLiteral("14.12.2026"));

    editor.AddTab();
    QLineEdit* date = Field(editor.CurrentPage(), FieldId::kArtworkDateCreated);
    QVERIFY(date != loaded);
    // Typing the same text into a new tab keeps only what can still grow into an XMP date. '1',
    // '4', '1', '2' form the year; each dot is refused, and after four year digits only '-' may
    // follow, so the rest is refused too, leaving '1412'.
    QTest::keyClicks(date, QStringLiteral("14.12.2026"));
    QCOMPARE(date->text(), QStringLiteral("1412"));
    date->clear();
    QTest::keyClicks(date, QStringLiteral("2026-12-14T09:30:15.5+01:00"));
    // A full date-time with a fraction and an offset is accepted whole.
    QCOMPARE(date->text(), QStringLiteral("2026-12-14T09:30:15.5+01:00"));
    date->clear();
    QTest::keyClicks(date, QStringLiteral("2026-02-30"));
    // Day 30 of February is refused at its last digit, leaving '2026-02-3', so the day is checked
    // against the month.
    QCOMPARE(date->text(), QStringLiteral("2026-02-3"));
    editor.accept();
    // Accept keeps the first entry's loaded text as it was and adds the second tab's entry, giving
    // two entries.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first().at(dateIndex), QStringLiteral("14.12.2026"));
}

void TestEntryEditor::telephoneTypes() {
    EntryList list{Entry({{kPhoneType1, QStringLiteral("http://ns.useplus.org/ldf/vocab/cell")}})};
    CTabViewDialog editor(nullptr, kLicensors, list);
    // Telephone types are combo boxes, not line edits, so Field cannot reach them.
    auto* type1 = qobject_cast<QComboBox*>(editor.Page(0)->Layout()->Control(kPhoneType1));
    auto* type2 = qobject_cast<QComboBox*>(editor.Page(0)->Layout()->Control(kPhoneType2));
    QVERIFY(type1 && type2);
    // A chosen type can be changed but not taken back to none: the list has no empty item.
    const QStringList types{QStringLiteral("Work"), QStringLiteral("Cell"), QStringLiteral("Fax"),
                            QStringLiteral("Home"), QStringLiteral("Pager")};
    QCOMPARE(ItemsOf(type1), types);
    QCOMPARE(ItemsOf(type2), types);
    // A stored vocabulary URI selects its item; an unset type shows no selection (index -1).
    QCOMPARE(type1->currentText(), QStringLiteral("Cell"));
    QCOMPARE(type2->currentIndex(), -1);
    // Loading a type does not count as an edit, while choosing an item counts as one.
    QCOMPARE(editor.Page(0)->EditCount(), 0);
    type2->setCurrentIndex(3);
    QCOMPARE(editor.Page(0)->EditCount(), 1);
    editor.accept();
    // Accept writes the vocabulary URI for each chosen item: type 1 keeps its loaded value, and
    // type 2 gets the URI of item 3, Home.
    QCOMPARE(list.first().at(IndexOf(kPhoneType1)), QStringLiteral("http://ns.useplus.org/ldf/vocab/cell"));
    QCOMPARE(list.first().at(IndexOf(kPhoneType2)), QStringLiteral("http://ns.useplus.org/ldf/vocab/home"));
}

void TestEntryEditor::unmatchedTypeIsKept() {
    const QString satellite = QStringLiteral("http://ns.useplus.org/ldf/vocab/satellite");
    const QString upperWork = QStringLiteral("http://ns.useplus.org/ldf/vocab/WORK");
    // Type 1 holds a value outside the vocabulary, and type 2 differs from an item only in letter
    // case; neither matches an item.
    EntryList list{Entry({{0x714A, QStringLiteral("Lena")}, {kPhoneType1, satellite}, {kPhoneType2, upperWork}})};
    CTabViewDialog editor(nullptr, kLicensors, list);
    CPropertySetDialog* page = editor.Page(0);
    auto* type1 = qobject_cast<QComboBox*>(page->Layout()->Control(kPhoneType1));
    auto* type2 = qobject_cast<QComboBox*>(page->Layout()->Control(kPhoneType2));
    // Shown as an extra item holding the stored text, after the vocabulary.
    QCOMPARE(type1->count(), 6);
    QCOMPARE(type1->currentText(), satellite);
    // Type 2 shows the stored upper-case text itself rather than Work, so matching against the
    // vocabulary is case-sensitive.
    QCOMPARE(type2->currentText(), upperWork);
    // Another change in the editor keeps both; picking another item replaces one.
    Field(page, 0x714A)->setText(QStringLiteral("Lena L."));
    type2->setCurrentIndex(0);
    editor.accept();
    QVERIFY(editor.IsModified());
    QCOMPARE(list.size(), 1);
    // Type 1 is kept as stored, while type 2 is replaced by the lower-case URI of item 0, Work.
    QCOMPARE(list.first().at(IndexOf(kPhoneType1)), satellite);
    QCOMPARE(list.first().at(IndexOf(kPhoneType2)), QStringLiteral("http://ns.useplus.org/ldf/vocab/work"));
}

// ---- Look and layout -------------------------------------------------------------------------------

void TestEntryEditor::pageLayout() {
    // The editor covers the main window; the tab control and buttons sit by its client size.
    QDialog mainWindow;
    // A 954 by 614 main window gives worked sizes: the tab control sits at x 2, y 40, with width
    // 948 and height 494.
    mainWindow.setGeometry(40, 30, 954, 614);
    auto* form = new QWidget(&mainWindow);
    EntryList list;
    // Parented to a widget inside the main window, the editor takes that window's geometry.
    CTabViewDialog editor(form, kLocationShown, list);
    QCOMPARE(editor.geometry(), mainWindow.geometry());
    QWidget* tabControl = FindControl(&editor, CTabViewDialog::kTabControlId);
    QCOMPARE(tabControl->geometry(), QRect(2, 40, 954 - 6, 614 - 120));
    auto* ok = FindControl(&editor, 1);
    const int bw = ok->width();
    const int bh = ok->height();
    // The buttons share one row 25 pixels above the bottom edge. OK ends 4 pixels from the right
    // and Cancel ends 20 pixels left of OK; Add starts at x 4 and Remove starts 20 pixels right of
    // Add.
    const int top = 614 - bh - 25;
    QCOMPARE(ok->geometry(), QRect(954 - bw - 4, top, bw, bh));
    QCOMPARE(FindControl(&editor, 2)->geometry(), QRect(954 - 2 * bw - 24, top, bw, bh));
    QCOMPARE(FindControl(&editor, CTabViewDialog::kAddId)->geometry(), QRect(4, top, bw, bh));
    QCOMPARE(FindControl(&editor, CTabViewDialog::kRemoveId)->geometry(), QRect(bw + 24, top, bw, bh));

    // The page lays out the kind's two columns as the form does (scale 1 on the test screen).
    CPropertySetDialog* page = editor.CurrentPage();
    const int w = page->width();
    const FormLayout* content = page->Layout();
    QCOMPARE(content->Headers().size(), 1);
    QCOMPARE(content->Headers().first().text, QStringLiteral("Location Shown"));
    // The kind's caption sits at x 20, y 5, 20 pixels high, and spans the page width less 23.
    QCOMPARE(content->Headers().first().rect, QRect(20, 5, w - 23, 20));
    QStringList labels;
    for (const FormLayout::StaticText& label : content->Labels()) labels.append(label.text);
    QCOMPARE(labels,
             (QStringList{QStringLiteral("Sublocation"), QStringLiteral("City"), QStringLiteral("Province or State"),
                          QStringLiteral("Country Name"), QStringLiteral("Country ISO - Code"),
                          QStringLiteral("World Region"), QStringLiteral("Location ID")}));
    // Left column: a 140-pixel label area from x 20, then the field up to half the page less 20.
    // The right column starts at the middle plus 12. The first row is at y 35 and the next row is
    // 40 lower.
    QCOMPARE(Field(page, kSublocation)->geometry(), QRect(20 + 140, 35, w / 2 - 20 - 160, 24));
    QCOMPARE(Field(page, kShownCountryName)->geometry(), QRect(w / 2 + 12 + 140, 35, w - 20 - (w / 2 + 152), 24));
    QLineEdit* code = Field(page, kShownCode);
    QCOMPARE(code->geometry(), QRect(w / 2 + 152, 35 + 40, 139, 24));
    QWidget* select = content->Control(FieldId::kSelectLocationCode);
    QCOMPARE(qobject_cast<QPushButton*>(select)->text(), QStringLiteral("Select"));
    // The Select button sits 10 pixels right of the 139-wide code field and runs to 20 pixels from
    // the page's right edge.
    QCOMPARE(select->geometry(), QRect(code->x() + 139 + 10, code->y(), w - 20 - (code->x() + 149), 24));
    // Tooltips are the help texts; no label is cut in the kinds' longest captions.
    QCOMPARE(code->toolTip(), Catalogue::StructureKind(kLocationShown).right.at(1).helpText);
    QVERIFY(!code->toolTip().isEmpty());
}

// The main window can be made 171 pixels high. Over it every page still shows each of its controls
// whole when the control takes the focus, going forward with Tab from the tab row and backward with
// Shift+Tab from the buttons, and OK stays on the editor.
void TestEntryEditor::everyFieldShowsOverAShortWindow_data() {
    QTest::addColumn<int>("kind");
    // One row per kind from kFirstKind to kLastKind, named by its caption.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind)
        QTest::addRow("%s", qPrintable(Catalogue::StructureKind(kind).caption)) << kind;
}

void TestEntryEditor::everyFieldShowsOverAShortWindow() {
    QFETCH(int, kind);
    QDialog mainWindow;
    mainWindow.setGeometry(40, 30, 954, 171);
    auto* form = new QWidget(&mainWindow);
    EntryList list;
    CTabViewDialog editor(form, kind, list);
    // At 171 pixels high the editor keeps the main window's left, top and width. Its height is not
    // compared; only visibility of the content and of OK is checked.
    QCOMPARE(editor.geometry().topLeft(), mainWindow.geometry().topLeft());
    QCOMPARE(editor.width(), mainWindow.width());

    // A control counts as shown whole when it lies inside the page's scroll viewport and that
    // viewport lies inside the editor. Scrolling must therefore bring each focused control fully
    // into view.
    const auto shownWhole = [&](QWidget* control) {
        CPropertySetDialog* page = editor.CurrentPage();
        QWidget* viewport = page->ScrollArea()->viewport();
        const QRect inViewport(control->mapTo(viewport, QPoint(0, 0)), control->size());
        const QRect viewportInEditor(viewport->mapTo(&editor, QPoint(0, 0)), viewport->size());
        return viewport->rect().contains(inViewport) && editor.rect().contains(viewportInEditor);
    };
    const GuiTest::ModalRun run = GuiTest::RunModal(editor, [&](QDialog& dialog) {
        auto& shown = static_cast<CTabViewDialog&>(dialog);
        // FocusOrder gives the page's controls in Tab order; the walk needs at least two of them
        // to test any movement.
        const QVector<QWidget*> order = shown.CurrentPage()->FocusOrder();
        QVERIFY(order.size() >= 2);
        // Tab from the tab row enters the page's first control, and each further Tab moves to the
        // next control in order.
        shown.Tabs()->setFocus();
        for (QWidget* control : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control);
            QVERIFY2(shownWhole(control), qPrintable(control->accessibleName()));
        }
        QWidget* ok = FindControl(&dialog, 1);
        QVERIFY(dialog.rect().contains(ok->geometry()));
        // Shift+Tab from Add, the first button, walks the same controls backward, starting at the
        // last one.
        FindControl(&dialog, CTabViewDialog::kAddId)->setFocus();
        for (auto control = order.rbegin(); control != order.rend(); ++control) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), *control);
            QVERIFY2(shownWhole(*control), qPrintable((*control)->accessibleName()));
        }
        GuiTest::ClickControl(&dialog, 1);
    });
    // interacted shows that the callback ran, and leftOpen false shows that OK closed the editor.
    QVERIFY(run.interacted && !run.leftOpen);
}

void TestEntryEditor::tabLook() {
    EntryList list{Entry({{kOwnerName, QStringLiteral("A")}}), Entry({{kOwnerName, QStringLiteral("B")}})};
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    EntryTabBar* tabs = editor.Tabs();
    // Every tab has the same size, whatever its text.
    QCOMPARE(tabs->tabRect(0).size(), tabs->tabRect(1).size());
    const QColor face = editor.palette().color(QPalette::Button);
    QCOMPARE(tabs->SelectedColour(), face);
    // The selected tab uses the button face colour and the others a shade 16 darker in each
    // channel; a face of (240,240,240) gives (224,224,224).
    QCOMPARE(tabs->OtherColour(), QColor(face.red() - 16, face.green() - 16, face.blue() - 16));
    // Pixels 3 in from each tab's top-left corner are sampled from a grab, to check that the
    // colours are actually painted.
    const QImage image = tabs->grab().toImage();
    const QPoint corner(3, 3);
    QCOMPARE(image.pixelColor(tabs->tabRect(0).topLeft() + corner), tabs->SelectedColour());
    QCOMPARE(image.pixelColor(tabs->tabRect(1).topLeft() + corner), tabs->OtherColour());
    // The caption is half as high again as the dialog font.
    const FormLayout* content = editor.CurrentPage()->Layout();
    // A 12-pixel font gives an 18-pixel caption; int truncates odd results, so 13 × 1.5 = 19.5
    // gives 19.
    QCOMPARE(content->HeaderFont().pixelSize(), int(QFontInfo(editor.font()).pixelSize() * 1.5));
}

void TestEntryEditor::keyboardAndNames() {
    EntryList list{Entry({{kOwnerName, QStringLiteral("A")}}), Entry({{kOwnerName, QStringLiteral("B")}}),
                   Entry({{kOwnerName, QStringLiteral("C")}})};
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    GuiTest::RunModal(editor, [](QDialog& dialog) {
        auto& shown = static_cast<CTabViewDialog&>(dialog);
        QWidget* name = Field(shown.CurrentPage(), kOwnerName);
        // Focus opens in the owner-name field of tab 1.
        QCOMPARE(QApplication::focusWidget(), name);
        // Ctrl+Tab moves to the next tab and puts focus in the new page's owner-name field.
        QTest::keyClick(name, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(shown.Tabs()->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), Field(shown.CurrentPage(), kOwnerName));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(shown.Tabs()->currentIndex(), 2);
        // Ctrl+PageDown wraps from the last tab to the first, and Ctrl+PageUp wraps back to the
        // last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(shown.Tabs()->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(shown.Tabs()->currentIndex(), 2);

        // Tab visits the page's fields, the buttons, the tab row and comes back around.
        QStringList visited;
        QWidget* start = QApplication::focusWidget();
        // Up to eight Tab presses record each focused widget by accessible name, or by button text
        // when it has none, stopping once focus returns to the start.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            const QString name =
                now->accessibleName().isEmpty()
                    ? qobject_cast<QPushButton*>(now) ? qobject_cast<QPushButton*>(now)->text() : QStringLiteral("?")
                    : now->accessibleName();
            visited.append(name);
            if (now == start) break;
        }
        // Expected cycle on tab 3: the page's ID field, then Add, Remove, Cancel and OK, then the
        // tab row named after the kind, and back to Name.
        QCOMPARE(visited, (QStringList{QStringLiteral("ID"), QStringLiteral("Add"), QStringLiteral("Remove"),
                                       QStringLiteral("Cancel"), QStringLiteral("OK"),
                                       QStringLiteral("Copyright Owners"), QStringLiteral("Name")}));
        GuiTest::ClickControl(&dialog, 1);
    });

    // Every input control is named after its label and described by its help text.
    EntryList empty;
    CTabViewDialog licensors(nullptr, kLicensors, empty);
    const CatalogueSection& kind = Catalogue::StructureKind(kLicensors);
    // Checks every row of both columns of the licensor kind against its catalogue label and help
    // text.
    for (const QVector<FieldRow>* column : {&kind.left, &kind.right}) {
        for (const FieldRow& row : *column) {
            QWidget* control = licensors.CurrentPage()->Layout()->Control(row.fieldId);
            QVERIFY(control);
            QCOMPARE(control->accessibleName(), row.label);
            QCOMPARE(control->accessibleDescription(), row.helpText);
            QCOMPARE(control->toolTip(), row.helpText);
        }
    }
    EntryList locations;
    CTabViewDialog shownEditor(nullptr, kLocationShown, locations);
    // The picker button is named after the code field it fills.
    QCOMPARE(shownEditor.CurrentPage()->Layout()->Control(FieldId::kSelectLocationCode)->accessibleName(),
             QStringLiteral("Select Country ISO - Code"));
}

void TestEntryEditor::tabKeysWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");  // "field", "tab row" or "OK"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("index");  // the tab shown after the key, from the first of three
    // Each key is tried from a field, from the tab row and from OK. Starting on tab 1 of three,
    // the forward keys reach index 1 and the backward keys wrap to index 2.
    for (const char* focus : {"field", "tab row", "OK"}) {
        const QString on = QString::fromLatin1(focus);
        QTest::addRow("%s, Ctrl+Tab", focus) << on << int(Qt::Key_Tab) << int(Qt::ControlModifier) << 1;
        QTest::addRow("%s, Ctrl+Shift+Tab", focus)
            << on << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << 2;
        QTest::addRow("%s, Ctrl+PageDown", focus) << on << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 1;
        QTest::addRow("%s, Ctrl+PageUp", focus) << on << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << 2;
    }
}

void TestEntryEditor::tabKeysWhereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, index);
    EntryList list{Entry({{kOwnerName, QStringLiteral("A")}}), Entry({{kOwnerName, QStringLiteral("B")}}),
                   Entry({{kOwnerName, QStringLiteral("C")}})};
    CTabViewDialog editor(nullptr, kCopyrightOwners, list);
    GuiTest::RunModal(editor, [&](QDialog& dialog) {
        auto& shown = static_cast<CTabViewDialog&>(dialog);
        // Picks the widget that holds focus before the key is sent.
        QWidget* target = focus == QLatin1String("field")     ? Field(shown.CurrentPage(), kOwnerName)
                          : focus == QLatin1String("tab row") ? static_cast<QWidget*>(shown.Tabs())
                                                              : FindControl(&dialog, 1);
        target->setFocus();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(shown.Tabs()->currentIndex(), index);
        GuiTest::ClickControl(&dialog, 2);
    });
}

// ---- Country picker --------------------------------------------------------------------------------

void TestEntryEditor::picker_data() {
    // Only an exact upper-case three-letter code from the list selects its country. Lower case,
    // two letters or an unknown code select the '(none)' item and give an empty code.
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("code");
    QTest::newRow("empty") << QString() << QStringLiteral("(none)") << QString();
    QTest::newRow("DEU") << QStringLiteral("DEU") << QStringLiteral("Germany") << QStringLiteral("DEU");
    QTest::newRow("ESH") << QStringLiteral("ESH") << QStringLiteral("Western Sahara*") << QStringLiteral("ESH");
    QTest::newRow("lower case") << QStringLiteral("deu") << QStringLiteral("(none)") << QString();
    QTest::newRow("two letters") << QStringLiteral("DE") << QStringLiteral("(none)") << QString();
    QTest::newRow("unknown") << QStringLiteral("XYZ") << QStringLiteral("(none)") << QString();
}

void TestEntryEditor::picker() {
    QFETCH(QString, initial);
    QFETCH(QString, selected);
    QFETCH(QString, code);
    IPTCSelectCountryCodeDialog picker(nullptr, initial);
    auto* list = FindControlAs<QListWidget>(&picker, IPTCSelectCountryCodeDialog::kListId);
    auto* display = FindControlAs<QLabel>(&picker, IPTCSelectCountryCodeDialog::kCodeDisplayId);
    QVERIFY(list && display);
    // The list holds exactly the catalogue's country names, the first of which is '(none)'.
    QCOMPARE(list->count(), Catalogue::CountryNames().size());
    QCOMPARE(list->item(0)->text(), QStringLiteral("(none)"));
    QCOMPARE(list->currentItem()->text(), selected);
    QCOMPARE(display->text(), code);
    QCOMPARE(picker.CurrentCode(), code);

    // A field goes through the picker: OK writes the code shown, Cancel leaves the field.
    QLineEdit field(initial);
    GuiTest::ModalWatch ok([](QWidget* modal) { GuiTest::ClickControl(modal, 1); });
    // Pick opens the picker on the field's text, and OK writes the resolved code; an unmatched
    // initial text such as 'deu' therefore becomes empty.
    QVERIFY(IPTCSelectCountryCodeDialog::Pick(&field, nullptr));
    QCOMPARE(field.text(), code);
    field.setText(initial);
    GuiTest::ModalWatch cancel([](QWidget* modal) { GuiTest::ClickControl(modal, 2); });
    // Cancel returns false and leaves the field as it was.
    QVERIFY(!IPTCSelectCountryCodeDialog::Pick(&field, nullptr));
    QCOMPARE(field.text(), initial);
}

void TestEntryEditor::pickerFromFormAndPage() {
    // Choosing an entry shows its code; a double click only selects; "(none)" empties the field.
    IPTCEditViewDialog form;
    form.SetUp();
    form.Layout()->SetTextOf(FieldId::kCountry, QStringLiteral("Deutschland"));
    // The country name and the code disagree, so the test can show that the picker starts from the
    // code and changes only the code.
    form.Layout()->SetTextOf(FieldId::kCountryCode, QStringLiteral("FRA"));
    QSignalSpy modified(&form, &IPTCEditViewDialog::Modified);
    QWidget* formOwner = nullptr;
    GuiTest::ModalWatch choose([&formOwner](QWidget* modal) {
        formOwner = modal->parentWidget();
        auto* list = FindControlAs<QListWidget>(modal, IPTCSelectCountryCodeDialog::kListId);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("France"));
        const int germany = Catalogue::CountryNames().indexOf(QStringLiteral("Germany"));
        // A single click selects Germany; the double click that follows must not accept the
        // dialog.
        GuiTest::ClickRow(list, germany);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualItemRect(list->item(germany)).center());
        QVERIFY(modal->isVisible());
        QCOMPARE(FindControlAs<QLabel>(modal, IPTCSelectCountryCodeDialog::kCodeDisplayId)->text(),
                 QStringLiteral("DEU"));
        GuiTest::ClickControl(modal, 1);
    });
    QVERIFY(GuiTest::ClickControl(&form, FieldId::kSelectCountryCode));
    QVERIFY(choose.ran());
    // The picker opened from the form is parented to the form.
    QCOMPARE(formOwner, &form);
    QCOMPARE(form.Layout()->TextOf(FieldId::kCountryCode), QStringLiteral("DEU"));
    QCOMPARE(form.Layout()->TextOf(FieldId::kCountry), QStringLiteral("Deutschland"));
    // At least one Modified signal; the exact count is not fixed here.
    QVERIFY(modified.count() >= 1);

    GuiTest::ModalWatch none([](QWidget* modal) {
        GuiTest::ClickRow(FindControlAs<QListWidget>(modal, IPTCSelectCountryCodeDialog::kListId), 0);
        GuiTest::ClickControl(modal, 1);
    });
    // Picking '(none)' from the location-code button empties the field it fills,
    // kTakenCountryCode.
    QVERIFY(form.PickCountryCode(FieldId::kSelectLocationCode));
    QVERIFY(form.Layout()->TextOf(FieldId::kTakenCountryCode).isEmpty());

    // On an editor page the picker belongs to the editor and fills the shown location's code; the
    // edit counts as a change of the page.
    EntryList list;
    CTabViewDialog editor(nullptr, kLocationShown, list);
    CPropertySetDialog* page = editor.CurrentPage();
    QWidget* owner = nullptr;
    GuiTest::ModalWatch onPage([&owner](QWidget* modal) {
        owner = modal->parentWidget();
        GuiTest::ClickRow(FindControlAs<QListWidget>(modal, IPTCSelectCountryCodeDialog::kListId),
                          Catalogue::CountryNames().indexOf(QStringLiteral("Iceland")));
        GuiTest::ClickControl(modal, 1);
    });
    QVERIFY(GuiTest::ClickControl(page, FieldId::kSelectLocationCode));
    QVERIFY(onPage.ran());
    // Opened from a page, the picker is parented to the editor rather than to the page.
    QCOMPARE(owner, &editor);
    QCOMPARE(Field(page, kShownCode)->text(), QStringLiteral("ISL"));
    // Only the code is filled; the shown country name stays empty.
    QVERIFY(Field(page, kShownCountryName)->text().isEmpty());
    QVERIFY(page->EditCount() > 0);
}

// ---- A preset from another program ---------------------------------------------------------------

void TestEntryEditor::otherProgramsEntriesSurviveEditing() {
    // Written by exiftool: entries in all six kinds, every member of each kind in one entry, and a
    // telephone type outside the vocabulary.
    const QString source = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/six-kinds-exiftool.xmp");
    IPTCEditViewDialog form;
    form.SetUp();
    // Loading the file must fill every kind with at least one entry; the message names a failing
    // kind by its hex id.
    QVERIFY(form.FillFromFile(source));
    QHash<int, EntryList> expected;
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        expected[kind] = form.Entries(kind);
        QVERIFY2(!expected[kind].isEmpty(), qPrintable(QString::number(kind, 16)));
    }
    // Member counts of each kind's first entry, 7, 14 and 17, show that every member was read.
    QCOMPARE(expected[kLocationShown].first().size(), size_t(7));
    QCOMPARE(expected[kLicensors].first().size(), size_t(14));
    QCOMPARE(expected[kArtworkOrObject].first().size(), size_t(17));

    // In each kind: the first member of the last entry gets " (edited)" through the editor.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        // For each kind, the callback selects the last tab, appends text to its first field and
        // accepts.
        GuiTest::ModalWatch edit([](QWidget* modal) {
            auto* editor = qobject_cast<CTabViewDialog*>(modal);
            editor->Tabs()->setCurrentIndex(editor->TabCount() - 1);
            auto* field = qobject_cast<QLineEdit*>(editor->CurrentPage()->FirstField());
            // end(false) moves the cursor to the end without selecting, so typing appends instead
            // of replacing.
            field->end(false);
            QTest::keyClicks(field, QStringLiteral(" (edited)"));
            GuiTest::ClickControl(modal, 1);
        });
        QVERIFY(form.EditEntries(kind));
        // The expected list gets the same change by hand, at the index of the first field in the
        // kind's left column; this relies on FirstField being that field.
        StructuredEntry& last = expected[kind].last();
        const int firstIndex = Catalogue::PropertyIndexOf(Catalogue::StructureKind(kind).left.first().fieldId);
        last[firstIndex] += QStringLiteral(" (edited)");
    }

    // The file is written into the scope's home directory.
    const QString saved = scope_->home().filePath(QStringLiteral("six-kinds.xmp"));
    QVERIFY(form.WriteToFile(saved));
    XMPMetaFile document;
    PresetRecord record;
    // Read back through PresetRecord, every kind must equal the loaded entries plus the one edit,
    // so untouched members and entries survive the round trip.
    QVERIFY(record.FillFromFile(document, saved));
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind)
        QCOMPARE(record.Entries(kind), expected[kind]);
    // The licensor's second telephone type, which lies outside the vocabulary, is written back
    // unchanged.
    QCOMPARE(record.Entries(kLicensors).first().at(IndexOf(kPhoneType2)),
             QStringLiteral("http://ns.useplus.org/ldf/vocab/satellite"));
}

// QTEST_MAIN creates the application object and runs every slot; the moc include supplies the
// Q_OBJECT code for this class, which is defined in the .cpp file.
QTEST_MAIN(TestEntryEditor)
#include "tst_entryeditor.moc"
