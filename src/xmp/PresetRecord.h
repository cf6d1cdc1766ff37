#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "base/Outcome.h"
#include "xmp/EntryList.h"
#include "xmp/XMPMetaFile.h"

// How a preset's values go onto a photo that has values of its own: Replace (every field the preset
// fills replaces the photo's value, a structure kind as a whole; fields the preset leaves empty
// stay as the photo has them) or Fill (only the fields empty in the photo take the preset's value).
enum class ApplyMode { Replace, Fill };

// The values of one preset as plain data: text per text field, the selected position per choice
// field (-1 = none) and the entry lists of the six structure kinds. It owns the file-level rules of
// filling and writing a preset so the form and captoria-cli share them.
//
// A list shows its items joined with ", " and is saved split at the commas of its text, which
// would turn an item such as "Washington, D.C." into two. So a load keeps the items of every list
// (and list member) beside the joined text, and a save writes them back exactly as loaded for as
// long as the field's text is still the one loaded; only a changed text is split.
class PresetRecord {
public:
    PresetRecord();

    QString Text(int fieldId) const;
    void SetText(int fieldId, const QString& text);

    int ChoicePosition(int fieldId) const;              // -1 when nothing is selected
    void SetChoicePosition(int fieldId, int position);  // -1 or 0 (the empty entry) clears the selection
    QString ChoiceValue(int fieldId) const;             // stored value of the selection, or empty

    const EntryList& Entries(int kindId) const;
    void SetEntries(int kindId, const EntryList& entries);

    // Every text empty, every choice without selection, every entry list empty.
    void Clear();
    bool IsEmpty() const;

    // Reads `path` through the document (which the caller has reset) and takes every catalogue
    // value from it: line-break conversion, cuts to the length limits, the country-code load rule,
    // choice positions. False when the document cannot read the file; the record is then unchanged.
    bool FillFromFile(XMPMetaFile& document, const QString& path);

    // The labels of the fields that the last FillFromFile cut to their limits, in catalogue order
    // ("Keywords", "Location Shown / City"); empty when everything fitted.
    QStringList ShortenedFields() const;

    // The labels of the list fields and list members whose loaded items hold a comma, in the same
    // form: an edit of their text saves it split at every comma.
    QStringList FieldsWithCommaItems() const;

    // Whether the property (a field's or a member's) is a list, saved item by item.
    static bool IsList(int propertyIndex);
    // The items of list field `fieldId` that a save writes whole: those a load read, or that
    // SetListItems gave, while the field's text is still the one they join into. Empty when the
    // text is to be split at its commas.
    QStringList ListItems(int fieldId) const;
    // Sets list field `fieldId` to `items`, each saved whole; the text shows them joined with ", ".
    void SetListItems(int fieldId, const QStringList& items);
    // The same for list member `propertyIndex` of a structure entry whose text is `text`.
    QStringList MemberItems(int propertyIndex, const QString& text) const;
    // Keeps `items` as the whole items of list member `propertyIndex` and gives the text they join
    // into, which the entry is to hold.
    QString KeepMemberItems(int propertyIndex, const QStringList& items);

    // Takes the loaded items of `loaded` (the record a load filled) as this record's own, so that a
    // record built afresh from the same values saves the lists as loaded. The values stay as they are.
    void KeepLoadedItems(const PresetRecord& loaded);

    // Resets the document, writes every value in catalogue order (supplemental categories keep
    // their positions) and saves to `path`: the document's result, SaveFailed as well when the
    // toolkit refuses a value or the path is empty.
    Outcome WriteToFile(XMPMetaFile& document, const QString& path) const;

    // Writes the values of this record into `photo`, the metadata of a photo, as `mode` says,
    // with the same forms a save gives them; every property outside the preset's fields stays as
    // it is. Throws XmpError when the toolkit refuses a value.
    void ApplyTo(XMPMetaWrapper& photo, ApplyMode mode) const;

    // How many properties of the file at `path` a save of this record would not write: what
    // another program keeps there that a preset has no field for. 0 when the file does not read.
    int PropertiesLostFrom(const QString& path) const;

