#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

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
    // What the slot holds is no preset the export would take: more than one file, a file below a
    // subfolder, a file where the slot's folder belongs, or a folder that cannot be read. A slot
    // without an entry of its own to show (a file or an unreadable folder in the folder's place)
    // shows its own name and time, so that it can be emptied.
    bool damaged = false;
};

using CartRows = QVector<CartRow>;

struct SlotListing {
    CartRows rows;          // always kSlotCount rows, none staged
    bool anyEntry = false;  // at least one slot showed an entry
};

struct SlotScan {
    int fileCount = 0;
    QString firstName;     // name, without folder, of the first file found
    bool readable = true;  // false when the slot's folder, or a folder below it, cannot be listed
};

// How writing the staged rows ended. The window and captoria-cli show the same text for it.
struct ApplyResult {
    enum class Status {
        Ok,
        CleanupFailed,  // a slot folder could not be emptied
        SourceMissing,  // the preset could not be read
        CopyFailed,     // the copy could not be written into the cart (a full disk, for one); see error
        InUse,          // another program kept the cart locked
    };

    Status status = Status::Ok;
    int slot = 0;   // the slot (1 to 20) where the operation ended; 0 for Ok
    int error = 0;  // CopyFailed: the system's error number

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }

    // The message that ends a failed operation; empty for Ok.
    QString Message() const;

    // The system's text for `error` ("No space left on device"), empty when none is known.
    // captoria-cli prints it after the message; the window keeps the message alone.
    QString Cause() const;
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
// folder, counts; when a folder holds several, the last in name order decides the row. The
// temporary files of an interrupted save (FileWrite::IsTemporaryName) are never entries.
SlotListing ListSlots();

// What the export finds in slot n: the files at any depth below the slot folder, and the first.
// Temporary files of an interrupted save do not count.
SlotScan ScanSlot(int slot);

// Staging in a window row. StageRemove leaves a row that shows nothing as it is.
void StageCopy(CartRow& row, const QString& presetTime, const QString& presetName);
void StageRemove(CartRow& row);

// The check a preset's copy must pass for the cart to record it as checked (the export's own
// checks; the card layer gives them). It is handed the path of the complete, flushed copy before
// the copy takes the slot's place, and answers whether the copy passes.
using ContentCheck = std::function<bool(const QString& path)>;

// Writes the staged rows, slot 1 first: a row without a file name empties its slot (whatever lies
// in the slot's place goes), and a row with a file name gets a copy of the preset under that name,
// with the preset's modification time, in place of what the slot held. The first failure ends the
// whole operation, leaving earlier slots applied and later slots untouched.
//
// A copy never empties a slot before it is complete: it is written and flushed in a folder beside
// the slot, and then swaps places with the slot folder in one step, so that a process killed at
// any moment leaves the slot with its old preset or its new one. What the slot held is deleted
// after the swap; when that fails, it goes back into the slot and the copy goes.
//
// The whole operation holds the cart's lock (CartLockPath), so that changes from several windows
// and captoria-cli runs come one after another; a lock that stays taken for kLockWaitMilliseconds
// ends it with InUse before anything changed. What an earlier operation killed half-way left
// beside the slot folders is cleared first.
//
// With a `check`, a copy that passes it gets a record of what was checked (SlotRecord), so the
// export can take the slot without reading the preset again. A copy that fails it still goes into
// the slot, without a record: the export reads it again and refuses it there. Every change of a
// slot drops the slot's old record first.
ApplyResult ApplyCartChanges(const CartRows& rows, const QString& presetPath, const QString& presetName,
                             const ContentCheck& check = {});

// What the cart checked of a slot's file when it entered: the file's name, inode, size, change
// time and a digest of its bytes. The change time cannot be set by hand, so a file edited,
// replaced or touched since shows a different one; the digest of the bytes the export reads
// decides in the end. A record is kept in a hidden file beside the slot folders (SlotRecordPath),
// never inside a slot, and written only under the cart's lock.
struct SlotRecord {
    QString fileName;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0;  // the change time (st_ctim) in nanoseconds since the epoch
    QByteArray digest;     // RecordDigest of the file's bytes

    // Whether a file of that name, inode, size and change time can still be the checked one.
    bool SameFile(const QString& name, quint64 fileInode, qint64 fileSize, qint64 fileChangedNs) const {
        return name == fileName && fileInode == inode && fileSize == size && fileChangedNs == changedNs;
    }
};

// The digest of the records. MD5: the digest has to notice a file changed by hand or by another
// program, not withstand a forger, who could as well rewrite the record beside the slot; and it is
// the fastest digest of QCryptographicHash, a small part of the time a card takes to write the
// same bytes.
inline constexpr QCryptographicHash::Algorithm kRecordDigest = QCryptographicHash::Md5;
QByteArray RecordDigest(const QByteArray& bytes);

// "<CartRoot>.NNN.checked" for slot n.
QString SlotRecordPath(int slot);

// The record of slot n; nothing when it is missing, unreadable or malformed, which means the
// slot's preset must be checked again.
std::optional<SlotRecord> ReadSlotRecord(int slot);

// The lock file that serialises changes to the cart, in the cart folder; a lock whose owner is gone
// is taken over at once, one older than kStaleLockMilliseconds in any case.
QString CartLockPath();
inline constexpr int kLockWaitMilliseconds = 5000;
inline constexpr int kStaleLockMilliseconds = 30000;

// Deletes `path` and everything below it; true when no folder is left there. Symbolic links are
// removed as links and never followed, so nothing outside the folder is touched. A file that
// cannot be deleted keeps its folder (and the result is false).
bool DeleteFolderTree(const QString& path);

// The same for `name` in the folder open as `parentFd`, found relative to that folder whatever
// happens to the path above it. `path` is the text the deletion hook below is asked about.
bool DeleteFolderTreeAt(int parentFd, const QString& name, const QString& path);

// The file's last-write time in local time as "yyyy/MM/dd HH:mm"; empty when it has none.
QString FileTimeText(const QString& path);

// Linux lets us delete a file that another application holds open, and tests run with rights
// that no permission bit stops. A test names, through this hook, the paths whose deletion shall
// fail as a locked file's would; production code never sets it.
// A file on its way out of a slot is asked about by the path it had in the slot.
void SetDeletionRefusedForTesting(std::function<bool(const QString& path)> refused);

// How long ApplyCartChanges waits for the cart's lock; tests shorten it. Negative restores
// kLockWaitMilliseconds.
void SetLockWaitForTesting(int milliseconds);

}  // namespace CartStore
