#pragma once

#include <time.h>

#include <QByteArray>
#include <vector>

#include "base/PosixFile.h"

namespace CardExport {

// Writes the card's files into the camera folder, sees them onto the device and reads them back by
// name. Each file starts on its way to the device as soon as it is written, so the card works while
// the next one is written; Finish then waits for every file, flushes the card once, which costs a
// card far less than a flush per file, and opens every file again by its name to compare it with
// what was written: what another program (or another export that ignored the card's lock) did to
// the folder meanwhile shows there, where the descriptors the files were written through would
// still read the files as written even after they were deleted.
class CardWriter {
public:
    // The camera folder, open for reading; it stays the caller's.
    explicit CardWriter(int dirFd) : dirFd_(dirFd) {}

    // Writes `bytes` as `name`, overwriting, with the times `times` (access, modification). A
    // write that fails part-way is removed: the camera would load a truncated preset as if it
    // were whole. False when the file could not be written (Error tells why).
    bool Write(int slot, const QByteArray& name, const QByteArray& bytes, const struct timespec times[2]);

    // True once every written file, the folder and the card's other changes (folders created,
    // files deleted) are on the device and every file, opened again by its name, read back as
    // written. A file whose data did not reach the device, or that read back otherwise, is removed.
    bool Finish();

    // The error number of the failure that Write or Finish reported first; 0 when none is known.
    int Error() const { return error_; }

    // The first slot whose file read back other than written, or was gone; 0 when none did.
    int MismatchSlot() const { return mismatchSlot_; }

private:
    struct Written {
        int slot = 0;
        PosixFile::Fd fd;
        QByteArray name;
        QByteArray bytes;
        bool removed = false;
    };

    static constexpr int kSame = -1;
    static constexpr int kDiffers = 0;  // otherwise the error number of a failed read

    void Remove(Written& file);
    bool FlushCard();
    int ReadBack(const Written& file, QByteArray& buffer) const;
    void KeepFirstError(int error);

    int dirFd_;
    std::vector<Written> written_;
    int error_ = 0;
    int mismatchSlot_ = 0;
};

}  // namespace CardExport
