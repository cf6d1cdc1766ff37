#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

#include "base/Outcome.h"
#include "xmp/EntryList.h"
#include "xmp/XMPMetaWrapper.h"

inline constexpr qint64 kPresetSizeLimit = 53248;  // 52 KB of serialised packet
// Sidecars and embedded packets are kilobytes; a packet or block far beyond this is not metadata,
// and reading it whole would only exhaust memory.
inline constexpr qint64 kMaxPacketBytes = 16 * 1024 * 1024;

// The preset document: owns the current wrapper and moves it to and from a preset file.
class XMPMetaFile {
public:
    // Starts the toolkit and an empty wrapper; when the toolkit cannot start, the document is not
    // usable: it loads nothing and every save fails.
    XMPMetaFile();
    ~XMPMetaFile();

    // Drops the current wrapper and starts a fresh, empty one. False when the toolkit cannot make
    // one; the document then holds nothing and every save fails.
    bool Reset();

    // Reads a preset (".xmp") or a photo (see PhotoReader; its kind judged by its content) into the
    // current wrapper. False leaves the document as it was.
    bool Load(const QString& path);

    // Whether the last successful Load read a photo that holds no metadata at all (no XMP, no IIM,
    // no EXIF texts): the document is then empty.
    bool LastLoadHeldNoMetadata() const { return lastLoadHeldNoMetadata_; }

    // Reads the bytes of a preset file (".xmp") that the caller has read itself, as Load reads the
    // file. False leaves the document as it was.
    bool LoadPresetBytes(const QByteArray& bytes);

    // Serialises and writes the document as <folder>/<base name>.xmp, atomically. Above 53,248
    // bytes nothing is written and the result is TooLarge; otherwise `size` is the packet's size.
    // A failure is SaveFailed ("Unable to save the file."), with the system's error when the
    // writing failed.
    Outcome Save(const QString& path);

    uint32_t LastWrittenSize() const { return lastWrittenSize_; }

    // The file a Save of `path` writes: same folder and base name, extension ".xmp".
    static QString TargetPathFor(const QString& path);

    // Whether the toolkit started and the document holds a wrapper.
    bool IsUsable() const { return wrapper_ != nullptr; }

    // Reads answer "no value" and writes throw XmpError while the document is not usable.
    bool GetValue(int propertyIndex, QString& value) const;
    void SetValue(int propertyIndex, const QString& value);
    bool GetStructEntries(const QVector<int>& memberIndexes, EntryList& list) const;
    void SetStructEntries(const EntryList& list);

    // Only while IsUsable().
    XMPMetaWrapper& Wrapper() { return *wrapper_; }

private:
    std::unique_ptr<XmpToolkit::Session> session_;  // declared first: the toolkit outlives every wrapper
    std::shared_ptr<XMPMetaWrapper> wrapper_;
    uint32_t lastWrittenSize_ = 0;
    bool lastLoadHeldNoMetadata_ = false;
};
