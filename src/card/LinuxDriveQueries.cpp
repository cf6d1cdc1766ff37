#include "card/LinuxDriveQueries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/PathText.h"
#include "card/DriveScanner.h"

namespace {

// Attribute files of sysfs are a few bytes; anything larger is not one.
constexpr qint64 kAttributeLimit = 4096;
// Deep enough for any USB storage path (interface/host/target/lun/block/disk) behind hubs.
constexpr int kRelationDepth = 16;

QString Join(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + name;
}

QByteArray ReadAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(kAttributeLimit).trimmed();
}

// Mount-table fields escape space, tab, newline and backslash as a backslash and three octal digits.
QString DecodeMountField(const QByteArray& field) {
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool octal = digits.size() == 3;
            for (char d : digits) octal = octal && d >= '0' && d <= '7';
            if (octal) {
                bytes.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        bytes.append(c);
    }
    return QFile::decodeName(bytes);
}

// udev escapes labels in link names as \xNN (a space is \x20, a slash \x2f).
QString DecodeLabel(const QString& linkName) {
    const QByteArray name = QFile::encodeName(linkName);
    QByteArray bytes;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            bool ok = false;
            const int value = name.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        bytes.append(name[i]);
    }
    return QString::fromUtf8(bytes);
}

bool IsDriveMount(const LinuxDriveQueries::MountEntry& mount) {
    // Virtual file systems (proc, tmpfs, overlay, network and FUSE file systems) have no device
    // under /dev; a bind mount of a sub-folder is not the root of a medium.
    return mount.source.startsWith(QLatin1String("/dev/")) && mount.fsRoot == QLatin1String("/");
}

// The mount that is visible at each mount point: a later mount hides an earlier one there.
QHash<QString, LinuxDriveQueries::MountEntry> VisibleMounts(const QList<LinuxDriveQueries::MountEntry>& mounts) {
    QHash<QString, LinuxDriveQueries::MountEntry> visible;
    for (const auto& mount : mounts) visible.insert(mount.mountPoint, mount);
    return visible;
}

bool HasDeviceType(const QString& folder, const char* type) {
    const QList<QByteArray> lines = ReadAttribute(Join(folder, QStringLiteral("uevent"))).split('\n');
    return lines.contains(QByteArray("DEVTYPE=") + type);
}

bool IsUsbDevice(const QString& folder) {
    return HasDeviceType(folder, "usb_device");
}

QStringList SubFolders(const QString& folder) {
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

void CollectDisks(const QString& folder, const QString& sysfs, int depth, QStringList& disks) {
    if (depth > kRelationDepth) return;
    for (const QString& name : SubFolders(folder)) {
        const QString path = Join(folder, name);
        if (name == QLatin1String("block")) {
            for (const QString& disk : SubFolders(path)) disks.append(QDir(sysfs).relativeFilePath(Join(path, disk)));
            continue;
        }
        // A hub's storage belongs to the devices plugged into it, not to the hub.
        if (IsUsbDevice(path)) continue;
        CollectDisks(path, sysfs, depth + 1, disks);
    }
}

Outcome QueryFailed(int error) {
    Outcome outcome;
    outcome.problem = Outcome::Problem::QueryFailed;
    return outcome.WithError(error);
}

}  // namespace

LinuxDriveQueries::LinuxDriveQueries(Sources sources) : sources_(std::move(sources)) {}

QList<LinuxDriveQueries::MountEntry> LinuxDriveQueries::ParseMountInfo(const QByteArray& text) {
    QList<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size()) continue;
        if (!fields[2].contains(':') || fields[3].isEmpty() || fields[4].isEmpty()) continue;
        MountEntry mount;
        mount.device = QString::fromLatin1(fields[2]);
        mount.fsRoot = DecodeMountField(fields[3]);
        mount.mountPoint = DecodeMountField(fields[4]);
        mount.fsType = DecodeMountField(fields[separator + 1]);
        mount.source = DecodeMountField(fields[separator + 2]);
        mounts.append(mount);
    }
    return mounts;
}

QList<LinuxDriveQueries::MountEntry> LinuxDriveQueries::ReadMounts() const {
    QFile file(sources_.mountInfo);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ParseMountInfo(file.readAll());
}

std::optional<LinuxDriveQueries::MountEntry> LinuxDriveQueries::DriveMountAt(const QString& root) const {
    const auto visible = VisibleMounts(ReadMounts());
    const auto it = visible.constFind(PathText::WithoutTrailingSlash(root));
    if (it == visible.constEnd() || !IsDriveMount(*it)) return std::nullopt;
    return *it;
}

QString LinuxDriveQueries::CanonicalSysfs() const {
    return QFileInfo(sources_.sysfs).canonicalFilePath();
}

std::optional<QString> LinuxDriveQueries::KernelName(const MountEntry& mount) const {
    const QFileInfo byNumber(sources_.sysfs + QStringLiteral("/dev/block/") + mount.device);
    if (byNumber.exists()) return QFileInfo(byNumber.canonicalFilePath()).fileName();
    // FUSE block file systems (ntfs-3g, exfat-fuse) carry no device number; their source names it.
    const QString name = mount.source.mid(5);
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) &&
        QFileInfo::exists(sources_.sysfs + QStringLiteral("/class/block/") + name)) {
        return name;
    }
    // The device is gone: a medium pulled without unmounting.
    return std::nullopt;
}

QString LinuxDriveQueries::DiskOf(const QString& kernelName) const {
    const QString device = QFileInfo(sources_.sysfs + QStringLiteral("/class/block/") + kernelName).canonicalFilePath();
    if (device.isEmpty()) return {};
    if (QFileInfo::exists(Join(device, QStringLiteral("partition"))))
        return QFileInfo(QFileInfo(device).path()).fileName();
    return kernelName;
}

