/*
 * Builds the cart's paths as plain text from the user's writable generic data location, with slot
 * n as a zero-padded folder name below it, and answers name and path checks by comparing strings
 * alone.
 */
#include "cart/CartStore.h"

#include <QStandardPaths>

namespace CartStore {

QString CartRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quvo Corporation/Captoria/");
}

QString SlotFolderName(int slot) {
    // Three digits padded with '0' in base 10: slot 7 gives "007" and slot 20 gives "020"; a
    // number past 999 would simply get more digits.
    return QStringLiteral("%1").arg(slot, 3, 10, QLatin1Char('0'));
}

QString SlotLabel(int slot) {
    return QStringLiteral("%1:").arg(slot, 2, 10, QLatin1Char('0'));
}

QString SlotFolderPath(int slot) {
    return CartRoot() + SlotFolderName(slot);
}

QString CartProbePath(const QString& fileName) {
    return CartRoot() + QStringLiteral("000/") + fileName;
}

bool IsFitForCart(const QString& fileName) {
    // The probe uses "000", which is as long as every real slot folder name, so one test covers
    // all twenty slots.
    return CartProbePath(fileName).size() < kPathLimit;
}

bool IsInsideCart(const QString& path) {
    return path.startsWith(CartRoot(), Qt::CaseSensitive);
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace CartStore
