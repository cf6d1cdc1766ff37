// Writes the three presets that bench/run_peers.sh times captoria-cli, exiv2 and exiftool on, into
// the folder given:
//   one-field.xmp   a preset with nothing but a title
//   full.xmp        every field filled and as many entries per structure kind as fit under the
//                   size limit (BenchPresets::FullPreset)
//   list-heavy.xmp  about 600 structure entries (one member each), with values as long as still fit
// and prints "NAME SIZE ENTRIES" for each.
//
//   make_peer_presets FOLDER

#include <QDir>
#include <QString>
#include <cstdio>

#include "BenchPresets.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/FieldIds.h"
#include "xmp/PresetRecord.h"
#include "xmp/XMPMetaFile.h"

namespace {

constexpr int kKinds[] = {FieldId::kLocationShown,   FieldId::kCopyrightOwners, FieldId::kImageCreators,
                          FieldId::kRegistryEntries, FieldId::kLicensors,       FieldId::kArtworkOrObject};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);
constexpr int kListEntries = 600;

// Some room under the limit, so that a set of a longer title still fits.
constexpr qint64 kSizeTarget = kPresetSizeLimit - 512;

// The property index of a kind's first plain text member.
int FirstTextMember(int kindId) {
    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    for (const FieldRow& member : kind.left + kind.right) {
        if (member.controlKind == kControlText && member.rowType != RowType::CountryCode)
            return Catalogue::PropertyIndexOf(member.fieldId);
    }
    return -1;
}

PresetRecord ListHeavy(int entries, int valueLength) {
    PresetRecord record;
    record.SetText(FieldId::kPresetName, QStringLiteral("List-heavy preset"));
    for (int k = 0; k < kKindCount; ++k) {
        const int member = FirstTextMember(kKinds[k]);
        EntryList list;
        for (int n = k; n < entries; n += kKindCount) {
            StructuredEntry entry;
            entry[member] = BenchPresets::Words(n, valueLength);
            list.append(entry);
        }
        record.SetEntries(kKinds[k], list);
    }
    return record;
}

// The size the record is saved with; 0 when it does not save at all.
qint64 SizeOf(const PresetRecord& record, const QString& path) {
    XMPMetaFile document;
    const Outcome result = record.WriteToFile(document, path);
    return result.ok() || result.problem == Outcome::Problem::TooLarge ? result.size : 0;
}

bool Write(const PresetRecord& record, const QString& folder, const char* name, int entries) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    XMPMetaFile document;
    const Outcome result = record.WriteToFile(document, path);
    if (!result) {
        std::fprintf(stderr, "make_peer_presets: cannot write %s (%lld bytes)\n", qPrintable(path),
                     static_cast<long long>(result.size));
        return false;
    }
    std::printf("%s %lld %d\n", name, static_cast<long long>(result.size), entries);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_peer_presets FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString probe = QDir(folder).filePath(QStringLiteral("probe.xmp"));

    PresetRecord oneField;
    oneField.SetText(FieldId::kTitle, QStringLiteral("Container ship at the quay at dawn"));

    // As many entries per kind as fit.
    int perKind = 0;
    while (SizeOf(BenchPresets::FullPreset(0, perKind + 1, QStringLiteral("Harbour agency preset")), probe) <=
           kSizeTarget)
        ++perKind;
    const PresetRecord full = BenchPresets::FullPreset(0, perKind, QStringLiteral("Harbour agency preset"));

    // About 600 entries; the longest values that still fit (fewer entries only when even the
    // shortest do not).
    int entries = kListEntries;
    int length = 1;
    while (entries > kKindCount && SizeOf(ListHeavy(entries, 1), probe) > kSizeTarget) entries -= kKindCount;
    while (SizeOf(ListHeavy(entries, length + 1), probe) <= kSizeTarget && length < 100) ++length;
    QDir(folder).remove(QStringLiteral("probe.xmp"));

    const bool ok = Write(oneField, folder, "one-field.xmp", 0) &&
                    Write(full, folder, "full.xmp", perKind * kKindCount) &&
                    Write(ListHeavy(entries, length), folder, "list-heavy.xmp", entries);
    return ok ? 0 : 1;
}
