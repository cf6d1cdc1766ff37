/*
 * Holds one preset's values in memory: a text per field id, a choice position per choice field,
 * and a list of structured entries per structure kind, all read from and written to XMP through
 * XMPMetaFile. FillFromFile loads a preset file, cuts texts to their limits, normalises line
 * breaks, and notes shortened fields and fields with commas inside items. When a list's joined
 * text would not split back into the same items, the items are kept in loadedLists_ or
 * loadedMembers_, so FillDocument, WriteToFile and ApplyTo can write them unchanged while the text
 * is still the loaded one. CheckBeforeSave and the CheckPreset functions test dates, US-ASCII and
 * the length a later load would show. ApplyTo writes the values into a photo's metadata, either
 * replacing the photo's values or only filling the empty ones.
 */
#include "xmp/PresetRecord.h"

#include <QFileInfo>
#include <QSet>
#include <QVarLengthArray>
#include <algorithm>
#include <iterator>

#include "base/FileKinds.h"
#include "catalogue/DateText.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/TextRules.h"
#include "catalogue/Vocabularies.h"
#include "xmp/PropertyTable.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XmpToolkit.h"

namespace {

// Lists are saved item by item, split at the commas of the text (or as loaded, while the text is
// the one loaded), and read back joined with ", ".
bool IsListProperty(int propertyIndex) {
    // A negative index stands for no property. A property counts as a list when its inner value is
    // a list, or when it is an array that is neither a structure member nor a single-item array.
    const PropertyDescriptor* d = propertyIndex >= 0 ? PropertyTable::Find(propertyIndex) : nullptr;
    return d && (d->innerIsList || (d->isArray && !d->isStructField && !d->singleItem));
}

// The form's fields in catalogue order; every loop over fields here walks them in this order.
const QVector<FieldInfo>& Rows() {
    return Catalogue::FormFields();
}

int SuppCat1Index() {
    // Looked up once, on the first call, and kept in a function-local static.
    static const int index = Catalogue::PropertyIndexOf(FieldId::kSupplementalCategory1);
    return index;
}

int SuppCat2Index() {
    static const int index = Catalogue::PropertyIndexOf(FieldId::kSupplementalCategory2);
    return index;
}

// Whether saving the joined text gives these very items again: no item holds a separator or is
// blank at an end, none is empty, and (for a top-level list, whose saving drops repeats) none
// comes twice. Most lists are such, and they are saved from their text, without a copy of them.
bool SplitGivesItems(const QStringList& items, bool dropsRepeats) {
    // Items the split would change give false. For example, {"a", "b,c"} joins to "a, b,c", which
    // splits into three items.
    for (const QString& item : items) {
        if (item.isEmpty() || item.front() == u' ' || item.front() == u'\t' || item.back() == u' ' ||
            item.back() == u'\t')
            return false;
        for (QChar c : item)
            if (c == u',' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator) return false;
    }
    // An insert that leaves the set's size unchanged means the item came before, so {"x", "x"}
    // gives false. The views point into `items`, which outlives the set.
    if (dropsRepeats && items.size() > 1) {
        QSet<QStringView> seen;
        seen.reserve(items.size());
        for (const QString& item : items) {
            const qsizetype before = seen.size();
            seen.insert(QStringView(item));
            if (seen.size() == before) return false;
        }
    }
    return true;
}

// A top-level list is saved without repeats; a list inside a structure keeps every piece.
bool DropsRepeats(int propertyIndex) {
    // An unknown index gives false.
    const PropertyDescriptor* d = PropertyTable::Find(propertyIndex);
    return d && !d->isStructField;
}

bool AnyHoldsComma(const QStringList& items) {
    for (const QString& item : items)
        if (item.contains(u',')) return true;
    return false;
}

// The identity conversion, handed to CutItemsOnLoad for structure members, whose line breaks are
// converted after the cut.
QString AsRead(const QString& text) {
    return text;
}

// Entries returns a reference, so a kind without entries needs an object that lives on; this is a
// function-local static.
const EntryList& EmptyEntryList() {
    static const EntryList empty;
    return empty;
}

// "Kind / Member" for a member of a structure kind, the field's label for any other field.
QString LabelOf(int fieldId, int memberId) {
    QString label = Catalogue::LabelOf(fieldId);
    if (memberId != 0) {
        const CatalogueSection& kind = Catalogue::StructureKind(fieldId);
        // The member is looked for in both columns of the kind.
        for (const FieldRow& member : kind.left + kind.right)
            if (member.fieldId == memberId) label += QStringLiteral(" / ") + member.label;
    }
    return label;
}

// True when any member carries kRuleXmpDate; CheckLoadedPreset reads the entries of only such
// kinds.
bool HasDateMember(const FieldInfo& row) {
    return std::any_of(row.members.begin(), row.members.end(),
                       [](const MemberInfo& member) { return (member.rules & kRuleXmpDate) != 0; });
}

// A date field, or date member `memberId` of kind `fieldId`, that holds no XMP date.
Outcome DateProblem(int fieldId, int memberId) {
    // The outcome points at the member when there is one, otherwise at the field itself.
    return Outcome::Failure(Outcome::Problem::NotADate, Messages::NotADateSave(LabelOf(fieldId, memberId)))
        .ForField(memberId != 0 ? memberId : fieldId);
}

// The outcome of a save check for one field, with the message that names it.
Outcome FieldProblem(Outcome::Problem problem, int fieldId) {
    // Any problem other than NotUsAscii and CutOff keeps the generic message, for example
    // SaveFailed with field 0.
    QString message = Messages::kUnableToSave;
    if (problem == Outcome::Problem::NotUsAscii) message = Messages::UsAsciiSave(Catalogue::LabelOf(fieldId));
    if (problem == Outcome::Problem::CutOff) message = Messages::CutOff(Catalogue::LabelOf(fieldId));
    return Outcome::Failure(problem, message).ForField(fieldId);
}

}  // namespace

