#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "card/DriveQueries.h"

// The drive queries answered from the kernel's own tables:
// - drive roots: mount points of block-device file systems in the mount table, each with a
//   trailing "/"; only whole file systems count (a bind mount of a sub-folder is no drive root);
// - volume name: "/dev/<kernel name>" of the mounted device, so that "/dev/disk/by-uuid/..." and
//   "/dev/sdb1" mounts name the same volume;
// - removable: the disk's sysfs "removable" flag is 1, or it is an SD/MMC disk (mmcblk*);
// - USB tree: nodes are sysfs device folders, ids their paths below the sysfs root; a device's
//   first child is its first interface, the child's removal relations the block disks below it
//   (not those of USB devices plugged further down), a disk's volume its first partition;
// - display name: "<label> (<mount point>)" with the label from the by-label links, else
//   "Removable Disk (<mount point>)". The mount point's last folder is no stand-in for a label:
//   desktops name unlabelled cards after their UUID there.
class LinuxDriveQueries : public DriveQueries {
public:
    // Where the tables are read; tests point these at fixture trees.
    struct Sources {
        QString mountInfo = QStringLiteral("/proc/self/mountinfo");
        QString sysfs = QStringLiteral("/sys");
        QString diskByLabel = QStringLiteral("/dev/disk/by-label");
    };

    // One line of the mount table, escapes decoded.
    struct MountEntry {
        QString device;  // "major:minor"
        QString fsRoot;  // folder of the file system that is mounted
        QString mountPoint;
        QString fsType;
        QString source;
    };

    LinuxDriveQueries() = default;
    explicit LinuxDriveQueries(Sources sources);

    const Sources& sources() const { return sources_; }

    QStringList DriveRoots() const override;
    QString MountTablePath() const override { return sources_.mountInfo; }
    std::optional<QString> VolumeNameOfRoot(const QString& root) const override;
    bool IsRemovable(const QString& root) const override;
    Outcome PresentUsbDevices(QList<UsbDeviceInterface>& devices) const override;
    std::optional<QString> FirstChild(const QString& node) const override;
    std::optional<QString> DeviceId(const QString& node) const override;
    std::optional<QStringList> RemovalRelations(const QString& deviceId) const override;
    std::optional<QStringList> VolumeInterfaces(const QString& deviceId) const override;
    std::optional<QString> VolumeNameOfInterface(const QString& interfacePath) const override;
    QString ShellDisplayName(const QString& root) const override;

    // Lines that do not have the shape of the mount table are skipped.
    static QList<MountEntry> ParseMountInfo(const QByteArray& text);

private:
    QList<MountEntry> ReadMounts() const;
    std::optional<MountEntry> DriveMountAt(const QString& root) const;
    std::optional<QString> KernelName(const MountEntry& mount) const;
    QString DiskOf(const QString& kernelName) const;
    QString LabelOf(const QString& kernelName) const;
    QString CanonicalSysfs() const;

    Sources sources_;
};
