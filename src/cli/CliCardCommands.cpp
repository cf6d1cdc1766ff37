#include <QFileInfo>
#include <QtGlobal>

#include "card/CardExport.h"
#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/XpVolume.h"
#include "catalogue/Messages.h"
#include "cli/CliMain.h"

namespace {

// Tests point the drive queries at fixture trees; users have no reason to.
LinuxDriveQueries::Sources DriveSources() {
    LinuxDriveQueries::Sources sources;
    const auto overrideWith = [](const char* variable, QString& value) {
        const QString path = qEnvironmentVariable(variable);
        if (!path.isEmpty()) value = path;
    };
    overrideWith("CAPTORIA_MOUNTINFO", sources.mountInfo);
    overrideWith("CAPTORIA_SYSFS_ROOT", sources.sysfs);
    overrideWith("CAPTORIA_DISK_BY_LABEL", sources.diskByLabel);
    return sources;
}

QString MountPointOf(const QString& root) {
    return root.size() > 1 && root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
}

}  // namespace

// One line per drive the export window would offer, in its order: the mount point (what
// "export --to" takes), a tab, and the name the window shows. Nothing on standard output when there
// is none, so that scripts reading the lines need no special case.
int RunDrives(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (!args.isEmpty()) {
        err << "captoria-cli drives: unexpected argument '" << args.first() << "'\n"
            << "Run 'captoria-cli --help' for the usage.\n";
        return kExitUsage;
    }
    const LinuxDriveQueries queries(DriveSources());
    const QStringList roots = CardDriveScanner::ListCardDrives(queries);
    if (roots.isEmpty()) {
        err << "No drives found.\n";
        return kExitOk;
    }
    for (const QString& root : roots) {
        out << MountPointOf(root) << '\t' << XpVolume(queries, root).GetDisplayName() << '\n';
    }
    return kExitOk;
}

// The export window's steps after a drive was chosen, with the folder named by --to as the drive.
// A folder that is not a mount point is refused unless --force-folder says so: an empty mount
// point whose card was pulled would otherwise take the presets onto the system disk.
int RunExport(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString target;
    bool forceFolder = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--to") && i + 1 < args.size()) {
            target = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--to="))) {
            target = arg.mid(5);
        } else if (arg == QLatin1String("--force-folder")) {
            forceFolder = true;
        } else {
            err << "captoria-cli export: unexpected argument '" << arg << "'\n"
                << "Run 'captoria-cli --help' for the usage.\n";
            return kExitUsage;
        }
    }
    if (target.isEmpty()) {
        err << "captoria-cli export: name the card with --to MOUNTPOINT\n"
            << "Run 'captoria-cli --help' for the usage.\n";
        return kExitUsage;
    }
    if (!QFileInfo(target).isDir()) {
        err << "captoria-cli export: '" << target << "' is not a folder\n";
        return kExitFailure;
    }
    if (!forceFolder && !CardExport::IsMountPoint(target, DriveSources().mountInfo)) {
        err << "captoria-cli export: '" << target << "' is not a mount point; "
            << "use --force-folder to export into it all the same\n";
        return kExitFailure;
    }

    const CardExportOutcome outcome = CardExport::ExportCartToCard(CardExport::CreateCameraFolder(target));
    if (!outcome) {
        err << outcome.Message() << '\n';
        return kExitFailure;
    }
    out << Messages::kExportCompleted << '\n';
    return kExitOk;
}
