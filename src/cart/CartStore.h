#pragma once

#include <QString>
#include <QVector>
#include <functional>

// The preset cart: 20 numbered slots, each a folder below the per-user application-data folder
// that holds one preset file under its own name. The folders are the cart; nothing is kept in
// memory beyond the rows of an open cart window, which double as the staging area for changes.
namespace CartStore {

inline constexpr int kSlotCount = 20;
// Cart paths stay below the 260-character path limit of other desktop systems, so presets and carts
// move between them; a preset name is fit for the cart when its probe path is shorter than this.
inline constexpr int kPathLimit = 260;

// One row of the cart window's list, row i for slot i + 1.
struct CartRow {
    bool staged = false;  // a change waiting for OK; the window marks the row with "*"
    QString timeText;     // FileTimeText of the slot's entry, or empty
    QString fileName;     // empty for an empty slot
};

using CartRows = QVector<CartRow>;

struct SlotListing {
    CartRows rows;          // always kSlotCount rows, none staged
    bool anyEntry = false;  // at least one slot showed an entry
};

struct SlotScan {
    int fileCount = 0;
    QString firstName;  // name, without folder, of the first file found
};

// How writing the staged rows ended. The window and captoria-cli show the same text for it.
struct ApplyResult {
    enum class Status {
        Ok,
        CleanupFailed,  // a slot folder could not be emptied
        SourceMissing,  // the preset could not be read, or its copy not written into the slot
    };

    Status status = Status::Ok;
    int slot = 0;  // the slot (1 to 20) where the operation ended; 0 for Ok

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }

    // The message that ends a failed operation; empty for Ok.
    QString Message() const;
};

// "<application data>/Quvo Corporation/Captoria/", ending with the separator. Not created here.
QString CartRoot();

// Slot n (1 to 20): folder "001" to "020", list label "01:" to "20:".
QString SlotFolderName(int slot);
QString SlotLabel(int slot);
QString SlotFolderPath(int slot);

// CartRoot + "000/" + name: as long as the name's path in any slot will be.
QString CartProbePath(const QString& fileName);
bool IsFitForCart(const QString& fileName);

// Whether the text of `path` begins with the text of CartRoot (letter case counts).
bool IsInsideCart(const QString& path);

// The 20 rows as the cart window shows them when it opens. Every entry of a slot folder, file or
// folder, counts; when a folder holds several, the last in name order decides the row.
SlotListing ListSlots();

// What the export finds in slot n: the files at any depth below the slot folder, and the first.
SlotScan ScanSlot(int slot);

// Staging in a window row. StageRemove leaves a row that shows nothing as it is.
void StageCopy(CartRow& row, const QString& presetTime, const QString& presetName);
void StageRemove(CartRow& row);

// Writes the staged rows, slot 1 first: each staged slot folder is deleted, and a row with a file
// name gets a copy of the preset under that name, with the preset's modification time. The first
// failure ends the whole operation, leaving earlier slots applied and later slots untouched.
ApplyResult ApplyCartChanges(const CartRows& rows, const QString& presetPath, const QString& presetName);

// Deletes `path` and everything below it; true when no folder is left there. Symbolic links are
// removed as links and never followed, so nothing outside the folder is touched. A file that
// cannot be deleted keeps its folder (and the result is false).
bool DeleteFolderTree(const QString& path);

// The file's last-write time in local time as "yyyy/MM/dd HH:mm"; empty when it has none.
QString FileTimeText(const QString& path);

// Linux lets us delete a file that another application holds open, and tests run with rights
// that no permission bit stops. A test names, through this hook, the paths whose deletion shall
// fail as a locked file's would; production code never sets it.
void SetDeletionRefusedForTesting(std::function<bool(const QString& path)> refused);

}  // namespace CartStore
