#pragma once

// The presets the benchmarks work on, built the same way for every benchmark.

#include <QString>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/Vocabularies.h"
#include "xmp/PresetRecord.h"

namespace BenchPresets {

inline QString Words(int seed, int length) {
    static const char* const words[] = {"harbour", "container", "ship",  "crane", "dawn", "quay",    "pilot",
                                        "tug",     "river",     "light", "Elbe",  "fog",  "morning", "cargo"};
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += QLatin1String(words[(seed * 7 + i * 3) % 14]);
    }
    return text.left(length);
}

// A preset as an agency would hand it out: every field filled, long texts where the form allows them,
// `entriesPerKind` entries per structure kind.
inline PresetRecord FullPreset(int seed, int entriesPerKind, const QString& presetName) {
    PresetRecord record;
    for (const FlatRow& row : Catalogue::FormRows()) {
        const int limit = Catalogue::LengthLimitOf(row.fieldId);
        if (row.controlKind == kControlChoice) {
            record.SetChoicePosition(row.fieldId, 2);
        } else if (row.controlKind == kControlEditButton) {
            EntryList entries;
            const CatalogueSection& kind = Catalogue::StructureKind(row.fieldId);
            for (int n = 0; n < entriesPerKind; ++n) {
                StructuredEntry entry;
                for (const FieldRow& member : kind.left + kind.right) {
                    const int index = Catalogue::PropertyIndexOf(member.fieldId);
                    if (member.controlKind == kControlChoice)
                        entry[index] = Catalogue::StoredValueAt(Catalogue::ChoiceListOf(member.fieldId), 1 + n % 5);
                    else if (member.fieldId == FieldId::kShownCountryCode)
                        entry[index] = QStringLiteral("DEU");
                    else if (member.fieldId == FieldId::kArtworkDateCreated)
                        entry[index] = QStringLiteral("1642-07-%1").arg(10 + n % 18);
                    else
                        entry[index] = Words(seed + index + n, 40);
                }
                entries.append(entry);
            }
            record.SetEntries(row.fieldId, entries);
        } else if (row.fieldId == FieldId::kCountryCode || row.fieldId == FieldId::kTakenCountryCode) {
            record.SetText(row.fieldId, QStringLiteral("DEU"));
        } else if (row.fieldId == FieldId::kPresetName) {
            record.SetText(row.fieldId, presetName);
        } else if (limit >= 2000) {
            record.SetText(row.fieldId, Words(seed + row.fieldId, 700) + QStringLiteral("\r\n") +
                                            Words(seed + row.fieldId + 1, 300));
        } else {
            QString text = Words(seed + row.fieldId, qMin(limit, 80));
            if (limit == 375 || limit == 150) text.replace(QLatin1Char(' '), QStringLiteral(", "));
            record.SetText(row.fieldId, text.left(limit));
        }
    }
    return record;
}

// A preset that is mostly structure entries: `entriesPerKind` entries of every structure kind, each
// with two of its members set to short texts of `textLength` characters (a choice member takes a
// stored value, a country code "DEU"), the members taking turns so that every member, list and
// language alternative ones included, occurs. Only the preset name is set besides.
inline PresetRecord ListHeavyPreset(int seed, int entriesPerKind, int textLength, const QString& presetName) {
    PresetRecord record;
    record.SetText(FieldId::kPresetName, presetName);
    for (const FlatRow& row : Catalogue::FormRows()) {
        if (row.controlKind != kControlEditButton) continue;
        const CatalogueSection& kind = Catalogue::StructureKind(row.fieldId);
        const QVector<FieldRow> members = kind.left + kind.right;
        EntryList entries;
        for (int n = 0; n < entriesPerKind; ++n) {
            const FieldRow& member = members[n % members.size()];
            const int index = Catalogue::PropertyIndexOf(member.fieldId);
            StructuredEntry entry;
            if (member.controlKind == kControlChoice)
                entry[index] = Catalogue::StoredValueAt(Catalogue::ChoiceListOf(member.fieldId), 1 + n % 3);
            else if (member.fieldId == FieldId::kShownCountryCode)
                entry[index] = QStringLiteral("DEU");
            else if (member.fieldId == FieldId::kArtworkDateCreated)
                entry[index] = QStringLiteral("1642-07-%1").arg(10 + n % 18);
            else
                entry[index] = Words(seed + index + n, textLength);
            entries.append(entry);
        }
        record.SetEntries(row.fieldId, entries);
    }
    return record;
}

}  // namespace BenchPresets
