#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>

// Where each property index of the catalogue lives in XMP, and in which form.

inline constexpr uint32_t kArrayBag = 0x200;  // unordered array
inline constexpr uint32_t kArraySeq = 0x400;  // ordered array
inline constexpr uint32_t kArrayAlt = 0x800;  // alternative (language alternative for inner forms)
inline constexpr uint32_t kValueIsStruct = 0x100;

inline constexpr int kValueSimple = 1;
inline constexpr int kValueLangAlt = 2;

inline constexpr int kHighestPropertyIndex = 117;

struct PropertyDescriptor {
    QByteArray schema;  // namespace URI
    QByteArray prefix;  // namespace prefix of the schema, e.g. "dc"
    QByteArray path;    // as the catalogue gives it, e.g. "LocationCreated/Iptc4xmpExt:City"
    bool isArray = false;
    bool isStructField = false;
    int valueKind = kValueSimple;
    uint32_t arrayForm = kArrayBag;
    int itemIndex = 1;
    uint32_t innerForm = 0;
    bool innerIsList = false;
    bool singleItem = false;  // one item of a list addressed alone (the supplemental categories)

    // For struct fields: the split of `path` into array name, field namespace URI/prefix and field name.
    QByteArray arrayName;
    QByteArray fieldSchema;
    QByteArray fieldPrefix;
    QByteArray fieldName;
};

namespace PropertyTable {

// The descriptors of every property index, built once.
const std::map<int, PropertyDescriptor>& All();

// nullptr when the index has no descriptor.
const PropertyDescriptor* Find(int propertyIndex);

// Namespace URI of the private preset-name schema (a build setting) and of the edit-status schema.
QByteArray PrivateNamespace();
QByteArray PhotoMechanicNamespace();

}  // namespace PropertyTable
