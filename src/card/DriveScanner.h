#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "card/DriveQueries.h"

// One entry of the drive walk.
struct DriveVolume {
    QString root;
    QString volumeName;
};

// One present USB device on its way to a drive. The root stays empty while no drive matched.
struct UsbStorageRecord {
    QString interfacePath;
    QString deviceInstance;
    QString childInstance;
    QString childId;
    QString removalId;   // first removal relation of the child; empty when none was obtained
    QString volumeName;  // volume reached from the removal id; empty when none was obtained
    QString root;
};

// Decides which drives the export offers, in which order. A drive is offered when it is of
// removable type, or when its volume belongs to a present USB device. The medium itself is never
// examined. Nothing is kept between scans.
namespace CardDriveScanner {

// The order in which drives are offered: ascending text order of their mount points (the root
// without its trailing separator), so "/media/a/" comes before "/media/a b/".
bool RootLess(const QString& a, const QString& b);

// Every drive root with the name of its volume, in the order of DriveRoots. A root whose volume
// name cannot be had (an empty reader slot, a medium pulled without unmounting) is passed over.
QList<DriveVolume> ListDriveVolumes(const DriveQueries& queries);

// The roots of the walk that are of removable type.
QStringList ListRemovableDrives(const DriveQueries& queries);

// Fills `records` with the present USB devices. On failure, the queries' QueryFailed (with the
// platform's error number), and `records` is empty.
Outcome ListUsbDevices(const DriveQueries& queries, QList<UsbStorageRecord>& records);

// Walks each record's device tree to its volume and matches it against the drive walk; records
// without a drive are dropped. Returns 0 when at least one record completed the tree walk, else -1.
int ResolveUsbVolumes(const DriveQueries& queries, QList<UsbStorageRecord>& records);

// The roots to offer, each once, in RootLess order. A failed USB walk only means that no drive is
// offered for being on USB; the removable drives are offered all the same.
QStringList ListCardDrives(const DriveQueries& queries);

}  // namespace CardDriveScanner