PresetRecord::PresetRecord() = default;

QString PresetRecord::Text(int fieldId) const {
    return texts_.value(fieldId);
}

void PresetRecord::SetText(int fieldId, const QString& text) {
    // An empty text is removed instead of stored, so IsEmpty and operator== treat a cleared field
    // as one never set.
    if (text.isEmpty())
        texts_.remove(fieldId);
    else
        texts_.insert(fieldId, text);
}

int PresetRecord::ChoicePosition(int fieldId) const {
    // -1 when nothing is stored, which also covers a position of 0 or less handed to
    // SetChoicePosition.
    return choices_.value(fieldId, -1);
}

void PresetRecord::SetChoicePosition(int fieldId, int position) {
    // The empty first entry stands for no value, exactly like no selection.
    if (position <= 0)
        choices_.remove(fieldId);
    else
        choices_.insert(fieldId, position);
}

QString PresetRecord::ChoiceValue(int fieldId) const {
    const int position = ChoicePosition(fieldId);
    // No choice gives an empty value; otherwise the value stored at that position of the field's
    // choice list.
    if (position < 0) return QString();
    return Catalogue::StoredValueAt(Catalogue::ChoiceListOf(fieldId), position);
}

const EntryList& PresetRecord::Entries(int kindId) const {
    const auto it = entries_.constFind(kindId);
    return it == entries_.constEnd() ? EmptyEntryList() : it.value();
}

void PresetRecord::SetEntries(int kindId, const EntryList& entries) {
    // An empty list is removed, as with SetText, so a kind without entries matches one never set.
    if (entries.isEmpty())
        entries_.remove(kindId);
    else
        entries_.insert(kindId, entries);
}

void PresetRecord::Clear() {
    // The notes and kept items go too, so a fresh load starts without leftovers from the last one.
    // FillFromFile calls this only after Load succeeds, so a failed load leaves the record as it
    // was.
    shortened_.clear();
    commaItems_.clear();
    loadedLists_.clear();
    loadedMembers_.clear();
    texts_.clear();
    choices_.clear();
    entries_.clear();
}

bool PresetRecord::IsEmpty() const {
    // Only the values count; notes and kept items do not make a record non-empty.
    return texts_.isEmpty() && choices_.isEmpty() && entries_.isEmpty();
}

// A text over its limit loses its end; a list loses its last items whole, never half an item.
QString PresetRecord::CutOnLoad(const QString& text, int limit, bool isList, bool& cut) {
    const QString kept = isList ? CutListToLength(text, limit) : CutToLength(text, limit);
    // `cut` only ever turns true, so one flag gathers several calls. Example: a non-list
    // "abcdefghijkl" with limit 10 keeps "abcdefghij" and sets it.
    cut = cut || kept.size() != text.size();
    return kept;
}

