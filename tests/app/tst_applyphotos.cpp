// Apply to Photos from the window menu: the checks of Save first, the photos chosen, Replace or
// Fill asked, the progress window with Cancel, and the summary that names every photo left as it was.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "app/ApplyModeDialog.h"
#include "app/ApplyPhotosRun.h"
#include "app/IPTCMainDialog.h"
#include "app/UpdateCheck.h"
#include "catalogue/FieldIds.h"
#include "catalogue/Messages.h"
#include "form/IPTCEditViewDialog.h"
#include "preset/PhotoApply.h"
#include "preset/PresetRules.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "widgets/ControlLookup.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "xmp/XMPMetaFile.h"

namespace {

constexpr int kTallScreen = 100000;
// The path ends in a slash, so file names such as xmp.jpg are appended to it directly.
const QString kPhotos = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/");
// The headline the form carries; a photo that holds it after a run shows the preset was written to
// it.
const QString kNewHeadline = QStringLiteral("Evening tide");

// The headline a photo holds, read back by our own reader; a null string when it does not read.
QString HeadlineOf(const QString& photo) {
    // A failed read gives a null string, so any comparison with kNewHeadline fails instead of
    // matching an empty headline.
    XMPMetaFile document;
    PresetRecord record;
    if (!PresetRules::Open(document, record, photo).read) return QString();
    return record.Text(FieldId::kHeadline);
}

// How the user answers the mode question.
enum class Answer { Replace, FillByClick, FillByKeys, Cancel, Escape };

// Runs from a ModalWatch on whatever modal opens. QVERIFY here returns only from this helper, and
// the test still records the failure. Replace must be preselected, which is why a bare Return
// answers Replace. Alt+F then Alt+O must pick Fill and accept, as the "fill, by keys" row expects
// the Fill result.
void AnswerModeQuestion(QWidget* modal, Answer answer) {
    auto* dialog = qobject_cast<ApplyModeDialog*>(modal);
    QVERIFY(dialog);
    auto* replace = FindControlAs<QRadioButton>(dialog, ApplyModeDialog::kReplaceId);
    QVERIFY(replace && replace->isChecked());
    switch (answer) {
        case Answer::Replace:
            // Sent to the focus widget, as a real key press would be, rather than to the dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case Answer::FillByClick: {
            // On its circle: the row is wider than the radio button's clickable text.
            auto* fill = FindControlAs<QRadioButton>(dialog, ApplyModeDialog::kFillId);
            QTest::mouseClick(fill, Qt::LeftButton, Qt::NoModifier, QPoint(fill->height() / 2, fill->height() / 2));
            // Checked before OK is clicked, so a click that misses the circle fails here, not
            // later as a wrong headline.
            QVERIFY(fill->isChecked());
            QVERIFY(GuiTest::ClickControl(dialog, ApplyModeDialog::kOkId));
            break;
        }
        case Answer::FillByKeys:
            QTest::keyClick(dialog, Qt::Key_F, Qt::AltModifier);
            QTest::keyClick(dialog, Qt::Key_O, Qt::AltModifier);
            break;
        case Answer::Cancel:
            QVERIFY(GuiTest::ClickControl(dialog, ApplyModeDialog::kCancelId));
            break;
        case Answer::Escape:
            // Escape must close the dialog without applying; the cancel test expects every photo
            // byte-identical afterwards.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
    }
}

}  // namespace

// Lets QTest::addColumn<Answer> and QFETCH carry the enum in data rows.
Q_DECLARE_METATYPE(Answer)

