// The preset commands of captoria-cli: show, new, set and check. They work on a PresetRecord with
// exactly the loading and saving rules of the form, so a preset made here behaves like one saved
// from the window.

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

#include "base/FileKinds.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/Vocabularies.h"
#include "cli/CliArguments.h"
#include "cli/CliMain.h"
#include "cli/PresetJson.h"
#include "preset/PresetRules.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

// A description of a preset is a few tens of kilobytes at most; anything far larger is not one.
constexpr qint64 kJsonSizeLimit = 4 * 1024 * 1024;

const QString kTool = QStringLiteral("captoria-cli");

const QString kJson = QStringLiteral("--json");
const QString kFromJson = QStringLiteral("--from-json");
const QString kFrom = QStringLiteral("--from");
const QString kOutput = QStringLiteral("-o");
const QString kForce = QStringLiteral("--force");

// show, set and check: FILE first. An empty FILE, as an unset shell variable gives, is no FILE, so
// the command says it is missing rather than reading the current folder.
CommandSyntax FileSyntax(const QString& command) {
    CommandSyntax syntax;
    syntax.command = command;
    syntax.doubleDashEndsOptions = true;
    syntax.skipEmptyBeforeFirstPositional = true;
    syntax.missingPositionals = QStringList{QStringLiteral("FILE is missing")};
    syntax.maxPositionals = 1;
    syntax.extraPositional = QStringLiteral("only one FILE, not '%1' as well");
    return syntax;
}

// show and check: one FILE or more. An empty name after the first is refused rather than skipped:
// the output of several files differs from that of one, so the count must be the one the user gave.
CommandSyntax FilesSyntax(const QString& command) {
    CommandSyntax syntax = FileSyntax(command);
    syntax.maxPositionals = -1;
    syntax.checkPositional = [](int index, const QString& arg) {
        return index > 0 && arg.isEmpty() ? QStringLiteral("an empty FILE after the first") : QString();
    };
    return syntax;
}

CommandSyntax ShowSyntax() {
    CommandSyntax syntax = FilesSyntax(QStringLiteral("show"));
    syntax.flags = QStringList{kJson};
    return syntax;
}

CommandSyntax NewSyntax() {
    ValueOption input;
    input.names = QStringList{kFromJson};
    input.missingValue = QStringLiteral("%1 needs a file name");
    // One of --from-json and --from; RunNew says so when neither is given.
    ValueOption from;
    from.names = QStringList{kFrom};
    from.missingValue = input.missingValue;
    ValueOption output;
    output.names = QStringList{kOutput, QStringLiteral("--output")};
    output.missingValue = input.missingValue;  // RunNew says when it is missing, after the input

    CommandSyntax syntax;
    syntax.command = QStringLiteral("new");
    syntax.flags = QStringList{kForce};
    syntax.options = {input, from, output};
    return syntax;
}

// FILE, then one KEY=VALUE or more; a KEY is never empty, a VALUE may be.
CommandSyntax SetSyntax() {
    CommandSyntax syntax = FileSyntax(QStringLiteral("set"));
    syntax.flags = QStringList{kForce};
    syntax.missingPositionals << QStringLiteral("no KEY=VALUE given");
    syntax.maxPositionals = -1;
    syntax.checkPositional = [](int index, const QString& arg) {
        return index > 0 && arg.indexOf(QLatin1Char('=')) <= 0 ? QStringLiteral("'%1' is not KEY=VALUE") : QString();
    };
    return syntax;
}

