#include "xmp/PhotoEmbed.h"

#include <cerrno>

#include "xmp/XmpToolkit.h"

struct PhotoEmbed::State {};

PhotoEmbed::PhotoEmbed() : s_(std::make_unique<State>()) {}
PhotoEmbed::~PhotoEmbed() = default;

PhotoEmbed::Result PhotoEmbed::Open(const QString&, XmpMeta&) {
    return Result::Unreadable;
}

bool PhotoEmbed::HasIim() const {
    return false;
}

bool PhotoEmbed::WriteTo(int, const XmpMeta&) {
    errno = 0;
    return false;
}
