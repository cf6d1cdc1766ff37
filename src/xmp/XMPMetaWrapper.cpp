#include "xmp/XMPMetaWrapper.h"

#include "xmp/PropertyTable.h"
#include "xmp/XmpToolkit.h"

namespace {

// Structures and arrays have no value of their own; finding one where text is expected means the
// file stores the property in another form than ours.
constexpr uint32_t kCompositeMask = 0x1F00;

// Preset serialisation: no packet wrapper, compact RDF, no padding, the toolkit's default newline
// and indent, UTF-8.
constexpr uint32_t kSerializeOptions = 0x50;

const QByteArray kListSeparator = QByteArrayLiteral(", ");

bool GetSimpleProperty(const XmpMeta& meta, const char* schema, const QByteArray& path, QByteArray& value) {
    uint32_t options = 0;
    return meta.GetProperty(schema, path, value, &options) && !(options & kCompositeMask);
}

// Reads below skip the toolkit's existence probes wherever the read itself fails in exactly the same
// cases (missing, or not the expected kind of node): every toolkit call expands and walks the path
// again, and a full preset makes hundreds of them.

// Items 1..n of a list of texts joined with ", ". Items are numbered without gaps, so the first
// missing one ends the list. An item that is not plain text makes the whole property unreadable
// rather than half read.
bool ReadItems(const XmpMeta& meta, const char* schema, const QByteArray& path, bool allItems, QByteArray& value) {
    QByteArray joined;
    int read = 0;
    for (int item = 1;; ++item) {
        QByteArray text;
        uint32_t options = 0;
        if (!meta.GetArrayItem(schema, path, item, text, &options)) break;
        if (options & kCompositeMask) return false;
        if (read > 0) joined += kListSeparator;
        joined += text;
        ++read;
        if (!allItems) break;
    }
    if (read == 0) return false;
    value = joined;
    return true;
}

// Field F of item `item` of the array of structures named by the descriptor (or of the structure
// itself, when a file holds a single structure where we write an array). `itemExists` is the
// caller's answer to whether A[item] exists, when it already knows it.
bool ReadStructField(const XmpMeta& meta, const PropertyDescriptor& d, int item, QByteArray& value,
                     const bool* itemExists = nullptr) {
    const char* schema = d.schema.constData();
    QByteArray structPath = d.arrayName;
    if (d.isArray && (itemExists ? *itemExists : meta.DoesArrayItemExist(schema, d.arrayName, item)))
        structPath = XmpToolkit::ComposeArrayItemPath(d.arrayName, item);

    QByteArray fieldPath;
    if (!XmpToolkit::ComposeStructFieldPath(structPath, d.fieldSchema, d.fieldName, fieldPath)) return false;

    if (d.innerForm == 0) return GetSimpleProperty(meta, schema, fieldPath, value);
    // "x-default", else the first item; an empty alternative or another kind of node gives false.
    if (d.valueKind == kValueLangAlt) return meta.GetLocalizedText(schema, fieldPath, "x-default", "x-default", value);
    return ReadItems(meta, schema, fieldPath, d.innerIsList, value);
}

bool ReadValue(const XmpMeta& meta, const PropertyDescriptor& d, QByteArray& value) {
    const char* schema = d.schema.constData();
    if (d.isStructField) return ReadStructField(meta, d, d.itemIndex, value);
    if (d.isArray && d.singleItem) {
        uint32_t options = 0;
        return meta.GetArrayItem(schema, d.path, d.itemIndex, value, &options) && !(options & kCompositeMask);
    }
    if (d.isArray) return ReadItems(meta, schema, d.path, true, value);
    if (d.valueKind == kValueSimple) return GetSimpleProperty(meta, schema, d.path, value);
    // The toolkit picks "en-US", else another "en" item, else "x-default", else the first item.
    return meta.GetLocalizedText(schema, d.path, "en", "en-US", value);
}

bool IsSpace(char c) {
    return c == ' ';
}
bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

template <typename Pred>
QByteArray Trimmed(const QByteArray& piece, Pred isBlank) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece[begin])) ++begin;
    while (end > begin && isBlank(piece[end - 1])) --end;
    return piece.mid(begin, end - begin);
}

