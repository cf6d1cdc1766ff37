/*
 * Tests the IPTC edit form through Qt Test: its layout geometry, painted labels, accessibility,
 * keyboard order and scrolling, focus ring, input rules for the Preset Name and country codes,
 * multi-line limits, file round trips, validation, edit reports and file drops. Each test slot
 * gets a fresh IPTCEditViewDialog from init(), which also installs a Counters object that tallies
 * beeps from InputRules and Modified signals from the form. cleanup() tears these down in reverse
 * order and empties the clipboard, so no test sees another's state. Helpers in the anonymous
 * namespace build rectangles from edges, set the clipboard, filter shown message boxes, type
 * non-ASCII keys, compute contrast ratios and read field notes.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "BuildSettings.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "form/FieldNote.h"
#include "form/FormLayout.h"
#include "form/IPTCEditViewDialog.h"
#include "form/InputRules.h"
#include "form/MultiLineEdit.h"
#include "support/GuiTestSupport.h"
#include "widgets/ControlLookup.h"
#include "widgets/MessageBox.h"

namespace {

using FieldId::kCaption;
using FieldId::kCity;
using FieldId::kCountryCode;
using FieldId::kHeadline;
using FieldId::kKeywords;
using FieldId::kPresetName;
// The second country-code field, under a shorter name; the tests pair it with
// FieldId::kSelectLocationCode wherever kCountryCode is paired with kSelectCountryCode.
constexpr int kLocationCode = FieldId::kTakenCountryCode;
using FieldId::kCopyrightOwners;
using FieldId::kDigitalSourceType;
using FieldId::kUrgency;

// Truncates toward zero, as the layout's scaled sizes are expected to, so t(1165.5) gives 1165
// rather than a rounded 1166.
int t(double value) {
    return static_cast<int>(value);
}

// Counts what the form reports without a main window.
struct Counters {
    // Raised by the beep handler installed below; the Preset Name tests compare it with the number
    // of refusals that must beep.
    int beeps = 0;
    // Raised by the connection to IPTCEditViewDialog::Modified made in init(), not by this struct
    // itself.
    int edits = 0;
    // The handler captures this, so the destructor must remove it before the object goes;
    // cleanup() resets the counters after the form is deleted.
    Counters() {
        InputRules::SetBeepHandler([this] { ++beeps; });
    }
    ~Counters() { InputRules::SetBeepHandler(nullptr); }
};

// Takes exclusive right and bottom edges and turns them into a width and height, so Rect(20, 5,
// 40, 35) is a 20 by 30 rectangle whose right() is 39.
QRect Rect(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// A null string clears the clipboard; the data tables pass QString() for an empty clipboard, so
// that case differs from setting empty text.
void SetClipboard(const QString& text) {
    if (text.isNull())
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(text);
}

// Keeps only the message boxes shown with the error icon, so informational boxes do not make the
// no-error checks fail.
QList<MessageBox::Shown> Errors() {
    QList<MessageBox::Shown> errors;
    for (const MessageBox::Shown& shown : MessageBox::shown())
        if (shown.icon == MessageBox::Icon::Error) errors.append(shown);
    return errors;
}

// Types `text` key by key, as QTest::keyClicks does for ASCII; its key table has no accented
// letters, which come here as the key press a keyboard layout gives them.
void TypeKeys(QWidget* field, const QString& text) {
    for (QChar c : text) {
        // ASCII goes through the Latin-1 key path; other characters are sent with the upper-case
        // code point as the key and the character itself as the text, as Qt key codes for Latin-1
        // letters are their upper-case code points.
        if (c.unicode() < 0x80)
            QTest::keyClick(field, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key(QChar(c).toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// The relative luminance of a colour and the contrast ratio of two, as the accessibility
// guidelines define them.
double Luminance(const QColor& colour) {
    // Turns one 0–255 sRGB channel into linear light: small values are scaled linearly, larger
    // ones follow the 2.4 power curve.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // For the form's grey 0x212121 every channel is 33/255 ≈ 0.129, which linearises to about
    // 0.015, and since the weights add up to 1 that is the luminance.
    return 0.2126 * channel(colour.red()) + 0.7152 * channel(colour.green()) + 0.0722 * channel(colour.blue());
}
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The text of the note that shows at `field`; empty when none shows there.
QString NoteAt(const QWidget* form, const QWidget* field) {
    // Returns the text of the first note bound to `field`; a note at another field does not count.
    for (const FieldNote* note : form->findChildren<FieldNote*>())
        if (note->Field() == field) return note->text();
    return QString();
}

}  // namespace

// Each slot runs on its own form built in init(); slots named with _data supply rows to the slot
// of the same name without the suffix.
class TestEditView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void countryCodeRowAndSelect();
    void staticsAndTooltips();
    void accessibleTree();

    void keyboardOrder();
    void focusRingStandsOut_data();
    void focusRingStandsOut();
    void tabKeepsFocusVisible();

    void presetNameRefusalLetsTheTypingGoOn();
    void presetNameRoom_data();
    void presetNameRoom();
    void presetNameMenu_data();
    void presetNameMenu();
    void presetNameMenuRunsCommand();
    void countryCodes_data();
    void countryCodes();

    void multiLineText_data();
    void multiLineText();
    void multiLineLimit();

    void roundTripThroughFile();
    void unreadableFileLeavesForm();
    void validateBeforeSave_data();
    void validateBeforeSave();
    void editsReportModified_data();
    void editsReportModified();

    void drop_data();
    void drop();

private:
    // A form of its own window size, built and shown so focus and keys work.
    IPTCEditViewDialog* ShownForm();
    // Finds a line edit by its control id; returns null if the control is missing or of another
    // type.
    QLineEdit* Line(int id) { return FindControlAs<QLineEdit>(form_, id); }

    // Created first in init() and reset last in cleanup(), so its home directory outlives the form
    // and the files the tests write there.
    std::unique_ptr<GuiTest::Scope> scope_;
    std::unique_ptr<Counters> counters_;
    // Owned by the test and deleted in cleanup(); it stays hidden unless a slot calls ShownForm().
    IPTCEditViewDialog* form_ = nullptr;
};

// Creates the scope, the counters and the form in that order, so the form's beeps already reach
// the counters.
void TestEditView::init() {
    scope_ = std::make_unique<GuiTest::Scope>();
    counters_ = std::make_unique<Counters>();
    form_ = new IPTCEditViewDialog;
    form_->SetUp();
    // Connected after SetUp(), so any Modified sent while the form is built is not counted;
    // editsReportModified expects the count to start at zero.
    connect(form_, &IPTCEditViewDialog::Modified, this, [this] { ++counters_->edits; });
}

// Deletes the form before the counters drop the beep handler, and ends the scope last.
void TestEditView::cleanup() {
    delete form_;
    form_ = nullptr;
    counters_.reset();
    scope_.reset();
    // Empties the clipboard so the next test's menu and paste checks start from no text.
    SetClipboard(QString());
}

IPTCEditViewDialog* TestEditView::ShownForm() {
    form_->show();
    form_->activateWindow();
    // A window that never becomes active only warns here; the focus and key checks that follow are
    // what fail then.
    if (!QTest::qWaitForWindowActive(form_)) qWarning("form window did not become active");
    return form_;
}

// ---- Layout ----------------------------------------------------------------------------------------

void TestEditView::layout_data() {
    // Each row names a scale, a form width, a field and the rectangle that field must get.
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QRect>("expected");

    // Two scales times two widths; the odd width 803 checks that halving truncates, giving a half
    // of 401.
    for (const double s : {1.0, 1.5}) {
        for (const int w : {800, 803}) {
            const QByteArray tag = QByteArray::number(s) + "x W" + QByteArray::number(w);
            // The column split: the left column's fields end `edge` before it, the right column's
            // start 12 scaled pixels after it.
            const int half = w / 2;
            const int edge = t(20 * s);
            // "Preset Information": one row type 2 in the left column, below the first header.
            const int nameTop = 5 + t(30 * s);
            // The left margin, a scaled label width of 120 and a scaled gap of 20: 20 + 120 + 20 =
            // 160 at scale 1, 20 + 180 + 30 = 230 at scale 1.5.
            const int nameLeft = 20 + t(120 * s) + t(20 * s);
            const int nameBottom = nameTop + t(24 * s);
            QTest::newRow(tag + " Preset Name, label left")
                << s << w << kPresetName << Rect(nameLeft, nameTop, half - edge, nameBottom);
            // "Image Content" starts below the longer column of the first section.
            const int section2 = nameBottom + 16 + t(10 * s);
            const int rowsTop = section2 + t(30 * s);
            const int multiTop = rowsTop + t(8 * s) + t(20 * s);
            // At scale 1: the name ends at 35 + 24 = 59, the section starts at 59 + 16 + 10 = 85,
            // its rows at 115, the multi-line fields span 143 to 207.
            const int multiBottom = multiTop + t(64 * s);
            QTest::newRow(tag + " Caption, multi-line, left")
                << s << w << kCaption << Rect(20, multiTop, half - edge, multiBottom);
            // At scale 1 and width 800 the right column starts at 400 + 12 = 412 and ends at 800 −
            // 20 = 780.
            const int right = half + t(12 * s);
            QTest::newRow(tag + " Headline, multi-line, right")
                << s << w << kHeadline << Rect(right, multiTop, w - edge, multiBottom);
            // Below the multi-line fields, past a 16-pixel gap, a scaled spacing and a label above
            // the field: 207 + 16 + 8 + 20 = 251 at scale 1, ending at 275.
            const int keywordsTop = multiBottom + 16 + t(8 * s) + t(20 * s);
            QTest::newRow(tag + " Keywords, label above")
                << s << w << kKeywords << Rect(right, keywordsTop, w - edge, keywordsTop + t(24 * s));
        }
    }
}

void TestEditView::layout() {
    QFETCH(double, scale);
    QFETCH(int, width);
    QFETCH(int, fieldId);
    QFETCH(QRect, expected);

    // The layout is built on a plain widget, without the dialog, so only FormLayout's own
    // arithmetic decides the geometry.
    QWidget form;
    FormLayout content(&form, scale, scale);
    content.Build(width);
    QWidget* control = content.Control(fieldId);
    QVERIFY(control);
    QCOMPARE(control->geometry(), expected);

    // The first header spans the form's width from the left margin, in the header font.
    const FormLayout::StaticText& header = content.Headers().first();
    // At width 800 and scale 1.5 the header is t(777 × 1.5) = t(1165.5) = 1165 wide and t(20 ×
    // 1.5) = 30 high, starting at (20, 5).
    QCOMPARE(header.rect, Rect(20, 5, t((width - 23) * scale) + 20, t(20 * scale) + 5));
    QCOMPARE(header.text, QStringLiteral("Preset Information"));
    // One header for each catalogue section.
    QCOMPARE(content.Headers().size(), Catalogue::kSectionCount);
}

void TestEditView::countryCodeRowAndSelect() {
    const int w = form_->width();
    const QPair<int, int> pairs[] = {{kCountryCode, FieldId::kSelectCountryCode},
                                     {kLocationCode, FieldId::kSelectLocationCode}};
    for (const auto& [codeId, selectId] : pairs) {
        QWidget* code = FindControl(form_, codeId);
        auto* select = FindControlAs<QPushButton>(form_, selectId);
        QVERIFY(code && select);
        // Both codes sit in a right column; the field is 139 wide beside its label.
        QCOMPARE(code->x(), w / 2 + 12 + 120 + 20);
        QCOMPARE(code->width(), 139);
        QCOMPARE(code->height(), 24);
        QCOMPARE(select->text(), QStringLiteral("Select"));
        // The Select button starts 10 pixels right of the 139-wide field, shares its row and
        // height, and runs to the right margin.
        QCOMPARE(select->geometry(), Rect(code->x() + 139 + 10, code->y(), w - 20, code->y() + 24));
    }
    // The "Edit" buttons sit where their rows put them and carry no help text.
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        // Every id from kFirstKind to kLastKind inclusive must be an Edit button; a missing one
        // fails with its id in hex.
        auto* edit = FindControlAs<QPushButton>(form_, kind);
        QVERIFY2(edit, qPrintable(QString::number(kind, 16)));
        QCOMPARE(edit->text(), QStringLiteral("Edit"));
        QVERIFY(edit->toolTip().isEmpty());
    }
    // The content is taller than the form, and the overflow is exactly the difference, which the
    // scrolling tests rely on.
    QVERIFY(form_->ContentOverflow() > 0);
    QCOMPARE(form_->ContentOverflow(), form_->Layout()->height() - form_->height());
}

void TestEditView::staticsAndTooltips() {
    auto* urgency = FindControlAs<QComboBox>(form_, kUrgency);
    QVERIFY(urgency);
    // No item is chosen until a value is loaded or picked.
    QCOMPARE(urgency->currentIndex(), -1);
    QCOMPARE(urgency->count(), Catalogue::ChoiceListOf(kUrgency).size());
    QVERIFY(!urgency->isEditable());
    QCOMPARE(urgency->toolTip(), QStringLiteral("Urgency. Valid range is 1-8."));
    // Fixed text limits that presetNameRoom and multiLineLimit exercise.
    QCOMPARE(Line(kPresetName)->maxLength(), 100);
    QVERIFY(qobject_cast<MultiLineEdit*>(FindControl(form_, kCaption)));
    QCOMPARE(qobject_cast<MultiLineEdit*>(FindControl(form_, kCaption))->MaxLength(), 2000);

    // Labels and headers are light text on the dark form. The layout paints them itself: none is a
    // widget, so none takes focus or answers to a control id.
    const FormLayout* content = form_->Layout();
    // No QLabel exists at all, so every label and header must come from the layout's own painting.
    QVERIFY(form_->findChildren<QLabel*>().isEmpty());
    for (QWidget* control : content->FocusOrder()) QVERIFY(ControlId(control) != FieldId::kStatic);
    QCOMPARE(content->Headers().size(), Catalogue::kSectionCount);
    QCOMPARE(content->Labels().size(), Catalogue::FormRows().size());
    QCOMPARE(content->Labels().first().text, QStringLiteral("Preset Name"));
    const QColor background(0x21, 0x21, 0x21);
    const QColor textColour(0xE0, 0xE0, 0xE0);
    // Rendering onto an image pre-filled with the form colour stands in for the form's background,
    // since the layout is rendered without the dialog.
    QImage image(content->size(), QImage::Format_RGB32);
    image.fill(background);
    // On the form's colour, as the form paints it below its content.
    const_cast<FormLayout*>(content)->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Checks the first header and the first label: every pixel in their rectangles lies between
    // the form colour and the text colour, and at least one has the full text colour.
    for (const FormLayout::StaticText& label : {content->Headers().first(), content->Labels().first()}) {
        int full = 0;
        for (int y = label.rect.top(); y <= label.rect.bottom(); ++y) {
            for (int x = label.rect.left(); x <= label.rect.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Text edges blend the text colour into the form's; nothing is brighter than the text.
                QVERIFY(pixel.red() >= background.red() && pixel.red() <= textColour.red());
                if (pixel == textColour) ++full;
            }
        }
        // A label with no fully coloured pixel would mean no text was painted there; the failure
        // names the label.
        QVERIFY2(full > 0, qPrintable(label.text));
    }
    // The section underline runs below the header, from 5 pixels left of it to its right edge.
    const QRect header = content->Headers().first().rect;
    // The underline row lies two rows below the header's last row, leaving the row just below it
    // in the form colour.
    const int underline = header.bottom() + 2;
    QCOMPARE(image.pixelColor(header.left() - 5, underline), QColor(0x61, 0x61, 0x61));
    QCOMPARE(image.pixelColor(header.right(), underline), QColor(0x61, 0x61, 0x61));
    // One pixel further left than the underline's start must still be background, fixing its left
    // end at exactly five pixels out.
    QCOMPARE(image.pixelColor(header.left() - 6, underline), background);
    QCOMPARE(image.pixelColor(header.left(), underline - 1), background);

    // A long help text wraps at the tooltip width.
    const QString help = FindControl(form_, kCaption)->toolTip();
    const QString wrapped = form_->Layout()->WrappedToolTip(help);
    // At least one break is needed for the Caption's help text to count as wrapped.
    QVERIFY(wrapped.count(u'\n') >= 1);
    // Turning each break back into a space must restore the help exactly, so wrapping may only
    // replace spaces with line breaks.
    QCOMPARE(QString(wrapped).replace(u'\n', u' '), help);
}

void TestEditView::accessibleTree() {
    // Walks what assistive technology sees: every input control has a name, and the names follow
    // the rows; the painted section headers are headings, in order among the controls.
    form_->Layout()->SetChoiceOf(kUrgency, 5);
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(form_->Layout());
    QVERIFY(root);
    QStringList headings;
    QStringList unnamed;
    QHash<QString, QString> names;  // control id -> name
    QHash<QString, QString> descriptions;
    int controls = 0;
    // Visits the children of `node`: each must be valid and report its own index and parent
    // consistently; headings are gathered by name, and editable text, combo boxes and buttons are
    // counted and recorded by hex control id.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            QVERIFY(child && child->isValid());
            QCOMPARE(node->indexOfChild(child), i);
            QCOMPARE(child->parent(), node);
            const QAccessible::Role role = child->role();
            if (role == QAccessible::Heading) {
                headings.append(child->text(QAccessible::Name));
                continue;
            }
            // Other roles, such as the root's own parts, are neither counted nor named.
            if (role == QAccessible::EditableText || role == QAccessible::ComboBox || role == QAccessible::Button) {
                ++controls;
                const QString name = child->text(QAccessible::Name);
                // Hex keys match how the lookups below build them, so a missing control shows up
                // as an empty name.
                const QString id = QString::number(ControlId(child->object()), 16);
                if (name.isEmpty()) unnamed.append(id);
                names.insert(id, name);
                descriptions.insert(id, child->text(QAccessible::Description));
            }
        }
    };
    walk(root);
    // Fails with the hex ids of every unnamed control at once.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u' ')));
    QStringList captions;
    for (const CatalogueSection& section : Catalogue::Sections()) captions.append(section.caption);
    // The heading names must equal the section captions, in catalogue order.
    QCOMPARE(headings, captions);
    // Every control in the focus order appears once in the tree as an input role, and nothing else
    // does.
    QCOMPARE(controls, form_->Layout()->FocusOrder().size());
    QCOMPARE(names.value(QString::number(kPresetName, 16)), QStringLiteral("Preset Name"));
    QCOMPARE(descriptions.value(QString::number(kPresetName, 16)), Line(kPresetName)->toolTip());
    QCOMPARE(names.value(QString::number(kCopyrightOwners, 16)), QStringLiteral("Edit Copyright Owners"));
    QCOMPARE(names.value(QString::number(FieldId::kSelectCountryCode, 16)), QStringLiteral("Select ISO Country Code"));
    // A choice list is named after its row and carries its item as the value.
    QCOMPARE(names.value(QString::number(kUrgency, 16)), QStringLiteral("Urgency"));
    QAccessibleInterface* urgency = QAccessible::queryAccessibleInterface(FindControl(form_, kUrgency));
    // The value is the text of the item that choice 5 selects, read through the combo's own
    // accessible interface.
    QCOMPARE(urgency->text(QAccessible::Value), QStringLiteral("Normal"));
    // The test expects the combo to expose exactly one child.
    QCOMPARE(urgency->childCount(), 1);
}

// ---- Keyboard order --------------------------------------------------------------------------------

void TestEditView::keyboardOrder() {
    QVector<int> expected;
    // Expected order: the catalogue's rows as listed, with each Select button right after its
    // country code.
    for (const FlatRow& row : Catalogue::FormRows()) {
        expected.append(row.fieldId);
        if (row.fieldId == kCountryCode) expected.append(FieldId::kSelectCountryCode);
        if (row.fieldId == kLocationCode) expected.append(FieldId::kSelectLocationCode);
    }
    QVector<int> order;
    for (QWidget* control : form_->Layout()->FocusOrder()) order.append(ControlId(control));
    QCOMPARE(order, expected);

    // Tab walks that order and wraps inside the form; Shift+Tab walks back.
    ShownForm();
    FindControl(form_, kPresetName)->setFocus();
    // Starting from the first control, tab number i must land on expected[i % size], so the last
    // press wraps to the first control.
    for (int i = 1; i <= expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(ControlId(QApplication::focusWidget()), expected[i % expected.size()]);
    }
    // From the first control, Shift+Tab must wrap back to the last.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(ControlId(QApplication::focusWidget()), expected.last());
}

void TestEditView::tabKeepsFocusVisible() {
    ShownForm();
    QList<int> requests;
    // The form asks for a scroll by a signal; the handler records the amount and performs it, so
    // the geometry checks see the result.
    connect(form_, &IPTCEditViewDialog::ScrollByRequest, form_, [this, &requests](int pixels) {
        requests.append(pixels);
        form_->ScrollContent(pixels);
    });
    const QVector<QWidget*>& order = form_->Layout()->FocusOrder();
    const int h = form_->height();
    // Index of the first control in focus order whose lower edge passes the form's height; more
    // than one control must fit above it.
    int firstHidden = 0;
    while (order[firstHidden]->geometry().bottom() + 1 <= h) ++firstHidden;
    // At least two visible controls are needed for the no-scroll tab step below.
    QVERIFY(firstHidden > 1);

    // Between two visible controls nothing scrolls.
    order[0]->setFocus();
    // Tab from the first control to the second, both visible, must request no scroll.
    QTest::keyClick(order[0], Qt::Key_Tab);
    QVERIFY(requests.isEmpty());

    // Onto a control below the visible area: it comes to rest 20 pixels above the lower edge.
    QWidget* below = order[firstHidden];
    order[firstHidden - 1]->setFocus();
    QTest::keyClick(order[firstHidden - 1], Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), below);
    // The request is the control's overshoot plus 20: a control ending at 620 in a 600-high form
    // asks for 40.
    QCOMPARE(requests, QList<int>{below->geometry().bottom() + 1 - h + 20});
    QCOMPARE(below->mapTo(form_, QPoint(0, below->height())).y(), h - 20);

    // Back onto a control above it: its top comes to rest 20 pixels below the upper edge.
    int firstShown = 0;
    while (order[firstShown]->mapTo(form_, QPoint(0, 0)).y() < 0) ++firstShown;
    // After the scroll, `above` is the last control whose top is above the form; Shift+Tab onto it
    // must request a negative scroll.
    QWidget* above = order[firstShown - 1];
    const int aboveTop = above->mapTo(form_, QPoint(0, 0)).y();
    requests.clear();
    order[firstShown]->setFocus();
    QTest::keyClick(order[firstShown], Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), above);
    // A top at −15 asks for −35, which brings it to 20.
    QCOMPARE(requests, QList<int>{aboveTop - 20});
    QCOMPARE(above->mapTo(form_, QPoint(0, 0)).y(), 20);
}

// Every kind of control on the dark form shows the focus with a ring that stands out against the
// form (a contrast of at least 3:1), drawn where the form shows it and gone when the focus moves on.
void TestEditView::focusRingStandsOut_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("line") << int(kPresetName);
    QTest::newRow("multi-line") << int(kCaption);
    QTest::newRow("choice") << int(kUrgency);
    QTest::newRow("Edit button") << int(kCopyrightOwners);
    QTest::newRow("Select button") << int(FieldId::kSelectCountryCode);
}

void TestEditView::focusRingStandsOut() {
    QFETCH(int, id);
    const QColor form(0x21, 0x21, 0x21);
    ShownForm();
    QWidget* control = FindControl(form_, id);
    QVERIFY(control);
    // Scrolls so the control's top sits 40 pixels below the form's top, keeping its left side and
    // ring on screen.
    form_->ScrollContent(control->mapTo(form_, QPoint(0, 0)).y() - 40);
    const QPoint topLeft = control->mapTo(form_, QPoint(0, 0));
    const int ring = form_->Layout()->FocusRingWidth();
    QVERIFY(ring >= 2);
    // Left of the control, halfway down: the gap, then the ring's pixels.
    const int y = topLeft.y() + control->height() / 2;
    // Grabs the whole form anew on each call, so each reading reflects the latest repaint.
    const auto pixel = [&](int x) { return form_->grab().toImage().pixelColor(x, y); };
    // The ring is drawn outside a gap of kFocusRingGap pixels to the left of the control; ring
    // pixels start one column further left.
    const int gapX = topLeft.x() - FormLayout::kFocusRingGap;

    // Focus on the City field first, so no ring shows at the tested control; City is none of the
    // rows' controls.
    Line(kCity)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(pixel(gapX - 1), form);
    control->setFocus(Qt::TabFocusReason);
    // QTRY waits for the repaint after the focus change before the ring is read.
    QTRY_VERIFY(pixel(gapX - 1) != form);
    const QColor used = pixel(gapX - 1);
    QCOMPARE(used, form_->Layout()->FocusRingColour());
    // Every column of the ring's width carries the same colour, and the next column out is the
    // form colour again.
    for (int i = 1; i <= ring; ++i) QCOMPARE(pixel(gapX - i), used);
    QCOMPARE(pixel(gapX - ring - 1), form);
    // The failure message shows the measured ratio.
    QVERIFY2(Contrast(used, form) >= 3.0, qPrintable(QString::number(Contrast(used, form))));

    Line(kCity)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(pixel(gapX - 1), form);
}

// ---- Preset Name -----------------------------------------------------------------------------------

// A refused character costs nothing more: a note shows at the field without taking the focus, and
// the keys typed after it still reach the field.
void TestEditView::presetNameRefusalLetsTheTypingGoOn() {
    ShownForm();
    QLineEdit* name = Line(kPresetName);
    name->setFocus();
    // The é is refused and the following keys, including the space, still land.
    TypeKeys(name, QStringLiteral("Caf\u00e9 Reportage"));
    // Only the refused character is missing.
    QCOMPARE(name->text(), QStringLiteral("Caf Reportage"));
    QCOMPARE(QApplication::focusWidget(), name);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(MessageBox::shown().isEmpty());
    QCOMPARE(NoteAt(form_, name), QStringLiteral("Only US-ASCII characters are allowed in Preset Name."));
    // A refused non-ASCII character shows a note and does not beep.
    QCOMPARE(counters_->beeps, 0);

    // The note stands below the field, is a window of its own that takes no focus, and goes when
    // the focus leaves the field.
    const FieldNote* note = form_->findChild<FieldNote*>();
    QVERIFY(note->isWindow());
    QVERIFY(note->testAttribute(Qt::WA_ShowWithoutActivating));
    QCOMPARE(note->focusPolicy(), Qt::NoFocus);
    // The note's top sits kGap pixels below the field's lower edge, in screen coordinates.
    QCOMPARE(note->geometry().top(), name->mapToGlobal(QPoint(0, name->height())).y() + FieldNote::kGap);
    QVERIFY(form_->isActiveWindow());
    // Tab moves focus to the next control; the note at the Preset Name must be gone.
    QTest::keyClick(name, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != name);
    QVERIFY(NoteAt(form_, name).isEmpty());

    // Back in the field, the next refusal shows the note again, for a character from an input
    // method as for a key.
    name->setFocus();
    // A commit string from an input method goes through the same refusal as a key press.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00fc"));
    QCoreApplication::sendEvent(name, &composed);
    QCOMPARE(name->text(), QStringLiteral("Caf Reportage"));
    QCOMPARE(NoteAt(form_, name), QStringLiteral("Only US-ASCII characters are allowed in Preset Name."));
    // An ASCII character after the refusal is accepted.
    QTest::keyClicks(name, QStringLiteral("!"));
    QCOMPARE(name->text(), QStringLiteral("Caf Reportage!"));
    // Only one note exists even after two refusals.
    QCOMPARE(form_->findChildren<FieldNote*>().size(), 1);
}

// The key actions presetNameRoom can perform; stored as int in the data rows.
enum Action { TypeLetter, CtrlA, CtrlV, ShiftInsert };

void TestEditView::presetNameRoom_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("expectedLength");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<int>("notes");  // a note at the field, no message box

    QTest::newRow("full, letter beeps") << 100 << 0 << int(TypeLetter) << QString() << 100 << 1 << 0;
    // A selection is replaced by the typed letter, so 10 selected of 100 leaves 100 − 10 + 1 = 91.
    QTest::newRow("full with 10 selected, letter fits") << 100 << 10 << int(TypeLetter) << QString() << 91 << 0 << 0;
    QTest::newRow("99, letter fits") << 99 << 0 << int(TypeLetter) << QString() << 100 << 0 << 0;
    QTest::newRow("full, Ctrl chord counts as a character") << 100 << 0 << int(CtrlA) << QString() << 100 << 1 << 0;
    QTest::newRow("98, three letters pasted beep") << 98 << 0 << int(CtrlV) << "xyz" << 98 << 1 << 0;
    // With one character selected the paste fits: 98 − 1 + 3 = 100; without the selection 101
    // would pass the limit, so the whole paste is refused with a beep.
    QTest::newRow("98 with 1 selected, three letters paste") << 98 << 1 << int(CtrlV) << "xyz" << 100 << 0 << 0;
    QTest::newRow("Shift+Insert follows the same rule") << 98 << 0 << int(ShiftInsert) << "xyz" << 98 << 1 << 0;
    // A line break makes the paste non-ASCII: it is refused with a note, not a beep, and the text
    // keeps its length.
    QTest::newRow("line break is not ASCII") << 5 << 0 << int(CtrlV) << "ab\ncd" << 5 << 0 << 1;
    QTest::newRow("accented paste is not ASCII") << 5 << 0 << int(ShiftInsert) << "caf\u00e9" << 5 << 0 << 1;
    // Nothing to paste: no beep, no note, no change.
    QTest::newRow("empty clipboard, silently nothing") << 5 << 0 << int(CtrlV) << QString() << 5 << 0 << 0;
}

void TestEditView::presetNameRoom() {
    QFETCH(int, length);
    QFETCH(int, selected);
    QFETCH(int, action);
    QFETCH(QString, clipboard);
    QFETCH(int, expectedLength);
    QFETCH(int, beeps);
    QFETCH(int, notes);

    ShownForm();
    QLineEdit* name = Line(kPresetName);
    name->setFocus();
    name->setText(QString(length, u'n'));
    // A selection length of 0 leaves nothing selected.
    name->setSelection(0, selected);
    SetClipboard(clipboard);
    switch (action) {
        case TypeLetter:
            QTest::keyClick(name, Qt::Key_Q);
            break;
        case CtrlA:
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            break;
        case CtrlV:
            QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
            break;
        case ShiftInsert:
            QTest::keyClick(name, Qt::Key_Insert, Qt::ShiftModifier);
            break;
    }
    QCOMPARE(name->text().size(), expectedLength);
    QCOMPARE(counters_->beeps, beeps);
    // Lets any queued message box appear before the check that none did.
    QCoreApplication::processEvents();
    QVERIFY(Errors().isEmpty());
    // The expected note is the same message the catalogue builds for the field's label.
    QCOMPARE(NoteAt(form_, name), notes ? Messages::UsAscii(QStringLiteral("Preset Name")) : QString());
    QCOMPARE(QApplication::focusWidget(), name);
}

void TestEditView::presetNameMenu_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QList<int>>("enabled");

    using namespace InputRules;
    // With no text and no clipboard, no action is enabled, not even Select All.
    QTest::newRow("empty field, empty clipboard") << QString() << false << false << QString() << QList<int>{};
    // Typed text leaves an undo step, which setText on a QLineEdit does not; Paste is enabled
    // because "xy" fits and is ASCII.
    QTest::newRow("typed text, nothing selected")
        << "abc" << true << false << "xy" << QList<int>{kMenuUndo, kMenuPaste, kMenuSelectAll};
    QTest::newRow("selection") << "abc" << false << true << QString()
                               << QList<int>{kMenuCut, kMenuCopy, kMenuDelete, kMenuSelectAll};
    // A clipboard with a line break cannot be pasted, so Paste stays disabled.
    QTest::newRow("clipboard with a line break") << "abc" << false << false << "x\r\ny" << QList<int>{kMenuSelectAll};
    // 98 + 3 would pass the 100-character limit, so Paste stays disabled.
    QTest::newRow("no room for the clipboard")
        << QString(98, u'a') << false << false << "xyz" << QList<int>{kMenuSelectAll};
}

void TestEditView::presetNameMenu() {
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(bool, selectAll);
    QFETCH(QString, clipboard);
    QFETCH(QList<int>, enabled);

    // The form is not shown here; the menu is only built and inspected.
    QLineEdit* name = Line(kPresetName);
    if (typed)
        QTest::keyClicks(name, text);
    else
        name->setText(text);
    if (selectAll) name->selectAll();
    SetClipboard(clipboard);

    // The test owns the returned menu and deletes it when the slot ends.
    std::unique_ptr<QMenu> menu(InputRules::CreatePresetNameMenu(name));
    // Eight actions in this order, with separators where the text is empty.
    const QStringList texts = {"Undo(&U)", "", "Cut(&T)", "Copy(&C)", "Paste(&P)", "Delete(&D)", "", "SelectAll(&A)"};
    QCOMPARE(menu->actions().size(), texts.size());
    QList<int> actual;
    for (int i = 0; i < texts.size(); ++i) {
        const QAction* action = menu->actions().at(i);
        QCOMPARE(action->isSeparator(), texts[i].isEmpty());
        if (action->isSeparator()) continue;
        QCOMPARE(action->text(), texts[i]);
        // Each enabled action carries its InputRules menu id as data; those ids are compared with
        // the row's list.
        if (action->isEnabled()) actual.append(action->data().toInt());
    }
    // Sorted so the comparison ignores the order in which the ids were gathered.
    std::sort(actual.begin(), actual.end());
    std::sort(enabled.begin(), enabled.end());
    QCOMPARE(actual, enabled);
}

void TestEditView::presetNameMenuRunsCommand() {
    ShownForm();
    QLineEdit* name = Line(kPresetName);
    name->setText(QStringLiteral("abc"));
    // Focus starts elsewhere, so the last check shows that the right click moved focus to the name
    // field.
    FindControl(form_, kCity)->setFocus();
    SetClipboard(QStringLiteral("xy"));
    // A right click opens the menu; "Paste" is chosen by its mnemonic.
    bool opened = false;
    // Runs once the popup's event loop is running, finds the open menu and presses its Paste
    // mnemonic; `opened` stays false if no menu was active.
    QTimer::singleShot(0, [&opened] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        opened = true;
        QTest::keyClick(menu, Qt::Key_P);
    });
    // The right click opens the menu and returns after the menu closes.
    QTest::mouseClick(name, Qt::RightButton, Qt::NoModifier, name->rect().center());
    QVERIFY(opened);
    // setText leaves the cursor at the end, so the paste appends: "abc" + "xy".
    QCOMPARE(name->text(), QStringLiteral("abcxy"));
    // The field that the menu served holds the focus afterwards.
    QCOMPARE(form_->focusWidget(), name);
}

// ---- Country codes ---------------------------------------------------------------------------------

void TestEditView::countryCodes_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    // Every row runs for both country-code fields, tagged with the field id in hex.
    for (const int id : {kCountryCode, kLocationCode}) {
        const QByteArray tag = QByteArray::number(id, 16) + " ";
        QTest::newRow(tag + "lower case shows upper") << id << "jp" << QString() << "JP";
        // Digits and the hyphen are dropped without changing the letters around them.
        QTest::newRow(tag + "digit and hyphen ignored") << id << "1-j" << QString() << "J";
        // The fourth letter is ignored once three are in.
        QTest::newRow(tag + "three letters at most") << id << "deuX" << QString() << "DEU";
        QTest::newRow(tag + "pasted letters shown upper") << id << QString() << "fr"
                                                          << "FR";
        // A paste with any non-letter is refused whole, leaving "A" rather than "AB".
        QTest::newRow(tag + "pasted non-letters refused") << id << "A"
                                                          << "b1"
                                                          << "A";
    }
}

void TestEditView::countryCodes() {
    QFETCH(int, fieldId);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    ShownForm();
    QLineEdit* code = Line(fieldId);
    code->setFocus();
    QTest::keyClicks(code, typed);
    // Shift+Insert pastes, so the pasted rows check the paste path as well as typing.
    if (!pasted.isEmpty()) {
        SetClipboard(pasted);
        QTest::keyClick(code, Qt::Key_Insert, Qt::ShiftModifier);
    }
    QCOMPARE(code->text(), expected);
    // Ctrl chords give control characters, which are not letters.
    SetClipboard(QStringLiteral("X"));
    QTest::keyClick(code, Qt::Key_V, Qt::ControlModifier);
    // For rows that end with fewer than three letters a pasted X would fit, so the unchanged text
    // shows the chord inserted nothing.
    QCOMPARE(code->text(), expected);
}

// ---- Multi-line fields -----------------------------------------------------------------------------

void TestEditView::multiLineText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");

    // An empty text still gives one block.
    QTest::newRow("empty") << QString() << 1;
    // Each CR LF ends a block, so three breaks give four blocks, one of them empty.
    QTest::newRow("CR LF between lines") << "first\r\nsecond\r\n\r\nfourth" << 4;
    QTest::newRow("trailing line break") << "line\r\n" << 2;
    QTest::newRow("no-break space and tab kept") << "100\u00a0km\tnorth" << 1;
    // U+2028 stays inside its block instead of starting a new one.
    QTest::newRow("line separator kept") << "a\u2028b" << 1;
}

void TestEditView::multiLineText() {
    QFETCH(QString, text);
    QFETCH(int, lines);

    auto* caption = qobject_cast<MultiLineEdit*>(FindControl(form_, kCaption));
    form_->Layout()->SetTextOf(kCaption, text);
    // The block count shows how the text was split into lines.
    QCOMPARE(caption->blockCount(), lines);
    // Reading back gives the exact text set, with CR LF pairs restored.
    QCOMPARE(form_->Layout()->TextOf(kCaption), text);
    // Length counts the text as stored, so each CR LF counts two.
    QCOMPARE(caption->Length(), text.size());
}

void TestEditView::multiLineLimit() {
    ShownForm();
    // A standalone edit, not part of the form, with a limit of 10.
    MultiLineEdit edit;
    edit.SetMaxLength(10);
    edit.show();
    edit.setFocus();
    // A pasted text is cut to the room left, a line break counting as two characters.
    SetClipboard(QStringLiteral("abc\ndefg\r\nhijk"));
    edit.paste();
    // "abc" (3) plus a break (2) plus "defg" gives 9; the next break would need 2 and reach 11, so
    // the paste stops before it. The bare LF is stored as CR LF.
    QCOMPARE(edit.Text(), QStringLiteral("abc\r\ndefg"));
    QCOMPARE(edit.Length(), 9);
    // A line break needs two characters of room; typing stops at the limit.
    QTest::keyClick(&edit, Qt::Key_Return);
    // Only one character of room is left, so Return adds nothing.
    QCOMPARE(edit.Length(), 9);
    QTest::keyClick(&edit, Qt::Key_X);
    QTest::keyClick(&edit, Qt::Key_Y);
    // x fills the tenth place; y finds no room and is dropped.
    QCOMPARE(edit.Text(), QStringLiteral("abc\r\ndefgx"));
    // Replacing a selection frees its room; Shift+Enter gives a plain line break too.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_A);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_B);
    // "a" replaces all ten characters, then a two-character break and "b" give a length of 4.
    QCOMPARE(edit.Text(), QStringLiteral("a\r\nb"));
}

// ---- Files -----------------------------------------------------------------------------------------

void TestEditView::roundTripThroughFile() {
    // The file goes into the scope's home directory, which ends with the test.
    const QString path = scope_->home().filePath(QStringLiteral("preset.xmp"));
    auto* layout = form_->Layout();
    layout->SetTextOf(kPresetName, QStringLiteral("Match day"));
    layout->SetTextOf(kCaption, QStringLiteral("Final whistle\r\n100\u00a0km from K\u00f6ln"));
    layout->SetTextOf(kCity, QStringLiteral("K\u00f6ln"));
    layout->SetTextOf(kCountryCode, QStringLiteral("DEU"));
    layout->SetChoiceOf(kUrgency, 3);
    layout->SetChoiceOf(kDigitalSourceType, 1);
    // At least two members are needed for the first entry below.
    const QVector<int> members = Catalogue::MemberIndexes(kCopyrightOwners);
    QVERIFY(members.size() >= 2);
    // Two entries: the first with two members, the second with one.
    form_->Entries(kCopyrightOwners) = {
        {{members[0], QStringLiteral("Ann Example")}, {members[1], QStringLiteral("id-1")}},
        {{members[0], QStringLiteral("Bo Example")}}};
    // The record before saving, compared with the form after it is cleared and reloaded.
    const PresetRecord before = form_->ToRecord();

    QVERIFY(form_->WriteToFile(path));
    // DataSize reports the number of bytes written, and must match the file's size on disk.
    QVERIFY(form_->DataSize() > 0);
    QCOMPARE(form_->DataSize(), QFileInfo(path).size());

    // Clearing empties text, choices and entries.
    form_->ClearForm();
    QVERIFY(form_->ToRecord().IsEmpty());
    QCOMPARE(FindControlAs<QComboBox>(form_, kUrgency)->currentIndex(), -1);
    QVERIFY(form_->Entries(kCopyrightOwners).isEmpty());

    // Loading restores the CR LF, no-break space and umlauts of the Caption exactly.
    QVERIFY(form_->FillFromFile(path));
    QCOMPARE(layout->TextOf(kCaption), before.Text(kCaption));
    QCOMPARE(FindControlAs<QComboBox>(form_, kUrgency)->currentIndex(), 3);
    QCOMPARE(form_->Entries(kCopyrightOwners), before.Entries(kCopyrightOwners));
    // The whole record, entries included, must equal the one before saving.
    QVERIFY(form_->ToRecord() == before);

    // An empty path fails to write.
    QVERIFY(!form_->WriteToFile(QString()));
}

void TestEditView::unreadableFileLeavesForm() {
    form_->Layout()->SetTextOf(kCity, QStringLiteral("Oslo"));
    const QString missing = scope_->home().filePath(QStringLiteral("missing.xmp"));
    // A missing file fails to load and leaves the City text as it was.
    QVERIFY(!form_->FillFromFile(missing));
    QCOMPARE(form_->Layout()->TextOf(kCity), QStringLiteral("Oslo"));
}

void TestEditView::validateBeforeSave_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty Preset Name passes") << kPresetName << QString() << QString();
    QTest::newRow("ASCII Preset Name passes") << kPresetName << "Match day ~1" << QString();
    QTest::newRow("loaded non-ASCII Preset Name")
        << kPresetName << "Caf\u00e9"
        << "Unable to save the file. Only US-ASCII characters are allowed in Preset Name.";
    // Items of four characters joined by bare commas: 370 characters typed, 443 once saved and read
    // back with ", " between the items.
    QString keywords;
    // One hundred items from k000 to k099, each with a three-digit zero-padded number and a
    // leading comma.
    for (int i = 0; i < 100; ++i) keywords += QStringLiteral(",k%1").arg(i, 3, 10, QChar(u'0'));
    // Dropping the first comma gives "k000,k001,…", of which the row takes the first 370
    // characters.
    keywords.remove(0, 1);
    // The error names the field in brackets before the message.
    QTest::newRow("list that grows past its limit")
        << kKeywords << keywords.left(370) << "[Keywords] Unable to save the file. Cut off the text.";
    // A structure member: the artwork's date in the second entry, as a loaded file can bring it.
    QTest::newRow("artwork date in another form")
        << int(FieldId::kArtworkDateCreated) << "14.12.2026"
        << Messages::NotADateSave(QStringLiteral("Artwork or Object / Date Created"));
    // A full date with time and offset passes.
    QTest::newRow("artwork date and time")
        << int(FieldId::kArtworkDateCreated) << "2026-12-14T09:30:15+01:00" << QString();
}

void TestEditView::validateBeforeSave() {
    QFETCH(int, fieldId);
    QFETCH(QString, text);
    QFETCH(QString, message);

    // A member of a structure gets two entries, the first holding "1642" and the second the row's
    // text; other fields get the text directly.
    const int kindId = Catalogue::KindOfMember(fieldId);
    if (kindId >= 0) {
        const int index = Catalogue::PropertyIndexOf(fieldId);
        form_->Entries(kindId) = EntryList{{{index, QStringLiteral("1642")}}, {{index, text}}};
    } else {
        form_->Layout()->SetTextOf(fieldId, text);
    }
    // Validation passes exactly when the row expects no message.
    QCOMPARE(form_->ValidateBeforeSave(), message.isEmpty());
    if (message.isEmpty()) {
        QVERIFY(MessageBox::shown().isEmpty());
    } else {
        QCOMPARE(Errors().size(), 1);
        QCOMPARE(Errors().first().text, message);
        // The error shows under the application's caption.
        QCOMPARE(Errors().first().caption, QStringLiteral("Captoria"));
    }
}

// ---- Edit reports ----------------------------------------------------------------------------------

void TestEditView::editsReportModified_data() {
    QTest::addColumn<int>("fieldId");
    QTest::addColumn<bool>("byUser");

    QTest::newRow("line edit typed") << kCity << true;
    QTest::newRow("multi-line typed") << kCaption << true;
    QTest::newRow("choice chosen") << kUrgency << true;
    QTest::newRow("line edit set") << kCity << false;
    QTest::newRow("multi-line set") << kCaption << false;
    QTest::newRow("choice set") << kUrgency << false;
}

void TestEditView::editsReportModified() {
    QFETCH(int, fieldId);
    QFETCH(bool, byUser);

    ShownForm();
    QWidget* control = FindControl(form_, fieldId);
    // No Modified has been counted yet, since the connection was made after SetUp().
    QCOMPARE(counters_->edits, 0);
    if (byUser) {
        control->setFocus();
        // A combo is changed with the Down key, a text field by typing K.
        QTest::keyClick(control, IsChoiceId(fieldId) ? Qt::Key_Down : Qt::Key_K);
    } else if (IsChoiceId(fieldId)) {
        form_->Layout()->SetChoiceOf(fieldId, 2);
    } else {
        form_->Layout()->SetTextOf(fieldId, QStringLiteral("text"));
    }
    // Both the user's edit and a programmatic set must report at least one Modified.
    QVERIFY(counters_->edits >= 1);
    const int edits = counters_->edits;
    // Clearing the form reports Modified too.
    form_->ClearForm();
    QVERIFY(counters_->edits > edits);
}

// ---- Drops -----------------------------------------------------------------------------------------

void TestEditView::drop_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("target");  // 0: the form itself, otherwise the field with this id
    QTest::addColumn<QString>("opened");

    // Of three presets dropped at once, only the first is opened.
    QTest::newRow("three presets, first opens") << QStringList{"a.xmp", "b.xmp", "c.xmp"} << 0 << "a.xmp";
    // A drop whose first file is of another kind opens nothing, even with a preset after it.
    QTest::newRow("other extension ignored") << QStringList{"notes.txt", "b.xmp"} << 0 << QString();
    QTest::newRow("no extension ignored") << QStringList{"README"} << 0 << QString();
    QTest::newRow("jpg passes") << QStringList{"photo.jpg"} << 0 << "photo.jpg";
    QTest::newRow("upper-case extension") << QStringList{"PHOTO.JPE"} << 0 << "PHOTO.JPE";
    QTest::newRow("thumbnail passes") << QStringList{"clip.thm"} << 0 << "clip.thm";
    QTest::newRow("raw kind passes") << QStringList{"raw.DNG"} << 0 << "raw.DNG";
    // Every raw kind that the Open dialog offers, not only some of them.
    for (const char* raw : BuildSettings::kRawExtensions) {
        const QString name = QStringLiteral("raw") + QString::fromUtf8(raw);
        QTest::addRow("raw %s passes", raw) << QStringList{name} << 0 << name;
    }
    // The 254-character name plus the temporary directory's path is longer than 259 characters, so
    // nothing opens.
    QTest::newRow("path longer than 259 characters") << QStringList{QString(250, u'n') + ".xmp"} << 0 << QString();
    // The trailing slash makes the drop create a directory named folder.xmp, which must not open.
    QTest::newRow("folder is of no kind") << QStringList{"folder.xmp/"} << 0 << QString();
    QTest::newRow("over a multi-line field") << QStringList{"a.xmp"} << kCaption << "a.xmp";
    QTest::newRow("over a line edit") << QStringList{"a.xmp"} << kCity << "a.xmp";
    QTest::newRow("over the Preset Name") << QStringList{"a.xmp"} << kPresetName << "a.xmp";
}

void TestEditView::drop() {
    QFETCH(QStringList, files);
    QFETCH(int, target);
    QFETCH(QString, opened);

    // Files are created here and removed with it at the end of the slot.
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        // Names ending in a slash become directories; others become empty files.
        if (name.endsWith(u'/'))
            QDir().mkpath(path);
        else
            QFile(path).open(QIODevice::WriteOnly);
        urls.append(QUrl::fromLocalFile(path));
    }
    QMimeData data;
    data.setUrls(urls);
    // The text also holds the first path, so a field that took text drops would have received it.
    data.setText(urls.first().toLocalFile());

    // Counts open requests; each carries the file's path as its first argument.
    QSignalSpy requests(form_, &IPTCEditViewDialog::OpenPresetRequest);
    QWidget* receiver = form_;
    if (target) {
        receiver = FindControl(form_, target);
        // A multi-line field takes drag events on its viewport, so the events go there.
        if (auto* multi = qobject_cast<MultiLineEdit*>(receiver)) receiver = multi->viewport();
    }
    // The drag enters where the pointer is and finds its target up the parents, as a real drag does;
    // the drop then goes to that target.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &enter);
    // The drag is accepted on every target, including rows whose files are later not opened.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &drop);

    if (opened.isEmpty()) {
        QCOMPARE(requests.size(), 0);
    } else {
        QCOMPARE(requests.size(), 1);
        // The request carries the full path of the file that opens.
        QCOMPARE(requests.first().first().toString(), dir.filePath(opened));
    }
    // The field's text is untouched by a file dropped on it.
    if (target) QCOMPARE(form_->Layout()->TextOf(target), QString());
}

// Creates the application object and runs every slot of TestEditView.
QTEST_MAIN(TestEditView)
#include "tst_editview.moc"
