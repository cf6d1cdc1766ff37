#pragma once

// Field ids: the number of each row of the catalogue, which is also the control id of the row's
// control in the form or the structured-entry editor. Bits 8 to 11 give the family: 0x71xx text
// fields, 0x72xx push buttons, 0x74xx choice lists. This is the only place these numbers are
// written; everything else names them.
namespace FieldId {

// Preset Information
inline constexpr int kPresetName = 0x7141;

// Image Content
inline constexpr int kCaption = 0x7101;
inline constexpr int kAltText = 0x7102;
inline constexpr int kExtendedDescription = 0x7103;
inline constexpr int kCaptionWriters = 0x7104;
inline constexpr int kHeadline = 0x7105;
inline constexpr int kKeywords = 0x7106;
inline constexpr int kPersonShown = 0x7107;
inline constexpr int kOrganisationName = 0x7108;
inline constexpr int kOrganisationCode = 0x7109;
inline constexpr int kSceneCode = 0x710A;

// Image Rights
inline constexpr int kCreator = 0x710B;
inline constexpr int kCreatorJobTitle = 0x710C;
inline constexpr int kCopyrightNotice = 0x710D;
inline constexpr int kCreditLine = 0x710E;
inline constexpr int kSource = 0x710F;
inline constexpr int kCopyrightInfoUrl = 0x7110;
inline constexpr int kRightsUsageTerms = 0x7111;

// Event and Location
inline constexpr int kEvent = 0x7112;
inline constexpr int kCity = 0x7113;
inline constexpr int kSublocation = 0x7114;
inline constexpr int kProvinceState = 0x7115;
inline constexpr int kCountry = 0x7116;
inline constexpr int kCountryCode = 0x7117;
inline constexpr int kSubjectCode = 0x7118;
inline constexpr int kIntellectualGenre = 0x7119;

// Locations Taken (the first location created)
inline constexpr int kTakenSublocation = 0x711A;
inline constexpr int kTakenCity = 0x711B;
inline constexpr int kTakenProvinceState = 0x711C;
inline constexpr int kTakenCountryName = 0x711D;
inline constexpr int kTakenCountryCode = 0x711E;
inline constexpr int kTakenWorldRegion = 0x711F;
inline constexpr int kTakenLocationId = 0x7120;

// Members of Location Shown
inline constexpr int kShownSublocation = 0x7121;
inline constexpr int kShownCity = 0x7122;
inline constexpr int kShownProvinceState = 0x7123;
inline constexpr int kShownCountryName = 0x7124;
inline constexpr int kShownCountryCode = 0x7125;
inline constexpr int kShownWorldRegion = 0x7126;
inline constexpr int kShownLocationId = 0x7127;

// Status
inline constexpr int kTitle = 0x7128;
inline constexpr int kJobId = 0x7129;
inline constexpr int kInstructions = 0x712A;
inline constexpr int kEditStatus = 0x712B;
inline constexpr int kCategory = 0x712C;
inline constexpr int kSupplementalCategory1 = 0x712D;
inline constexpr int kSupplementalCategory2 = 0x712E;
inline constexpr int kSupplementalCategory3 = 0x712F;

// Contact Info
inline constexpr int kContactAddress = 0x7130;
inline constexpr int kContactCity = 0x7131;
inline constexpr int kContactStateProvince = 0x7132;
inline constexpr int kContactPostalCode = 0x7133;
inline constexpr int kContactCountry = 0x7134;
inline constexpr int kContactEmails = 0x7135;
inline constexpr int kContactPhones = 0x7136;
inline constexpr int kContactWebUrls = 0x7137;

// Licensing
inline constexpr int kImageSupplierName = 0x7138;
inline constexpr int kImageSupplierId = 0x7139;
inline constexpr int kSupplierImageId = 0x713A;

// Models, Properties and Artwork
inline constexpr int kAdditionalModelInfo = 0x713B;
inline constexpr int kModelAge = 0x713C;
inline constexpr int kModelReleaseIds = 0x713D;
inline constexpr int kPropertyReleaseIds = 0x713E;

// Media
inline constexpr int kMaxImageWidth = 0x713F;
inline constexpr int kMaxImageHeight = 0x7140;

// Members of Copyright Owners and Image Creators
inline constexpr int kCopyrightOwnerName = 0x7142;
inline constexpr int kCopyrightOwnerId = 0x7143;
inline constexpr int kImageCreatorName = 0x7144;
inline constexpr int kImageCreatorId = 0x7145;

// Members of Image Registry Entries
inline constexpr int kRegistryOrganisationId = 0x7146;
inline constexpr int kRegistryImageId = 0x7147;
inline constexpr int kRegistryEntryRole = 0x7148;

// Members of Licensors
inline constexpr int kLicensorId = 0x7149;
inline constexpr int kLicensorName = 0x714A;
inline constexpr int kLicensorUrl = 0x714B;
inline constexpr int kLicensorStreetAddress = 0x714C;
inline constexpr int kLicensorExtendedAddress = 0x714D;
inline constexpr int kLicensorCity = 0x714E;
inline constexpr int kLicensorRegion = 0x714F;
inline constexpr int kLicensorPostalCode = 0x7150;
inline constexpr int kLicensorCountry = 0x7151;
inline constexpr int kLicensorEmail = 0x7152;
inline constexpr int kLicensorTelephone1 = 0x7153;
inline constexpr int kLicensorTelephone2 = 0x7154;

// Members of Artwork or Object
inline constexpr int kArtworkTitle = 0x7155;
inline constexpr int kArtworkCreator = 0x7156;
inline constexpr int kArtworkCreatorId = 0x7157;
inline constexpr int kArtworkDateCreated = 0x7158;
inline constexpr int kArtworkCircaDateCreated = 0x7159;
inline constexpr int kArtworkStylePeriod = 0x715A;
inline constexpr int kArtworkSource = 0x715B;
inline constexpr int kArtworkSourceInventoryNumber = 0x715C;
inline constexpr int kArtworkSourceInventoryUrl = 0x715D;
inline constexpr int kArtworkCopyrightNotice = 0x715E;
inline constexpr int kArtworkCopyrightOwnerName = 0x715F;
inline constexpr int kArtworkCopyrightOwnerId = 0x7160;
inline constexpr int kArtworkLicensorName = 0x7161;
inline constexpr int kArtworkLicensorId = 0x7162;
inline constexpr int kArtworkContentDescription = 0x7163;
inline constexpr int kArtworkContributionDescription = 0x7164;
inline constexpr int kArtworkPhysicalDescription = 0x7165;

// Push buttons: "Select" beside the two country-code fields of the form, and "Edit" of the six
// structure kinds, whose ids are also the kinds' ids.
inline constexpr int kSelectCountryCode = 0x7201;   // beside kCountryCode
inline constexpr int kSelectLocationCode = 0x7202;  // beside kTakenCountryCode; in the editor beside kShownCountryCode
inline constexpr int kLocationShown = 0x7204;
inline constexpr int kCopyrightOwners = 0x7205;
inline constexpr int kImageCreators = 0x7206;
inline constexpr int kRegistryEntries = 0x7207;
inline constexpr int kLicensors = 0x7208;
inline constexpr int kArtworkOrObject = 0x7209;
inline constexpr int kFirstKind = kLocationShown;
inline constexpr int kLastKind = kArtworkOrObject;

// Choice lists
inline constexpr int kUrgency = 0x7401;
inline constexpr int kModelAgeDisclosure = 0x7402;
inline constexpr int kModelReleaseStatus = 0x7403;
inline constexpr int kPropertyReleaseStatus = 0x7404;
inline constexpr int kDigitalSourceType = 0x7405;
inline constexpr int kLicensorTelephoneType1 = 0x7406;
inline constexpr int kLicensorTelephoneType2 = 0x7407;

// Labels and section headers.
inline constexpr int kStatic = 0xFFFF;

}  // namespace FieldId
