#include <QtGlobal>

#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/XpVolume.h"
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

// Placeholder until the export command lands.
int RunExport(const QStringList&, QTextStream&, QTextStream& err) { err << "export: not available\n"; return kExitFailure; }
