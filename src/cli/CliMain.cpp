/*
 * Dispatches captoria-cli's first argument to the command group that handles it, and holds the
 * helpers those groups share. RunCli answers help and version itself and hands every other known
 * word, with the arguments after it, to a Run function declared in the header. LineField escapes a
 * name so that tab-separated output keeps its fields and lines. PrintFailure turns a failed
 * Outcome into one error line and exit status 1.
 */
#include "cli/CliMain.h"

#include "BuildSettings.h"
#include "cli/CliArguments.h"

QString CliUsage() {
    // The cart part names 20 slots and SLOT 1-20, as does the cart command's own slot message, so
    // a change to the slot count has to reach this text as well.
    return QStringLiteral(
        "Usage: captoria-cli COMMAND [ARGUMENTS]\n"
        "\n"
        "Presets:\n"
        "  show [--json] FILE...              print the values a load would put into the form; FILE\n"
        "                                     is a preset or a photo (JPEG, TIFF, PNG, raw; read only).\n"
        "                                     Several files: each under a line '== FILE ==', or with\n"
        "                                     --json one array of objects, each with \"SourceFile\"\n"
        "                                     first and \"Error\" for a file that cannot be read\n"
        "  new --from PHOTO_OR_PRESET -o OUT.xmp [--force]\n"
        "                                     make a preset from a photo's or a preset's values\n"
        "  new --from-json IN.json -o OUT.xmp [--force]\n"
        "                                     write a preset from JSON (--force replaces OUT.xmp;\n"
        "                                     IN.json '-' reads standard input)\n"
        "  set [--force] FILE KEY=VALUE...    change fields of an existing preset; an empty VALUE\n"
        "                                     clears the field (--force also when the file holds\n"
        "                                     properties that a preset does not keep)\n"
        "  check FILE...                      check that presets can be saved and exported; with\n"
        "                                     several files each line starts with 'FILE: '\n"
        "\n"
        "  Keys are the XMP names that 'show --json' prints, for example photoshop:City,\n"
        "  dc:description, photoshop:SupplementalCategories[2]. A choice field takes its stored\n"
        "  value or the text the form shows (photoshop:Urgency=Normal). The JSON holds\n"
        "  {\"fields\": {KEY: TEXT, ...}, \"structures\": {\"plus:Licensor\": [{MEMBER: TEXT, ...}], ...}}.\n"
        "  A list may also be an array of its items, each kept whole:\n"
        "  \"dc:subject\": [\"Washington, D.C.\", \"Paris\"].\n"
        "\n"
        "Photos:\n"
        "  apply [--mode replace|fill] PRESET PHOTO...\n"
        "                                     write the preset's values into photos: JPEG, TIFF, PNG\n"
        "                                     and DNG in the photo itself, other raw files in the\n"
        "                                     sidecar NAME.xmp beside them (the raw file is never\n"
        "                                     written). replace (the default) replaces every field the\n"
        "                                     preset fills; fill fills only the photo's empty fields.\n"
        "                                     One line per photo: 'updated: PHOTO' or\n"
        "                                     'sidecar: NAME.xmp'; PRESET may be a photo too\n"
        "\n"
        "Cart:\n"
        "  cart list                          show the 20 cart slots; a slot the export would\n"
        "                                     refuse is marked damaged\n"
        "  cart add SLOT PRESET.xmp           put a preset into a slot (1-20)\n"
        "  cart remove SLOT                   empty a slot\n"
        "\n"
        "Memory card:\n"
        "  drives                             list the drives that can take presets\n"
        "  export --to MOUNTPOINT [--force-folder]\n"
        "                                     write the cart to the card's camera folder\n"
        "\n"
        "Options:\n"
        "  --help                             show this text\n"
        "  --version                          show the version\n"
        "\n"
        "Exit status: 0 success, 1 failure (of any of several files), 2 usage error.\n");
}

QString LineField(const QString& name) {
    QString text;
    // Each character turns into one or more, so the result is at least as long as the name;
    // reserving that length covers names with no characters to escape.
    text.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Because a backslash is always doubled, each escape can be told apart from literal text:
        // a name holding a backslash and a 't' comes out as "\\t", while a name holding a tab
        // comes out as "\t".
        if (u == u'\\') {
            text += QStringLiteral("\\\\");
        } else if (u == u'\t') {
            text += QStringLiteral("\\t");
        } else if (u == u'\n') {
            text += QStringLiteral("\\n");
        } else if (u < 0x20 || u == 0x7f) {
            text += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            text += c;
        }
    }
    return text;
}

int PrintFailure(QTextStream& err, const Outcome& outcome) {
    // The cause follows after one space only when Cause() is non-empty, and the line always ends
    // with '\n', so callers add no line break of their own.
    err << outcome.message;
    const QString cause = outcome.Cause();
    if (!cause.isEmpty()) err << ' ' << cause;
    err << '\n';
    return kExitFailure;
}

// Only the first argument is looked at here, and it is compared exactly and case-sensitively. A
// "--help" later in the list is left to the command's own parsing.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    if (args.isEmpty()) {
        // With no arguments the usage goes to standard error with status 2, unlike an explicit
        // request for help.
        err << CliUsage();
        return kExitUsage;
    }
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // These three spellings print the usage to standard output with status 0.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out << CliUsage();
        return kExitOk;
    }
    // Only the long form is accepted; "-v" falls through to the unknown-command error.
    if (command == QLatin1String("--version")) {
        out << "captoria-cli " << BuildSettings::kProductVersion << "\n";
        return kExitOk;
    }
    if (command == QLatin1String("show")) return RunShow(rest, out, err);
    if (command == QLatin1String("new")) return RunNew(rest, out, err, context);
    if (command == QLatin1String("set")) return RunSet(rest, out, err);
    if (command == QLatin1String("check")) return RunCheck(rest, out, err);
    if (command == QLatin1String("cart")) return RunCart(rest, out, err);
    if (command == QLatin1String("drives")) return RunDrives(rest, out, err, context);
    if (command == QLatin1String("export")) return RunExport(rest, out, err, context);
    if (command == QLatin1String("apply")) return RunApply(rest, out, err, context);
    // No command name is passed, because the error concerns the command word itself, and
    // UsageHelp::FullText asks for the whole usage text.
    return UsageError(err, QString(), QStringLiteral("unknown command '%1'").arg(command), UsageHelp::FullText);
}
