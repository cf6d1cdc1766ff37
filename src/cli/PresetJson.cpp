/*
 * Maps the catalogue's form fields and structure kinds to the XMP-style keys that name them in
 * JSON, checks user-given texts against each field's input rules, and converts a PresetRecord to
 * and from JSON. Tables() builds the key tables once from the catalogue and the property table,
 * and every lookup, ApplyField, ApplyMember, ToJson and FromJson reads those same tables. FromJson
 * parses with QJsonDocument and passes each value through ApplyField or ApplyMember, so the form's
 * rules apply. ToJson writes its text by hand to keep catalogue order and a fixed two-space
 * layout.
 */
#include "cli/PresetJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVector>
#include <algorithm>

#include "catalogue/DateText.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/TextRules.h"
#include "catalogue/Vocabularies.h"
#include "xmp/PropertyTable.h"

namespace {

// The JSON keys are the XMP names that the property table gives; everything else about a field
// comes from the catalogue's own table.
struct KeyedField {
    const FieldInfo* field;
    QString key;
};

struct KeyedMember {
    const MemberInfo* member;
    QString key;
};

struct KeyedKind {
    const FieldInfo* kind;
    QString key;
    QVector<KeyedMember> members;  // display order
};

// The lookup tables, built once. Each hash maps a key or an id to a position in fields or kinds,
// so a lookup costs one hash probe, while the vectors keep the catalogue order that ToJson walks.
struct KeyTables {
    QVector<KeyedField> fields;  // catalogue order, value rows only
    QVector<KeyedKind> kinds;    // catalogue order
    QHash<QString, int> fieldByKey;
    QHash<QString, int> kindByKey;
    // These hold catalogue field ids; a kind's id is the field id of its edit-button row.
    QHash<int, int> fieldById;
    QHash<int, int> kindById;
};

QString KeyOf(const QByteArray& prefix, const QByteArray& name) {
    return QString::fromLatin1(prefix) + QLatin1Char(':') + QString::fromLatin1(name);
}

// Built on the first call as a function-local static and never changed afterwards, so the pointers
// to catalogue rows and the addresses that FindField and FindKind return stay valid for the life
// of the program. Rows whose property has no descriptor get no key and are left out.
const KeyTables& Tables() {
    static const KeyTables tables = [] {
        KeyTables t;
        for (const FieldInfo& row : Catalogue::FormFields()) {
            // An edit-button row is a structure kind: its members become keyed members, and the
            // kind itself is named by the array of the first member whose descriptor is found.
            if (row.controlKind == kControlEditButton) {
                KeyedKind kind{&row, QString(), {}};
                for (const MemberInfo& member : row.members) {
                    const PropertyDescriptor* d = PropertyTable::Find(member.propertyIndex);
                    if (!d) continue;
                    if (kind.key.isEmpty()) kind.key = KeyOf(d->prefix, d->arrayName);
                    // A member without a descriptor is skipped, so it can be neither printed nor
                    // read back.
                    kind.members.append({&member, KeyOf(d->fieldPrefix, d->fieldName)});
                }
                t.kindByKey.insert(kind.key, t.kinds.size());
                t.kindById.insert(row.fieldId, t.kinds.size());
                t.kinds.append(kind);
                continue;
            }
            const PropertyDescriptor* d = PropertyTable::Find(row.propertyIndex);
            if (!d) continue;
            QString key = KeyOf(d->prefix, d->path);
            // A row that stands for one item of an array gets its item number appended, as in
            // "photoshop:SupplementalCategories[2]", so the rows for separate items of one array
            // have separate keys.
            if (d->singleItem) key += QStringLiteral("[%1]").arg(d->itemIndex);
            t.fieldByKey.insert(key, t.fields.size());
            t.fieldById.insert(row.fieldId, t.fields.size());
            t.fields.append({&row, key});
        }
        return t;
    }();
    return tables;
}

const KeyedField* FindField(int fieldId) {
    // -1 marks an id with no keyed value row; the returned pointer lives as long as the static
    // tables.
    const int at = Tables().fieldById.value(fieldId, -1);
    return at < 0 ? nullptr : &Tables().fields.at(at);
}

const KeyedKind* FindKind(int kindId) {
    const int at = Tables().kindById.value(kindId, -1);
    return at < 0 ? nullptr : &Tables().kinds.at(at);
}

// Linear search over the kind's members in display order; null when the property belongs to
// another kind or to none.
const KeyedMember* FindMember(const KeyedKind& kind, int propertyIndex) {
    for (const KeyedMember& member : kind.members)
        if (member.member->propertyIndex == propertyIndex) return &member;
    return nullptr;
}

// Line and paragraph separators are line breaks in a multi-line field only; a one-line field
// holds them as characters, as its text field does.
bool HasLineBreak(const QString& text) {
    return text.contains(u'\n') || text.contains(u'\r');
}

QString Quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// The position in a choice list of a text given either as a stored value (exactly) or as a display
// text (letter case ignored, as people type it); -1 when neither matches.
int ChoicePositionOf(const ChoiceList& list, const QString& value) {
    // Stored values are tried first and matched exactly. Position 0 is never returned, so the
    // list's first entry cannot be picked by either route. Example: "high" matching no stored
    // value but the display text "High" at position 3 gives 3.
    const int stored = Catalogue::PositionOf(list, value);
    if (stored > 0) return stored;
    for (int i = 1; i < list.size(); ++i)
        if (list.at(i).displayText.compare(value, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString ChoiceHint(const ChoiceList& list) {
    // Display texts from position 1 on, the same range that ChoicePositionOf accepts, so the hint
    // lists only what would be taken.
    QStringList texts;
    for (int i = 1; i < list.size(); ++i) texts.append(list.at(i).displayText);
    return texts.join(QStringLiteral(", "));
}

// The label a member has in its editor ("Name").
QString MemberLabel(int kindId, int memberId) {
    const CatalogueSection& kind = Catalogue::StructureKind(kindId);
    // Searches both columns of the kind's editor section; the label is empty when the member has
    // no row there.
    for (const FieldRow& row : kind.left + kind.right)
        if (row.fieldId == memberId) return row.label;
    return QString();
}

// The text rules shared by form fields and members; `value` is non-empty. Gives the text to store.
// `label` is how the window names the field.
bool CheckText(const QString& key, int fieldId, const QString& label, bool multiLine, int limit, const QString& value,
               QString& text, QString& error) {
    // The checks run in a fixed order and the first failure wins. Each later check sees the text
    // as earlier steps changed it, so the limit counts the converted line breaks and the
    // upper-cased code.
    text = value;
    if (multiLine) {
        // The form holds a line break as carriage return + line feed; count the limit on that.
        text = PresetRecord::ConvertMultiLineBreaks(text);
    } else if (HasLineBreak(text)) {
        error = key + QStringLiteral(": line breaks are allowed only in multi-line fields");
        return false;
    }
    // Such a character would be saved as something else, or cut the text short, while the command
    // still said "Saved".
    if (const qsizetype at = TextRules::FirstNotKeptInField(text); at >= 0) {
        error = key + QStringLiteral(": ") + Messages::CharacterNotKept(label, text.at(at));
        return false;
    }
    const unsigned rules = Catalogue::RulesOf(fieldId);
    if ((rules & kRuleUsAsciiOnly) && !TextRules::IsPrintableAscii(text)) {
        error = key + QStringLiteral(": ") + Messages::UsAscii(Catalogue::LabelOf(fieldId));
        return false;
    }
    // A code that loads as it stands (Location Shown's) is taken as a load keeps it, so that show
    // and new agree; the codes that a load empties unless they are letters take letters only.
    if ((rules & kRuleCountryCode) && (rules & kRuleCountryCodeOnLoad)) {
        if (!TextRules::IsAsciiLetters(text)) {
            error = key + QStringLiteral(": a country code takes letters A-Z only, not ") + Quoted(text);
            return false;
        }
        // Example: "de" passes the letters check and is stored as "DE".
        text = text.toUpper();
    }
    if ((rules & kRuleXmpDate) && !DateText::IsXmpDate(text)) {
        error = key + QStringLiteral(": ") + Messages::NotADate(label);
        return false;
    }
    // A limit of zero or less means no limit. Example: a limit of 5 and the text "abcdef" give
    // "...: the text has 6 characters, more than the limit of 5".
    if (limit > 0 && text.size() > limit) {
        error =
            key + QStringLiteral(": the text has %1 characters, more than the limit of %2").arg(text.size()).arg(limit);
        return false;
    }
    return true;
}

bool CheckChoice(const QString& key, int fieldId, const QString& value, int& position, QString& error) {
    const ChoiceList& list = Catalogue::ChoiceListOf(fieldId);
    // `position` is set even on failure, to -1.
    position = ChoicePositionOf(list, value);
    if (position > 0) return true;
    error = key + QStringLiteral(": unknown value ") + Quoted(value) + QStringLiteral("; choose one of: ") +
            ChoiceHint(list);
    return false;
}

// Writes the text as a JSON string literal. The seven characters with short escapes get them.
// Other code points below U+0020 and unpaired surrogates become u-escapes with four lowercase hex
// digits, so U+001F gives u001f after the backslash. Valid surrogate pairs and every other
// character, DEL included, are copied as they are.
void AppendJsonString(QString& out, const QString& text) {
    out += QLatin1Char('"');
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
            case u'"':
                out += QLatin1String("\\\"");
                break;
            case u'\\':
                out += QLatin1String("\\\\");
                break;
            case u'\b':
                out += QLatin1String("\\b");
                break;
            case u'\f':
                out += QLatin1String("\\f");
                break;
            case u'\n':
                out += QLatin1String("\\n");
                break;
            case u'\r':
                out += QLatin1String("\\r");
                break;
            case u'\t':
                out += QLatin1String("\\t");
                break;
            default: {
                // A high surrogate counts as a pair only when a low surrogate follows inside the
                // text; then both are copied and the loop skips the second.
                const bool pairStart = c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate();
                if (pairStart) {
                    out += c;
                    out += text.at(++i);
                } else if (u < 0x20 || c.isSurrogate()) {
                    out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
            }
        }
    }
    out += QLatin1Char('"');
}

// A list's items as a JSON array on one line, where one of them holds a comma: its text joined
// with ", " would read back as more items. Otherwise the text, as the form shows it.
void AppendJsonValue(QString& out, const QString& text, const QStringList& items) {
    // Example: the items "Smith, J" and "Doe" print as ["Smith, J", "Doe"], while the items "A"
    // and "B" print as the form's text. An empty item list always gives the text.
    const bool whole = std::any_of(items.begin(), items.end(), [](const QString& item) { return item.contains(u','); });
    if (!whole) {
        AppendJsonString(out, text);
        return;
    }
    out += QLatin1Char('[');
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) out += QLatin1String(", ");
        AppendJsonString(out, items.at(i));
    }
    out += QLatin1Char(']');
}

// Names a JSON value's type for error messages.
QString JsonTypeName(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a text");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("undefined");
    }
}

