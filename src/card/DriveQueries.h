#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "base/Outcome.h"

// One present USB device as the platform lists it.
struct UsbDeviceInterface {
    QString interfacePath;   // how the platform addresses the device
    QString deviceInstance;  // its node in the device tree
};

// What the memory-card scan asks of the platform, and nothing more. The scan rules live in
// CardDriveScanner; an implementation only answers. A query that cannot be answered returns
// std::nullopt (or an Outcome that names the failure), never a guess.
//
// Nodes (device instances) and device ids are opaque texts of the implementation: the scan only
// passes them back in.
class DriveQueries {
public:
    virtual ~DriveQueries() = default;

    // Every drive root, in ascending order of the drives (see CardDriveScanner::RootLess).
    virtual QStringList DriveRoots() const = 0;

    // The unique name of the volume mounted at `root`. The same volume always yields the same
    // text, so names are compared as exact text.
    virtual std::optional<QString> VolumeNameOfRoot(const QString& root) const = 0;

    // Whether the drive at `root` is of removable type (card readers, removable media).
    virtual bool IsRemovable(const QString& root) const = 0;

    // The present USB devices. When they cannot be listed, QueryFailed with the platform's error
    // number; no device present is an empty list, not a failure.
    virtual Outcome PresentUsbDevices(QList<UsbDeviceInterface>& devices) const = 0;

    // The first child node below `node`, such as a USB device's storage function.
    virtual std::optional<QString> FirstChild(const QString& node) const = 0;

    // The device id of a node.
    virtual std::optional<QString> DeviceId(const QString& node) const = 0;

    // The ids of the devices that disappear with `deviceId` when it is removed. An empty list is
    // an answer; std::nullopt means the question could not be asked.
    virtual std::optional<QStringList> RemovalRelations(const QString& deviceId) const = 0;

    // The present volume interfaces of `deviceId`.
    virtual std::optional<QStringList> VolumeInterfaces(const QString& deviceId) const = 0;

    // The volume name of a volume interface, comparable with VolumeNameOfRoot.
    virtual std::optional<QString> VolumeNameOfInterface(const QString& interfacePath) const = 0;

    // The name the desktop shows for the drive at `root`; the root text itself when the root is not
    // known (any longer) or has no name.
    virtual QString ShellDisplayName(const QString& root) const = 0;

    // The file whose changes announce a mount or an unmount, for windows that keep a drive list up
    // to date; empty when there is none to watch.
    virtual QString MountTablePath() const { return QString(); }
};
