// The apply command of captoria-cli: a preset's values written into photos already taken, through
// the same PhotoApply as the window's Apply to Photos, one line per photo for scripts to read.

#include <QFileInfo>

#include "catalogue/Messages.h"
#include "cli/CliArguments.h"
#include "cli/CliMain.h"
#include "preset/PhotoApply.h"
#include "preset/PresetRules.h"
#include "xmp/XMPMetaFile.h"

namespace {

const QString kCommand = QStringLiteral("apply");
const QString kMode = QStringLiteral("--mode");

CommandSyntax ApplySyntax() {
    ValueOption mode;
    mode.names = QStringList{kMode};
    mode.missingValue = QStringLiteral("%1 needs replace or fill");
    mode.attachedValue = true;

    CommandSyntax syntax;
    syntax.command = kCommand;
    syntax.options = {mode};
    syntax.doubleDashEndsOptions = true;
    syntax.missingPositionals =
        QStringList{QStringLiteral("PRESET and PHOTO are missing"), QStringLiteral("PHOTO is missing")};
    syntax.maxPositionals = -1;
    syntax.checkPositional = [](int, const QString& arg) {
        return arg.isEmpty() ? QStringLiteral("an empty file name") : QString();
    };
    return syntax;
}

// Opens the preset as the window opens it (a photo's values will do as well), warning as the other
// commands warn; false, with the message printed, when it does not read.
bool OpenPreset(const QString& path, PresetRecord& record, QTextStream& err) {
    XMPMetaFile document;
    const PresetRules::Opened opened = PresetRules::Open(document, record, QFileInfo(path).absoluteFilePath());
    for (const Outcome& note : opened.notes) {
        switch (note.problem) {
            case Outcome::Problem::NoMetadata:
            case Outcome::Problem::FieldsShortened:
                err << "captoria-cli: warning: " << QString(note.message).replace(u'\n', QStringLiteral("\n  "))
                    << "\n";
                break;
            case Outcome::Problem::Unreadable:
                err << note.message << "\n";
                break;
            default:
                // The cart's concerns, and list items with commas, which go onto photos whole.
                break;
        }
    }
    return opened.read;
}

}  // namespace

int RunApply(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    const std::optional<ParsedArguments> parsed = ParseArguments(ApplySyntax(), args, err);
    if (!parsed) return kExitUsage;
    ApplyMode mode = ApplyMode::Replace;
    if (parsed->values.contains(kMode)) {
        const QString given = parsed->Value(kMode);
        if (given == QLatin1String("fill")) {
            mode = ApplyMode::Fill;
        } else if (given != QLatin1String("replace")) {
            return UsageError(err, kCommand, QStringLiteral("--mode takes replace or fill, not '%1'").arg(given));
        }
    }
    const QString presetPath = parsed->positionals.first();
    const QStringList photos = parsed->positionals.mid(1);

    PresetRecord record;
    if (!OpenPreset(presetPath, record, err)) return kExitFailure;
    PhotoApply apply;
    if (const Outcome prepared = apply.Prepare(record, mode); !prepared) return PrintFailure(err, prepared);

    // Progress only for a person watching; a script reads the lines of standard output.
    const bool progress = context.standardErrorIsTerminal;
    int status = kExitOk;
    for (int i = 0; i < photos.size(); ++i) {
        const QString& photo = photos.at(i);
        if (progress) {
            err << (i + 1) << '/' << photos.size() << '\r';
            err.flush();
        }
        const Outcome outcome = apply.Apply(photo);
        if (!outcome) {
            if (progress) err << "\033[K";
            PrintFailure(err, outcome);
            status = kExitFailure;
            continue;
        }
        const QString target = PhotoApply::TargetFor(photo);
        out << (target == photo ? QStringLiteral("updated: ") : QStringLiteral("sidecar: ")) << LineField(target)
            << "\n";
        // Each line as its photo is done: a script following along, or a run cut short, sees
        // exactly the photos written.
        out.flush();
    }
    if (progress) {
        err << "\033[K";
        err.flush();
    }
    return status;
}
