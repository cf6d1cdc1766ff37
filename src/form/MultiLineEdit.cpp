#include "form/MultiLineEdit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The document keeps a line break as a block boundary and returns it as U+2029 in its raw text.
constexpr char16_t kBlockSeparator = 0x2029;

// Length of a raw document text once its block boundaries are written as CR LF.
int SavedLength(const QString& raw) {
    return raw.size() + raw.count(QChar(kBlockSeparator));
}

// Every kind of line break a pasted text may carry becomes one "\n", which the document turns into a
// block boundary; a line separator (U+2028) kept inside a block would be saved as such.
QString PlainLineBreaks(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            plain.append(u'\n');
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            plain.append(u'\n');
        } else {
            plain.append(c);
        }
    }
    return plain;
}

}  // namespace

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

QString MultiLineEdit::Text() const {
    // toPlainText() would turn no-break spaces into spaces; the raw text keeps every character.
    QString raw = document()->toRawText();
    raw.replace(QChar(kBlockSeparator), QStringLiteral("\r\n"));
    return raw;
}

void MultiLineEdit::SetText(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(lines);
}

int MultiLineEdit::Length() const {
    return SavedLength(document()->toRawText());
}

int MultiLineEdit::Room() const {
    if (maxLength_ <= 0) return INT_MAX;
    const int selected = SavedLength(textCursor().selectedText());
    return qMax(0, maxLength_ - (Length() - selected));
}

QString MultiLineEdit::FitToRoom(const QString& text) const {
    const QString plain = PlainLineBreaks(text);
    int room = Room();
    int keep = 0;
    for (; keep < plain.size(); ++keep) {
        const int cost = plain.at(keep) == u'\n' ? 2 : 1;
        if (cost > room) break;
        room -= cost;
    }
    // Half of a surrogate pair would be saved as a replacement character.
    if (keep > 0 && keep < plain.size() && plain.at(keep - 1).isHighSurrogate()) --keep;
    return plain.left(keep);
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
    const bool alt = event->modifiers() & Qt::AltModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !alt && !isReadOnly()) {
        // Shift+Enter would otherwise put a line separator inside the line instead of a line break.
        if (Room() >= 2) {
            textCursor().insertBlock();
            ensureCursorVisible();
        }
        event->accept();
        return;
    }
    const QString text = event->text();
    const Qt::KeyboardModifiers chord = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (!text.isEmpty() && text.at(0).isPrint() && chord != Qt::ControlModifier && !isReadOnly()) {
        if (FitToRoom(text).size() < text.size()) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MultiLineEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText() || isReadOnly()) return;
    const QString fitted = FitToRoom(source->text());
    if (fitted.isEmpty()) return;
    QTextCursor cursor = textCursor();
    cursor.insertText(fitted);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MultiLineEdit::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
        const QString fitted = FitToRoom(commit);
        if (fitted != commit) {
            QInputMethodEvent cut(event->preeditString(), event->attributes());
            cut.setCommitString(fitted, event->replacementStart(), event->replacementLength());
            QPlainTextEdit::inputMethodEvent(&cut);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}
