#pragma once

#include <QString>

// How an export step ended. The window and captoria-cli show the same text for it.
struct CardExportOutcome {
    enum class Result { Ok, UnableToExport, DamagedSlot, RefusedSlot };

    Result result = Result::Ok;
    int slot = 0;    // the damaged slot (1 to 20); 0 otherwise
    int error = 0;   // the system's error number behind UnableToExport; 0 when none is known
    QString reason;  // RefusedSlot: the message of the check the slot's preset fails

    static CardExportOutcome Ok() { return {}; }
    static CardExportOutcome UnableToExport(int error = 0) { return {Result::UnableToExport, 0, error, {}}; }
    static CardExportOutcome DamagedSlot(int slot) { return {Result::DamagedSlot, slot, 0, {}}; }
    static CardExportOutcome RefusedSlot(int slot, const QString& reason) {
        return {Result::RefusedSlot, slot, 0, reason};
    }

    bool ok() const { return result == Result::Ok; }
    explicit operator bool() const { return ok(); }

    // The message that ends a failed export; empty for Ok, where the caller reports completion
    // once every step has run.
    QString Message() const;

    // The system's text for `error` ("No space left on device"), empty when none is known.
    // captoria-cli prints it after the message; the window keeps the message alone.
    QString Cause() const;
};

// Writing the cart to the camera folder of a memory card. Nothing here opens a window.
namespace CardExport {

// "<mount point>/PRIVATE/QUVO/CAM_META/": the folder the camera loads its presets from. The
// mount point may be given with or without its trailing "/".
QString CameraFolderOf(const QString& mountPoint);

// "IPTC_" + the slot's three-digit folder name + ".xmp": IPTC_001.xmp to IPTC_020.xmp.
QString CardFileName(int slot);

// Creates "<root>/PRIVATE/" and then the camera folder, each missing level on its own. A level
// that exists as a symbolic link or a file stops the creation, so nothing is ever created through
// a link that leads off the card. The outcome is not reported: a folder that could not be made
// shows up as a failure of PrepareCardFolder. Returns the camera folder.
QString CreateCameraFolder(const QString& root);

// Empties the camera folder and creates it again as one new level. Only the camera folder is
// touched: neighbours under PRIVATE/QUVO/ stay. Fails when the folder cannot be re-created,
// which includes a file in it that could not be deleted, and when PRIVATE or QUVO on the card is
// a symbolic link (the folder it leads to would not be on the card).
CardExportOutcome PrepareCardFolder(const QString& cameraFolder);

// Checks and copies slots 1 to 20 in order, stopping at the first failure: a slot with more than
// one file, or whose one file the preset reader rejects, is damaged; a slot's file becomes
// CardFileName(slot), with its modification time kept. Success is reported only once every copied
// file and the camera folder have reached the device, so the card can be pulled right after.
CardExportOutcome CopyCartToCard(const QString& cameraFolder);

// The checks of saving on every filled slot whose one file reads as a preset, in slot order: the
// first slot that fails them is refused. Damaged slots are left to CopyCartToCard.
CardExportOutcome CheckCartForCard();

// CheckCartForCard, PrepareCardFolder, then CopyCartToCard: the steps after the drive has been
// chosen. A refused slot stops the export before the card is touched.
CardExportOutcome ExportCartToCard(const QString& cameraFolder);

// Whether `path` is where a file system is mounted, by the mount table at `mountInfo`. Symbolic
// links in `path` are resolved first; a trailing "/" does not matter.
bool IsMountPoint(const QString& path, const QString& mountInfo = QStringLiteral("/proc/self/mountinfo"));

}  // namespace CardExport
