/*
 * Drives the main window through its public slots, its child controls and the seams of the file
 * dialog, message box and shell, then checks the messages, dialog requests and window state each
 * command leaves. Every test runs inside a GuiTest::Scope made in init and dropped in cleanup; its
 * home folder holds a presets folder where the tests write their files. Answers to dialogs are
 * queued before a command with FileDialog::setNextFileName and MessageBox::setNextAnswer, and what
 * was asked is read back through FileDialog::requests and MessageBox::shown. A modal window that a
 * command opens is handled by a GuiTest::ModalWatch made before the command; its callback acts on
 * the modal and closes it, and ran() tells whether it came. Helpers at the top write presets of a
 * chosen size, build names of a chosen cart probe-path length and probe whether Copy to Cart is
 * open to the form.
 */
#include <QAccessible>
// The main window: command line, layout, title, fitting, scrolling, the button states, Open,
// Save/Cart and Clear with their messages, closing, and a dropped file.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <memory>

#include "BuildSettings.h"
#include "app/CCaptoriaApp.h"
#include "app/IPTCMainDialog.h"
#include "app/SaveSuggestion.h"
#include "app/UpdateCheck.h"
#include "card/CardExport.h"
#include "cart/CartListing.h"
#include "cart/CartStore.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "export/IPTCExportDialog.h"
#include "export/IPTCExportFileCartDialog.h"
#include "form/FormLayout.h"
#include "form/IPTCEditViewDialog.h"
#include "support/FakeDrives.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "widgets/ControlLookup.h"
#include "widgets/FileDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/Shell.h"
#include "xmp/XMPMetaFile.h"

namespace {

// A screen tall enough that the window keeps its layout size.
constexpr int kTallScreen = 100000;
// Ids of the two form fields the tests type into most; the Preset Name control also serves as the
// reference point for measuring scroll and as the first stop of the Tab cycle.
constexpr int kPresetNameId = FieldId::kPresetName;
constexpr int kHeadlineId = FieldId::kHeadline;

// Clean leaves the loaded preset untouched; Edited types into the Headline after loading, so
// UnsavedChanges is true before the row's action runs.
enum class Start { Clean, Edited };
// How the action of a row ends (named apart from the product's own Outcome).
enum class Ending {
    // Load rows: the confirmation is answered Cancel only for LoadCancelled; LoadFailed uses a
    // .txt name, LoadTooLarge a 53,249-byte file and LoadNameTooLong a name whose cart probe path
    // is 260 characters.
    LoadCancelled,
    LoadFailed,
    LoadExportable,
    LoadTooLarge,
    LoadNameTooLong,
    // Save rows: SaveCancelled queues no file name so the dialog comes back empty, SaveRefused
    // names a file in the cart root, SaveFailed a folder that does not exist and SaveSucceeded a
    // plain file in the presets folder.
    SaveCancelled,
    SaveRefused,
    SaveFailed,
    SaveSucceeded,
    // The two Clear rows answer the confirmation with Ok or Cancel.
    ClearConfirmed,
    ClearCancelled,
};
// What a state column holds after the outcome: as before, derived from the outcome's path, or fixed.
enum class After { Unchanged, FromPath, Empty, True, False, Enabled, Disabled, Caption };

// A preset in the layout other tools write, padded with XMP whitespace to exactly `size` bytes.
bool WritePreset(const QString& path, const QByteArray& headline, qint64 size = -1) {
    // One rdf:Description carrying only the Headline property; the headline bytes go in unescaped,
    // so callers must pass text without XML special characters.
    const QByteArray head =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
        "   <photoshop:Headline>" +
        headline +
        "</photoshop:Headline>\n"
        "  </rdf:Description>\n"
        " </rdf:RDF>\n"
        "</x:xmpmeta>\n";
    // The end marker stays last, so any padding falls inside the packet, between the metadata and
    // its end.
    const QByteArray tail = "<?xpacket end=\"w\"?>";
    QByteArray bytes = head;
    // A negative size writes head and tail with nothing between, the shortest file the content
    // allows.
    if (size >= 0) {
        // The padding is what the requested size leaves after head and tail; for the 53,249-byte
        // rows that is most of the file.
        const qint64 padding = size - head.size() - tail.size();
        // A size below head plus tail cannot be met; returning false lets callers fail with
        // QVERIFY instead of writing a file of the wrong size.
        if (padding < 0) return false;
        // Indices 99, 199, ... get a newline, so the padding is lines of 99 blanks plus a newline
        // rather than one very long line; both count as whitespace in the packet.
        for (qint64 i = 0; i < padding; ++i) bytes += (i % 100 == 99) ? '\n' : ' ';
    }
    bytes += tail;
    QFile file(path);
    // Success needs the open and a write of every byte, so a short write is reported as a failure
    // too.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file name whose probe path in the cart has exactly `probeLength` characters.
QString NameForProbeLength(int probeLength, const QString& suffix) {
    // The probe path of an empty name is the part every name shares; taking it away leaves what
    // the name must add. Say that part is 40 characters: a probe length of 260 leaves 220 for the
    // name.
    const int length = probeLength - CartStore::CartProbePath(QString()).size();
    // The suffix counts within that length, so the example gives 216 'n' characters followed by
    // ".xmp".
    return QString(length - suffix.size(), QLatin1Char('n')) + suffix;
}

// Looks up a window button by control id; layoutAtStart pins the ids: 1008 Save/Cart, 1009
// Updates, 1010 Export, 1011 Clear, 1012 Open, 1013 Cart.
QPushButton* Button(QWidget* window, int id) {
    return FindControlAs<QPushButton>(window, id);
}

// Reads the Headline from the record the form builds, the same record the tests check for
// emptiness after Clear or a failed load.
QString Headline(IPTCMainDialog& window) {
    return window.Form()->ToRecord().Text(kHeadlineId);
}

// Types into a form field the way the user does.
void TypeInto(IPTCMainDialog& window, int fieldId, const QString& text) {
    // The search runs inside the form, so only form fields are found; a failed QVERIFY returns
    // from this helper only, and the caller carries on.
    QWidget* field = FindControl(window.Form(), fieldId);
    QVERIFY(field);
    // Focus first, so the key clicks arrive as a user's typing would and the window learns of the
    // edit, as editsReportToTheWindow checks.
    field->setFocus();
    QTest::keyClicks(field, text);
}

// Texts of every box shown since the last reset, in order, so a whole sequence of messages
// compares in one QCOMPARE.
QStringList ShownTexts() {
    QStringList texts;
    for (const MessageBox::Shown& shown : MessageBox::shown()) texts << shown.text;
    return texts;
}

// How far the form's content has moved up, read from a control's place in the form.
int ContentOffset(IPTCMainDialog& window, int unscrolledTop) {
    // The control's top in form coordinates falls as the content scrolls up, so the unscrolled top
    // minus the current one is the distance scrolled: 120 unscrolled and 20 now gives 100.
    return unscrolledTop - FindControl(window.Form(), kPresetNameId)->mapTo(window.Form(), QPoint(0, 0)).y();
}

// The unscrolled reference for ContentOffset; tests read it straight after building the window,
// before any scroll.
int ControlTop(IPTCMainDialog& window) {
    return FindControl(window.Form(), kPresetNameId)->mapTo(window.Form(), QPoint(0, 0)).y();
}

// Closes the cart window that a Save/Cart or Cart command opens, choosing `row` first when >= 0.
void CloseCartWindow(QWidget* modal, int row = -1) {
    // Clicking a row first lets tests check that the choice is remembered even though the window
    // is then rejected.
    if (row >= 0) {
        auto* list = FindControlAs<QAbstractItemView>(modal, IPTCExportFileCartDialog::kIdList);
        QVERIFY(list);
        QVERIFY(GuiTest::ClickRow(list, row));
    }
    // Rejecting closes the cart window without copying or removing anything; the modal is taken to
    // be a QDialog.
    static_cast<QDialog*>(modal)->reject();
}

// Opens the cart window with Cart and closes it again without a change. 1: its Copy to Cart can copy
// the form's preset; 0: Copy to Cart is disabled and its tooltip says why; -1: anything else (Cart
// disabled, no window, a tooltip that does not fit).
int CopyToCart(IPTCMainDialog& window) {
    // The watch fills these while the cart window is open; if no Copy to Cart button is found they
    // keep their defaults, and the result below is -1.
    bool enabled = false;
    QString tip;
    GuiTest::ModalWatch cartWindow([&](QWidget* modal) {
        if (auto* copy = FindControlAs<QPushButton>(modal, IPTCExportFileCartDialog::kIdCopyToCart)) {
            enabled = copy->isEnabled();
            tip = copy->toolTip();
        }
        CloseCartWindow(modal);
    });
    // A disabled Cart button means a user could not get there, so the answer is -1 without calling
    // OnCart.
    if (!FindControlAs<QPushButton>(&window, IPTCMainDialog::kCartId)->isEnabled()) return -1;
    // OnCart opens the window modally; the watch made above handles and closes it before this call
    // returns, so ran() can be read at once.
    window.OnCart();
    if (!cartWindow.ran()) return -1;
    // Enabled with no tooltip: the form's preset can be copied.
    if (enabled && tip.isEmpty()) return 1;
    // Disabled with exactly the save-first tip: the copy waits for a save. Any other tip or state
    // is -1.
    if (!enabled && tip == Messages::kCopyNeedsSave) return 0;
    return -1;
}

}  // namespace

// QFETCH and the custom data columns need these types registered with Qt's meta-type system.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(After)
Q_DECLARE_METATYPE(MessageBox::Answer)

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // No window of these tests probes the network: the update check gets no address to ask.
        UpdateCheck::SetWindowSettings({{}, QString(), UpdateCheck::kTimeLimitMs});
    }
    // A fresh scope for each test, reset in cleanup, so each test starts from its own home folder.
    void init() {
        scope_ = std::make_unique<GuiTest::Scope>();
        QVERIFY(scope_->home().isValid());
        // The presets folder under that home, where the tests write their files; Dir and InDir
        // build paths inside it.
        QVERIFY(QDir().mkpath(Dir()));
    }
    void cleanup() { scope_.reset(); }

    void commandLinePath_data();
    void commandLinePath();
    void commandLineLoad_data();
    void commandLineLoad();
    void infoOptions_data();
    void infoOptions();
    void layoutAtStart();
    void windowMenu();
    void updatesButton();
    void pagesWithoutABrowser_data();
    void pagesWithoutABrowser();
    void titleRule_data();
    void titleRule();
    void fitToScreen_data();
    void fitToScreen();
    void scrollModel_data();
    void scrollModel();
    void scrollBarActions_data();
    void scrollBarActions();
    void wheel_data();
    void wheel();
    void loadLimits_data();
    void loadLimits();
    void loadNamesShortenedFields();
    void saveKeepsListItemsWithCommas();
    void stateTable_data();
    void stateTable();
    void openCommand();
    void photoLoadsAsANewPreset();
    void photoWithoutMetadataIsNoted();
    void editsReportToTheWindow();
    void saveRecordsTheFileWritten_data();
    void saveRecordsTheFileWritten();
    void saveAsksBeforeReplacingTheFileWritten_data();
    void saveAsksBeforeReplacingTheFileWritten();
    void saveOverAnotherProgramsFileSaysWhatIsLost_data();
    void saveOverAnotherProgramsFileSaysWhatIsLost();
    void saveLocation_data();
    void saveLocation();
    void saveNameLength_data();
    void saveNameLength();
    void saveTooLarge();
    void saveStopsWhenChecksFail();
    void cartWindowAfterSave();
    void cartOpensBeforeAnySave();
    void cartPreselectsTheSlotOfThePreset_data();
    void cartPreselectsTheSlotOfThePreset();
    void saveNameRule_data();
    void saveNameRule();
    void saveProposesThePresetName();
    void dialogsStartInTheLastFolder();
    void exportHandsOverTheWindowState_data();
    void exportHandsOverTheWindowState();
    void exportOffersTheDrivesTheWindowWasGiven();
    void clear_data();
    void clear();
    void close_data();
    void close();
    void escapeDoesNothing();
    void droppedFile();

    void accessibleTree();
    void keyboardFirst();
    void enterAfterTheCartWindowPressesNothing();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void tallerWindowScrollsLess();
    void rememberedPlaceAndSize_data();
    void rememberedPlaceAndSize();

private:
    // Valid only between init and cleanup, while scope_ exists.
    QString Dir() const { return scope_->home().filePath(QStringLiteral("presets")); }
    QString InDir(const QString& name) const { return Dir() + QLatin1Char('/') + name; }
    // A window loaded with a preset whose headline is "Loaded", with every message of it forgotten.
    std::unique_ptr<IPTCMainDialog> LoadedWindow(const QString& name = QStringLiteral("A.xmp"));

    // Made in init and reset in cleanup; its home is the QDir::homePath the windows see, as
    // layoutAtStart checks.
    std::unique_ptr<GuiTest::Scope> scope_;
};

