/*
 * Holds the fixed vocabularies behind the choice fields and the country fields, and the lookups
 * between what a drop-down shows, its position and the value stored. ChoiceListOf picks one of the
 * private list builders by field id, and StoredValueAt and PositionOf then translate between
 * drop-down positions and the stored values of that list. The country side serves names for a
 * drop-down, the alpha-3 code of a chosen name, and the alpha-3 code of a two-letter code through
 * a table of alpha-2 pairs that runs parallel to the rows. Every list and table is a
 * function-local static, so callers can keep the references they get for the whole run.
 */
#include "catalogue/Vocabularies.h"

#include <QHash>
#include <QtGlobal>
#include <iterator>

#include "catalogue/FieldIds.h"

// The six choice lists, the choice table of the seven choice fields and the country table.
// All of it is constant data, built once on first use and only read afterwards.

namespace Catalogue {
namespace {

// The one prefix of every PLUS address: PlusCode builds stored values from it, and
// PlusVocabularyUri and IsPlusVocabularyUri below use the same text, so a value built here is
// recognised there.
const QString kPlusVocabulary = QStringLiteral("http://ns.useplus.org/ldf/vocab/");

// Appends an ASCII code to the PLUS prefix: PlusCode("MR-NON") gives the prefix followed by
// MR-NON.
QString PlusCode(const char* code) {
    return kPlusVocabulary + QLatin1String(code);
}

// Builds a stored value of the digital source type list the same way, from a fixed IPTC prefix and
// the term; IptcTerm("print") ends in /digitalsourcetype/print.
QString IptcTerm(const char* term) {
    return QStringLiteral("http://cv.iptc.org/newscodes/digitalsourcetype/") + QLatin1String(term);
}

// Entry 0 of every list: display text and stored value both empty (no value).
ChoiceEntry EmptyEntry() {
    // Both members are null strings; PositionOf still finds this entry for an empty non-null
    // value, because QString compares null and empty strings as equal.
    return ChoiceEntry{QString(), QString()};
}

// Stores the digits 1 to 8 as text; only 1, 5 and 8 get words as display text (High, Normal, Low),
// the others show their digit.
const ChoiceList& UrgencyList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("High"), QStringLiteral("1")},
        {QStringLiteral("2"), QStringLiteral("2")},
        {QStringLiteral("3"), QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("4")},
        {QStringLiteral("Normal"), QStringLiteral("5")},
        {QStringLiteral("6"), QStringLiteral("6")},
        {QStringLiteral("7"), QStringLiteral("7")},
        {QStringLiteral("Low"), QStringLiteral("8")},
    };
    return list;
}

const ChoiceList& ModelAgeList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("Age Unknown"), PlusCode("AG-UNK")},
        {QStringLiteral("Age 14 or Under"), PlusCode("AG-U14")},
        {QStringLiteral("Age 15"), PlusCode("AG-A15")},
        {QStringLiteral("Age 16"), PlusCode("AG-A16")},
        {QStringLiteral("Age 17"), PlusCode("AG-A17")},
        {QStringLiteral("Age 18"), PlusCode("AG-A18")},
        {QStringLiteral("Age 19"), PlusCode("AG-A19")},
        {QStringLiteral("Age 20"), PlusCode("AG-A20")},
        {QStringLiteral("Age 21"), PlusCode("AG-A21")},
        {QStringLiteral("Age 22"), PlusCode("AG-A22")},
        {QStringLiteral("Age 23"), PlusCode("AG-A23")},
        {QStringLiteral("Age 24"), PlusCode("AG-A24")},
        {QStringLiteral("Age 25 or Over"), PlusCode("AG-A25")},
    };
    return list;
}

// Same shape as the property release list; the stored codes differ by their MR- and PR- prefixes,
// so a value from one list is not found in the other.
const ChoiceList& ModelReleaseStatusList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("None"), PlusCode("MR-NON")},
        {QStringLiteral("Not Applicable"), PlusCode("MR-NAP")},
        {QStringLiteral("Unlimited Model Releases"), PlusCode("MR-UMR")},
        {QStringLiteral("Limited or Incomplete Model Releases"), PlusCode("MR-LMR")},
    };
    return list;
}