// Line breaks of a multi-line field separate items just as commas do. Works on bytes: only ASCII
// and the three bytes of U+2028 are touched, every other UTF-8 sequence passes whole.
QByteArray NormaliseListText(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            out += ',';
        } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0x80 && static_cast<unsigned char>(text[i + 2]) == 0xA8) {
            out += ',';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The pieces between commas, left to right. A trailing comma closes the last piece without
// opening another, so "A," gives one piece and "" gives none.
QList<QByteArray> SplitAtCommas(const QByteArray& text) {
    QList<QByteArray> pieces;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype comma = text.indexOf(',', pos);
        if (comma < 0) comma = text.size();
        pieces.append(text.mid(pos, comma - pos));
        pos = comma + 1;
    }
    return pieces;
}

void WriteList(XmpMeta& meta, const PropertyDescriptor& d, const QByteArray& text) {
    const char* schema = d.schema.constData();
    QList<QByteArray> items;
    const int existing = meta.CountArrayItems(schema, d.path);
    for (int item = 1; item <= existing; ++item) {
        QByteArray value;
        if (meta.GetArrayItem(schema, d.path, item, value)) items.append(value);
    }
    const QByteArray normalised = NormaliseListText(text);
    for (const QByteArray& raw : SplitAtCommas(normalised)) {
        const QByteArray piece = Trimmed(raw, IsSpace);
        if (piece.isEmpty() || items.contains(piece)) continue;
        meta.AppendArrayItem(schema, d.path, d.arrayForm, piece.constData());
        items.append(piece);
    }
}

// `itemExists`: the caller knows that A[item] exists already (it wrote an earlier field of it).
void WriteStructField(XmpMeta& meta, const PropertyDescriptor& d, int item, const QByteArray& value,
                      bool itemExists = false) {
    const char* schema = d.schema.constData();
    // The item is created before its first field, so item m exists exactly when entry m wrote something.
    if (!itemExists && !meta.DoesArrayItemExist(schema, d.arrayName, item))
        meta.AppendArrayItem(schema, d.arrayName, d.arrayForm, nullptr, kValueIsStruct);

    const QByteArray structPath = XmpToolkit::ComposeArrayItemPath(d.arrayName, item);
    QByteArray fieldPath;
    if (!XmpToolkit::ComposeStructFieldPath(structPath, d.fieldSchema, d.fieldName, fieldPath))
        throw XmpError("XMP toolkit cannot compose the field path " + d.path.toStdString());

    if (d.innerForm == 0) {
        meta.SetProperty(schema, fieldPath, value);
    } else if (d.innerForm == kArrayAlt) {
        meta.SetLocalizedText(schema, fieldPath, "x-default", "x-default", value);
    } else {
        // Members keep every piece, empty ones included, so positions within the list survive.
        for (const QByteArray& raw : SplitAtCommas(value))
            meta.AppendArrayItem(schema, fieldPath, d.innerForm, Trimmed(raw, IsSpaceOrTab).constData());
    }
}

const PropertyDescriptor* DescriptorOf(int propertyIndex) {
    if (propertyIndex > kHighestPropertyIndex) return nullptr;
    return PropertyTable::Find(propertyIndex);
}

}  // namespace

XMPMetaWrapper::XMPMetaWrapper() : session_(std::make_unique<XmpToolkit::Session>()) {
    XmpToolkit::RegisterNamespace(PropertyTable::PhotoMechanicNamespace().constData(), "photomechanic");
    XmpToolkit::RegisterNamespace(PropertyTable::PrivateNamespace().constData(), "quvoiptc");
    PropertyTable::All();
    meta_ = std::make_unique<XmpMeta>();
}

XMPMetaWrapper::~XMPMetaWrapper() = default;

