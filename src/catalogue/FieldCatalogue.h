#pragma once

#include <QString>
#include <QVector>

#include "catalogue/FieldIds.h"
#include "catalogue/Vocabularies.h"

// The compiled-in description of every field a preset can hold. Built once on first use and only
// read afterwards; the lookups by id are indexed once, and answer as a search in catalogue order would.

// Control kinds of a row.
enum ControlKind : int {
    kControlText = 0,
    kControlEditButton = 2,  // "Edit" button that opens the structured-entry editor
    kControlChoice = 3,      // drop-down choice list
};

// Row types: the label size and the control size of a row (see RowTypeSizeOf).
enum class RowType : int {
    MultiLine = 0,    // long texts: multi-line text field, label above
    WideLine = 1,     // wide one-line field, label above
    Line = 2,         // ordinary field, label to the left
    CountryCode = 3,  // three-letter country code, label to the left
    Short = 4,        // short value, label to the left (no row uses it)
};

// Rules a field keeps beyond its length limit, as bits; see Catalogue::RulesOf.
enum FieldRule : unsigned {
    kNoRule = 0,
    // Printable US-ASCII (0x20 to 0x7E) only: filtered while typing and pasting, checked before saving.
    kRuleUsAsciiOnly = 1u << 0,
    // Letters only, shown in upper case: filtered while typing; refused by captoria-cli where the
    // load rule below holds too (what a load keeps, captoria-cli takes back).
    kRuleCountryCode = 1u << 1,
    // On loading, a text longer than the field's limit or with anything but letters loads as empty,
    // and letters load in upper case.
    kRuleCountryCodeOnLoad = 1u << 2,
    // Saved as list items and read back joined with ", ": checked before saving against the limit
    // in the joined form, which may be longer than what was typed.
    kRuleListField = 1u << 3,
    // Stored in XMP as a date: only the XMP date forms (DateText::IsXmpDate) are taken, by the form
    // (typing, the check before saving) and by captoria-cli.
    kRuleXmpDate = 1u << 4,
};

// Bits 8 to 11 of a field id tell its family.
inline int FamilyOf(int fieldId) {
    return (fieldId >> 8) & 0xF;
}
inline bool IsTextFieldId(int fieldId) {
    return FamilyOf(fieldId) == 1;
}
inline bool IsButtonId(int fieldId) {
    return FamilyOf(fieldId) == 2;
}
inline bool IsChoiceId(int fieldId) {
    return FamilyOf(fieldId) == 4;
}

struct FieldRow {
    int fieldId = 0;
    int controlKind = kControlText;
    QString label;
    QString helpText;
    RowType rowType = RowType::Line;
    int lengthLimit = 0;
};

// A form section or a structure kind: a caption and two columns of rows.
struct CatalogueSection {
    QString caption;
    QVector<FieldRow> left;
    QVector<FieldRow> right;
};

// Label and control size of a row type, in pixels at 96 dots per inch.
struct RowTypeSize {
    int labelWidth;
    int labelHeight;
    int controlWidth;
    int controlHeight;
};

struct FlatRow {
    int fieldId;
    int controlKind;
};

// One member of a structure kind, with what the walks over a preset need of it.
struct MemberInfo {
    int fieldId;
    int controlKind;
    int propertyIndex;
    int lengthLimit;
    unsigned rules;  // FieldRule bits
};

// One row of the form with every lookup by its id already made: the catalogue is constant, and
// the walks over a preset ask these for every field of every load and save.
struct FieldInfo {
    int fieldId = 0;
    int controlKind = 0;
    int propertyIndex = -1;  // -1 for a row without a value of its own
    int lengthLimit = 0;
    unsigned rules = 0;                   // FieldRule bits
    bool multiLine = false;               // a multi-line text field
    const ChoiceList* choices = nullptr;  // choice rows
    QVector<int> memberIndexes;           // structure rows: the members' property indexes in display order
    QVector<MemberInfo> members;          // structure rows, same order as memberIndexes

    // Position in `members` of the member with property index `index`; -1 when it is none of them.
    int MemberPosition(int index) const {
        for (int i = 0; i < members.size(); ++i)
            if (members[i].propertyIndex == index) return i;
        return -1;
    }
};

namespace Catalogue {

inline constexpr int kSectionCount = 10;

// The rows of the ten form sections in catalogue order (as FormRows), each with its lookups made.
const QVector<FieldInfo>& FormFields();

// The ten form sections in catalogue order.
const QVector<CatalogueSection>& Sections();

// The definition of structure kind 0x7204..0x7209. Any other id is a programming error (asserts).
const CatalogueSection& StructureKind(int kindId);

// (field id, control kind) of the first `count` sections: per section the left column top to bottom,
// then the right column. Returns whether the result is non-empty.
bool FlattenRows(const CatalogueSection* sections, int count, QVector<FlatRow>& rows);

// The rows of the ten form sections, flattened once.
const QVector<FlatRow>& FormRows();

// Property indexes of a kind's members in display order; members without an index are skipped.
QVector<int> MemberIndexes(int kindId);

int PropertyIndexOf(int fieldId);                  // -1 when the id carries no value
int FieldIdOf(int propertyIndex);                  // -1 when no field has the index
int LengthLimitOf(int fieldId);                    // 0 when no form row has the id
bool IsMultiLine(int fieldId);                     // a form row with a multi-line text field
int MemberLengthLimitOf(int kindId, int fieldId);  // 0 when the kind has no such member
QString LabelOf(int fieldId);                      // empty when no form row has the id

RowTypeSize RowTypeSizeOf(RowType rowType);

// The rules of a field (FieldRule bits); kNoRule for every field that has none.
unsigned RulesOf(int fieldId);
inline bool HasRule(int fieldId, FieldRule rule) {
    return (RulesOf(fieldId) & rule) != 0;
}

// The kind (0x7204..0x7209) whose member has this field id, or -1.
int KindOfMember(int fieldId);

}  // namespace Catalogue
