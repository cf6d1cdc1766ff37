#pragma once

// A thin RAII layer over exempi's C interface. Only code in xmp/ includes this header: the rest of
// the product talks to XMPMetaWrapper and XMPMetaFile.

#include <exempi/xmp.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>

namespace XmpToolkit {

// Counted xmp_init / xmp_terminate. The toolkit's namespace registry and file handlers live between
// the first Acquire and the last Release, so every owner of toolkit objects holds a Session.
class Session {
public:
    Session();  // throws XmpError when the toolkit cannot start
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// Registers `uri` under `prefix` (harmless when already registered). Throws XmpError on failure.
void RegisterNamespace(const char* uri, const char* prefix);

// "A[m]", as the toolkit composes an array item path.
QByteArray ComposeArrayItemPath(const QByteArray& arrayPath, int index);

// "S/p:F" with p the prefix the toolkit has registered for `fieldNamespace`. False when the
// namespace is unknown or the field name is empty.
bool ComposeStructFieldPath(const QByteArray& structPath, const QByteArray& fieldNamespace, const QByteArray& fieldName,
                            QByteArray& out);

// The toolkit's last error code, after a call that returned false.
int LastError();

// The toolkit writes the text of every error it reports with std::cerr, also for a read that merely
// finds a property in another form ("Indexing applied to non-array"). While a Quiet lives, what its
// thread writes with std::cerr is dropped; standard error itself stays open, for other threads and
// for anything written to it otherwise (a sanitizer's report). The reads and writes of one preset
// share one (nestable).
class Quiet {
public:
    Quiet();
    ~Quiet();
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

}  // namespace XmpToolkit

// An owned toolkit string.
class XmpString {
public:
    XmpString();
    ~XmpString();
    XmpString(const XmpString&) = delete;
    XmpString& operator=(const XmpString&) = delete;

    XmpStringPtr get() const { return ptr_; }
    QByteArray bytes() const;
    size_t size() const;

private:
    XmpStringPtr ptr_;
};

// An owned metadata object (the toolkit's SXMPMeta). Queries never throw and answer false for a
// path the toolkit refuses; setters throw XmpError carrying the toolkit's error code.
class XmpMeta {
public:
    XmpMeta();  // an empty object; throws XmpError when the toolkit cannot create one
    ~XmpMeta();
    XmpMeta(const XmpMeta&) = delete;
    XmpMeta& operator=(const XmpMeta&) = delete;

    XmpPtr get() const { return ptr_; }
    void Swap(XmpMeta& other) noexcept;

    bool DoesPropertyExist(const char* schema, const QByteArray& path) const;
    bool DoesArrayItemExist(const char* schema, const QByteArray& arrayPath, int index) const;
    bool DoesStructFieldExist(const char* schema, const QByteArray& structPath, const QByteArray& fieldNamespace,
                              const QByteArray& fieldName) const;

    // Value and option bits of a property; false when it is missing or the toolkit refuses the path.
    bool GetProperty(const char* schema, const QByteArray& path, QByteArray& value, uint32_t* options = nullptr) const;
    bool GetArrayItem(const char* schema, const QByteArray& arrayPath, int index, QByteArray& value,
                      uint32_t* options = nullptr) const;
    bool GetLocalizedText(const char* schema, const QByteArray& path, const char* genericLang, const char* specificLang,
                          QByteArray& value) const;
    // The values of the items of an array, in order (empty for an item that is a structure or an
    // array); empty when it is missing or not an array. One walk over the items, no probing.
    QList<QByteArray> ArrayItemValues(const char* schema, const QByteArray& arrayPath) const;

    void SetProperty(const char* schema, const QByteArray& path, const QByteArray& value, uint32_t options = 0);
    void SetArrayItem(const char* schema, const QByteArray& arrayPath, int index, const QByteArray& value,
                      uint32_t options = 0);
    // `value` may be null: the item then has no value of its own (a structure or nested array).
    void AppendArrayItem(const char* schema, const QByteArray& arrayPath, uint32_t arrayOptions, const char* value,
                         uint32_t options = 0);
    void SetLocalizedText(const char* schema, const QByteArray& path, const char* genericLang, const char* specificLang,
                          const QByteArray& value, uint32_t options = 0);

