// Feeds arbitrary bytes to captoria-cli's JSON reader (new --from-json) and writes whatever it
// accepted back out as JSON.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "cli/PresetJson.h"
#include "xmp/PresetRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    PresetRecord record;
    QString error;
    if (!PresetJson::FromJson(json, record, error)) return 0;
    const QString again = PresetJson::ToJson(record);
    PresetRecord second;
    PresetJson::FromJson(again.toUtf8(), second, error);
    return 0;
}
