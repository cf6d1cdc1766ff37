// The update check against a real HTTP server on the loopback interface: which answers announce a
// newer version, where the address comes from, the time limit, and the main window's Updates button.
#include <QHostAddress>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/IPTCMainDialog.h"
#include "app/UpdateCheck.h"
#include "support/CapturedStandardError.h"
#include "support/GuiTestSupport.h"
#include "support/TestFiles.h"
#include "widgets/ControlLookup.h"
#include "widgets/Shell.h"

namespace {

constexpr int kTallScreen = 100000;
// Long enough never to end a probe that the server answers; the cases of the limit set their own.
constexpr int kNoLimit = 600000;
constexpr int kShortLimit = 100;

// A small HTTP server on 127.0.0.1. Each path has one behaviour: a status (with a Location for
// redirects), no answer at all, or a status followed by a body that never ends. It records the
// paths asked for and how many connections the client has closed.
class LoopbackServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray location;
        bool silent = false;   // reads the request and never answers
        bool endless = false;  // announces a large body and sends only a little of it
    };

    LoopbackServer() {
        routes_["/ok"] = {200, {}, false, false};
        routes_["/default"] = {200, {}, false, false};
        routes_["/missing"] = {404, {}, false, false};
        routes_["/error"] = {500, {}, false, false};
        routes_["/moved-ok"] = {302, "/ok", false, false};
        routes_["/moved-missing"] = {301, "/missing", false, false};
        routes_["/hang"] = {200, {}, true, false};
        routes_["/endless"] = {200, {}, false, true};
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { Accept(); });
        server_.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return server_.isListening(); }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    const QStringList& Requests() const { return requests_; }
    int Connections() const { return connections_; }
    int ClosedByClient() const { return closedByClient_; }

private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // One request after another on the same connection, as a client that keeps it alive sends them.
                int end;
                while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                    const QByteArray head = buffer->left(end);
                    buffer->remove(0, end + 4);
                    Answer(socket, head.split(' ').value(1));
                }
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedByClient_; });
        }
    }

    void Answer(QTcpSocket* socket, const QByteArray& path) {
        requests_ << QString::fromLatin1(path);
        const Route route = routes_.value(path, Route{404, {}, false, false});
        if (route.silent) return;
        const QByteArray body = route.endless ? QByteArray(1024, 'x') : QByteArray("page");
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " Answer\r\n";
        if (!route.location.isEmpty()) response += "Location: " + route.location + "\r\n";
        response += "Content-Type: text/plain\r\nContent-Length: " +
                    QByteArray::number(route.endless ? 1000000000 : body.size()) + "\r\n\r\n" + body;
        socket->write(response);
    }

    QTcpServer server_;
    QMap<QByteArray, Route> routes_;
    QStringList requests_;
    int connections_ = 0;
    int closedByClient_ = 0;
};

// An address at which nothing listens: a port that was just free.
QString RefusedAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/ok").arg(port);
}

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readAddress_data();
    void readAddress();
    void programSettings();

    void answers_data();
    void answers();
    void emptyUrlProbesTheDefault_data();
    void emptyUrlProbesTheDefault();
    void stopsAtTheStatus();
    void timeLimitDropsTheConnection();
    void withoutTheModuleNothingIsFound_data();
    void withoutTheModuleNothingIsFound();

    void windowShowsUpdatesAndOpensTheAddress();
    void windowKeepsUpdatesHiddenOnNotFound();
    void shownWindowChecksOnceItIsPainted();
    void closingTheWindowDropsTheProbe();

private:
    // A "Url.ini" in the test's folder with `content`, or none for a null `content`.
    QString SettingsFile(const QString& name, const QByteArray& content);
    // Runs one check to its end and verifies whether it announced.
    void RunCheck(UpdateCheck& check, bool announced);

    std::unique_ptr<GuiTest::Scope> scope_;
    std::unique_ptr<LoopbackServer> server_;
};

