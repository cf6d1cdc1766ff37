#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// Converts the dialog units of the product's window layouts into pixels of a font: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an eighth of its line
// height. Every window built from a layout uses this one conversion, so they all scale alike.
class DialogUnits {
public:
    // Measures `font`; the default is the application font, the dialog font of every window.
    DialogUnits();
    explicit DialogUnits(const QFont& font);

    int X(int dlu) const;
    int Y(int dlu) const;
    QSize Size(int width, int height) const;

    // The pixel rectangle of a control at (x, y) with size (width, height), all in dialog units.
    // Edges are converted, not sizes, so controls that touch in dialog units touch in pixels.
    QRect Rect(int x, int y, int width, int height) const;

    // Puts `control` at its layout place and gives it its control id (none for -1).
    void Place(QWidget* control, int id, int x, int y, int width, int height) const;

    int AverageCharWidth() const { return averageCharWidth_; }
    int LineHeight() const { return lineHeight_; }

private:
    int averageCharWidth_ = 0;
    int lineHeight_ = 0;
};
