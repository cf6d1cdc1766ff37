#pragma once

#include <QColor>
#include <QTabBar>

// The tab row of the structured-entry editor. Every tab has the same width and is drawn by the row
// itself: the selected tab in the button face colour, the others a shade darker.
class EntryTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit EntryTabBar(QWidget* parent = nullptr);

    QColor SelectedColour() const;
    QColor OtherColour() const;

    // The editor's shades of the button face: `delta` added to each channel, kept within 0..255.
    static QColor Shade(const QColor& colour, int delta);

    // Every tab has this size.
    QSize tabSizeHint(int index) const override;

protected:
    QSize minimumTabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
};
