#include "xmp/XMPMetaWrapper.h"

#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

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

}  // namespace

// Every toolkit call takes a complete path; composing them in buffers that live as long as the
// wrapper keeps the hundreds of calls of one preset free of allocations on our side.
struct XmpScratch {
    std::string path;
    std::string piece;
    QByteArray joined;

    // "/p:F" per property index of a structure field, p the prefix the toolkit registered for the
    // field's namespace; looked up once per wrapper instead of once per item.
    struct Suffix {
        bool composed = false;
        bool ok = false;
        QByteArray text;
    };
    std::vector<Suffix> suffixes = std::vector<Suffix>(kHighestPropertyIndex + 1);

    // What the writes know about the top-level properties of an object that started empty: a
    // property nobody wrote is missing, and an array only our appends built holds `count` items.
    // Knowing it saves an existence probe per list, item and supplemental category, each a full
    // path expansion in the toolkit. Unknown (count -1, or `known` false) means ask the toolkit.
    struct Written {
        QByteArrayView schema;
        QByteArrayView name;
        int count;
    };
    bool known = true;
    std::vector<Written> written;

    const QByteArray* FieldSuffix(int propertyIndex, const PropertyDescriptor& d) {
        Suffix& suffix = suffixes[static_cast<size_t>(propertyIndex)];
        if (!suffix.composed) {
            suffix.ok = XmpToolkit::ComposeStructFieldPath(QByteArray(), d.fieldSchema, d.fieldName, suffix.text);
            suffix.composed = true;
        }
        return suffix.ok ? &suffix.text : nullptr;
    }

    Written* Find(QByteArrayView schema, QByteArrayView name) {
        for (Written& w : written)
            if (w.name == name && w.schema == schema) return &w;
        return nullptr;
    }

    // Items of top-level array `name`, or -1 when only the toolkit can tell.
    int KnownItemCount(QByteArrayView schema, QByteArrayView name) {
        if (!known) return -1;
        const Written* w = Find(schema, name);
        return w ? w->count : 0;
    }

    // `appended` items were added to array `name`; -1: `name` was written in another form.
    void NoteWrite(QByteArrayView schema, QByteArrayView name, int appended) {
        if (!known) return;
        Written* w = Find(schema, name);
        if (!w) {
            written.push_back({schema, name, 0});
            w = &written.back();
        }
        w->count = (appended < 0 || w->count < 0) ? -1 : w->count + appended;
    }

    void Forget() {
        known = false;
        written.clear();
    }
};

namespace {

using Scratch = XmpScratch;

void AppendIndex(std::string& path, int index) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    path += '[';
    path.append(digits, end);
    path += ']';
}

// Texts reach the toolkit as UTF-8. A surrogate without its pair becomes U+FFFD, as Windows' UTF-8
// conversion writes it; Qt's conversion would write "?", which reads back as a real question mark.
QByteArray ToolkitText(const QString& text) {
    if (text.isValidUtf16()) return text.toUtf8();
    QString repaired = text;
    QChar* c = repaired.data();
    const QChar* end = c + repaired.size();
    for (; c != end; ++c) {
        if (c->isHighSurrogate() && c + 1 != end && (c + 1)->isLowSurrogate()) {
            ++c;
        } else if (c->isSurrogate()) {
            *c = QChar::ReplacementCharacter;
        }
    }
    return repaired.toUtf8();
}

QByteArrayView TopLevelName(const PropertyDescriptor& d) {
    if (d.isStructField) return d.arrayName;
    const qsizetype slash = d.path.indexOf('/');
    return slash < 0 ? QByteArrayView(d.path) : QByteArrayView(d.path).first(slash);
}

bool PeekSimple(const XmpMeta& meta, const char* schema, const char* path, QByteArrayView& value) {
    uint32_t options = 0;
    return meta.PeekProperty(schema, path, value, options) && !(options & kCompositeMask);
}

// Reads below skip the toolkit's existence probes wherever the read itself fails in exactly the same
// cases (missing, or not the expected kind of node): every toolkit call expands and walks the path
// again, and a full preset makes hundreds of them.

