/*
 * Drives captoria-cli's show, new, set and check commands and compares their exit status, standard
 * output, standard error and the bytes of every file they touch. Most runs go through Run in
 * process; one test spawns the real program with a pipe as standard input, so its input arrives in
 * separate writes. Helpers build the inputs: the sample fixture in the build's private namespace,
 * packets of any size made of licensor items, and files of named kinds for runs over several
 * files. LabelledLines turns what one file prints alone into what it prints among several. Many
 * tests feed the JSON that show prints back into new and show the result again, so reading and
 * writing are checked against each other. Tests that touch the cart first make a TempHome, so the
 * cart they change is their own.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "BuildSettings.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "xmp/XMPMetaFile.h"

namespace {

// Truncate makes a shorter content fully replace a longer file left by an earlier test in the
// shared folder. The result is true only when the open succeeds and every byte is written; a short
// write gives false.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

// Text that is not valid JSON, or a top-level array, gives an empty object. A comparison against
// an expected object then fails instead of reading a wrong value.
QJsonObject ParseObject(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// The fixture names the private schema by the default build setting; a build with another URI
// reads the fixture with its own.
QByteArray SampleBytes() {
    QByteArray bytes = ReadFile(QStringLiteral(CAPTORIA_TEST_DATA "/cli/sample.xmp"));
    // Every occurrence of the default namespace URI is swapped for
    // BuildSettings::kPrivateNamespace. When the build keeps the default, the bytes stay as read.
    bytes.replace("http://ns.captoria.example.com/quvoiptc/1.0/", BuildSettings::kPrivateNamespace);
    return bytes;
}

// A packet of `licensors` licensor items, written as another tool would, to reach any size.
QByteArray LargePacket(int licensors, const QByteArray& presetName = "Large") {
    // presetName is spliced into an attribute value unchanged, so callers pass plain text without
    // quotes or angle brackets.
    QByteArray packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:quvoiptc=\"" +
        QByteArray(BuildSettings::kPrivateNamespace) +
        "\" xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\" quvoiptc:BaseName=\"" + presetName +
        "\"><plus:Licensor><rdf:Seq>";
    // Each item adds a fixed text plus the digits of i, so the packet grows almost linearly with
    // licensors. check_data confirms that 700 items exceed 53,248 bytes, and it counts up to the
    // largest number that stays within that size.
    for (int i = 0; i < licensors; ++i)
        packet += "<rdf:li rdf:parseType=\"Resource\"><plus:LicensorName>Licensor number " + QByteArray::number(i) +
                  " of a long list</plus:LicensorName><plus:LicensorCity>Hamburg</plus:LicensorCity></rdf:li>";
    packet += "</rdf:Seq></plus:Licensor></rdf:Description></rdf:RDF></x:xmpmeta>";
    return packet;
}

mode_t ModeOf(const QString& path) {
    struct stat info {};
    // lstat reports the path itself and does not follow a link. The mask keeps the permission,
    // setuid, setgid and sticky bits and drops the file-type bits. A failed call gives 0, which
    // matches none of the modes the tests set.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A status of -1 means the child could not be started, or it did not end by calling exit, for
// example when a signal ended it.
struct ChildResult {
    int status = -1;
    QString out;
    QString err;
};

// Runs captoria-cli as a process of its own, its standard input a pipe into which `parts` are
// written one after the other, as a writer that pauses between them would: before each further
// part the program has taken everything written so far from the pipe, so its first read holds
// the first part alone. Writing stops where the program stops reading.
ChildResult RunWithPipedInput(const QStringList& args, const QList<QByteArray>& parts, const QString& folder) {
    ChildResult result;
    int pipeFds[2];
    // Both ends are close-on-exec, so the child does not inherit the write end; the child would
    // never see end of file if it held the write end itself. The read end still reaches the child
    // as standard input, because dup2 clears close-on-exec on the new descriptor.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    // Output and errors go to files, not pipes, so the test does not have to drain them while it
    // writes. A child that filled an output pipe would block and never read the rest of its input.
    const QByteArray outPath = QFile::encodeName(folder + QStringLiteral("/child.out"));
    const QByteArray errPath = QFile::encodeName(folder + QStringLiteral("/child.err"));
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    // argBytes owns the bytes that argv points into, so it must stay alive until posix_spawn
    // returns. argv[0] is the program path, and the arguments use the file-name encoding.
    QList<QByteArray> argBytes{QByteArray(CAPTORIA_CLI)};
    for (const QString& arg : args) argBytes.append(QFile::encodeName(arg));
    QVector<char*> argv;
    for (QByteArray& arg : argBytes) argv.append(arg.data());
    argv.append(nullptr);
    pid_t pid = -1;
    // environ passes the test's own environment to the child unchanged.
    const int spawned = ::posix_spawn(&pid, CAPTORIA_CLI, &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (spawned != 0) {
        ::close(pipeFds[1]);
        return result;
    }

    // SIGPIPE is ignored while writing, so a write after the child has closed its input returns an
    // error instead of ending the test process. The previous handler is restored once the child
    // has been waited for.
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);  // the program may end before it has read everything
    // Whether the program still runs; it is left to be waited for below.
    const auto running = [pid] {
        // WNOHANG returns at once with si_pid 0 while the child runs. WNOWAIT leaves an exited
        // child in place, so the waitpid below can still collect its status.
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    // reading turns false on the first failed write, and no later part is written after that.
    bool reading = true;
    for (int i = 0; i < parts.size() && reading; ++i) {
        if (i > 0) {
            int waiting = 1;
            while (::ioctl(pipeFds[1], FIONREAD, &waiting) == 0 && waiting > 0 && running()) ::usleep(10000);
        }
        const char* data = parts.at(i).constData();
        qsizetype left = parts.at(i).size();
        // The loop writes in several calls because the pipe holds only a limited amount. A 5 MiB
        // part goes through in many partial writes as the child reads.
        while (left > 0) {
            const ssize_t written = ::write(pipeFds[1], data, static_cast<size_t>(left));
            if (written < 0 && errno == EINTR) continue;
            // A write of zero or an error other than EINTR, such as EPIPE once the child has
            // stopped reading, ends all writing.
            if (written <= 0) {
                reading = false;
                break;
            }
            data += written;
            left -= written;
        }
    }
    ::close(pipeFds[1]);
    int status = 0;
    // The call is repeated when a signal interrupts it. It collects the child, including one that
    // running() saw exit, because WNOWAIT left it waitable.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGPIPE, &saved, nullptr);
    // Only a normal exit yields a status; a child ended by a signal reports -1, like one that
    // could not be started.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The output files are read only after the child has exited, so they hold everything it wrote.
    result.out = QString::fromUtf8(ReadFile(QFile::decodeName(outPath)));
    result.err = QString::fromUtf8(ReadFile(QFile::decodeName(errPath)));
    return result;
}

// What several files of one command are made of, one word each: a readable preset, a preset that
// fails the save checks, one too large for the cart, a photo without metadata, a file that is no
// preset, one that is missing.
QString LayOutFile(const QString& folder, int position, const QString& kind) {
    // The position is part of every name, so repeated kinds stay distinct. For example, "sample",
    // "sample" gives 1-sample.xmp and 2-sample.xmp.
    const QString stem = folder + QStringLiteral("/%1-%2").arg(position).arg(kind);
    if (kind == QLatin1String("sample")) {
        WriteFile(stem + ".xmp", SampleBytes());
    } else if (kind == QLatin1String("minimal")) {
        WriteFile(stem + ".xmp", MinimalPreset("Only a title"));
    } else if (kind == QLatin1String("foreign")) {
        WriteFile(stem + ".xmp", PresetFailingSaveChecks(true));
    } else if (kind == QLatin1String("bare")) {
        // Only "bare" gives a .jpg path. The copy's result is not checked, and the copy fails if
        // the name already exists.
        QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/none.jpg"), stem + ".jpg");
        return stem + ".jpg";
    } else if (kind == QLatin1String("large")) {
        WriteFile(stem + ".xmp", LargePacket(700));
    } else if (kind == QLatin1String("text")) {
        // "text" makes a .xmp file with content that holds no packet.
        WriteFile(stem + ".xmp", "no packet here");
    }
    // For "missing", or any kind not listed above, no file is written and only the path is
    // returned.
    return stem + ".xmp";  // "missing": nothing is written
}

// What a command prints on standard error about one of several files: the lines it prints for
// that file alone, each after the file's name; a warning's name takes the place of the tool's.
QString LabelledLines(const QString& path, const QString& single) {
    // The function rewrites a single-file run's output into its form among several files. Given
    // path p and "captoria-cli: warning: X\n  more\n", it returns "p: warning: X\n  more\n". A
    // line starting with two spaces continues the message above it and stays as it is. Any other
    // line gets "p: " in front, and empty lines are dropped.
    QString labelled;
    const QString warning = QStringLiteral("captoria-cli: warning: ");
    for (const QString& line : single.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(warning))
            labelled += path + QStringLiteral(": warning: ") + line.mid(warning.size()) + "\n";
        else if (line.startsWith(QLatin1String("  ")))
            labelled += line + "\n";
        else
            labelled += path + QStringLiteral(": ") + line + "\n";
    }
    return labelled;
}
}  // namespace

class TestCliPreset : public QObject {
    Q_OBJECT

private:
    // One folder serves every test in the class, so files with fixed names outlive the test that
    // made them. That is why helpers truncate on writing and some tests remove a name before
    // copying or linking to it.
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }

    QString FreshSample(const QString& name = QStringLiteral("sample.xmp")) {
        const QString path = Path(name);
        // QVERIFY returns from the function it is written in, and this helper returns a QString. A
        // failure inside the immediately called lambda is recorded and ends only the lambda, and
        // the path is returned anyway.
        [&] { QVERIFY(WriteAll(path, SampleBytes())); }();
        return path;
    }

    QString WriteJson(const QString& name, const QByteArray& json) {
        const QString path = Path(name);
        // A failed write is recorded as a test failure, but the path is still returned, as in
        // FreshSample.
        [&] { QVERIFY(WriteAll(path, json)); }();
        return path;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // An empty result means the fixture could not be read, and every test built on the sample
        // would then fail for that reason alone.
        QVERIFY(!SampleBytes().isEmpty());
    }

    void showPrintsWhatTheFormWouldHold() {
        const CliResult r = Run({QStringLiteral("show"), FreshSample()});
        QCOMPARE(r.status, kExitOk);
        QCOMPARE(r.err, QString());
        // Sections follow the form's order, and only filled fields appear. The second caption line
        // is aligned under the first value. Licensors are numbered, with each further member
        // indented under the first.
        QCOMPARE(r.out, QStringLiteral("Preset Information\n"
                                       "  Preset Name: Harbour Series\n"
                                       "\n"
                                       "Image Content\n"
                                       "  Caption/Description: Container ships at dawn.\n"
                                       "                       Second line of the caption.\n"
                                       "  Keywords: harbour, ship, dawn\n"
                                       "\n"
                                       "Event and Location\n"
                                       "  City: Hamburg\n"
                                       "  ISO Country Code: DEU\n"
                                       "\n"
                                       "Locations Taken\n"
                                       "  City: Hamburg\n"
                                       "  Country ISO - Code: DEU\n"
                                       "\n"
                                       "Status\n"
                                       "  Supp Cat 2: Ships\n"
                                       "  Urgency: Normal\n"
                                       "\n"
                                       "Contact Info\n"
                                       "  City: Hamburg\n"
                                       "\n"
                                       "Licensing\n"
                                       "  Licensors:\n"
                                       "    1. Name: Example Pictures Ltd\n"
                                       "       Email: licensing@example.com\n"
                                       "       Telephone 1: +49 40 123456\n"
                                       "       Type: Work\n"
                                       "    2. Name: Ann Example\n"
                                       "\n"
                                       "Models, Properties and Artwork\n"
                                       "  Model Release Status: Not Applicable\n"));
    }

    void showJsonUsesXmpNames() {
        const CliResult r = Run({QStringLiteral("show"), QStringLiteral("--json"), FreshSample()});
        QCOMPARE(r.status, kExitOk);
        QJsonParseError error;
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The keys are the XMP names the form writes. The caption keeps its line break as \r\n,
        // and choices appear as their stored values: Urgency is "5" where the text output says
        // Normal, and the model release status is its vocabulary URI.
        const QJsonObject expectedFields{
            {"quvoiptc:BaseName", "Harbour Series"},
            {"dc:description", "Container ships at dawn.\r\nSecond line of the caption."},
            {"dc:subject", "harbour, ship, dawn"},
            {"photoshop:City", "Hamburg"},
            {"Iptc4xmpCore:CountryCode", "DEU"},
            {"Iptc4xmpExt:LocationCreated/Iptc4xmpExt:City", "Hamburg"},
            {"Iptc4xmpExt:LocationCreated/Iptc4xmpExt:CountryCode", "DEU"},
            {"photoshop:SupplementalCategories[2]", "Ships"},
            {"photoshop:Urgency", "5"},
            {"Iptc4xmpCore:CreatorContactInfo/Iptc4xmpCore:CiAdrCity", "Hamburg"},
            {"plus:ModelReleaseStatus", "http://ns.useplus.org/ldf/vocab/MR-NAP"},
        };
        QCOMPARE(json.value("fields").toObject(), expectedFields);
        const QJsonObject expectedStructures{
            {"plus:Licensor",
             QJsonArray{QJsonObject{{"plus:LicensorName", "Example Pictures Ltd"},
                                    {"plus:LicensorEmail", "licensing@example.com"},
                                    {"plus:LicensorTelephone1", "+49 40 123456"},
                                    {"plus:LicensorTelephoneType1", "http://ns.useplus.org/ldf/vocab/work"}},
                        QJsonObject{{"plus:LicensorName", "Ann Example"}}}},
        };
        // Repeated structures are arrays of objects, and each object holds only the members that
        // have a value. The second licensor therefore has just a name.
        QCOMPARE(json.value("structures").toObject(), expectedStructures);
    }

    void showOfUnreadableFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // The missing row has empty content, so nothing is written for it.
        QTest::newRow("missing") << "missing.xmp" << QByteArray();
        QTest::newRow("not XMP") << "text.xmp" << QByteArray("just text");
        QTest::newRow("broken XMP") << "broken.xmp" << QByteArray("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>");
        // A valid packet under a .txt name is still refused: the extension decides whether a file
        // is read at all.
        QTest::newRow("other extension") << "sample.txt" << SampleBytes();
        // A photo whose packet does not parse is not an empty preset.
        const QByteArray broken = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                                  "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF></x:xmpmeta>";
        // After the marker come the two length bytes, a high byte of 0 and a low byte of size + 2,
        // because the length counts its own two bytes. This requires the segment to stay below 256
        // bytes.
        QTest::newRow("JPEG with a broken packet") << "broken.jpg"
                                                   << QByteArray("\xFF\xD8\xFF\xE1", 4) + char(0) +
                                                          char(broken.size() + 2) + broken + QByteArray("\xFF\xD9", 2);
    }
    void showOfUnreadableFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString path = Path(name);
        if (!content.isEmpty()) QVERIFY(WriteAll(path, content));
        // The text and JSON forms fail the same way: nothing on standard output, and one line
        // naming the absolute path.
        for (const QStringList& args : {QStringList{"show", path}, QStringList{"show", "--json", path}}) {
            const CliResult r = Run(args);
            QCOMPARE(r.status, kExitFailure);
            QCOMPARE(r.out, QString());
            QCOMPARE(r.err, Messages::CannotRead(QFileInfo(path).absoluteFilePath()) + "\n");
        }
        // For the JPEG, new --from must also fail and leave no preset. A photo whose packet is
        // broken is refused, while a photo with no packet at all becomes an empty preset.
        if (name.endsWith(QLatin1String(".jpg"))) {
            const QString preset = Path(QStringLiteral("from-broken.xmp"));
            QCOMPARE(Run({"new", "--from", path, "-o", preset}).status, kExitFailure);
            QVERIFY(!QFileInfo::exists(preset));
        }
    }

    // A list cut on loading keeps its whole items, and the terminal hears which fields lost text.
    void showWarnsAboutShortenedFields() {
        const CliResult r = Run({QStringLiteral("show"), QStringLiteral(CAPTORIA_TEST_DATA "/xmp/long-lists.xmp")});
        QCOMPARE(r.status, kExitOk);
        // The fixture's lists are cut on loading. The output must end on a whole item, and the
        // item beyond the cut must not appear at all.
        QVERIFY2(r.out.contains(QLatin1String(", Strokkur geyser, volcanic\n")), qPrintable(r.out));
        QVERIFY(!r.out.contains(QLatin1String("Jökulsárlón")));
        // The warning names the shortened fields. Each further line of the message is indented by
        // two spaces, which is the shape LabelledLines expects.
        QCOMPARE(r.err, QStringLiteral("captoria-cli: warning: ") +
                            Messages::ShortenedOnLoad({"Keywords", "Person shown", "Location Shown / Location ID"})
                                .replace(QLatin1String("\n"), QLatin1String("\n  ")) +
                            "\n");
    }

    // Whatever show prints, new takes back and writes so that show prints it again: one rule
    // decides what a value may hold on every path.
    void showAndNewAgree_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("sample") << QStringLiteral(CAPTORIA_TEST_DATA "/cli/sample.xmp");
        QTest::newRow("region codes") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/region-codes.xmp");
        QTest::newRow("long lists") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/long-lists.xmp");
        QTest::newRow("six kinds") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/six-kinds-exiftool.xmp");
        // U+2028 and U+2029 break lines in multi-line fields and stay characters in one-line fields.
        QTest::newRow("line separators") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/line-separators.xmp");
        // Each fixture goes through the same loop: show, feed the result to new, and show again.
        QTest::newRow("typed nodes") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/typed-nodes.xmp");
        QTest::newRow("UTF-16 packet") << QStringLiteral(CAPTORIA_TEST_DATA "/xmp/utf16-packet.xmp");
    }

    void showAndNewAgree() {
        QFETCH(QString, fixture);
        const CliResult shown = Run({QStringLiteral("show"), QStringLiteral("--json"), fixture});
        QCOMPARE(shown.status, kExitOk);

        // A QBuffer holding show's output takes the place of standard input for "-". --force is
        // needed because copy.xmp stays from the previous row.
        QBuffer input;
        input.setData(shown.out.toUtf8());
        QVERIFY(input.open(QIODevice::ReadOnly));
        CliContext context;
        context.standardInput = &input;
        const QString copy = Path(QStringLiteral("copy.xmp"));
        const CliResult made = Run({"new", "--from-json", "-", "-o", copy, "--force"}, context);
        QVERIFY2(made.status == kExitOk, qPrintable(made.err));

        const CliResult again = Run({QStringLiteral("show"), QStringLiteral("--json"), copy});
        QCOMPARE(again.status, kExitOk);
        // The JSON of the copy must match the first JSON character for character. Anything new
        // dropped or changed would show here.
        QCOMPARE(again.out, shown.out);
        QCOMPARE(again.err, QString());  // what was cut once is not cut again
    }

    // The IPTC's reference files hold region codes in Location Shown; show prints them as the
    // file holds them and new writes them back. The form's own codes still load as empty.
    void locationShownKeepsRegionCodes() {
        const CliResult shown =
            Run({QStringLiteral("show"), QStringLiteral("--json"), CAPTORIA_TEST_DATA "/xmp/region-codes.xmp"});
        QCOMPARE(shown.status, kExitOk);
        const QJsonObject preset = ParseObject(shown.out);
        const QJsonArray entries = preset.value("structures").toObject().value("Iptc4xmpExt:LocationShown").toArray();
        // The three Location Shown codes keep their exact case and form, including one that is not
        // a country code. Meanwhile the two country-code fields that the form fills itself are
        // absent from "fields".
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).toObject().value("Iptc4xmpExt:CountryCode").toString(), QStringLiteral("R22"));
        QCOMPARE(entries.at(1).toObject().value("Iptc4xmpExt:CountryCode").toString(), QStringLiteral("deu"));
        QCOMPARE(entries.at(2).toObject().value("Iptc4xmpExt:CountryCode").toString(), QStringLiteral("Ger"));
        QVERIFY(!preset.value("fields").toObject().contains("Iptc4xmpCore:CountryCode"));
        QVERIFY(!preset.value("fields").toObject().contains("Iptc4xmpExt:LocationCreated/Iptc4xmpExt:CountryCode"));

        const QString copy = Path(QStringLiteral("regions.xmp"));
        // The JSON is written back with new and shown again. The region codes must survive the
        // round trip unchanged.
        QCOMPARE(Run({"new", "--from-json", WriteJson("regions.json", shown.out.toUtf8()), "-o", copy}).status,
                 kExitOk);
        QCOMPARE(Run({QStringLiteral("show"), QStringLiteral("--json"), copy}).out, shown.out);
    }

    void newThenShowRoundTrips() {
        const QByteArray json = ReadFile(QStringLiteral(CAPTORIA_TEST_DATA "/cli/new-input.json"));
        QVERIFY(!json.isEmpty());
        const QString out = Path(QStringLiteral("night.xmp"));
        // new-input.json is the description to write, and new-shown.json is what show must print
        // for the result.
        const CliResult made = Run({"new", "--from-json", WriteJson("night.json", json), "-o", out});
        QCOMPARE(made.err, QString());
        QCOMPARE(made.status, kExitOk);
        QVERIFY(QFileInfo::exists(out));

        const CliResult shown = Run({"show", "--json", out});
        QCOMPARE(shown.status, kExitOk);
        const QJsonObject expected =
            QJsonDocument::fromJson(ReadFile(QStringLiteral(CAPTORIA_TEST_DATA "/cli/new-shown.json"))).object();

        QVERIFY(!expected.isEmpty());
        QCOMPARE(ParseObject(shown.out), expected);

        // What show prints is itself a valid description of the same preset.
        const QString copy = Path(QStringLiteral("night-copy.xmp"));
        QCOMPARE(Run({"new", "--from-json", WriteJson("night2.json", shown.out.toUtf8()), "-o", copy}).status, kExitOk);
        // Writing the same description twice gives byte-identical files, so new writes the same
        // content the same way each time.
        QCOMPARE(ReadFile(copy), ReadFile(out));
    }

    void newRejectsBadInput_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("problem");
        // Each problem only has to appear somewhere in standard error, so a row pins the key and
        // the reason, not the whole message.
        QTest::newRow("malformed") << QByteArray("{\"fields\": {\"photoshop:City\": \"Kiel\",}}") << "not valid JSON";
        QTest::newRow("not an object") << QByteArray("[\"photoshop:City\"]") << "must be an object";
        QTest::newRow("unknown top key") << QByteArray("{\"field\": {}}") << "'field'";
        QTest::newRow("unknown field") << QByteArray("{\"fields\": {\"photoshop:Town\": \"Kiel\"}}")
                                       << "'photoshop:Town'";
        QTest::newRow("supp cat without item")
            << QByteArray("{\"fields\": {\"photoshop:SupplementalCategories\": \"x\"}}")
            << "'photoshop:SupplementalCategories'";
        QTest::newRow("number") << QByteArray("{\"fields\": {\"photoshop:Urgency\": 5}}")
                                << "photoshop:Urgency: must be a text";
        QTest::newRow("over limit") << QByteArray("{\"fields\": {\"photoshop:City\": \"" + QByteArray(101, 'k') +
                                                  "\"}}")
                                    << "photoshop:City: the text has 101 characters, more than the limit of 100";
        // The JSON \n is one character, so the raw text has 2001 characters. Converted to \r\n it
        // reaches 2002, and the message counts 2002, so the limit applies after the conversion.
        QTest::newRow("caption over limit after line-break conversion")
            << QByteArray("{\"fields\": {\"dc:description\": \"" + QByteArray(1999, 'c') + "\\nd\"}}")
            << "dc:description: the text has 2002 characters";
        QTest::newRow("non-ASCII preset name") << QByteArray("{\"fields\": {\"quvoiptc:BaseName\": \"Café\"}}")
                                               << "quvoiptc:BaseName: " + Messages::UsAscii("Preset Name");
        QTest::newRow("unknown choice") << QByteArray("{\"fields\": {\"photoshop:Urgency\": \"urgent\"}}")
                                        << "photoshop:Urgency: unknown value 'urgent'";
        QTest::newRow("country code with digit") << QByteArray("{\"fields\": {\"Iptc4xmpCore:CountryCode\": \"D1\"}}")
                                                 << "Iptc4xmpCore:CountryCode: a country code takes letters";
        QTest::newRow("country code too long") << QByteArray("{\"fields\": {\"Iptc4xmpCore:CountryCode\": \"GERM\"}}")
                                               << "Iptc4xmpCore:CountryCode: the text has 4 characters";
        QTest::newRow("line break in a one-line field")
            << QByteArray("{\"fields\": {\"photoshop:City\": \"a\\nb\"}}") << "photoshop:City: line breaks";
        QTest::newRow("unknown structure")
            << QByteArray("{\"structures\": {\"plus:Licensors\": []}}") << "'plus:Licensors'";
        QTest::newRow("member of another kind")
            << QByteArray("{\"structures\": {\"plus:Licensor\": [{\"plus:CopyrightOwnerName\": \"x\"}]}}")
            << "plus:Licensor[1]: unknown member key 'plus:CopyrightOwnerName'";
        // Entry indexes count from 1. The empty first entry passes, and the fault is reported in
        // entry [2].
        QTest::newRow("member over limit")
            << QByteArray("{\"structures\": {\"plus:Licensor\": [{}, {\"plus:LicensorCity\": \"" +
                          QByteArray(101, 'k') + "\"}]}}")
            << "plus:Licensor[2]/plus:LicensorCity: the text has 101 characters";
        QTest::newRow("member code over limit")
            << QByteArray(
                   "{\"structures\": {\"Iptc4xmpExt:LocationShown\": [{\"Iptc4xmpExt:CountryCode\": \"R22X\"}]}}")
            << "Iptc4xmpExt:LocationShown[1]/Iptc4xmpExt:CountryCode: the text has 4 characters";
        // The first entry's "1642" is accepted, and only the second entry's day.month.year date is
        // refused.
        QTest::newRow("date in another form")
            << QByteArray(
                   "{\"structures\": {\"Iptc4xmpExt:ArtworkOrObject\": [{\"Iptc4xmpExt:AODateCreated\": "
                   "\"1642\"}, {\"Iptc4xmpExt:AODateCreated\": \"14.12.2026\"}]}}")
            << "Iptc4xmpExt:ArtworkOrObject[2]/Iptc4xmpExt:AODateCreated: " + Messages::NotADate("Date Created");
        QTest::newRow("unknown telephone type")
            << QByteArray("{\"structures\": {\"plus:Licensor\": [{\"plus:LicensorTelephoneType1\": \"mobile\"}]}}")
            << "plus:Licensor[1]/plus:LicensorTelephoneType1: unknown value 'mobile'";
        QTest::newRow("list for a one-value field") << QByteArray("{\"fields\": {\"photoshop:City\": [\"Kiel\"]}}")
                                                    << "photoshop:City: must be a text, not a list";
        // The item index counts from 1, so the number, the second item, is reported as [2].
        QTest::newRow("number among list items") << QByteArray("{\"fields\": {\"dc:subject\": [\"sea\", 5]}}")
                                                 << "dc:subject[2]: must be a text, not a number";
        // A DEL in an array item and, in the row for comma text below, a DEL in a comma-separated
        // value both get the same message for the field.
        QTest::newRow("DEL in a list item") << QByteArray("{\"fields\": {\"dc:subject\": [\"sea\", \"\\u007f\"]}}")
                                            << "dc:subject: " + Messages::CharacterNotKept("Keywords", QChar(0x7F));
        QTest::newRow("entry not an object")
            << QByteArray("{\"structures\": {\"plus:Licensor\": [\"x\"]}}") << "plus:Licensor[1]: must be an object";
        // Characters a field cannot keep: saved, they would cut the text short or turn into spaces.
        QTest::newRow("NUL in a one-line field") << QByteArray("{\"fields\": {\"photoshop:City\": \"abc\\u0000def\"}}")
                                                 << "photoshop:City: " + Messages::CharacterNotKept("City", QChar(0));
        QTest::newRow("control character in a multi-line field")
            << QByteArray("{\"fields\": {\"dc:description\": \"one\\r\\ntwo\\u0001\"}}")
            << "dc:description: " + Messages::CharacterNotKept("Caption/Description", QChar(1));
        QTest::newRow("escape in the Preset Name")
            << QByteArray("{\"fields\": {\"quvoiptc:BaseName\": \"a\\u001bb\"}}")
            << "quvoiptc:BaseName: " + Messages::CharacterNotKept("Preset Name", QChar(0x1B));
        QTest::newRow("DEL in a list") << QByteArray("{\"fields\": {\"dc:subject\": \"sea, \\u007f\"}}")
                                       << "dc:subject: " + Messages::CharacterNotKept("Keywords", QChar(0x7F));
        QTest::newRow("U+FFFF") << QByteArray("{\"fields\": {\"photoshop:City\": \"\\uffff\"}}")
                                << "photoshop:City: " + Messages::CharacterNotKept("City", QChar(0xFFFF));
        QTest::newRow("control character in a member")
            << QByteArray("{\"structures\": {\"plus:Licensor\": [{\"plus:LicensorName\": \"Ann\\u001f\"}]}}")
            << "plus:Licensor[1]/plus:LicensorName: " + Messages::CharacterNotKept("Name", QChar(0x1F));
        // A control character inside a vocabulary URI is reported as an unknown value, not as a
        // character the field cannot keep.
        QTest::newRow("vocabulary value with a control character")
            << QByteArray(
                   "{\"structures\": {\"plus:Licensor\": [{\"plus:LicensorTelephoneType1\": "
                   "\"http://ns.useplus.org/ldf/vocab/\\u0002\"}]}}")
            << "plus:Licensor[1]/plus:LicensorTelephoneType1: unknown value";
    }
    void newRejectsBadInput() {
        QFETCH(QByteArray, json);
        QFETCH(QString, problem);
        const QString out = Path(QStringLiteral("rejected.xmp"));
        const CliResult r = Run({"new", "--from-json", WriteJson("bad.json", json), "-o", out});
        QCOMPARE(r.status, kExitFailure);
        QVERIFY2(r.err.contains(problem), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // No rejection creates the output file. Since every row fails, rejected.xmp never exists
        // between rows either.
        QVERIFY(!QFileInfo::exists(out));
    }

    void newAppliesTheSaveRules_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QByteArray keywords;
        // There are 110 two-letter items: i / 26 picks the first letter (a to e) and i % 26 the
        // second, from "aa" to "ef". Joined, they make 110 × 2 + 109 commas = 329 characters, and
        // the save refuses that as cut off.
        for (int i = 0; i < 110; ++i)
            keywords += (i ? "," : "") + QByteArray(1, char('a' + i / 26)) + char('a' + i % 26);
        QTest::newRow("keywords too long once joined")
            << QByteArray("{\"fields\": {\"dc:subject\": \"" + keywords + "\"}}")
            << Messages::CutOff("Keywords") + "\n";
        QByteArray licensors;
        // Eight hundred licensor entries push the saved file over the size limit. The message ends
        // with a total that depends on the exact bytes, so only its opening is compared.
        for (int i = 0; i < 800; ++i)
            licensors += (i ? "," : "") + QByteArray("{\"plus:LicensorName\": \"Licensor ") + QByteArray::number(i) +
                         "\", \"plus:LicensorCity\": \"Hamburg\"}";
        QTest::newRow("over 52KB") << QByteArray("{\"structures\": {\"plus:Licensor\": [" + licensors + "]}}")
                                   << "The file size exceeds the limit allowed (52KB) and cannot be saved.\n"
                                      "Total amount of data : ";
    }
    void newAppliesTheSaveRules() {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        const QString out = Path(QStringLiteral("refused.xmp"));
        const CliResult r = Run({"new", "--from-json", WriteJson("save.json", json), "-o", out});
        QCOMPARE(r.status, kExitFailure);
        // The message is compared by its start only; the data total printed after it may vary.
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
    }

    void newDoesNotReplaceWithoutForce() {
        const QString out = FreshSample(QStringLiteral("existing.xmp"));
        const QString json = WriteJson("city.json", "{\"fields\": {\"photoshop:City\": \"Kiel\"}}");
        const CliResult refused = Run({"new", "--from-json", json, "-o", out});
        QCOMPARE(refused.status, kExitFailure);
        // Without --force an existing file is refused and left byte for byte as it was, and the
        // message names the option.
        QVERIFY(refused.err.contains("--force"));
        QCOMPARE(ReadFile(out), SampleBytes());

        QCOMPARE(Run({"new", "--force", "--from-json", json, "-o", out}).status, kExitOk);
        const CliResult shown = Run({"show", "--json", out});
        // With --force the file holds only the new City; new replaces the file rather than merging
        // into it.
        QCOMPARE(ParseObject(shown.out).value("fields").toObject(), QJsonObject({{"photoshop:City", "Kiel"}}));
    }

    void newIntoMissingFolderCannotSave() {
        const QString json = WriteJson("city2.json", "{\"fields\": {\"photoshop:City\": \"Kiel\"}}");
        const CliResult r = Run({"new", "--from-json", json, "-o", Path("no/such/folder/out.xmp")});
        QCOMPARE(r.status, kExitFailure);
        // A missing folder is not created. The save fails with the general unable-to-save message.
        QCOMPARE(r.err, Messages::kUnableToSave + "\n");
    }

    void setChangesFields_data() {
        QTest::addColumn<QString>("assignment");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // empty: the field is gone
        QTest::newRow("text") << "photoshop:City=Berlin"
                              << "photoshop:City"
                              << "Berlin";
        // An empty value removes the field; it is not stored as an empty text.
        QTest::newRow("clear") << "photoshop:City="
                               << "photoshop:City"
                               << "";
        // Only the first '=' splits key from value, so "a=b" is kept whole.
        QTest::newRow("value with =") << "photoshop:Headline=a=b"
                                      << "photoshop:Headline"
                                      << "a=b";
        // A choice accepts its display text, stored here as "8", or its stored value as it is.
        QTest::newRow("choice by display text") << "photoshop:Urgency=low"
                                                << "photoshop:Urgency"
                                                << "8";
        QTest::newRow("choice by stored value") << "photoshop:Urgency=3"
                                                << "photoshop:Urgency"
                                                << "3";
        QTest::newRow("clear choice") << "photoshop:Urgency="
                                      << "photoshop:Urgency"
                                      << "";
        QTest::newRow("country code upper-cased") << "Iptc4xmpCore:CountryCode=fra"
                                                  << "Iptc4xmpCore:CountryCode"
                                                  << "FRA";
        QTest::newRow("supplemental category") << "photoshop:SupplementalCategories[1]=Port"
                                               << "photoshop:SupplementalCategories[1]"
                                               << "Port";
        // A line break in the argument is stored as \r\n, as the JSON of show prints it.
        QTest::newRow("multi-line caption") << "dc:description=one\ntwo"
                                            << "dc:description"
                                            << "one\r\ntwo";
        QTest::newRow("location created") << "Iptc4xmpExt:LocationCreated/Iptc4xmpExt:City=Altona"
                                          << "Iptc4xmpExt:LocationCreated/Iptc4xmpExt:City"
                                          << "Altona";
        QTest::newRow("tab in a one-line field") << "photoshop:City=Ham\tburg"
                                                 << "photoshop:City"
                                                 << "Ham\tburg";
        // Exactly 100 characters are accepted; the 101-character row in setRejectsAndWritesNothing
        // is refused.
        QTest::newRow("100-character name")
            << "quvoiptc:BaseName=" + QString(100, u'n') << "quvoiptc:BaseName" << QString(100, u'n');
    }
    void setChangesFields() {
        QFETCH(QString, assignment);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = FreshSample();
        const QJsonObject before = ParseObject(Run({"show", "--json", path}).out);

        const CliResult r = Run({"set", path, assignment});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, kExitOk);

        QJsonObject after = ParseObject(Run({"show", "--json", path}).out);
        QJsonObject fields = after.value("fields").toObject();
        QCOMPARE(fields.value(key).toString(), expected);
        // A cleared field must be absent from the JSON, not present with an empty text.
        QCOMPARE(fields.contains(key), !expected.isEmpty());
        // Everything else is as it was.
        QJsonObject beforeFields = before.value("fields").toObject();
        fields.remove(key);
        beforeFields.remove(key);
        // Apart from the changed key, every field and every structure must read as before.
        QCOMPARE(fields, beforeFields);
        QCOMPARE(after.value("structures"), before.value("structures"));
    }

    // Only the cart writes into the cart folder: a preset saved there by hand would be a second
    // file in a slot, or change a slot behind the cart's back. --force changes nothing about it.
    void writesIntoTheCartAreRefused_data() {
        // The placeholders are expanded only once this row's cart exists, because its paths depend
        // on the TempHome made in the test.
        QTest::addColumn<QStringList>("args");  // "%slot": the slot's preset, "%cart": the cart root
        QTest::addColumn<QString>("written");   // the file that must not appear or change
        QTest::newRow("new beside a slot's preset")
            << QStringList{"new", "--from-json", "%json", "-o", "%cart001/second.xmp"} << "%cart001/second.xmp";
        QTest::newRow("new over a slot's preset, forced")
            << QStringList{"new", "--force", "--from-json", "%json", "-o", "%slot"} << "%slot";
        QTest::newRow("new into the cart folder")
            << QStringList{"new", "--from-json", "%json", "-o", "%cartloose.xmp"} << "%cartloose.xmp";
        QTest::newRow("set on a slot's preset") << QStringList{"set", "%slot", "photoshop:City=Kiel"} << "%slot";
        QTest::newRow("set on a slot's preset, forced")
            << QStringList{"set", "--force", "%slot", "photoshop:City=Kiel"} << "%slot";
        // A save writes through a link at its file: a link out here to a slot's preset is the slot.
        QTest::newRow("set through a link to a slot's preset")
            << QStringList{"set", "%link", "photoshop:City=Kiel"} << "%slot";
        QTest::newRow("new through a link to a slot's preset, forced")
            << QStringList{"new", "--force", "--from-json", "%json", "-o", "%link"} << "%slot";
    }
    // Each row gets its own TempHome, so the cart holds just the one preset added here. The link
    // lives in the shared folder, and its earlier copy is removed first because creating a link
    // fails when the name already exists.
    void writesIntoTheCartAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, written);
        TempHome home;
        QVERIFY(home.isValid());
        const QString preset = FreshSample(QStringLiteral("harbour.xmp"));
        QCOMPARE(Run({"cart", "add", "1", preset}).status, kExitOk);
        const QString slot = CartStore::SlotFolderPath(1) + QStringLiteral("/harbour.xmp");
        const QString json = WriteJson("cart.json", "{\"fields\": {\"photoshop:City\": \"Kiel\"}}");
        const QString link = Path(QStringLiteral("to-slot.xmp"));
        QFile::remove(link);
        QVERIFY(QFile::link(slot, link));
        const auto expand = [&](QString text) {
            return text.replace("%slot", slot)
                .replace("%cart", CartStore::CartRoot())
                .replace("%json", json)
                .replace("%link", link);
        };
        for (QString& arg : args) arg = expand(arg);
        written = expand(written);
        // The same read after the refusal must give the same bytes, so the file neither appeared
        // nor changed.
        const QByteArray before = ReadFile(written);

        const CliResult r = Run(args);
        QCOMPARE(r.status, kExitFailure);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, Messages::kSaveInCart + "\n");
        QCOMPARE(ReadFile(written), before);
        // The slot still holds only its preset, and cart list reports no damaged slot, so the
        // refused write left the cart intact.
        QCOMPARE(QDir(CartStore::SlotFolderPath(1)).entryList(QDir::Files), QStringList{"harbour.xmp"});
        QVERIFY(!Run({"cart", "list"}).out.contains("damaged"));
    }

    void setRejectsAndWritesNothing_data() {
        QTest::addColumn<QStringList>("assignments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("unknown key") << QStringList{"photoshop:Town=Kiel"} << "unknown key 'photoshop:Town'";
        // A valid assignment before the bad one is not written either; set writes all of its
        // assignments or none.
        QTest::newRow("good then unknown")
            << QStringList{"photoshop:City=Kiel", "dc:Subject=x"} << "unknown key 'dc:Subject'";
        QTest::newRow("structure key") << QStringList{"plus:Licensor=x"} << "plus:Licensor: structure entries";
        QTest::newRow("member key") << QStringList{"plus:LicensorName=x"} << "unknown key 'plus:LicensorName'";
        QTest::newRow("over limit") << QStringList{"photoshop:City=" + QString(101, u'k')}
                                    << "photoshop:City: the text has 101 characters";
        QTest::newRow("non-ASCII name") << QStringList{QStringLiteral("quvoiptc:BaseName=Hafen Süd")}
                                        << "quvoiptc:BaseName: " + Messages::UsAscii("Preset Name");
        QTest::newRow("unknown choice") << QStringList{"plus:ModelReleaseStatus=signed"}
                                        << "plus:ModelReleaseStatus: unknown value 'signed'";
        QTest::newRow("good then bad choice")
            << QStringList{"photoshop:City=Kiel", "photoshop:Urgency=9"} << "photoshop:Urgency: unknown value '9'";
        QTest::newRow("country code") << QStringList{"Iptc4xmpCore:CountryCode=de1"}
                                      << "Iptc4xmpCore:CountryCode: a country code";
        // The text joins 180 a's, 180 b's and six one-letter items: 180 + 1 + 180 + 12 = 373
        // characters. The save refuses that as cut off.
        QTest::newRow("keywords too long once joined")
            << QStringList{"dc:subject=" + QString(180, u'a') + "," + QString(180, u'b') + ",c,d,e,f,g,h"}
            << Messages::CutOff("Keywords");
        // The literal ends after "\x01" and "b" follows as its own literal. Otherwise b, being a
        // hex digit, would become part of the escape.
        QTest::newRow("control character") << QStringList{"photoshop:City=Kiel",
                                                          "photoshop:Headline=a\x01"
                                                          "b"}
                                           << "photoshop:Headline: " + Messages::CharacterNotKept("Headline", QChar(1));
    }
    void setRejectsAndWritesNothing() {
        QFETCH(QStringList, assignments);
        QFETCH(QString, problem);
        const QString path = FreshSample();
        const CliResult r = Run(QStringList{"set", path} + assignments);
        QCOMPARE(r.status, kExitFailure);
        QVERIFY2(r.err.contains(problem), qPrintable(r.err));
        // Any refusal leaves the sample byte for byte as written.
        QCOMPARE(ReadFile(path), SampleBytes());
    }

    // A raw converter's sidecar holds far more than a preset keeps: set refuses to drop it
    // silently and says how much would go, unless told to.
    // set and new --from save a list whose text nobody changed exactly as loaded: "Washington,
    // D.C." stays one keyword, "Smith, John" one person. Loading says which fields hold such items.
    void listItemsWithCommasSurviveSetAndNew_data() {
        QTest::addColumn<QStringList>("command");  // %fixture, %copy
        QTest::addColumn<QString>("written");
        QTest::newRow("set another field") << QStringList{"set", "%copy", "photoshop:City=Paris"} << "%copy";
        QTest::newRow("new from the preset") << QStringList{"new", "--from", "%fixture", "-o", "%made"} << "%made";
    }
    // The fixture is copied first, so set writes into the copy and never into the test data.
    void listItemsWithCommasSurviveSetAndNew() {
        QFETCH(QStringList, command);
        QFETCH(QString, written);
        const QString fixture = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/comma-items.xmp");
        const QString copy = Path(QStringLiteral("commas.xmp"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(fixture, copy));
        const auto place = [&](QString arg) {
            return arg.replace("%fixture", fixture).replace("%copy", copy).replace("%made", Path("made.xmp"));
        };
        for (QString& arg : command) arg = place(arg);
        const CliResult r = Run(command);
        QVERIFY2(r.status == kExitOk, qPrintable(r.err));
        // Both commands load the same fixture, so both print the same warning naming four fields
        // whose items hold commas.
        QCOMPARE(r.err, QStringLiteral("captoria-cli: warning: ") +
                            Messages::CommaItemsOnLoad(
                                {"Keywords", "Person shown", "Location ID", "Artwork or Object / Creator"})
                                .replace(QLatin1String("\n"), QLatin1String("\n  ")) +
                            "\n");

        // The saved file is read with XMPMetaFile rather than through show, so the lists are
        // compared item by item as stored.
        XMPMetaFile saved;
        QVERIFY(saved.Load(place(written)));
        QStringList items;
        QVERIFY(saved.Wrapper().GetListItems(14, items));
        QCOMPARE(items, (QStringList{"Washington, D.C.", "Paris"}));
        QVERIFY(saved.Wrapper().GetListItems(15, items));
        QCOMPARE(items, (QStringList{"Smith, John", "Doe, Jane"}));
    }

    // show --json prints a list whose items hold a comma item by item, and new --from-json takes
    // such a list whole: the JSON that show prints makes the same preset again.
    void listItemsWithCommasSurviveJson() {
        const QString fixture = QStringLiteral(CAPTORIA_TEST_DATA "/xmp/comma-items.xmp");
        const CliResult shown = Run({"show", "--json", fixture});
        QCOMPARE(shown.status, kExitOk);
        const QJsonObject json = ParseObject(shown.out);
        const QJsonObject fields = json.value(QStringLiteral("fields")).toObject();
        // A list whose items hold a comma is printed as an array, so no item is split at its
        // comma. City, a plain field, stays a string.
        QCOMPARE(fields.value(QStringLiteral("dc:subject")).toArray(),
                 QJsonArray({QStringLiteral("Washington, D.C."), QStringLiteral("Paris")}));
        QCOMPARE(fields.value(QStringLiteral("Iptc4xmpExt:LocationCreated/Iptc4xmpExt:LocationId")).toArray(),
                 QJsonArray({QStringLiteral("urn:loc:1,2")}));
        QCOMPARE(fields.value(QStringLiteral("photoshop:City")).toString(), QStringLiteral("Berlin"));
        const QJsonObject artwork = json.value(QStringLiteral("structures"))
                                        .toObject()
                                        .value(QStringLiteral("Iptc4xmpExt:ArtworkOrObject"))
                                        .toArray()
                                        .first()
                                        .toObject();
        QCOMPARE(artwork.value(QStringLiteral("Iptc4xmpExt:AOCreator")).toArray(),
                 QJsonArray({QStringLiteral("Rembrandt, Harmenszoon van Rijn")}));

        // --force is needed because from-json.xmp stays in the shared folder between runs.
        const QString made = Path(QStringLiteral("from-json.xmp"));
        const CliResult written =
            Run({"new", "--from-json", WriteJson("commas.json", shown.out.toUtf8()), "-o", made, "--force"});
        QVERIFY2(written.status == kExitOk, qPrintable(written.err));
        XMPMetaFile saved;
        QVERIFY(saved.Load(made));
        QStringList items;
        QVERIFY(saved.Wrapper().GetListItems(14, items));
        QCOMPARE(items, (QStringList{"Washington, D.C.", "Paris"}));
        QVERIFY(saved.Wrapper().GetListItems(15, items));
        QCOMPARE(items, (QStringList{"Smith, John", "Doe, Jane"}));
        // Showing the new file gives the very JSON it was made from.
        QCOMPARE(ParseObject(Run({"show", "--json", made}).out), json);
    }

    void setOnAnotherProgramsFile() {
        const QString path = Path(QStringLiteral("IMG_0042.xmp"));
        QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/raw-converter-sidecar.xmp"), path));
        const QByteArray before = ReadFile(path);

        const CliResult refused = Run({"set", path, "photoshop:City=Paris"});
        QCOMPARE(refused.status, kExitFailure);
        QCOMPARE(refused.out, QString());
        // tiff:Make, tiff:Model, three crs: values, two tone curve points and the German title.
        QVERIFY2(refused.err.contains(QLatin1String("holds 8 properties that a preset does not keep")),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains(QLatin1String("--force")));
        QCOMPARE(ReadFile(path), before);

        const CliResult forced = Run({"set", "--force", path, "photoshop:City=Paris"});
        QCOMPARE(forced.status, kExitOk);
        QVERIFY(forced.out.startsWith(QLatin1String("Saved ")));
        // Saved once as a preset, the file holds nothing a preset loses.
        const CliResult again = Run({"set", path, "photoshop:City=Lyon"});
        QCOMPARE(again.status, kExitOk);
    }

    // Photos are a source: show reads them (the JPEG's older IPTC block counts too), new makes a
    // preset of one, and nothing ever writes into a photo.
    void photosAreReadOnlySources_data() {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("city");
        QTest::newRow("JPEG, City only in its IPTC block") << "photo-iptc.jpg"
                                                           << "Hamburg";
        QTest::newRow("PNG") << "photo.png"
                             << "Hamburg";
    }

    void photosAreReadOnlySources() {
        QFETCH(QString, photo);
        QFETCH(QString, city);
        const QString path = Path(photo);
        // Both photos are copied from the test data, so the photo's bytes can be compared after
        // the refused set.
        QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/") + photo, path));
        const QByteArray before = ReadFile(path);

        const CliResult shown = Run({QStringLiteral("show"), QStringLiteral("--json"), path});
        QCOMPARE(shown.status, kExitOk);
        const QJsonObject fields = QJsonDocument::fromJson(shown.out.toUtf8()).object().value("fields").toObject();
        QCOMPARE(fields.value("photoshop:Headline").toString(), QStringLiteral("Harbour at dawn"));
        QCOMPARE(fields.value("photoshop:City").toString(), city);

        const QString preset = Path(QStringLiteral("from-photo.xmp"));
        const CliResult made = Run({"new", "--from", path, "-o", preset, "--force"});
        QVERIFY2(made.status == kExitOk, qPrintable(made.err));
        // A preset made from the photo shows the very JSON the photo did.
        QCOMPARE(Run({QStringLiteral("show"), QStringLiteral("--json"), preset}).out, shown.out);

        const CliResult set = Run({"set", path, "photoshop:City=Kiel"});
        QCOMPARE(set.status, kExitFailure);
        // set refuses a photo and points to new --from instead. The photo's bytes stay as they
        // were.
        QVERIFY(set.err.contains(QLatin1String("new --from")));
        QCOMPARE(ReadFile(path), before);
    }

    // A photo without any metadata is still a photo: show and new take it as an empty preset and
    // say why nothing came of it.
    void photoWithoutMetadataIsNoted() {
        const QString path = Path(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(QFile::copy(QStringLiteral(CAPTORIA_TEST_DATA "/xmp/photos/none.jpg"), path));
        // The warning names only the file name, not the whole path.
        const QString note =
            QStringLiteral("captoria-cli: warning: ") + Messages::NoMetadata(QStringLiteral("IMG_0001.jpg")) + "\n";
        const CliResult shown = Run({QStringLiteral("show"), path});
        QCOMPARE(shown.status, kExitOk);
        QCOMPARE(shown.err, note);
        const QString preset = Path(QStringLiteral("empty.xmp"));
        const CliResult made = Run({"new", "--from", path, "-o", preset});
        // The run still succeeds and writes the preset; only the warning shows that the photo held
        // nothing.
        QCOMPARE(made.status, kExitOk);
        QCOMPARE(made.err, note);
        QVERIFY(QFileInfo::exists(preset));
    }

    void setNeverWritesBesideTheFile() {
        const QString path = FreshSample(QStringLiteral("upper.XMP"));
        const CliResult r = Run({"set", path, "photoshop:City=Kiel"});
        QCOMPARE(r.status, kExitFailure);
        // The refusal names the lower-case spelling, and no file of that spelling appears beside
        // the original.
        QVERIFY2(r.err.contains("upper.xmp"), qPrintable(r.err));
        QCOMPARE(ReadFile(path), SampleBytes());
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("upper.xmp"))));
        // Reading it is fine: the extension is compared without regard to case.
        QCOMPARE(Run({"show", path}).status, kExitOk);
    }

    // A save leaves the file as the user set it up: its permissions, and a link stays a link with
    // the file it points to changed.
    void setKeepsTheFileAsTheUserHasIt_data() {
        // Each row gives the preset's starting mode and the links to create.
        QTest::addColumn<int>("mode");           // of the preset
        QTest::addColumn<QStringList>("links");  // link -> text pairs, made in order
        QTest::addColumn<QString>("saved");      // the FILE given to set
        QTest::addColumn<QString>("written");    // the preset that changes
        QTest::newRow("private preset") << 0600 << QStringList() << "kept/Harbour.xmp"
                                        << "kept/Harbour.xmp";
        QTest::newRow("preset for the group") << 0640 << QStringList() << "kept/Harbour.xmp"
                                              << "kept/Harbour.xmp";
        QTest::newRow("link to a preset in another folder")
            << 0600 << QStringList{"Link.xmp", "kept/Harbour.xmp"} << "Link.xmp"
            << "kept/Harbour.xmp";
        // Link targets are link texts, resolved from the folder of the link. Link.xmp points to
        // kept/Middle.xmp, whose text "Harbour.xmp" resolves inside kept, so the chain ends at
        // kept/Harbour.xmp.
        QTest::newRow("chain of links") << 0644
                                        << QStringList{"Link.xmp", "kept/Middle.xmp", "kept/Middle.xmp", "Harbour.xmp"}
                                        << "Link.xmp"
                                        << "kept/Harbour.xmp";
    }
    void setKeepsTheFileAsTheUserHasIt() {
        QFETCH(int, mode);
        QFETCH(QStringList, links);
        QFETCH(QString, saved);
        QFETCH(QString, written);
        // Each row gets a fresh folder, so its names and links cannot meet those of another row or
        // of dir_.
        QTemporaryDir dir;
        const QString preset = dir.filePath(written);
        QVERIFY(QDir().mkpath(QFileInfo(preset).absolutePath()));
        QVERIFY(WriteAll(preset, SampleBytes()));
        // chmod sets the mode explicitly, so the umask does not decide what the test starts from.
        QCOMPARE(::chmod(QFile::encodeName(preset).constData(), static_cast<mode_t>(mode)), 0);
        // The list holds pairs: the link's name, then its text. An odd last element is ignored.
        for (int i = 0; i + 1 < links.size(); i += 2) {
            QCOMPARE(::symlink(QFile::encodeName(links.at(i + 1)).constData(),
                               QFile::encodeName(dir.filePath(links.at(i))).constData()),
                     0);
        }

        const CliResult r = Run({"set", dir.filePath(saved), "photoshop:City=Kiel"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, kExitOk);
        // The mode after the save must equal the one set before it.
        QCOMPARE(ModeOf(preset), static_cast<mode_t>(mode));
        QCOMPARE(ParseObject(Run({"show", "--json", preset}).out).value("fields").toObject().value("photoshop:City"),
                 QJsonValue("Kiel"));
        for (int i = 0; i + 1 < links.size(); i += 2) {
            const QFileInfo link(dir.filePath(links.at(i)));
            // Every link must still be a link after the save, so the save changed the file at the
            // end of the chain rather than replacing the link.
            QVERIFY2(link.isSymLink(), qPrintable(links.at(i)));
        }
        // Nothing was written beside the link, and no temporary file stays anywhere.
        QStringList names = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names += QDir(dir.filePath("kept")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.sort();
        QStringList expected{"kept", QFileInfo(written).fileName()};
        for (int i = 0; i + 1 < links.size(); i += 2) expected.append(QFileInfo(links.at(i)).fileName());
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(names, expected);
    }

    // "show --json F | new --from-json - -o G": the JSON may reach the pipe in several writes, and
    // whatever the size of what arrives, only the bound decides that it is too large.
    void newReadsStandardInputToItsEnd_data() {
        QTest::addColumn<QList<QByteArray>>("parts");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");  // on standard error; empty: the preset is saved
        // The split falls inside the key, so new must wait for the whole input before it parses.
        QTest::newRow("JSON in two writes")
            << QList<QByteArray>{"{\"fields\": {\"photoshop:", "City\": \"Kiel\"}}\n"} << int(kExitOk) << QString();
        QTest::newRow("more than the bound")
            << QList<QByteArray>{"{\"fields\": {\"photoshop:City\": \"" + QByteArray(5 * 1024 * 1024, 'k') + "\"}}"}
            << int(kExitFailure) << "captoria-cli new: 'standard input' is too large to describe a preset\n";
        // The first write alone is small; only with the second does the input pass the bound.
        // Whatever size a single read brings, new keeps reading until the bound or the end
        // decides.
        QTest::newRow("more than the bound, in two writes")
            << QList<QByteArray>{"{\"fields\": {\"photoshop:City\": \"" + QByteArray(64 * 1024, 'k'),
                                 QByteArray(5 * 1024 * 1024, 'k') + "\"}}"}
            << int(kExitFailure) << "captoria-cli new: 'standard input' is too large to describe a preset\n";
    }
    void newReadsStandardInputToItsEnd() {
        QFETCH(QList<QByteArray>, parts);
        QFETCH(int, status);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("piped.xmp"));
        // A real pipe delivers the input in the separate writes given, which an in-process Run
        // with a buffer cannot do.
        const ChildResult r = RunWithPipedInput({"new", "--from-json", "-", "-o", out}, parts, dir.path());
        QCOMPARE(r.err, message);
        QCOMPARE(r.status, status);
        if (status != kExitOk) {
            QVERIFY(!QFileInfo::exists(out));
            return;
        }
        // On success new prints one line with the output path and the saved file's size in bytes.
        QCOMPARE(r.out, "Saved " + out + QStringLiteral(" (%1 bytes)\n").arg(QFileInfo(out).size()));
        QCOMPARE(ParseObject(Run({"show", "--json", out}).out).value("fields").toObject(),
                 QJsonObject({{"photoshop:City", "Kiel"}}));
    }

    void setOnOversizePresetReportsTheSize() {
        const QString path = Path(QStringLiteral("large.xmp"));
        QVERIFY(WriteAll(path, LargePacket(700)));
        const CliResult shown = Run({"show", "--json", path});
        // An oversize preset still loads and shows; only the save is refused.
        QCOMPARE(shown.status, kExitOk);
        const CliResult r = Run({"set", path, "photoshop:City=Kiel"});
        QCOMPARE(r.status, kExitFailure);
        // The error is exactly two lines, the second giving a whole number of KB.
        QVERIFY2(QRegularExpression("^The file size exceeds the limit allowed \\(52KB\\) and cannot be saved.\n"
                                    "Total amount of data : (\\d+)KB\n$")
                     .match(r.err)
                     .hasMatch(),
                 qPrintable(r.err));
        QCOMPARE(ReadFile(path), LargePacket(700));
    }

    void check_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("good") << SampleBytes() << int(kExitOk) << QStringList();
        QByteArray nonAscii = SampleBytes();
        // A non-ASCII preset name fails the save checks, and check reports it with the save's own
        // wording.
        nonAscii.replace("Harbour Series", "Hafen Süd");
        QTest::newRow("non-ASCII name") << nonAscii << int(kExitFailure)
                                        << QStringList{Messages::UsAsciiSave("Preset Name")};
        // Items that hold commas are saved as they were loaded, so they read back as long as they
        // loaded and pass; loading says which lists hold them.
        QByteArray commaKeywords = SampleBytes();
        QByteArray items;
        // There are 40 items from "k0,m0" to "k39,m39", each holding a comma. They take the place
        // of the sample's "harbour" item.
        for (int i = 0; i < 40; ++i)
            items += "<rdf:li>k" + QByteArray::number(i) + ",m" + QByteArray::number(i) + "</rdf:li>";
        commaKeywords.replace("<rdf:li>harbour</rdf:li>", items);
        const QString commaNote =
            QStringLiteral("captoria-cli: warning: ") + Messages::CommaItemsOnLoad({"Keywords"}).replace("\n", "\n  ");
        // Only the name makes this row fail. The comma warning comes first, then the failure, in
        // the order the messages are joined.
        QTest::newRow("every failure") << commaKeywords.replace("Harbour Series", "Hafen Süd") << int(kExitFailure)
                                       << QStringList{commaNote, Messages::UsAsciiSave("Preset Name")};
        const QByteArray large = LargePacket(700);
        // 53,248 bytes is 52 × 1024, the 52KB named in the save message.
        QVERIFY(large.size() > 53248);
        QTest::newRow("over 52KB") << large << int(kExitFailure) << QStringList{Messages::LoadTooLarge(large.size())};
        int fitting = 1;
        while (LargePacket(fitting + 1).size() <= 53248) ++fitting;
        QTest::newRow("53,248 bytes or less") << LargePacket(fitting) << int(kExitOk) << QStringList();
    }
    void check() {
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QStringList, messages);
        const QString path = Path(QStringLiteral("check.xmp"));
        QVERIFY(WriteAll(path, content));
        const CliResult r = Run({"check", path});
        QCOMPARE(r.status, status);
        if (status == kExitOk) {
            // A passing file gives "OK" on standard output and nothing on standard error.
            QCOMPARE(r.out, QStringLiteral("OK\n"));
            QCOMPARE(r.err, QString());
        } else {
            // On failure standard error holds every finding, one per line, in the order given;
            // standard output is not compared here.
            QCOMPARE(r.err, messages.join("\n") + "\n");
        }
    }

    void checkOfUnreadableFile() {
        const QString text = Path(QStringLiteral("notes.xmp"));
        QVERIFY(WriteAll(text, "no packet here"));
        const QString wrongExtension = Path(QStringLiteral("sample.jpg"));
        QVERIFY(WriteAll(wrongExtension, SampleBytes()));
        const QString relative = QDir::current().relativeFilePath(Path(QStringLiteral("absent.xmp")));
        // The four paths are a .xmp file without a packet, a valid packet under a .jpg name, a
        // relative path to a missing file, and a folder. Each is reported as unreadable, with its
        // absolute path.
        for (const QString& path : {text, wrongExtension, relative, dir_.path()}) {
            const CliResult r = Run({"check", path});
            QCOMPARE(r.status, kExitFailure);
            QCOMPARE(r.out, QString());
            QCOMPARE(r.err, Messages::CannotRead(QFileInfo(path).absoluteFilePath()) + "\n");
        }
    }

    // check names every rule that keeps a file out of the cart, in the words and order of "cart add";
    // the name judged is the file name of the absolute path, as the cart takes it.
    void checkAppliesTheCartNameRule_data() {
        QTest::addColumn<int>("probeLength");
        QTest::addColumn<QByteArray>("content");
        // probeLength is the length of the cart's probe path for the file's name: 259 passes, and
        // 260 is refused. The too-long-name finding always comes first.
        QTest::addColumn<QStringList>("messages");  // "%path": the "Cannot read" message of the file
        const QByteArray large = LargePacket(700);
        QTest::newRow("probe path of 259") << 259 << SampleBytes() << QStringList();
        QTest::newRow("probe path of 260") << 260 << SampleBytes() << QStringList{Messages::kLoadNameTooLong};
        QTest::newRow("probe path of 260, over 52KB")
            << 260 << large << QStringList{Messages::kLoadNameTooLong, Messages::LoadTooLarge(large.size())};
        QTest::newRow("probe path of 260, unreadable")
            << 260 << QByteArray("no packet here") << QStringList{Messages::kLoadNameTooLong, "%path"};
    }
    void checkAppliesTheCartNameRule() {
        QFETCH(int, probeLength);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, messages);
        TempHome home;  // the cart root decides the probe path, and "cart add" writes into the cart
        QVERIFY(home.isValid());
        // prefix is the probe path for an empty name. A name of probeLength - prefix - 4 letters
        // plus ".xmp" makes the probe path exactly probeLength; for a 60-character prefix and 260,
        // that is 196 letters.
        const int prefix = CartStore::CartProbePath(QString()).size();
        const QString path = Path(QString(probeLength - prefix - 4, QLatin1Char('n')) + QStringLiteral(".xmp"));
        QVERIFY(WriteAll(path, content));
        // The line confirms that the chosen name really gives the intended probe-path length.
        QCOMPARE(CartStore::CartProbePath(QFileInfo(path).fileName()).size(), probeLength);
        // "%path" becomes the unreadable-file message for this path, which is already absolute
        // because it lies in dir_.
        messages.replaceInStrings(QStringLiteral("%path"), Messages::CannotRead(path));

        const CliResult checked = Run({"check", path});
        if (messages.isEmpty()) {
            QCOMPARE(checked.status, kExitOk);
            QCOMPARE(checked.out, QStringLiteral("OK\n"));
            QCOMPARE(checked.err, QString());
        } else {
            QCOMPARE(checked.status, kExitFailure);
            QCOMPARE(checked.out, QString());
            QCOMPARE(checked.err, messages.join("\n") + "\n");
        }
        const CliResult added = Run({"cart", "add", "1", path});
        // cart add must refuse or accept exactly as check did, with the same findings.
        QCOMPARE(added.status, checked.status);
        QCOMPARE(added.err, checked.err);
        // The file is removed, so its long name does not stay in the shared folder.
        QVERIFY(QFile::remove(path));
    }

    // Several files in one run: every file reads as it reads alone, whatever came before it, and a
    // file that fails stops nothing. The rows put full presets before small ones and failures in
    // between, where a document or record kept from the file before would show.
    void severalFiles_data() {
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("showStatus");
        QTest::addColumn<int>("checkStatus");
        // The two columns differ where a file reads but fails the save checks: the preset failing
        // the checks and the packet over 52KB both show fine but fail check.
        QTest::newRow("two presets") << QStringList{"sample", "minimal"} << int(kExitOk) << int(kExitOk);
        QTest::newRow("the same preset twice") << QStringList{"sample", "sample"} << int(kExitOk) << int(kExitOk);
        QTest::newRow("a missing file among good ones")
            << QStringList{"sample", "missing", "minimal"} << int(kExitFailure) << int(kExitFailure);
        QTest::newRow("a file that is no preset first")
            << QStringList{"text", "sample", "minimal"} << int(kExitFailure) << int(kExitFailure);
        QTest::newRow("a preset failing the save checks")
            << QStringList{"sample", "foreign", "minimal"} << int(kExitOk) << int(kExitFailure);
        QTest::newRow("a photo without metadata after a preset")
            << QStringList{"sample", "bare", "minimal"} << int(kExitOk) << int(kExitOk);
        // Its message has two lines; each names the file.
        QTest::newRow("a preset over 52KB") << QStringList{"minimal", "large"} << int(kExitOk) << int(kExitFailure);
        QTest::newRow("nothing readable") << QStringList{"missing", "text"} << int(kExitFailure) << int(kExitFailure);
    }
    void severalFiles() {
        QFETCH(QStringList, kinds);
        QFETCH(int, showStatus);
        QFETCH(int, checkStatus);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QStringList paths;
        // Positions count from 1 and become part of each file name.
        for (int i = 0; i < kinds.size(); ++i) paths << LayOutFile(folder.path(), i + 1, kinds.at(i));

        // show --json: one array, an object per file in the order given, "SourceFile" first.
        const CliResult json = Run(QStringList{"show", "--json"} + paths);
        QCOMPARE(json.status, showStatus);
        QJsonParseError error;
        const QJsonArray array = QJsonDocument::fromJson(json.out.toUtf8(), &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(array.size(), paths.size());
        // Counting the literal opening of each object confirms that "SourceFile" is written first.
        // Parsing cannot show that, because QJsonObject keeps its keys sorted.
        QCOMPARE(json.out.count(QStringLiteral("{\n  \"SourceFile\": ")), paths.size());
        QString expectedErr;
        for (int i = 0; i < paths.size(); ++i) {
            QJsonObject entry = array.at(i).toObject();
            // take removes "SourceFile", so the rest must equal the object the file gives when
            // shown alone.
            QCOMPARE(entry.take("SourceFile").toString(), paths.at(i));
            const CliResult alone = Run({"show", "--json", paths.at(i)});
            if (alone.status == kExitOk) {
                QCOMPARE(entry, ParseObject(alone.out));
                expectedErr += LabelledLines(paths.at(i), alone.err);
            } else {
                // A file that cannot be read becomes an object with just an Error entry. Its
                // message stays out of standard error, which is why nothing is added to the
                // expected text.
                QCOMPARE(entry, (QJsonObject{{"Error", Messages::CannotRead(paths.at(i))}}));
            }
        }
        QCOMPARE(json.err, expectedErr);

        // show: a heading per file on standard output, the messages of each file on standard error.
        const CliResult text = Run(QStringList{"show"} + paths);
        QCOMPARE(text.status, showStatus);
        QString expectedOut;
        expectedErr.clear();
        for (int i = 0; i < paths.size(); ++i) {
            const CliResult alone = Run({"show", paths.at(i)});
            // Each file gets a heading "== path ==", with a blank line before every heading after
            // the first. A file that cannot be read still gets its heading, with nothing under it.
            expectedOut += (i > 0 ? "\n== " : "== ") + paths.at(i) + " ==\n" + alone.out;
            expectedErr += LabelledLines(paths.at(i), alone.err);
        }
        QCOMPARE(text.out, expectedOut);
        QCOMPARE(text.err, expectedErr);

        // check: each file's findings, every line after the file's name.
        const CliResult checked = Run(QStringList{"check"} + paths);
        QCOMPARE(checked.status, checkStatus);
        expectedOut.clear();
        expectedErr.clear();
        for (const QString& path : paths) {
            const CliResult alone = Run({"check", path});
            // check's lines on both outputs take the file's name in front, as the show messages
            // do.
            expectedOut += LabelledLines(path, alone.out);
            expectedErr += LabelledLines(path, alone.err);
        }
        QCOMPARE(checked.out, expectedOut);
        QCOMPARE(checked.err, expectedErr);
    }

    // The layout of several files, word for word, with a relative name kept as it was given.
    void severalFilesAsText() {
        const QString minimal = Path(QStringLiteral("titled.xmp"));
        QVERIFY(WriteAll(minimal, MinimalPreset("Only a title")));
        const QString relative = QDir::current().relativeFilePath(Path(QStringLiteral("absent.xmp")));
        const CliResult r = Run({"show", minimal, relative, minimal});
        QCOMPARE(r.status, kExitFailure);
        // The relative name stays as given in the headings, and the same file given twice is
        // printed twice.
        QCOMPARE(r.out, "== " + minimal + " ==\n" +
                            "Status\n"
                            "  Title/Object Name: Only a title\n"
                            "\n"
                            "== " +
                            relative +
                            " ==\n"
                            "\n"
                            "== " +
                            minimal + " ==\n" +
                            "Status\n"
                            "  Title/Object Name: Only a title\n");
        // The error line begins with the relative name as given, while the message after it names
        // the absolute path.
        QCOMPARE(r.err, relative + ": " + Messages::CannotRead(QFileInfo(relative).absoluteFilePath()) + "\n");

        const CliResult json = Run({"show", "--json", relative, minimal});
        QCOMPARE(json.status, kExitFailure);
        // The layout is compared exactly: two-space indentation, objects separated by "},\n{", an
        // Error object for the unreadable file, and an empty "structures" for a preset without
        // any.
        QCOMPARE(json.out, "[\n{\n  \"SourceFile\": \"" + relative + "\",\n  \"Error\": \"" +
                               Messages::CannotRead(QFileInfo(relative).absoluteFilePath()) +
                               "\"\n},\n{\n  \"SourceFile\": \"" + minimal +
                               "\",\n  \"fields\": {\n    \"dc:title\": \"Only a title\"\n  },\n"
                               "  \"structures\": {}\n}\n]\n");
        QCOMPARE(json.err, QString());
    }

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("show without file") << QStringList{"show"};
        QTest::newRow("show with unknown option") << QStringList{"show", "--yaml", "a.xmp"};
        // An empty file name is a usage error, not a file that cannot be read.
        QTest::newRow("show with an empty second file") << QStringList{"show", "a.xmp", ""};
        QTest::newRow("new without output") << QStringList{"new", "--from-json", "a.json"};
        QTest::newRow("new without input") << QStringList{"new", "-o", "a.xmp"};
        QTest::newRow("new with dangling option") << QStringList{"new", "-o", "a.xmp", "--from-json"};
        QTest::newRow("new with unknown option") << QStringList{"new", "--from-yaml", "a", "-o", "a.xmp"};
        QTest::newRow("set without pairs") << QStringList{"set", "a.xmp"};
        QTest::newRow("set with a bare word") << QStringList{"set", "a.xmp", "photoshop:City"};
        QTest::newRow("set with empty key") << QStringList{"set", "a.xmp", "=x"};
        QTest::newRow("check without file") << QStringList{"check"};
        QTest::newRow("check with unknown option") << QStringList{"check", "-v", "a.xmp"};
        QTest::newRow("check with an empty third file") << QStringList{"check", "a.xmp", "b.xmp", ""};
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        const CliResult r = Run(args);
        // A usage error gets its own exit status, prints nothing on standard output and always
        // says something on standard error.
        QCOMPARE(r.status, kExitUsage);
        QCOMPARE(r.out, QString());
        QVERIFY(!r.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCliPreset)
#include "tst_cli_preset.moc"