class TestApplyPhotos : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all test functions, so every window made later sees these settings.
    void initTestCase() {
        // No window of these tests probes the network.
        UpdateCheck::SetWindowSettings({{}, QString(), UpdateCheck::kTimeLimitMs});
    }
    // Runs before each test function and each data row: a fresh GuiTest::Scope gives a new home,
    // so each row starts with an empty photos folder.
    void init() {
        scope_ = std::make_unique<GuiTest::Scope>();
        QVERIFY(scope_->home().isValid());
        QVERIFY(QDir().mkpath(Dir()));
    }
    // Destroying the scope after each test ends what that scope set up, so the next test builds
    // its own.
    void cleanup() { scope_.reset(); }

    void menuEntry();
    void appliesToTheChosenPhotos_data();
    void appliesToTheChosenPhotos();
    void rawPhotoGetsASidecar();
    void cancelAtTheModeQuestionWritesNothing_data();
    void cancelAtTheModeQuestionWritesNothing();
    void refusedPresetStopsBeforeTheFileDialog();
    void emptyPresetStopsBeforeTheFileDialog();
    void modeQuestionByKeyboardAndScreenReader();
    void progressAndCancel_data();
    void progressAndCancel();
    void summary_data();
    void summary();
    void longListGoesIntoTheDetails();

private:
    // Lies under the scope's home, so it names a different folder for each test.
    QString Dir() const { return scope_->home().filePath(QStringLiteral("photos")); }
    QString InDir(const QString& name) const { return Dir() + QLatin1Char('/') + name; }
    // Two good JPEGs (one with a headline of its own, one without metadata) and a broken one.
    QStringList CopyPhotos();
    std::unique_ptr<IPTCMainDialog> WindowWithHeadline();

    // Recreated by init and released by cleanup; Dir and InDir need it to be set.
    std::unique_ptr<GuiTest::Scope> scope_;
};

// The order is harbour, broken, plain; tests index photos[0], [1] and [2] by it. A failed copy
// returns an empty list, so callers' size check of 3 fails before anything runs.
QStringList TestApplyPhotos::CopyPhotos() {
    const QStringList photos{InDir(QStringLiteral("harbour.jpg")), InDir(QStringLiteral("broken.jpg")),
                             InDir(QStringLiteral("plain.jpg"))};
    if (!QFile::copy(kPhotos + QStringLiteral("xmp.jpg"), photos[0])) return {};
    WriteFile(photos[1], QByteArrayLiteral("\xFF\xD8\xFF this is no JPEG, only its first marker"));
    if (!QFile::copy(kPhotos + QStringLiteral("none.jpg"), photos[2])) return {};
    // A copy may keep the source's read-only permission; write access is added so a failure to
    // write comes from the photo itself.
    for (const QString& photo : photos)
        QFile::setPermissions(photo, QFile::permissions(photo) | QFile::WriteOwner | QFile::WriteUser);
    return photos;
}

// The window's form holds only a headline, so Replace and Fill differ only on a photo that already
// has one.
std::unique_ptr<IPTCMainDialog> TestApplyPhotos::WindowWithHeadline() {
    auto window = std::make_unique<IPTCMainDialog>(QString(), kTallScreen);
    PresetRecord record;
    record.SetText(FieldId::kHeadline, kNewHeadline);
    window->Form()->FromRecord(record);
    return window;
}

