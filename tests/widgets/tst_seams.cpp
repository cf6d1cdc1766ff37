// The wrappers every window uses: message boxes, file dialogs, the shell, dialog units and the
// lookup of controls by id.
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/Messages.h"
#include "support/GuiTestSupport.h"
#include "widgets/ControlLookup.h"
#include "widgets/DialogUnits.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/Shell.h"

using Answer = MessageBox::Answer;
using Buttons = MessageBox::Buttons;
using Icon = MessageBox::Icon;

// Registered so these enums can be columns of QTest data tables and be read with QFETCH.
Q_DECLARE_METATYPE(MessageBox::Answer)
Q_DECLARE_METATYPE(MessageBox::Buttons)
Q_DECLARE_METATYPE(MessageBox::Icon)

class TestSeams : public QObject {
    Q_OBJECT

private slots:
    void init() { GuiTest::EnableSeams(); }
    // Test mode is switched on again rather than only reset, because several tests turn it off,
    // and a failing comparison returns before their own setTestMode(true).
    void cleanup() {
        GuiTest::CloseLeftoverWindows();
        GuiTest::EnableSeams();
    }

    void messageBoxInTestMode_data();
    void messageBoxInTestMode();
    void messageBoxRecordsInOrder();
    void realMessageBox_data();
    void realMessageBox();
    void realMessageBoxShowsPlainText_data();
    void realMessageBoxShowsPlainText();

    void fileDialogAnswersFromQueue();
    void realFileDialogChoosesSeveralFiles();
    void realMessageBoxKeepsDetails();

    void shellOpensOnlyWebAddresses_data();
    void shellOpensOnlyWebAddresses();

    void dialogUnitsFollowTheFont();
    void dialogUnitRectsTouchWhereLayoutsTouch();
    void placeSetsGeometryAndId();

    void findControlById();

    void runModalRejectsAWindowLeftOpen();
};

void TestSeams::messageBoxInTestMode_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("defaultButton");
    QTest::addColumn<Answer>("queued");
    QTest::addColumn<Answer>("expectedDefault");
    QTest::addColumn<Answer>("expectedAnswer");

    // A default of None falls back to the first button, Ok, and with nothing queued the answer is
    // that default.
    QTest::newRow("ok, nothing queued") << Buttons::Ok << Answer::None << Answer::None << Answer::Ok << Answer::Ok;
    // A queued answer overrides the default: Cancel is returned although Ok is the default.
    QTest::newRow("ok/cancel, cancel queued")
        << Buttons::OkCancel << Answer::None << Answer::Cancel << Answer::Ok << Answer::Cancel;
    QTest::newRow("ok/cancel, cancel default, nothing queued")
        << Buttons::OkCancel << Answer::Cancel << Answer::None << Answer::Cancel << Answer::Cancel;
    QTest::newRow("yes/no, no queued") << Buttons::YesNo << Answer::None << Answer::No << Answer::Yes << Answer::No;
    // A default that the set does not offer falls back to the first button.
    QTest::newRow("yes/no, foreign default")
        << Buttons::YesNo << Answer::Cancel << Answer::None << Answer::Yes << Answer::Yes;
}

void TestSeams::messageBoxInTestMode() {
    QFETCH(Buttons, buttons);
    QFETCH(Answer, defaultButton);
    QFETCH(Answer, queued);
    QFETCH(Answer, expectedDefault);
    QFETCH(Answer, expectedAnswer);

    QWidget owner;
    if (queued != Answer::None) MessageBox::setNextAnswer(queued);
    // The CRLF is kept as given in the test-mode record, whereas the real box below shows it as a
    // plain newline.
    const QString text = QStringLiteral("First line.\r\nSecond line.");
    QCOMPARE(MessageBox::Show(&owner, text, Icon::Warning, buttons, defaultButton), expectedAnswer);

    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& shown = MessageBox::shown().first();
    QCOMPARE(shown.caption, QStringLiteral("Captoria"));
    QCOMPARE(shown.text, text);
    QCOMPARE(shown.icon, Icon::Warning);
    QCOMPARE(shown.buttons, buttons);
    QCOMPARE(shown.defaultButton, expectedDefault);
    QCOMPARE(shown.owner.data(), &owner);
    QCOMPARE(shown.answer, expectedAnswer);
}