QString FullPath(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// How the lines on standard error about one of several files start: with the file as it was given,
// so that they can be told apart. For a single file they stay as they always were.
struct FileLabel {
    QString given;  // empty: the command was given one file

    // A warning: "captoria-cli: warning: TEXT", or "FILE: warning: TEXT" among several files.
    QString Warning(const QString& text) const {
        return (given.isEmpty() ? kTool : given) + QStringLiteral(": warning: ") +
               QString(text).replace(u'\n', QStringLiteral("\n  "));
    }
    // Any other message: as it stands for one file; among several, each of its lines after "FILE: ".
    QString Line(const QString& text) const {
        if (given.isEmpty()) return text;
        const QString prefix = given + QStringLiteral(": ");
        return prefix + QString(text).replace(u'\n', QLatin1Char('\n') + prefix);
    }
};

// Fills the record as opening the file in the window would; prints the product's message when the
// file cannot be read, and a warning for fields cut on loading and for list items with commas. With `cartNotes`, the
// notes that only matter for the cart (a name too long for it, a file too large) are printed in their place too, as
// failures. Nothing when the file cannot be read; with `unreadable`, its message is handed back there instead of
// being printed.
std::optional<PresetRules::Opened> LoadPreset(XMPMetaFile& document, PresetRecord& record, const QString& path,
                                              QTextStream& err, bool cartNotes = false,
                                              const FileLabel& label = FileLabel(), QString* unreadable = nullptr) {
    const PresetRules::Opened opened = PresetRules::Open(document, record, FullPath(path));
    for (const Outcome& note : opened.notes) {
        switch (note.problem) {
            case Outcome::Problem::NoMetadata:
            case Outcome::Problem::FieldsShortened:
            case Outcome::Problem::CommaInListItems:
                err << label.Warning(note.message) << "\n";
                break;
            case Outcome::Problem::Unreadable:
                if (unreadable)
                    *unreadable = note.message;
                else
                    err << label.Line(note.message) << "\n";
                break;
            default:
                if (cartNotes) err << label.Line(note.message) << "\n";
                break;
        }
    }
    if (!opened.read) return std::nullopt;
    return opened;
}

// One document and one record serve every file of a command: the toolkit starts once and its
// namespaces are registered once; between files the document only takes a fresh, empty packet.
struct FileReader {
    XMPMetaFile document;
    PresetRecord record;
    bool used = false;

    void Next() {
        if (used) document.Reset();
        used = true;
    }
};

// The command-line side of a save's plan that every writer shares: a save into the cart folder is
// refused with the window's message, a name too long for the cart is a warning (the preset is
// useful outside the cart too). The other obstacles are each command's own. False when the save
// must not go on.
bool SettleSavePlan(const PresetRules::SavePlan& plan, const QString& command, QTextStream& err) {
    for (const Outcome& refusal : plan.refusals) err << refusal.message << "\n";
    if (plan.Refused()) return false;
    if (plan.Has(Outcome::Problem::NameTooLong)) {
        err << kTool << ' ' << command << ": warning: " << Messages::kLoadNameTooLong << "\n";
    }
    return true;
}

// The checks and messages of the window's save; the document writes a temporary file and renames it.
int SavePreset(XMPMetaFile& document, const PresetRecord& record, const QString& path, QTextStream& out,
               QTextStream& err) {
    const Outcome saved = PresetRules::Save(document, record, path);
    if (!saved) {
        err << saved.message << "\n";
        return kExitFailure;
    }
    out << "Saved " << FullPath(saved.file) << " (" << saved.size << " bytes)\n";
    return kExitOk;
}

// ---- show ------------------------------------------------------------------------------------

QString DisplayOfChoice(int fieldId, const QString& storedValue) {
    const ChoiceList& list = Catalogue::ChoiceListOf(fieldId);
    const int position = Catalogue::PositionOf(list, storedValue);
    return position > 0 ? list.at(position).displayText : storedValue;
}

// "label: value", with the further lines of a multi-line value lined up under the first.
void PrintValue(QTextStream& out, const QString& indent, const QString& label, const QString& value) {
    const QString head = indent + label + QStringLiteral(": ");
    const QStringList lines =
        QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'));
    out << head << lines.first() << "\n";
    const QString pad(head.size(), QLatin1Char(' '));
    for (int i = 1; i < lines.size(); ++i) out << pad << lines.at(i) << "\n";
}

void PrintEntries(QTextStream& out, const FieldRow& button, const EntryList& entries) {
    out << "  " << button.label << ":\n";
    const CatalogueSection& kind = Catalogue::StructureKind(button.fieldId);
    const QVector<FieldRow> members = kind.left + kind.right;
    for (int n = 0; n < entries.size(); ++n) {
        const QString number = QStringLiteral("    %1. ").arg(n + 1);
        bool firstLine = true;
        for (const FieldRow& member : members) {
            const auto it = entries.at(n).find(Catalogue::PropertyIndexOf(member.fieldId));
            if (it == entries.at(n).end() || it->second.isEmpty()) continue;
            const QString value =
                member.controlKind == kControlChoice ? DisplayOfChoice(member.fieldId, it->second) : it->second;
            PrintValue(out, firstLine ? number : QString(number.size(), QLatin1Char(' ')), member.label, value);
            firstLine = false;
        }
    }
}

void PrintPreset(QTextStream& out, const PresetRecord& record) {
    bool anything = false;
    for (const CatalogueSection& section : Catalogue::Sections()) {
        bool headerShown = false;
        for (const FieldRow& row : section.left + section.right) {
            QString value;
            const EntryList* entries = nullptr;
            if (row.controlKind == kControlEditButton) {
                if (record.Entries(row.fieldId).isEmpty()) continue;
                entries = &record.Entries(row.fieldId);
            } else if (row.controlKind == kControlChoice) {
                if (record.ChoicePosition(row.fieldId) <= 0) continue;
                value = Catalogue::ChoiceListOf(row.fieldId).at(record.ChoicePosition(row.fieldId)).displayText;
            } else {
                value = record.Text(row.fieldId);
                if (value.isEmpty()) continue;
            }
            if (!headerShown) {
                out << (anything ? "\n" : "") << section.caption << "\n";
                headerShown = true;
                anything = true;
            }
            if (entries)
                PrintEntries(out, row, *entries);
            else
                PrintValue(out, QStringLiteral("  "), row.label, value);
        }
    }
    if (!anything) out << "(empty preset)\n";
}

}  // namespace

