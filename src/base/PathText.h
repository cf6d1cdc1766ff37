#pragma once

#include <QString>

// Paths as text: the one place that splits a path into folder, file name and extension. Nothing
// here touches the disk. The separator is "/"; a path may be relative.
namespace PathText {

// The part after the last "/"; the whole text when there is none; empty when the path ends in "/".
QString FileName(const QString& path);

// The part before the last "/": "/" for a file in the root, empty when the path has no "/".
QString Folder(const QString& path);

// The file name's last "." and what follows it (".xmp"); empty when the file name has no ".". A
// "." in a folder's name never counts.
QString Extension(const QString& path);

// Whether the extension is `extension` (".xmp"), regardless of letter case.
bool HasExtension(const QString& path, const QString& extension);

// The same folder and file name with the extension replaced by `extension` (added when there is
// none): "a/b.txt" -> "a/b.xmp", "a/b" -> "a/b.xmp".
QString WithExtension(const QString& path, const QString& extension);

// Without trailing "/", except that the root stays "/": a drive root "/media/ann/CARD/" gives its
// mount point "/media/ann/CARD".
QString WithoutTrailingSlash(const QString& path);

// With exactly the trailing "/" a folder's text ends with when something is appended to it.
QString WithTrailingSlash(const QString& path);

}  // namespace PathText