QString PresetRecord::CutItemsOnLoad(QStringList& items, int limit, QString (*convert)(const QString&), bool& cut) {
    // `convert` applies to the joined text, so the limit counts converted characters; a limit of 0
    // or less means no limit.
    const QString whole = convert(items.join(QStringLiteral(", ")));
    if (limit <= 0 || whole.size() <= limit) return whole;
    cut = true;
    // The longest run of first items that fits: more items never make the text shorter, so the
    // search halves the range, which keeps a list of many thousands of items quick.
    qsizetype fits = 0;
    qsizetype tooMany = items.size();
    // Invariant: the first `fits` items fit and the first `tooMany` do not. Example: items aaa,
    // bbb, ccc join to 13 characters; with limit 8, middle 1 gives "aaa" (fits = 1), middle 2
    // gives "aaa, bbb" of 8 (fits = 2), and the loop ends with 3 - 2 = 1.
    while (tooMany - fits > 1) {
        const qsizetype middle = fits + (tooMany - fits) / 2;
        if (convert(items.first(middle).join(QStringLiteral(", "))).size() <= limit)
            fits = middle;
        else
            tooMany = middle;
    }
    // `items` shrinks in place, so the caller's kept items match the returned text.
    items.resize(fits);
    return convert(items.join(QStringLiteral(", ")));
}

bool PresetRecord::FillFromFile(XMPMetaFile& document, const QString& path) {
    // A file of another program may hold a property in another form; that reads as no value,
    // without the toolkit's own words on the terminal.
    const XmpToolkit::Quiet quiet;
    // False only when the file does not load; every field that cannot be read simply stays empty.
    if (!document.Load(path)) return false;
    Clear();
    QString value;
    for (const FieldInfo& row : Rows()) {
        switch (row.controlKind) {
            case kControlEditButton: {
                EntryList list;
                // Runs parallel to `list`: for each entry, the items of its list-valued members,
                // keyed by member property index.
                QVector<EntryItems> listItems;
                // When the document is not usable or the kind does not read, the kind keeps no
                // entries, since Clear already removed them.
                if (!document.IsUsable() || !document.Wrapper().GetStructEntries(row.memberIndexes, list, &listItems))
                    break;
                // Members are cut before the conversion, the form's text fields after it. Only the
                // fields an entry holds are visited; cuts are noted in the kind's member order.
                QVarLengthArray<int, 8> cutMembers;
                QVarLengthArray<int, 8> commaMembers;
                for (qsizetype e = 0; e < list.size(); ++e) {
                    StructuredEntry& entry = list[e];
                    EntryItems& entryItems = listItems[e];
                    cutMembers.clear();
                    commaMembers.clear();
                    for (auto it = entry.begin(); it != entry.end();) {
                        const int position = row.MemberPosition(it->first);
                        // Members the row does not know are kept as they were read.
                        if (position < 0) {
                            ++it;
                            continue;
                        }
                        const MemberInfo& member = row.members[position];
                        // A country code is never cut: the rule empties anything over its limit,
                        // and nothing is noted.
                        if (member.rules & kRuleCountryCodeOnLoad) {
                            it->second = CountryCodeLoadRule(it->second);
                        } else if (const auto items = entryItems.find(it->first); items != entryItems.end()) {
                            bool cut = false;
                            it->second =
                                ConvertLineBreaks(CutItemsOnLoad(items->second, member.lengthLimit, AsRead, cut));
                            if (cut) cutMembers.append(position);
                            // Inside a structure repeats are kept, hence false. Items are keyed by
                            // member and then by text; the first items seen for a text stay.
                            if (!it->second.isEmpty() && !SplitGivesItems(items->second, false)) {
                                QHash<QString, QStringList>& loaded = loadedMembers_[it->first];
                                if (!loaded.contains(it->second)) loaded.insert(it->second, items->second);
                                if (AnyHoldsComma(items->second)) commaMembers.append(position);
                            }
                        } else {
                            bool cut = false;
                            it->second = ConvertLineBreaks(
                                CutOnLoad(it->second, member.lengthLimit, IsListProperty(member.propertyIndex), cut));
                            if (cut) cutMembers.append(position);
                        }
                        // Entries hold non-empty texts only, as the document reads them.
                        it = it->second.isEmpty() ? entry.erase(it) : std::next(it);
                    }
                    // Sorting turns the entry's member order into the kind's member order;
                    // NoteShortened and NoteCommaItems ignore repeats across entries.
                    std::sort(cutMembers.begin(), cutMembers.end());
                    for (int position : cutMembers) NoteShortened(row.fieldId, row.members[position].fieldId);
                    std::sort(commaMembers.begin(), commaMembers.end());
                    for (int position : commaMembers) NoteCommaItems(row.fieldId, row.members[position].fieldId);
                }
                // Entries whose members all came out empty are dropped, so the kept list never
                // holds an empty entry.
                list.erase(std::remove_if(list.begin(), list.end(), [](const StructuredEntry& e) { return e.empty(); }),
                           list.end());
                SetEntries(row.fieldId, list);
                break;
            }
            case kControlChoice:
                document.GetValue(row.propertyIndex, value);
                // A position of 0 or less stores nothing; see SetChoicePosition.
                SetChoicePosition(row.fieldId, Catalogue::PositionOf(*row.choices, ConvertLineBreaks(value)));
                break;
            default:
                // A list is read item by item only when the document is usable; otherwise it falls
                // through and is read as one value.
                if (IsListProperty(row.propertyIndex) && document.IsUsable()) {
                    QStringList items;
                    document.Wrapper().GetListItems(row.propertyIndex, items);
                    bool cut = false;
                    value = CutItemsOnLoad(items, row.lengthLimit,
                                           row.multiLine ? ConvertMultiLineBreaks : ConvertLineBreaks, cut);
                    if (cut) NoteShortened(row.fieldId, 0);
                    // The items are kept only when the joined text would not save back to them.
                    // WriteText then writes them unchanged for as long as the text stays as
                    // loaded.
                    if (!value.isEmpty() && !SplitGivesItems(items, DropsRepeats(row.propertyIndex))) {
                        loadedLists_.insert(row.fieldId, LoadedList{value, items});
                        if (AnyHoldsComma(items)) NoteCommaItems(row.fieldId, 0);
                    }
                    SetText(row.fieldId, value);
                    break;
                }
                document.GetValue(row.propertyIndex, value);
                // Line breaks are converted before the cut, so the limit counts a CR LF pair as
                // two characters.
                value = row.multiLine ? ConvertMultiLineBreaks(value) : ConvertLineBreaks(value);
                if (row.rules & kRuleCountryCodeOnLoad) {
                    value = CountryCodeLoadRule(value);
                } else {
                    bool cut = false;
                    value = CutOnLoad(value, row.lengthLimit, IsListProperty(row.propertyIndex), cut);
                    if (cut) NoteShortened(row.fieldId, 0);
                }
                SetText(row.fieldId, value);
                break;
        }
    }
    return true;
}

