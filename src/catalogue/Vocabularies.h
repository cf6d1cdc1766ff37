#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// Controlled vocabularies of the choice fields and the country table.

struct ChoiceEntry {
    QString displayText;
    QString storedValue;
};

// Entry 0 of every list is the empty entry (no value).
using ChoiceList = QVector<ChoiceEntry>;

namespace Catalogue {

// The list of one of the seven choice fields 0x7401..0x7407. Any other id is a programming error.
const ChoiceList& ChoiceListOf(int fieldId);

// Stored value at a drop-down position; empty for no selection (-1), the empty entry or a bad position.
QString StoredValueAt(const ChoiceList& list, int position);

// Position of the first entry whose stored value equals `value` exactly, or -1.
int PositionOf(const ChoiceList& list, const QString& value);

// The address of PLUS code `code`: "http://ns.useplus.org/ldf/vocab/<code>".
QString PlusVocabularyUri(const QString& code);
// Whether `value` is an address of the PLUS vocabulary, known to the lists or not.
bool IsPlusVocabularyUri(const QString& value);

// The 250 country names: "(none)" first, then the ISO 3166-1 entries in list order.
const QStringList& CountryNames();

// ISO 3166-1 alpha-3 code of a name from CountryNames; empty for "(none)" and for unknown names.
QString CountryCodeOf(const QString& name);
// ISO 3166-1 alpha-3 code of an alpha-2 code ("de" or "DE" gives "DEU"); empty for an unknown one.
QString Alpha3OfCountryCode(const QString& alpha2);

}  // namespace Catalogue
