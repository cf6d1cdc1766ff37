// captoria-cli's answers to arguments it cannot use, word for word: scripts match these messages and
// the exit status 2. Rows that the argument reading lets through end at the first step after it
// (a file that is not there, an empty cart slot), which shows what the arguments were read as.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "BuildSettings.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"
#include "support/CliRun.h"
#include "support/TempHome.h"

namespace {

// Every usage error ends with this hint line. Plain failures (AddFailure) and the top-level
// unknown-command case do not use it.
const QString kHint = QStringLiteral("Run 'captoria-cli --help' for the usage.\n");

// Both placeholders are filled in one pass, so a '%1' inside the problem text is not substituted
// again. For example, ("show", "FILE is missing") gives "captoria-cli show: FILE is missing\n"
// followed by kHint.
QString UsageError(const QString& command, const QString& problem) {
    return QStringLiteral("captoria-cli %1: %2\n").arg(command, problem) + kHint;
}

// The message for a file of the current folder, which is empty while these tests run.
QString CannotRead(const QString& name) {
    // The path is absolute and lies under the "work" folder that initTestCase makes current.
    // Callers that expect a per-file prefix such as "a.xmp: " add it in front of this text.
    return Messages::CannotRead(QDir::current().absoluteFilePath(name)) + "\n";
}

// Each _data function calls this first. Every row must stream its values in this exact order:
// args, status, out, err.
void AddColumns() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
}

// A usage row expects exit status kExitUsage, nothing on stdout, and the "captoria-cli COMMAND:
// problem" line plus the hint on stderr.
void AddUsageError(const char* row, const QStringList& args, const QString& command, const QString& problem) {
    QTest::newRow(row) << args << int(kExitUsage) << QString() << UsageError(command, problem);
}

// A failure row expects kExitFailure and empty stdout, and takes stderr whole, with no hint added.
void AddFailure(const char* row, const QStringList& args, const QString& err) {
    QTest::newRow(row) << args << int(kExitFailure) << QString() << err;
}

}  // namespace

// Each test slot runs the shared Verify over the rows of its same-named _data function. The rows
// are grouped by the commands they exercise.
class TestCliUsage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void commandWord_data();
    void commandWord() { Verify(); }
    void presetCommands_data();
    void presetCommands() { Verify(); }
    void cartCommands_data();
    void cartCommands() { Verify(); }
    void cardCommands_data();
    void cardCommands() { Verify(); }

private:
    // Runs the CLI in-process with the row's arguments and compares all three outputs. It then
    // checks that nothing was created on disk.
    void Verify();

    // Owns the temporary home for the whole test case; it is released only in cleanupTestCase.
    std::unique_ptr<TempHome> home_;
    // The working folder from before initTestCase, restored afterwards.
    QString previousFolder_;
};

// The current folder is saved before it is changed. "work" is created fresh and empty, so the
// empty-folder check in Verify starts from nothing.
void TestCliUsage::initTestCase() {
    home_ = std::make_unique<TempHome>();
    QVERIFY(home_->isValid());
    previousFolder_ = QDir::currentPath();
    const QString folder = home_->filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir::setCurrent(folder));
}

// The old folder is restored before the temporary home is dropped, so the process does not sit
// inside a folder that is being removed.
void TestCliUsage::cleanupTestCase() {
    QDir::setCurrent(previousFolder_);
    home_.reset();
}

// The QTEST checks stop at the first mismatch, and err is compared first, so a wrong message is
// the failure that gets reported.
void TestCliUsage::Verify() {
    QFETCH(QStringList, args);
    const CliResult result = Run(args);
    QTEST(result.err, "err");
    QTEST(result.out, "out");
    QTEST(result.status, "status");
    // Nothing that an argument names comes into being.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // This holds even for the cart rows that exit with kExitOk: reading or removing a slot must
    // not create the cart storage.
    QVERIFY(!QFileInfo::exists(CartStore::CartRoot()));
}