// Several files are shown one after the other, each as it is read, and a file that cannot be read
// stops nothing: as JSON, one array with an object per file, in which such a file is named with its
// "Error"; as text, a heading per file on standard output, with the message on standard error in
// place of the values.
int RunShow(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ParsedArguments> parsed = ParseArguments(ShowSyntax(), args, err);
    if (!parsed) return kExitUsage;
    const QStringList& paths = parsed->positionals;
    const bool json = parsed->Flag(kJson);

    FileReader reader;
    if (paths.size() == 1) {
        reader.Next();
        if (!LoadPreset(reader.document, reader.record, paths.first(), err)) return kExitFailure;
        if (json)
            out << PresetJson::ToJson(reader.record);
        else
            PrintPreset(out, reader.record);
        return kExitOk;
    }

    int status = kExitOk;
    if (json) out << "[\n";
    for (int i = 0; i < paths.size(); ++i) {
        const QString& path = paths.at(i);
        const FileLabel label{path};
        reader.Next();
        if (json) {
            QString problem;
            const bool read = LoadPreset(reader.document, reader.record, path, err, false, label, &problem).has_value();
            const QString object =
                read ? PresetJson::ToJson(reader.record, path) : PresetJson::ErrorJson(path, problem);
            // The object without its closing line break, so that the comma follows its brace.
            out << (i > 0 ? ",\n" : "") << QStringView(object).chopped(1);
            if (!read) status = kExitFailure;
            continue;
        }
        out << (i > 0 ? "\n" : "") << "== " << path << " ==\n";
        // On a terminal the heading comes before the file's messages, and these before the next file.
        out.flush();
        const bool read = LoadPreset(reader.document, reader.record, path, err, false, label).has_value();
        err.flush();
        if (read)
            PrintPreset(out, reader.record);
        else
            status = kExitFailure;
    }
    if (json) out << "\n]\n";
    return status;
}

// ---- new -------------------------------------------------------------------------------------

