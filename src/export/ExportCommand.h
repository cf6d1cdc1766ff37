#pragma once

#include <QString>

class DriveQueries;
class QWidget;

// The Export command of the main window: the unsaved-edits question, the cart window in export
// mode as confirmation, the drive window, the question before an empty cart empties a card that
// holds presets, then the card steps, each failure ending the command with
// its message. The main window keeps the editing state and hands it in.
namespace ExportCommand {

struct State {
    bool unsavedChanges = false;
    QString currentPresetPath;
    int& lastCartRow;  // the row the cart window selects; updated once the cart window was shown
    bool& exportMode;  // set while the cart window and the card steps run, cleared at the end
};

// Runs the whole command with `owner` as the owner of its windows and messages. `queries` answers
// the drive window's questions; nullptr means the system's own.
void OnExport(QWidget* owner, const State& state, const DriveQueries* queries = nullptr);

}  // namespace ExportCommand