// The help and version texts come from CliUsage and BuildSettings rather than literals. These rows
// therefore check which stream, which status, and when the texts appear, not their wording.
void TestCliUsage::commandWord_data() {
    AddColumns();
    const QString usage = CliUsage();
    const QString version = QStringLiteral("captoria-cli %1\n").arg(QLatin1String(BuildSettings::kProductVersion));
    // An unknown top-level word gets no command name before the colon, a blank line, and then the
    // whole usage instead of the hint. For "list" it reads "captoria-cli: unknown command
    // 'list'\n\n" followed by the usage.
    const auto unknown = [&](const QString& word) {
        return QStringLiteral("captoria-cli: unknown command '%1'\n\n").arg(word) + usage;
    };
    // With no arguments the usage goes to stderr with kExitUsage. Asking for help puts the same
    // text on stdout with kExitOk.
    QTest::newRow("no arguments") << QStringList{} << int(kExitUsage) << QString() << usage;
    QTest::newRow("unknown command") << QStringList{"list"} << int(kExitUsage) << QString() << unknown("list");
    QTest::newRow("command words are lower case")
        << QStringList{"Show", "a.xmp"} << int(kExitUsage) << QString() << unknown("Show");
    QTest::newRow("unknown option") << QStringList{"--json"} << int(kExitUsage) << QString() << unknown("--json");
    // An empty string still counts as a command word and is quoted as ''.
    QTest::newRow("empty command") << QStringList{""} << int(kExitUsage) << QString() << unknown("");
    QTest::newRow("--help") << QStringList{"--help"} << int(kExitOk) << usage << QString();
    QTest::newRow("-h") << QStringList{"-h"} << int(kExitOk) << usage << QString();
    QTest::newRow("help") << QStringList{"help"} << int(kExitOk) << usage << QString();
    // Help and version are decided by the first argument alone; later arguments, even bad options,
    // are not looked at.
    QTest::newRow("--help ignores what follows")
        << QStringList{"--help", "show", "--bad"} << int(kExitOk) << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << int(kExitOk) << version << QString();
    QTest::newRow("--version ignores what follows")
        << QStringList{"--version", "x"} << int(kExitOk) << version << QString();
    // Once a command word is read, --help is just another option that the command does not know.
    QTest::newRow("--help of a command is an option") << QStringList{"show", "--help"} << int(kExitUsage) << QString()
                                                      << UsageError("show", "unknown option '--help'");
}