// No command-line path; the preset is written under `name` in the presets folder and loaded, and
// any failure returns null, which callers check with QVERIFY.
std::unique_ptr<IPTCMainDialog> TestMainWindow::LoadedWindow(const QString& name) {
    auto window = std::make_unique<IPTCMainDialog>(QString(), kTallScreen);
    const QString path = InDir(name);
    if (!WritePreset(path, "Loaded")) return nullptr;
    if (!window->LoadPresetFile(path)) return nullptr;
    // Forgetting the load's messages here makes each test's message checks start with its own
    // action, not with the load's confirmation.
    GuiTest::ResetSeams();
    return window;
}

// ---- Command line ----

void TestMainWindow::commandLinePath_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("path");
    // Only the program name: no path, an empty string.
    QTest::newRow("none") << QStringList{"captoria"} << QString();
    // A matched pair of surrounding quotes is removed; the case of the extension stays as given.
    QTest::newRow("quoted") << QStringList{"captoria", "\"/p/My Preset.XMP\""} << "/p/My Preset.XMP";
    // Arguments after the program name are joined with single blanks, so a path the shell split at
    // its blank comes back whole.
    QTest::newRow("split at blanks, joined again")
        << QStringList{"captoria", "/p/My", "Preset.xmp"} << "/p/My Preset.xmp";
    // Two separate paths are joined the same way and become one string, which names no file.
    QTest::newRow("two paths are one") << QStringList{"captoria", "/p/a.xmp", "/p/b.xmp"} << "/p/a.xmp /p/b.xmp";
    // One quote is no pair and stays; two quotes with nothing between strip to an empty path; an
    // opening quote with no closing one stays as well.
    QTest::newRow("a lone quote stays") << QStringList{"captoria", "\""} << "\"";
    QTest::newRow("two quotes become empty") << QStringList{"captoria", "\"\""} << QString();
    QTest::newRow("an opening quote alone stays") << QStringList{"captoria", "\"/p/a.xmp"} << "\"/p/a.xmp";
}

void TestMainWindow::commandLinePath() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, path);
    // Only the parsing is checked here; whether and when the path is loaded is commandLineLoad's
    // concern.
    QCOMPARE(CCaptoriaApp::CommandLinePath(arguments), path);
}

void TestMainWindow::commandLineLoad_data() {
    QTest::addColumn<QStringList>("arguments");  // "%dir" stands for the presets folder
    QTest::addColumn<QString>("loaded");         // currentPresetPath afterwards
    QTest::addColumn<QStringList>("beforeShow");
    QTest::addColumn<QStringList>("afterShow");
    const QStringList confirm{Messages::kLoadConfirm};
    // The two-path row joins its arguments into one path, so its read error names the joined
    // string.
    const QString twoPaths = Messages::CannotRead(QStringLiteral("%dir/a.xmp %dir/b.xmp"));
    // One byte over the preset limit: the file is still loaded, and the warning waits until the
    // window is shown.
    const QString tooLarge = Messages::LoadTooLarge(kPresetSizeLimit + 1);
    QTest::newRow("quoted .XMP") << QStringList{"captoria", "\"%dir/My Preset.XMP\""} << "%dir/My Preset.XMP" << confirm
                                 << QStringList{};
    QTest::newRow("split at the blank") << QStringList{"captoria", "%dir/My", "Preset.XMP"} << "%dir/My Preset.XMP"
                                        << confirm << QStringList{};
    // A path not ending in .xmp is not loaded and asks nothing; the check is on the whole joined
    // string, so the row ending in .txt behaves the same, while ".XMP" counts.
    QTest::newRow("other extension") << QStringList{"captoria", "%dir/My Preset.txt"} << QString() << QStringList{}
                                     << QStringList{};
    QTest::newRow("lone quote") << QStringList{"captoria", "\""} << QString() << QStringList{} << QStringList{};
    QTest::newRow("two paths ending in .xmp")
        << QStringList{"captoria", "%dir/a.xmp", "%dir/b.xmp"} << QString() << confirm << QStringList{twoPaths};
    QTest::newRow("two paths ending otherwise")
        << QStringList{"captoria", "%dir/a.xmp", "%dir/b.txt"} << QString() << QStringList{} << QStringList{};
    // A relative path resolves against the working folder, which commandLineLoad sets to the
    // presets folder while the window is built.
    QTest::newRow("relative to the working folder")
        << QStringList{"captoria", "My Preset.XMP"} << "%dir/My Preset.XMP" << confirm << QStringList{};
    // A missing .xmp file is still confirmed first; its read error comes after show.
    QTest::newRow("missing file") << QStringList{"captoria", "%dir/Missing.xmp"} << QString() << confirm
                                  << QStringList{Messages::CannotRead(QStringLiteral("%dir/Missing.xmp"))};
    QTest::newRow("too large, loaded with a warning")
        << QStringList{"captoria", "%dir/Large.xmp"} << "%dir/Large.xmp" << confirm << QStringList{tooLarge};
}

void TestMainWindow::commandLineLoad() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, loaded);
    QFETCH(QStringList, beforeShow);
    QFETCH(QStringList, afterShow);
    // Every row writes the same files, so only the arguments decide what loads.
    for (const char* name : {"My Preset.XMP", "My Preset.txt", "a.xmp", "b.xmp"})
        QVERIFY(WritePreset(InDir(name), "Cmd"));
    QVERIFY(WritePreset(InDir("Large.xmp"), "Cmd", kPresetSizeLimit + 1));
    // %dir is replaced in arguments, expected messages and expected path alike, so the rows do not
    // depend on where the scope lives.
    for (QString& text : arguments) text.replace(QLatin1String("%dir"), Dir());
    for (QStringList* texts : {&beforeShow, &afterShow})
        for (QString& text : *texts) text.replace(QLatin1String("%dir"), Dir());
    loaded.replace(QLatin1String("%dir"), Dir());

    // The working folder is changed only around construction, where the command-line path is
    // resolved and loaded, and restored at once so later tests are unaffected.
    const QString oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Dir()));
    IPTCMainDialog window(CCaptoriaApp::CommandLinePath(arguments), kTallScreen);
    QDir::setCurrent(oldCurrent);

    // The confirmation comes before the window is first shown, with the load done behind it.
    QVERIFY(!window.isVisible());
    // Before show, the recorded messages, path, Headline and title must already reflect the load.
    QCOMPARE(ShownTexts(), beforeShow);
    QCOMPARE(window.CurrentPresetPath(), loaded);
    QCOMPARE(Headline(window), loaded.isEmpty() ? QString() : QStringLiteral("Cmd"));
    // With nothing loaded the title is the bare caption; otherwise TitleFor of the loaded path.
    QCOMPARE(window.windowTitle(), loaded.isEmpty() ? QStringLiteral("Captoria") : IPTCMainDialog::TitleFor(loaded));

    // What the load then has to say waits for the window and stands over it.
    window.show();
    // QTRY waits for the deferred messages; the short wait and second comparison show no further
    // message arrives later.
    QTRY_COMPARE(ShownTexts(), beforeShow + afterShow);
    QTest::qWait(50);
    QCOMPARE(ShownTexts(), beforeShow + afterShow);
    // Each deferred message belongs to this window and was shown while the window was visible, so
    // it stands over the window rather than before it.
    for (qsizetype i = beforeShow.size(); i < MessageBox::shown().size(); ++i) {
        QCOMPARE(MessageBox::shown()[i].owner.data(), &window);
        QVERIFY(MessageBox::shown()[i].ownerVisible);
    }
}

void TestMainWindow::infoOptions_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("out");
    // The program name, a blank, the build's product version and a newline: the exact text
    // expected on standard output.
    const QString version = QStringLiteral("captoria ") + QString::fromLatin1(BuildSettings::kProductVersion) + '\n';
    QTest::newRow("--help") << "--help" << CCaptoriaApp::Usage();
    QTest::newRow("-h") << "-h" << CCaptoriaApp::Usage();
    QTest::newRow("--version") << "--version" << version;
}

void TestMainWindow::infoOptions() {
    QFETCH(QString, option);
    QFETCH(QString, out);
    // The usage text must open with its synopsis line, so the help rows compare the output against
    // a text known to start right.
    QVERIFY(CCaptoriaApp::Usage().startsWith(QStringLiteral("Usage: captoria [PRESET.xmp]\n")));
    // No display to connect to: a window program that got as far as its application object would
    // stop there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both display variables go and the platform is forced to xcb, so an attempt to open a
    // connection has nothing to reach.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // The built program's path comes from a compile-time macro.
    program.start(QStringLiteral(CAPTORIA_APP_PATH), {option});
    QVERIFY(program.waitForFinished(30000));
    // Any complaint about the missing display would land on standard error, which must stay empty;
    // with exit code 0 this shows the option was answered before any window machinery ran.
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()), out);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// ---- Layout ----

void TestMainWindow::layoutAtStart() {
    IPTCMainDialog window(QString(), kTallScreen);
    QCOMPARE(window.windowTitle(), QStringLiteral("Captoria"));
    // The layout's size is where the window starts and the narrowest it gets; it can grow and be maximised.
    QCOMPARE(window.minimumWidth(), window.width());
    // Only the width is pinned to the minimum; the minimum height lies below the start height, so
    // the window can be made shorter and the form then scrolls further.
    QVERIFY(window.minimumHeight() < window.height());
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QVERIFY(window.windowFlags() & Qt::WindowMaximizeButtonHint);

    struct Expected {
        int id;
        const char* text;
        const char* tip;
        bool enabled;
        bool visible;
    };
    // Ids, texts, tips and states of the button strip in left-to-right order; Updates is enabled
    // but hidden until ShowUpdatesButton.
    const Expected buttons[] = {
        {1011, "Clear", "Clear all fields", true, true},
        {1012, "Open", "Load IPTC metadata from an XMP file", true, true},
        {1013, "Cart", "Copy multiple preset files to the Cart before exporting.", true, true},
        {1009, "Updates", "A newer version of this application is available", true, false},
        {1008, "Save/Cart", "Save IPTC metadata to an XMP file", true, true},
        {1010, "Export", "Export the IPTC metadata to a memory card for transfer to camera", true, true},
    };
    // Right edge of the previous button; each button must start strictly beyond it, so the array
    // order is the screen order with no overlap.
    int previousRight = -1;
    for (const Expected& expected : buttons) {
        QPushButton* button = Button(&window, expected.id);
        QVERIFY2(button, qPrintable(QString::number(expected.id)));
        QCOMPARE(button->text(), QString::fromUtf8(expected.text));
        QCOMPARE(button->toolTip(), QString::fromUtf8(expected.tip));
        QCOMPARE(button->isEnabled(), expected.enabled);
        QCOMPARE(button->isVisibleTo(&window), expected.visible);
        // One strip, left to right, below the form.
        QCOMPARE(button->y(), Button(&window, 1011)->y());
        QVERIFY(button->x() > previousRight);
        // Buttons sit at or below the form's bottom edge, never over it.
        QVERIFY(button->y() >= window.Form()->geometry().bottom());
        previousRight = button->geometry().right();
    }

    QScrollBar* bar = window.ScrollBar();
    QCOMPARE(ControlId(bar), 1018);
    QCOMPARE(bar->orientation(), Qt::Vertical);
    QCOMPARE(bar->minimum(), 0);
    // A page is 50 pixels and the range is the overflow plus one page, so the bar's maximum (range
    // minus page) equals the overflow.
    QCOMPARE(bar->pageStep(), 50);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(window.ScrollRange(), window.Form()->ContentOverflow() + 50);
    QVERIFY(window.Form()->ContentOverflow() > 0);
    // The bar stands right of the form, as tall as it.
    QCOMPARE(window.Form()->pos(), QPoint(0, 0));
    // One pixel right of the form's last column, since QRect::right is the last pixel inside.
    QCOMPARE(bar->x(), window.Form()->geometry().right() + 1);
    QCOMPARE(bar->geometry().top(), 0);
    QCOMPARE(bar->height(), window.Form()->height());

    QVERIFY(!window.UnsavedChanges());
    // At start: nothing unsaved, cart row 0 (slot 1), not in export mode and no preset path.
    QCOMPARE(window.LastCartRow(), 0);
    QVERIFY(!window.ExportMode());
    QVERIFY(window.CurrentPresetPath().isEmpty());
    // A fresh home has no documents folder: the dialogs start in the home folder itself.
    QCOMPARE(window.DefaultFolder(), QDir::homePath());
    QVERIFY(window.DefaultFolder().startsWith(scope_->home().path()));
}