    // The checks before saving, in catalogue order: the US-ASCII fields (NotUsAscii), the date
    // fields and date members (NotADate: only the XMP date forms), and list fields that still fit
    // their limit once joined (CutOff), each naming its field; SaveFailed when the toolkit refuses
    // a value or cannot start. Leaves the document holding the values it set.
    Outcome ValidateBeforeSave(XMPMetaFile& document) const;

    // The same checks, going on past a failing field when `stopAtFirst` is false (captoria-cli's
    // check reports every field). Empty when saving may go on.
    Outcomes CheckBeforeSave(XMPMetaFile& document, bool stopAtFirst) const;

    // The checks of Save on a preset file as it lies on disk, before loading cuts anything: the
    // first failure (TooLarge above 53,248 bytes, NotUsAscii, NotADate, CutOff); ok when it passes, and
    // Unreadable when the file does not read as a preset. The cart and the export use it, so that
    // no card gets a preset that the window would refuse to save.
    static Outcome CheckPresetFile(const QString& path);
    // The same checks on the bytes of a preset file named `name` that the caller has read itself,
    // so that the bytes checked are the bytes it goes on to use.
    static Outcome CheckPresetBytes(const QString& name, const QByteArray& bytes);

    // Loading rules, also used by the form.
    static QString ConvertLineBreaks(const QString& text);
    // A multi-line field's text: line and paragraph separators (U+2028, U+2029) are line breaks
    // there, as the multi-line field shows them, and every line break is carriage return + line feed.
    static QString ConvertMultiLineBreaks(const QString& text);
    static QString CountryCodeLoadRule(const QString& text);
    // `text` cut to `limit` UTF-16 code units (unchanged when it fits or limit <= 0); a surrogate
    // pair on the boundary is dropped whole.
    static QString CutToLength(const QString& text, int limit);
    // A list text (items joined with ", ") cut to the whole items that fit `limit`: never half an
    // item, and empty when not even the first fits.
    static QString CutListToLength(const QString& text, int limit);

    // Compares the values only, not the loaded items kept beside them.
    bool operator==(const PresetRecord& other) const;
    bool operator!=(const PresetRecord& other) const { return !(*this == other); }

private:
    // The checks of CheckPresetFile on a preset of `size` bytes that the document has read; `file`
    // names it in the messages.
    static Outcome CheckLoadedPreset(XMPMetaFile& document, qint64 size, const QString& file);

    // The items as loaded, for the text they were loaded as.
    struct LoadedList {
        QString text;
        QStringList items;
    };

    // Resets the document and writes every value into it; false when the toolkit refuses.
    bool FillDocument(XMPMetaFile& document) const;
    // Writes one text field: the loaded items while the text is the one loaded, else the text.
    void WriteText(XMPMetaFile& document, int fieldId, int propertyIndex, const QString& text) const;
    void WriteText(XMPMetaWrapper& meta, int fieldId, int propertyIndex, const QString& text) const;
    // Before a field is applied to a photo: false when it is to be left as the photo has it (Fill,
    // and the photo holds a value), else clears what the write is to replace.
    static bool MakeRoom(XMPMetaWrapper& photo, int propertyIndex, bool fill);
    void ApplySupplementalCategories(XMPMetaWrapper& photo, bool fill) const;
    const QStringList* LoadedItemsOfMember(int propertyIndex, const QString& text) const;
    static QString CutOnLoad(const QString& text, int limit, bool isList, bool& cut);
    // The first items whose joined text, converted by `convert`, fits `limit`; `items` keeps them.
    static QString CutItemsOnLoad(QStringList& items, int limit, QString (*convert)(const QString&), bool& cut);
    void NoteShortened(int fieldId, int memberId);
    void NoteCommaItems(int fieldId, int memberId);
    QStringList LabelsOf(const QVector<QPair<int, int>>& fields) const;

    QVector<QPair<int, int>> shortened_;   // (field or kind id, member id or 0) cut by the last load
    QVector<QPair<int, int>> commaItems_;  // the same for lists whose loaded items hold a comma
    QHash<int, LoadedList> loadedLists_;   // by field id
    // By member property index: the loaded items of each text that member was loaded as.
    QHash<int, QHash<QString, QStringList>> loadedMembers_;
    QHash<int, QString> texts_;
    QHash<int, int> choices_;
    QHash<int, EntryList> entries_;
};
