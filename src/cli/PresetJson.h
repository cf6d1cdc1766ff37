#pragma once

#include <QByteArray>
#include <QString>

#include "xmp/PresetRecord.h"

// The keys by which captoria-cli names the values of a preset, and the JSON form of a whole preset:
//
//   { "fields":     { "dc:description": "...", "photoshop:Urgency": "5", ... },
//     "structures": { "plus:Licensor": [ { "plus:LicensorName": "...", ... }, ... ], ... } }
//
// A form field is named by its schema prefix and path ("photoshop:City",
// "Iptc4xmpExt:LocationCreated/Iptc4xmpExt:City"), a supplemental category by its item
// ("photoshop:SupplementalCategories[2]"), a structure kind by its array ("plus:Licensor") and a
// member by its field ("plus:LicensorName"). Choice fields hold the stored value.
namespace PresetJson {

QString FieldKey(int fieldId);                         // empty for rows without a value
int FieldIdOfKey(const QString& key);                  // -1 when no form field has the key
QString KindKey(int kindId);                           // the six structure kinds
int KindIdOfKey(const QString& key);                   // -1
QString MemberKey(int propertyIndex);                  // a member of a structure kind
int MemberIndexOfKey(int kindId, const QString& key);  // -1 when the kind has no such member

// Sets one form field from a text the user gave, with the form's input rules: the length limit,
// printable US-ASCII in the Preset Name, letters only (shown upper case) in the country codes,
// line breaks only in multi-line fields, an XMP date in a date field (DateText), no character that a field cannot keep
// (the control characters other than tab, DEL, U+FFFE, U+FFFF: TextRules::IsKeptInField), and for choice fields a
// stored value or a display text of the list. An empty text clears the field. False leaves the record unchanged and
// says why in `error`, which names the key.
bool ApplyField(PresetRecord& record, int fieldId, const QString& value, QString& error);

// The same for one member of a structure entry.
bool ApplyMember(StructuredEntry& entry, int kindId, int propertyIndex, const QString& value, QString& error);

// Every non-empty value of the record, in catalogue order. A `sourceFile` that is not null comes
// first as "SourceFile", as in each object of the array that "show --json" prints for several files.
QString ToJson(const PresetRecord& record, const QString& sourceFile = QString());

// The object that stands in that array for a file that could not be read: "SourceFile" and "Error".
QString ErrorJson(const QString& sourceFile, const QString& error);

// Builds a record from the JSON shape above, applying the input rules to every value. False with a
// message naming the offending key on malformed JSON, an unknown key, a value that is not a text,
// or a value that breaks a rule; `record` is then unspecified.
bool FromJson(const QByteArray& json, PresetRecord& record, QString& error);

}  // namespace PresetJson