void TestMainWindow::windowMenu() {
    IPTCMainDialog window(QString(), kTallScreen);
    QStringList entries;
    // Separators become "-" so the whole menu, separators included, compares in one QCOMPARE.
    for (QAction* action : window.WindowMenu()->actions())
        entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(entries, (QStringList{"&Close", "-", Messages::kApplyMenuEntry, "-", "&Help", "-",
                                   "&Software License Agreement", "&Licensing Info", "-", "&About Captoria..."}));

    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Alt+Space opens the window menu; QTRY waits in case the menu appears after the key event
    // returns.
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(window.WindowMenu()->isVisible());
    window.WindowMenu()->hide();

    // A right click on the free area opens it; one on a button does not.
    QPushButton* clear = Button(&window, 1011);
    // Five pixels right of Clear and level with it lies the gap between buttons; childAt confirms
    // no widget is there, so the event goes to the window itself.
    const QPoint free(clear->geometry().right() + 5, clear->geometry().center().y());
    QVERIFY(!window.childAt(free));
    QContextMenuEvent onFree(QContextMenuEvent::Mouse, free, window.mapToGlobal(free));
    QApplication::sendEvent(&window, &onFree);
    QVERIFY(window.WindowMenu()->isVisible());
    window.WindowMenu()->hide();
    // Sent straight to the button, the same event must leave the menu closed.
    QContextMenuEvent onButton(QContextMenuEvent::Mouse, QPoint(2, 2), clear->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(clear, &onButton);
    QVERIFY(!window.WindowMenu()->isVisible());
}

void TestMainWindow::updatesButton() {
    IPTCMainDialog window(QString(), kTallScreen);
    QPushButton* updates = Button(&window, 1009);
    QVERIFY(!updates->isVisibleTo(&window));
    // The address set here is exactly what the Updates button hands to the shell, recorded in
    // openedUrls.
    window.SetUpdateUrl(QStringLiteral("https://captoria.example.com/download/"));
    window.ShowUpdatesButton();
    QVERIFY(updates->isVisibleTo(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(GuiTest::ClickControl(&window, 1009));
    QCOMPARE(Shell::openedUrls(), QStringList{"https://captoria.example.com/download/"});
}

void TestMainWindow::pagesWithoutABrowser_data() {
    QTest::addColumn<int>("command");  // a window-menu command; 0 for the Updates button
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("browser");
    const QString help = QString::fromUtf8(BuildSettings::kHelpUrl);
    const QString licence = QString::fromUtf8(BuildSettings::kLicenseUrl);
    const QString update = QStringLiteral("https://captoria.example.com/download/?v=2");
    for (const bool browser : {true, false}) {
        const char* how = browser ? " with a browser" : " without a browser";
        // Commands go in as int to match the column; per the column's note, 0 picks the Updates
        // button instead of a menu command.
        QTest::addRow("Help%s", how) << int(IPTCMainDialog::kMenuHelp) << help << browser;
        QTest::addRow("licence agreement%s", how) << int(IPTCMainDialog::kMenuLicenseAgreement) << licence << browser;
        QTest::addRow("Updates%s", how) << 0 << update << browser;
    }
}

// A page that no browser opened is named in a box, so its address can be copied by hand.
void TestMainWindow::pagesWithoutABrowser() {
    QFETCH(int, command);
    QFETCH(QString, address);
    QFETCH(bool, browser);
    // The rows must carry web addresses for the box's wording to apply.
    QVERIFY(Shell::IsWebAddress(address));
    IPTCMainDialog window(QString(), kTallScreen);
    // Set for every row; the Help and licence rows open their build-time addresses instead.
    window.SetUpdateUrl(address);
    // With the open made to fail, nothing is recorded as opened and a box naming the page appears
    // instead.
    Shell::setOpenFails(!browser);
    if (command)
        window.OnSysCommand(command);
    else
        window.OnUpdates();

    QCOMPARE(Shell::openedUrls(), browser ? QStringList{address} : QStringList{});
    QCOMPARE(ShownTexts(), browser ? QStringList{} : QStringList{Messages::PageNotOpened(address)});
    if (!browser) {
        const MessageBox::Shown& shown = MessageBox::shown().first();
        QVERIFY(shown.text.contains(address));
        // The address stands alone on its line, nothing glued to it to copy along.
        QVERIFY(MessageBox::DisplayText(shown.text).split(QLatin1Char('\n')).contains(address));
        QCOMPARE(shown.owner.data(), &window);
        // Only an OK button: the box informs and asks nothing.
        QCOMPARE(shown.buttons, MessageBox::Buttons::Ok);
    }
}

// ---- Title ----

void TestMainWindow::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    const QString hundred(100, QLatin1Char('h'));
    // 96 'a', a 'b' and "cdef": 101 characters, one over the limit.
    const QString hundredOne = QString(96, QLatin1Char('a')) + QStringLiteral("bcdef");
    QTest::newRow("file name") << "/home/ann/Presets/Wedding.xmp"
                               << "Wedding.xmp - Captoria";
    QTest::newRow("no folder") << "Wedding.xmp"
                               << "Wedding.xmp - Captoria";
    QTest::newRow("100 characters stay") << "/p/" + hundred << hundred + " - Captoria";
    // Cut to 97 characters and "..." appended: the 96 'a' and the 'b' stay, "cdef" goes.
    QTest::newRow("101 characters are cut to 97")
        << "/p/" + hundredOne << QString(96, QLatin1Char('a')) + "b... - Captoria";
    // A path ending in a separator takes the last folder name instead of an empty file name.
    QTest::newRow("trailing separator") << "/home/ann/Presets/"
                                        << "Presets - Captoria";
    // A character outside the basic plane is never split in two.
    QTest::newRow("cut before a pair") << "/p/" + QString(96, QLatin1Char('a')) +
                                              QString::fromUtf8("\xF0\x9F\x93\xB7") + "xyz"
                                       << QString(96, QLatin1Char('a')) + "... - Captoria";
}

// TitleFor counts QString units: the pair row's four-byte UTF-8 character is two units, so its
// name is 96 + 2 + 3 = 101 long and a cut at 97 would fall between the halves; the title stops at
// 96 instead.
void TestMainWindow::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(IPTCMainDialog::TitleFor(path), title);
}

// ---- Fitting to the screen ----

void TestMainWindow::fitToScreen_data() {
    QTest::addColumn<int>("shortBy");
    QTest::newRow("exactly as tall") << 0;
    QTest::newRow("one pixel short") << 1;
    // 180 pixels short: form and bar lose 180 pixels and the scroll range grows by the same.
    QTest::newRow("much shorter") << 180;
}

void TestMainWindow::fitToScreen() {
    QFETCH(int, shortBy);
    // A window on a very tall screen gives the natural size the fitted one is compared with.
    IPTCMainDialog natural(QString(), kTallScreen);
    // The second argument is the screen height to fit: the natural height minus shortBy.
    IPTCMainDialog window(QString(), natural.height() - shortBy);

    // Only the height gives way; the width stays natural.
    QCOMPARE(window.size(), QSize(natural.width(), natural.height() - shortBy));
    QCOMPARE(window.Form()->geometry(), natural.Form()->geometry().adjusted(0, 0, 0, -shortBy));
    QCOMPARE(window.ScrollBar()->geometry(), natural.ScrollBar()->geometry().adjusted(0, 0, 0, -shortBy));
    // What the form loses is added to what must be scrolled, so all content stays reachable.
    QCOMPARE(window.ScrollRange(), natural.ScrollRange() + shortBy);
    QCOMPARE(window.ScrollBar()->maximum(), window.ScrollRange() - 50);

    // Every button keeps its left edge and size; the strip is centred in the band below the form.
    const int formBottom = window.Form()->geometry().bottom() + 1;
    // Twice the band's centre keeps the check in integers; the band runs from the form's bottom to
    // the window's. Form ending at 600 and window 660 tall give 1260, and a 24-pixel button at y
    // 618 matches: 2 × 618 + 24 = 1260.
    const int bandCentreTwice = formBottom + window.height();
    for (int id : {1011, 1012, 1013, 1009, 1008, 1010}) {
        QPushButton* fitted = Button(&window, id);
        QPushButton* unfitted = Button(&natural, id);
        QCOMPARE(fitted->x(), unfitted->x());
        QCOMPARE(fitted->size(), unfitted->size());
        // With nothing to fit, the buttons keep their natural places exactly.
        if (shortBy == 0) {
            QCOMPARE(fitted->y(), unfitted->y());
        } else {
            // A tolerance of 2 in doubled units is one pixel of rounding either way.
            QVERIFY(qAbs(2 * fitted->y() + fitted->height() - bandCentreTwice) <= 2);
        }
    }
}

// ---- Scrolling ----

void TestMainWindow::scrollModel_data() {
    QTest::addColumn<bool>("startFromTop");  // positions counted back from the last one
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("expectFromTop");
    QTest::addColumn<int>("expected");
    // Codes as the table uses them: 0 line up, 1 line down, 2 page up, 3 page down, 5 take the
    // value as the position, 9 move by the value; line and page both move 50 pixels.
    QTest::newRow("line down") << false << 0 << 1 << 0 << false << 50;
    // Ten pixels above the end, a line down would pass it and stops on it.
    QTest::newRow("line down stops at the end") << true << -10 << 1 << 0 << true << 0;
    QTest::newRow("line down at the end") << true << 0 << 1 << 0 << true << 0;
    QTest::newRow("line up") << false << 120 << 0 << 0 << false << 70;
    QTest::newRow("line up stops at 0") << false << 30 << 0 << 0 << false << 0;
    QTest::newRow("page down") << false << 10 << 3 << 0 << false << 60;
    QTest::newRow("page down stops at the end") << true << -1 << 3 << 0 << true << 0;
    // From 49 a page up would reach -1, so it stops at 0.
    QTest::newRow("page up stops at 0") << false << 49 << 2 << 0 << false << 0;
    QTest::newRow("thumb position taken unchanged") << false << 0 << 5 << 123 << false << 123;
    // Code 9 adds the signed value: 100 + 37 = 137 and 100 - 37 = 63.
    QTest::newRow("relative move down") << false << 100 << 9 << 37 << false << 137;
    QTest::newRow("relative move up") << false << 100 << 9 << -37 << false << 63;
    QTest::newRow("relative move past the end") << true << -5 << 9 << 500 << true << 0;
    QTest::newRow("relative move above 0") << false << 10 << 9 << -40 << false << 0;
    // Every other code leaves the position at 80, even with a value of 500 that would otherwise
    // move it.
    for (int code : {4, 6, 7, 8, 42})
        QTest::addRow("code %d does not move", code) << false << 80 << code << 500 << false << 80;
}

void TestMainWindow::scrollModel() {
    QFETCH(bool, startFromTop);
    QFETCH(int, start);
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(bool, expectFromTop);
    QFETCH(int, expected);
    IPTCMainDialog window(QString(), kTallScreen);
    // The last reachable position is the range less one page, which is also the bar's maximum.
    const int top = window.ScrollRange() - 50;
    // The overflow must exceed 600 pixels so every row's start and move stays inside the range.
    QVERIFY(top > 600);
    const int unscrolled = ControlTop(window);

    // Thumb-track sets the start directly; rows counted from the end add their zero or negative
    // start to the top, so -10 is ten pixels above the end.
    window.OnVScroll(IPTCMainDialog::kThumbTrack, startFromTop ? top + start : start);
    window.OnVScroll(code, value);
    const int position = expectFromTop ? top + expected : expected;
    QCOMPARE(window.ScrollBar()->value(), position);
    // Bar and content must agree: the content has moved by exactly the bar's value.
    QCOMPARE(ContentOffset(window, unscrolled), position);
}

void TestMainWindow::scrollBarActions_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("expected");
    // From a start of 100, arrow and page actions each move 50 pixels.
    QTest::newRow("arrow down") << int(QAbstractSlider::SliderSingleStepAdd) << 150;
    QTest::newRow("arrow up") << int(QAbstractSlider::SliderSingleStepSub) << 50;
    QTest::newRow("page down") << int(QAbstractSlider::SliderPageStepAdd) << 150;
    QTest::newRow("page up") << int(QAbstractSlider::SliderPageStepSub) << 50;
    // Jumps to either end are ignored: the position stays at 100.
    QTest::newRow("to the start does not move") << int(QAbstractSlider::SliderToMinimum) << 100;
    QTest::newRow("to the end does not move") << int(QAbstractSlider::SliderToMaximum) << 100;
    // -1 marks the drag row, which has no slider action.
    QTest::newRow("thumb drag") << -1 << 321;
}

void TestMainWindow::scrollBarActions() {
    QFETCH(int, action);
    QFETCH(int, expected);
    IPTCMainDialog window(QString(), kTallScreen);
    const int unscrolled = ControlTop(window);
    QScrollBar* bar = window.ScrollBar();
    window.OnVScroll(IPTCMainDialog::kThumbTrack, 100);

    if (action >= 0) {
        bar->triggerAction(QAbstractSlider::SliderAction(action));
    } else {
        // Pressing, placing and releasing the slider is a user's drag; the window must end on the
        // dropped position 321.
        bar->setSliderDown(true);
        bar->setSliderPosition(321);
        bar->setSliderDown(false);
    }
    QCOMPARE(bar->value(), expected);
    QCOMPARE(ContentOffset(window, unscrolled), expected);
}

void TestMainWindow::wheel_data() {
    QTest::addColumn<QString>("over");  // "field", "bar" or "button"
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("expected");
    // One notch of 120 moves 50 pixels; a negative delta scrolls down.
    QTest::newRow("down over a field") << "field" << 0 << -120 << 50;
    QTest::newRow("up over a field") << "field" << 100 << 120 << 50;
    QTest::newRow("up stops at 0") << "field" << 20 << 120 << 0;
    QTest::newRow("down over the bar") << "bar" << 0 << -120 << 50;
    // The table expects no move for any delta other than ±120: two notches at once and half a
    // notch either way all stay at 100.
    QTest::newRow("two notches at once") << "field" << 100 << -240 << 100;
    QTest::newRow("half a notch") << "field" << 100 << 60 << 100;
    QTest::newRow("half a notch down") << "bar" << 100 << -60 << 100;
    // A turn over the button strip leaves the form where it was.
    QTest::newRow("over the buttons") << "button" << 100 << -120 << 100;
}

