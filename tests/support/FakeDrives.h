#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "card/DriveQueries.h"

// A scripted machine for the drive window: removable drives with labels, in the order added, each
// on a volume of its own, until it is removed; everything about USB answers "nothing there". For tests that link the
// card layer.
class FakeDrives : public DriveQueries {
public:
    void Add(const QString& root, const QString& label) {
        roots_.append(root);
        labels_.insert(root, label);
    }
    void Remove(const QString& root) {
        roots_.removeAll(root);
        labels_.remove(root);
    }
    // The file a window watches for mounts and unmounts (none by default).
    void SetMountTable(const QString& path) { mountTable_ = path; }
    QString MountTablePath() const override { return mountTable_; }

    QStringList DriveRoots() const override { return roots_; }
    std::optional<QString> VolumeNameOfRoot(const QString& root) const override {
        if (!roots_.contains(root)) return std::nullopt;
        return QStringLiteral("/dev/fake") + QString::number(roots_.indexOf(root));
    }
    bool IsRemovable(const QString&) const override { return true; }
    Outcome PresentUsbDevices(QList<UsbDeviceInterface>& devices) const override {
        devices.clear();
        return Outcome::Ok();
    }
    std::optional<QString> FirstChild(const QString&) const override { return std::nullopt; }
    std::optional<QString> DeviceId(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> RemovalRelations(const QString&) const override { return std::nullopt; }
    std::optional<QStringList> VolumeInterfaces(const QString&) const override { return std::nullopt; }
    std::optional<QString> VolumeNameOfInterface(const QString&) const override { return std::nullopt; }
    QString ShellDisplayName(const QString& root) const override { return labels_.value(root, root); }

private:
    QStringList roots_;
    QHash<QString, QString> labels_;
    QString mountTable_;
};