// Items 1..n of the list at `s.path` joined with ", ". Items are numbered without gaps, so the first
// missing one ends the list. An item that is not plain text makes the whole property unreadable
// rather than half read.
bool ReadItems(const XmpMeta& meta, Scratch& s, const char* schema, bool allItems, QByteArrayView& value) {
    const size_t base = s.path.size();
    s.joined.resize(0);
    int read = 0;
    for (int item = 1;; ++item) {
        s.path.resize(base);
        AppendIndex(s.path, item);
        QByteArrayView text;
        uint32_t options = 0;
        if (!meta.PeekProperty(schema, s.path.c_str(), text, options)) break;
        if (options & kCompositeMask) return false;
        if (!allItems) {
            value = text;
            return true;
        }
        if (read > 0) s.joined += kListSeparator;
        s.joined += text;
        ++read;
    }
    if (read == 0) return false;
    value = s.joined;
    return true;
}

// Field F of item `item` of the array of structures named by the descriptor (or of the structure
// itself, when a file holds a single structure where we write an array). `itemExists` is the
// caller's answer to whether A[item] exists, when it already knows it.
// The path of that field, in `s.path`; false when it cannot be composed.
bool StructFieldPath(const XmpMeta& meta, Scratch& s, int propertyIndex, const PropertyDescriptor& d, int item,
                     const bool* itemExists = nullptr) {
    const char* schema = d.schema.constData();
    std::string& path = s.path;
    path.assign(d.arrayName.constData(), static_cast<size_t>(d.arrayName.size()));
    if (d.isArray) {
        AppendIndex(path, item);
        if (!(itemExists ? *itemExists : meta.HasProperty(schema, path.c_str())))
            path.resize(static_cast<size_t>(d.arrayName.size()));
    }
    const QByteArray* suffix = s.FieldSuffix(propertyIndex, d);
    if (!suffix) return false;
    path.append(suffix->constData(), static_cast<size_t>(suffix->size()));
    return true;
}

bool ReadStructField(const XmpMeta& meta, Scratch& s, int propertyIndex, const PropertyDescriptor& d, int item,
                     QByteArrayView& value, const bool* itemExists = nullptr) {
    const char* schema = d.schema.constData();
    std::string& path = s.path;
    if (!StructFieldPath(meta, s, propertyIndex, d, item, itemExists)) return false;

    if (d.innerForm == 0) return PeekSimple(meta, schema, path.c_str(), value);
    // "x-default", else the first item; an empty alternative or another kind of node gives false.
    if (d.valueKind == kValueLangAlt)
        return meta.PeekLocalizedText(schema, path.c_str(), "x-default", "x-default", value);
    return ReadItems(meta, s, schema, d.innerIsList, value);
}

bool ReadValue(const XmpMeta& meta, Scratch& s, int propertyIndex, const PropertyDescriptor& d, QByteArrayView& value) {
    const char* schema = d.schema.constData();
    if (d.isStructField) return ReadStructField(meta, s, propertyIndex, d, d.itemIndex, value);
    if (d.isArray) {
        s.path.assign(d.path.constData(), static_cast<size_t>(d.path.size()));
        if (!d.singleItem) return ReadItems(meta, s, schema, true, value);
        AppendIndex(s.path, d.itemIndex);
        return PeekSimple(meta, schema, s.path.c_str(), value);
    }
    if (d.valueKind == kValueSimple) return PeekSimple(meta, schema, d.path.constData(), value);
    // The toolkit picks "en-US", else another "en" item, else "x-default", else the first item.
    return meta.PeekLocalizedText(schema, d.path.constData(), "en", "en-US", value);
}

bool IsSpace(char c) {
    return c == ' ';
}
bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

template <typename Pred>
QByteArrayView Trimmed(QByteArrayView piece, Pred isBlank) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece[begin])) ++begin;
    while (end > begin && isBlank(piece[end - 1])) --end;
    return piece.sliced(begin, end - begin);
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

