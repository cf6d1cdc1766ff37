#pragma once

#include <QLockFile>
#include <QString>

#include "base/PosixFile.h"

// Changes to the cart, from any window or captoria-cli run, take turns through one lock file. A
// change also holds an exclusive flock on the cart folder while it runs, so that a reader (the
// export) can keep changes out with a shared flock on the folder, which costs no write and no flush.
namespace CartStore {

// The lock file that serialises changes to the cart, in the cart folder; a lock whose owner is gone
// is taken over at once, one older than kStaleLockMilliseconds in any case.
QString CartLockPath();
inline constexpr int kLockWaitMilliseconds = 5000;
inline constexpr int kStaleLockMilliseconds = 30000;

// The cart's lock, held from Take() until it goes. The cart folder must exist.
class CartLock {
public:
    CartLock();

    // Waits up to the lock wait for another process to let go of the lock. False when it stayed
    // taken (InUse), when something that cannot be a lock lies in its place (Damaged), or when it
    // could not be made at all, errno then telling why: a full disk has no room even for the lock.
    bool Take();
    bool InUse() const;

    // The lock file, or the guard beside it that takeovers take, is no lock file this program
    // could have made: anything but a regular file of at most a few kilobytes (a pipe, a link, a
    // device, a folder). The lock reads what it finds there to learn whether its owner is gone,
    // and a pipe would block that read for ever, a link to /dev/zero never end it; such a lock is
    // left alone, for the user to delete. DamagedPath() names it.
    bool Damaged() const { return !damagedPath_.isEmpty(); }
    QString DamagedPath() const { return damagedPath_; }

private:
    QLockFile lock_;
    PosixFile::Fd folder_;  // the cart folder, flocked exclusively while the lock is held
    bool folderBusy_ = false;
    QString damagedPath_;
};

// The cart held still for reading, from Take() until it goes: a shared flock on the cart folder,
// which every change (CartLock) must have exclusively, and no change's lock file held by a live
// process (a version that takes only the lock file). Readers do not keep each other out.
class CartReadLock {
public:
    // Waits up to the lock wait for the changes under way to end; false (InUse) when one lasted
    // the whole wait. True without holding anything when the cart folder cannot be opened or
    // flocked at all (a missing cart, a file system without flock): there is then no change
    // under way that could be kept out either.
    bool Take();
    bool InUse() const { return inUse_; }

private:
    PosixFile::Fd folder_;
    bool inUse_ = false;
};

// How long CartLock::Take waits; tests shorten it. Negative restores kLockWaitMilliseconds.
void SetLockWaitForTesting(int milliseconds);

}  // namespace CartStore