const ChoiceList& PropertyReleaseStatusList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("None"), PlusCode("PR-NON")},
        {QStringLiteral("Not Applicable"), PlusCode("PR-NAP")},
        {QStringLiteral("Unlimited Property Releases"), PlusCode("PR-UPR")},
        {QStringLiteral("Limited or Incomplete Property Releases"), PlusCode("PR-LPR")},
    };
    return list;
}

// Stored values here are IPTC addresses rather than PLUS ones, so IsPlusVocabularyUri is false for
// each of them.
const ChoiceList& DigitalSourceTypeList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("Original digital capture of a real life scene"), IptcTerm("digitalCapture")},
        {QStringLiteral("Digitized from a negative on film"), IptcTerm("negativeFilm")},
        {QStringLiteral("Digitized from a positive on film"), IptcTerm("positiveFilm")},
        {QStringLiteral("Digitized from a print on non-transparent medium"), IptcTerm("print")},
        {QStringLiteral("Original media with minor human edits"), IptcTerm("minorHumanEdits")},
        {QStringLiteral("Composite of captured elements"), IptcTerm("compositeCapture")},
        {QStringLiteral("Algorithmically-enhanced media"), IptcTerm("algorithmicallyEnhanced")},
        {QStringLiteral("Data-driven media"), IptcTerm("dataDrivenMedia")},
        {QStringLiteral("Digital art"), IptcTerm("digitalArt")},
        {QStringLiteral("Virtual recording"), IptcTerm("virtualRecording")},
        {QStringLiteral("Composite including synthetic elements"), IptcTerm("compositeSynthetic")},
        {QStringLiteral("Trained algorithmic media"), IptcTerm("trainedAlgorithmicMedia")},
        {QStringLiteral("Pure algorithmic media"), IptcTerm("algorithmicMedia")},
        {QStringLiteral("Created by software"), IptcTerm("softwareImage")},
    };
    return list;
}

// Shared by both licensor telephone type fields through ChoiceListOf, so a position means the same
// type in either field.
const ChoiceList& TelephoneTypeList() {
    static const ChoiceList list = {
        EmptyEntry(),
        {QStringLiteral("Work"), PlusCode("work")},
        {QStringLiteral("Cell"), PlusCode("cell")},
        {QStringLiteral("Fax"), PlusCode("fax")},
        {QStringLiteral("Home"), PlusCode("home")},
        {QStringLiteral("Pager"), PlusCode("pager")},
    };
    return list;
}

// Rows 1 to 249 of the country table: ISO 3166-1 English short names in the ISO list's (older) form
// and order, with their alpha-3 codes. Names are UTF-8 and compared exactly.
struct CountryRow {
    // Points to string literals of the table; the name is UTF-8 and is turned into a QString by
    // Countries, while the code is plain ASCII read as Latin-1.
    const char* name;
    const char* code;
};

