#pragma once

#include <QLabel>
#include <QPointer>

class QTimer;

// A short note shown at a field that refused what was typed or pasted into it. Unlike a message
// box it neither takes the focus nor stops the typing: the keys after a refused one still reach the
// field. It stays a few seconds, and goes sooner when the focus leaves the field, its window moves
// or hides, or the user clicks or scrolls anywhere. Assistive technology is told of it as an alert.
class FieldNote : public QLabel {
    Q_OBJECT

public:
    // How long a note stays when nothing sends it away.
    static constexpr int kShowMs = 6000;
    // Pixels between the field and the note, clear of the form's focus ring.
    static constexpr int kGap = 6;

    // `owner` keeps the note; the note is a window of its own above the owner's window.
    explicit FieldNote(QWidget* owner);

    // Shows `text` just below `field` (above it where the screen ends), replacing a note shown before.
    void ShowAt(QWidget* field, const QString& text);

    // The field the note stands at while it shows; nullptr when hidden.
    QWidget* Field() const { return isVisible() ? field_.data() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<QWidget> field_;
    QTimer* timer_ = nullptr;
};
