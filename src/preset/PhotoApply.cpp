#include "preset/PhotoApply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

#include "base/FileKinds.h"
#include "base/FileWrite.h"
#include "base/PathText.h"
#include "base/StepHook.h"
#include "catalogue/Messages.h"
#include "preset/PresetRules.h"
#include "xmp/PhotoEmbed.h"
#include "xmp/XMPMetaFile.h"
#include "xmp/XMPMetaWrapper.h"

namespace {

const QString kSidecarExtension = QStringLiteral(".xmp");

// A raw file other than a DNG: never written, its values go into the sidecar beside it.
Outcome Failed(Outcome::Problem problem, const QString& photo, const QString& reason, int error = 0,
               const QString& sidecar = QString()) {
    return Outcome::Failure(problem, Messages::ApplyFailed(photo, reason, sidecar)).ForFile(photo).WithError(error);
}

// A file the user has write-protected stays as it is, though the folder would let a rename replace
// it; a file system mounted read-only says so here too (EROFS). Asked before anything is read, so
// that a protected photo costs no read; the folder is asked too (the file written where links end).
// 0 when it may be written.
int WriteRefusal(const QString& path) {
    const auto refusal = [](const QString& name) {
        return ::faccessat(AT_FDCWD, QFile::encodeName(name).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    };
    const std::optional<QString> written = FileWrite::ResolvedTarget(path);
    if (!written) return errno;
    if (QFileInfo::exists(*written)) {
        if (const int error = refusal(*written); error != 0) return error;
    }
    return refusal(PathText::Folder(*written));
}

// The metadata of an existing sidecar, every property kept; a missing or empty sidecar gives an
// empty object. False when it is no regular file, too large for a packet or does not parse.
bool ReadSidecar(const QString& path, XMPMetaWrapper& meta, int& error) {
    error = 0;
    if (!QFileInfo::exists(path)) return true;
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxPacketBytes) return false;
    QFile file(path);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        error = errno;
        if (fd >= 0) ::close(fd);
        return false;
    }
    const QByteArray bytes = file.read(kMaxPacketBytes + 1);
    if (bytes.size() > kMaxPacketBytes) return false;
    if (bytes.trimmed().isEmpty()) return true;
    return meta.ParseFrom(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

struct PhotoApply::State {
    std::optional<PresetRecord> record;
    ApplyMode mode = ApplyMode::Replace;
};

PhotoApply::PhotoApply() : s_(std::make_unique<State>()) {}
PhotoApply::~PhotoApply() = default;

Outcome PhotoApply::Prepare(const PresetRecord& record, ApplyMode mode) {
    s_->record.reset();
    XMPMetaFile document;
    const Outcome checked = record.ValidateBeforeSave(document);
    if (!checked) return checked;
    s_->record = record;
    s_->mode = mode;
    return Outcome::Ok();
}

QString PhotoApply::TargetFor(const QString& photo) {
    if (!FileKinds::TakesSidecar(photo)) return photo;
    // "IMG_0001.NEF" -> "IMG_0001.xmp": the name raw converters and catalogues look for.
    return PathText::WithExtension(photo, kSidecarExtension);
}

Outcome PhotoApply::Apply(const QString& photo) {
    if (!s_->record) return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplyPhotoNotWritten);

    struct stat info {};
    if (::stat(QFile::encodeName(photo).constData(), &info) != 0)
        return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyPhotoUnreadable, errno);
    if (S_ISDIR(info.st_mode)) return Failed(Outcome::Problem::NotAPhoto, photo, Messages::kApplyFolder);
    if (!FileKinds::TakesValues(photo)) return Failed(Outcome::Problem::NotAPhoto, photo, Messages::kApplyNotAPhoto);
    if (!S_ISREG(info.st_mode))
        return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyPhotoUnreadable);
    // A photo or sidecar in the cart folder would be a second file in a slot: only the cart writes there.
    if (PresetRules::IsInCartFolder(TargetFor(photo)))
        return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplyInsideCart);

    return FileKinds::TakesSidecar(photo) ? ApplyToSidecar(photo) : ApplyToPhoto(photo);
}

Outcome PhotoApply::ApplyToSidecar(const QString& photo) {
    const QString sidecar = TargetFor(photo);
    XMPMetaWrapper meta;
    int error = 0;
    if (!ReadSidecar(sidecar, meta, error)) {
        return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplySidecarUnreadable, error, sidecar);
    }
    if (const int refusal = WriteRefusal(sidecar); refusal != 0)
        return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplySidecarNotWritten, refusal, sidecar);
    QByteArray bytes;
    try {
        s_->record->ApplyTo(meta, s_->mode);
        if (!meta.Serialize(bytes)) throw XmpError("serialise");
    } catch (const XmpError&) {
        return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyValuesRefused, 0, sidecar);
    }
    StepHook::Reach("apply.ready");
    if (!FileWrite::ReplaceAtomically(sidecar, bytes))
        return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplySidecarNotWritten, errno, sidecar);
    return Outcome::Ok();
}

Outcome PhotoApply::ApplyToPhoto(const QString& photo) {
    if (const int refusal = WriteRefusal(photo); refusal != 0)
        return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplyPhotoNotWritten, refusal);

    PhotoEmbed embed;
    XMPMetaWrapper meta;
    switch (embed.Open(photo, meta.Meta())) {
        case PhotoEmbed::Result::Ok:
            break;
        case PhotoEmbed::Result::Unreadable:
            return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyPhotoDamaged);
        case PhotoEmbed::Result::Unsupported:
            return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyPhotoUnsupported);
    }
    try {
        s_->record->ApplyTo(meta, s_->mode);
    } catch (const XmpError&) {
        return Failed(Outcome::Problem::PhotoUnreadable, photo, Messages::kApplyValuesRefused);
    }
    StepHook::Reach("apply.ready");
    // A changed photo gets a new modification time, as other metadata tools give it by default.
    if (!FileWrite::ReplaceAtomically(photo, [&](int fd) { return embed.WriteTo(fd, meta.Meta()); })) {
        const int error = errno;
        if (error == 0) return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplyDoesNotFit);
        return Failed(Outcome::Problem::PhotoWriteFailed, photo, Messages::kApplyPhotoNotWritten, error);
    }
    return Outcome::Ok();
}