// Row order matters twice: it is the order of CountryNames after "(none)", and row r lines up with
// the pair at offsets 2r and 2r+1 of kAlpha2. A row inserted here needs its two letters inserted
// at the same place there.
const CountryRow kCountries[] = {
    {"Afghanistan", "AFG"},
    {"Åland Islands", "ALA"},
    {"Albania", "ALB"},
    {"Algeria", "DZA"},
    {"American Samoa", "ASM"},
    {"Andorra", "AND"},
    {"Angola", "AGO"},
    {"Anguilla", "AIA"},
    {"Antarctica", "ATA"},
    {"Antigua and Barbuda", "ATG"},
    {"Argentina", "ARG"},
    {"Armenia", "ARM"},
    {"Aruba", "ABW"},
    {"Australia", "AUS"},
    {"Austria", "AUT"},
    {"Azerbaijan", "AZE"},
    {"Bahamas (the)", "BHS"},
    {"Bahrain", "BHR"},
    {"Bangladesh", "BGD"},
    {"Barbados", "BRB"},
    {"Belarus", "BLR"},
    {"Belgium", "BEL"},
    {"Belize", "BLZ"},
    {"Benin", "BEN"},
    {"Bermuda", "BMU"},
    {"Bhutan", "BTN"},
    {"Bolivia (Plurinational State of)", "BOL"},
    {"Bonaire, Sint Eustatius and Saba", "BES"},
    {"Bosnia and Herzegovina", "BIH"},
    {"Botswana", "BWA"},
    {"Bouvet Island", "BVT"},
    {"Brazil", "BRA"},
    {"British Indian Ocean Territory (the)", "IOT"},
    {"Brunei Darussalam", "BRN"},
    {"Bulgaria", "BGR"},
    {"Burkina Faso", "BFA"},
    {"Burundi", "BDI"},
    {"Cabo Verde", "CPV"},
    {"Cambodia", "KHM"},
    {"Cameroon", "CMR"},
    {"Canada", "CAN"},
    {"Cayman Islands (the)", "CYM"},
    {"Central African Republic (the)", "CAF"},
    {"Chad", "TCD"},
    {"Chile", "CHL"},
    {"China", "CHN"},
    {"Christmas Island", "CXR"},
    {"Cocos (Keeling) Islands (the)", "CCK"},
    {"Colombia", "COL"},
    {"Comoros (the)", "COM"},
    {"Congo (the Democratic Republic of the)", "COD"},
    {"Congo (the)", "COG"},
    {"Cook Islands (the)", "COK"},
    {"Costa Rica", "CRI"},
    {"Côte d'Ivoire", "CIV"},
    {"Croatia", "HRV"},
    {"Cuba", "CUB"},
    {"Curaçao", "CUW"},
    {"Cyprus", "CYP"},
    {"Czechia", "CZE"},
    {"Denmark", "DNK"},
    {"Djibouti", "DJI"},
    {"Dominica", "DMA"},
    {"Dominican Republic (the)", "DOM"},
    {"Ecuador", "ECU"},
    {"Egypt", "EGY"},
    {"El Salvador", "SLV"},
    {"Equatorial Guinea", "GNQ"},
    {"Eritrea", "ERI"},
    {"Estonia", "EST"},
    {"Ethiopia", "ETH"},
    {"Falkland Islands (the) [Malvinas]", "FLK"},
    {"Faroe Islands (the)", "FRO"},
    {"Fiji", "FJI"},
    {"Finland", "FIN"},
    {"France", "FRA"},
    {"French Guiana", "GUF"},
    {"French Polynesia", "PYF"},
    {"French Southern Territories (the)", "ATF"},
    {"Gabon", "GAB"},
    {"Gambia (the)", "GMB"},
    {"Georgia", "GEO"},
    {"Germany", "DEU"},
    {"Ghana", "GHA"},
    {"Gibraltar", "GIB"},
    {"Greece", "GRC"},
    {"Greenland", "GRL"},
    {"Grenada", "GRD"},
    {"Guadeloupe", "GLP"},
    {"Guam", "GUM"},
    {"Guatemala", "GTM"},
    {"Guernsey", "GGY"},
    {"Guinea", "GIN"},
    {"Guinea-Bissau", "GNB"},
    {"Guyana", "GUY"},
    {"Haiti", "HTI"},
    {"Heard Island and McDonald Islands", "HMD"},
    {"Holy See (the)", "VAT"},
    {"Honduras", "HND"},
    {"Hong Kong", "HKG"},
    {"Hungary", "HUN"},
    {"Iceland", "ISL"},
    {"India", "IND"},
    {"Indonesia", "IDN"},
    {"Iran (Islamic Republic of)", "IRN"},
    {"Iraq", "IRQ"},
    {"Ireland", "IRL"},
    {"Isle of Man", "IMN"},
    {"Israel", "ISR"},
    {"Italy", "ITA"},
    {"Jamaica", "JAM"},
    {"Japan", "JPN"},
    {"Jersey", "JEY"},
    {"Jordan", "JOR"},
    {"Kazakhstan", "KAZ"},
    {"Kenya", "KEN"},
    {"Kiribati", "KIR"},
    {"Korea (the Democratic People's Republic of)", "PRK"},
    {"Korea (the Republic of)", "KOR"},
    {"Kuwait", "KWT"},
    {"Kyrgyzstan", "KGZ"},
    {"Lao People's Democratic Republic (the)", "LAO"},
    {"Latvia", "LVA"},
    {"Lebanon", "LBN"},
    {"Lesotho", "LSO"},
    {"Liberia", "LBR"},
    {"Libya", "LBY"},
    {"Liechtenstein", "LIE"},
    {"Lithuania", "LTU"},
    {"Luxembourg", "LUX"},
    {"Macao", "MAC"},
    {"Macedonia (the former Yugoslav Republic of)", "MKD"},
    {"Madagascar", "MDG"},
    {"Malawi", "MWI"},
    {"Malaysia", "MYS"},
    {"Maldives", "MDV"},
    {"Mali", "MLI"},
    {"Malta", "MLT"},
    {"Marshall Islands (the)", "MHL"},
    {"Martinique", "MTQ"},
    {"Mauritania", "MRT"},
    {"Mauritius", "MUS"},
    {"Mayotte", "MYT"},
    {"Mexico", "MEX"},
    {"Micronesia (Federated States of)", "FSM"},
    {"Moldova (the Republic of)", "MDA"},
    {"Monaco", "MCO"},
    {"Mongolia", "MNG"},
    {"Montenegro", "MNE"},
    {"Montserrat", "MSR"},
    {"Morocco", "MAR"},
    {"Mozambique", "MOZ"},
    {"Myanmar", "MMR"},
    {"Namibia", "NAM"},
    {"Nauru", "NRU"},
    {"Nepal", "NPL"},
    {"Netherlands (the)", "NLD"},
    {"New Caledonia", "NCL"},
    {"New Zealand", "NZL"},
    {"Nicaragua", "NIC"},
    {"Niger (the)", "NER"},
    {"Nigeria", "NGA"},
    {"Niue", "NIU"},
    {"Norfolk Island", "NFK"},
    {"Northern Mariana Islands (the)", "MNP"},
    {"Norway", "NOR"},
    {"Oman", "OMN"},
    {"Pakistan", "PAK"},
    {"Palau", "PLW"},
    {"Palestine, State of", "PSE"},
    {"Panama", "PAN"},
    {"Papua New Guinea", "PNG"},
    {"Paraguay", "PRY"},
    {"Peru", "PER"},
    {"Philippines (the)", "PHL"},
    {"Pitcairn", "PCN"},
    {"Poland", "POL"},
    {"Portugal", "PRT"},
    {"Puerto Rico", "PRI"},
    {"Qatar", "QAT"},
    {"Réunion", "REU"},
    {"Romania", "ROU"},
    {"Russian Federation (the)", "RUS"},
    {"Rwanda", "RWA"},
    {"Saint Barthélemy", "BLM"},
    {"Saint Helena, Ascension and Tristan da Cunha", "SHN"},
    {"Saint Kitts and Nevis", "KNA"},
    {"Saint Lucia", "LCA"},
    {"Saint Martin (French part)", "MAF"},
    {"Saint Pierre and Miquelon", "SPM"},
    {"Saint Vincent and the Grenadines", "VCT"},
    {"Samoa", "WSM"},
    {"San Marino", "SMR"},
    {"Sao Tome and Principe", "STP"},
    {"Saudi Arabia", "SAU"},
    {"Senegal", "SEN"},
    {"Serbia", "SRB"},
    {"Seychelles", "SYC"},
    {"Sierra Leone", "SLE"},
    {"Singapore", "SGP"},
    {"Sint Maarten (Dutch part)", "SXM"},
    {"Slovakia", "SVK"},
    {"Slovenia", "SVN"},
    {"Solomon Islands", "SLB"},
    {"Somalia", "SOM"},
    {"South Africa", "ZAF"},
    {"South Georgia and the South Sandwich Islands", "SGS"},
    {"South Sudan", "SSD"},
    {"Spain", "ESP"},
    {"Sri Lanka", "LKA"},
    {"Sudan (the)", "SDN"},
    {"Suriname", "SUR"},
    {"Svalbard and Jan Mayen", "SJM"},
    {"Swaziland", "SWZ"},
    {"Sweden", "SWE"},
    {"Switzerland", "CHE"},
    {"Syrian Arab Republic", "SYR"},
    {"Taiwan (Province of China)", "TWN"},
    {"Tajikistan", "TJK"},
    {"Tanzania, United Republic of", "TZA"},
    {"Thailand", "THA"},
    {"Timor-Leste", "TLS"},
    {"Togo", "TGO"},
    {"Tokelau", "TKL"},
    {"Tonga", "TON"},
    {"Trinidad and Tobago", "TTO"},
    {"Tunisia", "TUN"},
    {"Turkey", "TUR"},
    {"Turkmenistan", "TKM"},
    {"Turks and Caicos Islands (the)", "TCA"},
    {"Tuvalu", "TUV"},
    {"Uganda", "UGA"},
    {"Ukraine", "UKR"},
    {"United Arab Emirates (the)", "ARE"},
    {"United Kingdom of Great Britain and Northern Ireland (the)", "GBR"},
    {"United States Minor Outlying Islands (the)", "UMI"},
    {"United States of America (the)", "USA"},
    {"Uruguay", "URY"},
    {"Uzbekistan", "UZB"},
    {"Vanuatu", "VUT"},
    {"Venezuela (Bolivarian Republic of)", "VEN"},
    {"Viet Nam", "VNM"},
    {"Virgin Islands (British)", "VGB"},
    {"Virgin Islands (U.S.)", "VIR"},
    {"Wallis and Futuna", "WLF"},
    {"Western Sahara*", "ESH"},
    {"Yemen", "YEM"},
    {"Zambia", "ZMB"},
    {"Zimbabwe", "ZWE"},
};

