#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The product's own message texts, shared by the windows and captoria-cli. Every message box has
// the caption kCaption. "%s" and "%zu" are filled by the helpers below, never by the caller.
namespace Messages {

inline const QString kCaption = QStringLiteral("Captoria");

// Loading and saving presets.
inline const QString kLoadConfirm = QStringLiteral(
    "Your edits will be replaced.\r\nText that is too long may be cut off.\r\n\r\nNote:\r\n"
    "Only IPTC metadata that Captoria can work with will be loaded.");
inline const QString kLoadNameTooLong =
    QStringLiteral("The file name is too long. To export the file, save it with the shortened file name.");
inline const QString kCannotRead = QStringLiteral("Cannot read '%s.'");
inline const QString kLoadTooLarge = QStringLiteral(
    "The data size exceeds the limit allowed (52KB).\nReduce the amount of data to save to export.\n"
    "Total amount of data : %zuKB");
inline const QString kSaveInCart = QStringLiteral("Unable to save the file. Saving in this location is not allowed.");
inline const QString kSaveNameTooLong = QStringLiteral("Unable to save the file. The file name is too long.");
inline const QString kSaveTooLarge =
    QStringLiteral("The file size exceeds the limit allowed (52KB) and cannot be saved.\nTotal amount of data : %zuKB");
inline const QString kUnableToSave = QStringLiteral("Unable to save the file.");
inline const QString kNoMetadata = QStringLiteral("'%s' holds no IPTC or XMP metadata.");
inline const QString kShortenedOnLoad =
    QStringLiteral("Text that was too long was cut off in these fields (lists keep their whole items only):\n%s");
inline const QString kCommaItemsOnLoad = QStringLiteral(
    "Items in these lists hold a comma. They are saved as they are unless you change the field; a changed "
    "field is saved split at every comma:\n%s");
inline const QString kClearConfirm = QStringLiteral("Your edits will be discarded. Do you want to continue?");
inline const QString kReplaceConfirm = QStringLiteral("%s already exists.\nDo you want to replace it?");
inline const QString kReplaceLosesProperties = QStringLiteral(
    "%s holds %n properties that a preset does not keep.\nReplacing the file loses them. Do you want to replace it?");

// Main window.
inline const QString kExitConfirm =
    QStringLiteral("Your changes will not be saved. Do you want to exit the application?");
// Help, the licence agreement or an update's page, when no browser took the address; "%s" is the
// address, left on a line of its own so that it can be selected and copied.
inline const QString kPageNotOpened = QStringLiteral("The page could not be opened. Its address is:\r\n%s");

// Applying the form's preset to photos from the window menu. "%n" is a number of photos, "%s" a
// photo's file name, "%r" why it was left as it was.
inline const QString kApplyMenuEntry = QStringLiteral("Apply to &Photos...");
inline const QString kApplyTitle = QStringLiteral("Apply to Photos");
inline const QString kApplyModeQuestion = QStringLiteral("How should the preset's values go into the photos?");
inline const QString kApplyModeReplace = QStringLiteral("&Replace the photos' values");
inline const QString kApplyModeFill = QStringLiteral("&Fill only empty fields");
inline const QString kApplyModeExplanation = QStringLiteral(
    "Replace: every field the preset fills takes the preset's value, whatever the photo holds.\n"
    "Fill: a field takes the preset's value only where the photo has none.\n\n"
    "Fields the preset leaves empty stay as the photos have them, and the image itself is not changed. Raw "
    "photos are never written: their values go into the sidecar .xmp file beside them.");
// An empty form: applying it would rewrite every photo and change nothing.
inline const QString kApplyNothing =
    QStringLiteral("The preset holds no values to apply. Fill in the fields the photos should take first.");
inline const QString kApplyOk = QStringLiteral("&OK");
inline const QString kApplyProgress = QStringLiteral("Applying the preset to %n photos...");
inline const QString kApplyProgressOne = QStringLiteral("Applying the preset to 1 photo...");
inline const QString kApplyCancel = QStringLiteral("&Cancel");
inline const QString kApplyDone = QStringLiteral("The preset was applied to %n photos.");
inline const QString kApplyDoneOne = QStringLiteral("The preset was applied to 1 photo.");
inline const QString kApplyDoneSome = QStringLiteral("The preset was applied to %n of %m photos.");
inline const QString kApplyCancelled =
    QStringLiteral("Applying was cancelled. The photos not reached yet were left as they were (%n of %m).");
inline const QString kApplyFailedList = QStringLiteral("These photos were left as they were:");
inline const QString kApplyFailedPhoto = QStringLiteral("%s: %r");
// After the first lines of a list too long for the box; the box's details hold all of it.
inline const QString kApplyFailedMore = QStringLiteral("... and %n more. Show Details lists every one.");
// A photo whose applier gave no reason of its own.
inline const QString kApplyNoReason = QStringLiteral("The photo could not be written.");
inline const QString kApplySidecars =
    QStringLiteral("%n raw photos got their values in a sidecar .xmp file beside them.");
inline const QString kApplySidecarOne = QStringLiteral("1 raw photo got its values in a sidecar .xmp file beside it.");

inline QString ApplyCount(const QString& many, const QString& one, int photos) {
    return photos == 1 ? one : QString(many).replace(QStringLiteral("%n"), QString::number(photos));
}
inline QString ApplyProgress(int photos) {
    return ApplyCount(kApplyProgress, kApplyProgressOne, photos);
}
inline QString ApplyDone(int photos) {
    return ApplyCount(kApplyDone, kApplyDoneOne, photos);
}
inline QString ApplyDoneSome(int applied, int chosen) {
    return QString(kApplyDoneSome)
        .replace(QStringLiteral("%n"), QString::number(applied))
        .replace(QStringLiteral("%m"), QString::number(chosen));
}
inline QString ApplyCancelled(int untouched, int chosen) {
    return QString(kApplyCancelled)
        .replace(QStringLiteral("%n"), QString::number(untouched))
        .replace(QStringLiteral("%m"), QString::number(chosen));
}
inline QString ApplyFailedPhoto(const QString& name, const QString& reason) {
    // Filled from the back, so that a "%r" in a file name or a "%s" in a reason is never filled.
    QString line = kApplyFailedPhoto;
    const int atName = line.indexOf(QStringLiteral("%s"));
    const int atReason = line.indexOf(QStringLiteral("%r"));
    if (atReason > atName) {
        line.replace(atReason, 2, reason);
        return line.replace(atName, 2, name);
    }
    line.replace(atName, 2, name);
    return line.replace(atReason, 2, reason);
}
inline QString ApplyFailedMore(int photos) {
    return QString(kApplyFailedMore).replace(QStringLiteral("%n"), QString::number(photos));
}
inline QString ApplySidecars(int photos) {
    return ApplyCount(kApplySidecars, kApplySidecarOne, photos);
}

// Structured-entry editor.
inline const QString kRemoveTabConfirm = QStringLiteral("Do you want to remove the tab?");
inline const QString kDiscardEditConfirm = QStringLiteral("Your edit will be discarded.\nDo you want to continue?");

// Input rules.
inline const QString kUsAscii = QStringLiteral("Only US-ASCII characters are allowed in %s.");
inline const QString kUsAsciiSave =
    QStringLiteral("Unable to save the file. Only US-ASCII characters are allowed in %s.");
inline const QString kCutOff = QStringLiteral("Unable to save the file. Cut off the text.");
inline const QString kNotADate = QStringLiteral(
    "%s takes a date as YYYY-MM-DD (or YYYY-MM, YYYY), optionally with a time as T14:30, T14:30:15 or "
    "T14:30:15.5 and a zone as Z or +01:00.");
inline const QString kCharacterNotKept = QStringLiteral("%s cannot keep the character %c; remove it from the text.");

// Cart.
inline const QString kCartCleanupFailed = QStringLiteral(
    "Unable to copy the preset file. Failed to cleanup the cart. Please close all other applications in use and "
    "try again.");
inline const QString kCartSourceMissing =
    QStringLiteral("Unable to copy the preset file. The original file is not found.");
// The lead of the two texts above, alone where the copy itself failed (captoria-cli adds the system's
// text for the cause, as it does after "Unable to export.").
inline const QString kCartCopyFailed = QStringLiteral("Unable to copy the preset file.");
inline const QString kCartInUse = QStringLiteral("The cart is in use by another program. Please try again.");
// The leads of a change that only empties slots, and of emptying one, where the texts above say
// "copy" (captoria-cli adds the system's text for the cause).
inline const QString kCartRemoveFailed = QStringLiteral("Unable to remove the preset file.");
inline const QString kCartRemoveCleanupFailed = QStringLiteral(
    "Unable to remove the preset file. Failed to cleanup the cart. Please close all other applications in use and "
    "try again.");
// "%s" is the path of the lock file (or of the guard beside it) that is no lock.
inline const QString kCartLockDamaged =
    QStringLiteral("The cart's lock file \"%s\" is damaged. Please delete it and try again.");
// Copy to Cart's tooltip while the form holds no saved preset to copy.
inline const QString kCopyNeedsSave = QStringLiteral("Save the preset first to copy it to the cart.");

// Export to a memory card.
inline const QString kExportUnsaved =
    QStringLiteral("To export your changes, save your changes before exporting. Do you want to continue?");
inline const QString kUnableToExport = QStringLiteral("Unable to export.");
inline const QString kExportSlotCorrupted = QStringLiteral(
    "Unable to export. Preset file in cart \" No: [%s] \" is corrupted. Please copy the preset file to cart "
    "\" No: [%s] \" again.");
inline const QString kExportSlotRefused =
    QStringLiteral("Unable to export. Preset file in cart \" No: [%s] \" cannot be exported:\n%r");
// A file that reads back from the card other than it was written; the card holds no copy of it.
inline const QString kExportReadBack = QStringLiteral(
    "Unable to export. Preset file in cart \" No: [%s] \" did not read back from the card as it was written. Please "
    "check the card and export again.");
inline const QString kExportCompleted = QStringLiteral("Exporting completed.");
// Another export, from this window or captoria-cli, is writing to the same card.
inline const QString kExportCardInUse =
    QStringLiteral("Unable to export. The card is in use by another export. Please try again.");
// The camera folder held files the export did not write once it had written its own.
inline const QString kExportCardChanged = QStringLiteral(
    "Unable to export. The camera folder on the card was changed by another program during the export. Please "
    "check the card and export again.");
// Exporting an empty cart empties the card's camera folder; "%n" is how many presets it holds.
inline const QString kExportEmptyCart =
    QStringLiteral("The cart is empty. The %n presets on the card will be removed.");
inline const QString kExportEmptyCartOne = QStringLiteral("The cart is empty. The preset on the card will be removed.");
// The drive window's line about the chosen card; "%n" is how many presets its camera folder holds.
inline const QString kCardHoldsPresets = QStringLiteral("The card holds %n presets.");
inline const QString kCardHoldsOnePreset = QStringLiteral("The card holds 1 preset.");
inline const QString kCardHoldsNoPresets = QStringLiteral("The card holds no presets.");

// Applying a preset to photos: "%s" is the photo, the reason follows the colon; captoria-cli adds
// the system's text for the cause where there is one. "%t" is the sidecar beside a raw file.
inline const QString kApplyFailed = QStringLiteral("Cannot apply the preset to '%s': ");
inline const QString kApplyNotAPhoto =
    QStringLiteral("it is not a photo that takes a preset (JPEG, TIFF, PNG, DNG or a raw file).");
inline const QString kApplyFolder = QStringLiteral("it is a folder.");
inline const QString kApplyPhotoUnreadable = QStringLiteral("the photo cannot be read.");
inline const QString kApplyPhotoDamaged = QStringLiteral("the photo cannot be read; it may be damaged.");
inline const QString kApplyPhotoUnsupported = QStringLiteral("the photo is of a form that Captoria does not write.");
inline const QString kApplyValuesRefused = QStringLiteral("the photo's metadata does not take the preset's values.");
inline const QString kApplyDoesNotFit = QStringLiteral("its metadata cannot be stored in the photo's format.");
inline const QString kApplyPhotoNotWritten = QStringLiteral("the photo could not be written.");
inline const QString kApplyInsideCart = QStringLiteral("it lies in the cart folder, where only the cart writes.");
inline const QString kApplySidecarUnreadable = QStringLiteral("its sidecar '%t' cannot be read.");
inline const QString kApplySidecarNotWritten = QStringLiteral("its sidecar '%t' could not be written.");

// Helpers that fill the placeholders.
// A cart slot's time as the cart window and "cart list" show it, in local time; empty for none.
inline QString SlotTime(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}
inline QString CannotRead(const QString& path) {
    return QString(kCannotRead).replace(QStringLiteral("%s"), path);
}
inline QString LoadTooLarge(qint64 bytes) {
    return QString(kLoadTooLarge).replace(QStringLiteral("%zu"), QString::number(bytes / 1024));
}
inline QString SaveTooLarge(qint64 bytes) {
    return QString(kSaveTooLarge).replace(QStringLiteral("%zu"), QString::number(bytes / 1024));
}
// `name` is the photo's file name.
inline QString NoMetadata(const QString& name) {
    return QString(kNoMetadata).replace(QStringLiteral("%s"), name);
}
// One field label per line.
inline QString ShortenedOnLoad(const QStringList& labels) {
    return QString(kShortenedOnLoad).replace(QStringLiteral("%s"), labels.join(QLatin1Char('\n')));
}
inline QString CommaItemsOnLoad(const QStringList& labels) {
    return QString(kCommaItemsOnLoad).replace(QStringLiteral("%s"), labels.join(QLatin1Char('\n')));
}
inline QString ReplaceConfirm(const QString& name) {
    return QString(kReplaceConfirm).replace(QStringLiteral("%s"), name);
}
inline QString ReplaceLosesProperties(const QString& name, int count) {
    return QString(kReplaceLosesProperties)
        .replace(QStringLiteral("%s"), name)
        .replace(QStringLiteral("%n"), QString::number(count));
}
inline QString UsAscii(const QString& label) {
    return QString(kUsAscii).replace(QStringLiteral("%s"), label);
}
inline QString UsAsciiSave(const QString& label) {
    return QString(kUsAsciiSave).replace(QStringLiteral("%s"), label);
}
// `character` is written as its code point ("U+0000").
inline QString CharacterNotKept(const QString& label, QChar character) {
    return QString(kCharacterNotKept)
        .replace(QStringLiteral("%s"), label)
        .replace(QStringLiteral("%c"),
                 QStringLiteral("U+%1").arg(character.unicode(), 4, 16, QLatin1Char('0')).toUpper());
}
inline QString NotADate(const QString& label) {
    return QString(kNotADate).replace(QStringLiteral("%s"), label);
}
inline QString NotADateSave(const QString& label) {
    return kUnableToSave + QLatin1Char(' ') + NotADate(label);
}
inline QString CutOff(const QString& label) {
    return QStringLiteral("[") + label + QStringLiteral("] ") + kCutOff;
}
inline QString CartInUse() {
    return kCartCopyFailed + QLatin1Char(' ') + kCartInUse;
}
inline QString ExportCartInUse() {
    return kUnableToExport + QLatin1Char(' ') + kCartInUse;
}
// Both "%s" name the slot by its two digits ("07"); a plain replacement, so the text is never a format.
// "%s" is the slot's two digits, "%r" the message of the check that failed.
inline QString ExportSlotRefused(const QString& twoDigits, const QString& reason) {
    return QString(kExportSlotRefused).replace(QStringLiteral("%s"), twoDigits).replace(QStringLiteral("%r"), reason);
}
inline QString ExportSlotCorrupted(const QString& twoDigits) {
    return QString(kExportSlotCorrupted).replace(QStringLiteral("%s"), twoDigits);
}
inline QString ExportReadBack(const QString& twoDigits) {
    return QString(kExportReadBack).replace(QStringLiteral("%s"), twoDigits);
}
inline QString CartRemoveInUse() {
    return kCartRemoveFailed + QLatin1Char(' ') + kCartInUse;
}
// `lead` is kCartCopyFailed or kCartRemoveFailed.
inline QString CartLockDamaged(const QString& lead, const QString& path) {
    return lead + QLatin1Char(' ') + QString(kCartLockDamaged).replace(QStringLiteral("%s"), path);
}
inline QString PageNotOpened(const QString& address) {
    return QString(kPageNotOpened).replace(QStringLiteral("%s"), address);
}
inline QString ExportEmptyCart(int presets) {
    if (presets == 1) return kExportEmptyCartOne;
    return QString(kExportEmptyCart).replace(QStringLiteral("%n"), QString::number(presets));
}
inline QString CardHoldsPresets(int presets) {
    if (presets == 0) return kCardHoldsNoPresets;
    if (presets == 1) return kCardHoldsOnePreset;
    return QString(kCardHoldsPresets).replace(QStringLiteral("%n"), QString::number(presets));
}

// `reason` is one of the kApply texts above; `sidecar` fills its "%t".
inline QString ApplyFailed(const QString& photo, const QString& reason, const QString& sidecar = QString()) {
    return QString(kApplyFailed).replace(QStringLiteral("%s"), photo) +
           QString(reason).replace(QStringLiteral("%t"), sidecar);
}

}  // namespace Messages