Outcome PresetRecord::WriteToFile(XMPMetaFile& document, const QString& path) const {
    // An empty path, or a record that does not fill the document, reports SaveFailed for no field;
    // otherwise the outcome is Save's.
    if (path.isEmpty() || !FillDocument(document)) return FieldProblem(Outcome::Problem::SaveFailed, 0);
    return document.Save(path);
}

int PresetRecord::PropertiesLostFrom(const QString& path) const {
    XMPMetaFile source;
    XMPMetaFile rewritten;
    // Counts the leaves of the file's metadata that a rewrite from this record would lack; a file
    // that does not load, or a failed fill, gives 0.
    if (!source.Load(path) || !FillDocument(rewritten)) return 0;
    return source.Wrapper().Meta().CountLeavesMissingFrom(rewritten.Wrapper().Meta());
}

bool PresetRecord::FillDocument(XMPMetaFile& document) const {
    const XmpToolkit::Quiet quiet;
    // Reset empties the document first, so only this record's values end up in it; a toolkit error
    // while filling gives false.
    if (!document.Reset()) return false;
    try {
        // The three supplemental categories form one list; the earlier ones are written even when
        // empty so that each text keeps its place in it.
        const QString s1 = Text(FieldId::kSupplementalCategory1);
        const QString s2 = Text(FieldId::kSupplementalCategory2);
        const QString s3 = Text(FieldId::kSupplementalCategory3);
        // Example: only s3 is "x". Then s1 and s2 are both written empty, so "x" lands third; s3
        // itself is written by the field loop, which skips only the first two.
        if (!s1.isEmpty() || !s2.isEmpty() || !s3.isEmpty()) document.SetValue(SuppCat1Index(), s1);
        if (!s2.isEmpty() || !s3.isEmpty()) document.SetValue(SuppCat2Index(), s2);

        for (const FieldInfo& row : Rows()) {
            if (row.fieldId == FieldId::kSupplementalCategory1 || row.fieldId == FieldId::kSupplementalCategory2)
                continue;
            switch (row.controlKind) {
                case kControlEditButton: {
                    const auto it = entries_.constFind(row.fieldId);
                    if (it == entries_.constEnd()) break;
                    // Without kept member items, the plain write is used; otherwise the callback
                    // gives each member text's loaded items, so those members are written as they
                    // were loaded.
                    if (loadedMembers_.isEmpty()) {
                        document.SetStructEntries(it.value());
                    } else {
                        document.Wrapper().SetStructEntries(it.value(), [this](int index, const QString& text) {
                            return LoadedItemsOfMember(index, text);
                        });
                    }
                    break;
                }
                case kControlChoice: {
                    // Without a choice the stored value is empty, and nothing is written.
                    const QString stored = Catalogue::StoredValueAt(*row.choices, ChoicePosition(row.fieldId));
                    if (!stored.isEmpty()) document.SetValue(row.propertyIndex, stored);
                    break;
                }
                default: {
                    const auto it = texts_.constFind(row.fieldId);
                    if (it != texts_.constEnd() && !it.value().isEmpty())
                        WriteText(document, row.fieldId, row.propertyIndex, it.value());
                    break;
                }
            }
        }
    } catch (const XmpError&) {
        return false;
    }
    return true;
}