// Calls `take` with the pieces between commas, left to right. A trailing comma closes the last
// piece without opening another, so "A," gives one piece and "" gives none.
template <typename Take>
void ForEachPiece(QByteArrayView text, Take take) {
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype comma = text.indexOf(',', pos);
        if (comma < 0) comma = text.size();
        take(text.sliced(pos, comma - pos));
        pos = comma + 1;
    }
}

// The toolkit wants terminated strings; a piece is a view into a longer text.
const char* Terminated(std::string& buffer, QByteArrayView piece) {
    buffer.assign(piece.data(), static_cast<size_t>(piece.size()));
    return buffer.c_str();
}

void WriteList(XmpMeta& meta, Scratch& s, const PropertyDescriptor& d, const QByteArray& text) {
    const char* schema = d.schema.constData();
    QList<QByteArray> existing;
    if (s.KnownItemCount(d.schema, d.path) != 0) existing = meta.ArrayItemValues(schema, d.path);
    const QByteArray normalised = NormaliseListText(text);
    std::vector<QByteArrayView> added;
    ForEachPiece(normalised, [&](QByteArrayView raw) {
        const QByteArrayView piece = Trimmed(raw, IsSpace);
        if (piece.isEmpty() || existing.contains(piece)) return;
        for (QByteArrayView earlier : added)
            if (earlier == piece) return;
        meta.AppendArrayItem(schema, d.path.constData(), d.arrayForm, Terminated(s.piece, piece));
        s.NoteWrite(d.schema, d.path, 1);
        added.push_back(piece);
    });
}

// `itemExists`: the caller knows that A[item] exists already (it wrote an earlier field of it).
// `asItems`: the items a list member is written as, in place of the pieces of `value`.
void WriteStructField(XmpMeta& meta, Scratch& s, int propertyIndex, const PropertyDescriptor& d, int item,
                      const QByteArray& value, bool itemExists = false, const QStringList* asItems = nullptr) {
    const char* schema = d.schema.constData();
    std::string& path = s.path;
    path.assign(d.arrayName.constData(), static_cast<size_t>(d.arrayName.size()));
    AppendIndex(path, item);
    const QByteArray* suffix = s.FieldSuffix(propertyIndex, d);
    if (!suffix) throw XmpError("XMP toolkit cannot compose the field path " + d.path.toStdString());
    // The item is created before or with its first field, so item m exists exactly when entry m wrote
    // something. Setting a plain field of the item just past the last one makes the toolkit append that item as
    // a structure in the same call: one path expansion instead of two. The first item is appended
    // on its own, as that also creates the array in its form.
    if (!itemExists) {
        const int known = s.KnownItemCount(d.schema, d.arrayName);
        if (known >= 0 ? item > known : !meta.HasProperty(schema, path.c_str())) {
            if (d.innerForm != 0 || known <= 0 || item != known + 1)
                meta.AppendArrayItem(schema, d.arrayName.constData(), d.arrayForm, nullptr, kValueIsStruct);
            s.NoteWrite(d.schema, d.arrayName, 1);
        }
    }

    path.append(suffix->constData(), static_cast<size_t>(suffix->size()));

    if (d.innerForm == 0) {
        meta.SetProperty(schema, path.c_str(), value.constData());
    } else if (d.innerForm == kArrayAlt) {
        meta.SetLocalizedText(schema, path.c_str(), "x-default", "x-default", value.constData());
    } else if (asItems) {
        for (const QString& text : *asItems)
            meta.AppendArrayItem(schema, path.c_str(), d.innerForm, ToolkitText(text).constData());
    } else {
        // Members keep every piece, empty ones included, so positions within the list survive.
        ForEachPiece(value, [&](QByteArrayView raw) {
            meta.AppendArrayItem(schema, path.c_str(), d.innerForm, Terminated(s.piece, Trimmed(raw, IsSpaceOrTab)));
        });
    }
}

const PropertyDescriptor* DescriptorOf(int propertyIndex) {
    if (propertyIndex > kHighestPropertyIndex) return nullptr;
    return PropertyTable::Find(propertyIndex);
}

