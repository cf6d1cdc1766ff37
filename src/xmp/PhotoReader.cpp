#include "xmp/PhotoReader.h"

#include <unistd.h>

#include <QStringDecoder>
#include <new>

#include "xmp/PhotoLayout.h"
#include "xmp/TiffDirectory.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";

// The EXIF texts that fill what neither XMP nor IIM holds.
struct ExifTexts {
    QByteArray description;
    QByteArray artist;
    QByteArray copyright;
};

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

// An EXIF text as its writer most likely meant it: up to the first NUL, without surrounding blanks,
// UTF-8 where it is valid (ASCII is), Latin-1 otherwise.
QByteArray ExifText(QByteArray raw) {
    const qsizetype end = raw.indexOf('\0');
    if (end >= 0) raw.truncate(end);
    raw = raw.trimmed();
    if (raw.isEmpty()) return raw;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? QString::fromLatin1(raw).toUtf8() : raw;
}

// The EXIF texts fill dc:description, dc:creator and dc:rights where neither XMP nor IIM did.
bool FillFromExif(const ExifTexts& parts, XmpMeta& meta) {
    const QByteArray description = ExifText(parts.description);
    const QByteArray artist = ExifText(parts.artist);
    const QByteArray copyright = ExifText(parts.copyright);
    if (!description.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:description"))
        meta.SetLocalizedText(kDcNamespace, "dc:description", "x-default", "x-default", description.constData());
    if (!artist.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:creator"))
        meta.AppendArrayItem(kDcNamespace, "dc:creator", XMP_PROP_ARRAY_IS_ORDERED, artist.constData());
    if (!copyright.isEmpty() && !meta.HasProperty(kDcNamespace, "dc:rights"))
        meta.SetLocalizedText(kDcNamespace, "dc:rights", "x-default", "x-default", copyright.constData());
    return !description.isEmpty() || !artist.isEmpty() || !copyright.isEmpty();
}

PhotoReader::Result ReadOpened(const PhotoBytes& bytes, XmpMeta& meta) {
    using Result = PhotoReader::Result;
    PhotoLayout::Parts parts;
    if (!PhotoLayout::Read(bytes, parts)) return Result::Unreadable;
    ExifTexts texts{parts.tiff.description, parts.tiff.artist, parts.tiff.copyright};
    // A damaged EXIF block costs only its own texts.
    TiffMetadata exif;
    if (parts.exifAt >= 0 &&
        TiffDirectory::ReadFirst(bytes.Stretch(parts.exifAt, parts.exifLength), kMaxPacketBytes, exif))
        texts = ExifTexts{exif.description, exif.artist, exif.copyright};
    if (!PhotoLayout::ReadMetadata(bytes, parts, meta)) return Result::Unreadable;
    const bool hasTexts = FillFromExif(texts, meta);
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