void TestMainWindow::wheel() {
    QFETCH(QString, over);
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, expected);
    IPTCMainDialog window(QString(), kTallScreen);
    const int unscrolled = ControlTop(window);
    window.OnVScroll(IPTCMainDialog::kThumbTrack, start);

    // The caption field scrolls its own text and would take the turn, were it not for the window.
    QWidget* target = over == QLatin1String("bar")      ? static_cast<QWidget*>(window.ScrollBar())
                      : over == QLatin1String("button") ? static_cast<QWidget*>(Button(&window, 1011))
                                                        : FindControl(window.Form(), FieldId::kCaption);
    QVERIFY(target);
    QWidget* receiver = target;
    // A scroll area takes mouse events on its viewport widget, so the event is sent there, as a
    // real wheel turn would arrive.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target)) receiver = area->viewport();
    const QPoint local = receiver->rect().center();
    // No pixel delta and only a vertical angle delta, as a notched mouse wheel reports.
    QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(receiver, &event);
    QCOMPARE(window.ScrollBar()->value(), expected);
    QCOMPARE(ContentOffset(window, unscrolled), expected);
}

// ---- Load ----

void TestMainWindow::loadLimits_data() {
    QTest::addColumn<qint64>("size");      // -1: as written
    QTest::addColumn<int>("probeLength");  // 0: a short name
    QTest::addColumn<bool>("cartEnabled");
    QTest::addColumn<QStringList>("messages");
    const QString confirm = Messages::kLoadConfirm;
    // 53,248 is 52 × 1024; that size still loads with the cart open, while one byte more closes
    // the cart and adds a warning whose size reads 52KB.
    QTest::newRow("53,248 bytes") << qint64(53248) << 0 << true << QStringList{confirm};
    QTest::newRow("53,249 bytes") << qint64(53249) << 0 << false << QStringList{confirm, Messages::LoadTooLarge(53249)};
    // A probe path of 259 characters is accepted for the cart; 260 is not.
    QTest::newRow("probe path of 259") << qint64(-1) << 259 << true << QStringList{confirm};
    QTest::newRow("probe path of 260") << qint64(-1) << 260 << false
                                       << QStringList{confirm, Messages::kLoadNameTooLong};
    // With both limits crossed, the name message comes before the size message.
    QTest::newRow("both") << qint64(60000) << 260 << false
                          << QStringList{confirm, Messages::kLoadNameTooLong, Messages::LoadTooLarge(60000)};
}

void TestMainWindow::loadLimits() {
    QFETCH(qint64, size);
    QFETCH(int, probeLength);
    QFETCH(bool, cartEnabled);
    QFETCH(QStringList, messages);
    // Probe rows get a name built to the exact length; the others a short fixed name.
    const QString path = InDir(probeLength ? NameForProbeLength(probeLength, QStringLiteral(".xmp")) : "Sized.xmp");
    QVERIFY(WritePreset(path, "Sized", size));
    // Confirms the name gives the intended probe length before anything is loaded.
    if (probeLength) QCOMPARE(CartStore::CartProbePath(QFileInfo(path).fileName()).size(), probeLength);

    IPTCMainDialog window(QString(), kTallScreen);
    QVERIFY(window.LoadPresetFile(path));
    QCOMPARE(ShownTexts(), messages);
    // Every message after the confirmation is a warning.
    for (const MessageBox::Shown& shown : MessageBox::shown().mid(1)) QCOMPARE(shown.icon, MessageBox::Icon::Warning);
    if (size == 53249) QVERIFY(MessageBox::shown().last().text.endsWith(QLatin1String(": 52KB")));

    // The load completes either way; only the way to the cart differs.
    QCOMPARE(Headline(window), QStringLiteral("Sized"));
    QCOMPARE(window.CurrentPresetPath(), path);
    // The form keeps the loaded file's size, equal to its size on disk.
    QCOMPARE(window.Form()->DataSize(), QFileInfo(path).size());
    QVERIFY(!window.UnsavedChanges());
    // Save/Cart and Copy to Cart are opposites: when the loaded file cannot go to the cart,
    // Save/Cart is enabled instead.
    QCOMPARE(Button(&window, 1008)->isEnabled(), !cartEnabled);
    QCOMPARE(CopyToCart(window), int(cartEnabled));
}

// Lists too long for the form keep their whole items; one message names every field that lost text.
void TestMainWindow::loadNamesShortenedFields() {
    const QString path = InDir(QStringLiteral("Iceland.xmp"));
    // A test-data folder macro and string-literal concatenation name the source file.
    QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/long-lists.xmp"), path));
    IPTCMainDialog window(QString(), kTallScreen);
    QVERIFY(window.LoadPresetFile(path));
    QCOMPARE(ShownTexts(),
             (QStringList{Messages::kLoadConfirm,
                          Messages::ShortenedOnLoad({"Keywords", "Person shown", "Location Shown / Location ID"})}));
    QCOMPARE(MessageBox::shown().last().icon, MessageBox::Icon::Warning);
    const QString keywords = window.Form()->ToRecord().Text(FieldId::kKeywords);
    // The kept keywords end on a whole item, so cutting happens between items, never inside one.
    QVERIFY2(keywords.endsWith(QLatin1String(", volcanic")), qPrintable(keywords));
}

// A list whose text nobody touched is saved exactly as loaded: "Washington, D.C." stays one
// keyword. Loading names the fields whose items hold a comma, so that an edit of one is conscious.
void TestMainWindow::saveKeepsListItemsWithCommas() {
    const QString path = InDir(QStringLiteral("Capital.xmp"));
    QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/comma-items.xmp"), path));
    IPTCMainDialog window(QString(), kTallScreen);
    QVERIFY(window.LoadPresetFile(path));
    QCOMPARE(ShownTexts(),
             (QStringList{Messages::kLoadConfirm, Messages::CommaItemsOnLoad({"Keywords", "Person shown", "Location ID",
                                                                              "Artwork or Object / Creator"})}));
    QCOMPARE(MessageBox::shown().last().icon, MessageBox::Icon::Warning);

    // Typing into City makes the form unsaved without touching the list fields, so only City's
    // text changes in the file.
    TypeInto(window, FieldId::kCity, QStringLiteral(" Mitte"));
    FileDialog::setNextFileName(InDir(QStringLiteral("Capital saved.xmp")));
    // A successful save opens the cart window; the watch closes it so OnSaveCart can return.
    GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); });
    window.OnSaveCart();
    QVERIFY(cartWindow.ran());

    XMPMetaFile saved;
    QVERIFY(saved.Load(InDir(QStringLiteral("Capital saved.xmp"))));
    QString city;
    QVERIFY(saved.GetValue(Catalogue::PropertyIndexOf(FieldId::kCity), city));
    QCOMPARE(city, QStringLiteral("Berlin Mitte"));
    QStringList items;
    // Read back as a list, an item holding a comma shows as one item, not two.
    QVERIFY(saved.Wrapper().GetListItems(Catalogue::PropertyIndexOf(FieldId::kKeywords), items));
    QCOMPARE(items, (QStringList{"Washington, D.C.", "Paris"}));
    QVERIFY(saved.Wrapper().GetListItems(Catalogue::PropertyIndexOf(FieldId::kPersonShown), items));
    QCOMPARE(items, (QStringList{"Smith, John", "Doe, Jane"}));
}

// ---- The state each outcome leaves ----

void TestMainWindow::stateTable_data() {
    QTest::addColumn<Start>("start");
    QTest::addColumn<Ending>("outcome");
    QTest::addColumn<After>("path");
    QTest::addColumn<After>("unsaved");
    QTest::addColumn<After>("cart");
    QTest::addColumn<After>("title");
    QTest::addColumn<After>("folder");
    QTest::addColumn<QStringList>("messages");  // "%path" stands for the outcome's path
    using A = After;
    const QString confirm = Messages::kLoadConfirm;
    QTest::newRow("load cancelled") << Start::Edited << Ending::LoadCancelled << A::Unchanged << A::Unchanged
                                    << A::Unchanged << A::Unchanged << A::Unchanged << QStringList{confirm};
    // A failed load keeps path, flag, cart and title but empties the default folder, so the next
    // dialog starts where the platform chooses.
    QTest::newRow("load failed after a load")
        << Start::Clean << Ending::LoadFailed << A::Unchanged << A::Unchanged << A::Unchanged << A::Unchanged
        << A::Empty << QStringList{confirm, Messages::CannotRead("%path")};
    QTest::newRow("load failed after an edit")
        << Start::Edited << Ending::LoadFailed << A::Unchanged << A::Unchanged << A::Unchanged << A::Unchanged
        << A::Empty << QStringList{confirm, Messages::CannotRead("%path")};
    // A successful load takes path, title and folder from the new file and leaves nothing unsaved.
    QTest::newRow("load succeeded") << Start::Edited << Ending::LoadExportable << A::FromPath << A::False << A::Enabled
                                    << A::FromPath << A::FromPath << QStringList{confirm};
    // A large file loads with path and title but cannot go to the cart.
    QTest::newRow("load of a large file")
        << Start::Clean << Ending::LoadTooLarge << A::FromPath << A::False << A::Disabled << A::FromPath << A::FromPath
        << QStringList{confirm, Messages::LoadTooLarge(53249)};
    QTest::newRow("load of a long name") << Start::Clean << Ending::LoadNameTooLong << A::FromPath << A::False
                                         << A::Disabled << A::FromPath << A::FromPath
                                         << QStringList{confirm, Messages::kLoadNameTooLong};
    QTest::newRow("save cancelled") << Start::Edited << Ending::SaveCancelled << A::Unchanged << A::Unchanged
                                    << A::Unchanged << A::Unchanged << A::Unchanged << QStringList{};
    // The save dialog starts in the last folder where a save succeeded, never in one it refused.
    QTest::newRow("save refused") << Start::Edited << Ending::SaveRefused << A::Unchanged << A::Unchanged
                                  << A::Unchanged << A::Unchanged << A::Unchanged << QStringList{Messages::kSaveInCart};
    QTest::newRow("save failed") << Start::Edited << Ending::SaveFailed << A::Unchanged << A::Unchanged << A::Unchanged
                                 << A::Unchanged << A::Unchanged << QStringList{Messages::kUnableToSave};
    QTest::newRow("save succeeded") << Start::Edited << Ending::SaveSucceeded << A::FromPath << A::False << A::Enabled
                                    << A::FromPath << A::FromPath << QStringList{};
    // Clear empties the form and marks it unsaved, which closes the cart to it and drops the title
    // to the caption, while path and folder stay.
    QTest::newRow("clear confirmed") << Start::Clean << Ending::ClearConfirmed << A::Unchanged << A::True << A::Disabled
                                     << A::Caption << A::Unchanged << QStringList{Messages::kClearConfirm};
    QTest::newRow("clear cancelled") << Start::Clean << Ending::ClearCancelled << A::Unchanged << A::Unchanged
                                     << A::Unchanged << A::Unchanged << A::Unchanged
                                     << QStringList{Messages::kClearConfirm};
}

