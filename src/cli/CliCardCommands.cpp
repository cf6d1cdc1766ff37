#include <QFileInfo>

#include "base/PathText.h"
#include "card/CardExport.h"
#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/XpVolume.h"
#include "catalogue/Messages.h"
#include "cli/CliArguments.h"
#include "cli/CliMain.h"

namespace {

const QString kTo = QStringLiteral("--to");
const QString kForceFolder = QStringLiteral("--force-folder");

CommandSyntax DrivesSyntax() {
    CommandSyntax syntax;
    syntax.command = QStringLiteral("drives");
    syntax.readsOptions = false;
    return syntax;
}

// Whatever export cannot use, a "--to" without its folder included, is an unexpected argument.
CommandSyntax ExportSyntax() {
    ValueOption to;
    to.names = QStringList{kTo};
    to.attachedValue = true;
    to.missingValue = QStringLiteral("unexpected argument '%1'");
    to.missingOption = QStringLiteral("name the card with --to MOUNTPOINT");

    CommandSyntax syntax;
    syntax.command = QStringLiteral("export");
    syntax.flags = QStringList{kForceFolder};
    syntax.options = {to};
    syntax.unknownOption = syntax.extraPositional;
    return syntax;
}

}  // namespace

// One line per drive the export window would offer, in its order: the mount point (what
// "export --to" takes), a tab, and the name the window shows. Nothing on standard output when there
// is none, so that scripts reading the lines need no special case.
int RunDrives(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    if (!ParseArguments(DrivesSyntax(), args, err)) return kExitUsage;

    const LinuxDriveQueries queries(context.driveSources);
    const QStringList roots = CardDriveScanner::ListCardDrives(queries);
    if (roots.isEmpty()) {
        err << "No drives found.\n";
        return kExitOk;
    }
    for (const QString& root : roots) {
        out << PathText::WithoutTrailingSlash(root) << '\t' << XpVolume(queries, root).GetDisplayName() << '\n';
    }
    return kExitOk;
}

// The export window's steps after a drive was chosen, with the folder named by --to as the drive.
// A folder that is not a mount point is refused unless --force-folder says so: an empty mount
// point whose card was pulled would otherwise take the presets onto the system disk.
int RunExport(const QStringList& args, QTextStream& out, QTextStream& err, const CliContext& context) {
    const std::optional<ParsedArguments> parsed = ParseArguments(ExportSyntax(), args, err);
    if (!parsed) return kExitUsage;
    const QString target = parsed->Value(kTo);

    if (!QFileInfo(target).isDir()) {
        err << "captoria-cli export: '" << target << "' is not a folder\n";
        return kExitFailure;
    }
    if (!parsed->Flag(kForceFolder) && !CardExport::IsMountPoint(target, context.driveSources.mountInfo)) {
        err << "captoria-cli export: '" << target << "' is not a mount point; "
            << "use --force-folder to export into it all the same\n";
        return kExitFailure;
    }

    // The same question again before the first write and after the flush: a card pulled meanwhile
    // ends the export instead of filling its empty mount point. A refused slot is found before the
    // card is touched.
    const QString mountInfo = context.driveSources.mountInfo;
    const CardExport::MountCheck mounted =
        parsed->Flag(kForceFolder) ? CardExport::MountCheck() : [mountInfo](const QString& root) {
            return CardExport::IsMountPoint(root, mountInfo);
        };
    const Outcome outcome = CardExport::ExportCartToCard(target, mounted);
    if (!outcome) return PrintFailure(err, outcome);
    out << Messages::kExportCompleted << '\n';
    return kExitOk;
}
