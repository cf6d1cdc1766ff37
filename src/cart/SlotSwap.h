#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// How a change of a slot replaces what the slot held without ever leaving it half written.
//
// Beside the slot folders, each change of a slot works under a hidden name of its own:
// ".NNN.<random>.new" is the slot's next content (or next record) while it is written, and after
// the swap what the slot held until that is deleted; ".NNN.<random>.old" is what a slot held while
// its new content moves in, on file systems that cannot swap two names in one step. A ".new" left
// by a killed process is rubbish; an ".old" whose slot is missing is the slot's content and goes
// back. Everything here works relative to the cart folder open as `rootFd`, under the cart's lock.
namespace CartStore {

enum class SideKind { New, Old };

// A fresh side name for slot `slot`.
QByteArray SideName(int slot, SideKind kind);

// The slot of a side name, and its kind; 0 for any other name.
int ParseSideName(const QByteArray& name, SideKind& kind);

// Clears what killed operations left beside the slot folders. Runs under the cart's lock, so
// nothing found here is still being written.
void ClearSideEntries(int rootFd);

// Removes the side entry `name` and everything in it.
bool RemoveSideEntry(int rootFd, const QByteArray& name);

// Writes the slot's next content into a new side folder: `content` under `presetName` with
// `modified` as its modification time, flushed, and the folder flushed. `staged` gets the side
// folder's name. On failure nothing is left and errno tells why.
bool Stage(int rootFd, int slot, const QString& presetName, const QByteArray& content, const QDateTime& modified,
           QByteArray& staged);

// Moves the side entry `incoming` into the slot's place. What the slot held is then at
// `displaced`, or `displaced` is empty when the place was empty. The swap is one step where the
// file system can exchange two names; elsewhere the old content moves aside as ".old" first, and
// a process killed between the two renames leaves it for ClearSideEntries to put back. On failure
// errno tells why.
bool PutInPlace(int rootFd, int slot, const QByteArray& incoming, QByteArray& displaced);

}  // namespace CartStore
