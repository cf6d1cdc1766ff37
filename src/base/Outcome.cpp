#include "base/Outcome.h"

#include <cstring>

QString Outcome::Cause() const {
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}
