// The window menu's commands: the About box, Licensing Info and the two web pages, and the notice
// text as the Licensing Info window shows it.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <memory>

#include "BuildSettings.h"
#include "app/AppResources.h"
#include "app/CAboutDlg.h"
#include "app/IPTCLicenseDialog.h"
#include "app/IPTCMainDialog.h"
#include "app/UpdateCheck.h"
#include "support/GuiTestSupport.h"
#include "widgets/ControlLookup.h"
#include "widgets/Shell.h"

namespace {

// Passed as the second constructor argument to every IPTCMainDialog these tests build.
constexpr int kTallScreen = 100000;

// Collects the text of each label in the window that has any, in findChildren order, so a test can
// compare the visible lines as a list.
QStringList LabelTexts(QWidget* window) {
    QStringList texts;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
}

// Matches the action text exactly, including the ampersand mnemonic, and returns the first match
// or nullptr when the window menu has no such entry.
QAction* MenuEntry(IPTCMainDialog& window, const QString& text) {
    for (QAction* action : window.WindowMenu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

}  // namespace

class TestSideWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // These windows never probe the network: the update check gets no address to ask.
        UpdateCheck::SetWindowSettings({{}, QString(), UpdateCheck::kTimeLimitMs});
    }
    // Each test function, and each data row, gets a fresh GuiTest::Scope that cleanup destroys
    // before the next one starts.
    void init() { scope_ = std::make_unique<GuiTest::Scope>(); }
    void cleanup() { scope_.reset(); }

    void menuCommands_data();
    void menuCommands();
    void commandIdsIgnoreTheLowBits_data();
    void commandIdsIgnoreTheLowBits();
    void f1OpensHelp();
    void aboutBox();
    void aboutLinesShowWhole_data();
    void aboutLinesShowWhole();
    void applicationIcon();
    void licensingInfo();
    void noticeResourceForm();
    void missingNoticeLeavesTheBoxEmpty();

private:
    std::unique_ptr<GuiTest::Scope> scope_;
};

// ---- The window menu ----

void TestSideWindows::menuCommands_data() {
    QTest::addColumn<QString>("entry");
    // Empty for the two web-page rows, which open no modal window and expect only the URL in
    // "opened".
    QTest::addColumn<QString>("window");  // class of the modal window it opens, if any
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("About") << "&About Captoria..."
                           << "CAboutDlg" << QStringList{};
    QTest::newRow("Licensing Info") << "&Licensing Info"
                                    << "IPTCLicenseDialog" << QStringList{};
    QTest::newRow("Help") << "&Help" << QString() << QStringList{QString::fromUtf8(BuildSettings::kHelpUrl)};
    QTest::newRow("Software License Agreement")
        << "&Software License Agreement" << QString() << QStringList{QString::fromUtf8(BuildSettings::kLicenseUrl)};
}

void TestSideWindows::menuCommands() {
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QFETCH(QStringList, opened);

    // Each row builds its own main dialog, so the URL list and the menu start from the same state
    // every time.
    IPTCMainDialog main(QString(), kTallScreen);
    QAction* action = MenuEntry(main, entry);
    QVERIFY(action);
    QString shown;
    QWidget* owner = nullptr;
    // The watch must exist before trigger, since a modal exec blocks; the callback records the
    // window's class and parent, then rejects it so trigger can return.
    GuiTest::ModalWatch watch([&](QWidget* modal) {
        shown = QString::fromLatin1(modal->metaObject()->className());
        owner = modal->parentWidget();
        static_cast<QDialog*>(modal)->reject();
    });
    action->trigger();
    // Only the dialog rows check the modal: QTRY_VERIFY polls until the callback ran, and the
    // owner must be the main dialog itself.
    if (!window.isEmpty()) {
        QTRY_VERIFY(watch.ran());
        QCOMPARE(shown, window);
        QCOMPARE(owner, &main);
    }
    // For the dialog rows the expected list is empty, so opening About or Licensing Info must open
    // no URL.
    QCOMPARE(Shell::openedUrls(), opened);
}

void TestSideWindows::commandIdsIgnoreTheLowBits_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("opened");
    const QString help = QString::fromUtf8(BuildSettings::kHelpUrl);
    const QString agreement = QString::fromUtf8(BuildSettings::kLicenseUrl);
    QTest::newRow("48") << 48 << QStringList{help};
    // 63 is 48 with its low four bits all set and must still reach Help, as 66 (64 plus 2) still
    // reaches the agreement page.
    QTest::newRow("48 + 15") << 63 << QStringList{help};
    QTest::newRow("64 + 2") << 66 << QStringList{agreement};
    // 80 differs from 48 and 64 above the low four bits, so like 0 it must open nothing.
    QTest::newRow("another command") << 80 << QStringList{};
    QTest::newRow("0") << 0 << QStringList{};
}