void PresetRecord::WriteText(XMPMetaFile& document, int fieldId, int propertyIndex, const QString& text) const {
    // Only a usable document's wrapper can write kept items; otherwise the text goes in as one
    // value.
    if (document.IsUsable())
        WriteText(document.Wrapper(), fieldId, propertyIndex, text);
    else
        document.SetValue(propertyIndex, text);
}

void PresetRecord::WriteText(XMPMetaWrapper& meta, int fieldId, int propertyIndex, const QString& text) const {
    const auto loaded = loadedLists_.constFind(fieldId);
    // Kept items are used only while the text equals the loaded one. An edited text is saved from
    // the text and split by the document.
    if (loaded != loadedLists_.constEnd() && loaded->text == text) {
        meta.SetListItems(propertyIndex, loaded->items);
        return;
    }
    meta.SetValue(propertyIndex, text);
}

const QStringList* PresetRecord::LoadedItemsOfMember(int propertyIndex, const QString& text) const {
    // Null when the member or the text is unknown. The pointer points into loadedMembers_ and
    // holds only until that map changes.
    const auto member = loadedMembers_.constFind(propertyIndex);
    if (member == loadedMembers_.constEnd()) return nullptr;
    const auto items = member->constFind(text);
    return items == member->constEnd() ? nullptr : &items.value();
}

bool PresetRecord::IsList(int propertyIndex) {
    return IsListProperty(propertyIndex);
}

QStringList PresetRecord::ListItems(int fieldId) const {
    const auto loaded = loadedLists_.constFind(fieldId);
    // Empty once the text no longer matches the loaded one, that is, after an edit.
    if (loaded == loadedLists_.constEnd() || loaded->text != Text(fieldId)) return QStringList();
    return loaded->items;
}

void PresetRecord::SetListItems(int fieldId, const QStringList& items) {
    // Text and items are set together, so a save writes these items. Example: {"a, b", "c"}
    // becomes the text "a, b, c".
    const QString text = items.join(QStringLiteral(", "));
    SetText(fieldId, text);
    if (text.isEmpty())
        loadedLists_.remove(fieldId);
    else
        loadedLists_.insert(fieldId, LoadedList{text, items});
}

QStringList PresetRecord::MemberItems(int propertyIndex, const QString& text) const {
    const QStringList* items = LoadedItemsOfMember(propertyIndex, text);
    return items ? *items : QStringList();
}

QString PresetRecord::KeepMemberItems(int propertyIndex, const QStringList& items) {
    const QString text = items.join(QStringLiteral(", "));
    // An empty text is not kept; the joined text is what the caller shows and later hands back to
    // find these items.
    if (!text.isEmpty()) loadedMembers_[propertyIndex].insert(text, items);
    return text;
}

void PresetRecord::KeepLoadedItems(const PresetRecord& loaded) {
    // Only the kept items are copied, not the values or notes; they take effect where this
    // record's texts match.
    loadedLists_ = loaded.loadedLists_;
    loadedMembers_ = loaded.loadedMembers_;
}

