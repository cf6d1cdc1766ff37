/*
 * Builds, once, a lookup table from property index to PropertyDescriptor out of the fixed rows of
 * kRows, and hands it out read-only. Build copies each row's flags into a descriptor, maps the
 * row's schema prefix to its namespace URI through NamespaceOf, and splits a path of the form
 * A/p:F into the array name, field prefix, field name and field namespace. All holds the finished
 * map in a function-local static, so the rows are turned into descriptors on the first call only.
 * Find and the two namespace accessors are the other ways in.
 */
#include "xmp/PropertyTable.h"

#include "BuildSettings.h"

namespace {

// One row of kRows, in the same order as the column legend above the array; Build copies every
// column into a PropertyDescriptor unchanged, except index, which becomes the map key.
struct Row {
    // The map key. Indices need not be contiguous: there is no row for 8, 65 or 66, so Find
    // returns null for them. If two rows shared an index, emplace would keep the first and drop
    // the later one.
    int index;
    // Resolved to a namespace URI by NamespaceOf. A prefix it does not know gives an empty schema
    // rather than an error.
    const char* prefix;
    // Either a plain property name or "Array/prefix:Field". Build splits it at the first '/',
    // whatever isArray and isStructField say: the CreatorContactInfo rows have both flags false,
    // yet still get an arrayName and fieldName.
    const char* path;
    bool isArray;
    bool isStructField;
    int valueKind;
    uint32_t arrayForm;
    // 1 on every row except 54 and 55. Rows 53 to 55 share the SupplementalCategories path, so
    // itemIndex (1, 2, 3) is the only thing that tells their descriptors apart.
    int itemIndex;
    // 0 when the struct field holds a single value. Otherwise it is the form of the array held
    // inside the field: kArrayBag for LocationId and AOStylePeriod, kArraySeq for AOCreator and
    // AOCreatorId, kArrayAlt for the four AO description and title fields.
    uint32_t innerForm;
    // True only where innerForm is kArrayBag or kArraySeq. The kArrayAlt rows keep it false even
    // though they carry an inner form.
    bool innerIsList;
    // True only on the three SupplementalCategories rows.
    bool singleItem;
};

// index, schema prefix, path, is array, is struct field, value kind, array form, item index, inner form,
// inner is list, single item
const Row kRows[] = {
    {7, "quvoiptc", "BaseName", false, false, 1, kArrayBag, 1, 0, false, false},
    {9, "dc", "description", false, false, 2, kArrayBag, 1, 0, false, false},
    {10, "Iptc4xmpCore", "AltTextAccessibility", false, false, 2, kArrayBag, 1, 0, false, false},
    {11, "Iptc4xmpCore", "ExtDescrAccessibility", false, false, 2, kArrayBag, 1, 0, false, false},
    {12, "photoshop", "CaptionWriter", false, false, 1, kArrayBag, 1, 0, false, false},
    {13, "photoshop", "Headline", false, false, 1, kArrayBag, 1, 0, false, false},
    {14, "dc", "subject", true, false, 1, kArrayBag, 1, 0, false, false},
    {15, "Iptc4xmpExt", "PersonInImage", true, false, 1, kArrayBag, 1, 0, false, false},
    {16, "Iptc4xmpExt", "OrganisationInImageName", true, false, 1, kArrayBag, 1, 0, false, false},
    {17, "Iptc4xmpExt", "OrganisationInImageCode", true, false, 1, kArrayBag, 1, 0, false, false},
    {18, "Iptc4xmpCore", "Scene", true, false, 1, kArrayBag, 1, 0, false, false},
    {19, "dc", "creator", true, false, 1, kArraySeq, 1, 0, false, false},
    {20, "photoshop", "AuthorsPosition", false, false, 1, kArrayBag, 1, 0, false, false},
    {21, "dc", "rights", false, false, 2, kArrayBag, 1, 0, false, false},
    {22, "photoshop", "Credit", false, false, 1, kArrayBag, 1, 0, false, false},
    {23, "photoshop", "Source", false, false, 1, kArrayBag, 1, 0, false, false},
    {24, "xmpRights", "WebStatement", false, false, 1, kArrayBag, 1, 0, false, false},
    {25, "xmpRights", "UsageTerms", false, false, 2, kArrayBag, 1, 0, false, false},
    {26, "Iptc4xmpExt", "Event", false, false, 2, kArrayBag, 1, 0, false, false},
    {27, "photoshop", "City", false, false, 1, kArrayBag, 1, 0, false, false},
    {28, "Iptc4xmpCore", "Location", false, false, 1, kArrayBag, 1, 0, false, false},
    {29, "photoshop", "State", false, false, 1, kArrayBag, 1, 0, false, false},
    {30, "photoshop", "Country", false, false, 1, kArrayBag, 1, 0, false, false},
    {31, "Iptc4xmpCore", "CountryCode", false, false, 1, kArrayBag, 1, 0, false, false},
    {32, "Iptc4xmpCore", "SubjectCode", true, false, 1, kArrayBag, 1, 0, false, false},
    {33, "Iptc4xmpCore", "IntellectualGenre", false, false, 1, kArrayBag, 1, 0, false, false},
    {34, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:Sublocation", true, true, 1, kArrayBag, 1, 0, false, false},
    {35, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:City", true, true, 1, kArrayBag, 1, 0, false, false},
    {36, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:ProvinceState", true, true, 1, kArrayBag, 1, 0, false, false},
    {37, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:CountryName", true, true, 1, kArrayBag, 1, 0, false, false},
    {38, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:CountryCode", true, true, 1, kArrayBag, 1, 0, false, false},
    {39, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:WorldRegion", true, true, 1, kArrayBag, 1, 0, false, false},
    {40, "Iptc4xmpExt", "LocationCreated/Iptc4xmpExt:LocationId", true, true, 1, kArrayBag, 1, kArrayBag, true, false},
    {41, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:Sublocation", true, true, 1, kArrayBag, 1, 0, false, false},
    {42, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:City", true, true, 1, kArrayBag, 1, 0, false, false},
    {43, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:ProvinceState", true, true, 1, kArrayBag, 1, 0, false, false},
    {44, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:CountryName", true, true, 1, kArrayBag, 1, 0, false, false},
    {45, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:CountryCode", true, true, 1, kArrayBag, 1, 0, false, false},
    {46, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:WorldRegion", true, true, 1, kArrayBag, 1, 0, false, false},
    {47, "Iptc4xmpExt", "LocationShown/Iptc4xmpExt:LocationId", true, true, 1, kArrayBag, 1, kArrayBag, true, false},
    {48, "dc", "title", false, false, 2, kArrayBag, 1, 0, false, false},
    {49, "photoshop", "TransmissionReference", false, false, 1, kArrayBag, 1, 0, false, false},
    {50, "photoshop", "Instructions", false, false, 1, kArrayBag, 1, 0, false, false},
    {51, "photomechanic", "EditStatus", false, false, 1, kArrayBag, 1, 0, false, false},
    {52, "photoshop", "Category", false, false, 1, kArrayBag, 1, 0, false, false},
    {53, "photoshop", "SupplementalCategories", true, false, 1, kArrayBag, 1, 0, false, true},
    {54, "photoshop", "SupplementalCategories", true, false, 1, kArrayBag, 2, 0, false, true},
    {55, "photoshop", "SupplementalCategories", true, false, 1, kArrayBag, 3, 0, false, true},
    {56, "photoshop", "Urgency", false, false, 1, kArrayBag, 1, 0, false, false},
    {57, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr", false, false, 1, kArrayBag, 1, 0, false, false},
    {58, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiAdrCity", false, false, 1, kArrayBag, 1, 0, false, false},
    {59, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiAdrRegion", false, false, 1, kArrayBag, 1, 0, false, false},
    {60, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiAdrPcode", false, false, 1, kArrayBag, 1, 0, false, false},
    {61, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiAdrCtry", false, false, 1, kArrayBag, 1, 0, false, false},
    {62, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiEmailWork", false, false, 1, kArrayBag, 1, 0, false, false},
    {63, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiTelWork", false, false, 1, kArrayBag, 1, 0, false, false},
    {64, "Iptc4xmpCore", "CreatorContactInfo/Iptc4xmpCore:CiUrlWork", false, false, 1, kArrayBag, 1, 0, false, false},
    {67, "plus", "CopyrightOwner/plus:CopyrightOwnerName", true, true, 1, kArraySeq, 1, 0, false, false},
    {68, "plus", "CopyrightOwner/plus:CopyrightOwnerID", true, true, 1, kArraySeq, 1, 0, false, false},
    {69, "plus", "ImageCreator/plus:ImageCreatorName", true, true, 1, kArraySeq, 1, 0, false, false},
    {70, "plus", "ImageCreator/plus:ImageCreatorID", true, true, 1, kArraySeq, 1, 0, false, false},
    {71, "plus", "ImageSupplier/plus:ImageSupplierName", true, true, 1, kArraySeq, 1, 0, false, false},
    {72, "plus", "ImageSupplier/plus:ImageSupplierID", true, true, 1, kArraySeq, 1, 0, false, false},
    {73, "plus", "ImageSupplierImageID", false, false, 1, kArrayBag, 1, 0, false, false},
    {74, "Iptc4xmpExt", "RegistryId/Iptc4xmpExt:RegOrgId", true, true, 1, kArrayBag, 1, 0, false, false},
    {75, "Iptc4xmpExt", "RegistryId/Iptc4xmpExt:RegItemId", true, true, 1, kArrayBag, 1, 0, false, false},
    {76, "Iptc4xmpExt", "RegistryId/Iptc4xmpExt:RegEntryRole", true, true, 1, kArrayBag, 1, 0, false, false},
    {77, "plus", "Licensor/plus:LicensorID", true, true, 1, kArraySeq, 1, 0, false, false},
    {78, "plus", "Licensor/plus:LicensorName", true, true, 1, kArraySeq, 1, 0, false, false},
    {79, "plus", "Licensor/plus:LicensorStreetAddress", true, true, 1, kArraySeq, 1, 0, false, false},
    {80, "plus", "Licensor/plus:LicensorExtendedAddress", true, true, 1, kArraySeq, 1, 0, false, false},
    {81, "plus", "Licensor/plus:LicensorCity", true, true, 1, kArraySeq, 1, 0, false, false},
    {82, "plus", "Licensor/plus:LicensorRegion", true, true, 1, kArraySeq, 1, 0, false, false},
    {83, "plus", "Licensor/plus:LicensorPostalCode", true, true, 1, kArraySeq, 1, 0, false, false},
    {84, "plus", "Licensor/plus:LicensorCountry", true, true, 1, kArraySeq, 1, 0, false, false},
    {85, "plus", "Licensor/plus:LicensorTelephone1", true, true, 1, kArraySeq, 1, 0, false, false},
    {86, "plus", "Licensor/plus:LicensorTelephoneType1", true, true, 1, kArraySeq, 1, 0, false, false},
    {87, "plus", "Licensor/plus:LicensorTelephone2", true, true, 1, kArraySeq, 1, 0, false, false},
    {88, "plus", "Licensor/plus:LicensorTelephoneType2", true, true, 1, kArraySeq, 1, 0, false, false},
    {89, "plus", "Licensor/plus:LicensorEmail", true, true, 1, kArraySeq, 1, 0, false, false},
    {90, "plus", "Licensor/plus:LicensorURL", true, true, 1, kArraySeq, 1, 0, false, false},
    {91, "Iptc4xmpExt", "AddlModelInfo", false, false, 1, kArrayBag, 1, 0, false, false},
    {92, "Iptc4xmpExt", "ModelAge", true, false, 1, kArrayBag, 1, 0, false, false},
    {93, "plus", "MinorModelAgeDisclosure", false, false, 1, kArrayBag, 1, 0, false, false},
    {94, "plus", "ModelReleaseStatus", false, false, 1, kArrayBag, 1, 0, false, false},
    {95, "plus", "ModelReleaseID", true, false, 1, kArrayBag, 1, 0, false, false},
    {96, "plus", "PropertyReleaseStatus", false, false, 1, kArrayBag, 1, 0, false, false},
    {97, "plus", "PropertyReleaseID", true, false, 1, kArrayBag, 1, 0, false, false},
    {98, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCopyrightNotice", true, true, 1, kArrayBag, 1, 0, false, false},
    {99, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCurrentCopyrightOwnerName", true, true, 1, kArrayBag, 1, 0,
     false, false},
    {100, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCurrentCopyrightOwnerId", true, true, 1, kArrayBag, 1, 0, false,
     false},
    {101, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCurrentLicensorName", true, true, 1, kArrayBag, 1, 0, false,
     false},
    {102, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCurrentLicensorId", true, true, 1, kArrayBag, 1, 0, false,
     false},
    {103, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AODateCreated", true, true, 1, kArrayBag, 1, 0, false, false},
    {104, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCircaDateCreated", true, true, 1, kArrayBag, 1, 0, false,
     false},
    {105, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOSource", true, true, 1, kArrayBag, 1, 0, false, false},
    {106, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOSourceInvNo", true, true, 1, kArrayBag, 1, 0, false, false},
    {107, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOSourceInvURL", true, true, 1, kArrayBag, 1, 0, false, false},
    {108, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCreator", true, true, 1, kArrayBag, 1, kArraySeq, true, false},
    {109, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOCreatorId", true, true, 1, kArrayBag, 1, kArraySeq, true,
     false},
    {110, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOStylePeriod", true, true, 1, kArrayBag, 1, kArrayBag, true,
     false},
    {111, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOContentDescription", true, true, 2, kArrayBag, 1, kArrayAlt,
     false, false},
    {112, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOContributionDescription", true, true, 2, kArrayBag, 1,
     kArrayAlt, false, false},
    {113, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOPhysicalDescription", true, true, 2, kArrayBag, 1, kArrayAlt,
     false, false},
    {114, "Iptc4xmpExt", "ArtworkOrObject/Iptc4xmpExt:AOTitle", true, true, 2, kArrayBag, 1, kArrayAlt, false, false},
    {115, "Iptc4xmpExt", "MaxAvailWidth", false, false, 1, kArrayBag, 1, 0, false, false},
    {116, "Iptc4xmpExt", "MaxAvailHeight", false, false, 1, kArrayBag, 1, 0, false, false},
    {117, "Iptc4xmpExt", "DigitalSourceType", false, false, 1, kArrayBag, 1, 0, false, false},
};

// Compares `prefix` with each known schema prefix in turn and returns the matching URI. Two of
// them come from the PropertyTable accessors. Any other prefix, including an empty one, yields an
// empty QByteArray, which Build stores as the schema without complaint.
QByteArray NamespaceOf(const QByteArray& prefix) {
    if (prefix == "dc") return QByteArrayLiteral("http://purl.org/dc/elements/1.1/");
    if (prefix == "photoshop") return QByteArrayLiteral("http://ns.adobe.com/photoshop/1.0/");
    if (prefix == "xmpRights") return QByteArrayLiteral("http://ns.adobe.com/xap/1.0/rights/");
    if (prefix == "Iptc4xmpCore") return QByteArrayLiteral("http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/");
    if (prefix == "Iptc4xmpExt") return QByteArrayLiteral("http://iptc.org/std/Iptc4xmpExt/2008-02-29/");
    if (prefix == "plus") return QByteArrayLiteral("http://ns.useplus.org/ldf/xmp/1.0/");
    if (prefix == "photomechanic") return PropertyTable::PhotoMechanicNamespace();
    if (prefix == "quvoiptc") return PropertyTable::PrivateNamespace();
    return {};
}

// Walks kRows in array order and fills one descriptor per row. The result is keyed by index, so
// iterating the map goes in ascending index, not in the row order of the array.
std::map<int, PropertyDescriptor> Build() {
    std::map<int, PropertyDescriptor> table;
    for (const Row& row : kRows) {
        PropertyDescriptor d;
        d.prefix = row.prefix;
        d.schema = NamespaceOf(d.prefix);
        d.path = row.path;
        d.isArray = row.isArray;
        d.isStructField = row.isStructField;
        d.valueKind = row.valueKind;
        d.arrayForm = row.arrayForm;
        d.itemIndex = row.itemIndex;
        d.innerForm = row.innerForm;
        d.innerIsList = row.innerIsList;
        d.singleItem = row.singleItem;
        // A path A/p:F names field F (namespace of prefix p) of an item of array A.
        const int slash = d.path.indexOf('/');
        // slash > 0 skips paths with no '/' and also a path that begins with one. Those
        // descriptors keep default-constructed arrayName, fieldPrefix, fieldName and fieldSchema.
        if (slash > 0) {
            // The colon is searched only from the slash onward, so a colon inside the array name
            // cannot be taken for the field separator. Example "LocationShown/Iptc4xmpExt:City":
            // slash 13, colon 25, fieldPrefix mid(14, 11) = "Iptc4xmpExt", fieldName mid(26) =
            // "City".
            const int colon = d.path.indexOf(':', slash);
            d.arrayName = d.path.left(slash);
            d.fieldPrefix = d.path.mid(slash + 1, colon - slash - 1);
            d.fieldName = d.path.mid(colon + 1);
            // The field's namespace is resolved from its own prefix, not from the row's prefix.
            // The two agree in every row of kRows, but the code does not rely on that.
            d.fieldSchema = NamespaceOf(d.fieldPrefix);
        }
        // emplace does not overwrite an entry that is already present. A duplicated index would
        // therefore silently keep the first row's descriptor.
        table.emplace(row.index, d);
    }
    return table;
}

}  // namespace

namespace PropertyTable {

// Build runs on the first call only; C++ guarantees that the initialisation of a function-local
// static happens once, even with concurrent first callers. The returned reference stays valid for
// the rest of the program, and the map is never modified afterwards.
const std::map<int, PropertyDescriptor>& All() {
    static const std::map<int, PropertyDescriptor> table = Build();
    return table;
}

// Returns a pointer into the static map, or nullptr when no row has `propertyIndex`. Since the map
// never changes after it is built, the pointer may be kept.
const PropertyDescriptor* Find(int propertyIndex) {
    const auto& table = All();
    const auto it = table.find(propertyIndex);
    return it == table.end() ? nullptr : &it->second;
}

// The namespace for the "quvoiptc" prefix (BaseName, row 7), taken from BuildSettings rather than
// written into this file.
QByteArray PrivateNamespace() {
    return QByteArray(BuildSettings::kPrivateNamespace);
}

// The namespace behind the "photomechanic" prefix, used by the EditStatus row. It is public here
// so that callers can name the same URI that NamespaceOf gives that prefix.
QByteArray PhotoMechanicNamespace() {
    return QByteArrayLiteral("http://ns.camerabits.com/photomechanic/1.0/");
}

}  // namespace PropertyTable
