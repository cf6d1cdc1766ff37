// Feeds arbitrary bytes to XMPMetaFile::Load as a photo, under a name whose extension the first
// byte chooses (the reader judges the content, but the name must not matter either), then reads
// every catalogue property of whatever loaded. Each input the embedding writer opens is also
// written anew into a memory file, and what it wrote must open again.
//
// The seeds in fuzz/seeds/fuzz_photo carry the extension byte (0 .jpg, 1 .tif, 2 .png, 3 .dng) before
// a photo of tests/data/xmp/photos given metadata by exiftool 12.57: a JPEG with XMP, IIM and EXIF
// (-XMP-photoshop:Headline -XMP-dc:Subject -IPTC:City -EXIF:Artist), a TIFF with XMP, IIM and EXIF
// (-EXIF:Copyright), xmp.png, and a TIFF made a DNG (-DNGVersion=1.4.0.0) with XMP and IIM; and the
// four embed-rich photos of tests/data/xmp/photos (README.embed.md), which the writer replaces most in;
// and iim-only.jpg with a multi-picture index (APP2 "MPF") and none.jpg after it as its preview, as
// tst_photoembed builds it; and exif-texts.jpg and exif-texts.dng (the EXIF texts, a thumbnail).

#include <sys/mman.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "ReadEveryField.h"
#include "xmp/PhotoEmbed.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

const char* const kExtensions[] = {".jpg", ".tif", ".png", ".dng", ".nef"};

QTemporaryDir& Folder() {
    static QTemporaryDir dir;
    return dir;
}

// Opens the photo for writing, writes it anew with a value of ours added, and opens the result.
void Rewrite(const QString& path) {
    PhotoEmbed embed;
    XmpMeta meta;
    if (embed.Open(path, meta) != PhotoEmbed::Result::Ok) return;
    try {
        meta.SetProperty("http://ns.adobe.com/photoshop/1.0/", "photoshop:Headline", "Fuzzed");
        // New texts for the EXIF description, artist and copyright, which the writer patches in
        // where the photo has them: one long enough to be stored after the block, one inside its entry.
        constexpr char kDc[] = "http://purl.org/dc/elements/1.1/";
        meta.DeleteProperty(kDc, "dc:creator");
        meta.AppendArrayItem(kDc, "dc:creator", XMP_PROP_ARRAY_IS_ORDERED, "Fuzzed creator");
        meta.SetLocalizedText(kDc, "dc:rights", "x-default", "x-default", "(c)");
    } catch (const XmpError&) {
        return;
    }
    const int fd = memfd_create("photo", MFD_CLOEXEC);
    if (fd < 0) return;
    if (embed.WriteTo(fd, meta)) {
        PhotoEmbed again;
        XmpMeta written;
        if (again.Open(QStringLiteral("/proc/self/fd/%1").arg(fd), written) != PhotoEmbed::Result::Ok) __builtin_trap();
    }
    ::close(fd);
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
    Rewrite(path);
    QFile::remove(path);
    if (!loaded) return 0;
    ReadEveryField(document);
    return 0;
}