Outcomes PresetRecord::CheckBeforeSave(XMPMetaFile& document, bool stopAtFirst) const {
    const XmpToolkit::Quiet quiet;
    Outcomes problems;
    // The document is only a scratch pad: it is reset, and each checked text is written into it to
    // measure what a later load would read.
    if (!document.Reset()) {
        problems.append(FieldProblem(Outcome::Problem::SaveFailed, 0));
        return problems;
    }
    QString readBack;
    for (const FieldInfo& row : Rows()) {
        if (row.controlKind == kControlEditButton) {
            // A date member is named once, however many entries hold a text that is no date.
            for (const MemberInfo& member : row.members) {
                if (!(member.rules & kRuleXmpDate)) continue;
                const EntryList& entries = Entries(row.fieldId);
                // Empty member texts are not dates to check, only blanks.
                const bool wrong = std::any_of(entries.begin(), entries.end(), [&](const StructuredEntry& entry) {
                    const auto found = entry.find(member.propertyIndex);
                    return found != entry.end() && !found->second.isEmpty() && !DateText::IsXmpDate(found->second);
                });
                if (!wrong) continue;
                problems.append(DateProblem(row.fieldId, member.fieldId));
                if (stopAtFirst) return problems;
            }
            continue;
        }
        // Fields without any of these rules are not checked.
        if (!(row.rules & (kRuleUsAsciiOnly | kRuleListField | kRuleXmpDate))) continue;
        const auto it = texts_.constFind(row.fieldId);
        if (it == texts_.constEnd() || it.value().isEmpty()) continue;
        const QString& text = it.value();
        // A text that is no date is reported as such, and the field's other checks are skipped.
        if ((row.rules & kRuleXmpDate) && !DateText::IsXmpDate(text)) {
            problems.append(DateProblem(row.fieldId, 0));
            if (stopAtFirst) return problems;
            continue;
        }
        // A field with only the date rule ends here.
        if (!(row.rules & (kRuleUsAsciiOnly | kRuleListField))) continue;
        if ((row.rules & kRuleUsAsciiOnly) && !TextRules::IsPrintableAscii(text)) {
            problems.append(FieldProblem(Outcome::Problem::NotUsAscii, row.fieldId));
            if (stopAtFirst) return problems;
            continue;
        }
        // Lists are saved as items and read back joined with ", ", which can make them longer than
        // what was typed; the limit holds for the text a later load would show.
        try {
            WriteText(document, row.fieldId, row.propertyIndex, text);
        } catch (const XmpError&) {
            problems.append(FieldProblem(Outcome::Problem::SaveFailed, row.fieldId));
            if (stopAtFirst) return problems;
            continue;
        }
        document.GetValue(row.propertyIndex, readBack);
        // Example: a list field typed as "a,b" is saved as items "a" and "b" and reads back as "a,
        // b", one character longer; with a limit of 3 it is cut off.
        if (readBack.size() > row.lengthLimit) {
            problems.append(FieldProblem(Outcome::Problem::CutOff, row.fieldId));
            if (stopAtFirst) return problems;
        }
    }
    return problems;
}

Outcome PresetRecord::CheckPresetFile(const QString& path) {
    const XmpToolkit::Quiet quiet;
    XMPMetaFile document;
    // Refused as unreadable when the name is not a preset kind, the path is not a regular file, or
    // it does not load.
    if (!FileKinds::IsPreset(path) || !QFileInfo(path).isFile() || !document.Load(path)) {
        return Outcome::Failure(Outcome::Problem::Unreadable, Messages::CannotRead(path)).ForFile(path);
    }
    return CheckLoadedPreset(document, QFileInfo(path).size(), path);
}

Outcome PresetRecord::CheckPresetBytes(const QString& name, const QByteArray& bytes) {
    const XmpToolkit::Quiet quiet;
    XMPMetaFile document;
    // As for a file, but the size checked is the number of bytes given.
    if (!FileKinds::IsPreset(name) || !document.LoadPresetBytes(bytes)) {
        return Outcome::Failure(Outcome::Problem::Unreadable, Messages::CannotRead(name)).ForFile(name);
    }
    return CheckLoadedPreset(document, bytes.size(), name);
}

Outcome PresetRecord::CheckLoadedPreset(XMPMetaFile& document, qint64 size, const QString& file) {
    // An oversized file is refused before any of its fields is checked.
    if (size > kPresetSizeLimit) {
        return Outcome::Failure(Outcome::Problem::TooLarge, Messages::LoadTooLarge(size)).ForFile(file).WithSize(size);
    }
    // The checked fields take the file's own texts: a list cut on loading would pass where the
    // file itself does not.
    PresetRecord raw;
    QString value;
    QStringList items;
    EntryList entries;
    for (const FieldInfo& row : Rows()) {
        if (row.controlKind == kControlEditButton) {
            // Only kinds with a date member are read, since dates are all CheckBeforeSave looks at
            // in entries.
            if (HasDateMember(row) && document.GetStructEntries(row.memberIndexes, entries))
                raw.SetEntries(row.fieldId, entries);
            continue;
        }
        if (!(row.rules & (kRuleUsAsciiOnly | kRuleListField | kRuleXmpDate))) continue;
        if (IsListProperty(row.propertyIndex)) {
            // Its items as they are, as a save of the loaded preset writes them.
            if (!document.IsUsable() || !document.Wrapper().GetListItems(row.propertyIndex, items)) continue;
            value = ConvertLineBreaks(items.join(QStringLiteral(", ")));
            raw.SetText(row.fieldId, value);
            // The items are kept as loaded, so the check writes them just as a save of this preset
            // would.
            if (!SplitGivesItems(items, DropsRepeats(row.propertyIndex)))
                raw.loadedLists_.insert(row.fieldId, LoadedList{value, items});
        } else if (document.GetValue(row.propertyIndex, value)) {
            raw.SetText(row.fieldId, ConvertLineBreaks(value));
        }
    }
    // The same document is reset and refilled by the check, after all fields have been read from
    // it.
    return raw.ValidateBeforeSave(document);
}

