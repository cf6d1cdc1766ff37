#pragma once

#include <QPlainTextEdit>

// The multi-line text field of the form's long texts. Its text is the preset's text with CR LF
// between lines, exactly as saved and loaded; the widget underneath keeps lines as blocks, and this
// class is the one place that converts between the two. It also holds the field's length limit,
// counted the way the text is saved (a line break is two characters).
class MultiLineEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MultiLineEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    // Length of Text(); cheaper than Text().size().
    int Length() const;

    void SetMaxLength(int limit) { maxLength_ = limit; }
    int MaxLength() const { return maxLength_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // How many characters may still replace the current selection.
    int Room() const;
    // `text` with its line breaks made plain "\n" and cut to what the room allows.
    QString FitToRoom(const QString& text) const;

    int maxLength_ = 0;  // 0: no limit
};
