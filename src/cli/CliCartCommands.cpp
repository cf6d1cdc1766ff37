// The cart commands of captoria-cli: list, add and remove. They apply changes through the same
// CartStore steps as the cart window, and take only presets the window would let into the cart.

#include <QFileInfo>

#include "card/CardExport.h"
#include "cart/CartChanges.h"
#include "cart/CartListing.h"
#include "cart/CartStore.h"
#include "catalogue/Messages.h"
#include "cli/CliArguments.h"
#include "cli/CliMain.h"
#include "preset/PresetRules.h"

namespace {

const QString kCommand = QStringLiteral("cart");
const QString kSlotProblem = QStringLiteral("SLOT must be a number from 1 to 20, not '%1'");

// The cart commands take no options, so that "-1" is a slot the message can name.
CommandSyntax CartSyntax(int positionals, const QString& problem) {
    CommandSyntax syntax;
    syntax.command = kCommand;
    syntax.readsOptions = false;
    syntax.missingPositionals = QStringList(positionals, problem);
    syntax.maxPositionals = positionals;
    syntax.extraPositional = problem;
    return syntax;
}

// A slot as a number from 1 to 20; "05" and the list's "05:" name the same slot. 0 when it is none.
int ParseSlot(const QString& text) {
    QString digits = text;
    if (digits.endsWith(QLatin1Char(':'))) digits.chop(1);
    if (digits.isEmpty() || digits.size() > 3) return 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    }
    const int slot = digits.toInt();
    return slot >= 1 && slot <= CartStore::kSlotCount ? slot : 0;
}

// One slot as the window's list shows it: label, time and file name, separated by tabs so that
// scripts can cut the fields; an empty slot keeps its empty fields. A slot that the export would
// refuse gets a fourth field, "damaged".
QString SlotLine(int slot, const CartStore::SlotEntry& entry) {
    QString line = CartStore::SlotLabel(slot) + QLatin1Char('\t') + Messages::SlotTime(entry.modified) +
                   QLatin1Char('\t') + LineField(entry.fileName);
    if (entry.damaged) line += QStringLiteral("\tdamaged");
    return line;
}

// The slots as the export would take them: every slot it would refuse is damaged.
CartStore::SlotListing ListAsTheExportTakes() {
    return CartStore::ListSlots(CardExport::CartEntryCheck());
}

// The window lets a preset into the cart only when its name fits a slot, it reads as a preset and
// it passes the checks of Save. Every reason that applies is printed, in the order in which
// opening the file in the window would show them.
bool IsFitForCart(const QString& path, QTextStream& err) {
    const Outcomes problems = PresetRules::CheckForCart(path);
    for (const Outcome& problem : problems) err << problem.message << "\n";
    return problems.isEmpty();
}

int Apply(int slot, CartStore::SlotChange change, const QString& presetPath, const QString& presetName,
          QTextStream& out, QTextStream& err) {
    // The copies are checked as the export checks them, so the export need not read them again.
    const Outcome outcome =
        CartStore::ApplyCartChanges({{slot, change}}, presetPath, presetName, CardExport::CartEntryCheck());
    if (!outcome.ok()) return PrintFailure(err, outcome);
    out << SlotLine(slot, ListAsTheExportTakes().entries.at(slot - 1)) << "\n";
    return kExitOk;
}

int RunList(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!ParseArguments(CartSyntax(0, QStringLiteral("list takes no arguments, not '%1'")), args, err))
        return kExitUsage;
    const CartStore::SlotListing listing = ListAsTheExportTakes();
    for (int slot = 1; slot <= CartStore::kSlotCount; ++slot) {
        out << SlotLine(slot, listing.entries.at(slot - 1)) << "\n";
    }
    return kExitOk;
}

int RunAdd(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ParsedArguments> parsed =
        ParseArguments(CartSyntax(2, QStringLiteral("add takes SLOT and PRESET.xmp")), args, err);
    if (!parsed) return kExitUsage;
    const int slot = ParseSlot(parsed->positionals.at(0));
    if (slot == 0) return UsageError(err, kCommand, kSlotProblem.arg(parsed->positionals.at(0)));
    const QString path = QFileInfo(parsed->positionals.at(1)).absoluteFilePath();
    if (!IsFitForCart(path, err)) return kExitFailure;

    return Apply(slot, CartStore::SlotChange::Copy, path, QFileInfo(path).fileName(), out, err);
}

int RunRemove(const QStringList& args, QTextStream& out, QTextStream& err) {
    const std::optional<ParsedArguments> parsed =
        ParseArguments(CartSyntax(1, QStringLiteral("remove takes SLOT")), args, err);
    if (!parsed) return kExitUsage;
    const int slot = ParseSlot(parsed->positionals.at(0));
    if (slot == 0) return UsageError(err, kCommand, kSlotProblem.arg(parsed->positionals.at(0)));

    const CartStore::SlotEntry entry = CartStore::ListSlots().entries.at(slot - 1);
    if (entry.fileName.isEmpty()) {
        // The window cannot stage an empty row either; the slot is already as asked.
        out << SlotLine(slot, entry) << "\n";
        return kExitOk;
    }
    return Apply(slot, CartStore::SlotChange::Remove, QString(), QString(), out, err);
}

}  // namespace

int RunCart(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.isEmpty()) return UsageError(err, kCommand, QStringLiteral("name a command: list, add or remove"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("list")) return RunList(rest, out, err);
    if (command == QLatin1String("add")) return RunAdd(rest, out, err);
    if (command == QLatin1String("remove")) return RunRemove(rest, out, err);
    return UsageError(err, kCommand, QStringLiteral("unknown command '%1'").arg(command));
}
