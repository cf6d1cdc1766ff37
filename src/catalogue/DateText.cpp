#include "catalogue/DateText.h"

#include <QDate>
#include <QRegularExpression>

namespace DateText {

namespace {

const QRegularExpression& DateForm() {
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})(?:-(0[1-9]|1[0-2])(?:-(0[1-9]|[12]\\d|3[01])"
        "(?:T([01]\\d|2[0-3]):([0-5]\\d)(?::([0-5]\\d)(?:\\.\\d+)?)?(?:Z|[+-](?:[01]\\d|2[0-3]):[0-5]\\d)?)?)?)?$"));
    return form;
}

}  // namespace

bool IsXmpDate(const QString& text) {
    const QRegularExpressionMatch match = DateForm().match(text);
    if (!match.hasMatch()) return false;
    // The pattern lets any day up to 31 through; the month decides.
    if (match.capturedLength(3) == 0) return true;
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid();
}

bool CanBecomeXmpDate(const QString& text) {
    if (text.isEmpty()) return true;
    const QRegularExpressionMatch match = DateForm().match(text, 0, QRegularExpression::PartialPreferCompleteMatch);
    if (!match.hasMatch() && !match.hasPartialMatch()) return false;
    // Once the day is typed, no time makes a day that the month lacks a date.
    constexpr qsizetype kDayLength = 10;  // "YYYY-MM-DD"
    return text.size() < kDayLength || IsXmpDate(text.left(kDayLength));
}

}  // namespace DateText
