#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// What the slots hold, as the cart window lists them and as the export takes them.
namespace CartStore {

// The entry a slot shows, slot n at index n - 1. How it is shown (the time's format, marks) is
// the window's and captoria-cli's business.
struct SlotEntry {
    QString fileName;    // empty for an empty slot
    QDateTime modified;  // the entry's last-write time; invalid for an empty slot or one without a time
    // What the slot holds is no preset the export would take: more than one file, a file below a
    // subfolder, a file where the slot's folder belongs, or a folder that cannot be read. A slot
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
// temporary files of an interrupted save (FileWrite::IsTemporaryName) are never entries.
SlotListing ListSlots();

// What the export finds in slot n: the files at any depth below the slot folder, and the first.
// Temporary files of an interrupted save do not count.
SlotScan ScanSlot(int slot);

}  // namespace CartStore
