#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>

// How captoria-cli reads the arguments after a command word. Each command describes what it takes;
// the reading, and the form of the message for what does not fit, are the same for all commands.
// In a message text "%1" stands for the argument at fault.

// An option followed by its value ("-o OUT.xmp"). Given twice, the last value counts.
struct ValueOption {
    QStringList names;           // aliases; the first is the one ParsedArguments::Value asks for
    QString missingValue;        // the option comes last, without its value; "%1" is the name as given
    QString missingOption;       // when not empty the option must be given, with a value that is not empty
    bool attachedValue = false;  // "--name=VALUE" is read as well
};

struct CommandSyntax {
    QString command;           // how messages name the command: "captoria-cli COMMAND: ..."
    bool readsOptions = true;  // false: an argument starting with '-' is a positional like any other
    QStringList flags;
    QList<ValueOption> options;
    bool doubleDashEndsOptions = false;
    QString unknownOption = QStringLiteral("unknown option '%1'");

    // Required positionals: missingPositionals[n] is the message when only n were given.
    QStringList missingPositionals;
    int maxPositionals = 0;  // -1: no limit
    QString extraPositional = QStringLiteral("unexpected argument '%1'");
    bool skipEmptyBeforeFirstPositional = false;
    // Checks a positional where it is met, so that the first problem on the line is the one
    // reported: the message for the argument, or an empty text when it is fine.
    std::function<QString(int index, const QString& argument)> checkPositional;
};

struct ParsedArguments {
    QSet<QString> flags;
    QMap<QString, QString> values;  // by the first name of the option
    QStringList positionals;

    bool Flag(const QString& name) const { return flags.contains(name); }
    QString Value(const QString& name) const { return values.value(name); }
};

// Reads `args` as `syntax` describes, from left to right. At the first argument that does not fit,
// then at a missing option, then at missing positionals, prints the usage error and returns nothing.
std::optional<ParsedArguments> ParseArguments(const CommandSyntax& syntax, const QStringList& args, QTextStream& err);

enum class UsageHelp {
    Hint,      // a line that points to --help
    FullText,  // the whole usage text, for a command word that names no command
};

// Prints "captoria-cli[ COMMAND]: PROBLEM" and the help; returns the usage exit status.
int UsageError(QTextStream& err, const QString& command, const QString& problem, UsageHelp help = UsageHelp::Hint);