// One member of a structure kind being read: its index, descriptor and "/p:F" (null when the
// field's namespace is unknown to the toolkit, so no node can carry the name).
struct StructMember {
    int index;
    const PropertyDescriptor* d;
    const QByteArray* suffix;
};

// Stores a member's text in item `item` (0-based) of `entries`; entries hold non-empty texts only.
void StoreMember(std::vector<StructuredEntry>& entries, int item, int index, QByteArrayView utf8) {
    if (utf8.isEmpty()) return;
    if (entries.size() <= static_cast<size_t>(item)) entries.resize(static_cast<size_t>(item) + 1);
    entries[static_cast<size_t>(item)].emplace(index, QString::fromUtf8(utf8));
}

// Reads the array of structures that `array` names with one walk over its nodes: every item, every
// field of an item and every item of a list field is visited once, and fields that no member names
// are passed over whole. The texts of the members in `members` whose array it is go to
// `entries[m - 1]` for item m. Each member reads exactly what reading its field path on its own
// gives (a plain text, the "x-default" text of a language alternative, or the items of a list
// joined with ", "). Answers the number of items; 0 when the property is missing or no array.
// With `items`, the items of each list member go to `(*items)[m - 1]` as well.
int ReadStructArray(const XmpMeta& meta, Scratch& s, const QVector<StructMember>& members,
                    const PropertyDescriptor& array, std::vector<StructuredEntry>& entries,
                    std::vector<EntryItems>* items) {
    const char* schema = array.schema.constData();
    XmpWalk walk(meta, schema, array.arrayName.constData());
    if (!walk.Next() || !(walk.Options() & XMP_PROP_VALUE_IS_ARRAY)) return 0;
    const qsizetype rootLength = walk.Path().size();
    // The members this array holds, looked for by their "/p:F" at every field.
    QVarLengthArray<const StructMember*, 20> own;
    for (const StructMember& member : members)
        if (member.suffix && member.d->schema == array.schema && member.d->arrayName == array.arrayName)
            own.append(&member);

    int item = 0;                        // 1-based number of the item being read
    const StructMember* list = nullptr;  // the list member whose items follow
    qsizetype listPathLength = 0;        // length of that member's field path
    int listItems = 0;                   // its items read so far
    bool listBroken = false;             // an item of it is not plain text: it has no value
    QStringList listTexts;               // its items, when `items` asks for them
    const auto finishList = [&] {
        if (list && !listBroken && listItems > 0) {
            StoreMember(entries, item - 1, list->index, s.joined);
            if (items && list->d->innerIsList && !s.joined.isEmpty()) {
                if (items->size() < static_cast<size_t>(item)) items->resize(static_cast<size_t>(item));
                (*items)[static_cast<size_t>(item) - 1][list->index] = listTexts;
            }
        }
        list = nullptr;
    };

    while (walk.Next()) {
        const QByteArrayView path = walk.Path();
        const uint32_t options = walk.Options();
        // After the array's own path: "[m]" for an item, "[m]/p:F" for a field of it, "[m]/p:F[j]"
        // for an item of a field that is an array.
        const QByteArrayView rest = path.sliced(rootLength);
        const qsizetype close = rest.indexOf(']');
        if (rest.isEmpty() || rest[0] != '[' || close < 0) {
            walk.SkipSubtree();
            continue;
        }
        if (close + 1 == rest.size()) {
            finishList();
            ++item;
            // Only a structure has fields; any other item gives an empty entry.
            if (!(options & XMP_PROP_VALUE_IS_STRUCT)) walk.SkipSubtree();
            continue;
        }
        const QByteArrayView field = rest.sliced(close + 1);  // "/p:F" or "/p:F[j]"...
        if (field.contains('[')) {
            // An item of the list member being read; anything deeper was passed over with its item.
            walk.SkipSubtree();
            if (!list || path.size() <= listPathLength || path[listPathLength] != '[') continue;
            if (listBroken || (listItems > 0 && !list->d->innerIsList)) continue;
            if (options & kCompositeMask) {
                listBroken = true;
                continue;
            }
            if (listItems > 0) s.joined += kListSeparator;
            s.joined += walk.Value();
            if (items) listTexts.append(QString::fromUtf8(walk.Value()));
            ++listItems;
            continue;
        }
        finishList();
        const StructMember* member = nullptr;
        for (const StructMember* candidate : own)
            if (QByteArrayView(*candidate->suffix) == field) {
                member = candidate;
                break;
            }
        if (!member) {
            walk.SkipSubtree();
            continue;
        }
        const PropertyDescriptor& d = *member->d;
        if (d.innerForm == 0) {
            walk.SkipSubtree();
            if (!(options & kCompositeMask)) StoreMember(entries, item - 1, member->index, walk.Value());
        } else if (d.valueKind == kValueLangAlt) {
            // The toolkit's own choice of language; it reads the field node where the walk stands.
            walk.SkipSubtree();
            QByteArrayView text;
            s.path.assign(path.data(), static_cast<size_t>(path.size()));
            if (meta.PeekLocalizedText(schema, s.path.c_str(), "x-default", "x-default", text))
                StoreMember(entries, item - 1, member->index, text);
        } else if (options & XMP_PROP_VALUE_IS_ARRAY) {
            list = member;
            listPathLength = path.size();
            listItems = 0;
            listBroken = false;
            s.joined.resize(0);
            listTexts.clear();
        } else {
            walk.SkipSubtree();  // a list member stored in another form has no value
        }
    }
    finishList();
    return item;
}

}  // namespace

