#include "catalogue/FieldCatalogue.h"

#include <QPair>

namespace Catalogue {
namespace detail {
struct KindData {
    int kindId;
    CatalogueSection section;
};
const QVector<CatalogueSection>& SectionData();
const QVector<KindData>& KindTable();
const QVector<QPair<int, int>>& PropertyPairs();
const QVector<QPair<int, unsigned>>& RuleTable();
}  // namespace detail

namespace {

const FieldRow* FindFormRow(int fieldId) {
    for (const CatalogueSection& section : detail::SectionData()) {
        for (const FieldRow& row : section.left)
            if (row.fieldId == fieldId) return &row;
        for (const FieldRow& row : section.right)
            if (row.fieldId == fieldId) return &row;
    }
    return nullptr;
}

const FieldRow* FindMember(const CatalogueSection& kind, int fieldId) {
    for (const FieldRow& row : kind.left)
        if (row.fieldId == fieldId) return &row;
    for (const FieldRow& row : kind.right)
        if (row.fieldId == fieldId) return &row;
    return nullptr;
}

}  // namespace

const QVector<CatalogueSection>& Sections() {
    return detail::SectionData();
}

const CatalogueSection& StructureKind(int kindId) {
    for (const detail::KindData& kind : detail::KindTable())
        if (kind.kindId == kindId) return kind.section;
    Q_ASSERT_X(false, "StructureKind", "not a structure kind id");
    return detail::KindTable().first().section;
}

int KindOfMember(int fieldId) {
    for (const detail::KindData& kind : detail::KindTable())
        if (FindMember(kind.section, fieldId)) return kind.kindId;
    return -1;
}

bool FlattenRows(const CatalogueSection* sections, int count, QVector<FlatRow>& rows) {
    rows.clear();
    for (int i = 0; i < count; ++i) {
        for (const FieldRow& row : sections[i].left) rows.append({row.fieldId, row.controlKind});
        for (const FieldRow& row : sections[i].right) rows.append({row.fieldId, row.controlKind});
    }
    return !rows.isEmpty();
}

const QVector<FlatRow>& FormRows() {
    static const QVector<FlatRow> rows = [] {
        QVector<FlatRow> flat;
        FlattenRows(Sections().constData(), Sections().size(), flat);
        return flat;
    }();
    return rows;
}

QVector<int> MemberIndexes(int kindId) {
    QVector<FlatRow> members;
    FlattenRows(&StructureKind(kindId), 1, members);
    QVector<int> indexes;
    for (const FlatRow& member : members) {
        const int index = PropertyIndexOf(member.fieldId);
        if (index >= 0) indexes.append(index);
    }
    return indexes;
}

int PropertyIndexOf(int fieldId) {
    for (const auto& pair : detail::PropertyPairs())
        if (pair.second == fieldId) return pair.first;
    return -1;
}

int FieldIdOf(int propertyIndex) {
    for (const auto& pair : detail::PropertyPairs())
        if (pair.first == propertyIndex) return pair.second;
    return -1;
}

int LengthLimitOf(int fieldId) {
    const FieldRow* row = FindFormRow(fieldId);
    return row ? row->lengthLimit : 0;
}

bool IsMultiLine(int fieldId) {
    const FieldRow* row = FindFormRow(fieldId);
    return row && row->rowType == RowType::MultiLine;
}

int MemberLengthLimitOf(int kindId, int fieldId) {
    if (kindId < FieldId::kFirstKind || kindId > FieldId::kLastKind) return 0;
    const FieldRow* row = FindMember(StructureKind(kindId), fieldId);
    return row ? row->lengthLimit : 0;
}

QString LabelOf(int fieldId) {
    const FieldRow* row = FindFormRow(fieldId);
    return row ? row->label : QString();
}

RowTypeSize RowTypeSizeOf(RowType rowType) {
    switch (rowType) {
        case RowType::MultiLine:
            return {200, 20, 360, 64};
        case RowType::WideLine:
            return {200, 20, 360, 24};
        case RowType::Line:
            return {120, 40, 220, 24};
        case RowType::CountryCode:
            return {120, 40, 139, 24};
        case RowType::Short:
            break;
    }
    return {120, 40, 50, 24};
}

unsigned RulesOf(int fieldId) {
    for (const auto& rule : detail::RuleTable())
        if (rule.first == fieldId) return rule.second;
    return kNoRule;
}

}  // namespace Catalogue
