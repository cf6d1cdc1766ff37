#pragma once

#include <QClipboard>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class FieldNote;
class QLineEdit;
class QMenu;
class QWidget;

// The rules of the fields that take more than their length limit: the Preset Name and the Category
// take printable US-ASCII only and have their own context menu; the country-code fields take
// letters only, shown in upper case; a date field takes only what can still become an XMP date.
namespace InputRules {

// Commands of the Preset Name's context menu, by their menu ids.
enum MenuCommand : int {
    kMenuNone = 0,
    kMenuUndo = 32771,
    kMenuCopy = 32773,
    kMenuPaste = 32774,
    kMenuDelete = 32775,
    kMenuSelectAll = 32776,
    kMenuCut = 32777,
};

enum class ClipboardText { None, NotAscii, Ascii };

struct ClipboardCheck {
    ClipboardText outcome = ClipboardText::None;
    int length = 0;  // characters, for Ascii
};

// What the clipboard would paste: no text, text with a character outside printable US-ASCII (a line
// break counts as outside), or printable US-ASCII of some length.
ClipboardCheck CheckClipboard(QClipboard::Mode mode = QClipboard::Clipboard);

// Whether `count` characters fit in place of the field's selection within its length limit.
bool HasRoom(const QLineEdit* field, int count);

// The error beep of refused input. Tests may count beeps instead of hearing them.
void Beep();
void SetBeepHandler(std::function<void()> handler);

// The Preset Name's context menu with its entries enabled as the field and the clipboard allow.
// Each action carries its MenuCommand as data. The caller owns the menu.
QMenu* CreatePresetNameMenu(QLineEdit* field, QWidget* parent = nullptr);

// Focuses the field, shows the menu at `globalPos`, waits for a choice and carries it out. Returns the
// chosen command, kMenuNone when the menu was dismissed.
int ShowPresetNameMenu(QLineEdit* field, const QPoint& globalPos);

// Carries out one menu command on the field.
void RunMenuCommand(QLineEdit* field, int command);

// The keyboard, mouse and paste filter of the fields with rules. Installed on each of them by the form.
class InputFilter : public QObject {
    Q_OBJECT

public:
    // `form` owns the filter and the notes it shows.
    explicit InputFilter(QWidget* form);

    // Puts the field under the typing rules the catalogue gives its id (US-ASCII only, country
    // code, XMP date); fields without such rules are left alone.
    void Attach(QLineEdit* field, int fieldId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FilterCountryCode(QLineEdit* field, QEvent* event);
    bool FilterPresetName(QLineEdit* field, QEvent* event);
    // Refuses a paste the field cannot take; true when the paste is swallowed.
    bool RefusePaste(QLineEdit* field, QClipboard::Mode mode);
    // Refuses characters about to be typed; true when they are swallowed.
    bool RefuseTyped(QLineEdit* field, const QString& characters);
    // Shows `text` as a note at the field. A message box would take the focus, and with it the
    // keys typed after the refused one.
    void ShowRefusal(QLineEdit* field, const QString& text);

    QWidget* form_;
    FieldNote* note_ = nullptr;
};

}  // namespace InputRules