XMPMetaWrapper::XMPMetaWrapper()
    : session_(std::make_unique<XmpToolkit::Session>()), scratch_(std::make_unique<XmpScratch>()) {
    XmpToolkit::RegisterNamespace(PropertyTable::PhotoMechanicNamespace().constData(), "photomechanic");
    XmpToolkit::RegisterNamespace(PropertyTable::PrivateNamespace().constData(), "quvoiptc");
    PropertyTable::All();
    meta_ = std::make_unique<XmpMeta>();
}

XMPMetaWrapper::~XMPMetaWrapper() = default;

XmpMeta& XMPMetaWrapper::Meta() {
    // The caller may change the object in any way; from now on only the toolkit knows what it holds.
    scratch_->Forget();
    return *meta_;
}

bool XMPMetaWrapper::GetValue(int propertyIndex, QString& value) const {
    value.clear();
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d) return false;
    QByteArrayView utf8;
    if (!ReadValue(*meta_, *scratch_, propertyIndex, *d, utf8)) return false;
    value = QString::fromUtf8(utf8);
    return true;
}

void XMPMetaWrapper::SetValue(int propertyIndex, const QString& value) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d) return;
    const QByteArray utf8 = ToolkitText(value);
    const char* schema = d->schema.constData();
    XmpScratch& s = *scratch_;
    try {
        if (d->isStructField) {
            WriteStructField(*meta_, s, propertyIndex, *d, d->itemIndex, utf8);
        } else if (d->isArray && d->singleItem) {
            const int known = s.KnownItemCount(d->schema, d->path);
            const bool exists =
                known >= 0 ? d->itemIndex <= known : meta_->DoesArrayItemExist(schema, d->path, d->itemIndex);
            if (exists) {
                meta_->SetArrayItem(schema, d->path.constData(), d->itemIndex, utf8.constData());
            } else {
                meta_->AppendArrayItem(schema, d->path.constData(), kArrayBag, utf8.constData());
                s.NoteWrite(d->schema, d->path, 1);
            }
        } else if (d->isArray) {
            WriteList(*meta_, s, *d, utf8);
        } else {
            if (d->valueKind == kValueSimple)
                meta_->SetProperty(schema, d->path.constData(), utf8.constData());
            else  // the toolkit keeps the "x-default" item in step with "en-US"
                meta_->SetLocalizedText(schema, d->path.constData(), "en", "en-US", utf8.constData());
            s.NoteWrite(d->schema, TopLevelName(*d), -1);
        }
    } catch (...) {
        // A failed call may have left part of its work behind.
        s.Forget();
        throw;
    }
}

