/*
 * Answers lookups about form fields and structure kinds from constant tables held in detail:
 * sections, kinds, property pairs and rules. A lazily built Index hashes each id once, and the
 * public lookups read it, returning -1, 0, null, an empty string or kNoRule for unknown ids.
 * FormRows flattens the sections with the left column before the right. FormFields turns each flat
 * row into a FieldInfo by calling the other lookups, adding member rows for edit-button fields
 * from their structure kind. Both vectors are built on first call and then reused.
 */
#include "catalogue/FieldCatalogue.h"

#include <QHash>
#include <QPair>

namespace Catalogue {
namespace detail {
// Pairs a kind id with the section whose left and right rows are that kind's members.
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

// Searches the left column before the right, so where an id is in both, the left row is returned;
// null when the kind has no such member.
const FieldRow* FindMember(const CatalogueSection& kind, int fieldId) {
    for (const FieldRow& row : kind.left)
        if (row.fieldId == fieldId) return &row;
    for (const FieldRow& row : kind.right)
        if (row.fieldId == fieldId) return &row;
    return nullptr;
}

// Every lookup by id, indexed once over the constant tables. Where an id appears twice, the first
// in catalogue order counts, as a search from the top would find it.
struct Index {
    QHash<int, const FieldRow*> formRows;
    QHash<int, const CatalogueSection*> kinds;
    QHash<int, int> kindOfMember;
    QHash<int, int> propertyOfField;
    QHash<int, int> fieldOfProperty;
    QHash<int, unsigned> rules;
};

// Built once on first use. The stored pointers point into the vectors that the detail functions
// return by reference, not into copies.
const Index& TheIndex() {
    static const Index index = [] {
        Index built;
        for (const CatalogueSection& section : detail::SectionData()) {
            // Left before right, as in FindMember, so the first row in catalogue order is the one
            // kept.
            for (const QVector<FieldRow>* column : {&section.left, &section.right}) {
                for (const FieldRow& row : *column) {
                    if (!built.formRows.contains(row.fieldId)) built.formRows.insert(row.fieldId, &row);
                }
            }
        }
        for (const detail::KindData& kind : detail::KindTable()) {
            if (!built.kinds.contains(kind.kindId)) built.kinds.insert(kind.kindId, &kind.section);
            for (const QVector<FieldRow>* column : {&kind.section.left, &kind.section.right}) {
                for (const FieldRow& row : *column) {
                    // A field listed under several kinds maps to the first kind that lists it.
                    if (!built.kindOfMember.contains(row.fieldId)) built.kindOfMember.insert(row.fieldId, kind.kindId);
                }
            }
        }
        // Each pair is (property index, field id), and both directions are indexed with
        // first-wins. For example, pairs (3,10) and (4,10) give propertyOfField[10] = 3, while
        // fieldOfProperty maps both 3 and 4 to 10.
        for (const auto& pair : detail::PropertyPairs()) {
            if (!built.propertyOfField.contains(pair.second)) built.propertyOfField.insert(pair.second, pair.first);
            if (!built.fieldOfProperty.contains(pair.first)) built.fieldOfProperty.insert(pair.first, pair.second);
        }
        for (const auto& rule : detail::RuleTable()) {
            if (!built.rules.contains(rule.first)) built.rules.insert(rule.first, rule.second);
        }
        return built;
    }();
    return index;
}

const FieldRow* FindFormRow(int fieldId) {
    return TheIndex().formRows.value(fieldId, nullptr);
}

}  // namespace

const QVector<CatalogueSection>& Sections() {
    return detail::SectionData();
}

const CatalogueSection& StructureKind(int kindId) {
    if (const CatalogueSection* kind = TheIndex().kinds.value(kindId, nullptr)) return *kind;
    // Asserts in debug builds. Otherwise an unknown id falls back to the first kind's section
    // rather than failing.
    Q_ASSERT_X(false, "StructureKind", "not a structure kind id");
    return detail::KindTable().first().section;
}

int KindOfMember(int fieldId) {
    return TheIndex().kindOfMember.value(fieldId, -1);
}

// Clears `rows` first, then appends each section's left rows and then its right rows. Returns
// false when nothing was appended, including when count is 0.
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

const QVector<FieldInfo>& FormFields() {
    static const QVector<FieldInfo> fields = [] {
        QVector<FieldInfo> built;
        for (const FlatRow& flat : FormRows()) {
            FieldInfo info;
            info.fieldId = flat.fieldId;
            info.controlKind = flat.controlKind;
            info.propertyIndex = PropertyIndexOf(flat.fieldId);
            info.lengthLimit = LengthLimitOf(flat.fieldId);
            info.rules = RulesOf(flat.fieldId);
            info.multiLine = IsMultiLine(flat.fieldId);
            // Keeps a pointer to the list that ChoiceListOf returns by reference.
            if (flat.controlKind == kControlChoice) info.choices = &ChoiceListOf(flat.fieldId);
            // For an edit-button field, the field id itself is passed to StructureKind as a kind
            // id. A member missing from that kind gets a control kind and length limit of 0.
            if (flat.controlKind == kControlEditButton) {
                info.memberIndexes = MemberIndexes(flat.fieldId);
                for (int index : info.memberIndexes) {
                    const int memberId = FieldIdOf(index);
                    const FieldRow* member = FindMember(StructureKind(flat.fieldId), memberId);
                    info.members.append({memberId, member ? member->controlKind : 0, index,
                                         member ? member->lengthLimit : 0, RulesOf(memberId)});
                }
            }
            built.append(info);
        }
        return built;
    }();
    return fields;
}

// Members without a property index (-1) are dropped, so the result can be shorter than the kind's
// row count. Order is left rows, then right rows.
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
    return TheIndex().propertyOfField.value(fieldId, -1);
}

int FieldIdOf(int propertyIndex) {
    return TheIndex().fieldOfProperty.value(propertyIndex, -1);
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
    // Ids outside kFirstKind..kLastKind return 0 before StructureKind is called, so they never
    // reach its assertion.
    if (kindId < FieldId::kFirstKind || kindId > FieldId::kLastKind) return 0;
    const FieldRow* row = FindMember(StructureKind(kindId), fieldId);
    return row ? row->lengthLimit : 0;
}

QString LabelOf(int fieldId) {
    const FieldRow* row = FindFormRow(fieldId);
    return row ? row->label : QString();
}

// Short, and any value the switch does not name, reach the last return.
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

// Fields absent from the rule table get kNoRule.
unsigned RulesOf(int fieldId) {
    return TheIndex().rules.value(fieldId, kNoRule);
}

}  // namespace Catalogue