void TestApplyPhotos::menuEntry() {
    const auto owned = WindowWithHeadline();
    IPTCMainDialog& window = *owned;
    QStringList entries;
    // Separators become "-", so the menu's layout compares as a list of strings.
    for (QAction* action : window.WindowMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Its own group, before the pages and About.
    QCOMPARE(entries.mid(0, 5), (QStringList{"&Close", "-", Messages::kApplyMenuEntry, "-", "&Help"}));

    // Reached from the keyboard: Alt+Space, then its mnemonic; the file dialog asks for photos.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(window.WindowMenu()->isVisible());
    // FileDialog keeps each request it receives, so the test reads mode, caption, owner and filter
    // without a real dialog.
    QTest::keyClick(window.WindowMenu(), Qt::Key_P);
    QTRY_COMPARE(FileDialog::requests().size(), 1);
    const FileDialog::Request& request = FileDialog::requests().first();
    QCOMPARE(request.mode, FileDialog::Mode::Open);
    QVERIFY(request.multiple);
    QCOMPARE(request.caption, Messages::kApplyTitle);
    QCOMPARE(request.owner.data(), &window);
    // Both letter cases appear in the list, and raw formats are accepted alongside JPEG, TIFF and
    // PNG.
    for (const char* pattern : {"*.jpg", "*.JPG", "*.tif", "*.png", "*.dng", "*.nef", "*.cr3", "*.ORF", "*.raf"})
        QVERIFY2(request.filter.contains(QLatin1String(pattern)), qPrintable(request.filter));
    // Sidecar files are not offered as photos.
    QVERIFY(!request.filter.contains(QLatin1String("*.xmp")));
    // Cancelled there: nothing else is asked.
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestApplyPhotos::appliesToTheChosenPhotos_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("harbourAfter");  // the headline of the photo that had one
    QTest::newRow("replace") << Answer::Replace << kNewHeadline;
    // xmp.jpg already carries this headline; Fill keeps it, Replace overwrites it.
    QTest::newRow("fill, clicked") << Answer::FillByClick << QStringLiteral("Harbour at dawn");
    QTest::newRow("fill, by keys") << Answer::FillByKeys << QStringLiteral("Harbour at dawn");
}

void TestApplyPhotos::appliesToTheChosenPhotos() {
    QFETCH(Answer, answer);
    QFETCH(QString, harbourAfter);
    const QStringList photos = CopyPhotos();
    QCOMPARE(photos.size(), 3);
    // Kept to prove the unreadable photo stays byte-for-byte as it was.
    const QByteArray broken = ReadFile(photos[1]);
    auto window = WindowWithHeadline();
    // Applying does not save: the form's state stays as it was.
    const bool unsavedBefore = window->UnsavedChanges();

    // The next Open request returns these three paths, as if the user had chosen them.
    FileDialog::setNextFileNames(photos);
    GuiTest::ModalWatch question([&](QWidget* modal) { AnswerModeQuestion(modal, answer); });
    window->OnApplyToPhotos();
    // Without this check, a run that never asked the mode question could still pass the headline
    // checks below.
    QVERIFY(question.ran());

    QCOMPARE(HeadlineOf(photos[0]), harbourAfter);
    // plain.jpg has no metadata, so it gets the new headline in every mode.
    QCOMPARE(HeadlineOf(photos[2]), kNewHeadline);
    QCOMPARE(ReadFile(photos[1]), broken);

    // One summary, a warning that counts the photos and names the broken one, and only it.
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& summary = MessageBox::shown().first();
    QCOMPARE(summary.icon, MessageBox::Icon::Warning);
    QCOMPARE(summary.owner.data(), window.get());
    // ApplyDoneSome(2, 3): two of the three photos were written, the broken one was not.
    QVERIFY2(summary.text.startsWith(Messages::ApplyDoneSome(2, 3)), qPrintable(summary.text));
    const QStringList lines = summary.text.split(QLatin1Char('\n'));
    QCOMPARE(lines.count(Messages::kApplyFailedList), 1);
    // The line after the failed-list heading must name broken.jpg.
    const QString brokenLine = lines.value(lines.indexOf(Messages::kApplyFailedList) + 1);
    QVERIFY2(brokenLine.contains(QLatin1String("broken.jpg")), qPrintable(summary.text));
    QVERIFY2(!summary.text.contains(QLatin1String("harbour.jpg")) && !summary.text.contains(QLatin1String("plain.jpg")),
             qPrintable(summary.text));
    // mid(2) drops the leading "1 " of the one-sidecar sentence, leaving its wording; only JPEGs
    // were chosen, so no sidecar sentence may appear.
    QVERIFY(!summary.text.contains(Messages::ApplySidecars(1).mid(2)));
    // One failure fits in the text, so no details are kept.
    QVERIFY(summary.details.isEmpty());

    QCOMPARE(window->UnsavedChanges(), unsavedBefore);
    QVERIFY(window->CurrentPresetPath().isEmpty());
    // The next Apply to Photos starts in the folder of these photos, in this run and the next.
    QCOMPARE(window->PhotoFolder(), Dir());
    // A new window then asks for photos with no files queued, so the run stops at the file dialog
    // and only its starting folder is read.
    GuiTest::ResetSeams();
    WindowWithHeadline()->OnApplyToPhotos();
    QCOMPARE(FileDialog::requests().size(), 1);
    QCOMPARE(FileDialog::requests().first().folder, Dir());
}

void TestApplyPhotos::rawPhotoGetsASidecar() {
    // The raw file is made by WriteFile rather than copied, so its bytes are known exactly.
    const QString jpeg = InDir(QStringLiteral("plain.jpg"));
    const QString raw = InDir(QStringLiteral("DSC_0001.NEF"));
    QVERIFY(QFile::copy(kPhotos + QStringLiteral("none.jpg"), jpeg));
    // Sets exactly owner read and write, replacing whatever permission the copy kept.
    QFile::setPermissions(jpeg, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray rawBytes("raw sensor data, never written");
    WriteFile(raw, rawBytes);
    auto window = WindowWithHeadline();

    FileDialog::setNextFileNames({jpeg, raw});
    GuiTest::ModalWatch question([&](QWidget* modal) { AnswerModeQuestion(modal, Answer::Replace); });
    window->OnApplyToPhotos();
    QVERIFY(question.ran());

    QCOMPARE(ReadFile(raw), rawBytes);
    // The sidecar has the raw file's base name with an .xmp extension, in the same folder.
    QCOMPARE(HeadlineOf(InDir(QStringLiteral("DSC_0001.xmp"))), kNewHeadline);
    QCOMPARE(HeadlineOf(jpeg), kNewHeadline);
    QCOMPARE(MessageBox::shown().size(), 1);
    // No failures, so the text is only the done line and the sidecar line, and the icon is
    // Information.
    QCOMPARE(MessageBox::shown().first().text, Messages::ApplyDone(2) + QLatin1Char('\n') + Messages::ApplySidecars(1));
    QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Information);
}

void TestApplyPhotos::cancelAtTheModeQuestionWritesNothing_data() {
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Cancel") << Answer::Cancel;
    QTest::newRow("Escape") << Answer::Escape;
}

// Both Cancel and Escape at the mode question must end the run with nothing written and nothing
// said.
void TestApplyPhotos::cancelAtTheModeQuestionWritesNothing() {
    QFETCH(Answer, answer);
    const QStringList photos = CopyPhotos();
    QCOMPARE(photos.size(), 3);
    QList<QByteArray> before;
    for (const QString& photo : photos) before << ReadFile(photo);
    auto window = WindowWithHeadline();

    FileDialog::setNextFileNames(photos);
    GuiTest::ModalWatch question([&](QWidget* modal) { AnswerModeQuestion(modal, answer); });
    window->OnApplyToPhotos();
    QVERIFY(question.ran());

    for (int i = 0; i < photos.size(); ++i) QCOMPARE(ReadFile(photos[i]), before[i]);
    // Hidden entries are counted too, so no sidecar or temporary file may be left next to the
    // photos.
    QCOMPARE(QDir(Dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), photos.size());
    QVERIFY(MessageBox::shown().isEmpty());
    // Nothing was applied, so the folder is not remembered either.
    QVERIFY(window->PhotoFolder().isEmpty());
}

void TestApplyPhotos::refusedPresetStopsBeforeTheFileDialog() {
    const QStringList photos = CopyPhotos();
    QCOMPARE(photos.size(), 3);
    // Kept to prove the first photo is not touched when the preset is refused.
    const QByteArray before = ReadFile(photos[0]);
    auto window = WindowWithHeadline();
    // As a loaded file can bring it: typing would not let the character in.
    PresetRecord record = window->Form()->ToRecord();
    // Set through a record, bypassing what typing in the form would accept.
    record.SetText(FieldId::kPresetName, QString::fromUtf8("Caf\xC3\xA9"));
    window->Form()->FromRecord(record);

    FileDialog::setNextFileNames(photos);
    window->OnApplyToPhotos();
    // Flushes posted events, so a file dialog opened by a queued call would still show up in
    // requests.
    QApplication::processEvents();
    QVERIFY(FileDialog::requests().isEmpty());
    QCOMPARE(MessageBox::shown().size(), 1);
    // Held by value, because the list is reset before Save is tried.
    const MessageBox::Shown refusal = MessageBox::shown().first();
    QCOMPARE(refusal.icon, MessageBox::Icon::Error);
    QCOMPARE(ReadFile(photos[0]), before);

    // Word for word what Save says of the same preset.
    GuiTest::ResetSeams();
    // The Save refusal must match the Apply refusal text exactly and open with kUnableToSave.
    window->OnSaveCart();
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(refusal.text, MessageBox::shown().first().text);
    QVERIFY(refusal.text.startsWith(Messages::kUnableToSave));
}

void TestApplyPhotos::emptyPresetStopsBeforeTheFileDialog() {
    // A window with an empty form: Apply must stop with kApplyNothing before asking for photos.
    IPTCMainDialog window(QString(), kTallScreen);
    window.OnApplyToPhotos();
    QVERIFY(FileDialog::requests().isEmpty());
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, Messages::kApplyNothing);
}

