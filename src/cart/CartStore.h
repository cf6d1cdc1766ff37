#pragma once

#include <QString>

// The preset cart: 20 numbered slots, each a folder below the per-user application-data folder
// that holds one preset file under its own name. The folders are the cart; nothing is kept in
// memory beyond the rows of an open cart window, which double as the staging area for changes.
//
// This file names the cart's paths. The jobs on them have files of their own: CartListing (what
// the slots hold), CartChanges (writing staged changes), CartLock (changes take turns), SlotRecord
// (what the cart checked of a slot's file) and SlotSwap (the side entries a change works in).
namespace CartStore {

inline constexpr int kSlotCount = 20;
// Cart paths stay below the 260-character path limit of other desktop systems, so presets and carts
// move between them; a preset name is fit for the cart when its probe path is shorter than this.
inline constexpr int kPathLimit = 260;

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

// Whether `name` can be the name of a file directly in a slot folder: not empty, no "." or "..",
// no separator and no NUL.
bool IsPlainFileName(const QString& name);

}  // namespace CartStore
