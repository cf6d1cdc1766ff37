#pragma once

#include <QMap>
#include <QString>
#include <functional>

#include "base/Outcome.h"

// Writing what the cart window or captoria-cli staged.
namespace CartStore {

// What OK does to one slot: a copy of the preset goes into it, or it is emptied.
enum class SlotChange { Copy, Remove };

// The staged changes by slot (1 to 20); they are written in slot order.
using CartChanges = QMap<int, SlotChange>;

// The check a preset's copy must pass for the cart to record it as checked (the export's own
// checks; the card layer gives them). It is handed the path of the complete, flushed copy before
// the copy takes the slot's place, and answers whether the copy passes.
using ContentCheck = std::function<bool(const QString& path)>;

// Writes the changes, slot 1 first: Remove empties its slot (whatever lies in the slot's place
// goes), and Copy puts a copy of the preset at `presetPath` under `presetName`, with the preset's
// modification time, in place of what the slot held. The first failure ends the whole operation,
// leaving earlier slots applied and later slots untouched; its Outcome names the slot and is one
// of CartCleanupFailed (a slot folder could not be emptied), CartSourceMissing (the preset could
// not be read), CartCopyFailed (with the system's `error`), CartInUse and CartLockDamaged (`file`:
// see CartLock::Damaged). The texts of a change that copies nothing, and of a slot being emptied,
// say "remove" where the others say "copy"; such a change that fails before it touches a slot (the
// cart folder or the lock cannot be made: a full disk) is CartRemoveFailed with the system's
// `error`.
//
// A copy never empties a slot before it is complete: it is written and flushed in a folder beside
// the slot, and then swaps places with the slot folder in one step (SlotSwap), so that a process
// killed at any moment leaves the slot with its old preset or its new one. What the slot held is
// deleted after the swap; when that fails, it goes back into the slot and the copy goes.
//
// The whole operation holds the cart's lock (CartLock), so that changes from several windows and
// captoria-cli runs come one after another; a lock that stays taken for kLockWaitMilliseconds
// ends it with CartInUse before anything changed, and so does a damaged lock with CartLockDamaged
// at once. What an earlier operation killed half-way left
// beside the slot folders is cleared first.
//
// With a `check`, a copy that passes it gets a record of what was checked (SlotRecord), so the
// export can take the slot without reading the preset again. A copy that fails it still goes into
// the slot, without a record: the export reads it again and refuses it there. Every change of a
// slot drops the slot's old record first.
Outcome ApplyCartChanges(const CartChanges& changes, const QString& presetPath, const QString& presetName,
                         const ContentCheck& check = {});

}  // namespace CartStore
