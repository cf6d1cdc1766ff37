#include "form/InputRules.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QValidator>

#include "catalogue/DateText.h"
#include "catalogue/FieldCatalogue.h"
#include "catalogue/Messages.h"
#include "catalogue/TextRules.h"
#include "form/FieldNote.h"
#include "widgets/ControlLookup.h"

namespace InputRules {

namespace {

std::function<void()>& BeepHandler() {
    static std::function<void()> handler;
    return handler;
}

// The characters a key press puts into a field, as a terminal-style keyboard reports them: a
// Ctrl chord on a letter gives its control character (Ctrl+A is 0x01), and keys that only move,
// delete or leave the field give none. Backspace gives none either, as every rule lets it pass.
QString CharactersOf(const QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            return QString();
        default:
            break;
    }
    const Qt::KeyboardModifiers chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (chord == Qt::ControlModifier) {
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            return QString(QChar(static_cast<char16_t>(event->key() - Qt::Key_A + 1)));
        return QString();
    }
    // Alt chords and AltGr still type their text into a line edit, so they are characters here too.
    return event->text();
}

// Keeps everything that reaches a country-code field, pasted or dropped as well as typed, to
// letters, shown in upper case.
class CountryCodeValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        if (!TextRules::IsAsciiLetters(input)) return Invalid;
        input = input.toUpper();
        return Acceptable;
    }
};

// Keeps a date field to what can still become an XMP date while it is typed into; whether it is a
// whole date is the check before saving, which names the field.
class XmpDateValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        if (DateText::IsXmpDate(input)) return Acceptable;
        return DateText::CanBecomeXmpDate(input) ? Intermediate : Invalid;
    }
};

QAction* AddCommand(QMenu* menu, int command, const QString& text, bool enabled) {
    QAction* action = menu->addAction(text);
    action->setData(command);
    action->setEnabled(enabled);
    return action;
}

bool CanPaste(const QLineEdit* field) {
    const ClipboardCheck check = CheckClipboard();
    return check.outcome == ClipboardText::Ascii && HasRoom(field, check.length);
}

}  // namespace

ClipboardCheck CheckClipboard(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(mode) : nullptr;
    if (!data || !data->hasText()) return {};
    const QString text = data->text();
    if (text.isEmpty()) return {};
    if (!TextRules::IsPrintableAscii(text)) return {ClipboardText::NotAscii, 0};
    return {ClipboardText::Ascii, static_cast<int>(text.size())};
}

bool HasRoom(const QLineEdit* field, int count) {
    const int length = static_cast<int>(field->text().size());
    const int selected = static_cast<int>(field->selectedText().size());
    return length - selected + count <= field->maxLength();
}

void Beep() {
    if (BeepHandler())
        BeepHandler()();
    else
        QApplication::beep();
}

void SetBeepHandler(std::function<void()> handler) {
    BeepHandler() = std::move(handler);
}

QMenu* CreatePresetNameMenu(QLineEdit* field, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const bool selection = field->hasSelectedText();
    AddCommand(menu, kMenuUndo, QStringLiteral("Undo(&U)"), field->isUndoAvailable());
    menu->addSeparator();
    AddCommand(menu, kMenuCut, QStringLiteral("Cut(&T)"), selection);
    AddCommand(menu, kMenuCopy, QStringLiteral("Copy(&C)"), selection);
    AddCommand(menu, kMenuPaste, QStringLiteral("Paste(&P)"), CanPaste(field));
    AddCommand(menu, kMenuDelete, QStringLiteral("Delete(&D)"), selection);
    menu->addSeparator();
    AddCommand(menu, kMenuSelectAll, QStringLiteral("SelectAll(&A)"), !field->text().isEmpty());
    return menu;
}

int ShowPresetNameMenu(QLineEdit* field, const QPoint& globalPos) {
    field->setFocus(Qt::OtherFocusReason);
    QMenu* menu = CreatePresetNameMenu(field, field);
    const QAction* chosen = menu->exec(globalPos);
    const int command = chosen ? chosen->data().toInt() : kMenuNone;
    delete menu;
    RunMenuCommand(field, command);
    return command;
}

