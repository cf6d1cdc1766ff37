#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

#include "xmp/EntryList.h"
#include "xmp/XMPMetaWrapper.h"

inline constexpr qint64 kPresetSizeLimit = 53248;  // 52 KB of serialised packet

// How a save ended. A preset over the size limit is refused before anything is written, and the
// message names its size.
struct SaveResult {
    enum class Status { Ok, TooLarge, Failed };

    Status status = Status::Failed;
    qint64 size = 0;  // the serialised packet's size in bytes, for Ok and TooLarge

    static SaveResult Ok(qint64 size) { return {Status::Ok, size}; }
    static SaveResult TooLarge(qint64 size) { return {Status::TooLarge, size}; }
    static SaveResult Failed() { return {}; }

    bool ok() const { return status == Status::Ok; }
    explicit operator bool() const { return ok(); }
};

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

    // Reads a preset (".xmp"), a TIFF-based raw file or, through the toolkit's file handlers, any
    // other file into the current wrapper. False leaves the document as it was.
    bool Load(const QString& path);

    // Serialises and writes the document as <folder>/<base name>.xmp, atomically. Above 53,248
    // bytes nothing is written and the result is TooLarge with the size.
    SaveResult Save(const QString& path);

    uint32_t LastWrittenSize() const { return lastWrittenSize_; }

    // The file a Save of `path` writes: same folder and base name, extension ".xmp".
    static QString TargetPathFor(const QString& path);

    // Whether `path` names a preset: extension ".xmp" in any letter case. Load reads such a file as
    // one packet; the window and captoria-cli open only these.
    static bool IsPresetExtension(const QString& path);

    // Whether `path` names a photo whose metadata Load reads: JPEG, TIFF, PNG or a raw extension
    // (letter case ignored). A photo is only ever read: a preset made from it is saved as ".xmp".
    static bool IsPhotoExtension(const QString& path);

    // Whether `path` takes the raw branch of Load (extension compared without regard to case).
    static bool IsRawExtension(const QString& path);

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
};
