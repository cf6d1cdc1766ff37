#pragma once

#include <QString>
#include <QStringList>

// The kinds of file the programs read, by extension (letter case ignored): presets, and the photos
// whose metadata makes a preset. The one list behind the reader, the Open dialog's filter, a drop
// on the form and captoria-cli. The raw extensions are build settings.
namespace FileKinds {

// ".xmp": read as one packet, and the only kind ever written.
bool IsPreset(const QString& path);

// A JPEG, TIFF, PNG or raw file: only ever read; a preset made from it is saved as ".xmp".
bool IsPhoto(const QString& path);

// One of the build's TIFF-based raw extensions, read by the raw branch of the reader.
bool IsRaw(const QString& path);

// A preset or a photo.
inline bool IsReadable(const QString& path) {
    return IsPreset(path) || IsPhoto(path);
}

// What a drop on the form passes on: whatever the Open dialog offers (a preset or a photo of any
// kind, every raw extension of the build included) and a camera's ".thm" thumbnail (a JPEG).
// Judged by the text alone.
bool IsDroppable(const QString& path);

// A camera raw file whose metadata goes into the sidecar "NAME.xmp" beside it, the raw file never
// opened: the build's raw extensions but DNG, and the other common makers' (.cr3 .orf .rw2 .raf ...).
bool TakesSidecar(const QString& path);

// A photo that takes a preset's values: a JPEG, TIFF, PNG or DNG in the file itself, any raw file
// in its sidecar.
bool TakesValues(const QString& path);

// The photo kinds as file-dialog patterns, lower and upper case: "*.jpg *.jpeg ... *.JPG ...".
QString PhotoPatterns();
// The same for the photos that take a preset's values (every common raw kind too).
QString ValuePatterns();

}  // namespace FileKinds
