#pragma once

class QKeyEvent;
class QWidget;

// Enter in our windows presses the focused button and nothing else: no button is ever a default
// that Enter typed in a field would press, so a stray Enter never starts a command. Qt's
// autoDefault buttons come close, but a dialog shown without a default button makes its first
// autoDefault button the default, which Enter in a text field then presses; so every push button
// of these windows has autoDefault off, and the windows pass their keys through here.
namespace EnterKey {

// For Enter and Return (with any modifiers) that reach `scope`, a window or a part of one: presses
// the focused button when it is enabled and lies within `scope`. True for Enter and Return, which
// are used up whether a button was pressed or not; false for any other key.
bool PressFocusedButton(QKeyEvent* event, const QWidget* scope);

}  // namespace EnterKey
