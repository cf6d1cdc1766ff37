#pragma once

#include <QString>

// Reads a value of a profile file ("[Section]" lines, then "key=value" lines) as it is written,
// the way profile files are read on the reference platform: a value runs from the first "=" to the
// end of its line, so ";", "#" and "\" are part of it, not a comment or an escape. Blanks around
// the key and the value are dropped, and a value quoted as a whole with ' or " loses its quotes.
// Section and key match without regard to case; the first section of the name and its first line
// with the key count. The text is UTF-8 (a byte order mark is passed over) unless a UTF-16 byte
// order mark says otherwise.
namespace ProfileFile {

// The value, or an empty text when the file, the section or the key is missing.
QString ReadString(const QString& path, const QString& section, const QString& key);

}  // namespace ProfileFile