void TestApplyPhotos::modeQuestionByKeyboardAndScreenReader() {
    ApplyModeDialog dialog;
    auto* replace = FindControlAs<QRadioButton>(&dialog, ApplyModeDialog::kReplaceId);
    auto* fill = FindControlAs<QRadioButton>(&dialog, ApplyModeDialog::kFillId);
    auto* ok = FindControlAs<QPushButton>(&dialog, ApplyModeDialog::kOkId);
    auto* cancel = FindControlAs<QPushButton>(&dialog, ApplyModeDialog::kCancelId);
    QVERIFY(replace && fill && ok && cancel);
    QCOMPARE(dialog.windowTitle(), Messages::kApplyTitle);
    QCOMPARE(FindControlAs<QLabel>(&dialog, ApplyModeDialog::kExplanationId)->text(), Messages::kApplyModeExplanation);

    // What a screen reader announces: names without the mnemonic's ampersand, and the buttons' keys.
    const auto name = [](QWidget* widget) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        return node ? node->text(QAccessible::Name) : QString();
    };
    QCOMPARE(name(replace), QStringLiteral("Replace the photos' values"));
    QCOMPARE(name(fill), QStringLiteral("Fill only empty fields"));
    QVERIFY(!QAccessible::queryAccessibleInterface(fill)->text(QAccessible::Description).isEmpty());
    // Each of the four buttons keeps an ampersand in its text, so each has a mnemonic while its
    // accessible name has none.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{replace, fill, ok, cancel})
        QVERIFY2(button->text().contains(QLatin1Char('&')), qPrintable(button->text()));

    // The keyboard starts on the choice, arrows change it, Tab reaches OK and Enter presses it.
    const GuiTest::ModalRun run = GuiTest::RunModal(dialog, [&](QDialog&) {
        QCOMPARE(QApplication::focusWidget(), replace);
        QTest::keyClick(replace, Qt::Key_Down);
        QVERIFY(fill->isChecked());
        QCOMPARE(QApplication::focusWidget(), fill);
        QTest::keyClick(fill, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ok);
        QTest::keyClick(ok, Qt::Key_Return);
    });
    QVERIFY(run.interacted);
    QVERIFY(!run.leftOpen);
    QCOMPARE(run.result, int(QDialog::Accepted));
    QCOMPARE(dialog.Mode(), ApplyMode::Fill);
}

