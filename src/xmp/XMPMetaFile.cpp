#include "xmp/XMPMetaFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "BuildSettings.h"
#include "xmp/XmpToolkit.h"

namespace {

// A preset must show its root element this early; anything else is not one of ours.
constexpr qint64 kSniffBytes = 100;
const char kXmpMetaTag[] = "<x:xmpmeta";

// Sidecars and embedded packets are kilobytes; a file far beyond this is not XMP, and reading it
// whole would only exhaust memory.
constexpr qint64 kMaxPacketBytes = 64 * 1024 * 1024;

// TIFF-based raw files: the first directory at offset 8, 12-byte entries, tag 700 holds the packet.
constexpr qint64 kRawDirectoryOffset = 8;
constexpr qint64 kRawEntrySize = 12;
constexpr quint16 kXmpTiffTag = 700;

// xmp_files_open_new flags: read with a smart handler, then update with packet scanning.
constexpr uint32_t kOpenReadSmart = 0x21;
constexpr uint32_t kOpenUpdateScan = 0x42;

quint16 Le16(const char* p) {
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

quint32 Le32(const char* p) {
    return static_cast<quint32>(static_cast<unsigned char>(p[0])) |
           (static_cast<quint32>(static_cast<unsigned char>(p[1])) << 8) |
           (static_cast<quint32>(static_cast<unsigned char>(p[2])) << 16) |
           (static_cast<quint32>(static_cast<unsigned char>(p[3])) << 24);
}

// ".ext" of the file name part, or empty; the folder part never counts.
QString ExtensionOf(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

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

// Writes `bytes` to a fresh file beside `target` and renames it over the target, so the old preset
// stays whole until the new one is on disk. rename() replaces a write-protected file too: only the
// folder's permissions matter.
bool WriteAtomically(const QString& target, const QByteArray& bytes) {
    const QFileInfo info(target);
    const QByteArray finalName = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Hidden and named after the preset, so a leftover after a crash is recognisable; cut so
        // that the longest valid preset name still leaves room for the suffix.
        tempName = folder + "/." + QFile::encodeName(info.fileName()).left(200) + '.' +
                   QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // 0666 under the umask: the new preset gets ordinary permissions, as a newly created file would.
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= written;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempName.constData(), finalName.constData()) == 0;
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }
    return true;
}

bool LoadPreset(XMPMetaWrapper& wrapper, const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file)) return false;

    // Read as a C string: a NUL (the second byte of UTF-16 text) ends the search.
    const QByteArray head = file.read(kSniffBytes);
    const qsizetype nul = head.indexOf('\0');
    if (!(nul < 0 ? head : head.left(nul)).contains(kXmpMetaTag)) return false;

    const qint64 size = file.size();
    if (size > kMaxPacketBytes || !file.seek(0)) return false;
    // The bytes actually read count, not the size asked for: the file may have shrunk meanwhile.
    const QByteArray bytes = file.read(size);
    return wrapper.ParseFrom(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool LoadRaw(XMPMetaWrapper& wrapper, const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file)) return false;
    const qint64 size = file.size();

    // Every number below comes from the file; each range is checked against its size before use.
    QByteArray countBytes;
    if (!ReadExactly(file, size, kRawDirectoryOffset, 2, countBytes)) return false;
    const qint64 entryCount = Le16(countBytes.constData());
    QByteArray directory;
    if (!ReadExactly(file, size, kRawDirectoryOffset + 2, entryCount * kRawEntrySize, directory)) return false;

    for (qint64 i = 0; i < entryCount; ++i) {
        const char* entry = directory.constData() + i * kRawEntrySize;
        if (Le16(entry) != kXmpTiffTag) continue;
        const qint64 count = Le32(entry + 4);
        const qint64 offset = Le32(entry + 8);
        if (count == 0 || count > kMaxPacketBytes) return false;
        QByteArray packet;
        if (!ReadExactly(file, size, offset, count, packet)) return false;
        return wrapper.ParseFrom(packet.constData(), static_cast<size_t>(packet.size()));
    }
    return false;
}

bool LoadThroughFileHandlers(XMPMetaWrapper& wrapper, const QString& path) {
    if (!QFileInfo(path).isFile()) return false;  // the handlers would read a FIFO or device without end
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

XMPMetaFile::XMPMetaFile()
    : session_(std::make_unique<XmpToolkit::Session>()), wrapper_(std::make_shared<XMPMetaWrapper>()) {}

XMPMetaFile::~XMPMetaFile() = default;

void XMPMetaFile::Reset() {
    // Built before the old one goes, so the toolkit count never drops to zero in between.
    wrapper_ = std::make_shared<XMPMetaWrapper>();
}

bool XMPMetaFile::Load(const QString& path) {
    const QString extension = ExtensionOf(path);
    try {
        if (extension.compare(QLatin1String(".xmp"), Qt::CaseInsensitive) == 0) return LoadPreset(*wrapper_, path);
        if (IsRawExtension(path)) return LoadRaw(*wrapper_, path);
        return LoadThroughFileHandlers(*wrapper_, path);
    } catch (const XmpError&) {
        return false;
    }
}

bool XMPMetaFile::Save(const QString& path) {
    QByteArray bytes;
    if (!wrapper_->Serialize(bytes)) return false;

    const size_t n = static_cast<size_t>(bytes.size());
    if (n > static_cast<size_t>(kPresetSizeLimit)) {
        char text[128];
        std::snprintf(text, sizeof text, "RejectedFileSize=%zu", n);
        throw std::length_error(text);
    }
    lastWrittenSize_ = static_cast<uint32_t>(n);
    return WriteAtomically(TargetPathFor(path), bytes);
}

QString XMPMetaFile::TargetPathFor(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) name.truncate(dot);
    return folder + name + QStringLiteral(".xmp");
}

bool XMPMetaFile::IsRawExtension(const QString& path) {
    const QString extension = ExtensionOf(path);
    if (extension.isEmpty()) return false;
    for (const char* raw : BuildSettings::kRawExtensions) {
        QString candidate = QString::fromUtf8(raw);
        if (!candidate.startsWith(QLatin1Char('.'))) candidate.prepend(QLatin1Char('.'));
        if (extension.compare(candidate, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

qint64 RejectedFileSizeOf(const std::exception& error) {
    const char* text = error.what();
    const char* equals = text ? std::strchr(text, '=') : nullptr;
    if (!equals || equals[1] < '0' || equals[1] > '9') return -1;
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(equals + 1, &end, 10);
    if (errno == ERANGE || value > static_cast<unsigned long long>(std::numeric_limits<qint64>::max())) return -1;
    return static_cast<qint64>(value);
}
