#include "xmp/XMPMetaFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <new>

#include "base/FileKinds.h"
#include "base/FileWrite.h"
#include "base/PathText.h"
#include "catalogue/Messages.h"
#include "xmp/PacketRoot.h"
#include "xmp/PhotoReader.h"
#include "xmp/XmpToolkit.h"

namespace {

// A preset must show its root element this early; anything else is not XMP.
constexpr int kSniffCharacters = 100;
// ... or after the comments and processing instructions that some writers put first.
constexpr qint64 kSniffPrologBytes = 4096;

// Opens a regular file for reading. A FIFO or device behind a preset's name would block or never end.
bool OpenRegularFile(QFile& file) {
    if (!QFileInfo(file.fileName()).isFile()) return false;
    return file.open(QIODevice::ReadOnly);
}

// The bytes of a preset file: its root shows early, and they are no larger than a packet can be.
bool ParsePreset(XMPMetaWrapper& wrapper, const QByteArray& bytes) {
    if (!PacketRoot::ShowsMetaRoot(QByteArrayView(bytes).first(qMin<qsizetype>(bytes.size(), kSniffPrologBytes)),
                                   kSniffCharacters) ||
        bytes.size() > kMaxPacketBytes) {
        return false;
    }
    return wrapper.ParseFrom(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool LoadPreset(XMPMetaWrapper& wrapper, const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file)) return false;

    const QByteArray head = file.read(kSniffPrologBytes);
    if (!PacketRoot::ShowsMetaRoot(head, kSniffCharacters)) return false;

    const qint64 size = file.size();
    if (size > kMaxPacketBytes || !file.seek(0)) return false;
    // The bytes actually read count, not the size asked for: the file may have shrunk meanwhile.
    const QByteArray bytes = file.read(size);
    return wrapper.ParseFrom(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A photo, read into a fresh object that replaces the document's only when the photo reads.
bool LoadPhoto(XMPMetaWrapper& wrapper, const QString& path, bool& heldNoMetadata) {
    XmpMeta meta;
    const PhotoReader::Result result = PhotoReader::Read(path, meta);
    if (result == PhotoReader::Result::Unreadable) return false;
    wrapper.Meta().Swap(meta);
    heldNoMetadata = result == PhotoReader::Result::NoMetadata;
    return true;
}

}  // namespace

XMPMetaFile::XMPMetaFile() {
    try {
        session_ = std::make_unique<XmpToolkit::Session>();
        wrapper_ = std::make_shared<XMPMetaWrapper>();
    } catch (const XmpError&) {
        wrapper_.reset();
    }
}

XMPMetaFile::~XMPMetaFile() = default;

bool XMPMetaFile::Reset() {
    try {
        // Built before the old one goes, so the toolkit count never drops to zero in between.
        if (!session_) session_ = std::make_unique<XmpToolkit::Session>();
        wrapper_ = std::make_shared<XMPMetaWrapper>();
        return true;
    } catch (const XmpError&) {
        wrapper_.reset();
        return false;
    }
}

bool XMPMetaFile::GetValue(int propertyIndex, QString& value) const {
    if (wrapper_) return wrapper_->GetValue(propertyIndex, value);
    value.clear();
    return false;
}

void XMPMetaFile::SetValue(int propertyIndex, const QString& value) {
    if (!wrapper_) throw XmpError("XMP toolkit not started");
    wrapper_->SetValue(propertyIndex, value);
}

bool XMPMetaFile::GetStructEntries(const QVector<int>& memberIndexes, EntryList& list) const {
    return wrapper_ && wrapper_->GetStructEntries(memberIndexes, list);
}

void XMPMetaFile::SetStructEntries(const EntryList& list) {
    if (!wrapper_) throw XmpError("XMP toolkit not started");
    wrapper_->SetStructEntries(list);
}

bool XMPMetaFile::Load(const QString& path) {
    lastLoadHeldNoMetadata_ = false;
    if (!wrapper_) return false;
    try {
        if (FileKinds::IsPreset(path)) return LoadPreset(*wrapper_, path);
        return LoadPhoto(*wrapper_, path, lastLoadHeldNoMetadata_);
    } catch (const XmpError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool XMPMetaFile::LoadPresetBytes(const QByteArray& bytes) {
    if (!wrapper_) return false;
    try {
        return ParsePreset(*wrapper_, bytes);
    } catch (const XmpError&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

Outcome XMPMetaFile::Save(const QString& path) {
    const QString target = TargetPathFor(path);
    const auto failed = [&target](int error) {
        return Outcome::Failure(Outcome::Problem::SaveFailed, Messages::kUnableToSave).ForFile(target).WithError(error);
    };
    QByteArray bytes;
    try {
        if (!wrapper_ || !wrapper_->Serialize(bytes)) return failed(0);
    } catch (const XmpError&) {
        return failed(0);
    }
    const qint64 size = bytes.size();
    if (size > kPresetSizeLimit) {
        return Outcome::Failure(Outcome::Problem::TooLarge, Messages::SaveTooLarge(size))
            .ForFile(target)
            .WithSize(size);
    }
    lastWrittenSize_ = static_cast<uint32_t>(size);
    errno = 0;
    if (!FileWrite::ReplaceAtomically(target, bytes)) return failed(errno);
    return Outcome::Ok().ForFile(target).WithSize(size);
}

QString XMPMetaFile::TargetPathFor(const QString& path) {
    return PathText::WithExtension(path, QStringLiteral(".xmp"));
}
