#include "widgets/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include "widgets/ControlLookup.h"

namespace {

// Rounds dlu * base / divisor to the nearest pixel, halves away from zero.
int Scale(int dlu, int base, int divisor) {
    const long long product = static_cast<long long>(dlu) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : -((-product + half) / divisor));
}

}  // namespace

DialogUnits::DialogUnits() : DialogUnits(QApplication::font()) {}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average over both alphabets, rounded, is steadier across fonts than the font's own
    // average width, which some fonts leave unset.
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    averageCharWidth_ = qMax(1, (alphabet / 26 + 1) / 2);
    lineHeight_ = qMax(1, metrics.height());
}

int DialogUnits::X(int dlu) const {
    return Scale(dlu, averageCharWidth_, 4);
}
int DialogUnits::Y(int dlu) const {
    return Scale(dlu, lineHeight_, 8);
}
QSize DialogUnits::Size(int width, int height) const {
    return QSize(X(width), Y(height));
}

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    const int left = X(x);
    const int top = Y(y);
    return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

void DialogUnits::Place(QWidget* control, int id, int x, int y, int width, int height) const {
    control->setGeometry(Rect(x, y, width, height));
    if (id != -1) SetControlId(control, id);
}