void TestMainWindow::stateTable() {
    QFETCH(Start, start);
    QFETCH(Ending, outcome);
    QFETCH(After, path);
    QFETCH(After, unsaved);
    QFETCH(After, cart);
    QFETCH(After, title);
    QFETCH(After, folder);
    QFETCH(QStringList, messages);

    // Every row starts from a window that loaded A.xmp with the headline "Loaded".
    auto window = LoadedWindow();
    QVERIFY(window);
    // Typing edits the Headline, so Edited rows start unsaved and with Copy to Cart closed.
    if (start == Start::Edited) TypeInto(*window, kHeadlineId, QStringLiteral(" edited"));
    const QString headlineBefore = Headline(*window);
    const QString pathBefore = window->CurrentPresetPath();
    const bool unsavedBefore = window->UnsavedChanges();
    // Whether Copy to Cart is open is read off Save/Cart, its opposite.
    const bool cartBefore = !Button(window.get(), 1008)->isEnabled();
    const QString titleBefore = window->windowTitle();
    const QString folderBefore = window->DefaultFolder();
    QCOMPARE(unsavedBefore, start == Start::Edited);

    QString target;
    std::unique_ptr<GuiTest::ModalWatch> cartWindow;
    switch (outcome) {
        case Ending::LoadCancelled:
        case Ending::LoadFailed:
        case Ending::LoadExportable:
        case Ending::LoadTooLarge:
        case Ending::LoadNameTooLong: {
            // The new file goes into subfolder b, so a change of default folder shows.
            QDir().mkpath(InDir("b"));
            // LoadFailed picks a .txt name, which the load reports as unreadable though the file
            // exists; LoadNameTooLong picks a 260-character probe path.
            const QString name = outcome == Ending::LoadFailed        ? QStringLiteral("B.txt")
                                 : outcome == Ending::LoadNameTooLong ? NameForProbeLength(260, ".xmp")
                                                                      : QStringLiteral("B.xmp");
            target = InDir("b/" + name);
            // Only the large-file row is padded, to one byte past 53,248.
            QVERIFY(WritePreset(target, "Other", outcome == Ending::LoadTooLarge ? 53249 : -1));
            // The confirmation is answered before the load: Cancel only for LoadCancelled.
            MessageBox::setNextAnswer(outcome == Ending::LoadCancelled ? MessageBox::Answer::Cancel
                                                                       : MessageBox::Answer::Ok);
            // The return says whether a file ended up loaded: false after a cancel or a failure.
            QCOMPARE(window->LoadPresetFile(target), outcome != Ending::LoadCancelled && outcome != Ending::LoadFailed);
            break;
        }
        case Ending::SaveCancelled:
            // No name is queued, so the save dialog comes back cancelled.
            window->OnSaveCart();
            break;
        case Ending::SaveRefused:
            // The cart root is made first so the chosen file lies in an existing folder inside it.
            QVERIFY(QDir().mkpath(CartStore::CartRoot()));
            // CartRoot ends with a separator, so the file name is appended directly.
            target = CartStore::CartRoot() + QStringLiteral("Refused.xmp");
            FileDialog::setNextFileName(target);
            window->OnSaveCart();
            break;
        case Ending::SaveFailed:
            // The folder "missing" does not exist, so the write fails.
            target = InDir("missing/Failed.xmp");
            FileDialog::setNextFileName(target);
            window->OnSaveCart();
            break;
        case Ending::SaveSucceeded:
            target = InDir("Saved.xmp");
            FileDialog::setNextFileName(target);
            // The watch must exist before the command so it can close the cart window the save
            // opens.
            cartWindow = std::make_unique<GuiTest::ModalWatch>([](QWidget* modal) { CloseCartWindow(modal); });
            window->OnSaveCart();
            QVERIFY(cartWindow->ran());
            QVERIFY(QFileInfo::exists(target));
            break;
        case Ending::ClearConfirmed:
        case Ending::ClearCancelled:
            MessageBox::setNextAnswer(outcome == Ending::ClearConfirmed ? MessageBox::Answer::Ok
                                                                        : MessageBox::Answer::Cancel);
            window->OnClear();
            break;
    }

    // %path is replaced only now that the row's target is known.
    for (QString& text : messages) text.replace(QLatin1String("%path"), target);
    QCOMPARE(ShownTexts(), messages);
    QCOMPARE(window->CurrentPresetPath(), path == After::FromPath ? target : pathBefore);
    QCOMPARE(window->UnsavedChanges(), unsaved == After::Unchanged ? unsavedBefore : unsaved == After::True);
    const bool cartEnabled = cart == After::Unchanged ? cartBefore : cart == After::Enabled;
    QCOMPARE(Button(window.get(), 1008)->isEnabled(), !cartEnabled);
    QCOMPARE(window->windowTitle(), title == After::Unchanged ? titleBefore
                                    : title == After::Caption ? QStringLiteral("Captoria")
                                                              : IPTCMainDialog::TitleFor(target));
    // Empty means DefaultFolder returns an empty string; FromPath means the target's folder.
    QCOMPARE(window->DefaultFolder(), folder == After::Unchanged ? folderBefore
                                      : folder == After::Empty   ? QString()
                                                                 : QFileInfo(target).path());
    // The helper opens and closes the cart window, so the cart column is checked the way a user
    // would find it.
    QCOMPARE(CopyToCart(*window), int(cartEnabled));

    // What the form holds afterwards.
    switch (outcome) {
        // A failed load and a confirmed clear leave an empty form; loads take the new headline
        // "Other"; every other row keeps the headline from before.
        case Ending::LoadFailed:
        case Ending::ClearConfirmed:
            QVERIFY(window->Form()->ToRecord().IsEmpty());
            break;
        case Ending::LoadExportable:
        case Ending::LoadTooLarge:
        case Ending::LoadNameTooLong:
            QCOMPARE(Headline(*window), QStringLiteral("Other"));
            break;
        default:
            QCOMPARE(Headline(*window), headlineBefore);
            break;
    }
}

// A photo chosen in the Open dialog's second filter fills the form as a new preset: Save asks for
// a name and writes an .xmp beside it, never into the photo.
void TestMainWindow::photoLoadsAsANewPreset() {
    const QString photo = InDir(QStringLiteral("DSC_0007.jpg"));
    QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photo-iptc.jpg"), photo));
    // The photo's bytes before, to show at the end that saving never wrote into it.
    const QByteArray before = ReadFile(photo);
    IPTCMainDialog window(QString(), kTallScreen);

    FileDialog::setNextFileName(photo);
    window.OnOpen();
    // The Open dialog's filter has a second entry for photos, after the presets' entry, and it
    // includes .jpg.
    QVERIFY(FileDialog::requests().first().filter.contains(QLatin1String(";;Photo(")));
    QVERIFY(FileDialog::requests().first().filter.contains(QLatin1String("*.jpg")));
    QCOMPARE(ShownTexts(), QStringList{Messages::kLoadConfirm});
    QCOMPARE(Headline(window), QStringLiteral("Harbour at dawn"));
    QCOMPARE(window.Form()->ToRecord().Text(FieldId::kCity), QStringLiteral("Hamburg"));  // from the IPTC block
    // A photo leaves no preset path and counts as unsaved, so the cart waits for a save.
    QCOMPARE(window.CurrentPresetPath(), QString());
    QVERIFY(window.UnsavedChanges());
    QCOMPARE(CopyToCart(window), 0);

    // Save asks for a name; the photo's own name still makes an .xmp.
    FileDialog::setNextFileName(photo);
    // The longer wait the tests use whenever the cart window is expected.
    GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); }, 10000);
    // The photo's own name is answered to the save dialog; the window writes DSC_0007.xmp beside
    // it instead.
    window.OnSaveCart();
    QCOMPARE(FileDialog::requests().last().mode, FileDialog::Mode::Save);
    QCOMPARE(window.CurrentPresetPath(), InDir(QStringLiteral("DSC_0007.xmp")));
    QCOMPARE(ReadFile(photo), before);
}

// A photo without any metadata fills the form with nothing, and the window says why.
void TestMainWindow::photoWithoutMetadataIsNoted() {
    const QString photo = InDir(QStringLiteral("IMG_0001.png"));
    QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/none.png"), photo));
    IPTCMainDialog window(QString(), kTallScreen);
    // The load returns true though nothing was found, and the path stays empty.
    QVERIFY(window.LoadPresetFile(photo));
    QCOMPARE(ShownTexts(), (QStringList{Messages::kLoadConfirm, Messages::NoMetadata(QStringLiteral("IMG_0001.png"))}));
    QCOMPARE(MessageBox::shown().last().icon, MessageBox::Icon::Warning);
    QVERIFY(window.Form()->ToRecord().IsEmpty());
    QCOMPARE(window.CurrentPresetPath(), QString());
}

void TestMainWindow::openCommand() {
    IPTCMainDialog window(QString(), kTallScreen);
    // The documents folder the first dialog must start in, read before anything changes it.
    const QString documents = window.DefaultFolder();

    // Cancelling the dialog ends the command.
    window.OnOpen();
    // With no name queued the dialog returns nothing: one request, no message.
    QCOMPARE(FileDialog::requests().size(), 1);
    QCOMPARE(FileDialog::requests().first().mode, FileDialog::Mode::Open);
    QCOMPARE(FileDialog::requests().first().folder, documents);
    QVERIFY(FileDialog::requests().first().filter.contains(QLatin1String("*.xmp")));
    QVERIFY(MessageBox::shown().isEmpty());

    // A name that does not exist ends in the read error, after the confirmation; the next dialog
    // then starts where the platform chooses.
    FileDialog::setNextFileName(InDir("Missing.xmp"));
    window.OnOpen();
    QCOMPARE(ShownTexts(), (QStringList{Messages::kLoadConfirm, Messages::CannotRead(InDir("Missing.xmp"))}));
    // The read error uses an error icon, where the load's own warnings use a warning icon.
    QCOMPARE(MessageBox::shown().last().icon, MessageBox::Icon::Error);
    QVERIFY(window.DefaultFolder().isEmpty());

    // A load starts the next dialog in the file's folder.
    QVERIFY(WritePreset(InDir("Found.xmp"), "Found"));
    FileDialog::setNextFileName(InDir("Found.xmp"));
    window.OnOpen();
    QCOMPARE(Headline(window), QStringLiteral("Found"));
    // A second Open only to see where its dialog starts: the folder of Found.xmp.
    window.OnOpen();
    QCOMPARE(FileDialog::requests().last().folder, Dir());
    // The confirmation asks with OK and Cancel and an information icon.
    QCOMPARE(MessageBox::shown().first().buttons, MessageBox::Buttons::OkCancel);
    QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Information);
}

void TestMainWindow::editsReportToTheWindow() {
    {
        auto window = LoadedWindow();
        QVERIFY(window);
        // Freshly loaded, the preset can be copied to the cart.
        QCOMPARE(CopyToCart(*window), 1);
        TypeInto(*window, kHeadlineId, QStringLiteral("x"));
        QVERIFY(window->UnsavedChanges());
        // One typed character closes the cart to the form and enables Save/Cart.
        QCOMPARE(CopyToCart(*window), 0);
        QVERIFY(Button(window.get(), 1008)->isEnabled());
    }
}

// ---- Save/Cart ----

void TestMainWindow::saveRecordsTheFileWritten_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow(".xmp") << "Portrait.xmp"
                          << "Portrait.xmp";
    // Any other extension, or none, becomes .xmp; the name given in the dialog is not created.
    QTest::newRow("other extension") << "Portrait.txt"
                                     << "Portrait.xmp";
    QTest::newRow("no extension") << "Portrait"
                                  << "Portrait.xmp";
}

void TestMainWindow::saveRecordsTheFileWritten() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Saved"));

    // The cart window gets the path of the file on disk, so copying it into a slot works.
    FileDialog::setNextFileName(InDir(chosen));
    // In the cart window slot 1 is chosen, the preset copied there and OK pressed, so the copy
    // only works if the window recorded the file's real path.
    GuiTest::ModalWatch cartWindow([](QWidget* modal) {
        auto* list = FindControlAs<QAbstractItemView>(modal, IPTCExportFileCartDialog::kIdList);
        QVERIFY(list);
        QVERIFY(GuiTest::ClickRow(list, 0));
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdCopyToCart));
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdOk));
    });
    window.OnSaveCart();
    QVERIFY(cartWindow.ran());
    QVERIFY(MessageBox::shown().isEmpty());

    QCOMPARE(window.CurrentPresetPath(), InDir(written));
    QCOMPARE(window.windowTitle(), written + " - Captoria");
    QVERIFY(QFileInfo::exists(InDir(written)));
    if (chosen != written) QVERIFY(!QFileInfo::exists(InDir(chosen)));
    // The slot's copy matches the written file byte for byte.
    QCOMPARE(ReadFile(CartStore::SlotFolderPath(1) + "/" + written), ReadFile(InDir(written)));
    // The probe path is that of the written name, not the chosen one.
    QCOMPARE(window.CurrentProbePath(), CartStore::CartProbePath(written));
}

void TestMainWindow::saveAsksBeforeReplacingTheFileWritten_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("keep") << false;
    QTest::newRow("replace") << true;
}

void TestMainWindow::saveAsksBeforeReplacingTheFileWritten() {
    QFETCH(bool, replace);
    QVERIFY(WritePreset(InDir("Portrait.xmp"), "Keep me"));
    const QByteArray before = ReadFile(InDir("Portrait.xmp"));
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("New"));

    // The save dialog confirmed "Portrait.txt", which does not exist; the file written is another.
    FileDialog::setNextFileName(InDir("Portrait.txt"));
    // Yes replaces the existing Portrait.xmp; No keeps it and ends the save.
    MessageBox::setNextAnswer(replace ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    // The short wait is enough to see that no cart window opens when the save stops; the long one
    // allows for the save and the window when it goes on.
    GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); }, replace ? 10000 : 300);
    window.OnSaveCart();

    QCOMPARE(ShownTexts(), QStringList{Messages::ReplaceConfirm("Portrait.xmp")});
    QCOMPARE(MessageBox::shown().first().buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(cartWindow.ran(), replace);
    QCOMPARE(ReadFile(InDir("Portrait.xmp")) == before, !replace);
    QCOMPARE(window.UnsavedChanges(), !replace);
    // A declined replace writes nothing and leaves the path empty.
    QCOMPARE(window.CurrentPresetPath(), replace ? InDir("Portrait.xmp") : QString());
}

void TestMainWindow::saveOverAnotherProgramsFileSaysWhatIsLost_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("kept") << false;
    QTest::newRow("replaced") << true;
}