Outcome PresetRecord::ValidateBeforeSave(XMPMetaFile& document) const {
    const Outcomes problems = CheckBeforeSave(document, true);
    // With stopAtFirst, at most one problem comes back; none means Ok.
    return problems.isEmpty() ? Outcome::Ok() : problems.first();
}

QString PresetRecord::ConvertLineBreaks(const QString& text) {
    // Most texts hold no line feed or only CR LF pairs: find that out with the vectorised search
    // and hand the text back shared, without a copy.
    qsizetype bare = -1;
    // Looks for the first LF without a CR before it.
    for (qsizetype lf = text.indexOf(u'\n'); lf >= 0; lf = text.indexOf(u'\n', lf + 1)) {
        if (lf == 0 || text.at(lf - 1) != u'\r') {
            bare = lf;
            break;
        }
    }
    // Without a bare LF, only a trailing CR is removed: "x\r" becomes "x", while "x\r\n" comes
    // back unchanged.
    if (bare < 0) return text.endsWith(u'\r') ? text.left(text.size() - 1) : text;

    QString converted;
    // The extra 16 is room for some added CRs; the string grows on its own if more are needed.
    converted.reserve(text.size() + 16);
    converted.append(QStringView(text).left(bare));
    const QChar* data = text.constData();
    for (qsizetype i = bare; i < text.size(); ++i) {
        // Each bare LF gets a CR before it. Example: "a\nb\r" becomes "a\r\nb" once the trailing
        // CR is chopped; a lone CR elsewhere stays.
        if (data[i] == u'\n' && (i == 0 || data[i - 1] != u'\r')) converted.append(u'\r');
        converted.append(data[i]);
    }
    if (converted.endsWith(u'\r')) converted.chop(1);
    return converted;
}

QString PresetRecord::ConvertMultiLineBreaks(const QString& text) {
    // Unicode line and paragraph separators first become LF, and then CR LF like any other LF.
    if (!text.contains(QChar::LineSeparator) && !text.contains(QChar::ParagraphSeparator))
        return ConvertLineBreaks(text);
    QString separated = text;
    separated.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
    return ConvertLineBreaks(separated);
}

QString PresetRecord::CountryCodeLoadRule(const QString& text) {
    // Example: "de" becomes "DE"; "d1", or a text over the country code's limit, becomes empty.
    if (text.size() > Catalogue::LengthLimitOf(FieldId::kCountryCode)) return QString();
    return TextRules::IsAsciiLetters(text) ? text.toUpper() : QString();
}

QString PresetRecord::CutListToLength(const QString& text, int limit) {
    if (limit <= 0 || text.size() <= limit) return text;
    // The last comma at or before the limit ends the last whole item that fits.
    const qsizetype comma = text.lastIndexOf(u',', limit);
    if (comma < 0) return QString();
    qsizetype keep = comma;
    while (keep > 0 && text.at(keep - 1).isSpace()) --keep;
    return text.left(keep);
}

void PresetRecord::NoteShortened(int fieldId, int memberId) {
    // Repeats are ignored; the order is that of the first note.
    const QPair<int, int> field{fieldId, memberId};
    if (!shortened_.contains(field)) shortened_.append(field);
}

void PresetRecord::NoteCommaItems(int fieldId, int memberId) {
    const QPair<int, int> field{fieldId, memberId};
    if (!commaItems_.contains(field)) commaItems_.append(field);
}

QStringList PresetRecord::ShortenedFields() const {
    return LabelsOf(shortened_);
}

QStringList PresetRecord::FieldsWithCommaItems() const {
    return LabelsOf(commaItems_);
}

QStringList PresetRecord::LabelsOf(const QVector<QPair<int, int>>& fields) const {
    QStringList labels;
    // Labels come in the order the fields were noted.
    for (const auto& [fieldId, memberId] : fields) labels.append(LabelOf(fieldId, memberId));
    return labels;
}

