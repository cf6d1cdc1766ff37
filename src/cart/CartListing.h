#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include "base/PosixFile.h"
#include "cart/CartChanges.h"

// What the slots hold, as the cart window lists them and as the export takes them.
namespace CartStore {

// The entry a slot shows, slot n at index n - 1. How it is shown (the time's format, marks) is
// the window's and captoria-cli's business.
struct SlotEntry {
    QString fileName;    // empty for an empty slot
    QDateTime modified;  // the entry's last-write time; invalid for an empty slot or one without a time
    // What the slot holds is no preset the export would take: more than one file, a file below a
    // subfolder, a file or link where the slot's folder belongs, a folder that cannot be read, and
    // with a check (ListSlots) one file that is no regular file or fails the check. A slot
    // without an entry of its own to show (a file or an unreadable folder in the folder's place)
    // shows its own name and time, so that it can be emptied.
    bool damaged = false;
};

struct SlotListing {
    QVector<SlotEntry> entries;  // always kSlotCount entries
    bool anyEntry = false;       // at least one slot showed an entry
};

struct SlotScan {
    int fileCount = 0;
    QString firstName;     // name, without folder, of the first file found
    bool readable = true;  // false when the slot's folder, or a folder below it, cannot be listed
};

// The 20 slots as the cart window shows them when it opens. Every entry of a slot folder, file or
// folder, counts; when a folder holds several, the last in name order decides the row. The
// temporary files of an interrupted save (FileWrite::IsTemporaryName) are never entries. Nothing
// is followed through a link: a link in a slot's place is no slot folder, and a link inside one is
// a file that is never entered.
//
// With a `check` (the export's own, CardExport::CartEntryCheck), a slot whose one file is still
// the one its record stands for (IsStillAsChecked) is taken as it is; any other one file is a
// regular file that passes the check, or the slot is damaged: a slot is damaged exactly when the
// export would refuse it. Without one, only what the slot folder holds decides.
SlotListing ListSlots(const ContentCheck& check = {});

// What the export finds in slot n: the files at any depth below the slot folder, and the first.
// Temporary files of an interrupted save do not count. A link in the slot's place counts as a file
// there, as a file does.
SlotScan ScanSlot(int slot);

// The same with the cart folder already open as `rootFd` (negative when it could not be opened,
// `rootError` then telling why), for a reader that looks at every slot in turn. When the slot is a
// folder that could be opened, `folder` (if given) gets it, for opening the file found there.
SlotScan ScanSlotAt(int rootFd, int rootError, int slot, PosixFile::Fd* folder);

}  // namespace CartStore
