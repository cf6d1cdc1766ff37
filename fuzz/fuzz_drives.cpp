// Feeds arbitrary bytes to the Linux drive queries: the mount table, and two sysfs attributes of a
// copy of the test machine's tree (a USB device's uevent and a disk's removable flag). The input is
// split at its first two NUL bytes: mount table, uevent, removable. Then the whole card scan runs,
// with the display names of what it finds.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "card/DriveScanner.h"
#include "card/LinuxDriveQueries.h"
#include "card/XpVolume.h"

namespace {

const char* const kUsbUevent = "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/uevent";
const char* const kRemovable =
    "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.1/host6/target6:0:0/6:0:0:0/block/sde/removable";

// A copy of the fixture tree, made once; the inputs overwrite three of its files.
const QString& Tree() {
    static QTemporaryDir dir;
    static const QString tree = [] {
        const QString copy = dir.filePath(QStringLiteral("drives"));
        if (QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-a"), QStringLiteral(CAPTORIA_FUZZ_DRIVES), copy}) != 0)
            std::abort();
        return copy;
    }();
    return tree;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& tree = Tree();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> parts = input.split('\0');
    Write(tree + QStringLiteral("/mountinfo"), parts.value(0));
    Write(tree + QLatin1Char('/') + QLatin1String(kUsbUevent), parts.value(1));
    Write(tree + QLatin1Char('/') + QLatin1String(kRemovable), parts.value(2));

    LinuxDriveQueries::ParseMountInfo(parts.value(0));
    LinuxDriveQueries::Sources sources;
    sources.mountInfo = tree + QStringLiteral("/mountinfo");
    sources.sysfs = tree + QStringLiteral("/sys");
    sources.diskByLabel = tree + QStringLiteral("/dev/disk/by-label");
    const LinuxDriveQueries queries(sources);
    for (const QString& root : CardDriveScanner::ListCardDrives(queries))
        XpVolume(queries, root, [](int) {}).GetDisplayName();
    for (const QString& root : queries.DriveRoots()) queries.ShellDisplayName(root);
    return 0;
}