void TestUpdateCheck::initTestCase() {
    // The loopback server is asked directly, whatever proxy the machine that runs the tests uses.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

void TestUpdateCheck::init() {
    scope_ = std::make_unique<GuiTest::Scope>();
    QVERIFY(scope_->home().isValid());
    server_ = std::make_unique<LoopbackServer>();
    QVERIFY(server_->isListening());
}

void TestUpdateCheck::cleanup() {
    UpdateCheck::ResetWindowSettings();
    UpdateCheck::SetModulePathForTesting(QString());
    server_.reset();
    scope_.reset();
}

QString TestUpdateCheck::SettingsFile(const QString& name, const QByteArray& content) {
    const QString path = scope_->home().filePath(name);
    if (!content.isNull()) WriteFile(path, content);
    return path;
}

void TestUpdateCheck::RunCheck(UpdateCheck& check, bool announced) {
    QSignalSpy finishedSpy(&check, &UpdateCheck::Finished);
    QSignalSpy announcedSpy(&check, &UpdateCheck::Announced);
    check.Start();
    QTRY_COMPARE_WITH_TIMEOUT(finishedSpy.size(), 1, 30000);
    QCOMPARE(finishedSpy.first().first().toBool(), announced);
    // Announced comes exactly when Finished says so, and carries the address probed.
    QCOMPARE(announcedSpy.size(), announced ? 1 : 0);
    if (announced) QCOMPARE(announcedSpy.first().first().toString(), check.Address());
    QVERIFY(!check.IsRunning());
}

// ---- Where the address comes from ----

void TestUpdateCheck::readAddress_data() {
    QTest::addColumn<QByteArray>("first");   // null: no such file
    QTest::addColumn<QByteArray>("second");  // null: no such file
    QTest::addColumn<QString>("address");

    const QString fallback = QStringLiteral("https://default.example.com/");
    const QByteArray longValue(300, 'a');
    QTest::newRow("no files") << QByteArray() << QByteArray() << fallback;
    QTest::newRow("beside the executable")
        << QByteArray("[NewVersion]\nurl=https://a.example.com/new\n") << QByteArray() << "https://a.example.com/new";
    QTest::newRow("section and key in any case")
        << QByteArray("[newversion]\r\nURL=https://a.example.com/\r\n") << QByteArray() << "https://a.example.com/";
    QTest::newRow("empty value: the default") << QByteArray("[NewVersion]\nurl=\n") << QByteArray() << fallback;
    QTest::newRow("key in another section: the default")
        << QByteArray("[Other]\nurl=https://a.example.com/\n") << QByteArray() << fallback;
    QTest::newRow("unreadable text: the default") << QByteArray("\x01\x02\xff garbage") << QByteArray() << fallback;
    QTest::newRow("the user's file when the first gives none")
        << QByteArray("[NewVersion]\nurl=\n") << QByteArray("[NewVersion]\nurl=https://b.example.com/\n")
        << "https://b.example.com/";
    QTest::newRow("the file beside the executable comes first")
        << QByteArray("[NewVersion]\nurl=https://a.example.com/\n")
        << QByteArray("[NewVersion]\nurl=https://b.example.com/\n") << "https://a.example.com/";
    QTest::newRow("a comma stays in the address") << QByteArray("[NewVersion]\nurl=https://a.example.com/?v=1,2\n")
                                                  << QByteArray() << "https://a.example.com/?v=1,2";
    // Read as written, as profile files are on the reference platform: no comment after the
    // value, no escapes, no quoting rules but quotes around the whole value.
    QTest::newRow("a semicolon stays in the address") << QByteArray("[NewVersion]\nurl=https://h.example.com/dl;v=2\n")
                                                      << QByteArray() << "https://h.example.com/dl;v=2";
    QTest::newRow("a backslash and a hash stay") << QByteArray("[NewVersion]\nurl=https://h.example.com/a\\b#top\n")
                                                 << QByteArray() << "https://h.example.com/a\\b#top";
    QTest::newRow("blanks around key and value, quotes around the value")
        << QByteArray(
               "\xEF\xBB\xBF; comment\n[ NewVersion ]\n;url=https://c.example.com/\n  url =  \"https://"
               "a.example.com/x y\"  \n")
        << QByteArray() << "https://a.example.com/x y";
    QTest::newRow("the first section of the name counts")
        << QByteArray("[NewVersion]\nother=1\n[NewVersion]\nurl=https://a.example.com/\n") << QByteArray() << fallback;
    QTest::newRow("cut to 259 characters") << QByteArray("[NewVersion]\nurl=https://a.example.com/" + longValue + "\n")
                                           << QByteArray() << QString("https://a.example.com/" + longValue).left(259);
}

void TestUpdateCheck::readAddress() {
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QString, address);
    const QStringList files{SettingsFile(QStringLiteral("exe/Url.ini"), first),
                            SettingsFile(QStringLiteral("config/Captoria/Url.ini"), second)};
    QCOMPARE(UpdateCheck::ReadAddress(files, QStringLiteral("https://default.example.com/")), address);
}