// Rows for show, new, set and check. No named file exists, so rows that pass argument reading end
// with a read error that reveals how the arguments were taken.
void TestCliUsage::presetCommands_data() {
    AddColumns();

    AddUsageError("show: no FILE", {"show"}, "show", "FILE is missing");
    AddUsageError("show: empty FILE", {"show", ""}, "show", "FILE is missing");
    AddUsageError("show: --json, no FILE", {"show", "--json"}, "show", "FILE is missing");
    AddUsageError("show: unknown option", {"show", "--yaml", "a.xmp"}, "show", "unknown option '--yaml'");
    AddUsageError("show: short unknown option", {"show", "a.xmp", "-j"}, "show", "unknown option '-j'");
    AddUsageError("show: --json=value", {"show", "--json=1", "a.xmp"}, "show", "unknown option '--json=1'");
    // With several files, each gets a "== name ==" header on stdout, with a blank line between
    // them. Each error is prefixed with the file name, and both files are tried before the failure
    // status is returned.
    QTest::newRow("show: two files") << QStringList{"show", "a.xmp", "b.xmp"} << int(kExitFailure)
                                     << QStringLiteral("== a.xmp ==\n\n== b.xmp ==\n")
                                     << "a.xmp: " + CannotRead("a.xmp") + "b.xmp: " + CannotRead("b.xmp");
    // An empty file name is reported only after a first file. An empty first argument is skipped
    // instead (see "empty then FILE").
    AddUsageError("show: empty second FILE", {"show", "a.xmp", ""}, "show", "an empty FILE after the first");
    // Arguments are checked left to right, and the first problem found is the one reported.
    AddUsageError("show: first problem wins", {"show", "a.xmp", "", "--yaml"}, "show", "an empty FILE after the first");
    AddUsageError("show: option among files", {"show", "a.xmp", "b.xmp", "--yaml"}, "show", "unknown option '--yaml'");
    // After "--", words starting with a dash are file names. Here the two names get headers and
    // prefixes just like ordinary files.
    QTest::newRow("show: option after --") << QStringList{"show", "--", "a.xmp", "--json"} << int(kExitFailure)
                                           << QStringLiteral("== a.xmp ==\n\n== --json ==\n")
                                           << "a.xmp: " + CannotRead("a.xmp") + "--json: " + CannotRead("--json");
    // --json is accepted after the file. With a single file there is no header and no name prefix.
    AddFailure("show: --json after FILE", {"show", "a.xmp", "--json"}, CannotRead("a.xmp"));
    AddFailure("show: -- then a dash name", {"show", "--", "--json"}, CannotRead("--json"));
    // Only the first "--" ends the options; the second is taken as a file name.
    AddFailure("show: second -- is a FILE", {"show", "--json", "--", "--"}, CannotRead("--"));
    AddFailure("show: a lone dash is a FILE", {"show", "-"}, CannotRead("-"));
    AddFailure("show: empty then FILE", {"show", "", "a.xmp"}, CannotRead("a.xmp"));

    // The input is checked before the output. An empty value counts as missing, as the rows below
    // show.
    AddUsageError("new: nothing", {"new"}, "new", "--from-json IN.json or --from FILE is missing");
    AddUsageError("new: no output", {"new", "--from-json", "a.json"}, "new", "-o OUT.xmp is missing");
    AddUsageError("new: no input", {"new", "-o", "a.xmp", "--force"}, "new",
                  "--from-json IN.json or --from FILE is missing");
    AddUsageError("new: both inputs", {"new", "--from-json", "a.json", "--from", "b.jpg", "-o", "a.xmp"}, "new",
                  "give --from-json or --from, not both");
    AddUsageError("new: empty input", {"new", "--from-json", "", "-o", "a.xmp"}, "new",
                  "--from-json IN.json or --from FILE is missing");
    AddUsageError("new: empty output", {"new", "--from-json", "a.json", "--output", ""}, "new",
                  "-o OUT.xmp is missing");
    // An option that needs a value but comes last is named in the message by the spelling actually
    // given, -o or --output.
    AddUsageError("new: --from-json at the end", {"new", "-o", "a.xmp", "--from-json"}, "new",
                  "--from-json needs a file name");
    AddUsageError("new: -o at the end", {"new", "--from-json", "a.json", "-o"}, "new", "-o needs a file name");
    AddUsageError("new: --output at the end", {"new", "--from-json", "a.json", "--output"}, "new",
                  "--output needs a file name");
    AddUsageError("new: --output=value", {"new", "--from-json", "a.json", "--output=a.xmp"}, "new",
                  "unknown option '--output=a.xmp'");
    AddUsageError("new: unknown option", {"new", "--from-yaml", "a", "-o", "a.xmp"}, "new",
                  "unknown option '--from-yaml'");
    // Unlike show, set and check, new has no end-of-options marker.
    AddUsageError("new: -- is no end of options", {"new", "--", "-o", "a.xmp"}, "new", "unknown option '--'");
    AddUsageError("new: positional", {"new", "--from-json", "a.json", "-o", "a.xmp", "extra"}, "new",
                  "unexpected argument 'extra'");
    AddUsageError("new: empty positional", {"new", ""}, "new", "unexpected argument ''");
    AddUsageError("new: first problem wins", {"new", "extra", "--bogus"}, "new", "unexpected argument 'extra'");
    // -o takes "--force" as its file name. Reading the input then fails, with a message worded
    // differently from CannotRead.
    AddFailure("new: a value may start with a dash", {"new", "-o", "--force", "--from-json", "a.json"},
               "captoria-cli new: cannot read '" + QDir::current().absoluteFilePath("a.json") + "'\n");
    // A repeated --from-json replaces the earlier one, so a.json is the file read, not b.json.
    AddFailure("new: the last value counts", {"new", "--from-json", "b.json", "-o", "a.xmp", "--from-json", "a.json"},
               "captoria-cli new: cannot read '" + QDir::current().absoluteFilePath("a.json") + "'\n");

    // Here the empty-FILE rule works as in show: an empty first argument is passed over, and the
    // next word becomes FILE.
    AddUsageError("set: nothing", {"set"}, "set", "FILE is missing");
    AddUsageError("set: no KEY=VALUE", {"set", "a.xmp"}, "set", "no KEY=VALUE given");
    AddUsageError("set: empty FILE is skipped", {"set", "", "a.xmp"}, "set", "no KEY=VALUE given");
    AddUsageError("set: bare word", {"set", "a.xmp", "x"}, "set", "'x' is not KEY=VALUE");
    AddUsageError("set: empty key", {"set", "a.xmp", "=x"}, "set", "'=x' is not KEY=VALUE");
    // The bad argument is quoted literally; a '%1' in it is not treated as a placeholder.
    AddUsageError("set: %1 in an argument", {"set", "a.xmp", "x%1y"}, "set", "'x%1y' is not KEY=VALUE");
    AddUsageError("set: empty argument", {"set", "a.xmp", ""}, "set", "'' is not KEY=VALUE");
    AddUsageError("set: unknown option", {"set", "a.xmp", "--bogus", "x"}, "set", "unknown option '--bogus'");
    AddUsageError("set: first problem wins", {"set", "a.xmp", "x", "--bogus"}, "set", "'x' is not KEY=VALUE");
    AddUsageError("set: second -- is no KEY=VALUE", {"set", "a.xmp", "--", "--"}, "set", "'--' is not KEY=VALUE");
    // The key is rejected before the file is read, since "-a.xmp" does not exist either.
    // photoshop:City (below) gets as far as reading, so the set of known keys decides the outcome.
    AddFailure("set: -- then a dash FILE", {"set", "--", "-a.xmp", "photoshop:Town=x"},
               "captoria-cli set: unknown key 'photoshop:Town'\n");
    AddFailure("set: -- then a dash KEY", {"set", "a.xmp", "--", "-x=1"}, "captoria-cli set: unknown key '-x'\n");
    // The split is at the first '=', so the value "a=b" is accepted and the run goes on to read
    // a.xmp.
    AddFailure("set: VALUE may hold =", {"set", "a.xmp", "photoshop:City=a=b"}, CannotRead("a.xmp"));

    AddUsageError("check: no FILE", {"check"}, "check", "FILE is missing");
    AddUsageError("check: empty FILE", {"check", ""}, "check", "FILE is missing");
    AddUsageError("check: unknown option", {"check", "-v", "a.xmp"}, "check", "unknown option '-v'");
    AddUsageError("check: --json", {"check", "a.xmp", "--json"}, "check", "unknown option '--json'");
    // Like show, each error is prefixed with its file name, but check prints no headers, so stdout
    // stays empty.
    AddFailure("check: two files", {"check", "a.xmp", "b.xmp"},
               "a.xmp: " + CannotRead("a.xmp") + "b.xmp: " + CannotRead("b.xmp"));
    AddUsageError("check: empty second FILE", {"check", "a.xmp", ""}, "check", "an empty FILE after the first");
    AddFailure("check: -- then a dash name", {"check", "--", "-v"}, CannotRead("-v"));
}

