#pragma once

#include <QString>

// What the Save dialog proposes: a file name made from the Preset Name, in the folder where the
// user last opened or saved a preset.
namespace SaveSuggestion {

// The Preset Name as a file name: each character no file name can hold (/ \ : * ? " < > | and
// control characters) becomes "_", the ends are trimmed, and ".xmp" is added. Empty when nothing
// is left of the name.
QString FileNameFor(const QString& presetName);

// The folder the Open and Save dialogs start in: `remembered` while it is still a folder, else the
// documents folder, else the home folder when there is no documents folder.
QString StartFolder(const QString& remembered);

}  // namespace SaveSuggestion
