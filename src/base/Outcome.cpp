/*
 * Turns the stored system error number into its text through PosixFile.
 */
#include "base/Outcome.h"

#include "base/PosixFile.h"

QString Outcome::Cause() const {
    return PosixFile::ErrorText(error);
}