void TestSeams::messageBoxRecordsInOrder() {
    MessageBox::setNextAnswer(Answer::Cancel);
    // Two answers are queued; the first goes to Error, the second to Show.
    MessageBox::setNextAnswer(Answer::Ok);
    MessageBox::Error(nullptr, QStringLiteral("one"));
    QCOMPARE(MessageBox::Show(nullptr, QStringLiteral("two"), Icon::Information, Buttons::OkCancel), Answer::Ok);

    QCOMPARE(MessageBox::shown().size(), 2);
    QCOMPARE(MessageBox::shown().at(0).text, QStringLiteral("one"));
    QCOMPARE(MessageBox::shown().at(0).icon, Icon::Error);
    // The queue is consumed in order, whatever the box offers.
    QCOMPARE(MessageBox::shown().at(0).answer, Answer::Cancel);
    QCOMPARE(MessageBox::shown().at(1).text, QStringLiteral("two"));
}

void TestSeams::realMessageBox_data() {
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("defaultButton");
    QTest::addColumn<int>("press");  // a QMessageBox::StandardButton, or 0 for the Escape key
    QTest::addColumn<Answer>("expected");
    QTest::addColumn<int>("qtIcon");
    QTest::addColumn<int>("qtDefault");

    // Icon::Error maps to Qt's Critical icon; the qtDefault column is the standard button the real
    // box marks as default.
    QTest::newRow("error, ok") << Icon::Error << Buttons::Ok << Answer::None << int(QMessageBox::Ok) << Answer::Ok
                               << int(QMessageBox::Critical) << int(QMessageBox::Ok);
    QTest::newRow("information, cancel default, escape")
        << Icon::Information << Buttons::OkCancel << Answer::Cancel << 0 << Answer::Cancel
        << int(QMessageBox::Information) << int(QMessageBox::Cancel);
    QTest::newRow("warning, yes/no, no pressed")
        << Icon::Warning << Buttons::YesNo << Answer::None << int(QMessageBox::No) << Answer::No
        << int(QMessageBox::Warning) << int(QMessageBox::Yes);
    // Escape answers No on a yes/no box, and Ok when Ok is the only button.
    QTest::newRow("warning, yes/no, escape") << Icon::Warning << Buttons::YesNo << Answer::None << 0 << Answer::No
                                             << int(QMessageBox::Warning) << int(QMessageBox::Yes);
    QTest::newRow("error, ok, escape") << Icon::Error << Buttons::Ok << Answer::None << 0 << Answer::Ok
                                       << int(QMessageBox::Critical) << int(QMessageBox::Ok);
}

void TestSeams::realMessageBox() {
    QFETCH(Icon, icon);
    QFETCH(Buttons, buttons);
    QFETCH(Answer, defaultButton);
    QFETCH(int, press);
    QFETCH(Answer, expected);
    QFETCH(int, qtIcon);
    QFETCH(int, qtDefault);

    // A real QMessageBox runs now; the watch is set up before Show because Show blocks in the
    // box's modal loop.
    MessageBox::setTestMode(false);
    QString title;
    QString text;
    int shownIcon = -1;
    int shownDefault = -1;
    GuiTest::ModalWatch watch([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        shownIcon = box->icon();
        // 0 stands for a box without a default button.
        shownDefault = box->defaultButton() ? box->standardButton(box->defaultButton()) : 0;
        if (press == 0) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            box->button(QMessageBox::StandardButton(press))->click();
        }
    });
    const Answer answer =
        MessageBox::Show(nullptr, QStringLiteral("Line one.\r\nLine two."), icon, buttons, defaultButton);
    MessageBox::setTestMode(true);

    QVERIFY(watch.ran());
    QCOMPARE(answer, expected);
    QCOMPARE(title, QStringLiteral("Captoria"));
    QCOMPARE(text, QStringLiteral("Line one.\nLine two."));
    QCOMPARE(shownIcon, qtIcon);
    QCOMPARE(shownDefault, qtDefault);
    // In real mode nothing is recorded.
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestSeams::realMessageBoxShowsPlainText_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("tag in a file name") << Messages::CannotRead(QStringLiteral("/home/ann/<b>bold</b>.xmp"));
    QTest::newRow("entity in a file name") << Messages::ReplaceConfirm(QStringLiteral("a &lt; b.xmp"));
}