// A raw converter's sidecar holds settings no preset keeps; replacing it asks first and says so.
void TestMainWindow::saveOverAnotherProgramsFileSaysWhatIsLost() {
    QFETCH(bool, replace);
    const QString sidecar = InDir(QStringLiteral("IMG_0042.xmp"));
    QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/raw-converter-sidecar.xmp"), sidecar));
    const QByteArray before = ReadFile(sidecar);
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Gate"));

    // The save dialog has asked about replacing the name; the window asks about what goes with it.
    FileDialog::setNextFileName(sidecar);
    MessageBox::setNextAnswer(replace ? MessageBox::Answer::Yes : MessageBox::Answer::No);
    GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); }, replace ? 10000 : 300);
    window.OnSaveCart();

    // Nothing of the sidecar is in the new preset: its ten values would all go.
    QCOMPARE(ShownTexts(), QStringList{Messages::ReplaceLosesProperties(QStringLiteral("IMG_0042.xmp"), 10)});
    // Yes/No with a warning icon, since the sidecar's values would be lost.
    QCOMPARE(MessageBox::shown().first().buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Warning);
    QCOMPARE(ReadFile(sidecar) == before, !replace);
    QCOMPARE(window.UnsavedChanges(), !replace);
}

void TestMainWindow::saveLocation_data() {
    QTest::addColumn<QString>("folder");  // "%cart" stands for the cart folder without its last "/"
    QTest::addColumn<QString>("link");    // made a link to "%cart" (or its parent) when not empty
    QTest::addColumn<bool>("refused");
    QTest::newRow("cart folder") << "%cart" << QString() << true;
    // A folder below the cart, such as a slot, is refused as well.
    QTest::newRow("a slot folder") << "%cart/001" << QString() << true;
    QTest::newRow("a link to the cart") << "%dir/to-cart"
                                        << "%cart" << true;
    // The path through to-data reaches slot 005 of the cart by way of the link, so it is refused
    // too.
    QTest::newRow("below a link above the cart") << "%dir/to-data/Quvo Corporation/Captoria/005" << QString() << true;
    // A folder whose path only contains the cart's path as text is outside the cart, and so is a
    // sibling whose name starts with the cart's name.
    QTest::newRow("a folder merely containing the cart's path") << "%dir/nest%cart" << QString() << false;
    QTest::newRow("a sibling of the cart") << "%cart-old" << QString() << false;
}

void TestMainWindow::saveLocation() {
    QFETCH(QString, folder);
    QFETCH(QString, link);
    QFETCH(bool, refused);
    // CartRoot ends with '/'; chopping it gives the folder %cart stands for.
    QString cart = CartStore::CartRoot();
    cart.chop(1);
    QVERIFY(QDir().mkpath(cart + "/001"));
    QVERIFY(QDir().mkpath(cart + "/005"));
    // to-data links to the data home, which holds the cart, for the row that reaches a slot
    // through it.
    QVERIFY(QFile::link(scope_->home().dataHome(), InDir("to-data")));
    folder.replace(QLatin1String("%dir"), Dir()).replace(QLatin1String("%cart"), cart);
    // For the link row the chosen folder is the link itself; mkpath then finds it already there.
    if (!link.isEmpty()) QVERIFY(QFile::link(cart, folder));
    QVERIFY(QDir().mkpath(folder));

    IPTCMainDialog window(QString(), kTallScreen);
    const QString folderBefore = window.DefaultFolder();
    TypeInto(window, kHeadlineId, QStringLiteral("Where"));
    const QString chosen = folder + "/Where.xmp";
    FileDialog::setNextFileName(chosen);
    GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); }, refused ? 300 : 10000);
    window.OnSaveCart();

    QCOMPARE(QFileInfo::exists(chosen), !refused);
    QCOMPARE(cartWindow.ran(), !refused);
    QCOMPARE(ShownTexts(), refused ? QStringList{Messages::kSaveInCart} : QStringList{});
    if (refused) QCOMPARE(MessageBox::shown().first().icon, MessageBox::Icon::Error);
    // A refused save leaves the default folder where it was.
    QCOMPARE(window.DefaultFolder(), refused ? folderBefore : folder);
}

void TestMainWindow::saveNameLength_data() {
    QTest::addColumn<int>("probeLength");
    QTest::addColumn<bool>("saved");
    // As for loads: a probe path of 259 characters saves, 260 does not.
    QTest::newRow("259") << 259 << true;
    QTest::newRow("260") << 260 << false;
}

void TestMainWindow::saveNameLength() {
    QFETCH(int, probeLength);
    QFETCH(bool, saved);
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Long"));
    const QString chosen = InDir(NameForProbeLength(probeLength, ".xmp"));
    FileDialog::setNextFileName(chosen);
    {
        // The watch lives only for the save, so it is gone before CopyToCart makes its own.
        GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); }, saved ? 10000 : 300);
        window.OnSaveCart();
    }

    QCOMPARE(QFileInfo::exists(chosen), saved);
    QCOMPARE(ShownTexts(), saved ? QStringList{} : QStringList{Messages::kSaveNameTooLong});
    QCOMPARE(window.CurrentPresetPath(), saved ? chosen : QString());
    QCOMPARE(CopyToCart(window), int(saved));
}

void TestMainWindow::saveTooLarge() {
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Big"));
    // Far more creators than a preset can carry.
    const int kind = FieldId::kImageCreators;
    // Entries use the first member of the creators structure, so the list must have one.
    const QVector<int> members = Catalogue::MemberIndexes(kind);
    QVERIFY(!members.isEmpty());
    EntryList entries;
    // 400 entries of 200 characters are 80,000 characters of one member, far above 52 KB once
    // written.
    for (int i = 0; i < 400; ++i) entries.append(StructuredEntry{{members.first(), QString(200, QLatin1Char('c'))}});
    // Set straight into the form's entries, bypassing typing.
    window.Form()->Entries(kind) = entries;

    FileDialog::setNextFileName(InDir("Big.xmp"));
    window.OnSaveCart();
    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& shown = MessageBox::shown().first();
    QCOMPARE(shown.icon, MessageBox::Icon::Error);
    // The message template carries %zu for the size; the part before it is the fixed start of the
    // shown text.
    const QString prefix = Messages::kSaveTooLarge.left(Messages::kSaveTooLarge.indexOf(QLatin1String("%zu")));
    QVERIFY2(shown.text.startsWith(prefix), qPrintable(shown.text));
    // The number between that start and the last two characters is the size in kilobytes, which
    // must exceed 52.
    const int kilobytes = shown.text.mid(prefix.size()).chopped(2).toInt();
    QVERIFY2(kilobytes > 52, qPrintable(shown.text));
    QVERIFY(!QFileInfo::exists(InDir("Big.xmp")));
    QVERIFY(window.CurrentPresetPath().isEmpty());
    QVERIFY(window.UnsavedChanges());
}

void TestMainWindow::saveStopsWhenChecksFail() {
    IPTCMainDialog window(QString(), kTallScreen);
    // As a loaded file can bring it: typing would not let the character in.
    PresetRecord record;
    // A Preset Name holding a non-ASCII character.
    record.SetText(kPresetNameId, QString::fromUtf8("Caf\xC3\xA9"));
    window.Form()->FromRecord(record);
    FileDialog::setNextFileName(InDir("Checked.xmp"));
    window.OnSaveCart();
    // Processing events lets any deferred dialog or message appear before the checks.
    QApplication::processEvents();
    // The check shows its own message; no file dialog opens and nothing is written.
    QVERIFY(FileDialog::requests().isEmpty());
    QCOMPARE(MessageBox::shown().size(), 1);
    QVERIFY(MessageBox::shown().first().text.startsWith(Messages::kUnableToSave));
    QVERIFY(!QFileInfo::exists(InDir("Checked.xmp")));
}

void TestMainWindow::cartWindowAfterSave() {
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Cart"));
    FileDialog::setNextFileName(InDir("Cart.xmp"));
    // Cancelling the cart window still counts as having seen the cart.
    GuiTest::ModalWatch cartWindow([](QWidget* modal) {
        auto* cart = qobject_cast<IPTCExportFileCartDialog*>(modal);
        QVERIFY(cart);
        // After Save the cart window is in its editing mode, not export mode.
        QVERIFY(!cart->IsExportMode());
        // Row 2 is chosen and the window cancelled; the window still records row 2.
        CloseCartWindow(modal, 2);
    });
    window.OnSaveCart();
    QVERIFY(cartWindow.ran());
    QCOMPARE(window.LastCartRow(), 2);
    QVERIFY(!window.UnsavedChanges());
    QVERIFY(Button(&window, 1013)->isEnabled());
    QVERIFY(!Button(&window, 1008)->isEnabled());
    // Cancelling copied nothing: slot 3, at row 2, is still empty.
    QVERIFY(CartStore::ListSlots().entries.at(2).fileName.isEmpty());

    // Cart opens the window again with the preset saved last, at the first empty slot since no slot
    // holds it yet.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    GuiTest::ModalWatch again([](QWidget* modal) {
        auto* list = FindControlAs<QAbstractItemView>(modal, IPTCExportFileCartDialog::kIdList);
        QVERIFY(list);
        // Copy to Cart and OK then put the saved file into slot 1.
        QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdCopyToCart));
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdOk));
    });
    QVERIFY(GuiTest::ClickControl(&window, 1013));
    QTRY_VERIFY(again.ran());
    QCOMPARE(CartStore::ListSlots().entries.at(0).fileName, QStringLiteral("Cart.xmp"));
}

// Before anything was saved the cart can be looked at and emptied; only Copy to Cart waits for a save.
void TestMainWindow::cartOpensBeforeAnySave() {
    // Slot 3 holds a file from before, so there is something to remove.
    WriteFile(CartStore::SlotFolderPath(3) + QStringLiteral("/old.xmp"), MinimalPreset("old"));
    IPTCMainDialog window(QString(), kTallScreen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(Button(&window, IPTCMainDialog::kCartId)->isEnabled());
    bool copyEnabled = true;
    QString copyTip;
    // Starts non-empty so the test can tell the label was read and found empty.
    QString presetName = QStringLiteral("?");
    GuiTest::ModalWatch cartWindow([&](QWidget* modal) {
        auto* list = FindControlAs<QAbstractItemView>(modal, IPTCExportFileCartDialog::kIdList);
        QVERIFY(list);
        // Row 2 is slot 3, the filled one; Remove must be available for it.
        QVERIFY(GuiTest::ClickRow(list, 2));
        QPushButton* copy = Button(modal, IPTCExportFileCartDialog::kIdCopyToCart);
        copyEnabled = copy->isEnabled();
        copyTip = copy->toolTip();
        presetName = FindControlAs<QLabel>(modal, IPTCExportFileCartDialog::kIdPresetName)->text();
        QVERIFY(Button(modal, IPTCExportFileCartDialog::kIdRemove)->isEnabled());
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdRemove));
        QVERIFY(GuiTest::ClickControl(modal, IPTCExportFileCartDialog::kIdOk));
    });
    QVERIFY(GuiTest::ClickControl(&window, IPTCMainDialog::kCartId));
    QTRY_VERIFY(cartWindow.ran());
    QVERIFY(!copyEnabled);
    QCOMPARE(copyTip, QStringLiteral("Save the preset first to copy it to the cart."));
    QCOMPARE(presetName, QString());
    // The removal went through OK: slot 3 is empty.
    QVERIFY(CartStore::ListSlots().entries.at(2).fileName.isEmpty());
    // Looking at the cart saves nothing: the form is as it was.
    QVERIFY(!window.UnsavedChanges());
    QVERIFY(Button(&window, 1008)->isEnabled());
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestMainWindow::cartPreselectsTheSlotOfThePreset_data() {
    QTest::addColumn<QStringList>("cart");  // file names of slots 1, 2, ...; "" for an empty slot
    QTest::addColumn<int>("row");
    QStringList full;
    // A cart with every slot holding another name.
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) full << QStringLiteral("other%1.xmp").arg(slot);
    QStringList fullWithMine = full;
    fullWithMine.last() = QStringLiteral("Mine.xmp");
    QTest::newRow("empty cart") << QStringList{} << 0;
    QTest::newRow("first slots taken") << QStringList{"a.xmp", "b.xmp"} << 2;
    // Slot 2 is empty, so row 1 is chosen though slot 3 is taken.
    QTest::newRow("a gap before the last taken") << QStringList{"a.xmp", "", "c.xmp"} << 1;
    QTest::newRow("a slot holds the name") << QStringList{"a.xmp", "", "", "", "Mine.xmp"} << 4;
    // Names compare with case: "mine.xmp" in slot 1 does not count, and row 1, the first empty
    // slot, is chosen.
    QTest::newRow("the name in another case is another file") << QStringList{"mine.xmp"} << 1;
    // No slot free and none holding the name: row 0.
    QTest::newRow("full cart") << full << 0;
    QTest::newRow("full cart, the name last") << fullWithMine << 19;
}