// Rows for the cart subcommands, which name "cart" as the command in every usage error.
void TestCliUsage::cartCommands_data() {
    AddColumns();
    // Filled with the slot text exactly as given, including the empty string.
    const QString slotProblem = QStringLiteral("SLOT must be a number from 1 to 20, not '%1'");

    AddUsageError("no command", {"cart"}, "cart", "name a command: list, add or remove");
    AddUsageError("unknown command", {"cart", "empty"}, "cart", "unknown command 'empty'");
    // Under cart, --help is treated as an unknown subcommand, not as a request for help.
    AddUsageError("--help is no command", {"cart", "--help"}, "cart", "unknown command '--help'");
    AddUsageError("list with argument", {"cart", "list", "1", "2"}, "cart", "list takes no arguments, not '1'");
    AddUsageError("list with option", {"cart", "list", "--all"}, "cart", "list takes no arguments, not '--all'");
    AddUsageError("add: nothing", {"cart", "add"}, "cart", "add takes SLOT and PRESET.xmp");
    AddUsageError("add: no preset", {"cart", "add", "1"}, "cart", "add takes SLOT and PRESET.xmp");
    AddUsageError("add: three arguments", {"cart", "add", "1", "a.xmp", "b.xmp"}, "cart",
                  "add takes SLOT and PRESET.xmp");
    // The argument count is checked before the slot value, so a lone "0" gets the count message,
    // not the range message.
    AddUsageError("add: count before slot", {"cart", "add", "0"}, "cart", "add takes SLOT and PRESET.xmp");
    AddUsageError("add: slot 0", {"cart", "add", "0", "a.xmp"}, "cart", slotProblem.arg("0"));
    AddUsageError("add: slot 21", {"cart", "add", "21", "a.xmp"}, "cart", slotProblem.arg("21"));
    AddUsageError("add: slot abc", {"cart", "add", "abc", "a.xmp"}, "cart", slotProblem.arg("abc"));
    // A dash word in the slot position is read as a slot value and fails the range check.
    AddUsageError("add: option as slot", {"cart", "add", "--slot", "a.xmp"}, "cart", slotProblem.arg("--slot"));
    AddUsageError("remove: nothing", {"cart", "remove"}, "cart", "remove takes SLOT");
    AddUsageError("remove: two slots", {"cart", "remove", "1", "2"}, "cart", "remove takes SLOT");
    AddUsageError("remove: -- is no end of options", {"cart", "remove", "--", "1"}, "cart", "remove takes SLOT");
    AddUsageError("remove: slot 0", {"cart", "remove", "0"}, "cart", slotProblem.arg("0"));
    AddUsageError("remove: slot 21", {"cart", "remove", "21"}, "cart", slotProblem.arg("21"));
    AddUsageError("remove: slot -1", {"cart", "remove", "-1"}, "cart", slotProblem.arg("-1"));
    AddUsageError("remove: slot abc", {"cart", "remove", "abc"}, "cart", slotProblem.arg("abc"));
    AddUsageError("remove: empty slot", {"cart", "remove", ""}, "cart", slotProblem.arg(""));
    // "0005" is rejected although 5 is in range, while "020" and "05:" below are accepted. So the
    // slot's written form is checked as well as its number.
    AddUsageError("remove: four digits", {"cart", "remove", "0005"}, "cart", slotProblem.arg("0005"));
    AddUsageError("remove: colon alone", {"cart", "remove", ":"}, "cart", slotProblem.arg(":"));
    // "05:" is taken as slot 5. Removing from the empty slot still succeeds, printing the slot's
    // line with two empty tab-separated fields.
    QTest::newRow("remove: label 05:") << QStringList{"cart", "remove", "05:"} << int(kExitOk)
                                       << QStringLiteral("05:\t\t\n") << QString();
    // A leading zero is allowed here: "020" is read as slot 20 and printed as "20:".
    QTest::newRow("remove: 020") << QStringList{"cart", "remove", "020"} << int(kExitOk) << QStringLiteral("20:\t\t\n")
                                 << QString();
    // The same "05:" form passes slot reading for add, and the row ends at reading the missing
    // preset.
    AddFailure("add: label 05:", {"cart", "add", "05:", "a.xmp"}, CannotRead("a.xmp"));
}