namespace {

// A list field: a top-level array of texts, or a structure field that holds one.
bool IsList(const PropertyDescriptor* d) {
    return d && (d->isStructField ? d->innerIsList : d->isArray && !d->singleItem);
}

}  // namespace

bool XMPMetaWrapper::GetListItems(int propertyIndex, QStringList& items) const {
    items.clear();
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!IsList(d)) return false;
    XmpScratch& s = *scratch_;
    if (d->isStructField) {
        if (!StructFieldPath(*meta_, s, propertyIndex, *d, d->itemIndex)) return false;
    } else {
        s.path.assign(d->path.constData(), static_cast<size_t>(d->path.size()));
    }
    const size_t base = s.path.size();
    // As ReadItems: the first missing item ends the list, an item that is not text voids it.
    for (int item = 1;; ++item) {
        s.path.resize(base);
        AppendIndex(s.path, item);
        QByteArrayView text;
        uint32_t options = 0;
        if (!meta_->PeekProperty(d->schema.constData(), s.path.c_str(), text, options)) break;
        if (options & kCompositeMask) {
            items.clear();
            return false;
        }
        items.append(QString::fromUtf8(text));
    }
    return !items.isEmpty();
}

void XMPMetaWrapper::SetListItems(int propertyIndex, const QStringList& items) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!IsList(d)) return;
    XmpScratch& s = *scratch_;
    try {
        if (d->isStructField) {
            WriteStructField(*meta_, s, propertyIndex, *d, d->itemIndex, QByteArray(), false, &items);
            return;
        }
        for (const QString& item : items) {
            meta_->AppendArrayItem(d->schema.constData(), d->path.constData(), d->arrayForm,
                                   ToolkitText(item).constData());
            s.NoteWrite(d->schema, d->path, 1);
        }
    } catch (...) {
        s.Forget();
        throw;
    }
}

bool XMPMetaWrapper::GetStructEntries(const QVector<int>& memberIndexes, EntryList& list,
                                      QVector<EntryItems>* items) const {
    QVector<StructMember> members;
    for (int index : memberIndexes) {
        const PropertyDescriptor* d = DescriptorOf(index);
        if (d && d->isStructField) members.append({index, d, nullptr});
    }
    if (members.isEmpty()) return false;
    XmpScratch& s = *scratch_;
    for (StructMember& member : members) member.suffix = s.FieldSuffix(member.index, *member.d);

    // Members of one kind share their array; should they name more than one, the entries take item
    // m of each, and the list ends where the shortest array does.
    std::vector<StructuredEntry> entries;
    std::vector<EntryItems> entryItems;
    int itemCount = -1;
    for (int i = 0; i < members.size(); ++i) {
        const PropertyDescriptor& d = *members[i].d;
        bool walked = false;
        for (int j = 0; j < i && !walked; ++j)
            walked = members[j].d->schema == d.schema && members[j].d->arrayName == d.arrayName;
        if (walked) continue;
        const int count = ReadStructArray(*meta_, s, members, d, entries, items ? &entryItems : nullptr);
        itemCount = itemCount < 0 ? count : std::min(itemCount, count);
    }

    EntryList result;
    QVector<EntryItems> resultItems;
    const int read = std::min(itemCount, static_cast<int>(entries.size()));  // items beyond hold no text
    for (int item = 0; item < read; ++item) {
        const size_t at = static_cast<size_t>(item);
        if (entries[at].empty()) continue;
        result.append(std::move(entries[at]));
        if (items) resultItems.append(at < entryItems.size() ? std::move(entryItems[at]) : EntryItems());
    }
    if (result.isEmpty()) return false;
    list = std::move(result);
    if (items) *items = std::move(resultItems);
    return true;
}