void TestApplyPhotos::progressAndCancel_data() {
    // Cancel fires in the handler for the photo with index cancelAfter - 1. -1 never matches,
    // since index + 1 is at least 1.
    QTest::addColumn<int>("cancelAfter");  // photos done when Cancel is pressed; -1: never
    QTest::addColumn<bool>("byKey");       // Escape rather than a click on Cancel
    QTest::newRow("no cancel") << -1 << false;
    QTest::newRow("cancel clicked after the first") << 1 << false;
    QTest::newRow("escape after the second") << 2 << true;
}

void TestApplyPhotos::progressAndCancel() {
    QFETCH(int, cancelAfter);
    QFETCH(bool, byKey);
    QStringList photos;
    QList<QByteArray> before;
    // Four copies of xmp.jpg, so every photo can take the new headline and none fails.
    for (int i = 0; i < 4; ++i) {
        photos << InDir(QStringLiteral("photo%1.jpg").arg(i));
        QVERIFY(QFile::copy(kPhotos + QStringLiteral("xmp.jpg"), photos.last()));
        QFile::setPermissions(photos.last(), QFile::ReadOwner | QFile::WriteOwner);
        before << ReadFile(photos.last());
    }
    PresetRecord record;
    record.SetText(FieldId::kHeadline, kNewHeadline);
    PhotoApply applier;
    // Prepare must succeed before a run; a record with only a headline is enough.
    QVERIFY(applier.Prepare(record, ApplyMode::Replace));

    QWidget owner;
    owner.show();
    ApplyPhotosRun run(applier, photos, &owner);
    // The progress window exists only while Run is working, before and after it is null.
    QVERIFY(!run.Progress());
    QList<int> values;
    bool seenBetweenPhotos = false;
    bool posted = false;
    // Runs once per finished photo, so values and the cancel check see each photo in order.
    connect(&run, &ApplyPhotosRun::PhotoFinished, this, [&](int index, const Outcome&) {
        QProgressDialog* progress = run.Progress();
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->labelText(), Messages::ApplyProgress(4));
        QCOMPARE(progress->maximum(), 4);
        QCOMPARE(progress->accessibleName(), Messages::kApplyTitle);
        QCOMPARE(progress->findChild<QProgressBar*>()->accessibleName(), Messages::ApplyProgress(4));
        // At index i, the bar shows i, the photos done before this one.
        values << progress->value();
        // An event posted during one photo is handled before the next: the window stays responsive.
        if (index == 0) {
            QMetaObject::invokeMethod(
                this, [&] { seenBetweenPhotos = true; }, Qt::QueuedConnection);
            posted = true;
        } else if (posted) {
            QVERIFY(seenBetweenPhotos);
        }
        // For example, with cancelAfter 1 the handler for index 0 cancels. The result is applied 1
        // and values [0], photos 1 to 3 stay untouched, and the text holds ApplyCancelled(3, 4).
        if (index + 1 == cancelAfter) {
            if (byKey)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        }
    });
    const ApplyPhotosRun::Result result = run.Run();
    // Run closes its progress window before returning.
    QVERIFY(!run.Progress());

    // The number of photos written: all four without a cancel, else the count done when Cancel
    // came.
    const int reached = cancelAfter < 0 ? 4 : cancelAfter;
    QCOMPARE(result.cancelled, cancelAfter >= 0);
    QCOMPARE(result.chosen, 4);
    QCOMPARE(result.applied, reached);
    QVERIFY(result.failures.isEmpty());
    // The bar stood at the photos done before each one.
    QCOMPARE(values.size(), reached);
    for (int i = 0; i < values.size(); ++i) QCOMPARE(values[i], i);
    // The photos done stay done, the rest are untouched.
    for (int i = 0; i < 4; ++i) {
        if (i < reached)
            QCOMPARE(HeadlineOf(photos[i]), kNewHeadline);
        else
            QCOMPARE(ReadFile(photos[i]), before[i]);
    }
    if (result.cancelled)
        QVERIFY(ApplyPhotosRun::SummaryText(result).contains(Messages::ApplyCancelled(4 - reached, 4)));
}

