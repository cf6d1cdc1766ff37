#include "catalogue/Vocabularies.h"
// placeholder until the vocabularies land
namespace Catalogue {
const ChoiceList& ChoiceListOf(int) { static const ChoiceList empty{{QString(), QString()}}; return empty; }
QString StoredValueAt(const ChoiceList& list, int position) { return position > 0 && position < list.size() ? list[position].storedValue : QString(); }
int PositionOf(const ChoiceList&, const QString&) { return -1; }
const QStringList& CountryNames() { static const QStringList n; return n; }
QString CountryCodeOf(const QString&) { return {}; }
}
