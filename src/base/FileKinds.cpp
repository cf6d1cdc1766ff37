#include "base/FileKinds.h"

#include "BuildSettings.h"
#include "base/PathText.h"

namespace FileKinds {

namespace {

const QString kPreset = QStringLiteral(".xmp");
const QString kThumbnail = QStringLiteral(".thm");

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

bool ExtensionIn(const QString& path, const QStringList& extensions) {
    const QString extension = PathText::Extension(path);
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

QString PhotoPatterns() {
    const QStringList extensions = PictureExtensions() + RawExtensions();
    QStringList patterns;
    for (const QString& extension : extensions) patterns.append(QLatin1Char('*') + extension.toLower());
    for (const QString& extension : extensions) patterns.append(QLatin1Char('*') + extension.toUpper());
    return patterns.join(QLatin1Char(' '));
}

}  // namespace FileKinds