// File names go into message texts as they stand; Qt, left to guess, takes such a text for rich
// text and shows "<b>" as bold and "&lt;" as "<".
void TestSeams::realMessageBoxShowsPlainText() {
    QFETCH(QString, text);
    // Precondition: without it, Qt's guess would already give plain text and the test would prove
    // nothing.
    QVERIFY(Qt::mightBeRichText(text));

    MessageBox::setTestMode(false);
    int boxFormat = -1;
    int labelFormat = -1;
    QString labelText;
    Qt::TextInteractionFlags labelFlags;
    GuiTest::ModalWatch watch([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) return;
        boxFormat = box->textFormat();
        // The QLabel that QMessageBox uses for its main text.
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            labelFormat = label->textFormat();
            labelText = label->text();
            labelFlags = label->textInteractionFlags();
        }
        QTest::keyClick(box, Qt::Key_Escape);
    });
    MessageBox::Show(nullptr, text, Icon::Warning, Buttons::YesNo);
    MessageBox::setTestMode(true);

    QVERIFY(watch.ran());
    QCOMPARE(boxFormat, int(Qt::PlainText));
    QCOMPARE(labelFormat, int(Qt::PlainText));
    // The label shows the text after DisplayText, not the raw text.
    QCOMPARE(labelText, MessageBox::DisplayText(text));
    // What a box says (a path, a page's address) can be selected and copied.
    QVERIFY(labelFlags.testFlag(Qt::TextSelectableByMouse));
}

void TestSeams::fileDialogAnswersFromQueue() {
    QWidget owner;
    FileDialog::setNextFileName(QStringLiteral("/tmp/a.xmp"));
    const QString filter = QStringLiteral("XMP file(*.xmp) (*.xmp)");
    QCOMPARE(FileDialog::GetOpenFileName(&owner, QStringLiteral("/tmp"), filter), QStringLiteral("/tmp/a.xmp"));
    // Nothing queued is a cancel.
    QVERIFY(FileDialog::GetSaveFileName(&owner, QString(), filter, QStringLiteral("xmp")).isEmpty());

    QCOMPARE(FileDialog::requests().size(), 2);
    const FileDialog::Request& open = FileDialog::requests().at(0);
    QCOMPARE(open.mode, FileDialog::Mode::Open);
    QCOMPARE(open.folder, QStringLiteral("/tmp"));
    QCOMPARE(open.filter, filter);
    QCOMPARE(open.owner.data(), &owner);
    const FileDialog::Request& save = FileDialog::requests().at(1);
    QCOMPARE(save.mode, FileDialog::Mode::Save);
    QCOMPARE(save.defaultSuffix, QStringLiteral("xmp"));
    // Without a fifth argument the request carries no proposed file name.
    QCOMPARE(save.fileName, QString());
    FileDialog::GetSaveFileName(&owner, QStringLiteral("/tmp"), filter, QStringLiteral("xmp"), QStringLiteral("a.xmp"));
    QCOMPARE(FileDialog::requests().at(2).fileName, QStringLiteral("a.xmp"));
    QCOMPARE(FileDialog::requests().at(2).folder, QStringLiteral("/tmp"));
}