namespace {

// Appends what `fd` gives until its end or until `json` holds `limit` bytes. A pipe hands over what
// its writer has written so far, so one read may be only the first part of the text.
bool ReadToEnd(int fd, qint64 limit, QByteArray& json) {
    char buffer[65536];
    while (json.size() < limit) {
        const ssize_t got = ::read(fd, buffer, static_cast<size_t>(qMin<qint64>(sizeof buffer, limit - json.size())));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        json.append(buffer, got);
    }
    return true;
}

// The same for a device that tests hand in.
bool ReadToEnd(QIODevice& device, qint64 limit, QByteArray& json) {
    while (json.size() < limit) {
        const QByteArray part = device.read(limit - json.size());
        if (!part.isEmpty()) {
            json += part;
        } else if (!device.isSequential() || !device.waitForReadyRead(-1)) {
            return device.isReadable();
        }
    }
    return true;
}

// The preset that the JSON description at `input` ("-": standard input) gives.
bool RecordFromJson(const QString& input, const CliContext& context, PresetRecord& record, QTextStream& err) {
    QByteArray json;
    QString source;  // how messages name the input
    if (input == QLatin1String("-")) {
        // "show --json F | new --from-json - -o G": the description arrives on standard input.
        source = QStringLiteral("standard input");
        const bool read = context.standardInput ? ReadToEnd(*context.standardInput, kJsonSizeLimit + 1, json)
                                                : ReadToEnd(STDIN_FILENO, kJsonSizeLimit + 1, json);
        if (!read) {
            err << kTool << " new: cannot read standard input\n";
            return false;
        }
    } else {
        source = FullPath(input);
        QFile file(input);
        if (!QFileInfo(input).isFile() || !file.open(QIODevice::ReadOnly)) {
            err << kTool << " new: cannot read '" << source << "'\n";
            return false;
        }
        json = file.read(kJsonSizeLimit + 1);
    }
    if (json.size() > kJsonSizeLimit) {
        err << kTool << " new: '" << source << "' is too large to describe a preset\n";
        return false;
    }

    QString problem;
    if (!PresetJson::FromJson(json, record, problem)) {
        err << kTool << " new: " << source << ": " << problem << "\n";
        return false;
    }
    return true;
}

}  // namespace

int RunNew(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    const std::optional<ParsedArguments> parsed = ParseArguments(NewSyntax(), args, err);
    if (!parsed) return kExitUsage;
    const QString input = parsed->Value(kFromJson);
    const QString output = parsed->Value(kOutput);
    const QString from = parsed->Value(kFrom);
    if (input.isEmpty() && from.isEmpty())
        return UsageError(err, QStringLiteral("new"), QStringLiteral("--from-json IN.json or --from FILE is missing"));
    if (!input.isEmpty() && !from.isEmpty())
        return UsageError(err, QStringLiteral("new"), QStringLiteral("give --from-json or --from, not both"));
    if (output.isEmpty()) return UsageError(err, QStringLiteral("new"), QStringLiteral("-o OUT.xmp is missing"));

    PresetRecord record;
    if (!from.isEmpty()) {
        // A preset made from a photo or another preset: the values a load would put into the form.
        XMPMetaFile source;
        if (!LoadPreset(source, record, from, err)) return kExitFailure;
    } else if (!RecordFromJson(input, context, record, err)) {
        return kExitFailure;
    }
    const PresetRules::SavePlan plan = PresetRules::PlanSave(record, FullPath(output));
    if (!SettleSavePlan(plan, QStringLiteral("new"), err)) return kExitFailure;
    if (!parsed->Flag(kForce) && plan.Has(Outcome::Problem::FileExists)) {
        err << kTool << " new: '" << plan.target << "' exists already; add --force to replace it\n";
        return kExitFailure;
    }
    XMPMetaFile document;
    return SavePreset(document, record, output, out, err);
}

// ---- set -------------------------------------------------------------------------------------

