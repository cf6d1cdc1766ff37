#pragma once

#include <time.h>

#include <QByteArray>
#include <vector>

#include "base/Outcome.h"

namespace CardExport {

// A slot as the export read it, before the card is touched: the bytes the card gets and the times
// of the slot's file.
struct SlotCopy {
    bool filled = false;
    QByteArray bytes;
    struct timespec times[2] = {};  // access and modification time
};

// Slots 1 to 20, slot n at index n - 1.
using CartSnapshot = std::vector<SlotCopy>;

// Reads slots 1 to 20 into `snapshot`, under the cart's lock so that no change of the cart is half
// done while they are read, and lets go of the lock before the card is written. Every slot's file
// is read once, whole, and only when it is a regular file: never through a link, and never waiting
// on a FIFO or device. The bytes read are the bytes checked and the bytes the card gets.
//
// The first slot in slot order that the card cannot get ends the reading:
// - DamagedSlot: a slot folder that cannot be read, more than one file, a file that is not a
//   regular file lying directly in the slot's folder, or one the preset reader rejects;
// - RefusedSlot, when `check` says so: a preset that fails the checks of saving.
// A slot whose file is still the one the cart checked when it entered (its record matches: name,
// inode, size, change time and the digest of the bytes read) passed both and is not read by the
// preset reader again. CartInUse when a change of the cart lasted the whole lock wait. The cart is
// held for reading (CartStore::CartReadLock), which writes nothing: a cart on a read-only or full
// disk reads as any other.
Outcome ReadCart(bool check, CartSnapshot& snapshot);

}  // namespace CardExport
