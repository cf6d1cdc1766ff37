#include "xmp/XmpToolkit.h"

#include <dlfcn.h>
#include <exempi/xmperrors.h>

#include <ios>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "xmp/PacketRoot.h"
#include "xmp/ParseDepthGuard.h"
#include "xmp/XMPMetaWrapper.h"

namespace {

// exempi's functions, resolved from the library when the first Session starts rather than by the
// loader when the program starts: the window comes up without the toolkit, and only reading a preset
// or a photo brings it in. The library is opened with RTLD_GLOBAL so that ParseDepthGuard finds expat
// behind its own functions, as it does when the library is linked. Each function this file calls is
// one line here, and is called as Toolkit().name(...); one that is missing here does not link.
#define CAPTORIA_TOOLKIT_FUNCTIONS(F) \
    F(xmp_append_array_item)          \
    F(xmp_delete_property)            \
    F(xmp_files_close)                \
    F(xmp_files_free)                 \
    F(xmp_files_get_xmp)              \
    F(xmp_files_get_xmp_xmpstring)    \
    F(xmp_files_new)                  \
    F(xmp_files_open)                 \
    F(xmp_free)                       \
    F(xmp_get_error)                  \
    F(xmp_get_localized_text)         \
    F(xmp_get_property)               \
    F(xmp_has_property)               \
    F(xmp_init)                       \
    F(xmp_iterator_free)              \
    F(xmp_iterator_new)               \
    F(xmp_iterator_next)              \
    F(xmp_iterator_skip)              \
    F(xmp_namespace_prefix)           \
    F(xmp_new_empty)                  \
    F(xmp_parse)                      \
    F(xmp_prefix_namespace_uri)       \
    F(xmp_register_namespace)         \
    F(xmp_serialize_and_format)       \
    F(xmp_set_array_item)             \
    F(xmp_set_localized_text)         \
    F(xmp_set_property)               \
    F(xmp_string_cstr)                \
    F(xmp_string_free)                \
    F(xmp_string_len)                 \
    F(xmp_string_new)                 \
    F(xmp_terminate)

struct ToolkitFunctions {
#define CAPTORIA_TOOLKIT_POINTER(name) decltype(&::name) name = nullptr;
    CAPTORIA_TOOLKIT_FUNCTIONS(CAPTORIA_TOOLKIT_POINTER)
#undef CAPTORIA_TOOLKIT_POINTER
    // Empty when every function was found; otherwise what the loader said.
    std::string failure;
};

ToolkitFunctions ResolveToolkit() {
    ToolkitFunctions functions;
    // Never closed: the toolkit's objects and static data live until the process ends.
    void* library = ::dlopen(BuildSettings::kExempiLibrary, RTLD_LAZY | RTLD_GLOBAL);
    if (!library) {
        const char* error = ::dlerror();
        functions.failure = error ? error : BuildSettings::kExempiLibrary;
        return functions;
    }
#define CAPTORIA_TOOLKIT_RESOLVE(name)                                                    \
    functions.name = reinterpret_cast<decltype(functions.name)>(::dlsym(library, #name)); \
    if (!functions.name && functions.failure.empty()) functions.failure = #name;
    CAPTORIA_TOOLKIT_FUNCTIONS(CAPTORIA_TOOLKIT_RESOLVE)
#undef CAPTORIA_TOOLKIT_RESOLVE
    return functions;
}

const ToolkitFunctions& Toolkit() {
    static const ToolkitFunctions functions = ResolveToolkit();
    return functions;
}

std::mutex gSessionMutex;
int gSessionCount = 0;

// Registered prefixes by namespace URI ("Iptc4xmpExt:"), valid until the toolkit terminates and
// forgets its registry. Looking a prefix up in the toolkit costs more than the rest of a path.
std::mutex gPrefixMutex;
std::vector<std::pair<QByteArray, QByteArray>> gPrefixes;

void ForgetPrefixes() {
    std::lock_guard<std::mutex> lock(gPrefixMutex);
    gPrefixes.clear();
}

bool RegisteredPrefix(const QByteArray& uri, QByteArray& prefix) {
    std::lock_guard<std::mutex> lock(gPrefixMutex);
    for (const auto& [knownUri, knownPrefix] : gPrefixes)
        if (knownUri == uri) {
            prefix = knownPrefix;
            return true;
        }
    XmpString registered;
    if (!Toolkit().xmp_namespace_prefix(uri.constData(), registered.get())) return false;
    prefix = registered.bytes();
    if (!prefix.endsWith(':')) prefix += ':';
    gPrefixes.emplace_back(uri, prefix);
    return true;
}

[[noreturn]] void ThrowToolkitError(const char* operation, const char* path = nullptr) {
    const int code = Toolkit().xmp_get_error();
    std::string what = std::string("XMP toolkit error ") + std::to_string(code) + " in " + operation;
    if (path && *path) what += std::string(" (") + path + ")";
    throw XmpError(what, code);
}

// The toolkit writes the text of every error it reports with std::cerr ("XML parsing failure",
// "Top level typedNode not allowed"); its callers report failures in the product's own words. Only
// that text is held back: standard error itself stays open, so a sanitizer's report on a crash and
// whatever other code writes there meanwhile still reach the terminal.
thread_local int tQuiet = 0;

// Stands in front of std::cerr's own buffer and drops what a quiet thread writes.
class ToolkitTextFilter : public std::streambuf {
public:
    explicit ToolkitTextFilter(std::streambuf* next) : next_(next) {}

protected:
    int overflow(int c) override {
        if (tQuiet > 0 || traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return next_ ? next_->sputc(traits_type::to_char_type(c)) : traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (tQuiet > 0) return count;
        return next_ ? next_->sputn(text, count) : 0;
    }
    int sync() override { return tQuiet > 0 || !next_ ? 0 : next_->pubsync(); }

private:
    std::streambuf* next_;
};

// Put in place by the first Session, before the toolkit runs, and never taken out (nor destroyed):
// changing the stream's buffer under a writing thread would race, and the toolkit is the only code
// of the programs that writes to std::cerr. Not at start-up: <iostream> would set up the standard
// streams (and their locale) in every start of the window, which reads no preset for a while.
// std::cerr is therefore found by its symbol, once the streams exist.
void FilterToolkitText() {
    static const bool filtered = [] {
        static const std::ios_base::Init streams;
        auto* cerr = static_cast<std::ostream*>(::dlsym(RTLD_DEFAULT, "_ZSt4cerr"));
        if (cerr) cerr->rdbuf(new ToolkitTextFilter(cerr->rdbuf()));
        return cerr != nullptr;
    }();
    (void)filtered;
}

class QuietToolkit {
public:
    QuietToolkit() { Enter(); }
    ~QuietToolkit() { Leave(); }
    QuietToolkit(const QuietToolkit&) = delete;
    QuietToolkit& operator=(const QuietToolkit&) = delete;

    static void Enter() { ++tQuiet; }
    static void Leave() { --tQuiet; }
};

// A toolkit call that parses: quiet, and with its parsers bounded in depth.
struct ParsingCall {
    QuietToolkit quiet;
    ParseDepthGuard depth;
};

QByteArrayView ViewOf(XmpStringPtr text) {
    const char* data = Toolkit().xmp_string_cstr(text);
    return data ? QByteArrayView(data, static_cast<qsizetype>(Toolkit().xmp_string_len(text))) : QByteArrayView();
}

}  // namespace

namespace XmpToolkit {

Session::Session() {
    std::lock_guard<std::mutex> lock(gSessionMutex);
    if (gSessionCount == 0) {
        if (!Toolkit().failure.empty()) throw XmpError("XMP toolkit not loaded: " + Toolkit().failure);
        FilterToolkitText();
        ForgetPrefixes();
        if (!Toolkit().xmp_init()) ThrowToolkitError("xmp_init");
    }
    ++gSessionCount;
}

Session::~Session() {
    std::lock_guard<std::mutex> lock(gSessionMutex);
    if (--gSessionCount == 0) {
        Toolkit().xmp_terminate();
        ForgetPrefixes();
    }
}

void RegisterNamespace(const char* uri, const char* prefix) {
    // Every wrapper registers its namespaces; the toolkit keeps the first registration of a URI
    // anyway, so one per toolkit session does it.
    std::lock_guard<std::mutex> lock(gPrefixMutex);
    for (const auto& known : gPrefixes)
        if (known.first == uri) return;
    XmpString registered;
    if (!Toolkit().xmp_register_namespace(uri, prefix, registered.get()))
        ThrowToolkitError("xmp_register_namespace", uri);
    QByteArray registeredPrefix = registered.bytes();
    if (!registeredPrefix.endsWith(':')) registeredPrefix += ':';
    gPrefixes.emplace_back(QByteArray(uri), registeredPrefix);
}

QByteArray ComposeArrayItemPath(const QByteArray& arrayPath, int index) {
    QByteArray path;
    path.reserve(arrayPath.size() + 12);
    path.append(arrayPath).append('[').append(QByteArray::number(index)).append(']');
    return path;
}

bool ComposeStructFieldPath(const QByteArray& structPath, const QByteArray& fieldNamespace, const QByteArray& fieldName,
                            QByteArray& out) {
    if (fieldName.isEmpty() || fieldNamespace.isEmpty()) return false;
    // A file may have declared another prefix for the same URI; the toolkit resolves only the
    // registered one.
    QByteArray prefix;
    if (!RegisteredPrefix(fieldNamespace, prefix)) return false;
    out.clear();
    out.reserve(structPath.size() + 1 + prefix.size() + fieldName.size());
    out.append(structPath).append('/').append(prefix).append(fieldName);
    return true;
}

int LastError() {
    return Toolkit().xmp_get_error();
}

Quiet::Quiet() {
    QuietToolkit::Enter();
}

Quiet::~Quiet() {
    QuietToolkit::Leave();
}

}  // namespace XmpToolkit

// ---------------------------------------------------------------------------------------------------------------

XmpString::XmpString() : ptr_(Toolkit().xmp_string_new()) {}

XmpString::~XmpString() {
    if (ptr_) Toolkit().xmp_string_free(ptr_);
}

QByteArray XmpString::bytes() const {
    const char* text = Toolkit().xmp_string_cstr(ptr_);
    return text ? QByteArray(text, static_cast<qsizetype>(Toolkit().xmp_string_len(ptr_))) : QByteArray();
}

size_t XmpString::size() const {
    return Toolkit().xmp_string_len(ptr_);
}

// ---------------------------------------------------------------------------------------------------------------

XmpMeta::XmpMeta()
    : ptr_(Toolkit().xmp_new_empty()), buffer_(Toolkit().xmp_string_new()), lang_(Toolkit().xmp_string_new()) {
    if (!ptr_ || !buffer_ || !lang_) {
        if (ptr_) Toolkit().xmp_free(ptr_);
        if (buffer_) Toolkit().xmp_string_free(buffer_);
        if (lang_) Toolkit().xmp_string_free(lang_);
        ThrowToolkitError("xmp_new_empty");
    }
}

XmpMeta::~XmpMeta() {
    if (ptr_) Toolkit().xmp_free(ptr_);
    Toolkit().xmp_string_free(buffer_);
    Toolkit().xmp_string_free(lang_);
}

void XmpMeta::Swap(XmpMeta& other) noexcept {
    std::swap(ptr_, other.ptr_);
}

bool XmpMeta::DoesPropertyExist(const char* schema, const QByteArray& path) const {
    return Toolkit().xmp_has_property(ptr_, schema, path.constData());
}

bool XmpMeta::DoesArrayItemExist(const char* schema, const QByteArray& arrayPath, int index) const {
    return DoesPropertyExist(schema, XmpToolkit::ComposeArrayItemPath(arrayPath, index));
}

bool XmpMeta::DoesStructFieldExist(const char* schema, const QByteArray& structPath, const QByteArray& fieldNamespace,
                                   const QByteArray& fieldName) const {
    QByteArray fieldPath;
    return XmpToolkit::ComposeStructFieldPath(structPath, fieldNamespace, fieldName, fieldPath) &&
           DoesPropertyExist(schema, fieldPath);
}

bool XmpMeta::GetProperty(const char* schema, const QByteArray& path, QByteArray& value, uint32_t* options) const {
    XmpString text;
    uint32_t bits = 0;
    if (!Toolkit().xmp_get_property(ptr_, schema, path.constData(), text.get(), &bits)) return false;
    value = text.bytes();
    if (options) *options = bits;
    return true;
}

bool XmpMeta::GetArrayItem(const char* schema, const QByteArray& arrayPath, int index, QByteArray& value,
                           uint32_t* options) const {
    // xmp_get_array_item expands the array path twice (once to check it, once to read the item);
    // the composed item path reads the same node with one expansion.
    QByteArrayView text;
    uint32_t bits = 0;
    if (!PeekProperty(schema, XmpToolkit::ComposeArrayItemPath(arrayPath, index).constData(), text, bits)) return false;
    value = text.toByteArray();
    if (options) *options = bits;
    return true;
}

bool XmpMeta::GetLocalizedText(const char* schema, const QByteArray& path, const char* genericLang,
                               const char* specificLang, QByteArray& value) const {
    XmpString actualLang;
    XmpString text;
    if (!Toolkit().xmp_get_localized_text(ptr_, schema, path.constData(), genericLang, specificLang, actualLang.get(),
                                          text.get(), nullptr))
        return false;
    value = text.bytes();
    return true;
}

QList<QByteArray> XmpMeta::ArrayItemValues(const char* schema, const QByteArray& arrayPath) const {
    QList<QByteArray> values;
    XmpWalk walk(*this, schema, arrayPath.constData());
    if (!walk.Next() || !(walk.Options() & XMP_PROP_VALUE_IS_ARRAY)) return values;
    while (walk.Next()) {
        values.append(walk.Value().toByteArray());
        walk.SkipSubtree();
    }
    return values;
}

void XmpMeta::SetProperty(const char* schema, const QByteArray& path, const QByteArray& value, uint32_t options) {
    SetProperty(schema, path.constData(), value.constData(), options);
}

void XmpMeta::SetArrayItem(const char* schema, const QByteArray& arrayPath, int index, const QByteArray& value,
                           uint32_t options) {
    SetArrayItem(schema, arrayPath.constData(), index, value.constData(), options);
}

void XmpMeta::AppendArrayItem(const char* schema, const QByteArray& arrayPath, uint32_t arrayOptions, const char* value,
                              uint32_t options) {
    AppendArrayItem(schema, arrayPath.constData(), arrayOptions, value, options);
}

void XmpMeta::SetLocalizedText(const char* schema, const QByteArray& path, const char* genericLang,
                               const char* specificLang, const QByteArray& value, uint32_t options) {
    SetLocalizedText(schema, path.constData(), genericLang, specificLang, value.constData(), options);
}

bool XmpMeta::HasProperty(const char* schema, const char* path) const {
    return Toolkit().xmp_has_property(ptr_, schema, path);
}

bool XmpMeta::PeekProperty(const char* schema, const char* path, QByteArrayView& value, uint32_t& options) const {
    options = 0;
    if (!Toolkit().xmp_get_property(ptr_, schema, path, buffer_, &options)) return false;
    value = ViewOf(buffer_);
    return true;
}

bool XmpMeta::PeekLocalizedText(const char* schema, const char* path, const char* genericLang, const char* specificLang,
                                QByteArrayView& value) const {
    if (!Toolkit().xmp_get_localized_text(ptr_, schema, path, genericLang, specificLang, lang_, buffer_, nullptr))
        return false;
    value = ViewOf(buffer_);
    return true;
}

void XmpMeta::SetProperty(const char* schema, const char* path, const char* value, uint32_t options) {
    if (!Toolkit().xmp_set_property(ptr_, schema, path, value, options)) ThrowToolkitError("SetProperty", path);
}

void XmpMeta::SetArrayItem(const char* schema, const char* arrayPath, int index, const char* value, uint32_t options) {
    if (!Toolkit().xmp_set_array_item(ptr_, schema, arrayPath, index, value, options))
        ThrowToolkitError("SetArrayItem", arrayPath);
}

void XmpMeta::AppendArrayItem(const char* schema, const char* arrayPath, uint32_t arrayOptions, const char* value,
                              uint32_t options) {
    if (!Toolkit().xmp_append_array_item(ptr_, schema, arrayPath, arrayOptions, value, options))
        ThrowToolkitError("AppendArrayItem", arrayPath);
}

void XmpMeta::SetLocalizedText(const char* schema, const char* path, const char* genericLang, const char* specificLang,
                               const char* value, uint32_t options) {
    if (!Toolkit().xmp_set_localized_text(ptr_, schema, path, genericLang, specificLang, value, options))
        ThrowToolkitError("SetLocalizedText", path);
}

void XmpMeta::CopyFrom(const XmpMeta& other) {
    // xmp_copy shares the toolkit's object between both (a change to one shows in the other), so
    // the copy goes through the packet.
    QByteArray packet;
    XmpMeta copy;
    if (!other.SerializeToBuffer(packet, XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_OMITALLFORMATTING, 0, "", "", 0) ||
        !copy.ParseFromBuffer(packet.constData(), static_cast<size_t>(packet.size())))
        ThrowToolkitError("CopyFrom");
    Swap(copy);
}

bool XmpMeta::DeleteProperty(const char* schema, const char* path) {
    const QuietToolkit quiet;
    return Toolkit().xmp_delete_property(ptr_, schema, path);
}

void XmpMeta::RemoveProperties() {
    // An empty object is exactly what removing every property leaves behind.
    XmpMeta empty;
    Swap(empty);
}

namespace {

// One parse by the toolkit into `meta`. A refusal of the depth bound fails it whatever the
// toolkit makes of the stopped parser; so does a parse that no bound parser took part in, since the
// bound would not have held (the toolkit creates no parser for an empty buffer).
bool ParseBounded(XmpPtr meta, const char* bytes, size_t size) {
    const ParsingCall call;
    const bool parsed = Toolkit().xmp_parse(meta, bytes, size);
    if (call.depth.Refused() || (size > 0 && call.depth.BoundParsers() == 0)) return false;
    return parsed;
}

}  // namespace

bool XmpMeta::ParseFromBuffer(const char* bytes, size_t size) {
    if (!bytes && size != 0) return false;
    if (!ParseBounded(ptr_, bytes ? bytes : "", size)) {
        // A node element other than rdf:Description directly in rdf:RDF fails the whole packet;
        // rewritten as other readers take it, the packet is tried once more.
        if (Toolkit().xmp_get_error() != XMPErr_BadXMP) return false;
        QByteArray rewritten;
        if (PacketRoot::ResolveTopLevelNodes(QByteArrayView(bytes, static_cast<qsizetype>(size)), rewritten) !=
            PacketRoot::NodesOutcome::Rewritten)
            return false;
        XmpMeta reparsed;
        if (!ParseBounded(reparsed.ptr_, rewritten.constData(), static_cast<size_t>(rewritten.size()))) return false;
        Swap(reparsed);
        return true;
    }
    // xmp_parse passes over an rdf:RDF outside x:xmpmeta and reports success with nothing read. Only
    // an empty result can come from such a packet; it is parsed again with the wrapper added.
    if (!IsEmpty()) return true;
    QByteArray wrapped;
    switch (PacketRoot::WrapBareRdf(QByteArrayView(bytes, static_cast<qsizetype>(size)), wrapped)) {
        case PacketRoot::Outcome::NoBareRdf:
            return true;
        case PacketRoot::Outcome::Unreadable:
            return false;
        case PacketRoot::Outcome::Wrapped:
            break;
    }
    XmpMeta reparsed;
    if (!ParseBounded(reparsed.ptr_, wrapped.constData(), static_cast<size_t>(wrapped.size()))) return false;
    Swap(reparsed);
    return true;
}

bool XmpMeta::IsEmpty() const {
    XmpIteratorPtr iterator = Toolkit().xmp_iterator_new(ptr_, nullptr, nullptr, XMP_ITER_JUSTCHILDREN);
    if (!iterator) return false;
    XmpString schema;
    XmpString name;
    XmpString value;
    uint32_t options = 0;
    const bool any = Toolkit().xmp_iterator_next(iterator, schema.get(), name.get(), value.get(), &options);
    Toolkit().xmp_iterator_free(iterator);
    return !any;
}

int XmpMeta::CountLeavesMissingFrom(const XmpMeta& other) const {
    XmpIteratorPtr iterator = Toolkit().xmp_iterator_new(
        ptr_, nullptr, nullptr, static_cast<XmpIterOptions>(XMP_ITER_JUSTLEAFNODES | XMP_ITER_OMITQUALIFIERS));
    if (!iterator) return 0;
    XmpString schema;
    XmpString path;
    XmpString value;
    uint32_t options = 0;
    XmpString otherValue;
    uint32_t otherOptions = 0;
    int missing = 0;
    while (Toolkit().xmp_iterator_next(iterator, schema.get(), path.get(), value.get(), &options)) {
        // A structure or array without children is a leaf too; only values count.
        if (options & (XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY)) continue;
        const char* s = Toolkit().xmp_string_cstr(schema.get());
        const char* p = Toolkit().xmp_string_cstr(path.get());
        if (!s || !p || !*p) continue;
        if (!Toolkit().xmp_has_property(other.ptr_, s, p)) {
            ++missing;
            continue;
        }
        // A language alternative may stand at the same place in another language.
        if (options & XMP_PROP_HAS_LANG) {
            const std::string langPath = std::string(p) + "/?xml:lang";
            QByteArray lang;
            const bool ownLang = Toolkit().xmp_get_property(ptr_, s, langPath.c_str(), otherValue.get(), &otherOptions);
            if (ownLang) lang = ViewOf(otherValue.get()).toByteArray();
            if (!ownLang ||
                !Toolkit().xmp_get_property(other.ptr_, s, langPath.c_str(), otherValue.get(), &otherOptions) ||
                ViewOf(otherValue.get()) != QByteArrayView(lang))
                ++missing;
        }
    }
    Toolkit().xmp_iterator_free(iterator);
    return missing;
}

namespace {

bool EndsName(char c) {
    return c == '=' || c == '"' || c == '\'' || c == '>' || c == '<' || c == '/' || c == ' ' || c == '\n' ||
           c == '\t' || c == '\r';
}

// Whether every namespace that a packet the toolkit wrote declares (xmlns:PREFIX="URI") has a URI
// that reads back as it is. The toolkit writes a URI as it stands, so one that came from a packet
// that quoted it with apostrophes or escaped it (a quote, '<' or '&' in it) would leave a packet
// nobody can read, and a line break or tab would read back as a space, a namespace of its own.
// Text that only looks like a declaration names no registered prefix, or the same one.
bool DeclaredNamespacesWritable(const QByteArray& packet) {
    static const QByteArray kDeclaration = QByteArrayLiteral("xmlns:");
    const char* const data = packet.constData();
    const qsizetype size = packet.size();
    XmpString uri;
    QByteArray prefix;
    for (qsizetype at = packet.indexOf(kDeclaration); at >= 0; at = packet.indexOf(kDeclaration, at)) {
        at += kDeclaration.size();
        const qsizetype begin = at;
        while (at < size && !EndsName(data[at])) ++at;
        if (at == begin) continue;
        prefix = QByteArray(data + begin, at - begin);
        if (!Toolkit().xmp_prefix_namespace_uri(prefix.constData(), uri.get())) continue;
        for (const char c : uri.bytes())
            if (c == '"' || c == '<' || c == '&' || c == '\n' || c == '\r' || c == '\t') return false;
    }
    return true;
}

}  // namespace

bool XmpMeta::SerializeToBuffer(QByteArray& out, uint32_t options, uint32_t padding, const char* newline,
                                const char* indent, int baseIndent) const {
    XmpString buffer;
    const QuietToolkit quiet;
    if (!Toolkit().xmp_serialize_and_format(ptr_, buffer.get(), options, padding, newline, indent, baseIndent))
        return false;
    QByteArray written = buffer.bytes();
    // A packet that would not read back is never handed on to be stored.
    if (!DeclaredNamespacesWritable(written)) return false;
    out = std::move(written);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------

XmpWalk::XmpWalk(const XmpMeta& meta, const char* schema, const char* path)
    : iterator_(Toolkit().xmp_iterator_new(meta.get(), schema, path, XMP_ITER_OMITQUALIFIERS)),
      schema_(Toolkit().xmp_string_new()),
      path_(Toolkit().xmp_string_new()),
      value_(Toolkit().xmp_string_new()) {}

XmpWalk::~XmpWalk() {
    if (iterator_) Toolkit().xmp_iterator_free(iterator_);
    Toolkit().xmp_string_free(schema_);
    Toolkit().xmp_string_free(path_);
    Toolkit().xmp_string_free(value_);
}

bool XmpWalk::Next() {
    return iterator_ && schema_ && path_ && value_ &&
           Toolkit().xmp_iterator_next(iterator_, schema_, path_, value_, &options_);
}

QByteArrayView XmpWalk::Path() const {
    return ViewOf(path_);
}

QByteArrayView XmpWalk::Value() const {
    return ViewOf(value_);
}

QByteArrayView XmpWalk::Schema() const {
    return ViewOf(schema_);
}

void XmpWalk::SkipSubtree() {
    // Qualifiers are left out, so only a structure or an array has anything below it.
    if (iterator_ && (options_ & XMP_PROP_COMPOSITE_MASK)) Toolkit().xmp_iterator_skip(iterator_, XMP_ITER_SKIPSUBTREE);
}

// ---------------------------------------------------------------------------------------------------------------

XmpFile::~XmpFile() {
    Close();
}

bool XmpFile::Open(const QByteArray& utf8Path, uint32_t openFlags) {
    Close();
    // Not xmp_files_open_new: it hands back an object even when no handler took the file.
    ptr_ = Toolkit().xmp_files_new();
    if (!ptr_) return false;
    const ParsingCall call;
    if (Toolkit().xmp_files_open(ptr_, utf8Path.constData(), static_cast<XmpOpenFileOptions>(openFlags)) &&
        !call.depth.Refused())
        return true;
    Toolkit().xmp_files_free(ptr_);
    ptr_ = nullptr;
    return false;
}

bool XmpFile::GetXMP(XmpMeta& meta, QByteArray& packet, XmpPacketInfo& info) {
    if (!ptr_) return false;
    const ParsingCall call;
    if (!Toolkit().xmp_files_get_xmp(ptr_, meta.get()) || call.depth.Refused()) return false;
    XmpString text;
    info = XmpPacketInfo{};
    if (!Toolkit().xmp_files_get_xmp_xmpstring(ptr_, text.get(), &info)) return false;
    packet = text.bytes();
    return true;
}

bool XmpFile::Close() {
    if (!ptr_) return true;
    const ParsingCall call;
    const bool closed = Toolkit().xmp_files_close(ptr_, XMP_CLOSE_NOOPTION);
    Toolkit().xmp_files_free(ptr_);
    ptr_ = nullptr;
    return closed;
}
