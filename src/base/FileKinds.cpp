/*
 * Sorts paths by extension into presets, pictures, raw files and files that take a sidecar, and
 * builds the matching file-dialog patterns. Each extension list is a function-local static built
 * once. The raw list comes from a build setting, and each of its entries is given a leading dot.
 * Matching ignores case, and the patterns list each extension in both lower and upper case.
 */
#include "base/FileKinds.h"

#include "BuildSettings.h"
#include "base/PathText.h"

namespace FileKinds {

namespace {

const QString kPreset = QStringLiteral(".xmp");
const QString kThumbnail = QStringLiteral(".thm");
const QString kDng = QStringLiteral(".dng");

const QStringList& PictureExtensions() {
    static const QStringList list = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".jpe"),
                                     QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".png")};
    return list;
}

// A build setting's list, each with its leading ".".
template <std::size_t N>
QStringList ExtensionsOf(const char* const (&setting)[N]) {
    QStringList list;
    for (const char* raw : setting) {
        QString extension = QString::fromUtf8(raw).trimmed();
        // Blank entries are skipped and a missing dot is added, so " tif" and "tif" both become
        // ".tif".
        if (extension.isEmpty()) continue;
        if (!extension.startsWith(QLatin1Char('.'))) extension.prepend(QLatin1Char('.'));
        list.append(extension);
    }
    return list;
}

const QStringList& RawExtensions() {
    static const QStringList list = ExtensionsOf(BuildSettings::kRawExtensions);
    return list;
}

// The raw files of the common camera makers, beyond the build's own list: never read, they only
// name the sidecar that takes their metadata.
const QStringList& CameraRawExtensions() {
    static const QStringList list = {
        QStringLiteral(".3fr"), QStringLiteral(".ari"), QStringLiteral(".arw"), QStringLiteral(".bay"),
        QStringLiteral(".cr2"), QStringLiteral(".cr3"), QStringLiteral(".crw"), QStringLiteral(".dcr"),
        QStringLiteral(".erf"), QStringLiteral(".fff"), QStringLiteral(".gpr"), QStringLiteral(".iiq"),
        QStringLiteral(".k25"), QStringLiteral(".kdc"), QStringLiteral(".mef"), QStringLiteral(".mos"),
        QStringLiteral(".mrw"), QStringLiteral(".nef"), QStringLiteral(".nrw"), QStringLiteral(".orf"),
        QStringLiteral(".ori"), QStringLiteral(".pef"), QStringLiteral(".raf"), QStringLiteral(".raw"),
        QStringLiteral(".rw2"), QStringLiteral(".rwl"), QStringLiteral(".sr2"), QStringLiteral(".srf"),
        QStringLiteral(".srw"), QStringLiteral(".x3f")};
    return list;
}

QString PatternsOf(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions) patterns.append(QLatin1Char('*') + extension.toLower());
    for (const QString& extension : extensions) patterns.append(QLatin1Char('*') + extension.toUpper());
    // ".jpg" gives "*.jpg" and "*.JPG". Removing duplicates drops repeats, such as an extension
    // that is in both the build's raw list and the camera list.
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(' '));
}

bool ExtensionIn(const QString& path, const QStringList& extensions) {
    const QString extension = PathText::Extension(path);
    // A path with no extension never matches.
    return !extension.isEmpty() && extensions.contains(extension, Qt::CaseInsensitive);
}

}  // namespace

bool IsPreset(const QString& path) {
    return PathText::HasExtension(path, kPreset);
}

bool IsPhoto(const QString& path) {
    return ExtensionIn(path, PictureExtensions()) || IsRaw(path);
}

bool IsRaw(const QString& path) {
    return ExtensionIn(path, RawExtensions());
}

bool IsDroppable(const QString& path) {
    return IsReadable(path) || PathText::HasExtension(path, kThumbnail);
}

bool TakesSidecar(const QString& path) {
    // A DNG file never takes a sidecar, even when the raw list names it.
    return (IsRaw(path) || ExtensionIn(path, CameraRawExtensions())) && !PathText::HasExtension(path, kDng);
}

bool TakesValues(const QString& path) {
    // A preset path is ruled out first, even if the build's raw list names its extension.
    return !IsPreset(path) && (IsPhoto(path) || TakesSidecar(path));
}

QString PhotoPatterns() {
    return PatternsOf(PictureExtensions() + RawExtensions());
}

QString ValuePatterns() {
    // Adds the camera raw list, as TakesSidecar does, while PhotoPatterns covers only what IsPhoto
    // accepts.
    return PatternsOf(PictureExtensions() + RawExtensions() + CameraRawExtensions());
}

}  // namespace FileKinds