void TestSideWindows::commandIdsIgnoreTheLowBits() {
    QFETCH(int, id);
    QFETCH(QStringList, opened);
    IPTCMainDialog main(QString(), kTallScreen);
    main.OnSysCommand(id);
    QCOMPARE(Shell::openedUrls(), opened);
}

void TestSideWindows::f1OpensHelp() {
    IPTCMainDialog main(QString(), kTallScreen);
    // The window must be shown and active before the key press, or the F1 shortcut has no active
    // window to fire in.
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keyClick(&main, Qt::Key_F1);
    QCOMPARE(Shell::openedUrls(), QStringList{QString::fromUtf8(BuildSettings::kHelpUrl)});
}

// ---- About ----

void TestSideWindows::aboutBox() {
    // The product version must be four dotted fields with the last two of fixed width, for example
    // 1.2.03.12345; 1.2.3.12345 would fail.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d\\d\\.\\d\\d\\d\\d\\d$"))
                .match(QString::fromUtf8(BuildSettings::kProductVersion))
                .hasMatch());
    QCOMPARE(CAboutDlg::VersionText(), QStringLiteral("Captoria Ver. ") + BuildSettings::kProductVersion);

    CAboutDlg about;
    QCOMPARE(about.windowTitle(), QStringLiteral("Captoria"));
    QCOMPARE(LabelTexts(&about), (QStringList{CAboutDlg::VersionText(), CAboutDlg::kCopyright}));
    QVERIFY(CAboutDlg::kCopyright.startsWith(QStringLiteral("Copyright")));
    // Exactly one label may carry a pixmap, the icon; the text labels were checked as a list
    // above.
    int icons = 0;
    for (QLabel* label : about.findChildren<QLabel*>()) icons += label->pixmap().isNull() ? 0 : 1;
    QCOMPARE(icons, 1);
    auto* ok = FindControlAs<QPushButton>(&about, CAboutDlg::kOkId);
    QVERIFY(ok);
    QVERIFY(ok->isDefault());

    // The same dialog object is run twice, so it must reopen after being accepted. OK has to
    // accept it and Escape has to reject it.
    const GuiTest::ModalRun byOk =
        GuiTest::RunModal(about, [](QDialog& dialog) { QVERIFY(GuiTest::ClickControl(&dialog, CAboutDlg::kOkId)); });
    QVERIFY(byOk.interacted && !byOk.leftOpen);
    QCOMPARE(byOk.result, int(QDialog::Accepted));
    const GuiTest::ModalRun byEscape =
        GuiTest::RunModal(about, [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QVERIFY(byEscape.interacted && !byEscape.leftOpen);
    QCOMPARE(byEscape.result, int(QDialog::Rejected));
}

// At 96 and at 144 dots per inch (the same font half as large again) every line of the box shows
// whole inside the box, and OK stays in its middle.
void TestSideWindows::aboutLinesShowWhole_data() {
    QTest::addColumn<double>("scale");
    QTest::newRow("96 dpi") << 1.0;
    QTest::newRow("144 dpi") << 1.5;
}

void TestSideWindows::aboutLinesShowWhole() {
    QFETCH(double, scale);
    const QFont original = QApplication::font();
    QFont font = original;
    // A font set in pixels has a point size of -1, so it is scaled by pixels instead: a 9 pt font
    // becomes 13.5 pt at 1.5, a 12 px font becomes 18 px.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(qRound(font.pixelSize() * scale));
    QApplication::setFont(font);
    // The guard restores the application font even when a failed QVERIFY returns early, so the
    // other tests keep the default size.
    const auto restore = qScopeGuard([&] { QApplication::setFont(original); });

    CAboutDlg about;
    QStringList shown;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;
        shown << label->text();
        const QFontMetrics metrics(label->font());
        // Each line's text must fit the label's width without clipping; the failure message names
        // the line.
        QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(), qPrintable(label->text()));
        QVERIFY(metrics.height() <= label->contentsRect().height());
        // The label must lie wholly inside the dialog, in the dialog's own coordinates.
        QVERIFY(QRect(QPoint(0, 0), about.size()).contains(label->geometry()));
    }
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.contains(CAboutDlg::kCopyright));
    auto* ok = FindControlAs<QPushButton>(&about, CAboutDlg::kOkId);
    // One pixel of slack allows for rounding: in a 301-pixel dialog, width / 2 is 150 while the
    // button may centre on 150 or 151.
    QVERIFY(qAbs(ok->geometry().center().x() - about.width() / 2) <= 1);
}

