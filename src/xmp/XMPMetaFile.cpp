#include "xmp/XMPMetaFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "base/FileKinds.h"
#include "base/FileWrite.h"
#include "base/PathText.h"
#include "catalogue/Messages.h"
#include "xmp/PacketLimits.h"
#include "xmp/PacketRoot.h"
#include "xmp/XmpToolkit.h"

namespace {

// A preset must show its root element this early; anything else is not XMP.
constexpr int kSniffCharacters = 100;
// ... or after the comments and processing instructions that some writers put first.
constexpr qint64 kSniffPrologBytes = 4096;

// Sidecars and embedded packets are kilobytes; a file far beyond this is not XMP, and reading it
// whole would only exhaust memory.
constexpr qint64 kMaxPacketBytes = 16 * 1024 * 1024;
// Photos and raw files handed to the toolkit's file handlers; larger files are not photos.
constexpr qint64 kMaxFileForHandlers = qint64(1) << 30;

// TIFF-based raw files: a byte-order mark ("II" little-endian, "MM" big-endian), 42, the offset of
// the first directory; 12-byte entries, tag 700 holds the packet.
constexpr qint64 kRawHeaderSize = 8;
constexpr qint64 kRawEntrySize = 12;
constexpr quint16 kXmpTiffTag = 700;

// xmp_files_open_new flags: read with a smart handler, then update with packet scanning.
constexpr uint32_t kOpenReadSmart = 0x21;
constexpr uint32_t kOpenUpdateScan = 0x42;

// Numbers of a TIFF file in the byte order its header names.
struct TiffOrder {
    bool bigEndian = false;

    quint16 U16(const char* p) const {
        const auto b0 = static_cast<unsigned char>(p[0]);
        const auto b1 = static_cast<unsigned char>(p[1]);
        return static_cast<quint16>(bigEndian ? (b0 << 8) | b1 : b0 | (b1 << 8));
    }
    quint32 U32(const char* p) const {
        const quint32 high = U16(bigEndian ? p : p + 2);
        const quint32 low = U16(bigEndian ? p + 2 : p);
        return (high << 16) | low;
    }
};

// Opens a regular file for reading. A FIFO or device behind a preset's name would block or never end.
bool OpenRegularFile(QFile& file) {
    if (!QFileInfo(file.fileName()).isFile()) return false;
    return file.open(QIODevice::ReadOnly);
}

// Exactly `length` bytes at `offset`, or false when they are not all inside the file.
bool ReadExactly(QFile& file, qint64 fileSize, qint64 offset, qint64 length, QByteArray& out) {
    if (offset < 0 || length < 0 || offset > fileSize || length > fileSize - offset) return false;
    if (!file.seek(offset)) return false;
    out = file.read(length);
    return out.size() == length;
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

enum class RawOutcome { Loaded, Refused, NoPacket };

RawOutcome LoadRawDirectory(XMPMetaWrapper& wrapper, const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file)) return RawOutcome::Refused;
    const qint64 size = file.size();

    // Every number below comes from the file; each range is checked against its size before use.
    QByteArray header;
    if (!ReadExactly(file, size, 0, kRawHeaderSize, header)) return RawOutcome::NoPacket;
    TiffOrder order;
    if (header.startsWith("MM"))
        order.bigEndian = true;
    else if (!header.startsWith("II"))
        return RawOutcome::NoPacket;
    if (order.U16(header.constData() + 2) != 42) return RawOutcome::NoPacket;
    const qint64 directoryOffset = order.U32(header.constData() + 4);

    QByteArray countBytes;
    if (!ReadExactly(file, size, directoryOffset, 2, countBytes)) return RawOutcome::NoPacket;
    const qint64 entryCount = order.U16(countBytes.constData());
    QByteArray directory;
    if (!ReadExactly(file, size, directoryOffset + 2, entryCount * kRawEntrySize, directory))
        return RawOutcome::NoPacket;

    for (qint64 i = 0; i < entryCount; ++i) {
        const char* entry = directory.constData() + i * kRawEntrySize;
        if (order.U16(entry) != kXmpTiffTag) continue;
        const qint64 count = order.U32(entry + 4);
        const qint64 offset = order.U32(entry + 8);
        if (count == 0 || count > kMaxPacketBytes) return RawOutcome::Refused;
        QByteArray packet;
        if (!ReadExactly(file, size, offset, count, packet)) return RawOutcome::Refused;
        return wrapper.ParseFrom(packet.constData(), static_cast<size_t>(packet.size())) ? RawOutcome::Loaded
                                                                                         : RawOutcome::Refused;
    }
    return RawOutcome::NoPacket;
}

bool LoadThroughFileHandlers(XMPMetaWrapper& wrapper, const QString& path);

// The packet of the first directory, read directly; where that directory holds none (a raw format
// that keeps it elsewhere), the toolkit's handlers look for it.
bool LoadRaw(XMPMetaWrapper& wrapper, const QString& path) {
    switch (LoadRawDirectory(wrapper, path)) {
        case RawOutcome::Loaded:
            return true;
        case RawOutcome::Refused:
            return false;
        case RawOutcome::NoPacket:
            break;
    }
    return LoadThroughFileHandlers(wrapper, path);
}

bool LoadThroughFileHandlers(XMPMetaWrapper& wrapper, const QString& path) {
    if (!QFileInfo(path).isFile()) return false;  // the handlers would read a FIFO or device without end
    // The handlers parse the packets they find with the toolkit's recursive parser: a packet nested
    // beyond reason is refused before they see the file.
    {
        QFile whole(path);
        if (!whole.open(QIODevice::ReadOnly) || whole.size() > kMaxFileForHandlers) return false;
        const qint64 size = whole.size();
        const uchar* mapped = size > 0 ? whole.map(0, size) : nullptr;
        if (size > 0 && !mapped) return false;
        if (mapped &&
            !PacketLimits::PacketsInFileWithinNesting(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size)))
            return false;
    }
    const QByteArray utf8Path = path.toUtf8();
    XmpFile file;
    if (!file.Open(utf8Path, kOpenReadSmart) && !file.Open(utf8Path, kOpenUpdateScan)) return false;

    // Read into a fresh object and take it only on success, so a failed load leaves the document as it was.
    XmpMeta meta;
    QByteArray packet;
    XmpPacketInfo info{};
    const bool found = file.GetXMP(meta, packet, info);
    file.Close();
    if (!found || packet.isEmpty() || info.length <= 0) return false;
    wrapper.Meta().Swap(meta);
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
    if (!wrapper_) return false;
    try {
        if (FileKinds::IsPreset(path)) return LoadPreset(*wrapper_, path);
        if (FileKinds::IsRaw(path)) return LoadRaw(*wrapper_, path);
        return LoadThroughFileHandlers(*wrapper_, path);
    } catch (const XmpError&) {
        return false;
    }
}

bool XMPMetaFile::LoadPresetBytes(const QByteArray& bytes) {
    if (!wrapper_) return false;
    try {
        return ParsePreset(*wrapper_, bytes);
    } catch (const XmpError&) {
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
