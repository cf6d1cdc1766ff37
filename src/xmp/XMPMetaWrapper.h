#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>

#include "xmp/EntryList.h"

class XmpMeta;      // RAII metadata object of the toolkit, private to xmp/
struct XmpScratch;  // buffers of one wrapper, private to its implementation
namespace XmpToolkit {
class Session;
}

// A failure reported by the XMP toolkit while writing (the toolkit's own exception).
class XmpError : public std::runtime_error {
public:
    explicit XmpError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// One XMP metadata object plus the mapping of property indexes onto it. Reads never throw: a
// property in an unexpected form counts as no value. Writes throw XmpError on a toolkit failure.
class XMPMetaWrapper {
public:
    XMPMetaWrapper();  // initialises the toolkit (counted) and registers the two extra namespaces
    ~XMPMetaWrapper();
    XMPMetaWrapper(const XMPMetaWrapper&) = delete;
    XMPMetaWrapper& operator=(const XMPMetaWrapper&) = delete;

    // Reads one form field; `value` is cleared first. False when there is no value or the index > 117.
    bool GetValue(int propertyIndex, QString& value) const;
    // Writes one form field. Indexes above 117 are ignored.
    void SetValue(int propertyIndex, const QString& value);

    // The items of a list field (an array of texts, at the top or in a structure) as the file holds them, where
    // GetValue joins them with ", ". False, `items` empty, when there is no value or the field is
    // no such list.
    bool GetListItems(int propertyIndex, QStringList& items) const;
    // Writes a list field item by item exactly as given, where SetValue splits a text at its commas.
    void SetListItems(int propertyIndex, const QStringList& items);

    // Reads every item of one structure kind; replaces `list` only when at least one entry was read.
    // With `items`, it is replaced as well: per entry of `list`, the items of its list members.
    bool GetStructEntries(const QVector<int>& memberIndexes, EntryList& list,
                          QVector<EntryItems>* items = nullptr) const;
    // What a list member should be written as, for its property index and text: the items to write
    // as they are, or null to split the text at its commas.
    using ItemsOf = std::function<const QStringList*(int propertyIndex, const QString& text)>;
    // Writes every entry of one structure kind; entries without any member are dropped.
    void SetStructEntries(const EntryList& list, const ItemsOf& itemsOf = {});

    // Clears one form field of an object that holds a photo's metadata, ahead of writing it anew:
    // the property at the field's path (for a field of an item of a structure, that field of the
    // item alone), or, for a supplemental category, the whole list the three share.
    void RemoveValue(int propertyIndex);
    // Clears every array of structures that the members of one structure kind live in.
    void RemoveStructEntries(const QVector<int>& memberIndexes);
    // A language alternative field: makes its "x-default" item hold the text GetValue reads, which a
    // write in "en-US" leaves as it was when the alternative holds other languages too. Readers
    // that ask for no language read "x-default".
    void AlignDefaultLanguage(int propertyIndex);
    // A plain list of texts (the supplemental categories): its items, in order, and the list written
    // anew with `items`, empty items included.
    QStringList ArrayTexts(int propertyIndex) const;
    void SetArrayTexts(int propertyIndex, const QStringList& items);

    // For XMPMetaFile: replace the metadata object with one parsed from `bytes` (false leaves it as it
    // was), serialise it with the preset settings, and give access to the object itself.
    bool ParseFrom(const char* bytes, size_t size);
    bool Serialize(QByteArray& out) const;
    XmpMeta& Meta();

private:
    std::unique_ptr<XmpToolkit::Session> session_;  // declared first: outlives meta_
    std::unique_ptr<XmpMeta> meta_;
    std::unique_ptr<XmpScratch> scratch_;  // buffers reused by every read and write, and what writes know
};