bool XMPMetaWrapper::GetValue(int propertyIndex, QString& value) const {
    value.clear();
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d) return false;
    QByteArray utf8;
    if (!ReadValue(*meta_, *d, utf8)) return false;
    value = QString::fromUtf8(utf8);
    return true;
}

void XMPMetaWrapper::SetValue(int propertyIndex, const QString& value) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d) return;
    const QByteArray utf8 = value.toUtf8();
    const char* schema = d->schema.constData();
    if (d->isStructField) {
        WriteStructField(*meta_, *d, d->itemIndex, utf8);
    } else if (d->isArray && d->singleItem) {
        if (meta_->DoesArrayItemExist(schema, d->path, d->itemIndex))
            meta_->SetArrayItem(schema, d->path, d->itemIndex, utf8);
        else
            meta_->AppendArrayItem(schema, d->path, kArrayBag, utf8.constData());
    } else if (d->isArray) {
        WriteList(*meta_, *d, utf8);
    } else if (d->valueKind == kValueSimple) {
        meta_->SetProperty(schema, d->path, utf8);
    } else {
        // The toolkit keeps the "x-default" item in step with "en-US".
        meta_->SetLocalizedText(schema, d->path, "en", "en-US", utf8);
    }
}

bool XMPMetaWrapper::GetStructEntries(const QVector<int>& memberIndexes, EntryList& list) const {
    QVector<const PropertyDescriptor*> members;
    QVector<int> indexes;
    for (int index : memberIndexes) {
        const PropertyDescriptor* d = DescriptorOf(index);
        if (d && d->isStructField) {
            members.append(d);
            indexes.append(index);
        }
    }
    if (members.isEmpty()) return false;

    EntryList result;
    for (int item = 1;; ++item) {
        StructuredEntry entry;
        bool end = false;
        const PropertyDescriptor* probed = nullptr;  // members of one kind share their array: probe it once
        for (int i = 0; i < members.size(); ++i) {
            const PropertyDescriptor& d = *members[i];
            if (!probed || probed->schema != d.schema || probed->arrayName != d.arrayName) {
                if (!meta_->DoesArrayItemExist(d.schema.constData(), d.arrayName, item)) {
                    end = true;
                    break;
                }
                probed = &d;
            }
            QByteArray utf8;
            const bool exists = true;
            // Entries hold non-empty texts only; an empty field is the same as a missing one.
            if (ReadStructField(*meta_, d, item, utf8, &exists) && !utf8.isEmpty())
                entry[indexes[i]] = QString::fromUtf8(utf8);
        }
        if (end) break;
        if (!entry.empty()) result.append(entry);
    }
    if (result.isEmpty()) return false;
    list = result;
    return true;
}

void XMPMetaWrapper::SetStructEntries(const EntryList& list) {
    int item = 0;
    for (const StructuredEntry& entry : list) {
        std::map<int, QByteArray> fields;  // ascending property index, not display order
        for (const auto& [index, text] : entry) {
            const PropertyDescriptor* d = DescriptorOf(index);
            if (d && d->isStructField) fields.emplace(index, text.toUtf8());
        }
        if (fields.empty()) continue;
        ++item;
        const PropertyDescriptor* previous = nullptr;
        for (const auto& [index, utf8] : fields) {
            const PropertyDescriptor* d = DescriptorOf(index);
            const bool sameItem = previous && previous->schema == d->schema && previous->arrayName == d->arrayName;
            WriteStructField(*meta_, *d, item, utf8, sameItem);
            previous = d;
        }
    }
}

bool XMPMetaWrapper::ParseFrom(const char* bytes, size_t size) {
    try {
        XmpMeta parsed;
        if (!parsed.ParseFromBuffer(bytes, size)) return false;
        meta_->Swap(parsed);
        return true;
    } catch (const XmpError&) {
        return false;
    }
}

bool XMPMetaWrapper::Serialize(QByteArray& out) const {
    return meta_->SerializeToBuffer(out, kSerializeOptions, 0, "", "", 0);
}
