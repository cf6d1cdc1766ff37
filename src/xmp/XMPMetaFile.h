#pragma once

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

#include "xmp/EntryList.h"
#include "xmp/XMPMetaWrapper.h"

inline constexpr qint64 kPresetSizeLimit = 53248;  // 52 KB of serialised packet

// The preset document: owns the current wrapper and moves it to and from a preset file.
class XMPMetaFile {
public:
    XMPMetaFile();
    ~XMPMetaFile();

    // Drops the current wrapper and starts a fresh, empty one.
    void Reset();

    // Reads a preset (".xmp"), a TIFF-based raw file or, through the toolkit's file handlers, any
    // other file into the current wrapper. False leaves the document as it was.
    bool Load(const QString& path);

    // Serialises and writes the document as <folder>/<base name>.xmp, atomically. Throws
    // std::length_error("RejectedFileSize=<n>") above 53,248 bytes, writing nothing.
    bool Save(const QString& path);

    uint32_t LastWrittenSize() const { return lastWrittenSize_; }

    // The file a Save of `path` writes: same folder and base name, extension ".xmp".
    static QString TargetPathFor(const QString& path);

    // Whether `path` takes the raw branch of Load (extension compared without regard to case).
    static bool IsRawExtension(const QString& path);

    bool GetValue(int propertyIndex, QString& value) const { return wrapper_->GetValue(propertyIndex, value); }
    void SetValue(int propertyIndex, const QString& value) { wrapper_->SetValue(propertyIndex, value); }
    bool GetStructEntries(const QVector<int>& memberIndexes, EntryList& list) const {
        return wrapper_->GetStructEntries(memberIndexes, list);
    }
    void SetStructEntries(const EntryList& list) { wrapper_->SetStructEntries(list); }

    XMPMetaWrapper& Wrapper() { return *wrapper_; }

private:
    std::unique_ptr<XmpToolkit::Session> session_;  // declared first: the toolkit outlives every wrapper
    std::shared_ptr<XMPMetaWrapper> wrapper_;
    uint32_t lastWrittenSize_ = 0;
};

// The serialised size carried by a size error's text ("RejectedFileSize=<n>"); -1 when absent.
qint64 RejectedFileSizeOf(const std::exception& error);
