#pragma once

#include "base/PosixFile.h"

// Two exports to one card take turns: from the window and captoria-cli alike, an export holds an
// advisory lock on the card's root folder while it changes the camera folder.
//
// The lock is the system's (flock) on the root folder itself: it leaves no file on the card for the
// camera or the photographer to find, it cannot outlive its process (a killed export leaves no
// stale lock to clear), and it works where the card's file system keeps no such lock of its own
// (exFAT, FAT, FUSE), since the kernel then keeps it for the machine. A second copy of the camera
// folder swapped in at the end would need neither, but exFAT cannot exchange two folders in one
// step, and the card would hold no camera folder between the two renames.
namespace CardExport {

inline constexpr int kCardLockWaitMilliseconds = 10000;

// The lock on the card whose root is open as `rootFd` (O_PATH will do), held from Take() until it
// goes.
class CardLock {
public:
    explicit CardLock(int rootFd) : rootFd_(rootFd) {}

    // Waits up to the lock wait for another export to let go of the card. False when it kept it
    // (InUse) or the root could not be opened to be locked, errno then telling why. A file system
    // that offers no locks at all is taken as locked: no other export can lock it either, and the
    // read-back by name still keeps a success honest there.
    bool Take();
    bool InUse() const { return inUse_; }

private:
    int rootFd_;
    PosixFile::Fd locked_;
    bool inUse_ = false;
};

// How long CardLock::Take waits; tests shorten it. Negative restores kCardLockWaitMilliseconds.
void SetCardLockWaitForTesting(int milliseconds);

}  // namespace CardExport