void TestUpdateCheck::programSettings() {
    const QString config = scope_->home().filePath(QStringLiteral("config"));
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const UpdateCheck::Settings settings = UpdateCheck::ProgramSettings();
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");

    QCOMPARE(settings.settingsFiles, (QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/Url.ini"),
                                                  config + QStringLiteral("/Captoria/Url.ini")}));
    QVERIFY(Shell::IsWebAddress(settings.defaultAddress));
    QCOMPARE(settings.timeLimitMs, 15000);
}

// ---- What the server answers ----

void TestUpdateCheck::answers_data() {
    QTest::addColumn<QString>("url");  // "%base" stands for the loopback server
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("200") << "%base/ok" << kNoLimit << true << QStringList{"/ok"};
    QTest::newRow("404") << "%base/missing" << kNoLimit << false << QStringList{"/missing"};
    QTest::newRow("500") << "%base/error" << kNoLimit << true << QStringList{"/error"};
    QTest::newRow("redirect to 200") << "%base/moved-ok" << kNoLimit << true << QStringList{"/moved-ok", "/ok"};
    QTest::newRow("redirect to 404") << "%base/moved-missing" << kNoLimit << false
                                     << QStringList{"/moved-missing", "/missing"};
    QTest::newRow("refused connection") << "%refused" << kNoLimit << false << QStringList{};
    QTest::newRow("never answers: the time limit") << "%base/hang" << kShortLimit << false << QStringList{"/hang"};
    // Only http and https are probed; the server is never asked, whatever the address names.
    QTest::newRow("file:") << "file:///etc/hostname" << kNoLimit << false << QStringList{};
    QTest::newRow("smb:") << "smb://127.0.0.1/share/ok" << kNoLimit << false << QStringList{};
    QTest::newRow("ftp: on the server's port") << "%ftp/ok" << kNoLimit << false << QStringList{};
    QTest::newRow("bare path") << "/usr/share/captoria/ok" << kNoLimit << false << QStringList{};
    QTest::newRow("http without a host") << "http:///ok" << kNoLimit << false << QStringList{};
}

void TestUpdateCheck::answers() {
    QFETCH(QString, url);
    QFETCH(int, limitMs);
    QFETCH(bool, announced);
    QFETCH(QStringList, requests);
    url.replace(QLatin1String("%base"), server_->Base());
    url.replace(QLatin1String("%refused"), RefusedAddress());
    url.replace(QLatin1String("%ftp"), QString(server_->Base()).replace(QLatin1String("http:"), QLatin1String("ftp:")));

    const QString file = SettingsFile(QStringLiteral("Url.ini"), "[NewVersion]\nurl=" + url.toUtf8() + "\n");
    UpdateCheck check({{file}, server_->Base() + QStringLiteral("/default"), limitMs});
    RunCheck(check, announced);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(check.Address(), url);
    QCOMPARE(server_->Requests(), requests);
    if (requests.isEmpty()) QCOMPARE(server_->Connections(), 0);
}

void TestUpdateCheck::emptyUrlProbesTheDefault_data() {
    QTest::addColumn<QByteArray>("content");  // null: no file
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("no section") << QByteArray("[Other]\nkey=1\n");
    QTest::newRow("no key") << QByteArray("[NewVersion]\nother=1\n");
    QTest::newRow("empty url") << QByteArray("[NewVersion]\nurl=\n");
}

void TestUpdateCheck::emptyUrlProbesTheDefault() {
    QFETCH(QByteArray, content);
    const QString file = SettingsFile(QStringLiteral("Url.ini"), content);
    const QString fallback = server_->Base() + QStringLiteral("/default");
    UpdateCheck check({{file}, fallback, kNoLimit});
    RunCheck(check, true);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(check.Address(), fallback);
    QCOMPARE(server_->Requests(), QStringList{"/default"});
}

void TestUpdateCheck::stopsAtTheStatus() {
    // The page announces a gigabyte and sends a kilobyte: a check that waited for the page would
    // never end (the limit is far away); one that reads the status ends at once and hangs up.
    UpdateCheck check({{}, server_->Base() + QStringLiteral("/endless"), kNoLimit});
    RunCheck(check, true);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(server_->ClosedByClient(), 1);
}

