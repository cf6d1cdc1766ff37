/*
 * Every function here works from two positions found by searching backward: the last "/" and a
 * last "." after it.
 */
#include "base/PathText.h"

namespace PathText {

namespace {

qsizetype LastSlash(const QString& path) {
    return path.lastIndexOf(QLatin1Char('/'));
}

// Position of the extension's "." in `path`, or -1.
qsizetype ExtensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: in "a.b/c" the dot at 1 lies before the
    // slash at 3, giving -1.
    return dot > LastSlash(path) ? dot : -1;
}

}  // namespace

QString FileName(const QString& path) {
    // With no slash, LastSlash gives -1, so mid(0) returns the whole text.
    return path.mid(LastSlash(path) + 1);
}

QString Folder(const QString& path) {
    const qsizetype slash = LastSlash(path);
    if (slash < 0) return QString();
    if (slash == 0) return QStringLiteral("/");
    return path.left(slash);
}

QString Extension(const QString& path) {
    const qsizetype dot = ExtensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

bool HasExtension(const QString& path, const QString& extension) {
    // An empty `extension` never matches, even for a path that has no extension.
    return Extension(path).compare(extension, Qt::CaseInsensitive) == 0 && !extension.isEmpty();
}

QString WithExtension(const QString& path, const QString& extension) {
    const qsizetype dot = ExtensionDot(path);
    return (dot < 0 ? path : path.left(dot)) + extension;
}

QString WithoutTrailingSlash(const QString& path) {
    // The loop stops at length 1, so "///" becomes "/" and the root survives.
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/')) --end;
    return path.left(end);
}

QString WithTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace PathText
