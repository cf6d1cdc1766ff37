// Feeds arbitrary bytes to XMPMetaFile::Load as a preset file (".xmp") or, with CAPTORIA_FUZZ_RAW,
// as a TIFF-based raw file, then reads every catalogue property of whatever loaded.

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "BuildSettings.h"
#include "ReadEveryField.h"
#include "xmp/ParseDepthGuard.h"
#include "xmp/XMPMetaFile.h"

namespace {

QString InputPath() {
    static QTemporaryDir dir;
    const QString extension =
        CAPTORIA_FUZZ_RAW ? QString::fromUtf8(BuildSettings::kRawExtensions[0]) : QStringLiteral(".xmp");
    return dir.filePath(QStringLiteral("input") + extension);
}

}  // namespace

// Where the toolkit's calls do not reach the depth bound, every packet is refused and the fuzzer
// would explore nothing but that refusal.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!ParseDepthGuard::InEffect()) {
        std::fputs("fuzz_load: the toolkit's XML parser is not bounded in this build\n", stderr);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = InputPath();
    static XMPMetaFile document;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    document.Reset();
    if (!document.Load(path)) return 0;
    ReadEveryField(document);
    return 0;
}
