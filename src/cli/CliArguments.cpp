/*
 * Turns a command's argument list into flags, option values and positionals as its CommandSyntax
 * describes, and reports the first misfit through UsageError. ParseArguments walks the arguments
 * once, using IsOption to tell options from positionals and FindOption to match option names.
 * After the walk it checks required options and then the number of positionals.
 */
#include "cli/CliArguments.h"

#include "cli/CliMain.h"

namespace {

const QString kTool = QStringLiteral("captoria-cli");

// A lone "-" is a file name by habit (standard input elsewhere), never an option.
bool IsOption(const QString& arg) {
    // "-" has size 1 and stays a positional; "-o" and "--" count as options.
    return arg.size() > 1 && arg.startsWith(QLatin1Char('-'));
}

// A plain replacement of every "%1" rather than QString::arg, so other percent signs in the
// message are left as they are.
QString Fill(const QString& message, const QString& arg) {
    return QString(message).replace(QLatin1String("%1"), arg);
}

const ValueOption* FindOption(const CommandSyntax& syntax, const QString& name) {
    for (const ValueOption& option : syntax.options) {
        if (option.names.contains(name)) return &option;
    }
    return nullptr;
}

}  // namespace

std::optional<ParsedArguments> ParseArguments(const CommandSyntax& syntax, const QStringList& args, QTextStream& err) {
    const auto fail = [&](const QString& message, const QString& arg) -> std::optional<ParsedArguments> {
        UsageError(err, syntax.command, Fill(message, arg));
        return std::nullopt;
    };
    ParsedArguments parsed;
    // When the syntax reads no options, every argument takes the positional path from the start.
    bool optionsEnded = !syntax.readsOptions;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (!optionsEnded && IsOption(arg)) {
            if (syntax.doubleDashEndsOptions && arg == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (syntax.flags.contains(arg)) {
                parsed.flags.insert(arg);
                continue;
            }
            if (const ValueOption* option = FindOption(syntax, arg)) {
                // A value option given as the last argument has no value to take; its missingValue
                // message gets the name as typed.
                if (i + 1 >= args.size()) return fail(option->missingValue, arg);
                // Stored under the first alias, whichever alias was typed, so a later occurrence
                // overwrites the earlier value.
                parsed.values.insert(option->names.first(), args.at(++i));
                continue;
            }
            const int equals = arg.indexOf(QLatin1Char('='));
            // equals > 0 keeps "=x" from being split. "--mode=fill" splits into "--mode" and
            // "fill", and is taken only if that option allows an attached value.
            const ValueOption* attached = equals > 0 ? FindOption(syntax, arg.left(equals)) : nullptr;
            if (attached && attached->attachedValue) {
                parsed.values.insert(attached->names.first(), arg.mid(equals + 1));
                continue;
            }
            return fail(syntax.unknownOption, arg);
        }
        if (syntax.skipEmptyBeforeFirstPositional && arg.isEmpty() && parsed.positionals.isEmpty()) continue;
        // Checked before checkPositional, so with maxPositionals 0 any positional is reported as
        // extra.
        if (syntax.maxPositionals >= 0 && parsed.positionals.size() >= syntax.maxPositionals)
            return fail(syntax.extraPositional, arg);
        if (syntax.checkPositional) {
            const QString problem = syntax.checkPositional(parsed.positionals.size(), arg);
            if (!problem.isEmpty()) return fail(problem, arg);
        }
        parsed.positionals.append(arg);
    }
    for (const ValueOption& option : syntax.options) {
        // An option given with an empty value, such as "--to=", counts as missing.
        if (!option.missingOption.isEmpty() && parsed.Value(option.names.first()).isEmpty())
            return fail(option.missingOption, QString());
    }
    // With apply's two messages, no positional reports that both are missing, and one positional
    // reports that PHOTO is missing.
    if (parsed.positionals.size() < syntax.missingPositionals.size())
        return fail(syntax.missingPositionals.at(parsed.positionals.size()), QString());
    return parsed;
}

int UsageError(QTextStream& err, const QString& command, const QString& problem, UsageHelp help) {
    // The command name is left out for a problem met before any command word.
    err << kTool << (command.isEmpty() ? QString() : QLatin1Char(' ') + command) << ": " << problem << "\n";
    if (help == UsageHelp::FullText)
        err << "\n" << CliUsage();
    else
        err << "Run '" << kTool << " --help' for the usage.\n";
    return kExitUsage;
}
