#pragma once

#include <QByteArray>
#include <QString>

#include "catalogue/FieldCatalogue.h"
#include "catalogue/FieldIds.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaFile.h"

// What the form does with a document it loaded: every field and every structure kind read, then
// the whole packet serialised again, so that a fuzz target reaches each reading path.
inline void ReadEveryField(XMPMetaFile& document) {
    QString value;
    for (const auto& entry : PropertyTable::All()) document.GetValue(entry.first, value);
    for (int kind = FieldId::kFirstKind; kind <= FieldId::kLastKind; ++kind) {
        EntryList list;
        document.GetStructEntries(Catalogue::MemberIndexes(kind), list);
    }
    QByteArray packet;
    document.Wrapper().Serialize(packet);
}