void TestSeams::realFileDialogChoosesSeveralFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget owner;
    const QString filter = QStringLiteral("Photo(*.jpg)");

    // In test mode a queued list answers whole; an empty name in it chooses nothing.
    FileDialog::setNextFileNames({dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("b.jpg"))});
    FileDialog::setNextFileName(QString());
    QCOMPARE(FileDialog::GetOpenFileNames(&owner, dir.path(), filter, QStringLiteral("Pick")).size(), 2);
    QVERIFY(FileDialog::GetOpenFileNames(&owner, dir.path(), filter, QStringLiteral("Pick")).isEmpty());
    // Requests for several files are marked as multiple and keep their caption.
    QVERIFY(FileDialog::requests().at(0).multiple);
    QCOMPARE(FileDialog::requests().at(0).caption, QStringLiteral("Pick"));

    FileDialog::setTestMode(false);
    int fileMode = -1;
    QString title;
    GuiTest::ModalWatch watch([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return;
        fileMode = dialog->fileMode();
        title = dialog->windowTitle();
        // The quoted, space-separated form selects two files at once in an ExistingFiles dialog.
        dialog->selectFile(QStringLiteral("\"a.jpg\" \"c.jpg\""));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QStringList chosen = FileDialog::GetOpenFileNames(&owner, dir.path(), filter, QStringLiteral("Pick"));
    FileDialog::setTestMode(true);

    QVERIFY(watch.ran());
    QCOMPARE(fileMode, int(QFileDialog::ExistingFiles));
    QCOMPARE(title, QStringLiteral("Pick"));
    // Sorted so the check does not depend on the order in which the dialog returns the names.
    chosen.sort();
    QCOMPARE(chosen, (QStringList{dir.filePath(QStringLiteral("a.jpg")), dir.filePath(QStringLiteral("c.jpg"))}));
}

void TestSeams::realMessageBoxKeepsDetails() {
    // CRLF and a tag in the details check that test mode records them raw, while the real box
    // shows them after DisplayText.
    const QString details = QStringLiteral("a.jpg: no\r\nb.jpg: <b>no</b>");
    MessageBox::Show(nullptr, QStringLiteral("Short"), Icon::Warning, Buttons::Ok, Answer::Ok, details);
    QCOMPARE(MessageBox::shown().last().details, details);

    MessageBox::setTestMode(false);
    QString shownDetails;
    QString shownText;
    GuiTest::ModalWatch watch([&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) return;
        shownDetails = box->detailedText();
        shownText = box->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    const Answer answer =
        MessageBox::Show(nullptr, QStringLiteral("Short"), Icon::Warning, Buttons::Ok, Answer::Ok, details);
    MessageBox::setTestMode(true);
    QVERIFY(watch.ran());
    QCOMPARE(answer, Answer::Ok);
    QCOMPARE(shownText, QStringLiteral("Short"));
    QCOMPARE(shownDetails, MessageBox::DisplayText(details));
}

void TestSeams::shellOpensOnlyWebAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    // Only http and https addresses with a host are accepted, and the scheme is matched without
    // regard to case.
    QTest::newRow("https") << "https://captoria.example.com/help/" << true;
    QTest::newRow("http with query") << "http://example.com/download/?v=1.0" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://example.com/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("mailto") << "mailto:ann@example.com" << false;
    QTest::newRow("bare path") << "/usr/bin/xterm" << false;
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("empty") << "" << false;
    // Text after the address, separated by a space, makes the whole string refused.
    QTest::newRow("command-like") << "https://example.com/ ; rm -rf ~" << false;
}

void TestSeams::shellOpensOnlyWebAddresses() {
    QFETCH(QString, address);
    QFETCH(bool, opened);

    QCOMPARE(Shell::OpenUrl(address), opened);
    QCOMPARE(Shell::openedUrls().size(), opened ? 1 : 0);

    // Without a browser nothing opens, and the caller hears so.
    Shell::clearTestState();
    // With opening made to fail, even a web address gives false and nothing is recorded.
    Shell::setOpenFails(true);
    QVERIFY(!Shell::OpenUrl(address));
    QVERIFY(Shell::openedUrls().isEmpty());
    // Clearing also lifts the failure, as the next call opens again.
    Shell::clearTestState();
    QCOMPARE(Shell::OpenUrl(address), opened);
}

void TestSeams::dialogUnitsFollowTheFont() {
    QFont small = QApplication::font();
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogUnits a(small);
    const DialogUnits b(large);

    // Four horizontal units are one average character, eight vertical units one line.
    QCOMPARE(a.X(4), a.AverageCharWidth());
    QCOMPARE(a.Y(8), a.LineHeight());
    // Sizes are rounded to the nearest pixel: with an average width of 6 and a line height of 13,
    // this gives (2904+2)/4 = 726 and (2431+4)/8 = 304.
    QCOMPARE(a.Size(484, 187), QSize((484 * a.AverageCharWidth() + 2) / 4, (187 * a.LineHeight() + 4) / 8));
    QVERIFY(b.X(100) > a.X(100));
    QVERIFY(b.Y(100) > a.Y(100));
    QCOMPARE(a.X(0), 0);
    // Negative units scale like positive ones: -4 gives minus one average character.
    QCOMPARE(a.X(-4), -a.AverageCharWidth());
}

void TestSeams::dialogUnitRectsTouchWhereLayoutsTouch() {
    QFont font = QApplication::font();
    font.setPixelSize(13);
    const DialogUnits units(font);
    // Each start from 0 to 39 meets another rounding remainder; a rect ending at a unit must end
    // one pixel before the rect starting there, with no gap and no overlap.
    for (int x = 0; x < 40; ++x) {
        const QRect left = units.Rect(x, 3, 7, 5);
        const QRect right = units.Rect(x + 7, 3, 9, 5);
        const QRect below = units.Rect(x, 8, 7, 5);
        QCOMPARE(left.right() + 1, right.left());
        QCOMPARE(left.bottom() + 1, below.top());
    }
}

void TestSeams::placeSetsGeometryAndId() {
    QWidget window;
    auto* button = new QPushButton(&window);
    const DialogUnits units;
    // Arguments after the widget are the id, then x, y, width and height in dialog units.
    units.Place(button, 1075, 199, 75, 50, 14);
    QCOMPARE(button->geometry(), units.Rect(199, 75, 50, 14));
    QCOMPARE(ControlId(button), 1075);

    auto* label = new QLabel(&window);
    // An id of -1 is stored and read back as -1.
    units.Place(label, -1, 11, 9, 167, 20);
    QCOMPARE(ControlId(label), -1);
}

void TestSeams::findControlById() {
    QWidget window;
    SetControlId(&window, 160);
    auto* page = new QWidget(&window);
    auto* first = new QPushButton(page);
    auto* nested = new QLabel(page);
    auto* twin = new QLabel(&window);
    SetControlId(first, 1);
    SetControlId(nested, 0xFFFF);
    SetControlId(twin, 0xFFFF);

    // The root itself is searched, so the window finds its own id.
    QCOMPARE(FindControl(&window, 160), &window);
    QCOMPARE(FindControl(&window, 1), first);
    QCOMPARE(FindControlAs<QPushButton>(&window, 1), first);
    // The typed lookup gives null when the control with that id is of another type.
    QCOMPARE(FindControlAs<QLabel>(&window, 1), nullptr);
    // Shared ids (labels) give the first in creation order.
    QCOMPARE(FindControl(&window, 0xFFFF), nested);
    QCOMPARE(FindControl(&window, 2), nullptr);
    // The search goes only downward: a child cannot find its parent's id.
    QCOMPARE(FindControl(page, 160), nullptr);
    QCOMPARE(FindControl(nullptr, 1), nullptr);
}

void TestSeams::runModalRejectsAWindowLeftOpen() {
    QDialog dialog;
    // An interaction that does nothing leaves the dialog open, so RunModal rejects it.
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [](QDialog&) {});
    QVERIFY(run.interacted);
    QVERIFY(run.leftOpen);
    QCOMPARE(run.result, int(QDialog::Rejected));

    QDialog second;
    // A dialog the interaction closes itself is not flagged, and exec() reports its own result.
    const GuiTest::ModalRun accepted = GuiTest::RunModal(second, [](QDialog& d) { d.accept(); });
    QVERIFY(!accepted.leftOpen);
    QCOMPARE(accepted.result, int(QDialog::Accepted));
}

QTEST_MAIN(TestSeams)
#include "tst_seams.moc"
