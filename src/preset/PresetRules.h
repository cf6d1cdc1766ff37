#pragma once

#include <QString>

#include "base/Outcome.h"
#include "xmp/PresetRecord.h"

class XMPMetaFile;

// The rules of opening and saving a preset and of letting one into the cart, for every program
// that reads or writes presets. Each rule answers with the things that stand in its way, as
// Outcomes whose message is the product's text; the window turns them into message boxes and
// questions, captoria-cli into lines on standard error, `--force` and its exit status. Nothing
// here asks or prints.
namespace PresetRules {

// ---- Opening ----

// What opening a file gave.
struct Opened {
    bool read = false;   // the values are in the record
    bool photo = false;  // a photo: the values make a new, unsaved preset
    qint64 size = -1;    // the file's size in bytes; -1 when it is no regular file
    // In the order the window shows them: NameTooLongForCart (found before reading), then either
    // Unreadable, or NoMetadata (a photo that holds none, read as an empty preset), FieldsShortened,
    // CommaInListItems and, for a preset, TooLarge. A photo's size does not count: its values are
    // saved as a new preset first.
    Outcomes notes;

    // Whether the file as it lies on disk may go into the cart as it is.
    bool Exportable() const {
        return read && !photo && !Contains(notes, Outcome::Problem::NameTooLongForCart) &&
               !Contains(notes, Outcome::Problem::TooLarge);
    }
};

// NameTooLongForCart when the file name of `path` would make a cart path too long, else Ok.
Outcome CheckNameForCart(const QString& path);

// Reads the preset or photo at `path` into `record` through `document` (reset by the caller)
// with every loading rule of the record. A file of another kind, a folder or a file that does not
// read is Unreadable ("Cannot read '<path>.'"); the record is then unchanged.
Opened Open(XMPMetaFile& document, PresetRecord& record, const QString& path);

// ---- Saving ----

// What stands in the way of saving a preset under a chosen name.
struct SavePlan {
    QString target;  // the file written: the chosen name with the extension ".xmp"
    // InsideCart: only the cart writes into the cart folder, so every writer refuses, whatever it
    // is told. Nothing else is ever here.
    Outcomes refusals;
    // What each writer decides on in its own way (the window refuses or asks, captoria-cli warns,
    // refuses, or goes on with `--force`), in the order the window meets them:
    //   NameTooLong      the target's name would make a cart path too long;
    //   OtherExtension   the chosen name is not the target's (`file` is the target; no message);
    //   FileExists       the target exists (`file`);
    //   LosesProperties  the target holds `count` properties that a preset does not keep.
    Outcomes obstacles;

    bool Refused() const { return !refusals.isEmpty(); }
    bool Has(Outcome::Problem problem) const { return Contains(obstacles, problem); }
    // The obstacle `problem`; an Ok outcome when there is none.
    Outcome Find(Outcome::Problem problem) const;
};

// The plan for saving `record` under the name `chosen`. A refused plan lists no obstacles.
SavePlan PlanSave(const PresetRecord& record, const QString& chosen);

// Saves `record` through `document` at `path` (written as its target): the first failed check of
// Save (NotUsAscii, CutOff), else the document's outcome (TooLarge, SaveFailed, or Ok with the
// size). The plan's refusals and obstacles are the caller's to have settled first.
Outcome Save(XMPMetaFile& document, const PresetRecord& record, const QString& path);

// Whether a file at `path` would land in the cart folder: its text begins with the cart's, or its
// folder, with every link resolved, is the cart folder or lies below it; the same for the file a
// save writes when `path` is a link (FileWrite::ResolvedTarget). Only the cart writes there.
bool IsInCartFolder(const QString& path);

// ---- Entering the cart ----

// What keeps the preset file at `path` out of the cart, in the order opening it in the window
// would show them: NameTooLongForCart; Unreadable (then nothing more); TooLarge; the first failed
// check of Save (NotUsAscii or CutOff). Empty when the file may go into the cart.
Outcomes CheckForCart(const QString& path);

}  // namespace PresetRules
