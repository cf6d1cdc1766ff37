#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QWidget;

// Every message box of the product goes through here: caption "Captoria", one icon, fixed buttons,
// the text exactly as given, as plain text ("\r\n" shows as a line break). In test mode nothing opens: each call
// is recorded and answered from a queue, so window tests can follow a command to its end.
class MessageBox {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { None, Ok, Cancel, Yes, No };

    // What one call asked for; the owner is kept weakly because tests read it after windows close.
    struct Shown {
        QString caption;
        QString text;
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        Answer defaultButton = Answer::None;
        QPointer<QWidget> owner;
        Answer answer = Answer::None;
        bool ownerVisible = false;  // the owner was on the screen when the box came
        QString details;            // the text behind Show Details; empty for none
    };

    // Shows a modal box owned by `owner` and returns the button pressed. `defaultButton` None means
    // the first button of the set. Closing the box with Escape or its close button gives Cancel
    // (No for Yes/No, Ok for a lone OK button).
    // `details`, when given, is a longer plain text the box keeps behind Show Details, in a
    // scrolling field that can be selected and copied: a list too long for the box itself.
    static Answer Show(QWidget* owner, const QString& text, Icon icon = Icon::Information,
                       Buttons buttons = Buttons::Ok, Answer defaultButton = Answer::None,
                       const QString& details = QString());

    // Short forms for the one-button boxes that most commands end with.
    static void Error(QWidget* owner, const QString& text) { Show(owner, text, Icon::Error, Buttons::Ok); }
    static void Warning(QWidget* owner, const QString& text) { Show(owner, text, Icon::Warning, Buttons::Ok); }
    static void Information(QWidget* owner, const QString& text) { Show(owner, text, Icon::Information, Buttons::Ok); }

    // The text as the box displays it: "\r\n" and a lone "\r" become "\n".
    static QString DisplayText(const QString& text);

    // Test hooks, switched on by the GUI test support library only. Without a queued answer a
    // call in test mode answers with its default button.
    static void setTestMode(bool on);
    static bool testMode();
    static void setNextAnswer(Answer answer);
    static const QList<Shown>& shown();
    static void clearTestState();
};
