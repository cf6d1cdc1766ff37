/*
 * Holds the fixed tables behind the field catalogue: the form's sections and their field entries,
 * the entry lists of the structured kinds, the pairing of property indexes with field ids, and the
 * fields with extra rules. Each table is a function-local static, built on its first call and
 * handed out by const reference for the rest of the run. The tables meet through FieldId values.
 * An edit-button field's id keys its kind, and the pairs give a property index to every plain
 * field and every kind member, but not to the edit-button fields themselves.
 */
#include <QPair>

#include "catalogue/FieldCatalogue.h"

// The data of the catalogue: sections, structure kinds, help texts and the field-to-property pairs.
// Texts are the product's own and are shown exactly as they stand.

namespace Catalogue {
namespace detail {

// Ten sections, each a title followed by two entry lists; "Preset Information" leaves its second
// list empty. Each entry gives, in order, the field id, its control kind, its label, its help
// text, its row type and a closing number. Every MultiLine entry carries 2000 and every
// CountryCode entry carries 3, matching their help's "2 or 3 letter". Labels are not unique:
// "City", "Country" and "Sublocation" each appear in several sections, so only the id tells the
// entries apart.
const QVector<CatalogueSection>& SectionData() {
    // The braces fill the aggregates by position. A member reordered in CatalogueSection or in the
    // entry type would shift the meaning of every row below without a compile error wherever the
    // types still convert. The static is built once, on the first call, and that initialisation is
    // thread-safe by the language rule.
    static const QVector<CatalogueSection> sections = {
        {QStringLiteral("Preset Information"),
         {
             {FieldId::kPresetName, kControlText, QStringLiteral("Preset Name"),
              QStringLiteral("Enter the Preset Name. Only US-ASCII characters are allowed in Preset Name."),
              RowType::Line, 100},
         },
         {}},
        {QStringLiteral("Image Content"),
         {
             {FieldId::kCaption, kControlText, QStringLiteral("Caption/Description"),
              QStringLiteral("Enter a \"caption\" describing the who, what, and why of what is happening in this "
                             "image, this might include names of people, and/or their role in the action that is "
                             "taking place within the image."),
              RowType::MultiLine, 2000},
             {FieldId::kAltText, kControlText, QStringLiteral("Alt Text (Accessibility)"),
              QStringLiteral("Enter text describing the appearance of the image from a visual perspective, focusing on "
                             "details that are relevant to the purpose and meaning of the image"),
              RowType::MultiLine, 2000},
             {FieldId::kExtendedDescription, kControlText, QStringLiteral("Extended Description (Accessibility)"),
              QStringLiteral("Enter the text describing the appearance of an image from a visual perspective, focusing "
                             "on relevant details that further describe the meaning and purpose of the image"),
              RowType::MultiLine, 2000},
             {FieldId::kCaptionWriters, kControlText, QStringLiteral("Caption/Description writers"),
              QStringLiteral("Enter the name of the person involved in writing, editing or correcting the description "
                             "of the image"),
              RowType::Line, 100},
         },
         {
             {FieldId::kHeadline, kControlText, QStringLiteral("Headline"),
              QStringLiteral("Enter a brief publishable synopsis or summary of the contents of the image"),
              RowType::MultiLine, 2000},
             {FieldId::kKeywords, kControlText, QStringLiteral("Keywords"),
              QStringLiteral(
                  "Enter any number of keywords, terms or phrases used to express the subject matter in the image."),
              RowType::WideLine, 375},
             {FieldId::kPersonShown, kControlText, QStringLiteral("Person shown"),
              QStringLiteral("Enter the name of the person shown in this image"), RowType::Line, 150},
             {FieldId::kOrganisationName, kControlText, QStringLiteral("Name of featured Organisation"),
              QStringLiteral("Enter the name of the organisation which is featured by this image"), RowType::Line, 150},
             {FieldId::kOrganisationCode, kControlText, QStringLiteral("Code of featured Organisation"),
              QStringLiteral(
                  "Enter an identifier for the controlled vocabulary, then a colon, and finally the code from the "
                  "vocabulary assigned to the organisation shown in this image (e.g. nasdaq:companyA)"),
              RowType::Line, 150},
             {FieldId::kSceneCode, kControlText, QStringLiteral("IPTC Scene Code"),
              QStringLiteral("Enter only values from the IPTC Scene NewsCodes Controlled Vocabulary(see: "
                             "https://iptc.org/standards/newscodes/)"),
              RowType::Line, 150},
         }},
        {QStringLiteral("Image Rights"),
         {
             {FieldId::kCreator, kControlText, QStringLiteral("Creator/Photographer"),
              QStringLiteral("Enter the name of the person that created this image"), RowType::Line, 150},
             {FieldId::kCreatorJobTitle, kControlText, QStringLiteral("Creator's Job Title"),
              QStringLiteral("Enter the Job Title of the person listed in the Creator field"), RowType::Line, 150},
             {FieldId::kCopyrightNotice, kControlText, QStringLiteral("Copyright Notice"),
              QStringLiteral(
                  "Enter a Notice on the current owner of the Copyright for this image, such as ©2008 Jane Example"),
              RowType::MultiLine, 2000},
             {FieldId::kCreditLine, kControlText, QStringLiteral("Credit Line"),
              QStringLiteral("Enter who should be credited when this image is published"), RowType::Line, 100},
         },
         {
             {FieldId::kSource, kControlText, QStringLiteral("Source"), QStringLiteral("Source."), RowType::WideLine,
              100},
             {FieldId::kCopyrightInfoUrl, kControlText, QStringLiteral("Copyright Info URL"),
              QStringLiteral("Copyright Info URL"), RowType::WideLine, 100},
             {FieldId::kRightsUsageTerms, kControlText, QStringLiteral("Rights Usage Terms"),
              QStringLiteral("Enter instructions on how this image can legally be used"), RowType::MultiLine, 2000},
         }},
        {QStringLiteral("Event and Location"),
         {
             {FieldId::kEvent, kControlText, QStringLiteral("Event"),
              QStringLiteral("Enter the name or description of the event where this image was taken"), RowType::Line,
              100},
             {FieldId::kCity, kControlText, QStringLiteral("City"),
              QStringLiteral("Enter the name of the city pictured in this image"), RowType::Line, 100},
             {FieldId::kSublocation, kControlText, QStringLiteral("Sublocation"),
              QStringLiteral("Enter the name of the Sublocation pictured in this image"), RowType::Line, 100},
             {FieldId::kProvinceState, kControlText, QStringLiteral("Province/State"),
              QStringLiteral("Enter the name of the province or state pictured in this image"), RowType::Line, 100},
         },
         {
             {FieldId::kCountry, kControlText, QStringLiteral("Country"),
              QStringLiteral("Enter the name of the country pictured in this image"), RowType::Line, 100},
             {FieldId::kCountryCode, kControlText, QStringLiteral("ISO Country Code"),
              QStringLiteral("Enter the 2 or 3 letter ISO 3166 Country Code of the Country pictured in this image"),
              RowType::CountryCode, 3},
             {FieldId::kSubjectCode, kControlText, QStringLiteral("IPTC Subject Code"),
              QStringLiteral("Enter only values from the IPTC Subject NewsCode Controlled Vocabulary(see: "
                             "https://iptc.org/standards/newscodes/)"),
              RowType::Line, 150},
             {FieldId::kIntellectualGenre, kControlText, QStringLiteral("Intellectual Genre"),
              QStringLiteral(
                  "Enter a term to describe the nature of the image in terms of its intellectual or journalistic "
                  "characteristics, such as daybook, or feature(examples at : https://iptc.org/standards/newscodes/)"),
              RowType::Line, 100},
         }},
        {QStringLiteral("Locations Taken"),
         {
             {FieldId::kTakenSublocation, kControlText, QStringLiteral("Sublocation"),
              QStringLiteral("Enter the name of the Sublocation"), RowType::Line, 100},
             {FieldId::kTakenCity, kControlText, QStringLiteral("City"), QStringLiteral("Enter the name of the City"),
              RowType::Line, 100},
             {FieldId::kTakenProvinceState, kControlText, QStringLiteral("Province or State"),
              QStringLiteral("Enter the name of the Province or State"), RowType::Line, 100},
         },
         {
             {FieldId::kTakenCountryName, kControlText, QStringLiteral("Country Name"),
              QStringLiteral("Enter the name of the Country"), RowType::Line, 100},
             {FieldId::kTakenCountryCode, kControlText, QStringLiteral("Country ISO - Code"),
              QStringLiteral("Enter the 2 or 3 letter ISO 3166 Country Code of the Country"), RowType::CountryCode, 3},
             {FieldId::kTakenWorldRegion, kControlText, QStringLiteral("World Region"),
              QStringLiteral("Enter the name of the World Region"), RowType::Line, 100},
             {FieldId::kTakenLocationId, kControlText, QStringLiteral("Location ID"),
              QStringLiteral("Enter globally unique identifier(s) of the location"), RowType::Line, 100},
             {FieldId::kLocationShown, kControlEditButton, QStringLiteral("Location Shown"),
              QStringLiteral("Enter the details about a location which is shown in this image"), RowType::Line, 100},
         }},
        {QStringLiteral("Status"),
         {
             {FieldId::kTitle, kControlText, QStringLiteral("Title/Object Name"),
              QStringLiteral("Enter a short verbal and human readable name for the image, this may be the file name"),
              RowType::Line, 100},
             {FieldId::kJobId, kControlText, QStringLiteral("Job ID / Trans Ref"),
              QStringLiteral("Enter a number or identifier needed for workflow control or tracking"), RowType::Line,
              100},
             {FieldId::kInstructions, kControlText, QStringLiteral("Instructions"),
              QStringLiteral(
                  "Enter information about embargoes, or other restrictions not covered by the Rights Usage field"),
              RowType::MultiLine, 2000},
         },
         {
             {FieldId::kEditStatus, kControlText, QStringLiteral("Edit Status"), QStringLiteral("Edit Status"),
              RowType::Line, 100},
             {FieldId::kCategory, kControlText, QStringLiteral("Category"),
              QStringLiteral("Category. Limited to 3 7-bit ASCII characters."), RowType::Line, 100},
             {FieldId::kSupplementalCategory1, kControlText, QStringLiteral("Supp Cat 1"),
              QStringLiteral("Supplemental category."), RowType::Line, 100},
             {FieldId::kSupplementalCategory2, kControlText, QStringLiteral("Supp Cat 2"),
              QStringLiteral("Supplemental category."), RowType::Line, 100},
             {FieldId::kSupplementalCategory3, kControlText, QStringLiteral("Supp Cat 3"),
              QStringLiteral("Supplemental category."), RowType::Line, 100},
             {FieldId::kUrgency, kControlChoice, QStringLiteral("Urgency"),
              QStringLiteral("Urgency. Valid range is 1-8."), RowType::Line, 100},
         }},
        {QStringLiteral("Contact Info"),
         {
             {FieldId::kContactAddress, kControlText, QStringLiteral("Address"),
              QStringLiteral("Enter Address for the person that created this image"), RowType::MultiLine, 2000},
             {FieldId::kContactCity, kControlText, QStringLiteral("City"),
              QStringLiteral("Enter the City for the address of the person that created this image"), RowType::Line,
              100},
             {FieldId::kContactStateProvince, kControlText, QStringLiteral("State/Province"),
              QStringLiteral("Enter the State for the address of the person that created this image"), RowType::Line,
              100},
             {FieldId::kContactPostalCode, kControlText, QStringLiteral("Postal Code"),
              QStringLiteral("Enter the Postal Code for the address of the person that created this image"),
              RowType::Line, 100},
             {FieldId::kContactCountry, kControlText, QStringLiteral("Country"),
              QStringLiteral("Enter the Country name for the address of the person that created this image"),
              RowType::Line, 100},
         },
         {
             {FieldId::kContactEmails, kControlText, QStringLiteral("Email(s)"),
              QStringLiteral(
                  "Enter the work Email address(es) for the person that created this image, such as jane@example.com"),
              RowType::MultiLine, 2000},
             {FieldId::kContactPhones, kControlText, QStringLiteral("Phone(s)"),
              QStringLiteral("Enter the work Phone number(s) for the person that created this image, using the "
                             "international format, such as + 1 (123) 456789"),
              RowType::MultiLine, 2000},
             {FieldId::kContactWebUrls, kControlText, QStringLiteral("Web URL(s)"),
              QStringLiteral(
                  "Enter the work Web URL(s) for the person that created this image, such as https://www.example.com"),
              RowType::MultiLine, 2000},
         }},
        {QStringLiteral("Licensing"),
         {
             {FieldId::kCopyrightOwners, kControlEditButton, QStringLiteral("Copyright Owners"),
              QStringLiteral("Enter the owner or owners of the copyright in the licensed image"), RowType::Line, 100},
             {FieldId::kImageCreators, kControlEditButton, QStringLiteral("Image Creators"),
              QStringLiteral("Enter details about the creator or creators of this image"), RowType::Line, 250},
         },
         {
             {FieldId::kImageSupplierName, kControlText, QStringLiteral("Image Supplier Name"),
              QStringLiteral("Enter the name of the Image Supplier"), RowType::Line, 100},
             {FieldId::kImageSupplierId, kControlText, QStringLiteral("Image Supplier ID"),
              QStringLiteral("Enter the ID of the Image Supplier"), RowType::Line, 100},
             {FieldId::kSupplierImageId, kControlText, QStringLiteral("Supplier's Image ID"),
              QStringLiteral("Enter the unique identifier created by the image supplier"), RowType::Line, 100},
             {FieldId::kRegistryEntries, kControlEditButton, QStringLiteral("Image Registry Entries"),
              QStringLiteral("Enter IDs for this image and the registry issuing the image ID"), RowType::Line, 250},
             {FieldId::kLicensors, kControlEditButton, QStringLiteral("Licensors"),
              QStringLiteral(
                  "Enter the person or company that should be contacted for obtaining a license for this image"),
              RowType::Line, 250},
         }},
        {QStringLiteral("Models, Properties and Artwork"),
         {
             {FieldId::kAdditionalModelInfo, kControlText, QStringLiteral("Additional Model Info"),
              QStringLiteral("Enter information like ethnicity or other details about the model(s) in this image"),
              RowType::MultiLine, 2000},
             {FieldId::kModelAge, kControlText, QStringLiteral("Model Age"),
              QStringLiteral("Enter the age of the human model(s) at the time this image was made"), RowType::Line,
              150},
         },
         {
             {FieldId::kModelAgeDisclosure, kControlChoice, QStringLiteral("Model Age Disclosure"),
              QStringLiteral(
                  "Enter the age of the youngest model pictured in this image, at the time that this image was made"),
              RowType::Line, 100},
             {FieldId::kModelReleaseStatus, kControlChoice, QStringLiteral("Model Release Status"),
              QStringLiteral("Select one of the values for summarising the availability and scope of model releases "
                             "authorising usage of the likenesses of persons appearing in the photograph"),
              RowType::Line, 100},
             {FieldId::kModelReleaseIds, kControlText, QStringLiteral("Model Release IDs"),
              QStringLiteral("Enter an identifier for each Model Release"), RowType::Line, 100},
             {FieldId::kPropertyReleaseStatus, kControlChoice, QStringLiteral("Property Release Status"),
              QStringLiteral("Select one of the values for summarising the availability and scope of property releases "
                             "authorising usage of the properties appearing in the photograph"),
              RowType::Line, 100},
             {FieldId::kPropertyReleaseIds, kControlText, QStringLiteral("Property Release IDs"),
              QStringLiteral("Enter an identifier for each Property Release"), RowType::Line, 100},
             {FieldId::kArtworkOrObject, kControlEditButton, QStringLiteral("Artwork or Object"),
              QStringLiteral("Enter details about artwork or objects shown in this image"), RowType::Line, 100},
         }},
        {QStringLiteral("Media"),
         {
             {FieldId::kMaxImageWidth, kControlText, QStringLiteral("Max, Image Width"),
              QStringLiteral("Enter the maximum available width in pixels of the original photo from which this photo "
                             "has been derived by downsizing"),
              RowType::Line, 100},
             {FieldId::kMaxImageHeight, kControlText, QStringLiteral("Max, Image Height"),
              QStringLiteral("Enter the maximum available height in pixels of the original photo from which this photo "
                             "has been derived by downsizing"),
              RowType::Line, 100},
         },
         {
             {FieldId::kDigitalSourceType, kControlChoice, QStringLiteral("Digital Source Type"),
              QStringLiteral("Select one of the values for identifying the type of the source of the digital image "
                             "from the controlled vocabulary"),
              RowType::WideLine, 100},
         }},
    };
    // The reference stays valid for the rest of the program, because it refers to the static
    // above.
    return sections;
}

// One structured kind: the same shape as a form section, meaning a title and two entry lists, tied
// to the field that stands for it.
struct KindData {
    // The id of the kControlEditButton field in SectionData that this kind belongs to. Each of the
    // six edit-button fields there has exactly one entry in KindTable, in the same order as in the
    // sections.
    int kindId;
    // In all six kinds this title repeats the label of the edit-button field named by kindId.
    CatalogueSection section;
};

// Kind members have ids of their own, separate from the section fields, even where labels match.
// Location Shown's members repeat Locations Taken's labels under the kShown ids, and each member
// owns its property index in PropertyPairs. The order of members here is not their property order:
// the Licensor URL is third in its list but takes index 90, after the telephone entries.
const QVector<KindData>& KindTable() {
    // Built once on the first call, like the sections. Each kind's trailing numbers follow the
    // section rules: the Location Shown country code is a CountryCode row limited to 3, and the
    // other rows are Line rows.
    static const QVector<KindData> kinds = {
        {FieldId::kLocationShown,
         {QStringLiteral("Location Shown"),
          {
              {FieldId::kShownSublocation, kControlText, QStringLiteral("Sublocation"),
               QStringLiteral("Enter the name of the Sublocation"), RowType::Line, 100},
              {FieldId::kShownCity, kControlText, QStringLiteral("City"), QStringLiteral("Enter the name of the City"),
               RowType::Line, 100},
              {FieldId::kShownProvinceState, kControlText, QStringLiteral("Province or State"),
               QStringLiteral("Enter the name of the Province or State"), RowType::Line, 100},
          },
          {
              {FieldId::kShownCountryName, kControlText, QStringLiteral("Country Name"),
               QStringLiteral("Enter the name of the Country"), RowType::Line, 100},
              {FieldId::kShownCountryCode, kControlText, QStringLiteral("Country ISO - Code"),
               QStringLiteral("Enter the 2 or 3 letter ISO 3166 Country Code of the Country"), RowType::CountryCode, 3},
              {FieldId::kShownWorldRegion, kControlText, QStringLiteral("World Region"),
               QStringLiteral("Enter the name of the World Region"), RowType::Line, 100},
              {FieldId::kShownLocationId, kControlText, QStringLiteral("Location ID"),
               QStringLiteral("Enter globally unique identifier(s) of the location"), RowType::Line, 100},
          }}},
        {FieldId::kCopyrightOwners,
         {QStringLiteral("Copyright Owners"),
          {
              {FieldId::kCopyrightOwnerName, kControlText, QStringLiteral("Name"),
               QStringLiteral("Enter the name of the Copyright Owner"), RowType::Line, 100},
          },
          {
              {FieldId::kCopyrightOwnerId, kControlText, QStringLiteral("ID"),
               QStringLiteral("Enter the ID of the Copyright Owner"), RowType::Line, 100},
          }}},
        {FieldId::kImageCreators,
         {QStringLiteral("Image Creators"),
          {
              {FieldId::kImageCreatorName, kControlText, QStringLiteral("Name"),
               QStringLiteral("Enter the name of the Image Creator"), RowType::Line, 100},
          },
          {
              {FieldId::kImageCreatorId, kControlText, QStringLiteral("ID"),
               QStringLiteral("Enter the ID of the Image Creator"), RowType::Line, 100},
          }}},
        {FieldId::kRegistryEntries,
         {QStringLiteral("Image Registry Entries"),
          {
              {FieldId::kRegistryOrganisationId, kControlText, QStringLiteral("Registry Organization Identifier"),
               QStringLiteral("Enter the identifier for the registry which issued the corresponding Registry Image ID"),
               RowType::Line, 100},
              {FieldId::kRegistryImageId, kControlText, QStringLiteral("Registry Image Identifier"),
               QStringLiteral("Enter the unique identifier created by a registry and applied by the creator of the "
                              "digital image. This value shall not be changed after being applied."),
               RowType::Line, 100},
          },
          {
              {FieldId::kRegistryEntryRole, kControlText, QStringLiteral("Registry Entry Role"),
               QStringLiteral(
                   "Enter an identifier of the role of this registry entry in the context of other entries."),
               RowType::Line, 100},
          }}},
        {FieldId::kLicensors,
         {QStringLiteral("Licensors"),
          {
              {FieldId::kLicensorId, kControlText, QStringLiteral("ID"), QStringLiteral("Enter the ID of the Licensor"),
               RowType::Line, 100},
              {FieldId::kLicensorName, kControlText, QStringLiteral("Name"),
               QStringLiteral("Enter the Name of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorUrl, kControlText, QStringLiteral("URL"),
               QStringLiteral("Enter the URL of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorStreetAddress, kControlText, QStringLiteral("Street Address"),
               QStringLiteral("Enter the Street Address of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorExtendedAddress, kControlText, QStringLiteral("Extended Address"),
               QStringLiteral("Enter the Extended Address of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorCity, kControlText, QStringLiteral("City"),
               QStringLiteral("Enter the City of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorRegion, kControlText, QStringLiteral("State/Region"),
               QStringLiteral("Enter the State/Region of the Licensor"), RowType::Line, 100},
          },
          {
              {FieldId::kLicensorPostalCode, kControlText, QStringLiteral("Postal Code"),
               QStringLiteral("Enter the Postal Code of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorCountry, kControlText, QStringLiteral("Country"),
               QStringLiteral("Enter the Country of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorEmail, kControlText, QStringLiteral("Email"),
               QStringLiteral("Enter the Email Address of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorTelephone1, kControlText, QStringLiteral("Telephone 1"),
               QStringLiteral("Enter the Telephone Number 1 of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorTelephoneType1, kControlChoice, QStringLiteral("Type"),
               QStringLiteral("Enter the Type 1 of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorTelephone2, kControlText, QStringLiteral("Telephone 2"),
               QStringLiteral("Enter the Telephone Number 2 of the Licensor"), RowType::Line, 100},
              {FieldId::kLicensorTelephoneType2, kControlChoice, QStringLiteral("Type"),
               QStringLiteral("Enter the Type 2 of the Licensor"), RowType::Line, 100},
          }}},
        {FieldId::kArtworkOrObject,
         {QStringLiteral("Artwork or Object"),
          {
              {FieldId::kArtworkTitle, kControlText, QStringLiteral("Title"),
               QStringLiteral("Enter the verbal and human readable name of the artwork or object in this image"),
               RowType::Line, 100},
              {FieldId::kArtworkCreator, kControlText, QStringLiteral("Creator"),
               QStringLiteral("Enter the name of the artist who has created artwork or an object in this image"),
               RowType::Line, 100},
              {FieldId::kArtworkCreatorId, kControlText, QStringLiteral("Creator ID"),
               QStringLiteral("Enter globally unique identifier(s) for the artist who has created artwork or an object "
                              "e.g. issued by an online registry of persons or companies. Enter in the same sequence "
                              "as the creator names."),
               RowType::Line, 100},
              {FieldId::kArtworkDateCreated, kControlText, QStringLiteral("Date Created"),
               QStringLiteral(
                   "Enter the date and optionally the time when the artwork or object in this image was created, "
                   "as YYYY-MM-DD (or YYYY-MM, YYYY), a time as T14:30 or T14:30:15 and a zone as Z or +01:00"),
               RowType::Line, 100},
              {FieldId::kArtworkCircaDateCreated, kControlText, QStringLiteral("Circa Date Created"),
               QStringLiteral("Enter the approximate date or range of dates associated with the creation and "
                              "production of an artwork or object or its components"),
               RowType::Line, 100},
              {FieldId::kArtworkStylePeriod, kControlText, QStringLiteral("Style Period"),
               QStringLiteral("Enter the style, historical or artistic period, movement, group, or school whose "
                              "characteristics are represented in the artwork or object"),
               RowType::Line, 100},
              {FieldId::kArtworkSource, kControlText, QStringLiteral("Source"),
               QStringLiteral("Enter the name of the organisation or body holding and registering the artwork or "
                              "object in this image for inventory purposes"),
               RowType::Line, 100},
              {FieldId::kArtworkSourceInventoryNumber, kControlText, QStringLiteral("Src Inventory Num"),
               QStringLiteral("Enter the inventory number issued by the organisation or body holding and registering "
                              "the artwork or object in this image"),
               RowType::Line, 100},
              {FieldId::kArtworkSourceInventoryUrl, kControlText, QStringLiteral("Src Inventory URL"),
               QStringLiteral(
                   "Enter a reference URL for the metadata record of the inventory maintained by the Source"),
               RowType::Line, 100},
          },
          {
              {FieldId::kArtworkCopyrightNotice, kControlText, QStringLiteral("Notice"),
               QStringLiteral("Enter any necessary copyright notice for claiming the intellectual property for artwork "
                              "or an object in this image"),
               RowType::Line, 100},
              {FieldId::kArtworkCopyrightOwnerName, kControlText, QStringLiteral("Owner Name"),
               QStringLiteral("Enter the name of the current owner of the copyright of the artwork or object"),
               RowType::Line, 100},
              {FieldId::kArtworkCopyrightOwnerId, kControlText, QStringLiteral("Owner ID"),
               QStringLiteral("Enter a globally unique identifier for the current copyright owner e.g. issued by an "
                              "online registry of persons or companies"),
               RowType::Line, 100},
              {FieldId::kArtworkLicensorName, kControlText, QStringLiteral("Licensor Name"),
               QStringLiteral("Enter the name of the current licensor of the artwork or object"), RowType::Line, 100},
              {FieldId::kArtworkLicensorId, kControlText, QStringLiteral("Licensor ID"),
               QStringLiteral("Enter a globally unique identifier for the current licensor e.g. issued by an online "
                              "registry of persons or companies"),
               RowType::Line, 100},
              {FieldId::kArtworkContentDescription, kControlText, QStringLiteral("Content Desc"),
               QStringLiteral("Describe the content depicted in the artwork or object in free-text"), RowType::Line,
               100},
              {FieldId::kArtworkContributionDescription, kControlText, QStringLiteral("Contribution Desc"),
               QStringLiteral("Describe any contributions made to the artwork or object as free-text. Include the "
                              "type, date and location of contribution, and details about the contributor"),
               RowType::Line, 100},
              {FieldId::kArtworkPhysicalDescription, kControlText, QStringLiteral("Physical Desc"),
               QStringLiteral(
                   "Describe the physical characteristics of the artwork or object as free-text, without referring to "
                   "the subject depicted. Object type, materials-techniques and measurements may be described"),
               RowType::Line, 100},
          }}},
    };
    // A reference to the static table, valid for the rest of the run.
    return kinds;
}

// (property index, field id), ascending by property index.
const QVector<QPair<int, int>>& PropertyPairs() {
    // These are 108 pairs covering indexes 7 to 117, with 8, 65 and 66 unused. Every field of the
    // sections and kinds appears exactly once, apart from the six edit-button fields, whose
    // members hold the indexes instead. Index order is not display order: Artwork Title is first
    // in its kind but takes the highest artwork index, 114. A new pair must go at its index's
    // place to keep the ascending order noted above.
    static const QVector<QPair<int, int>> pairs = {
        {7, FieldId::kPresetName},
        {9, FieldId::kCaption},
        {10, FieldId::kAltText},
        {11, FieldId::kExtendedDescription},
        {12, FieldId::kCaptionWriters},
        {13, FieldId::kHeadline},
        {14, FieldId::kKeywords},
        {15, FieldId::kPersonShown},
        {16, FieldId::kOrganisationName},
        {17, FieldId::kOrganisationCode},
        {18, FieldId::kSceneCode},
        {19, FieldId::kCreator},
        {20, FieldId::kCreatorJobTitle},
        {21, FieldId::kCopyrightNotice},
        {22, FieldId::kCreditLine},
        {23, FieldId::kSource},
        {24, FieldId::kCopyrightInfoUrl},
        {25, FieldId::kRightsUsageTerms},
        {26, FieldId::kEvent},
        {27, FieldId::kCity},
        {28, FieldId::kSublocation},
        {29, FieldId::kProvinceState},
        {30, FieldId::kCountry},
        {31, FieldId::kCountryCode},
        {32, FieldId::kSubjectCode},
        {33, FieldId::kIntellectualGenre},
        {34, FieldId::kTakenSublocation},
        {35, FieldId::kTakenCity},
        {36, FieldId::kTakenProvinceState},
        {37, FieldId::kTakenCountryName},
        {38, FieldId::kTakenCountryCode},
        {39, FieldId::kTakenWorldRegion},
        {40, FieldId::kTakenLocationId},
        {41, FieldId::kShownSublocation},
        {42, FieldId::kShownCity},
        {43, FieldId::kShownProvinceState},
        {44, FieldId::kShownCountryName},
        {45, FieldId::kShownCountryCode},
        {46, FieldId::kShownWorldRegion},
        {47, FieldId::kShownLocationId},
        {48, FieldId::kTitle},
        {49, FieldId::kJobId},
        {50, FieldId::kInstructions},
        {51, FieldId::kEditStatus},
        {52, FieldId::kCategory},
        {53, FieldId::kSupplementalCategory1},
        {54, FieldId::kSupplementalCategory2},
        {55, FieldId::kSupplementalCategory3},
        {56, FieldId::kUrgency},
        {57, FieldId::kContactAddress},
        {58, FieldId::kContactCity},
        {59, FieldId::kContactStateProvince},
        {60, FieldId::kContactPostalCode},
        {61, FieldId::kContactCountry},
        {62, FieldId::kContactEmails},
        {63, FieldId::kContactPhones},
        {64, FieldId::kContactWebUrls},
        {67, FieldId::kCopyrightOwnerName},
        {68, FieldId::kCopyrightOwnerId},
        {69, FieldId::kImageCreatorName},
        {70, FieldId::kImageCreatorId},
        {71, FieldId::kImageSupplierName},
        {72, FieldId::kImageSupplierId},
        {73, FieldId::kSupplierImageId},
        {74, FieldId::kRegistryOrganisationId},
        {75, FieldId::kRegistryImageId},
        {76, FieldId::kRegistryEntryRole},
        {77, FieldId::kLicensorId},
        {78, FieldId::kLicensorName},
        {79, FieldId::kLicensorStreetAddress},
        {80, FieldId::kLicensorExtendedAddress},
        {81, FieldId::kLicensorCity},
        {82, FieldId::kLicensorRegion},
        {83, FieldId::kLicensorPostalCode},
        {84, FieldId::kLicensorCountry},
        {85, FieldId::kLicensorTelephone1},
        {86, FieldId::kLicensorTelephoneType1},
        {87, FieldId::kLicensorTelephone2},
        {88, FieldId::kLicensorTelephoneType2},
        {89, FieldId::kLicensorEmail},
        {90, FieldId::kLicensorUrl},
        {91, FieldId::kAdditionalModelInfo},
        {92, FieldId::kModelAge},
        {93, FieldId::kModelAgeDisclosure},
        {94, FieldId::kModelReleaseStatus},
        {95, FieldId::kModelReleaseIds},
        {96, FieldId::kPropertyReleaseStatus},
        {97, FieldId::kPropertyReleaseIds},
        {98, FieldId::kArtworkCopyrightNotice},
        {99, FieldId::kArtworkCopyrightOwnerName},
        {100, FieldId::kArtworkCopyrightOwnerId},
        {101, FieldId::kArtworkLicensorName},
        {102, FieldId::kArtworkLicensorId},
        {103, FieldId::kArtworkDateCreated},
        {104, FieldId::kArtworkCircaDateCreated},
        {105, FieldId::kArtworkSource},
        {106, FieldId::kArtworkSourceInventoryNumber},
        {107, FieldId::kArtworkSourceInventoryUrl},
        {108, FieldId::kArtworkCreator},
        {109, FieldId::kArtworkCreatorId},
        {110, FieldId::kArtworkStylePeriod},
        {111, FieldId::kArtworkContentDescription},
        {112, FieldId::kArtworkContributionDescription},
        {113, FieldId::kArtworkPhysicalDescription},
        {114, FieldId::kArtworkTitle},
        {115, FieldId::kMaxImageWidth},
        {116, FieldId::kMaxImageHeight},
        {117, FieldId::kDigitalSourceType},
    };
    // A reference to the static table, valid for the rest of the run.
    return pairs;
}

// The fields with rules beyond their length limit. The three country codes are typed as letters,
// shown in upper case. The form's two codes also take the load rule: they go into the camera's
// IIM record, which has room for an ISO code only, so a code that could not be typed (too long, or
// not only letters) loads as empty. Location Shown's code lives in XMP alone, where files of the
// IPTC's own making hold region codes such as "R22": an entry keeps the code the file holds, cut to
// its limit like any member, and captoria-cli takes back whatever a load keeps.
const QVector<QPair<int, unsigned>>& RuleTable() {
    // Thirteen fields, each listed once, with their rules as flag bits ORed into one unsigned
    // value; a field not listed gets no flag from this table. The Preset Name rule matches its
    // help text's US-ASCII limit, and the artwork date rule matches the date and time forms that
    // the help text asks for. Eight fields carry kRuleListField. Only the form's two country codes
    // add kRuleCountryCodeOnLoad to the typing rule, while Location Shown's code keeps the typing
    // rule alone.
    static const QVector<QPair<int, unsigned>> rules = {
        {FieldId::kPresetName, kRuleUsAsciiOnly},
        {FieldId::kArtworkDateCreated, kRuleXmpDate},
        {FieldId::kCountryCode, kRuleCountryCode | kRuleCountryCodeOnLoad},
        {FieldId::kTakenCountryCode, kRuleCountryCode | kRuleCountryCodeOnLoad},
        {FieldId::kShownCountryCode, kRuleCountryCode},
        {FieldId::kKeywords, kRuleListField},
        {FieldId::kPersonShown, kRuleListField},
        {FieldId::kOrganisationName, kRuleListField},
        {FieldId::kOrganisationCode, kRuleListField},
        {FieldId::kSceneCode, kRuleListField},
        {FieldId::kCreator, kRuleListField},
        {FieldId::kSubjectCode, kRuleListField},
        {FieldId::kModelAge, kRuleListField},
    };
    // A reference to the static table, valid for the rest of the run.
    return rules;
}

}  // namespace detail
}  // namespace Catalogue