// names keeps the drop-down order; codes maps each of those names to its alpha-3 code for lookup
// by exact text.
struct CountryTable {
    QStringList names;
    QHash<QString, QString> codes;
};

// The alpha-2 codes of the rows of kCountries, two letters each, in the same order.
constexpr char kAlpha2[] =
    "AFAXALDZASADAOAIAQAGARAMAWAUATAZBSBHBDBBBYBEBZBJBMBTBOBQBABWBVBRIOBNBGBFBICVKHCMCAKYCFTDCLCNCXCCCOKM"
    "CDCGCKCRCIHRCUCWCYCZDKDJDMDOECEGSVGQEREEETFKFOFJFIFRGFPFTFGAGMGEDEGHGIGRGLGDGPGUGTGGGNGWGYHTHMVAHNHK"
    "HUISINIDIRIQIEIMILITJMJPJEJOKZKEKIKPKRKWKGLALVLBLSLRLYLILTLUMOMKMGMWMYMVMLMTMHMQMRMUYTMXFMMDMCMNMEMS"
    "MAMZMMNANRNPNLNCNZNINENGNUNFMPNOOMPKPWPSPAPGPYPEPHPNPLPTPRQARERORURWBLSHKNLCMFPMVCWSSMSTSASNRSSCSLSG"
    "SXSKSISBSOZAGSSSESLKSDSRSJSZSECHSYTWTJTZTHTLTGTKTOTTTNTRTMTCTVUGUAAEGBUMUSUYUZVUVEVNVGVIWFEHYEZMZW";