QString LinuxDriveQueries::LabelOf(const QString& kernelName) const {
    const QDir links(sources_.diskByLabel);
    // Links of media that are gone dangle; they still name their device.
    for (const QString& link : links.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString target = QFile::symLinkTarget(links.filePath(link));
        if (!target.isEmpty() && QFileInfo(target).fileName() == kernelName) return DecodeLabel(link);
    }
    return {};
}

QStringList LinuxDriveQueries::DriveRoots() const {
    QStringList roots;
    const auto visible = VisibleMounts(ReadMounts());
    for (auto it = visible.cbegin(); it != visible.cend(); ++it) {
        if (IsDriveMount(it.value())) roots.append(PathText::WithTrailingSlash(it.key()));
    }
    std::sort(roots.begin(), roots.end(), CardDriveScanner::RootLess);
    return roots;
}

std::optional<QString> LinuxDriveQueries::VolumeNameOfRoot(const QString& root) const {
    const std::optional<MountEntry> mount = DriveMountAt(root);
    if (!mount) return std::nullopt;
    const std::optional<QString> name = KernelName(*mount);
    if (!name) return std::nullopt;
    return QStringLiteral("/dev/") + *name;
}

bool LinuxDriveQueries::IsRemovable(const QString& root) const {
    const std::optional<MountEntry> mount = DriveMountAt(root);
    if (!mount) return false;
    const std::optional<QString> name = KernelName(*mount);
    if (!name) return false;
    const QString disk = DiskOf(*name);
    if (disk.isEmpty()) return false;
    // SD slots on the mainboard report fixed media, yet they hold exactly the cards we are after.
    if (disk.startsWith(QLatin1String("mmcblk"))) return true;
    return ReadAttribute(sources_.sysfs + QStringLiteral("/block/") + disk + QStringLiteral("/removable")) == "1";
}

Outcome LinuxDriveQueries::PresentUsbDevices(QList<UsbDeviceInterface>& devices) const {
    devices.clear();
    const QDir bus(sources_.sysfs + QStringLiteral("/bus/usb/devices"));
    // A machine without a USB bus has no USB device present.
    if (!bus.exists()) return Outcome::Ok();
    if (!bus.isReadable()) return QueryFailed(EACCES);
    for (const QString& name : bus.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Interfaces are listed beside the devices, as "<device>:<configuration>.<interface>".
        if (name.contains(QLatin1Char(':'))) continue;
        const QString interfacePath = bus.filePath(name);
        const QString node = QFileInfo(interfacePath).canonicalFilePath();
        // The device left while we were listing.
        if (node.isEmpty()) return QueryFailed(ENOENT);
        if (!IsUsbDevice(node)) continue;
        devices.append({interfacePath, node});
    }
    return Outcome::Ok();
}

std::optional<QString> LinuxDriveQueries::FirstChild(const QString& node) const {
    // Interfaces sit beside the devices plugged into a hub and its other folders; a root hub's are
    // not even named after it ("usb1" has "1-0:1.0").
    for (const QString& name : SubFolders(node)) {
        if (HasDeviceType(Join(node, name), "usb_interface")) return Join(node, name);
    }
    return std::nullopt;
}

std::optional<QString> LinuxDriveQueries::DeviceId(const QString& node) const {
    const QString sysfs = CanonicalSysfs();
    const QString path = QFileInfo(node).canonicalFilePath();
    if (sysfs.isEmpty() || !path.startsWith(sysfs + QLatin1Char('/'))) return std::nullopt;
    return QDir(sysfs).relativeFilePath(path);
}

std::optional<QStringList> LinuxDriveQueries::RemovalRelations(const QString& deviceId) const {
    const QString sysfs = CanonicalSysfs();
    const QString folder = Join(sysfs, deviceId);
    if (sysfs.isEmpty() || deviceId.isEmpty() || !QFileInfo(folder).isDir()) return std::nullopt;
    QStringList disks;
    CollectDisks(folder, sysfs, 0, disks);
    return disks;
}

std::optional<QStringList> LinuxDriveQueries::VolumeInterfaces(const QString& deviceId) const {
    const QString sysfs = CanonicalSysfs();
    const QString disk = Join(sysfs, deviceId);
    if (sysfs.isEmpty() || deviceId.isEmpty() || !QFileInfo(disk).isDir()) return std::nullopt;
    QString first;
    int firstNumber = 0;
    for (const QString& name : SubFolders(disk)) {
        bool ok = false;
        const int number = ReadAttribute(Join(Join(disk, name), QStringLiteral("partition"))).toInt(&ok);
        if (ok && (first.isEmpty() || number < firstNumber)) {
            first = name;
            firstNumber = number;
        }
    }
    if (first.isEmpty()) first = QFileInfo(disk).fileName();
    return QStringList{QStringLiteral("/dev/") + first};
}

std::optional<QString> LinuxDriveQueries::VolumeNameOfInterface(const QString& interfacePath) const {
    if (!interfacePath.startsWith(QLatin1String("/dev/"))) return std::nullopt;
    const QString name = interfacePath.mid(5);
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
    if (!QFileInfo::exists(sources_.sysfs + QStringLiteral("/class/block/") + name)) return std::nullopt;
    return interfacePath;
}

QString LinuxDriveQueries::ShellDisplayName(const QString& root) const {
    const std::optional<MountEntry> mount = DriveMountAt(root);
    if (!mount) return root;
    QString label;
    if (const std::optional<QString> name = KernelName(*mount)) label = LabelOf(*name);
    if (label.isEmpty()) label = QStringLiteral("Removable Disk");
    return label + QStringLiteral(" (") + mount->mountPoint + QLatin1Char(')');
}