void TestUpdateCheck::timeLimitDropsTheConnection() {
    UpdateCheck check({{}, server_->Base() + QStringLiteral("/hang"), kShortLimit});
    RunCheck(check, false);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE(server_->ClosedByClient(), 1);
}

// The network part is a module the check loads; a program installed without it (or with a broken
// one) checks as if offline: the server is never asked, nothing is said.
void TestUpdateCheck::withoutTheModuleNothingIsFound_data() {
    QTest::addColumn<QByteArray>("module");  // null: no file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a library") << QByteArray("not a library\n");
}

void TestUpdateCheck::withoutTheModuleNothingIsFound() {
    QFETCH(QByteArray, module);
    UpdateCheck::SetModulePathForTesting(SettingsFile(QStringLiteral("captoria-update.so"), module));
    UpdateCheck check({{}, server_->Base() + QStringLiteral("/ok"), kNoLimit});
    CapturedStandardError quiet;
    QVERIFY(quiet.IsCapturing());
    RunCheck(check, false);
    QCOMPARE(quiet.Take(), QByteArray());
    QCOMPARE(server_->Connections(), 0);

    // The same check with the module announces: the server's answer was not the reason.
    UpdateCheck::SetModulePathForTesting(QString());
    RunCheck(check, true);
}

// ---- The main window ----

void TestUpdateCheck::windowShowsUpdatesAndOpensTheAddress() {
    const QString address = server_->Base() + QStringLiteral("/moved-ok");
    UpdateCheck::SetWindowSettings(
        {{SettingsFile(QStringLiteral("Url.ini"), "[NewVersion]\nurl=" + address.toUtf8() + "\n")},
         server_->Base() + QStringLiteral("/default"),
         kNoLimit});
    IPTCMainDialog window(QString(), kTallScreen);
    QSignalSpy finished(&window, &IPTCMainDialog::UpdateCheckFinished);
    QPushButton* updates = FindControlAs<QPushButton>(&window, IPTCMainDialog::kUpdatesId);
    QVERIFY(updates);
    QVERIFY(!updates->isVisibleTo(&window));
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QVERIFY(updates->isVisibleTo(&window));

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(GuiTest::ClickControl(&window, IPTCMainDialog::kUpdatesId));
    // The address as the file gives it, not where its redirect led.
    QCOMPARE(Shell::openedUrls(), QStringList{address});
}

void TestUpdateCheck::windowKeepsUpdatesHiddenOnNotFound() {
    UpdateCheck::SetWindowSettings({{}, server_->Base() + QStringLiteral("/missing"), kNoLimit});
    IPTCMainDialog window(QString(), kTallScreen);
    QSignalSpy finished(&window, &IPTCMainDialog::UpdateCheckFinished);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(server_->Requests(), QStringList{"/missing"});
    QVERIFY(!FindControl(&window, IPTCMainDialog::kUpdatesId)->isVisibleTo(&window));
}

// Shown before the event loop runs, as the program shows it: the check waits for the first paint
// and then runs.
void TestUpdateCheck::shownWindowChecksOnceItIsPainted() {
    UpdateCheck::SetWindowSettings({{}, server_->Base() + QStringLiteral("/ok"), kNoLimit});
    IPTCMainDialog window(QString(), kTallScreen);
    QSignalSpy finished(&window, &IPTCMainDialog::UpdateCheckFinished);
    window.show();
    QVERIFY(server_->Requests().isEmpty());
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(server_->Requests(), QStringList{"/ok"});
    QVERIFY(FindControl(&window, IPTCMainDialog::kUpdatesId)->isVisibleTo(&window));
}

void TestUpdateCheck::closingTheWindowDropsTheProbe() {
    UpdateCheck::SetWindowSettings({{}, server_->Base() + QStringLiteral("/hang"), kNoLimit});
    auto window = std::make_unique<IPTCMainDialog>(QString(), kTallScreen);
    QTRY_COMPARE(server_->Requests(), QStringList{"/hang"});
    // The window goes at once; the server sees the request dropped instead of waited for.
    window.reset();
    QTRY_COMPARE(server_->ClosedByClient(), 1);
}

QTEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
