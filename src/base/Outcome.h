#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// How an operation that can fail ended, in one shape for every layer: what stands in the way, the
// slot, field or file it concerns, the system's cause and the product's message. The operation
// that finds the problem fills the message (it knows the figures the text names); the window shows
// it in a message box, captoria-cli prints it and adds Cause() where the system gave one.
//
// A rule that lists several things in the way (opening, saving, entering the cart) answers with
// Outcomes, each a value the caller maps to its own words: a box or a question in the window, a
// line on standard error, `--force` or an exit status in captoria-cli.
struct Outcome {
    enum class Problem {
        None,

        // Reading a preset or a photo.
        Unreadable,          // not what its name says, or cannot be opened: "Cannot read"
        TooLarge,            // more than a preset may hold (`size`)
        NameTooLongForCart,  // the file name would make a cart path too long
        FieldsShortened,     // text cut to the fields' limits on loading (`fields`)
        NoMetadata,          // a photo without IPTC or XMP metadata, loaded as an empty preset
        CommaInListItems,    // list items that hold a comma, which an edit of the field splits (`fields`)

        // Saving a preset.
        InsideCart,       // the target lies in the cart folder, which only the cart writes
        NameTooLong,      // the target's name would make a cart path too long
        FileExists,       // the target exists already (`file`)
        LosesProperties,  // the target holds `count` properties that a preset does not keep
        OtherExtension,   // the preset would be written beside the file under another extension
        NotUsAscii,       // a US-ASCII field holds another character (`fieldId`)
        CutOff,           // a list field does not fit its limit once joined (`fieldId`)
        NotADate,         // a date field holds no XMP date (`fieldId`, the member's when in a structure)
        SaveFailed,       // the toolkit refused a value, or the file could not be written

        // The cart.
        CartCleanupFailed,  // a slot folder could not be emptied (`slot`)
        CartSourceMissing,  // the preset to copy could not be read
        CartCopyFailed,     // the copy could not be written into the cart (`error`)
        CartRemoveFailed,   // a change that only empties slots could not be made (`error`)
        CartInUse,          // another program kept the cart locked
        CartLockDamaged,    // something that cannot be a lock lies in the cart lock's place (`file`)

        // The export to a card.
        UnableToExport,  // `error` when the system gave one
        DamagedSlot,     // the slot holds no preset the export takes (`slot`)
        RefusedSlot,     // the slot's preset fails the checks of Save (`slot`, `detail`)
        ReadBackFailed,  // a card file read back other than written (`slot`)
        CardInUse,       // another export kept the card locked
        CardChanged,     // the camera folder held other files than the export wrote

        // Applying a preset to photos.
        NotAPhoto,         // a file of a kind that takes no preset (`file`)
        PhotoUnreadable,   // a photo that does not read, or of a form not written (`file`)
        PhotoWriteFailed,  // the photo or its sidecar could not be written (`file`, `error`)

        // Questions to the system.
        QueryFailed,  // the platform could not answer (`error`)
    };

    Problem problem = Problem::None;
    int slot = 0;        // the cart slot (1 to 20) it concerns, 0 for none
    int fieldId = 0;     // the catalogue field it concerns, 0 for none
    QString file;        // the file it concerns, empty for none
    int error = 0;       // the system's error number behind it, 0 when none is known
    qint64 size = 0;     // a size in bytes the message names (TooLarge)
    int count = 0;       // a count the message names (LosesProperties)
    QString detail;      // what the message quotes: the reason of a refused slot
    QStringList fields;  // the labels of the fields it concerns (FieldsShortened, CommaInListItems)
    QString message;     // the product's text for it; empty for None

    bool ok() const { return problem == Problem::None; }
    explicit operator bool() const { return ok(); }
    bool Is(Problem p) const { return problem == p; }

    // The system's text for `error` ("No space left on device"), empty when none is known.
    QString Cause() const;

    static Outcome Ok() { return {}; }
    static Outcome Failure(Problem problem, const QString& message) {
        Outcome outcome;
        outcome.problem = problem;
        outcome.message = message;
        return outcome;
    }
    Outcome& ForSlot(int s) {
        slot = s;
        return *this;
    }
    Outcome& ForField(int id) {
        fieldId = id;
        return *this;
    }
    Outcome& ForFile(const QString& path) {
        file = path;
        return *this;
    }
    Outcome& WithError(int number) {
        error = number;
        return *this;
    }
    Outcome& WithSize(qint64 bytes) {
        size = bytes;
        return *this;
    }
    Outcome& WithCount(int n) {
        count = n;
        return *this;
    }
};

using Outcomes = QVector<Outcome>;

// Whether any of `outcomes` is `problem`.
inline bool Contains(const Outcomes& outcomes, Outcome::Problem problem) {
    for (const Outcome& outcome : outcomes) {
        if (outcome.problem == problem) return true;
    }
    return false;
}