// The items of a JSON array given for a list, empty ones left out; false with `error` set when an
// element is not a text.
bool ItemsOf(const QString& key, const QJsonArray& array, QStringList& items, QString& error) {
    // Cleared first, so a failure leaves no items from an earlier call. Example: ["a", "", "b"]
    // gives a and b, while [1] fails with "key[1]: must be a text, not a number", counting
    // elements from 1.
    items.clear();
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isString()) {
            error = key + QStringLiteral("[%1]: must be a text, not ").arg(i + 1) + JsonTypeName(array.at(i));
            return false;
        }
        if (!array.at(i).toString().isEmpty()) items.append(array.at(i).toString());
    }
    return true;
}

}  // namespace

namespace PresetJson {

QString FieldKey(int fieldId) {
    const KeyedField* field = FindField(fieldId);
    return field ? field->key : QString();
}

int FieldIdOfKey(const QString& key) {
    const auto it = Tables().fieldByKey.constFind(key);
    // Gives the catalogue field id, not the position in the tables.
    return it == Tables().fieldByKey.constEnd() ? -1 : Tables().fields.at(it.value()).field->fieldId;
}

QString KindKey(int kindId) {
    const KeyedKind* kind = FindKind(kindId);
    return kind ? kind->key : QString();
}

int KindIdOfKey(const QString& key) {
    const auto it = Tables().kindByKey.constFind(key);
    return it == Tables().kindByKey.constEnd() ? -1 : Tables().kinds.at(it.value()).kind->fieldId;
}

QString MemberKey(int propertyIndex) {
    // Scans every kind in catalogue order; if a property index were a member of two kinds, the
    // first kind's key would be returned.
    for (const KeyedKind& kind : Tables().kinds)
        if (const KeyedMember* member = FindMember(kind, propertyIndex)) return member->key;
    return QString();
}

int MemberIndexOfKey(int kindId, const QString& key) {
    // -1 both for an unknown kind and for a key that the kind does not have.
    const KeyedKind* kind = FindKind(kindId);
    if (!kind) return -1;
    for (const KeyedMember& member : kind->members)
        if (member.key == key) return member.member->propertyIndex;
    return -1;
}

bool ApplyField(PresetRecord& record, int fieldId, const QString& value, QString& error) {
    const KeyedField* field = FindField(fieldId);
    // Rows without a keyed value, such as structure kinds, are refused; the id is shown in hex.
    if (!field) {
        error = QStringLiteral("field %1 carries no value").arg(fieldId, 0, 16);
        return false;
    }
    if (field->field->controlKind == kControlChoice) {
        // An empty value clears a choice by setting position -1, with no list check.
        if (value.isEmpty()) {
            record.SetChoicePosition(fieldId, -1);
            return true;
        }
        int position = -1;
        if (!CheckChoice(field->key, fieldId, value, position, error)) return false;
        record.SetChoicePosition(fieldId, position);
        return true;
    }
    // An empty value skips every check and stores the empty text, which clears the field. The
    // record is written only after all checks pass, so a failure leaves it as it was.
    QString text;
    if (!value.isEmpty() && !CheckText(field->key, fieldId, Catalogue::LabelOf(fieldId), field->field->multiLine,
                                       field->field->lengthLimit, value, text, error))
        return false;
    record.SetText(fieldId, text);
    return true;
}

bool ApplyMember(StructuredEntry& entry, int kindId, int propertyIndex, const QString& value, QString& error) {
    const KeyedKind* kind = FindKind(kindId);
    // An unknown kind, or a property that is not a member of this kind, is refused before the
    // entry changes.
    const KeyedMember* key = kind ? FindMember(*kind, propertyIndex) : nullptr;
    if (!key) {
        error = QStringLiteral("property %1 is not a member of this structure").arg(propertyIndex);
        return false;
    }
    // An empty value removes the member from the entry rather than storing an empty text.
    if (value.isEmpty()) {
        entry.erase(propertyIndex);
        return true;
    }
    const MemberInfo* member = key->member;
    if (member->controlKind == kControlChoice) {
        int position = -1;
        // The editor keeps a vocabulary value from another program that its list does not hold,
        // and show prints it; such a value is taken back as it stands.
        if (Catalogue::IsPlusVocabularyUri(value) && !HasLineBreak(value) &&
            TextRules::FirstNotKeptInField(value) < 0 &&
            ChoicePositionOf(Catalogue::ChoiceListOf(member->fieldId), value) < 0) {
            // Reached only when all four tests pass: a PLUS vocabulary URI with no line break,
            // holding only characters a field keeps and matching nothing in the list. A value that
            // the list holds goes through the normal path instead.
            entry[propertyIndex] = value;
            return true;
        }
        if (!CheckChoice(key->key, member->fieldId, value, position, error)) return false;
        // The stored value is kept, not the given text, so a display text the user typed is saved
        // as its stored value.
        entry[propertyIndex] = Catalogue::StoredValueAt(Catalogue::ChoiceListOf(member->fieldId), position);
        return true;
    }
    QString text;
    // Members are always checked as one-line texts and named by their editor labels.
    if (!CheckText(key->key, member->fieldId, MemberLabel(kindId, member->fieldId), false, member->lengthLimit, value,
                   text, error))
        return false;
    entry[propertyIndex] = text;
    return true;
}

QString ToJson(const PresetRecord& record, const QString& sourceFile) {
    // Written by hand rather than through QJsonDocument, whose objects sort their keys; this keeps
    // catalogue and display order and a fixed two-space layout. The reserve is only a starting
    // capacity.
    QString out;
    out.reserve(4096);
    out += QLatin1String("{\n");
    // A null sourceFile leaves the key out; an empty but non-null one still prints it.
    if (!sourceFile.isNull()) {
        out += QLatin1String("  \"SourceFile\": ");
        AppendJsonString(out, sourceFile);
        out += QLatin1String(",\n");
    }
    out += QLatin1String("  \"fields\": {");
    bool first = true;
    for (const KeyedField& key : Tables().fields) {
        const FieldInfo& field = *key.field;
        // Choice fields print ChoiceValue and text fields their text; empty values are left out.
        const QString value =
            field.controlKind == kControlChoice ? record.ChoiceValue(field.fieldId) : record.Text(field.fieldId);
        if (value.isEmpty()) continue;
        // `first` decides between a leading newline and a comma before each pair; with no pair the
        // object prints as {} on its line.
        out += first ? QLatin1String("\n    ") : QLatin1String(",\n    ");
        first = false;
        AppendJsonString(out, key.key);
        out += QLatin1String(": ");
        AppendJsonValue(out, value, record.ListItems(field.fieldId));
    }
    out += first ? QLatin1String("},\n") : QLatin1String("\n  },\n");

    out += QLatin1String("  \"structures\": {");
    first = true;
    for (const KeyedKind& kind : Tables().kinds) {
        // Kinds without entries are left out; an entry whose members are all empty prints as {}.
        const EntryList& entries = record.Entries(kind.kind->fieldId);
        if (entries.isEmpty()) continue;
        out += first ? QLatin1String("\n    ") : QLatin1String(",\n    ");
        first = false;
        AppendJsonString(out, kind.key);
        out += QLatin1String(": [");
        for (int e = 0; e < entries.size(); ++e) {
            out += e == 0 ? QLatin1String("\n      {") : QLatin1String(",\n      {");
            bool firstMember = true;
            for (const KeyedMember& member : kind.members) {
                const auto it = entries.at(e).find(member.member->propertyIndex);
                if (it == entries.at(e).end() || it->second.isEmpty()) continue;
                out += firstMember ? QLatin1String("\n        ") : QLatin1String(",\n        ");
                firstMember = false;
                AppendJsonString(out, member.key);
                out += QLatin1String(": ");
                // The items the record gives for this member's value decide, as for fields,
                // whether it prints as a text or as an array.
                AppendJsonValue(out, it->second, record.MemberItems(member.member->propertyIndex, it->second));
            }
            out += firstMember ? QLatin1String("}") : QLatin1String("\n      }");
        }
        out += QLatin1String("\n    ]");
    }
    out += first ? QLatin1String("}\n}\n") : QLatin1String("\n  }\n}\n");
    return out;
}

// Unlike ToJson, this always writes the SourceFile key.
QString ErrorJson(const QString& sourceFile, const QString& error) {
    QString out = QStringLiteral("{\n  \"SourceFile\": ");
    AppendJsonString(out, sourceFile);
    out += QLatin1String(",\n  \"Error\": ");
    AppendJsonString(out, error);
    out += QLatin1String("\n}\n");
    return out;
}

bool FromJson(const QByteArray& json, PresetRecord& record, QString& error) {
    // Parse errors report Qt's message and the byte offset into the input.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("not valid JSON (%1 at byte %2)").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    if (!document.isObject()) {
        error = QStringLiteral("the JSON must be an object with \"fields\" and \"structures\"");
        return false;
    }
    // The record is cleared before the keys are checked, so any failure from here on leaves it
    // partly filled.
    record.Clear();
    const QJsonObject top = document.object();
    // Both top-level keys are checked before any value is applied. Each is optional, because a
    // missing one reads as an empty object below. Example: {} gives an empty record and true.
    for (auto it = top.constBegin(); it != top.constEnd(); ++it) {
        if (it.key() != QLatin1String("fields") && it.key() != QLatin1String("structures")) {
            error = QStringLiteral("unknown key ") + Quoted(it.key()) +
                    QStringLiteral(" (the JSON holds \"fields\" and \"structures\")");
            return false;
        }
        if (!it.value().isObject()) {
            error = it.key() + QStringLiteral(": must be an object, not ") + JsonTypeName(it.value());
            return false;
        }
    }

