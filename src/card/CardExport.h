#pragma once

#include <QString>
#include <functional>

#include "base/Outcome.h"
#include "cart/CartChanges.h"

class DriveQueries;

// Writing the cart to the camera folder of a memory card. Nothing here opens a window.
namespace CardExport {

// "<mount point>/PRIVATE/QUVO/CAM_META/": the folder the camera loads its presets from. The
// mount point may be given with or without its trailing "/".
QString CameraFolderOf(const QString& mountPoint);

// "IPTC_" + the slot's three-digit folder name + ".xmp": IPTC_001.xmp to IPTC_020.xmp.
QString CardFileName(int slot);

// How the export's steps end, each with the product's message: UnableToExport (with the system's
// `error` when it gave one), DamagedSlot, RefusedSlot (`detail`: the message of the check the
// slot's preset fails), ReadBackFailed (a file on the card read back other than written, or was
// gone; it was removed again), CardInUse (another export kept the card) and CardChanged (the camera
// folder held files the export did not write). Success is Outcome::Ok(), and the caller reports
// completion once every step has run.
Outcome UnableToExport(int error = 0);
Outcome DamagedSlot(int slot);
Outcome RefusedSlot(int slot, const QString& reason);
Outcome ReadBackFailed(int slot);
Outcome CardInUse();
Outcome CardChanged();

// Whether the card is still mounted at its root (the text the export was given). Asked before the
// export writes anything and again after it flushed the card; an empty check accepts any folder.
using MountCheck = std::function<bool(const QString& root)>;

// The check of the drive window: the drive queries still know a volume mounted at the root.
MountCheck DriveStillMounted(const DriveQueries& queries);

// Creates "<root>/PRIVATE/" and then the camera folder, each missing level on its own, relative to
// the root opened once and only once `mounted` has accepted it. A level that exists as a symbolic
// link or a file stops the creation, so nothing is ever created through a link that leads off the
// card. The outcome is not reported: a folder that could not be made shows up as a failure of the
// export. Returns the camera folder.
QString CreateCameraFolder(const QString& root, const MountCheck& mounted = {});

// The check a preset's copy passes to be recorded by the cart (CartStore::ApplyCartChanges): the
// checks of CheckCartForCard, which the export then skips for the slot as long as its file is the
// one checked.
CartStore::ContentCheck CartEntryCheck();

// Reads and checks slots 1 to 20 as ReadCart (CartSnapshot.h) does, without the checks of saving,
// and only then copies them into the existing camera folder, overwriting: a slot's file becomes
// CardFileName(slot), with its modification time kept. The first slot that the card cannot get
// ends it before the folder is touched. Success is reported only once every copied file and the
// camera folder have reached the device and every file, opened again by its name, reads back from
// the card as written; a file that does not is removed from the card again and ends the copy with
// ReadBackFailed. The folder's other files are left as they are.
Outcome CopyCartToCard(const QString& cameraFolder);

// The checks of the export on every slot (ReadCart with the checks of saving), in slot order: the
// first slot that the card cannot get, damaged or refused, ends them. The window asks it before the
// drive window makes the camera folder.
Outcome CheckCartForCard();

// The steps after the drive has been chosen, on the card mounted at `root`. The cart is read and
// checked first, whole: a damaged or refused slot, or a cart kept locked by another program, stops
// the export before the card is touched, and the card gets exactly the bytes read then. Then the
// root is opened once and every step works relative to it, so a card pulled half-way can never
// send a file to the disk the mount point lies on. Before the first write the root must still be
// the card (`mounted` accepts it, and the path still leads to the folder that was opened), and so
// it must after the flush; otherwise the export ends with "Unable to export.".
//
// Two exports to one card take turns through the card's lock (CardLock.h); one that finds the card
// kept for the whole lock wait ends with CardInUse, the card untouched. Then: the camera folder's
// missing levels are created; the camera folder is emptied and created again as one new level
// (only it: neighbours under PRIVATE/QUVO/ stay), which fails with the cause of the first step that
// failed (a read-only card, a file in it that could not be deleted), and when PRIVATE or QUVO is a
// symbolic link or a file; then the copies of CopyCartToCard, their flush and their read-back by
// name. Success is reported only when the camera folder then holds exactly the cart's presets;
// other files in it end the export with CardChanged.
Outcome ExportCartToCard(const QString& root, const MountCheck& mounted = {});

// How many presets (regular ".xmp" files, links not followed) the camera folder of the card mounted at
// `root` holds now; 0 when it has no camera folder or the folder cannot be read. Nothing is created.
int PresetCountOnCard(const QString& root);

// Whether `path` is where a file system is mounted, by the mount table at `mountInfo`. Symbolic
// links in `path` are resolved first; a trailing "/" does not matter.
bool IsMountPoint(const QString& path, const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

}  // namespace CardExport
