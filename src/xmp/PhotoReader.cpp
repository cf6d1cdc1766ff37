#include "xmp/PhotoReader.h"

#include <unistd.h>

#include <new>

#include "xmp/ExifTexts.h"
#include "xmp/PhotoLayout.h"
#include "xmp/TiffDirectory.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path) : fd_(PhotoLayout::OpenRegular(path, size_)) {}
    ~ReadOnlyFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size of a regular file; -1 for anything else (a FIFO or device would block or never end).
    qint64 RegularSize() const { return fd_ < 0 ? -1 : size_; }
    int Fd() const { return fd_; }

private:
    qint64 size_ = -1;
    int fd_;
};

PhotoReader::Result ReadOpened(const PhotoBytes& bytes, XmpMeta& meta) {
    using Result = PhotoReader::Result;
    PhotoLayout::Parts parts;
    if (!PhotoLayout::Read(bytes, parts)) return Result::Unreadable;
    // A damaged EXIF block costs only its own texts.
    TiffMetadata exif;
    const bool hasExif = ExifTexts::ReadDirectory(bytes, parts, exif);
    if (!PhotoLayout::ReadMetadata(bytes, parts, meta)) return Result::Unreadable;
    const bool hasTexts = hasExif && ExifTexts::FillFrom(exif, meta);
    return !parts.packet.isEmpty() || !parts.iim.isEmpty() || hasTexts ? Result::Read : Result::NoMetadata;
}

}  // namespace

namespace PhotoReader {

Result Read(const QString& path, XmpMeta& meta) {
    try {
        const ReadOnlyFile file(path);
        const qint64 size = file.RegularSize();
        if (size < 0) return Result::Unreadable;
        return ReadOpened(PhotoBytes(file.Fd(), size), meta);
    } catch (const std::bad_alloc&) {
        return Result::Unreadable;
    } catch (const XmpError&) {
        return Result::Unreadable;
    }
}

quint64 FileBytesRead() {
    return PhotoBytes::FileBytesRead();
}

}  // namespace PhotoReader