void XMPMetaWrapper::SetStructEntries(const EntryList& list, const ItemsOf& itemsOf) {
    XmpScratch& s = *scratch_;
    try {
        int item = 0;
        for (const StructuredEntry& entry : list) {
            // The entry is ordered by ascending property index, the order the fields are written in.
            const bool anyField = std::any_of(entry.begin(), entry.end(), [](const auto& field) {
                const PropertyDescriptor* d = DescriptorOf(field.first);
                return d && d->isStructField;
            });
            if (!anyField) continue;
            ++item;
            const PropertyDescriptor* previous = nullptr;
            for (const auto& [index, text] : entry) {
                const PropertyDescriptor* d = DescriptorOf(index);
                if (!d || !d->isStructField) continue;
                const bool sameItem = previous && previous->schema == d->schema && previous->arrayName == d->arrayName;
                const QStringList* asItems = itemsOf && d->innerIsList ? itemsOf(index, text) : nullptr;
                WriteStructField(*meta_, s, index, *d, item, ToolkitText(text), sameItem, asItems);
                previous = d;
            }
        }
    } catch (...) {
        s.Forget();
        throw;
    }
}

bool XMPMetaWrapper::ParseFrom(const char* bytes, size_t size) {
    try {
        XmpMeta parsed;
        if (!parsed.ParseFromBuffer(bytes, size)) return false;
        meta_->Swap(parsed);
        scratch_->Forget();
        return true;
    } catch (const XmpError&) {
        return false;
    }
}

bool XMPMetaWrapper::Serialize(QByteArray& out) const {
    return meta_->SerializeToBuffer(out, kSerializeOptions, 0, "", "", 0);
}

void XMPMetaWrapper::RemoveValue(int propertyIndex) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d) return;
    XmpScratch& s = *scratch_;
    s.Forget();
    if (d->singleItem) {
        meta_->DeleteProperty(d->schema.constData(), d->path.constData());
    } else if (d->isStructField) {
        if (!StructFieldPath(*meta_, s, propertyIndex, *d, d->itemIndex)) return;
        meta_->DeleteProperty(d->schema.constData(), s.path.c_str());
    } else {
        meta_->DeleteProperty(d->schema.constData(), d->path.constData());
    }
}

void XMPMetaWrapper::RemoveStructEntries(const QVector<int>& memberIndexes) {
    scratch_->Forget();
    for (int index : memberIndexes) {
        const PropertyDescriptor* d = DescriptorOf(index);
        if (d && d->isStructField) meta_->DeleteProperty(d->schema.constData(), d->arrayName.constData());
    }
}

void XMPMetaWrapper::AlignDefaultLanguage(int propertyIndex) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d || d->isStructField || d->valueKind != kValueLangAlt) return;
    QByteArrayView read;
    if (!ReadValue(*meta_, *scratch_, propertyIndex, *d, read)) return;
    const QByteArray text = read.toByteArray();
    QByteArrayView current;
    if (meta_->PeekLocalizedText(d->schema.constData(), d->path.constData(), "x-default", "x-default", current) &&
        current == text)
        return;
    try {
        meta_->SetLocalizedText(d->schema.constData(), d->path.constData(), "x-default", "x-default", text.constData());
    } catch (...) {
        scratch_->Forget();
        throw;
    }
}

QStringList XMPMetaWrapper::ArrayTexts(int propertyIndex) const {
    QStringList texts;
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d || !d->isArray || d->isStructField) return texts;
    for (const QByteArray& item : meta_->ArrayItemValues(d->schema.constData(), d->path))
        texts.append(QString::fromUtf8(item));
    return texts;
}

void XMPMetaWrapper::SetArrayTexts(int propertyIndex, const QStringList& items) {
    const PropertyDescriptor* d = DescriptorOf(propertyIndex);
    if (!d || !d->isArray || d->isStructField) return;
    scratch_->Forget();
    meta_->DeleteProperty(d->schema.constData(), d->path.constData());
    for (const QString& item : items)
        meta_->AppendArrayItem(d->schema.constData(), d->path.constData(), d->arrayForm, ToolkitText(item).constData());
}