int RunSet(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ParsedArguments> parsed = ParseArguments(SetSyntax(), args, err);
    if (!parsed) return kExitUsage;
    const QString path = parsed->positionals.first();
    QVector<QPair<QString, QString>> changes;
    for (const QString& assignment : parsed->positionals.mid(1)) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        changes.append({assignment.left(equals), assignment.mid(equals + 1)});
    }

    // Every key is checked before the file is read, so a typing error never costs a load.
    for (const auto& change : changes) {
        if (PresetJson::FieldIdOfKey(change.first) >= 0) continue;
        if (PresetJson::KindIdOfKey(change.first) >= 0)
            err << kTool << " set: " << change.first
                << ": structure entries cannot be set one by one; write them with 'new --from-json'\n";
        else
            err << kTool << " set: unknown key '" << change.first << "'\n";
        return kExitFailure;
    }

    if (FileKinds::IsPhoto(path)) {
        err << kTool << " set: '" << FullPath(path)
            << "' is a photo, which is only read; make a preset of it with 'new --from'\n";
        return kExitFailure;
    }
    XMPMetaFile document;
    PresetRecord record;
    if (!LoadPreset(document, record, path, err)) return kExitFailure;
    const PresetRules::SavePlan plan = PresetRules::PlanSave(record, FullPath(path));
    if (!SettleSavePlan(plan, QStringLiteral("set"), err)) return kExitFailure;
    // A preset is always written with the extension ".xmp"; for "NAME.XMP" that would be a second
    // file beside the one being changed.
    if (plan.Has(Outcome::Problem::OtherExtension)) {
        err << kTool << " set: '" << FullPath(path) << "' would be saved as '" << plan.target
            << "'; rename it to end in \".xmp\" first\n";
        return kExitFailure;
    }
    // Another program's file may hold more than a preset keeps; saving over it must not drop
    // that quietly.
    if (plan.Has(Outcome::Problem::LosesProperties) && !parsed->Flag(kForce)) {
        const Outcome lost = plan.Find(Outcome::Problem::LosesProperties);
        err << kTool << " set: '" << FullPath(path) << "' holds " << lost.count
            << (lost.count == 1 ? " property" : " properties")
            << " that a preset does not keep; saving would lose them. Add --force to save all the same\n";
        return kExitFailure;
    }
    for (const auto& change : changes) {
        QString problem;
        if (!PresetJson::ApplyField(record, PresetJson::FieldIdOfKey(change.first), change.second, problem)) {
            err << kTool << " set: " << problem << "\n";
            return kExitFailure;
        }
    }
    return SavePreset(document, record, path, out, err);
}

// ---- check -----------------------------------------------------------------------------------

namespace {

// The checks of one file: its findings on standard error, "OK" on standard output when there are
// none; among several files every line starts with the file's name.
bool CheckFile(FileReader& reader, const QString& path, const FileLabel& label, QTextStream& out, QTextStream& err) {
    reader.Next();
    const std::optional<PresetRules::Opened> opened =
        LoadPreset(reader.document, reader.record, path, err, true, label);
    if (!opened) return false;
    int failures = 0;
    for (const Outcome& note : opened->notes) {
        if (note.Is(Outcome::Problem::NameTooLongForCart) || note.Is(Outcome::Problem::TooLarge)) ++failures;
    }
    for (const Outcome& problem : reader.record.CheckBeforeSave(reader.document, false)) {
        err << label.Line(problem.message) << "\n";
        ++failures;
    }
    if (failures > 0) return false;
    out << label.Line(QStringLiteral("OK")) << "\n";
    return true;
}

}  // namespace

int RunCheck(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ParsedArguments> parsed = ParseArguments(FilesSyntax(QStringLiteral("check")), args, err);
    if (!parsed) return kExitUsage;
    const QStringList& paths = parsed->positionals;
    const bool several = paths.size() > 1;

    FileReader reader;
    int status = kExitOk;
    for (const QString& path : paths) {
        if (!CheckFile(reader, path, FileLabel{several ? path : QString()}, out, err)) status = kExitFailure;
        // Each file's lines stay together on a terminal, whichever stream they went to.
        if (several) {
            out.flush();
            err.flush();
        }
    }
    return status;
}