void RunMenuCommand(QLineEdit* field, int command) {
    switch (command) {
        case kMenuUndo:
            field->undo();
            break;
        case kMenuCut:
            field->cut();
            break;
        case kMenuCopy:
            field->copy();
            break;
        case kMenuPaste:
            // The clipboard may have changed while the menu was open.
            if (CanPaste(field)) field->paste();
            break;
        case kMenuDelete:
            if (field->hasSelectedText()) field->del();
            break;
        case kMenuSelectAll:
            field->selectAll();
            break;
        default:
            break;
    }
}

InputFilter::InputFilter(QWidget* form) : QObject(form), form_(form) {}

void InputFilter::Attach(QLineEdit* field, int fieldId) {
    if (!field) return;
    const unsigned rules = Catalogue::RulesOf(fieldId);
    if (rules & kRuleXmpDate) {
        field->setValidator(new XmpDateValidator(field));
    } else if (rules & kRuleCountryCode) {
        field->setValidator(new CountryCodeValidator(field));
        field->installEventFilter(this);
    } else if (rules & kRuleUsAsciiOnly) {
        // Text dropped here would bypass the ASCII rule; a dropped file still reaches the form.
        field->setAcceptDrops(false);
        field->installEventFilter(this);
    }
}

bool InputFilter::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field) return false;
    const unsigned rules = Catalogue::RulesOf(ControlId(field));
    if (rules & kRuleCountryCode) return FilterCountryCode(field, event);
    if (rules & kRuleUsAsciiOnly) return FilterPresetName(field, event);
    return false;
}

bool InputFilter::FilterCountryCode(QLineEdit* field, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const QString characters = CharactersOf(key);
    if (characters.isEmpty()) return false;
    if (characters.size() != 1 || !TextRules::IsAsciiLetter(characters.at(0))) return true;
    const QString upper = characters.toUpper();
    if (upper == characters) return false;
    // The field types the upper-case letter itself, so overwrite mode, the selection and the limit
    // behave as for any keystroke.
    QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(),
                    static_cast<ushort>(key->count()));
    QCoreApplication::sendEvent(field, &typed);
    return true;
}

bool InputFilter::FilterPresetName(QLineEdit* field, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) ShowPresetNameMenu(field, mouse->globalPosition().toPoint());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            // X11 pastes the primary selection on a middle click.
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection())
                return RefusePaste(field, QClipboard::Selection);
            return false;
        }
        case QEvent::ContextMenu: {
            // The field's own menu would paste unchecked; a right click has shown ours already.
            auto* menu = static_cast<QContextMenuEvent*>(event);
            if (menu->reason() != QContextMenuEvent::Mouse)
                ShowPresetNameMenu(
                    field, field->mapToGlobal(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().bottomLeft()));
            return true;
        }
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_V && (key->modifiers() & Qt::ControlModifier)) ||
                key->matches(QKeySequence::Paste))
                return RefusePaste(field, QClipboard::Clipboard);
            const QString characters = CharactersOf(key);
            return !characters.isEmpty() && RefuseTyped(field, characters);
        }
        case QEvent::InputMethod: {
            const QString commit = static_cast<QInputMethodEvent*>(event)->commitString();
            return !commit.isEmpty() && RefuseTyped(field, commit);
        }
        default:
            return false;
    }
}

bool InputFilter::RefusePaste(QLineEdit* field, QClipboard::Mode mode) {
    const ClipboardCheck check = CheckClipboard(mode);
    switch (check.outcome) {
        case ClipboardText::Ascii:
            if (HasRoom(field, check.length)) return false;
            Beep();
            return true;
        case ClipboardText::NotAscii:
            ShowRefusal(field, Messages::UsAscii(Catalogue::LabelOf(ControlId(field))));
            return true;
        case ClipboardText::None:
        default:
            return true;
    }
}

bool InputFilter::RefuseTyped(QLineEdit* field, const QString& characters) {
    for (QChar c : characters) {
        if (c.unicode() >= 0x80) {
            ShowRefusal(field, Messages::UsAscii(Catalogue::LabelOf(ControlId(field))));
            return true;
        }
    }
    if (HasRoom(field, static_cast<int>(characters.size()))) return false;
    Beep();
    return true;
}

void InputFilter::ShowRefusal(QLineEdit* field, const QString& text) {
    if (!note_) note_ = new FieldNote(form_);
    note_->ShowAt(field, text);
}

}  // namespace InputRules