void TestApplyPhotos::summary_data() {
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("applied");
    QTest::addColumn<int>("sidecars");
    // section(…, 1) keeps everything after the first '|', so a message may hold '|' itself. An
    // empty message gets the default "could not be written" wording.
    QTest::addColumn<QStringList>("failed");  // "file|message"
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warning");

    QTest::newRow("all") << 3 << 3 << 0 << QStringList() << false
                         << QStringLiteral("The preset was applied to 3 photos.") << false;
    QTest::newRow("one") << 1 << 1 << 0 << QStringList() << false
                         << QStringLiteral("The preset was applied to 1 photo.") << false;
    QTest::newRow("raw sidecars") << 3 << 3 << 2 << QStringList() << false
                                  << QStringLiteral(
                                         "The preset was applied to 3 photos.\n2 raw photos got their "
                                         "values in a sidecar .xmp file beside them.")
                                  << false;
    // A message that already names its file is shown alone. Others are prefixed by the file name
    // without its folder. Text such as %r and %s passes through unchanged.
    QTest::newRow("failures, each named once, a reason of none given")
        << 4 << 1 << 1 << QStringList{"/p/a.jpg|Cannot read '/p/a.jpg'.", "/q/%r b.tif|", "/p/c.png|Disk full %s"}
        << false
        << QStringLiteral(
               "The preset was applied to 1 of 4 photos.\n1 raw photo got its values in a sidecar .xmp "
               "file beside it.\n\nThese photos were left as they were:\nCannot read '/p/a.jpg'.\n"
               "%r b.tif: The photo could not be written.\nc.png: Disk full %s")
        << true;
    // A cancel alone is not a failure, so the icon stays Information; the count not reached is 5 -
    // 2 = 3.
    QTest::newRow("cancelled") << 5 << 2 << 0 << QStringList() << true
                               << QStringLiteral(
                                      "The preset was applied to 2 of 5 photos.\nApplying was cancelled. "
                                      "The photos not reached yet were left as they were (3 of 5).")
                               << false;
}