    // The same operations on a complete path ("A[2]/p:F") composed by the caller. Queries answer
    // into this object's own buffer, so `value` stays valid only until the next query: a preset
    // makes hundreds of them, and a fresh toolkit string per call showed up in every profile.
    bool HasProperty(const char* schema, const char* path) const;
    bool PeekProperty(const char* schema, const char* path, QByteArrayView& value, uint32_t& options) const;
    bool PeekLocalizedText(const char* schema, const char* path, const char* genericLang, const char* specificLang,
                           QByteArrayView& value) const;
    void SetProperty(const char* schema, const char* path, const char* value, uint32_t options = 0);
    void SetArrayItem(const char* schema, const char* arrayPath, int index, const char* value, uint32_t options = 0);
    void AppendArrayItem(const char* schema, const char* arrayPath, uint32_t arrayOptions, const char* value,
                         uint32_t options = 0);
    void SetLocalizedText(const char* schema, const char* path, const char* genericLang, const char* specificLang,
                          const char* value, uint32_t options = 0);

    // Makes this object a copy of `other` of its own (a later change to either leaves the other as
    // it is). Throws XmpError when the toolkit cannot copy it.
    void CopyFrom(const XmpMeta& other);
    // Removes one property with its subtree; false when it was missing.
    bool DeleteProperty(const char* schema, const char* path);

    // Removes every property (all schemas, aliases included).
    void RemoveProperties();

    // Parses one complete packet into this object; false leaves the toolkit's state of this object
    // undefined, so parse into a fresh object and swap. The packet's rdf:RDF is read wherever it
    // stands, inside x:xmpmeta or not (see PacketRoot).
    bool ParseFromBuffer(const char* bytes, size_t size);
    // Whether the object holds no property at all.
    bool IsEmpty() const;
    // How many of this object's leaf properties (qualifiers left aside) `other` does not hold; a
    // language alternative counts as held only in the same language.
    int CountLeavesMissingFrom(const XmpMeta& other) const;
    bool SerializeToBuffer(QByteArray& out, uint32_t options, uint32_t padding, const char* newline, const char* indent,
                           int baseIndent) const;

private:
    XmpPtr ptr_;
    XmpStringPtr buffer_;  // answers of the Peek queries
    XmpStringPtr lang_;    // the language a localized read chose; nobody asks for it
};

// A walk over the subtree of one property, depth first in document order: the property itself, then
// for each child the child and its own subtree. Qualifiers are left out. Each node is visited once,
// where composing a path per node would expand it again in the toolkit.
class XmpWalk {
public:
    // An empty walk when the property is missing.
    XmpWalk(const XmpMeta& meta, const char* schema, const char* path);
    ~XmpWalk();
    XmpWalk(const XmpWalk&) = delete;
    XmpWalk& operator=(const XmpWalk&) = delete;

    // Moves to the next node; false at the end. The views below stay valid until the next call.
    bool Next();
    // The complete path of the node ("p:A[2]/p:F[1]"), its value (empty for a structure or an
    // array) and its option bits.
    QByteArrayView Path() const;
    QByteArrayView Value() const;
    // The namespace URI of the node's schema.
    QByteArrayView Schema() const;
    uint32_t Options() const { return options_; }
    // Leaves out the subtree below the node that Next reached last.
    void SkipSubtree();

private:
    XmpIteratorPtr iterator_;
    XmpStringPtr schema_;
    XmpStringPtr path_;
    XmpStringPtr value_;
    uint32_t options_ = 0;
};

// An open file of the toolkit's file handlers (SXMPFiles); closed and freed on destruction.
class XmpFile {
public:
    XmpFile() = default;
    ~XmpFile();
    XmpFile(const XmpFile&) = delete;
    XmpFile& operator=(const XmpFile&) = delete;

    bool Open(const QByteArray& utf8Path, uint32_t openFlags);
    bool IsOpen() const { return ptr_ != nullptr; }

    // Fills `meta` and the raw packet from the open file, as SXMPFiles::GetXMP does.
    bool GetXMP(XmpMeta& meta, QByteArray& packet, XmpPacketInfo& info);
    bool Close();

private:
    XmpFilePtr ptr_ = nullptr;
};