// A saved preset opens the cart at the slot that holds its name, else at the first empty slot, else
// at slot 1, whether the cart comes after Save or from Cart, and whichever row was chosen last.
void TestMainWindow::cartPreselectsTheSlotOfThePreset() {
    QFETCH(QStringList, cart);
    QFETCH(int, row);
    // Empty strings leave their slot empty; only non-empty names are written.
    for (int slot = 1; slot <= cart.size(); ++slot) {
        if (!cart.at(slot - 1).isEmpty())
            WriteFile(CartStore::SlotFolderPath(slot) + QLatin1Char('/') + cart.at(slot - 1), MinimalPreset("s"));
    }
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Mine"));
    FileDialog::setNextFileName(InDir("Mine.xmp"));
    QList<int> selected;
    const auto readSelection = [&](QWidget* modal) {
        auto* list = FindControlAs<QAbstractItemView>(modal, IPTCExportFileCartDialog::kIdList);
        // -1 records a missing list or a selection of other than exactly one row.
        const QModelIndexList rows = list ? list->selectionModel()->selectedRows() : QModelIndexList{};
        selected << (rows.size() == 1 ? rows.first().row() : -1);
        // The next opening must not simply repeat the row chosen here.
        CloseCartWindow(modal, row == 7 ? 8 : 7);
    };
    {
        // Each watch is scoped, so the second is made only after the first is gone.
        GuiTest::ModalWatch afterSave(readSelection);
        window.OnSaveCart();
        QVERIFY(afterSave.ran());
    }
    {
        GuiTest::ModalWatch fromCart(readSelection);
        window.OnCart();
        QVERIFY(fromCart.ran());
    }
    // Both openings pick the same row.
    QCOMPARE(selected, (QList<int>{row, row}));
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestMainWindow::saveNameRule_data() {
    QTest::addColumn<QString>("presetName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << "Wedding"
                           << "Wedding.xmp";
    // Each of the nine reserved characters becomes an underscore.
    QTest::newRow("every reserved character") << "a/b\\c:d*e?f\"g<h>i|j"
                                              << "a_b_c_d_e_f_g_h_i_j.xmp";
    // Tab, newline and DEL are control characters; each becomes an underscore.
    QTest::newRow("control characters") << QStringLiteral("tab\there\nnew\x7f") << "tab_here_new_.xmp";
    QTest::newRow("spaces trimmed") << "  Studio 2  "
                                    << "Studio 2.xmp";
    QTest::newRow("dots and accents stay")
        << QString::fromUtf8("Caf\xC3\xA9 v1.2") << QString::fromUtf8("Caf\xC3\xA9 v1.2.xmp");
    // Replaced characters are kept as underscores, not dropped: two colons give two.
    QTest::newRow("only reserved characters") << "::"
                                              << "__.xmp";
    // A name that trims to nothing proposes no file name at all, not ".xmp".
    QTest::newRow("only spaces") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestMainWindow::saveNameRule() {
    QFETCH(QString, presetName);
    QTEST(SaveSuggestion::FileNameFor(presetName), "fileName");
}

// Save proposes the Preset Name as the file name, in the folder the dialogs start in; without a
// Preset Name it proposes nothing.
void TestMainWindow::saveProposesThePresetName() {
    IPTCMainDialog window(QString(), kTallScreen);
    // With an empty Preset Name the dialog opens with no proposed name.
    window.OnSaveCart();
    QCOMPARE(FileDialog::requests().size(), 1);
    QCOMPARE(FileDialog::requests().last().fileName, QString());

    // Blanks trimmed, '&' kept, ':' and '/' replaced: "Ann & Ben_ 5_6.xmp".
    TypeInto(window, kPresetNameId, QStringLiteral(" Ann & Ben: 5/6 "));
    window.OnSaveCart();
    QCOMPARE(FileDialog::requests().size(), 2);
    const FileDialog::Request& request = FileDialog::requests().last();
    QCOMPARE(request.mode, FileDialog::Mode::Save);
    QCOMPARE(request.fileName, QStringLiteral("Ann & Ben_ 5_6.xmp"));
    QCOMPARE(request.folder, window.DefaultFolder());
    QCOMPARE(request.folder, QDir::homePath());
}

// The dialogs start where the last Open or Save succeeded, in this run and the next; a folder that
// is gone since gives way to the documents folder, or the home folder without one.
void TestMainWindow::dialogsStartInTheLastFolder() {
    // The first standard documents location lies in the scope's home and does not exist yet.
    const QString documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
    QVERIFY(documents.startsWith(QDir::homePath()));
    QVERIFY(!QFileInfo::exists(documents));
    // A fresh window per call, so the folder comes from what was remembered, not from one window's
    // state.
    const auto startFolder = [] {
        IPTCMainDialog window(QString(), kTallScreen);
        window.OnOpen();
        return FileDialog::requests().last().folder;
    };
    // No documents folder yet: the home folder.
    QCOMPARE(startFolder(), QDir::homePath());
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(startFolder(), documents);

    // A save remembers its folder.
    const QString saved = InDir(QStringLiteral("saved"));
    QVERIFY(QDir().mkpath(saved));
    {
        IPTCMainDialog window(QString(), kTallScreen);
        TypeInto(window, kPresetNameId, QStringLiteral("Kept"));
        FileDialog::setNextFileName(saved + QStringLiteral("/Kept.xmp"));
        GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); });
        window.OnSaveCart();
        QVERIFY(cartWindow.ran());
    }
    QCOMPARE(startFolder(), saved);

    // So does an open; one that fails does not.
    const QString opened = InDir(QStringLiteral("opened"));
    QVERIFY(QDir().mkpath(opened));
    QVERIFY(WritePreset(opened + QStringLiteral("/Opened.xmp"), "Opened"));
    {
        IPTCMainDialog window(QString(), kTallScreen);
        FileDialog::setNextFileName(opened + QStringLiteral("/Opened.xmp"));
        window.OnOpen();
        FileDialog::setNextFileName(saved + QStringLiteral("/Missing.xmp"));
        window.OnOpen();
        // The failed open after it must not move the remembered folder to "saved".
        QCOMPARE(ShownTexts().size(), 3);  // two confirmations and the read error
    }
    QCOMPARE(startFolder(), opened);

    // Once the opened folder is gone the start falls back to documents, which now exists.
    QVERIFY(QDir(opened).removeRecursively());
    QCOMPARE(startFolder(), documents);
}

// ---- Export ----

void TestMainWindow::exportHandsOverTheWindowState_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<MessageBox::Answer>("answer");  // to the unsaved-edits question
    QTest::addColumn<bool>("cartShown");
    // None queues nothing, since no question is expected.
    QTest::newRow("nothing unsaved") << false << MessageBox::Answer::None << true;
    QTest::newRow("unsaved, go on") << true << MessageBox::Answer::Yes << true;
    // No at the unsaved-edits question stops before the cart window.
    QTest::newRow("unsaved, stop") << true << MessageBox::Answer::No << false;
}

void TestMainWindow::exportHandsOverTheWindowState() {
    QFETCH(bool, edited);
    QFETCH(MessageBox::Answer, answer);
    QFETCH(bool, cartShown);
    auto window = LoadedWindow();
    QVERIFY(window);
    if (edited) TypeInto(*window, kHeadlineId, QStringLiteral(" edited"));
    if (answer != MessageBox::Answer::None) MessageBox::setNextAnswer(answer);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // ExportMode is read while the cart window is shown, to see it holds only during export.
    bool exportModeWhileShown = false;
    IPTCMainDialog* main = window.get();
    {
        // The watch waits long when the cart window is expected and briefly when it is not.
        GuiTest::ModalWatch cartWindow(
            [&](QWidget* modal) {
                auto* cart = qobject_cast<IPTCExportFileCartDialog*>(modal);
                QVERIFY(cart);
                QVERIFY(cart->IsExportMode());
                exportModeWhileShown = main->ExportMode();
                // Row 4 chosen during export becomes the row the window remembers.
                CloseCartWindow(modal, 4);
            },
            cartShown ? 10000 : 300);
        QVERIFY(GuiTest::ClickControl(window.get(), 1010));
        QTRY_COMPARE(cartWindow.ran(), cartShown);
    }

    // The selection made during an export is the one the next cart window starts at; nothing else
    // of the editing state changes.
    QCOMPARE(exportModeWhileShown, cartShown);
    QVERIFY(!window->ExportMode());
    QCOMPARE(window->LastCartRow(), cartShown ? 4 : 0);
    QCOMPARE(window->UnsavedChanges(), edited);
    // Unsaved edits still keep Copy to Cart closed after the export.
    QCOMPARE(CopyToCart(*window), int(!edited));
    QCOMPARE(window->CurrentPresetPath(), InDir("A.xmp"));
}

void TestMainWindow::exportOffersTheDrivesTheWindowWasGiven() {
    QTemporaryDir card;
    QVERIFY(card.isValid());
    // Drive roots end with a separator.
    const QString root = card.path() + QLatin1Char('/');
    FakeDrives drives;
    // The temporary folder is the only drive, under a scripted volume label.
    drives.Add(root, QStringLiteral("EOS_DIGITAL"));
    // Slot 2 holds the one preset to export.
    WriteFile(CartStore::SlotFolderPath(2) + QStringLiteral("/two.xmp"), MinimalPreset("two"));

    // The fourth argument hands the window its drives; the third stays null.
    IPTCMainDialog window(QString(), kTallScreen, nullptr, &drives);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStringList offered;
    std::unique_ptr<GuiTest::ModalWatch> driveWindow;
    GuiTest::ModalWatch cartWindow([&](QWidget* cart) {
        // The drive window opens from inside the cart window's OK, so its watch is made within the
        // first callback, before that click.
        driveWindow = std::make_unique<GuiTest::ModalWatch>([&](QWidget* drivesShown) {
            auto* list = FindControlAs<QComboBox>(drivesShown, IPTCExportDialog::kDriveListId);
            for (int i = 0; list && i < list->count(); ++i) offered << list->itemText(i);
            // Only the scripted card is ever written to; drives of the machine running the test are not.
            const bool scripted = list && list->currentData().toString() == root;
            GuiTest::ClickControl(drivesShown,
                                  scripted ? IPTCExportDialog::kExportButtonId : IPTCExportDialog::kCancelId);
        });
        // OK in the cart window starts the export and the drive window.
        GuiTest::ClickControl(cart, IPTCExportFileCartDialog::kIdOk);
    });
    QVERIFY(GuiTest::ClickControl(&window, 1010));

    QVERIFY(cartWindow.ran());
    QVERIFY(driveWindow && driveWindow->ran());
    QCOMPARE(offered, QStringList{QStringLiteral("EOS_DIGITAL")});
    QCOMPARE(ShownTexts(), QStringList{Messages::kExportCompleted});
    // The card gets slot 2's preset as IPTC_002.xmp in its camera folder.
    QCOMPARE(QDir(CardExport::CameraFolderOf(root)).entryList(QDir::Files),
             QStringList{QStringLiteral("IPTC_002.xmp")});
}

// ---- Clear ----

void TestMainWindow::clear_data() {
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::newRow("OK") << MessageBox::Answer::Ok;
    QTest::newRow("Cancel") << MessageBox::Answer::Cancel;
}

void TestMainWindow::clear() {
    QFETCH(MessageBox::Answer, answer);
    auto window = LoadedWindow();
    QVERIFY(window);
    const QString loaded = window->CurrentPresetPath();
    MessageBox::setNextAnswer(answer);
    QVERIFY(GuiTest::ClickControl(window.get(), 1011));

    QCOMPARE(MessageBox::shown().size(), 1);
    const MessageBox::Shown& question = MessageBox::shown().first();
    QCOMPARE(question.text, Messages::kClearConfirm);
    QCOMPARE(question.icon, MessageBox::Icon::Information);
    QCOMPARE(question.buttons, MessageBox::Buttons::OkCancel);
    // Cancel is the default, so Enter on the question keeps the form.
    QCOMPARE(question.defaultButton, MessageBox::Answer::Cancel);

    const bool cleared = answer == MessageBox::Answer::Ok;
    QCOMPARE(Headline(*window), cleared ? QString() : QStringLiteral("Loaded"));
    QCOMPARE(window->UnsavedChanges(), cleared);
    QCOMPARE(CopyToCart(*window), int(!cleared));
    // Cleared, the title falls back to the caption; otherwise it still names A.xmp.
    QCOMPARE(window->windowTitle(), cleared ? QStringLiteral("Captoria") : QStringLiteral("A.xmp - Captoria"));
    // The preset path stays: the cart still receives the file last loaded.
    QCOMPARE(window->CurrentPresetPath(), loaded);
}

// ---- Closing ----

void TestMainWindow::close_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<MessageBox::Answer>("answer");
    QTest::addColumn<bool>("closes");
    // Nothing queued: an unedited window closes without a question.
    QTest::newRow("nothing to lose") << false << MessageBox::Answer::None << true;
    QTest::newRow("unsaved, No") << true << MessageBox::Answer::No << false;
    QTest::newRow("unsaved, Yes") << true << MessageBox::Answer::Yes << true;
}

