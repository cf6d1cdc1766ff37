// Feeds arbitrary bytes to XMPMetaFile::Load as a photo, under a name whose extension the first
// byte chooses (the reader judges the content, but the name must not matter either), then reads
// every catalogue property of whatever loaded.
//
// The seeds in fuzz/seeds/fuzz_photo carry the extension byte (0 .jpg, 1 .tif, 2 .png, 3 .dng) before
// a photo of tests/data/xmp/photos given metadata by exiftool 12.57: a JPEG with XMP, IIM and EXIF
// (-XMP-photoshop:Headline -XMP-dc:Subject -IPTC:City -EXIF:Artist), a TIFF with XMP, IIM and EXIF
// (-EXIF:Copyright), xmp.png, and a TIFF made a DNG (-DNGVersion=1.4.0.0) with XMP and IIM.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "catalogue/FieldCatalogue.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaFile.h"

namespace {

const char* const kExtensions[] = {".jpg", ".tif", ".png", ".dng", ".nef"};

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static XMPMetaFile document;
    if (size == 0) return 0;
    const size_t kinds = sizeof(kExtensions) / sizeof(kExtensions[0]);
    const QString path = Folder().filePath(QStringLiteral("input") + QLatin1String(kExtensions[data[0] % kinds]));

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<qint64>(size - 1));
    file.close();

    document.Reset();
    const bool loaded = document.Load(path);
    QFile::remove(path);
    if (!loaded) return 0;
    QString value;
    for (const auto& entry : PropertyTable::All()) document.GetValue(entry.first, value);
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        EntryList list;
        document.GetStructEntries(Catalogue::MemberIndexes(kind), list);
    }
    QByteArray packet;
    document.Wrapper().Serialize(packet);
    return 0;
}