// Builds the Result by hand, so the text and icon are checked without running any photos.
void TestApplyPhotos::summary() {
    QFETCH(int, chosen);
    QFETCH(int, applied);
    QFETCH(int, sidecars);
    QFETCH(QStringList, failed);
    QFETCH(bool, cancelled);
    QFETCH(QString, expected);
    QFETCH(bool, warning);
    ApplyPhotosRun::Result result;
    result.chosen = chosen;
    result.applied = applied;
    result.sidecars = sidecars;
    result.cancelled = cancelled;
    for (const QString& line : failed) {
        Outcome outcome;
        // The problem kind is the same for every row, so only file and message vary.
        outcome.problem = Outcome::Problem::PhotoUnreadable;
        outcome.file = line.section(QLatin1Char('|'), 0, 0);
        outcome.message = line.section(QLatin1Char('|'), 1);
        result.failures << outcome;
    }
    QCOMPARE(ApplyPhotosRun::SummaryText(result), expected);
    QCOMPARE(ApplyPhotosRun::SummaryIcon(result), warning ? MessageBox::Icon::Warning : MessageBox::Icon::Information);
}

// A box that names hundreds of photos would run off the screen with its OK button: past the first
// lines the text says how many more, and the details hold every one.
void TestApplyPhotos::longListGoesIntoTheDetails() {
    ApplyPhotosRun::Result result;
    result.chosen = 40;
    result.applied = 10;
    for (int i = 0; i < 30; ++i) {
        Outcome outcome;
        outcome.problem = Outcome::Problem::PhotoUnreadable;
        // Pads the number to four digits: 7 gives /shoot/DSC_0007.jpg.
        outcome.file = QStringLiteral("/shoot/DSC_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        outcome.message = QStringLiteral("Cannot read it.");
        result.failures << outcome;
    }
    const QString text = ApplyPhotosRun::SummaryText(result);
    const QString details = ApplyPhotosRun::SummaryDetails(result);
    // The number of failures the text lists before the "more" line; the rest are counted there as
    // 30 - listed.
    const int listed = ApplyPhotosRun::kFailuresInText;
    QVERIFY(text.endsWith(Messages::ApplyFailedMore(30 - listed)));
    QCOMPARE(text.count(QLatin1String(": Cannot read it.")), listed);
    QCOMPARE(details.count(QLatin1String(": Cannot read it.")), 30);
    for (int i = 0; i < 30; ++i) {
        const QString line = QStringLiteral("DSC_%1.jpg: Cannot read it.").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY2(details.contains(line), qPrintable(line));
        // The text lists the first failures in their order, and the details hold all 30.
        QCOMPARE(text.contains(line), i < listed);
    }
    // A list that fits keeps no details.
    result.failures.resize(listed);
    QVERIFY(ApplyPhotosRun::SummaryDetails(result).isEmpty());
    // Looks for the first six characters of the "more" sentence, which must not appear once the
    // list fits.
    QVERIFY(!ApplyPhotosRun::SummaryText(result).contains(Messages::ApplyFailedMore(0).left(6)));
}

QTEST_MAIN(TestApplyPhotos)
#include "tst_applyphotos.moc"