// sizeof counts the terminating null of the literal, hence the + 1. A row added to kCountries
// without its pair in kAlpha2, or the reverse, stops the build here. It checks only the count, not
// that each pair lines up with its row.
static_assert(sizeof(kAlpha2) == 2 * std::size(kCountries) + 1, "one alpha-2 code for each country");

const CountryTable& Countries() {
    // The lambda runs once, on the first call; C++ guards the initialisation of a function-local
    // static, so concurrent first calls still build one table.
    static const CountryTable table = [] {
        CountryTable t;
        // One slot more than the rows, for the "(none)" entry put in front of them.
        t.names.reserve(int(std::size(kCountries)) + 1);
        t.names.append(QStringLiteral("(none)"));
        // "(none)" maps to an empty code, so CountryCodeOf gives the same empty answer for it as
        // for a name not in the table.
        t.codes.insert(QStringLiteral("(none)"), QString());
        for (const CountryRow& row : kCountries) {
            const QString name = QString::fromUtf8(row.name);
            t.names.append(name);
            // If two rows had the same name, insert would keep the later row's code while names
            // would still hold both entries.
            t.codes.insert(name, QString::fromLatin1(row.code));
        }
        return t;
    }();
    return table;
}

}  // namespace

// Maps each of the seven choice field ids to its list; the two telephone type ids fall through to
// the same list.
const ChoiceList& ChoiceListOf(int fieldId) {
    switch (fieldId) {
        case FieldId::kUrgency:
            return UrgencyList();
        case FieldId::kModelAgeDisclosure:
            return ModelAgeList();
        case FieldId::kModelReleaseStatus:
            return ModelReleaseStatusList();
        case FieldId::kPropertyReleaseStatus:
            return PropertyReleaseStatusList();
        case FieldId::kDigitalSourceType:
            return DigitalSourceTypeList();
        case FieldId::kLicensorTelephoneType1:
        case FieldId::kLicensorTelephoneType2:
            return TelephoneTypeList();
        default:
            break;
    }
    // Stops a debug build on an unknown id. In a release build the assertion compiles to nothing,
    // and the caller gets a list holding only the empty entry, so positions and stored values stay
    // well defined.
    Q_ASSERT_X(false, "ChoiceListOf", "not a choice field id");
    static const ChoiceList onlyEmpty = {EmptyEntry()};
    return onlyEmpty;
}