// Rows for drives and export. In these rows an argument that is not accepted is reported as
// "unexpected argument", whatever its form.
void TestCliUsage::cardCommands_data() {
    AddColumns();

    AddUsageError("drives: argument", {"drives", "extra"}, "drives", "unexpected argument 'extra'");
    // drives accepts no arguments at all, so --help is reported like any other extra word.
    AddUsageError("drives: option", {"drives", "--help"}, "drives", "unexpected argument '--help'");
    AddUsageError("drives: empty argument", {"drives", ""}, "drives", "unexpected argument ''");

    AddUsageError("export: no --to", {"export"}, "export", "name the card with --to MOUNTPOINT");
    AddUsageError("export: --force-folder only", {"export", "--force-folder"}, "export",
                  "name the card with --to MOUNTPOINT");
    // A trailing --to with no value is reported as an unexpected argument, unlike new's "needs a
    // file name".
    AddUsageError("export: --to at the end", {"export", "--to"}, "export", "unexpected argument '--to'");
    AddUsageError("export: --to at the end after a value", {"export", "--to", "a", "--to"}, "export",
                  "unexpected argument '--to'");
    AddUsageError("export: empty --to", {"export", "--to", ""}, "export", "name the card with --to MOUNTPOINT");
    // "--to=" with nothing after it counts as no card being named.
    AddUsageError("export: empty --to=", {"export", "--to="}, "export", "name the card with --to MOUNTPOINT");
    AddUsageError("export: unknown option", {"export", "--to", "a", "--quick"}, "export",
                  "unexpected argument '--quick'");
    AddUsageError("export: --force-folder=value", {"export", "--to", "a", "--force-folder=1"}, "export",
                  "unexpected argument '--force-folder=1'");
    AddUsageError("export: positional", {"export", "a"}, "export", "unexpected argument 'a'");
    // "--" is not an end-of-options marker for export.
    AddUsageError("export: --", {"export", "--", "--to", "a"}, "export", "unexpected argument '--'");
    AddUsageError("export: -t is no --to", {"export", "-t", "a"}, "export", "unexpected argument '-t'");
    AddUsageError("export: first problem wins", {"export", "a", "--to"}, "export", "unexpected argument 'a'");
    // The --to=PATH form is accepted. The folder check quotes the path as given, not as an
    // absolute path.
    AddFailure("export: --to=PATH", {"export", "--to=missing"}, "captoria-cli export: 'missing' is not a folder\n");
    // The later --to=b replaces "a", and --force-folder is accepted before the folder is checked.
    AddFailure("export: the last --to counts", {"export", "--to", "a", "--to=b", "--force-folder"},
               "captoria-cli export: 'b' is not a folder\n");
    // The word after --to is always its value, even when it looks like an option.
    AddFailure("export: a value may start with a dash", {"export", "--to", "--force-folder"},
               "captoria-cli export: '--force-folder' is not a folder\n");
}

// Makes a main that runs TestCliUsage under a QCoreApplication without a GUI. The .moc include
// below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cli_usage.moc"