QString PresetRecord::CutToLength(const QString& text, int limit) {
    if (limit <= 0 || text.size() <= limit) return text;
    // Never keep half of a surrogate pair: on its own it turns into a replacement character in
    // the saved UTF-8.
    int keep = limit;
    // Example: with limit 5 and a high surrogate at index 4, four characters are kept.
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep);
}

bool PresetRecord::operator==(const PresetRecord& other) const {
    // Compares values only; notes and kept items do not count.
    return texts_ == other.texts_ && choices_ == other.choices_ && entries_ == other.entries_;
}

void PresetRecord::ApplyTo(XMPMetaWrapper& photo, ApplyMode mode) const {
    const XmpToolkit::Quiet quiet;
    const bool fill = mode == ApplyMode::Fill;
    // The supplemental categories go first and apart from the loop, because they share one list in
    // the photo.
    ApplySupplementalCategories(photo, fill);
    EntryList present;
    for (const FieldInfo& row : Rows()) {
        // The preset's own name says nothing about a photo.
        if (row.fieldId == FieldId::kPresetName || row.fieldId == FieldId::kSupplementalCategory1 ||
            row.fieldId == FieldId::kSupplementalCategory2 || row.fieldId == FieldId::kSupplementalCategory3)
            continue;
        switch (row.controlKind) {
            case kControlEditButton: {
                const auto it = entries_.constFind(row.fieldId);
                if (it == entries_.constEnd()) break;
                // In fill mode, a photo holding any entries of the kind keeps them all, and the
                // preset's entries are not used.
                if (fill && photo.GetStructEntries(row.memberIndexes, present)) break;
                // A kind is one value: the photo's entries give way to the preset's as a whole.
                photo.RemoveStructEntries(row.memberIndexes);
                if (loadedMembers_.isEmpty()) {
                    photo.SetStructEntries(it.value());
                } else {
                    photo.SetStructEntries(it.value(), [this](int index, const QString& text) {
                        return LoadedItemsOfMember(index, text);
                    });
                }
                break;
            }
            case kControlChoice: {
                const QString stored = Catalogue::StoredValueAt(*row.choices, ChoicePosition(row.fieldId));
                // Nothing happens without a stored value, or in fill mode when the photo already
                // holds one.
                if (stored.isEmpty() || !MakeRoom(photo, row.propertyIndex, fill)) break;
                photo.SetValue(row.propertyIndex, stored);
                break;
            }
            default: {
                const auto it = texts_.constFind(row.fieldId);
                if (it == texts_.constEnd() || it.value().isEmpty() || !MakeRoom(photo, row.propertyIndex, fill)) break;
                WriteText(photo, row.fieldId, row.propertyIndex, it.value());
                photo.AlignDefaultLanguage(row.propertyIndex);
                break;
            }
        }
    }
}

bool PresetRecord::MakeRoom(XMPMetaWrapper& photo, int propertyIndex, bool fill) {
    // False only in fill mode when the photo already has a non-empty value; otherwise the property
    // is made ready for a write.
    QString value;
    const bool readable = photo.GetValue(propertyIndex, value);
    if (fill && !value.isEmpty()) return false;
    // A language alternative that reads keeps its other languages; anything else is written anew,
    // since a list write adds to the items there and a property of another form refuses a write.
    const PropertyDescriptor* d = PropertyTable::Find(propertyIndex);
    if (!(readable && d && !d->isStructField && d->valueKind == kValueLangAlt)) photo.RemoveValue(propertyIndex);
    return true;
}

void PresetRecord::ApplySupplementalCategories(XMPMetaWrapper& photo, bool fill) const {
    const QString ours[] = {Text(FieldId::kSupplementalCategory1), Text(FieldId::kSupplementalCategory2),
                            Text(FieldId::kSupplementalCategory3)};
    // Nothing happens unless the preset holds at least one of the three.
    if (ours[0].isEmpty() && ours[1].isEmpty() && ours[2].isEmpty()) return;
    // The three are the first three items of one list; items past them are the photo's and stay.
    QStringList items = photo.ArrayTexts(SuppCat1Index());
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (ours[i].isEmpty()) continue;
        while (items.size() <= i) items.append(QString());
        if ((fill && !items.at(i).isEmpty()) || items.at(i) == ours[i]) continue;
        items[i] = ours[i];
        changed = true;
    }
    // The list is written only when an item changed, so a photo that already matches is left
    // untouched.
    if (changed) photo.SetArrayTexts(SuppCat1Index(), items);
}