// The icon is made without reading its images; asked for them, it gives both sizes from the
// resources.
void TestSideWindows::applicationIcon() {
    const QIcon icon = AppResources::ApplicationIcon();
    QVERIFY(!icon.isNull());
    // The icon must declare both sizes without having drawn them; the loop below then renders each
    // one.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(256, 256)}));
    for (const int side : {48, 256}) {
        // Both sides are converted to ARGB32 so the comparison checks pixels, not how each image
        // happens to be stored.
        const QImage drawn = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage file = QPixmap(QStringLiteral(":/icons/captoria-%1.png").arg(side))
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!file.isNull());
        QCOMPARE(drawn, file);
    }
}

// ---- Licensing Info ----

void TestSideWindows::licensingInfo() {
    IPTCLicenseDialog notices;
    QCOMPARE(notices.windowTitle(), QStringLiteral("Captoria"));
    QVERIFY(LabelTexts(&notices).contains(QStringLiteral("Licensing Info")));
    auto* text = FindControlAs<QPlainTextEdit>(&notices, IPTCLicenseDialog::kTextId);
    QVERIFY(text);
    QCOMPARE(text, notices.TextBox());
    QVERIFY(text->isReadOnly());
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);

    // The byte-order mark stays, invisible, before the first line; CR LF shows as line breaks.
    const QTextDocument* document = text->document();
    // The first block keeps U+FEFF ahead of the first library name.
    QCOMPARE(document->firstBlock().text(), QStringLiteral("\uFEFF- XMPToolkitSDK"));
    QVERIFY(document->blockCount() > 100);
    QVERIFY(!text->toPlainText().contains(QLatin1Char('\r')));
    // The box shows the notice text exactly, except that each CR LF becomes a single line break.
    QCOMPARE(text->toPlainText(),
             IPTCLicenseDialog::NoticeText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // Clicking OK has to close the dialog; the result code is not checked here.
    const GuiTest::ModalRun run = GuiTest::RunModal(
        notices, [](QDialog& dialog) { QVERIFY(GuiTest::ClickControl(&dialog, IPTCLicenseDialog::kOkId)); });
    QVERIFY(run.interacted && !run.leftOpen);
}

void TestSideWindows::noticeResourceForm() {
    QFile resource(IPTCLicenseDialog::kNoticeResource);
    QVERIFY(resource.open(QIODevice::ReadOnly));
    const QByteArray bytes = resource.readAll();
    // The resource starts with the UTF-8 byte-order mark and then the first library line.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF- XMPToolkitSDK\r\n"));
    // Equal counts mean each LF follows a CR; the next check means each CR precedes an LF, so only
    // CR LF breaks occur.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
    QVERIFY(bytes.endsWith("\r\n"));

    // Each library: a line "- Name", then its own notice before the next name.
    const QStringList lines = IPTCLicenseDialog::NoticeText().mid(1).split(QStringLiteral("\r\n"));
    QStringList names;
    int noticeLines = 0;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("- "))) {
            // When a new name begins, the library before it must have had at least one non-blank
            // line.
            if (!names.isEmpty()) QVERIFY2(noticeLines > 0, qPrintable(names.last()));
            names << line.mid(2);
            noticeLines = 0;
        } else if (!line.trimmed().isEmpty()) {
            ++noticeLines;
        }
    }
    // The same rule for the last library, which no following name checks.
    QVERIFY(noticeLines > 0);
    QCOMPARE(names.mid(0, 3), (QStringList{"XMPToolkitSDK", "expat", "zlib"}));
    // The set drops duplicate names, so equal sizes mean each library is listed once.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
}

void TestSideWindows::missingNoticeLeavesTheBoxEmpty() {
    // The overload taking a path has to give empty text for this path rather than fail, so the box
    // would show nothing.
    QVERIFY(IPTCLicenseDialog::NoticeText(QStringLiteral(":/notices/none.txt")).isEmpty());
}

QTEST_MAIN(TestSideWindows)
#include "tst_sidewindows.moc"
