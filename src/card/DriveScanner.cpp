/*
 * Picks the drives the export offers by joining two walks over the same DriveQueries: the drive
 * roots of removable type, and the roots whose volume traces back through a present USB device's
 * tree. Every function asks the queries afresh on each call, so a drive list or a drive's
 * removable flag is read again for each walk. ListCardDrives runs the USB walk first and then
 * merges both sets of roots in a RootLess-ordered map.
 */
#include "card/DriveScanner.h"

#include <algorithm>
#include <map>

#include "base/PathText.h"

namespace CardDriveScanner {

namespace {

// Lets std::map order its keys by RootLess, so roots that differ only by a trailing separator
// count as one key.
struct RootOrder {
    bool operator()(const QString& a, const QString& b) const { return RootLess(a, b); }
};

}  // namespace

bool RootLess(const QString& a, const QString& b) {
    return PathText::WithoutTrailingSlash(a) < PathText::WithoutTrailingSlash(b);
}

QList<DriveVolume> ListDriveVolumes(const DriveQueries& queries) {
    QList<DriveVolume> volumes;
    for (const QString& root : queries.DriveRoots()) {
        // An empty reader slot or a pulled medium says nothing about the drives after it.
        const std::optional<QString> name = queries.VolumeNameOfRoot(root);
        if (!name) continue;
        volumes.append({root, *name});
    }
    return volumes;
}

QStringList ListRemovableDrives(const DriveQueries& queries) {
    QStringList roots;
    for (const DriveVolume& volume : ListDriveVolumes(queries)) {
        if (queries.IsRemovable(volume.root)) roots.append(volume.root);
    }
    return roots;
}

Outcome ListUsbDevices(const DriveQueries& queries, QList<UsbStorageRecord>& records) {
    records.clear();
    QList<UsbDeviceInterface> devices;
    if (Outcome listed = queries.PresentUsbDevices(devices); !listed) return listed;
    for (const UsbDeviceInterface& device : devices) {
        UsbStorageRecord record;
        record.interfacePath = device.interfacePath;
        record.deviceInstance = device.deviceInstance;
        records.append(record);
    }
    return Outcome::Ok();
}

int ResolveUsbVolumes(const DriveQueries& queries, QList<UsbStorageRecord>& records) {
    const QList<DriveVolume> volumes = ListDriveVolumes(queries);

    // Stays -1 unless some record gets through all three tree queries; a record that fails any of
    // them keeps empty child fields and an empty removalId.
    int walkResult = -1;
    for (UsbStorageRecord& record : records) {
        const std::optional<QString> child = queries.FirstChild(record.deviceInstance);
        if (!child) continue;
        const std::optional<QString> childId = queries.DeviceId(*child);
        if (!childId) continue;
        const std::optional<QStringList> relations = queries.RemovalRelations(*childId);
        if (!relations) continue;
        record.childInstance = *child;
        record.childId = *childId;
        // value(0) of an empty relation list is an empty text, so a device with no disks below it
        // gets no removalId and is passed over in the next loop.
        record.removalId = relations->value(0);
        walkResult = 0;
    }

    for (UsbStorageRecord& record : records) {
        if (record.removalId.isEmpty()) continue;
        if (const std::optional<QStringList> interfaces = queries.VolumeInterfaces(record.removalId);
            interfaces && !interfaces->isEmpty()) {
            // Only the first volume interface is asked for its name; a failed answer leaves the
            // name empty.
            record.volumeName = queries.VolumeNameOfInterface(interfaces->first()).value_or(QString());
        }
        if (record.volumeName.isEmpty()) continue;
        // A volume mounted at several roots goes with the last of them.
        for (const DriveVolume& volume : volumes) {
            if (volume.volumeName == record.volumeName) record.root = volume.root;
        }
    }

    // Drops every record left without a root, including those with a volume name that matched no
    // root of the walk.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const UsbStorageRecord& record) { return record.root.isEmpty(); }),
                  records.end());
    return walkResult;
}

QStringList ListCardDrives(const DriveQueries& queries) {
    // A failed USB walk leaves only the USB candidates out: a card in a built-in slot, or in a
    // reader that reports removable media, is still a card.
    QList<UsbStorageRecord> usb;
    // The result of ResolveUsbVolumes is not needed here; only the roots that survive count.
    if (ListUsbDevices(queries, usb).ok()) {
        ResolveUsbVolumes(queries, usb);
    } else {
        usb.clear();
    }

    std::map<QString, QString, RootOrder> drives;
    // The map keeps a root that is both removable and on USB only once.
    for (const QString& root : ListRemovableDrives(queries)) drives[root] = root;
    for (const UsbStorageRecord& record : usb) {
        if (!record.root.isEmpty()) drives[record.root] = record.root;
    }

    QStringList roots;
    for (const auto& [key, root] : drives) roots.append(root);
    return roots;
}

}  // namespace CardDriveScanner