void TestMainWindow::close() {
    QFETCH(bool, edited);
    QFETCH(MessageBox::Answer, answer);
    QFETCH(bool, closes);
    IPTCMainDialog window(QString(), kTallScreen);
    if (edited) TypeInto(window, kHeadlineId, QStringLiteral("Unsaved"));
    if (answer != MessageBox::Answer::None) MessageBox::setNextAnswer(answer);

    bool stillOpen = false;
    QString headline;
    // RunModal runs the window modally and calls the lambda meanwhile; close() is tried once, and
    // visibility afterwards shows whether it closed.
    const GuiTest::ModalRun run = GuiTest::RunModal(window, [&](QDialog& dialog) {
        dialog.close();
        stillOpen = dialog.isVisible();
        headline = Headline(window);
        // Yes is queued for the next question so the run can still end.
        if (stillOpen) MessageBox::setNextAnswer(MessageBox::Answer::Yes);
    });
    QVERIFY(run.interacted);
    QCOMPARE(stillOpen, !closes);
    // Closing rejects the dialog.
    QCOMPARE(run.result, int(QDialog::Rejected));
    // The form was read while the window was open, showing the edits were still there when the
    // question came.
    QCOMPARE(headline, edited ? QStringLiteral("Unsaved") : QString());
    if (edited) {
        const MessageBox::Shown& question = MessageBox::shown().first();
        QCOMPARE(question.text, Messages::kExitConfirm);
        QCOMPARE(question.icon, MessageBox::Icon::Warning);
        QCOMPARE(question.buttons, MessageBox::Buttons::YesNo);
        // Enter keeps the window and the edits: No is the default.
        QCOMPARE(question.defaultButton, MessageBox::Answer::No);
    } else {
        QVERIFY(MessageBox::shown().isEmpty());
    }
}

void TestMainWindow::escapeDoesNothing() {
    IPTCMainDialog window(QString(), kTallScreen);
    TypeInto(window, kHeadlineId, QStringLiteral("Kept"));
    const GuiTest::ModalRun run = GuiTest::RunModal(window, [&](QDialog& dialog) {
        // Escape on the window and again in a field: neither closes nor asks.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(FindControl(window.Form(), kHeadlineId), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
        // Queued for the close question that ending the run may raise, since the form holds
        // unsaved text.
        MessageBox::setNextAnswer(MessageBox::Answer::Yes);
    });
    // leftOpen says the window was still open when the lambda finished.
    QVERIFY(run.leftOpen);
    QCOMPARE(Headline(window), QStringLiteral("Kept"));
}

// ---- A file dropped on the form ----

void TestMainWindow::droppedFile() {
    QVERIFY(WritePreset(InDir("Dropped.xmp"), "Dropped"));
    QVERIFY(WritePreset(InDir("Other.xmp"), "Other"));
    IPTCMainDialog window(QString(), kTallScreen);

    QMimeData data;
    // Two files in one drop; only the first is loaded.
    data.setUrls({QUrl::fromLocalFile(InDir("Dropped.xmp")), QUrl::fromLocalFile(InDir("Other.xmp"))});
    // The drag enters the form first, which makes it the drop's target, as with a real drag.
    const QPoint where = window.Form()->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form(), &enter);
    // The form accepts the drag of local files.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Form(), &drop);

    // Handled before the drop returns: the first file is confirmed and loaded, and the window's
    // state follows.
    QCOMPARE(ShownTexts(), QStringList{Messages::kLoadConfirm});
    QCOMPARE(Headline(window), QStringLiteral("Dropped"));
    QCOMPARE(window.CurrentPresetPath(), InDir("Dropped.xmp"));
    QCOMPARE(CopyToCart(window), 1);
}

// ---- Keyboard, screen reader and window comfort ----

void TestMainWindow::accessibleTree() {
    // Every control that takes input is named for assistive technology, down the whole window.
    IPTCMainDialog window(QString(), kTallScreen);
    QStringList unnamed;
    int controls = 0;
    int headings = 0;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        // Stops below depth 12 instead of recursing without limit.
        if (depth > 12) return;
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child) continue;
            switch (child->role()) {
                case QAccessible::EditableText:
                case QAccessible::ComboBox:
                case QAccessible::Button:
                case QAccessible::CheckBox:
                    ++controls;
                    // Unnamed controls are listed by role and hex control id for the failure
                    // message.
                    if (child->text(QAccessible::Name).isEmpty())
                        unnamed << QStringLiteral("%1 %2").arg(child->role()).arg(ControlId(child->object()), 0, 16);
                    break;
                case QAccessible::Heading:
                    ++headings;
                    break;
                default:
                    break;
            }
            // Below a text field or a choice list are Qt's own parts (scroll bars, the drop-down).
            if (child->role() != QAccessible::EditableText && child->role() != QAccessible::ComboBox)
                walk(child, depth + 1);
        }
    };
    walk(QAccessible::queryAccessibleInterface(&window), 0);
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // More than 70 controls shows the walk reached into the form, not just the buttons; the
    // headings are counted too and must be exactly ten.
    QVERIFY(controls > 70);
    QCOMPARE(headings, 10);
}

void TestMainWindow::keyboardFirst() {
    IPTCMainDialog window(QString(), kTallScreen);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* name = FindControl(window.Form(), kPresetNameId);
    // The Preset Name field has focus as soon as the window is active.
    QCOMPARE(QApplication::focusWidget(), name);

    // The Tab cycle runs through the form and on to the window's buttons, then back into the form.
    QStringList buttons;
    // At most 200 presses, so a cycle that never returns to Preset Name ends instead of looping.
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (focus == name) break;
        // Direct children of the window are the strip's buttons; form fields have other parents.
        if (focus->parentWidget() == &window) buttons << qobject_cast<QPushButton*>(focus)->text();
    }
    QCOMPARE(QApplication::focusWidget(), name);
    // Updates is absent from the cycle because it is hidden.
    QCOMPARE(buttons, (QStringList{QStringLiteral("Clear"), QStringLiteral("Open"), QStringLiteral("Cart"),
                                   QStringLiteral("Save/Cart"), QStringLiteral("Export")}));
    // Backtab from the first field wraps to the last button.
    QTest::keyClick(name, Qt::Key_Backtab);
    QCOMPARE(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(), QStringLiteral("Export"));

    // Ctrl+O opens, Ctrl+S saves, Ctrl+Q closes after the close question.
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("Keys"));
    QTest::keyClick(name, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(FileDialog::requests().size(), 1);
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(FileDialog::requests().size(), 2);
    QCOMPARE(FileDialog::requests().last().mode, FileDialog::Mode::Save);
    // No at the close question keeps the window open.
    MessageBox::setNextAnswer(MessageBox::Answer::No);
    QTest::keyClick(name, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(ShownTexts(), QStringList{Messages::kExitConfirm});
    QVERIFY(window.isVisible());
}

void TestMainWindow::enterAfterTheCartWindowPressesNothing() {
    // A filled slot, so the cart window has a list to show.
    WriteFile(CartStore::SlotFolderPath(1) + QStringLiteral("/one.xmp"), MinimalPreset("one"));
    auto window = LoadedWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    {
        GuiTest::ModalWatch cartWindow([](QWidget* modal) { CloseCartWindow(modal); });
        QVERIFY(GuiTest::ClickControl(window.get(), IPTCMainDialog::kCartId));
        QVERIFY(cartWindow.ran());
    }
    // No button is left the default after the cart window closes.
    for (QPushButton* button : window->findChildren<QPushButton*>()) QVERIFY(!button->isDefault());
    // Back in a field, Enter starts nothing (an Export made default by the focus would start an export).
    QWidget* headline = FindControl(window->Form(), kHeadlineId);
    headline->setFocus();
    // Any modal that opens is rejected at once; the short wait keeps the test quick.
    GuiTest::ModalWatch anything([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); }, 300);
    QTest::keyClick(headline, Qt::Key_Return);
    QTest::keyClick(headline, Qt::Key_Enter);
    // Waits longer than the watch so a late window would still be seen.
    QTest::qWait(400);
    QVERIFY(!anything.ran());
    QVERIFY(MessageBox::shown().isEmpty());
}

void TestMainWindow::enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("messages");  // what the button's command asks; none: it opens a window
    const QStringList clear{Messages::kClearConfirm};
    QTest::newRow("Return on Clear") << int(IPTCMainDialog::kClearId) << int(Qt::Key_Return) << clear;
    QTest::newRow("Enter on Clear") << int(IPTCMainDialog::kClearId) << int(Qt::Key_Enter) << clear;
    // The form's Edit and Select buttons open a window rather than ask.
    QTest::newRow("Return on the form's Edit")
        << int(FieldId::kCopyrightOwners) << int(Qt::Key_Return) << QStringList();
    QTest::newRow("Enter on the form's Select")
        << int(FieldId::kSelectCountryCode) << int(Qt::Key_Enter) << QStringList();
}

void TestMainWindow::enterPressesTheFocusedButton() {
    QFETCH(int, id);
    QFETCH(int, key);
    QFETCH(QStringList, messages);
    IPTCMainDialog window(QString(), kTallScreen);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* button = qobject_cast<QPushButton*>(FindControl(&window, id));
    QVERIFY(button);
    button->setFocus();
    // Cancel is queued so Clear's question leaves the form as it was.
    MessageBox::setNextAnswer(MessageBox::Answer::Cancel);
    // Any opened window is rejected as soon as the watch sees it.
    GuiTest::ModalWatch opened([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(ShownTexts(), messages);
    // A window opened exactly when no message was expected.
    QCOMPARE(opened.ran(), messages.isEmpty());
}

void TestMainWindow::tallerWindowScrollsLess() {
    IPTCMainDialog window(QString(), kTallScreen);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Height of the form's whole content, fixed while the window grows.
    const int contentHeight = window.Form()->Layout()->height();
    // The band below the form, the same before and after the resize.
    const int band = window.height() - window.Form()->height();
    // Scrolled to the end before the resize.
    window.OnVScroll(IPTCMainDialog::kThumbTrack, window.ScrollBar()->maximum());
    QVERIFY(window.ScrollBar()->value() > 0);

    // 400 pixels taller: the form gains them all and the range falls by 400.
    window.resize(window.width() + 300, window.height() + 400);
    QApplication::processEvents();
    QCOMPARE(window.Form()->height(), window.height() - band);
    QCOMPARE(window.ScrollBar()->height(), window.Form()->height());
    // Content height minus form height plus one page: content 1600, form 900 and a page of 50 give
    // a range of 750 and a maximum of 700.
    QCOMPARE(window.ScrollRange(), contentHeight - window.Form()->height() + IPTCMainDialog::kScrollPage);
    QCOMPARE(window.ScrollBar()->maximum(), qMax(0, window.ScrollRange() - IPTCMainDialog::kScrollPage));
    // Scrolled to the end before, it shows the end now; the content sits where the bar says.
    QCOMPARE(window.ScrollBar()->value(), window.ScrollBar()->maximum());
    // The layout is moved up by exactly the bar's value.
    QCOMPARE(window.Form()->Layout()->y(), -window.ScrollBar()->value());
    // The strip keeps to the band below the form; Export keeps to the right edge.
    auto* exportButton = FindControl(&window, IPTCMainDialog::kExportId);
    QVERIFY(exportButton->y() > window.Form()->height());
    // Export stays within 20 pixels of the right edge after widening.
    QVERIFY(window.width() - (exportButton->x() + exportButton->width()) < 20);

    // Taller than the content: nothing left to scroll.
    window.resize(window.width(), contentHeight + band + 100);
    QApplication::processEvents();
    // Taller than content plus band, the range is under one page, so the maximum clamps at 0.
    QCOMPARE(window.ScrollBar()->maximum(), 0);
    QCOMPARE(window.Form()->Layout()->y(), 0);
}

void TestMainWindow::rememberedPlaceAndSize_data() {
    QTest::addColumn<int>("extraHeight");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<bool>("kept");
    QTest::newRow("taller, kept") << 200 << false << kTallScreen << true;
    QTest::newRow("maximised, kept") << 100 << true << kTallScreen << true;
    // A 500-pixel screen is shorter than the natural window, so the remembered size is dropped and
    // the window is fitted again.
    QTest::newRow("no longer fits: fitted as at first start") << 200 << false << 500 << false;
}

void TestMainWindow::rememberedPlaceAndSize() {
    QFETCH(int, extraHeight);
    QFETCH(bool, maximized);
    QFETCH(int, screenHeight);
    QFETCH(bool, kept);
    QSize natural;
    int band = 0;
    {
        // The first window is resized or maximised, shown and rejected; what it keeps on closing
        // sets up the second.
        IPTCMainDialog first(QString(), kTallScreen);
        natural = first.size();
        band = natural.height() - first.Form()->height();
        first.resize(natural.width(), natural.height() + extraHeight);
        if (maximized) first.setWindowState(Qt::WindowMaximized);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first));
        first.reject();
    }
    // The second window fits the given screen height.
    IPTCMainDialog second(QString(), screenHeight);
    if (kept) {
        QCOMPARE(second.size(), QSize(natural.width(), natural.height() + extraHeight));
        QCOMPARE(second.Form()->height(), second.height() - band);
    } else {
        // Without the remembered size the height is the natural one, or the screen's when shorter.
        QCOMPARE(second.height(), qMin(natural.height(), screenHeight));
    }
    // Maximised comes back only when the remembered size was kept.
    QCOMPARE(bool(second.windowState() & Qt::WindowMaximized), maximized && kept);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