    const QJsonObject fields = top.value(QLatin1String("fields")).toObject();
    // QJsonObject iterates its keys in sorted order, so fields are applied in key order, not
    // catalogue order; the first failing key stops the whole load.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        const int fieldId = FieldIdOfKey(it.key());
        if (fieldId < 0) {
            error = QStringLiteral("unknown field key ") + Quoted(it.key());
            return false;
        }
        const KeyedField* field = FindField(fieldId);
        // An array is taken only for a list field; for any other field it falls through to the
        // must-be-a-text error.
        if (it.value().isArray() && field && PresetRecord::IsList(field->field->propertyIndex)) {
            // A list given item by item keeps each item whole, commas and all.
            QStringList items;
            if (!ItemsOf(it.key(), it.value().toArray(), items, error)) return false;
            // The joined text passes the field's rules first, and only then are the separate items
            // stored, so a comma inside an item survives. Example: ["Smith, J", "Doe"] is checked
            // as "Smith, J, Doe" and kept as two items.
            if (!ApplyField(record, fieldId, items.join(QStringLiteral(", ")), error)) return false;
            record.SetListItems(fieldId, items);
            continue;
        }
        if (!it.value().isString()) {
            error = it.key() + QStringLiteral(": must be a text, not ") + JsonTypeName(it.value());
            return false;
        }
        if (!ApplyField(record, fieldId, it.value().toString(), error)) return false;
    }

    const QJsonObject structures = top.value(QLatin1String("structures")).toObject();
    for (auto it = structures.constBegin(); it != structures.constEnd(); ++it) {
        const int kindId = KindIdOfKey(it.key());
        if (kindId < 0) {
            error = QStringLiteral("unknown structure key ") + Quoted(it.key());
            return false;
        }
        if (!it.value().isArray()) {
            error = it.key() + QStringLiteral(": must be a list of objects, not ") + JsonTypeName(it.value());
            return false;
        }
        const QJsonArray items = it.value().toArray();
        // The entries are collected and set as a whole, replacing what the kind held. Item numbers
        // in messages count from 1, as in "plus:Licensor[2]".
        EntryList entries;
        for (int n = 0; n < items.size(); ++n) {
            const QString itemKey = it.key() + QStringLiteral("[%1]").arg(n + 1);
            if (!items.at(n).isObject()) {
                error = itemKey + QStringLiteral(": must be an object, not ") + JsonTypeName(items.at(n));
                return false;
            }
            const QJsonObject members = items.at(n).toObject();
            StructuredEntry entry;
            for (auto m = members.constBegin(); m != members.constEnd(); ++m) {
                const int index = MemberIndexOfKey(kindId, m.key());
                if (index < 0) {
                    error = itemKey + QStringLiteral(": unknown member key ") + Quoted(m.key());
                    return false;
                }
                if (m.value().isArray() && PresetRecord::IsList(index)) {
                    QStringList items;
                    if (!ItemsOf(m.key(), m.value().toArray(), items, error) ||
                        !ApplyMember(entry, kindId, index, items.join(QStringLiteral(", ")), error)) {
                        // The entry's key is put in front of the member's message, giving for
                        // example "plus:Licensor[2]/plus:LicensorName[1]: must be a text, not a
                        // number".
                        error = itemKey + QLatin1Char('/') + error;
                        return false;
                    }
                    // ApplyMember erases the member on an empty text, so an empty array leaves
                    // nothing here, and only a stored value is replaced by the result of
                    // KeepMemberItems.
                    if (entry.count(index) > 0) entry[index] = record.KeepMemberItems(index, items);
                    continue;
                }
                if (!m.value().isString()) {
                    error = itemKey + QLatin1Char('/') + m.key() + QStringLiteral(": must be a text, not ") +
                            JsonTypeName(m.value());
                    return false;
                }
                if (!ApplyMember(entry, kindId, index, m.value().toString(), error)) {
                    error = itemKey + QLatin1Char('/') + error;
                    return false;
                }
            }
            // An entry without any value would not be saved; keeping it would only shift the
            // numbering of what is shown.
            if (!entry.empty()) entries.append(entry);
        }
        // Called for each listed kind even when every entry was empty, which gives that kind an
        // empty list.
        record.SetEntries(kindId, entries);
    }
    return true;
}

}  // namespace PresetJson
