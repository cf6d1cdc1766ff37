#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "catalogue/FieldIds.h"

// What IimImport and IimExport share, so that the mapping between IIM data sets and XMP properties
// and the reading of a block have one home: the layout of a block, its character sets, the table of
// mapped data sets and where each lands in XMP. Internal to xmp/.
namespace IimMapping {

inline constexpr char kTagMarker = 0x1C;
inline constexpr uint8_t kEnvelopeRecord = 1;
inline constexpr uint8_t kApplicationRecord = 2;
inline constexpr uint8_t kRecordVersion = 0;       // 1:00 and 2:00, a two-byte number
inline constexpr uint8_t kCodedCharacterSet = 90;  // 1:90
inline constexpr uint8_t kTimeCreated = 60;        // 2:60, read and written with 2:55
inline constexpr int kTimeCreatedLength = 11;      // "HHMMSS+HHMM"
inline constexpr char kUtf8Escape[] = "\x1B%G";    // 1:90 for UTF-8
inline constexpr uint16_t kIimVersion = 4;         // what 1:00 and 2:00 hold in IIM 4

// One data set: its record and number, its data, and the whole of it as stored (header included).
struct DataSet {
    uint8_t record = 0;
    uint8_t number = 0;
    QByteArrayView data;
    QByteArrayView stored;
};

// Every data set up to the first one that does not fit the block: a tag marker, the record, the
// data set number, a length of two bytes or, with its high bit set, the count of the bytes that
// hold the length. Blocks are often padded or cut short; what came before the fault still counts.
QList<DataSet> ParseBlock(QByteArrayView iim);

// A data set as stored, with the extended length form when the data needs it.
QByteArray EncodeDataSet(uint8_t record, uint8_t number, QByteArrayView data);

enum class Charset { Unstated, Utf8, Latin1 };

// The ISO 2022 escape sequence of 1:90 (nullopt when the block has none); one we do not know counts
// as unstated.
Charset CharsetOf(std::optional<QByteArrayView> codedCharacterSet);

// Latin-1 as Windows writes it: 0x80 to 0x9F are the printable characters of code page 1252 (curly
// quotes, dashes, the euro sign) rather than control characters no text means. The five bytes the
// code page leaves free stay controls.
QString FromLatin1(QByteArrayView bytes);
// The reverse; false when a character has no byte in that code page.
bool ToLatin1(const QString& text, QByteArray& bytes);

// A text as 1:90 says, else UTF-8 when the bytes are valid UTF-8 and Latin-1 when they are not (the
// Metadata Working Group's reading of a block without 1:90). Bytes that claim UTF-8 and are not
// read as Latin-1 too: every byte keeps a character rather than turning into a replacement mark.
QString Decode(QByteArrayView bytes, Charset charset);

// Control characters other than tab and line breaks are dropped; a line break becomes the line feed
// of XMP (CR LF and a lone CR alike); trailing white space and NULs go.
QString CleanText(const QString& text);

// How the values of a data set become the value of its property, and back.
enum class Conversion { Text, Genre, SubjectCode, DateCreated };

struct Mapping {
    uint8_t dataSet;
    Conversion conversion;
    int fieldId;    // the catalogue's field: where its property lives and in which form; 0 for DateCreated
    int maxLength;  // the most bytes IIM 4 allows in one data set of this number
};

// The IPTC Core mapping of the IIM, in the order of the data set numbers. Each property is written
// in the form the catalogue reads (plain, language alternative, bag or sequence), so a preset made
// from the photo sees it.
inline constexpr Mapping kMappings[] = {
    {4, Conversion::Genre, FieldId::kIntellectualGenre, 68},  // Object Attribute Reference
    {5, Conversion::Text, FieldId::kTitle, 64},               // Object Name -> dc:title
    {10, Conversion::Text, FieldId::kUrgency, 1},
    {12, Conversion::SubjectCode, FieldId::kSubjectCode, 236},  // Subject Reference
    {15, Conversion::Text, FieldId::kCategory, 3},
    {20, Conversion::Text, FieldId::kSupplementalCategory1, 32},  // the whole bag
    {25, Conversion::Text, FieldId::kKeywords, 64},               // dc:subject
    {40, Conversion::Text, FieldId::kInstructions, 256},          // Special Instructions
    {55, Conversion::DateCreated, 0, 8},                          // with 2:60 Time Created
    {80, Conversion::Text, FieldId::kCreator, 32},                // By-line -> dc:creator
    {85, Conversion::Text, FieldId::kCreatorJobTitle, 32},        // By-line Title -> photoshop:AuthorsPosition
    {90, Conversion::Text, FieldId::kCity, 32},
    {92, Conversion::Text, FieldId::kSublocation, 32},  // Iptc4xmpCore:Location
    {95, Conversion::Text, FieldId::kProvinceState, 32},
    {100, Conversion::Text, FieldId::kCountryCode, 3},
    {101, Conversion::Text, FieldId::kCountry, 64},
    {103, Conversion::Text, FieldId::kJobId, 32},  // Original Transmission Reference
    {105, Conversion::Text, FieldId::kHeadline, 256},
    {110, Conversion::Text, FieldId::kCreditLine, 32},
    {115, Conversion::Text, FieldId::kSource, 32},
    {116, Conversion::Text, FieldId::kCopyrightNotice, 128},  // dc:rights
    {120, Conversion::Text, FieldId::kCaption, 2000},         // Caption/Abstract -> dc:description
    {122, Conversion::Text, FieldId::kCaptionWriters, 32},    // Writer/Editor -> photoshop:CaptionWriter
};

enum class Shape { Plain, LangAlt, List };

struct Place {
    const char* schema = nullptr;
    QByteArray path;
    Shape shape = Shape::Plain;
    uint32_t arrayForm = 0;
};

// Where a mapping reads and writes; false when the catalogue has no such top-level property. The
// supplemental categories are one bag of which the catalogue shows the first items one by one; the
// IIM holds the whole bag.
bool PlaceOf(const Mapping& mapping, Place& place);

bool IsDigits(QStringView text);

// "nnn:Name" names the genre after its number; without the number the whole text is the name.
QString GenreName(const QString& value);

// "IPTC:01000000:Name:Name:Name": the provider, the eight-digit code, then names. Only the code goes
// into XMP; a reference without one gives an empty text.
QString SubjectCodeOf(const QString& value);

}  // namespace IimMapping