// Position -1 (no selection) and any position past the end give an empty value. Position 0 gives
// the empty entry's value, which is empty as well. For the urgency list, position 5 gives "5".
QString StoredValueAt(const ChoiceList& list, int position) {
    if (position < 0 || position >= list.size()) return QString();
    return list.at(position).storedValue;
}

// A linear scan that returns the first match; the comparison is exact and case-sensitive. An empty
// value finds position 0, the empty entry, and a PLUS address that no entry holds gives -1.
int PositionOf(const ChoiceList& list, const QString& value) {
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).storedValue == value) return i;
    return -1;
}

// The reference points into the static table, so it stays valid for the rest of the run.
const QStringList& CountryNames() {
    return Countries().names;
}

// An exact, case-sensitive lookup by displayed name: "Germany" gives "DEU", while "germany" gives
// an empty code, since QHash::value returns a default QString for a missing key.
QString CountryCodeOf(const QString& name) {
    return Countries().codes.value(name);
}

// Upper-cases the input and walks the rows, comparing the two bytes only with the pair at offsets
// 2*row and 2*row+1. Stepping by pairs keeps letters of neighbouring codes from matching: kAlpha2
// starts "AFAX", yet "FA" finds nothing, while "af" matches row 0 and gives "AFG". Any input that
// is not two characters long returns empty before the scan.
QString Alpha3OfCountryCode(const QString& alpha2) {
    if (alpha2.size() != 2) return QString();
    const QByteArray wanted = alpha2.toUpper().toLatin1();
    for (std::size_t row = 0; row < std::size(kCountries); ++row)
        if (kAlpha2[2 * row] == wanted[0] && kAlpha2[2 * row + 1] == wanted[1])
            return QString::fromLatin1(kCountries[row].code);
    return QString();
}

// Does not check `code`: any text becomes an address, including one that no list knows.
QString PlusVocabularyUri(const QString& code) {
    return kPlusVocabulary + code;
}

// A case-sensitive prefix test, so the bare prefix with nothing after it passes as well.
bool IsPlusVocabularyUri(const QString& value) {
    return value.startsWith(kPlusVocabulary);
}

}  // namespace Catalogue
