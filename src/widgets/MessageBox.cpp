/*
 * Show is the single path: it turns the Buttons set into an ordered list of answers, settles the
 * default, then either records a Shown in test mode or runs a QMessageBox. ToQt and FromQt
 * translate between the enums and Qt's, and DisplayText normalises line ends. The test queue and
 * record are one function-local static shared by every call.
 */
#include "widgets/MessageBox.h"

#include <QMessageBox>
#include <QQueue>
#include <QWidget>

#include "catalogue/Messages.h"

namespace {

struct TestState {
    bool on = false;
    QQueue<MessageBox::Answer> answers;
    QList<MessageBox::Shown> shown;
};

TestState& State() {
    static TestState state;
    return state;
}

// The order counts: the first answer is the fallback default, and the last is the Escape button
// and the fallback answer when Cancel is not offered.
QList<MessageBox::Answer> ButtonsOf(MessageBox::Buttons buttons) {
    using A = MessageBox::Answer;
    switch (buttons) {
        case MessageBox::Buttons::Ok:
            return {A::Ok};
        case MessageBox::Buttons::OkCancel:
            return {A::Ok, A::Cancel};
        case MessageBox::Buttons::YesNo:
            return {A::Yes, A::No};
        case MessageBox::Buttons::YesNoCancel:
            return {A::Yes, A::No, A::Cancel};
    }
    // Reached only for a value outside the enum.
    return {A::Ok};
}

QMessageBox::StandardButton ToQt(MessageBox::Answer answer) {
    switch (answer) {
        case MessageBox::Answer::Ok:
            return QMessageBox::Ok;
        case MessageBox::Answer::Cancel:
            return QMessageBox::Cancel;
        case MessageBox::Answer::Yes:
            return QMessageBox::Yes;
        case MessageBox::Answer::No:
            return QMessageBox::No;
        case MessageBox::Answer::None:
            break;
    }
    return QMessageBox::NoButton;
}

MessageBox::Answer FromQt(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageBox::Answer::Ok;
        case QMessageBox::Cancel:
            return MessageBox::Answer::Cancel;
        case QMessageBox::Yes:
            return MessageBox::Answer::Yes;
        case QMessageBox::No:
            return MessageBox::Answer::No;
        default:
            // Any other code from exec maps to None, which Show then replaces.
            return MessageBox::Answer::None;
    }
}

QMessageBox::Icon ToQt(MessageBox::Icon icon) {
    switch (icon) {
        case MessageBox::Icon::Information:
            return QMessageBox::Information;
        case MessageBox::Icon::Warning:
            return QMessageBox::Warning;
        case MessageBox::Icon::Error:
            return QMessageBox::Critical;
        case MessageBox::Icon::Question:
            return QMessageBox::Question;
        case MessageBox::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QString MessageBox::DisplayText(const QString& text) {
    QString display = text;
    // "\r\n" is replaced first, so "a\r\nb" becomes "a\nb" and not "a\n\nb".
    display.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    display.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return display;
}

MessageBox::Answer MessageBox::Show(QWidget* owner, const QString& text, Icon icon, Buttons buttons,
                                    Answer defaultButton, const QString& details) {
    const QList<Answer> offered = ButtonsOf(buttons);
    // A default outside the set, None included, becomes the first answer: YesNo with Cancel gives
    // Yes.
    if (!offered.contains(defaultButton)) defaultButton = offered.first();

    TestState& state = State();
    if (state.on) {
        // The answer starts as the default, so a call with nothing queued answers with its default
        // button.
        Shown record{Messages::kCaption, text, icon, buttons, defaultButton, owner, defaultButton, false, details};
        // Taken at the call, while the owner may still be shown.
        record.ownerVisible = owner && owner->isVisible();
        if (!state.answers.isEmpty()) record.answer = state.answers.dequeue();
        state.shown.append(record);
        return record.answer;
    }

    // NoButton, so only the buttons added below appear.
    QMessageBox box(ToQt(icon), Messages::kCaption, DisplayText(text), QMessageBox::NoButton, owner);
    // Texts carry file names, and a name may hold "<b>" or "&lt;"; Qt would guess such a text to be
    // rich text and show it formatted.
    box.setTextFormat(Qt::PlainText);
    // A text may hold what the user must type elsewhere (a page's address, a path): it can be
    // selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (Answer answer : offered) box.addButton(ToQt(answer));
    if (!details.isEmpty()) box.setDetailedText(DisplayText(details));
    box.setDefaultButton(ToQt(defaultButton));
    // A box that cannot be cancelled still closes with Escape, as the platform's boxes do.
    if (!offered.contains(Answer::Cancel)) box.setEscapeButton(ToQt(offered.last()));
    const Answer answer = FromQt(box.exec());
    if (answer != Answer::None) return answer;
    // When exec gives no known button: Cancel if offered, else the last button, matching the
    // Escape choice.
    return offered.contains(Answer::Cancel) ? Answer::Cancel : offered.last();
}

void MessageBox::setTestMode(bool on) {
    State().on = on;
}
bool MessageBox::testMode() {
    return State().on;
}
void MessageBox::setNextAnswer(Answer answer) {
    State().answers.enqueue(answer);
}
const QList<MessageBox::Shown>& MessageBox::shown() {
    return State().shown;
}

// The test-mode flag is kept; only the queue and the record are emptied.
void MessageBox::clearTestState() {
    State().answers.clear();
    State().shown.clear();
}
